// The edges of a concrete state's current locations with the delays at which they can be
// taken, and the restriction of a list of transitions to what an attached strategy allows.
//
// Without continuous dynamics one pass is exact: the guard's window, cut by the invariant
// bound and by the delays after which the target's invariant can hold (evaluated after the
// edge's update on a RateResetContext, so that a reset clock stays put). With continuous
// dynamics the state is integrated in slices of one step each; a slice looks 1e-9 past its
// step so that ranges of neighbouring slices meet and merge.
#include "base/options.h"
#include "concrete/errors.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/rate_reset_context.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/system.h"
#include "pipeline/strategy_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// How far a slice looks past its step.
constexpr double SLICE_SLACK = 1e-9;
// The gap between successive questions to a strategy beyond the span of its last answer.
constexpr double STRATEGY_STEP = 2e-6;

// The channels that some current location can send on.
IndexRanges sendingChannels(const System& system, const ConcreteState& state)
{
    IndexRanges senders;
    const size_t slots = std::min(system.processes.size() + system.dynamicProcesses.size(), state.locations.size());
    for (size_t i = 0; i < slots; ++i) {
        if (const Location* location = state.locations[i]) {
            for (const IndexRange& r : location->outgoingSyncCodes) {
                if (r.high >= 0) {
                    addRange(senders, {std::max(r.low, 0), r.high});
                }
            }
        }
    }
    return senders;
}

// The edge receives, and on none of the channels it can receive on can a current location
// send. Every channel of its code set counts: a receiver on a channel array indexed by a
// variable is kept while any channel it may use has a sender.
bool receivesFromNobody(const Edge& edge, const IndexRanges& senders)
{
    const IndexRanges& codes = edge.syncCodes;
    if (codes.empty() || codes.ranges.front().low >= 0) {
        return false;
    }
    for (const IndexRange& r : codes) {
        if (r.low >= 0) {
            break;
        }
        // The channels of the receiving codes [r.low, min(r.high, -1)].
        const int64_t from = -int64_t{std::min(r.high, -1)};
        const int64_t to = -int64_t{r.low};
        for (const IndexRange& s : senders) {
            if (s.low <= to && from <= s.high) {
                return false;
            }
        }
    }
    return true;
}

double globalTime(const System& system, const ConcreteState& state)
{
    return state.getClockValuesConst().first[static_cast<size_t>(system.timeClock)];
}

}  // namespace

std::string TraceGenerator::horizonTooLargeText()
{
    return "Invalid horizon: Too large to integrate up to it in at most " + std::to_string(MAX_SLICES) + " steps";
}

std::vector<EnabledEdge> TraceGenerator::enabledEdges(const ConcreteState& state, double horizon)
{
    stepSize = smcOptions->discretization;
    nextStepSize = smcOptions->discretization;
    // enablingWindow and delay keep their records per process slot.
    events.resize(processSlots());
    ConcreteState s(state);
    prepareStages(s);
    integrating = needsIntegration(s);
    // With integration only 0 (an urgent or committed location) or +infinity.
    double remaining = invariantBound(s);
    // Slices would follow such a horizon forever.
    if (integrating && remaining != 0 && !std::isfinite(horizon)) {
        throw std::logic_error(INVALID_HORIZON);
    }

    std::vector<EnabledEdge> enabled;
    // Every slot the state holds: the static processes and the live spawned ones.
    const size_t slots = std::min(processSlots(), s.locations.size());
    for (size_t i = 0; i < slots; ++i) {
        if (const Location* location = s.locations[i]) {
            for (const std::shared_ptr<Edge>& edge : concrete_internal::outgoingEdges(*system, *location)) {
                enabled.push_back({edge.get(), {}, location->committed});
            }
        }
    }

    const double start = globalTime(*system, s);
    // A NaN horizon leaves remaining at 0 here: a state where no time passes.
    if (integrating && horizon < remaining) {
        remaining = horizon;
    }
    const IndexRanges senders = sendingChannels(*system, s);

    // The state and rates after an edge's update, reused from candidate to candidate.
    ConcreteState updated(s);
    std::vector<double> updatedRates;
    uint64_t slices = 0;
    for (;;) {
        const double offset = globalTime(*system, s) - start;
        prepareStages(s);
        // One exact pass needs no step size.
        if (integrating) {
            std::tie(stepSize, nextStepSize) = chooseStepSize(s, nextStepSize, nextStepSize);
        }
        double bound = integrating ? std::min(stepSize + SLICE_SLACK, remaining) : remaining;

        DelayEvalContext invariants(&s, &rates);
        for (size_t i = 0; i < slots; ++i) {
            const Location* location = s.locations[i];
            if (location == nullptr || !location->invariant) {
                continue;
            }
            invariants.reset();
            if (location->invariant->evaluate(invariants) == 0) {
                return {};
            }
            bound = std::min(bound, invariants.getUpper());
        }

        for (EnabledEdge& candidate : enabled) {
            const Edge& edge = *candidate.edge;
            if (receivesFromNobody(edge, senders)) {
                continue;
            }
            DelayEvalContext guard(&s, &rates);
            auto [lo, hi] = enablingWindow(edge, guard, bound);
            // The sampler pins an edge on an urgent channel that is enabled now to delay 0.
            // Here its whole window counts: a partner may be enabled only later, and the
            // synchronisation is urgent from then on, which applyUrgentChannels enforces.
            if (lo == 0 && hi == 0 && hasSimpleGuard(edge) &&
                concrete_internal::onUrgentChannel(*system, concrete_internal::channelCode(edge, guard))) {
                std::tie(lo, hi) = guard.getInterval();
            }
            if (lo > hi) {
                continue;
            }
            updated = s;
            updatedRates = rates;
            RateResetContext target(&updated, &updatedRates);
            if (edge.assign) {
                edge.assign->evaluate(target);
            }
            target.reset();
            const bool holds = !edge.target->invariant || edge.target->invariant->evaluate(target) != 0;
            if (!holds && target.getLower() == 0) {
                continue;
            }
            const auto [lower, upper] = target.getInterval();
            const double from = std::max(lower, lo) + offset;
            const double to = std::min({bound, upper, hi}) + offset;
            if (from <= to) {
                insertRange(candidate.ranges, {from, to});
            }
        }

        if (!integrating) {
            break;
        }
        try {
            delay(s, stepSize);
        } catch (const ViolatedInvariantError&) {
            break;
        }
        // A horizon so large that a step no longer shortens it, or that needs more steps than
        // any client would wait for, is refused rather than followed for hours.
        const double left = remaining - stepSize;
        if (!(left < remaining) || ++slices >= MAX_SLICES) {
            throw std::logic_error(horizonTooLargeText());
        }
        remaining = left;
        checkIntegration(s);
        if (remaining <= 0) {
            break;
        }
    }
    std::erase_if(enabled, [](const EnabledEdge& e) { return e.ranges.empty(); });
    return enabled;
}

DelayRanges TraceGenerator::strategyRanges(const ConcreteState& state, const TimedTransition& entry, double horizon)
{
    DelayRanges allowed;
    ConcreteState s(state);
    double t = 0.0;
    uint64_t answers = 0;
    while (horizon >= t) {
        if (t > 0) {
            s = state;
            advance(s, t);
        }
        const pipeline::ActionWindow w = strategy->actionInterval(s, entry.transition);
        if (!w.allowed) {
            break;
        }
        if (w.lower <= w.upper) {
            insertRange(allowed, {w.lower + t, w.upper + t});
        }
        // An answer that holds for good, or delays allowed from now on without end: no later
        // answer can add anything.
        if (w.span == infinity ||
            (!allowed.empty() && allowed.back().finish == infinity && allowed.back().start <= t)) {
            break;
        }
        // A negative (or NaN) span counts as 0.
        const double next = t + (w.span > 0 ? w.span : 0.0) + STRATEGY_STEP;
        ++answers;
        if (!(next > t) || (std::isinf(horizon) && answers >= MAX_STRATEGY_ANSWERS)) {
            throw std::logic_error("The strategy's allowed delays do not end: no end after " + std::to_string(answers) +
                                   " answers");
        }
        t = next;
    }
    return allowed;
}

void TraceGenerator::restrictToStrategy(const ConcreteState& state, std::vector<TimedTransition>& list,
                                        double horizon)
{
    if (!strategy) {
        return;
    }
    // Under a NaN horizon the strategy would be asked nothing and every entry dropped.
    if (std::isnan(horizon)) {
        throw std::logic_error(INVALID_HORIZON);
    }
    for (TimedTransition& entry : list) {
        if (entry.ranges.empty()) {
            continue;
        }
        const DelayRanges allowed = strategyRanges(state, entry, std::min(horizon, entry.ranges.back().finish));
        entry.ranges = intersectRanges(entry.ranges, allowed);
    }
    std::erase_if(list, [](const TimedTransition& e) { return e.ranges.empty(); });
}
