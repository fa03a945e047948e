// The random step of the concrete simulator under its two semantics. Semantics 0 draws from
// the complete list of transitions with their delay ranges, a delay within its ranges;
// semantics 1 runs the stochastic semantics itself (the race of the processes, as
// statistical runs do) for one transition.
#include "concrete/errors.h"
#include "concrete/trace_generator.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "model/transition.h"
#include "query/messages.h"
#include "server/concrete_simulation.h"
#include "smc/bounded_runs.h"
#include "smc/run_controller.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

const char* const no_transition_within_horizon_text =
    "Could not find any transitions available within the given time horizon.\nEither there are no outgoing "
    "transitions, or they are beyond the horizon shown on the ruler.\n\nTry expanding the horizon to compute "
    "further time delay.";
const char* const deadlock_text = "Deadlock: There are no outgoing transitions to choose from";

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The step that found nothing to take: when time must be integrated the horizon may be what
// hid the transitions, so the client is told to widen it.
[[noreturn]] void no_transition(TraceGenerator& generator, const ConcreteState& state)
{
    throw NoTransitionAvailableException(generator.needsIntegration(state) ? no_transition_within_horizon_text
                                                                           : deadlock_text);
}

// Ends a run at its first transition, or as soon as time passes beyond the horizon: every
// delay before the transition counts, summed with compensation (a step may pass in many
// small integration delays).
class one_transition : public RunController
{
public:
    explicit one_transition(double horizon) : horizon(horizon) {}

    bool afterDelay(ConcreteState&, uint64_t, double d)
    {
        const double y = d - compensation;
        const double t = elapsed + y;
        // An infinite sum would turn the compensation into NaN; the sum itself is then right.
        compensation = std::isfinite(t) ? (t - elapsed) - y : 0.0;
        elapsed = t;
        // A delay that starts beyond the horizon is not taken; the one that crosses it is.
        if (beyond) {
            return false;
        }
        beyond = elapsed > horizon;
        return true;
    }

    bool onTransition(ConcreteState&, const Transition& t)
    {
        taken = Transition::intern(t);
        return false;
    }

    double horizon;
    double elapsed = 0.0;
    double compensation = 0.0;
    bool beyond = false;
    // The transition the run took; null when it ended without one.
    Transition taken{nullptr};
};

// The delay that u in [0, 1) picks from ranges: uniform over the ranges themselves, so that
// the step's transition can be taken after it (a delay in a gap between two ranges could
// not); an unbounded last range is reached at least 10 past the first start, with a long
// tail. Ranges of one instant only are picked by u among themselves.
double delay_within(const DelayRanges& ranges, double u)
{
    const bool unbounded = std::fabs(ranges.back().finish) > std::numeric_limits<double>::max();
    double length = 0.0;
    for (const DelayRange& r : ranges) {
        if (std::isfinite(r.finish)) {
            length += r.finish - r.start;
        }
    }
    // The distance from the first start along the ranges, gaps left out.
    double along = unbounded ? 1.0 / (1.0 - u) * 10.0 : u * length;
    if (!unbounded && length == 0) {
        const auto k = std::min(static_cast<size_t>(u * static_cast<double>(ranges.size())), ranges.size() - 1);
        return ranges[k].start;
    }
    for (const DelayRange& r : ranges) {
        const double extent = r.finish - r.start;
        if (along <= extent || &r == &ranges.back()) {
            return std::min(r.start + along, r.finish);
        }
        along -= extent;
    }
    return ranges.back().finish;
}

}  // namespace

random_step concrete_random_step(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                 const Options& options, const random_args& args)
{
    TraceGenerator generator(system, &options);
    generator.attachStrategy(strategy);
    const ConcreteState& state = *args.state;
    // Without integration the ranges are exact however far they reach: the horizon would only
    // hide transitions.
    const double horizon = generator.needsIntegration(state) ? args.horizon : infinity;
    const ConcreteSuccessors successors = generator.enumerateTransitions(system, state, horizon);
    const std::vector<TimedTransition>& list = successors.transitions;
    if (list.empty()) {
        no_transition(generator, state);
    }

    base::RandomGenerator rng;
    const TimedTransition& entry = list[rng.uniformUpTo(static_cast<uint32_t>(list.size() - 1))];
    assert(!entry.ranges.empty());
    return {entry.transition, delay_within(entry.ranges, rng.uniform01())};
}

random_step concrete_random_step_stochastic(System& system,
                                            const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                            const Options& options, const random_args& args)
{
    // The stochastic semantics knows no priorities, as the statistical checkers know none: it
    // would take transitions that higher ones pre-empt.
    if (system.features().hasPriorities) {
        throw LogicError(query::msg::Priorities_are_not_supported);
    }
    TraceGenerator generator(system, &options);
    generator.attachStrategy(strategy);
    one_transition controller(args.horizon);
    // The run starts from a copy: the request's state stays as it was.
    smc::simulate(generator, *args.state, controller);
    if (controller.taken.edges == nullptr) {
        no_transition(generator, *args.state);
    }
    return {controller.taken, controller.elapsed};
}
