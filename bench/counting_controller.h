// A time-bounded run controller without a goal that counts the transitions of its runs, for
// the benchmarks of bounded runs.
#pragma once

#include "model/concrete_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "smc/bounded_run_controller.h"
#include "smc/run_bounds.h"

#include <cstdint>

namespace bench_models {

// Counts the transitions of the runs.
class CountingController : public BoundedRunController<TimeBound>
{
public:
    uint64_t transitions = 0;

    CountingController(const System& system, TimeBound bound) : BoundedRunController<TimeBound>(system, nullptr, bound)
    {
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        ++transitions;
        return BoundedRunController<TimeBound>::onTransition(state, transition);
    }
};

}  // namespace bench_models
