// The edges of a concrete state's current locations with the delays at which their guards
// hold, the slices the enumeration of transitions walks, the window of delays after which
// the state a transition reaches satisfies its invariants, and the restriction of a list of
// transitions to what an attached strategy allows.
//
// Without continuous dynamics one slice is exact: every window is computed on the state's
// clock values with their rates (delay_window_context.h), strict bounds leaving open ends.
// With continuous dynamics the state is integrated in slices of one step each; a slice looks
// 1e-9 past its step so that ranges of neighbouring slices meet and merge.
#include "base/options.h"
#include "concrete/delay_window_context.h"
#include "concrete/errors.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/reached_window.h"
#include "concrete/internal/step_facts.h"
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
    const size_t slots =
        std::min(system.layout().processes.size() + system.dynamicParts().processes.size(), state.locations.size());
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
    return state.getClockValuesConst().first[static_cast<size_t>(system.layout().timeClock)];
}

}  // namespace

std::string TraceGenerator::horizonTooLargeText()
{
    return "Invalid horizon: Too large to integrate up to it in at most " + std::to_string(MAX_SLICES) + " steps";
}

DelayRange TraceGenerator::invariantWindow(const ConcreteState& state)
{
    const size_t values = state.getClockValuesConst().second;
    if (rates.size() < values) {
        rates.resize(values, 1.0);
    }
    // Invariants only read the state; the context wants a mutable one.
    DelayWindowContext ctx(const_cast<ConcreteState*>(&state), &rates);
    // Spawned processes bound the delay as static ones do.
    const size_t slots = std::min(processSlots(), state.locations.size());
    for (size_t i = 0; i < slots; ++i) {
        const Location* location = state.locations[i];
        if (location == nullptr) {
            continue;
        }
        if (location->committed() || location->urgent()) {
            return {0.0, 0.0};
        }
        if (location->invariant()) {
            location->invariant()->evaluate(ctx);
            if (!ctx.holdsNow()) {
                throw ViolatedInvariantError(location->invariant()->position);
            }
        }
    }
    // In integration mode time may pass until a slice finds an invariant violated.
    return integrating ? DelayRange{0.0, infinity} : ctx.window();
}

void TraceGenerator::closeOffered(DelayRanges& ranges)
{
    // Each open end keeps clear of the rounding of the clocks its own bound reads: the
    // global time or another clock grown large does not push it back.
    closeOpenEnds(ranges);
}

std::vector<EnabledEdge> TraceGenerator::currentEdges(const ConcreteState& state) const
{
    std::vector<EnabledEdge> edges;
    // Every slot the state holds: the static processes and the live spawned ones.
    const size_t slots = std::min(processSlots(), state.locations.size());
    for (size_t i = 0; i < slots; ++i) {
        if (const Location* location = state.locations[i]) {
            for (const std::shared_ptr<Edge>& edge : concrete_internal::outgoingEdges(*system, *location)) {
                edges.push_back({edge.get(), {}, location->committed()});
            }
        }
    }
    return edges;
}

void TraceGenerator::windowEdges(std::vector<EnabledEdge>& edges, ConcreteState& s, const DelayRange& allowed)
{
    const IndexRanges senders = sendingChannels(*system, s);
    for (EnabledEdge& candidate : edges) {
        candidate.ranges.clear();
        const Edge& edge = *candidate.edge;
        if (receivesFromNobody(edge, senders)) {
            continue;
        }
        DelayRange window{1.0, 0.0};
        if (hasSimpleGuard(edge)) {
            DelayWindowContext guard(&s, &rates);
            if (edge.evaluateGuard(guard)) {
                edge.evaluateConstraintGuard(guard);
                window = intersect(guard.window(), allowed);
            }
        } else {
            // A general guard holds where the integration finds it: a closed window.
            DelayEvalContext guard(&s, &rates);
            const auto [lo, hi] = enablingWindow(edge, guard, allowed.finish);
            if (lo <= hi) {
                window = intersect({lo, hi}, allowed);
            }
        }
        if (!isEmpty(window)) {
            candidate.ranges.push_back(window);
        }
    }
}

bool TraceGenerator::forEachSlice(const ConcreteState& state, double horizon, SliceVisitor& visitor)
{
    integrator.restartSteps();
    // enablingWindow and delay keep their records per process slot.
    events.resize(processSlots());
    ConcreteState s(state);
    prepareStages(s);
    integrating = needsIntegration(s);
    // With integration every delay, or none in an urgent or committed location.
    const DelayRange allowed = invariantWindow(s);
    const bool stuck = allowed.finish == 0;
    // Slices would follow such a horizon forever.
    if (integrating && !stuck && !std::isfinite(horizon)) {
        throw std::logic_error(INVALID_HORIZON);
    }
    std::vector<EnabledEdge> edges = currentEdges(s);
    const double start = globalTime(*system, s);
    double remaining = stuck ? 0.0 : horizon;

    uint64_t slices = 0;
    for (;;) {
        const double offset = globalTime(*system, s) - start;
        prepareStages(s);
        DelayRange slice = allowed;
        // One exact pass needs no step size.
        if (integrating) {
            integrator.chooseNextStep(s, rates);
            slice = {0.0, std::min(integrator.step() + SLICE_SLACK, remaining)};
        }

        DelayWindowContext invariants(&s, &rates);
        for (const Location* location : s.locations) {
            if (location == nullptr || !location->invariant()) {
                continue;
            }
            location->invariant()->evaluate(invariants);
            if (!invariants.holdsNow()) {
                return false;
            }
        }
        slice = intersect(slice, invariants.window());

        windowEdges(edges, s, slice);
        visitor.visit(s, offset, edges);

        if (!integrating) {
            break;
        }
        try {
            delay(s, integrator.step());
        } catch (const ViolatedInvariantError&) {
            break;
        }
        // A horizon so large that a step no longer shortens it, or that needs more steps than
        // any client would wait for, is refused rather than followed for hours.
        const double left = remaining - integrator.step();
        if (!(left < remaining) || ++slices >= MAX_SLICES) {
            throw std::logic_error(horizonTooLargeText());
        }
        remaining = left;
        checkIntegration(s);
        if (remaining <= 0) {
            break;
        }
    }
    return true;
}

std::vector<EnabledEdge> TraceGenerator::enabledEdges(const ConcreteState& state, double horizon)
{
    life.expectIdle();
    // The windows of every slice, moved to the state's own delays and merged.
    class Merge final : public SliceVisitor
    {
    public:
        explicit Merge(std::vector<EnabledEdge> edges) : merged(std::move(edges)) {}

        void visit(const ConcreteState&, double offset, std::vector<EnabledEdge>& edges) override
        {
            for (size_t i = 0; i < edges.size(); ++i) {
                shiftRanges(edges[i].ranges, offset);
                for (const DelayRange& r : edges[i].ranges) {
                    insertRange(merged[i].ranges, r);
                }
            }
        }

        std::vector<EnabledEdge> merged;
    } merge(currentEdges(state));
    if (!forEachSlice(state, horizon, merge)) {
        return {};
    }
    std::erase_if(merge.merged, [](const EnabledEdge& e) { return e.ranges.empty(); });
    return std::move(merge.merged);
}

DelayRange TraceGenerator::successorWindow(const ConcreteState& s, const Transition& t)
{
    return reachedWindow(s, t, false, [](RateResetContext& ctx) {
        // Updates may have spawned processes: every slot of the state reached counts.
        ctx.clear();
        for (const Location* location : ctx.getConcreteState()->locations) {
            if (location != nullptr && location->invariant()) {
                location->invariant()->evaluate(ctx);
                if (ctx.empty()) {
                    break;
                }
            }
        }
        return ctx.window();
    });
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

void TraceGenerator::restrictToStrategy(const ConcreteState& state, std::vector<TimedTransition>& list, double horizon)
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
