// The expansion filter of the reuse phase.
#include "pipeline/expansion_filter.h"

#include "model/edge.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/passed_waiting_list.h"

namespace pipeline {

std::unique_ptr<Connectable> ExpansionFilter::create(FilterConfiguration* configuration)
{
    return std::make_unique<ExpansionFilter>(*configuration);
}

ExpansionFilter::ExpansionFilter(FilterConfiguration& configuration)
{
    // The order of these add calls sets the order of forwarding: elements are walked from the
    // back, so the passed/waiting list gets each property and init first, the transition stage
    // last.
    transition = add(stageAs<Filter<SymbolicState, Successor>>(configuration.create(name::TRANSITION_FILTER)));
    copy = add(stageAs<Filter<Successor, Successor>>(configuration.create(name::COPY_FILTER)));
    successor = add(stageAs<Filter<Successor, Successor>>(configuration.create(name::SUCCESSOR_FILTER)));
    delay = add(stageAs<Filter<Successor, Successor>>(configuration.create(name::DELAY_FILTER)));
    traceStoreFilter = add(stageAs<Filter<Successor, Successor>>(configuration.create(name::TRACESTORE_FILTER)));
    passedWaitingList = add(stageAs<PassedWaitingList>(configuration.create(name::PASSED_WAITING_LIST)));
}

void ExpansionFilter::setProperty(const char* k, const void* value)
{
    if (k == key::TELEMETRY) return;
    CompoundFilter::setProperty(k, value);
    TraceStore* store = nullptr;
    if (auto* given = received(key::SYSTEM, k, value)) {
        system = given;
    } else if (receive(key::TRACESTORE, k, value, store)) {
        // A null store turns tracing off again. init reads the flag to build the chain, so a store
        // given after init does not bring the trace stage in.
        tracing = store != nullptr;
    } else if (const auto* level = received(key::SPACEOPT, k, value)) {
        reductionLevel = *level;
    }
}

void ExpansionFilter::init()
{
    CompoundFilter::init();
    Generator<Successor>* last = copy != nullptr ? static_cast<Generator<Successor>*>(copy) : transition;
    if (transition != nullptr && copy != nullptr) transition->connect(copy);
    // Everything the first part produces, end markers included, enters the second part through
    // acceptSuccessor; no direct connection joins the two.
    if (last != nullptr) last->connectFunction([this](Successor* x) { return acceptSuccessor(x); });

    // Null entries are skipped and their neighbours joined: without tracing, successor connects
    // straight to delay, and delay to the passed/waiting list.
    Filter<Successor, Successor>* chain[] = {successor, tracing ? traceStoreFilter : nullptr, delay};
    Filter<Successor, Successor>* previous = nullptr;
    for (Filter<Successor, Successor>* stage : chain) {
        if (stage == nullptr) continue;
        if (previous != nullptr) previous->connect(stage);
        previous = stage;
    }
    if (passedWaitingList != nullptr) {
        if (previous != nullptr) previous->connect(passedWaitingList);
        // next is read here, so it must be connected before init runs.
        passedWaitingList->connect(next);
    }
}

bool ExpansionFilter::acceptSuccessor(Successor* x)
{
    if (x == nullptr) return false;
    // Without a copy stage every successor carries the transition filter's own source
    // state, and the batch ends with the end marker: work on a copy, and give the source
    // back at the marker, so that the enumeration is not disturbed.
    Successor own;
    if (copy == nullptr) {
        if (*x->transition.edges == nullptr) {
            x->state->release();
            return false;
        }
        own.state = x->state->clone();
        own.transition = x->transition;
        own.condition = x->condition;
        x = &own;
    }
    SymbolicState& state = *x->state;
    // The target locations go in before the tests below, which therefore judge the state being
    // entered, not the one being left. The edge array ends with a null pointer.
    for (Edge* const* edge = x->transition.edges; *edge != nullptr; ++edge) {
        state.setLocation(static_cast<uint32_t>((*edge)->process->number), (*edge)->target);
    }
    if (reductionLevel != StatespaceConsumption::AGGRESSIVE && !state.hasCommitted()) {
        // A refused state has no further owner, so both refusals release it; an accepted one
        // passes to successor.
        state.release();
        return false;
    }
    if (state.avoidsLoopEntries(x->transition) || reductionLevel == StatespaceConsumption::EXTREME) {
        return successor->put(x);
    }
    state.release();
    return false;
}

bool ExpansionFilter::put(SymbolicState* state)
{
    // With NONE the stored state goes straight to next, and transition, the private list and
    // system are not used.
    if (reductionLevel != StatespaceConsumption::NONE) {
        // transition takes over what it is given, while the stored state itself is still needed
        // for the last put, hence the clone.
        transition->put(state->clone());
        SymbolicStateReference* reference = nullptr;
        // Each put below can add successors to this same list through acceptSuccessor, so the loop
        // ends only when the whole hidden chain is explored, not after one generation.
        while (passedWaitingList->take(reference)) {
            SymbolicState* waiting = SymbolicState::allocate(*system);
            reference->restore(*waiting);
            // The reference is given up only after restore has read it into the fresh state.
            reference->release(true);
            transition->put(waiting);
        }
    }
    Successor x;
    x.state = state;
    return next->put(&x);
}

}  // namespace pipeline
