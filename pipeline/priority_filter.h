// PriorityFilter ("priority-filter"): with channel or process priorities, a transition may be
// taken only where no enabled transition of strictly higher priority can be taken. The filter
// sits where the copy filter would (the model checker makes "copy-filter" an alias of it): it
// collects the enabled transitions of one source state up to the transition filter's end
// marker, then emits, for each transition that may still be taken, a successor with a state
// of its own cut to where nothing higher can fire, together with the clock condition applied.
// Guards and updates stay the successor filter's work.
//
// Priority: the order of model/transition_priority.h (channels by the system's priority
// matrix, then processes). With a total order the batch is sorted once; otherwise every pair
// is compared.
#pragma once

#include "model/transition.h"
#include "model/transition_priority.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

#include <cstdint>
#include <memory>
#include <vector>

class Expression;
class System;

namespace pipeline {

class FilterConfiguration;

class PriorityFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // "verifier:SYSTEM": partial order unless the system's priorities order it totally.
    void setProperty(const char* key, const void* value) override;
    // A successor with a transition joins the batch (its state is the shared source state,
    // neither kept nor released); the end marker processes the batch, releases or hands on
    // the source state and passes a null item on. Always true.
    bool put(Successor* x) override;

    // Whether transition a is strictly above transition b in state (synchronisation values
    // are evaluated on it).
    static bool comparePriority(SymbolicState& state, const Transition& a, const Transition& b);

private:
    // A transition of the batch with what its priority is read from.
    struct Pending
    {
        Transition transition{emptyTransition()};
        TransitionPriority priority;
    };

    std::vector<Pending> pending;
    bool partialOrder = false;

    static Pending describe(SymbolicState& state, const Transition& transition);
    static bool above(const System& system, const Pending& a, const Pending& b);
    // Holds exactly where the transition cannot be taken.
    static std::shared_ptr<Expression> blockingCondition(const Pending& t);

    void emitTotal(SymbolicState* source);
    void emitTotalWithClocks(SymbolicState* source);
    void emitPartial(SymbolicState* source);
    void emitPartialWithClocks(SymbolicState* source);
    void emit(SymbolicState* state, const Transition& transition, std::shared_ptr<Expression> condition);
};

}  // namespace pipeline
