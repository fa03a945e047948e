// Time predecessors as a state's clocks run: the stages that step back over zones (the
// deadlock predicate and detector, the cycle check of the liveness search) take them in the
// state the time would pass in, holding the clocks its locations stop.
#pragma once

#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "zones/fed.h"
#include "zones/touched_set.h"

#include <cstdint>
#include <vector>

namespace checker {

// No urgent or committed location and no enabled urgent synchronisation: time may pass.
// The cheap location test comes first, since the synchronisation test evaluates guards.
inline bool timeCanPass(const SymbolicState& state)
{
    return !state.hasUrgentOrCommitted() && !state.urgentSyncEnabled();
}

class TimePredecessors
{
public:
    // federation := its time predecessors in state (past, or past with the stopped clocks
    // held when the system has clock rates and some clock stops there); unchanged when time
    // cannot pass in state.
    void apply(SymbolicState& state, dbm::fed_t& federation)
    {
        if (!timeCanPass(state)) return;
        System& system = *state.system;
        if (system.features().hasClockRates) {
            // The stopped set, then the defined set.
            stopped.resize(2 * size_t{dbm::touchedWords(static_cast<uint32_t>(system.layout().clocks.size()))});
            SymbolicEvalContext context(&state);
            if (system.computeStoppedClocks(context, stopped.data())) {
                federation.pastStopped(stopped.data());
                return;
            }
        }
        federation.past();
    }

private:
    // Scratch bit sets, kept across calls.
    std::vector<uint32_t> stopped;
};

}  // namespace checker
