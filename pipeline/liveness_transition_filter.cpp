// The enabled transitions of a state for the liveness searches.
#include "pipeline/liveness_transition_filter.h"

#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "pipeline/broadcast_successor_filter.h"
#include "pipeline/copy_filters.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"

namespace pipeline {

// Runs the transition stages on a clone of a state and hands out records that name the state
// itself. CopySource notes the pointer before it sends the clone on, because the records reach
// RestoreSource while that put is still running. The compound's constructor creates the stages,
// init links them, and only then can put be called. One state is remembered at a time, so a put
// must end before the next begins.
bool CopySource::put(SymbolicState* state)
{
    remembered = state;
    return next->put(state->clone());
}

bool RestoreSource::put(Successor* successor)
{
    // The null that closes a batch upstream carries no record to restore, so it stops here.
    if (successor == nullptr) return true;
    // The record holds the only pointer used here to the working state, so that state is given
    // back before the pointer is overwritten.
    successor->state->release();
    successor->state = copySource->getRemembered();
    return next->put(successor);
}

std::unique_ptr<Connectable> SpecialLivenessTransitionFilter::createPriorityBroadcast(
    FilterConfiguration* configuration)
{
    return std::make_unique<SpecialLivenessTransitionFilter>(*configuration, true, true);
}

std::unique_ptr<Connectable> SpecialLivenessTransitionFilter::createPriority(FilterConfiguration* configuration)
{
    return std::make_unique<SpecialLivenessTransitionFilter>(*configuration, true, false);
}

std::unique_ptr<Connectable> SpecialLivenessTransitionFilter::createBroadcast(FilterConfiguration* configuration)
{
    return std::make_unique<SpecialLivenessTransitionFilter>(*configuration, false, true);
}

SpecialLivenessTransitionFilter::SpecialLivenessTransitionFilter(FilterConfiguration& configuration,
                                                                 bool withPriorities, bool withBroadcast)
{
    copySource = add(std::make_unique<CopySource>());
    transitionFilter = add(stageAs<Filter<SymbolicState, Successor>>(configuration.create(name::TRANSITION_FILTER)));
    // stageAs gives null both for an unregistered name and for a stage of another type, so one
    // check covers the two.
    if (transitionFilter == nullptr) throw Bug("The liveness transition filter needs a transition filter");
    if (withBroadcast) {
        if (!withPriorities) lazyCopy = add(std::make_unique<LazyCopyFilter>());
        broadcast = add(std::make_unique<SuccessorFilterBroadcast>());
    }
    if (withPriorities) {
        priority = add(stageAs<Filter<Successor, Successor>>(configuration.create(name::PRIORITY_FILTER)));
        if (priority == nullptr) throw Bug("The liveness transition filter needs a priority filter");
    }
    restoreSource = add(std::make_unique<RestoreSource>(copySource));
}

void SpecialLivenessTransitionFilter::init()
{
    copySource->connect(transitionFilter);
    Generator<Successor>* last = transitionFilter;
    Filter<Successor, Successor>* const restore = restoreSource;
    // The order of this list is the order of the chain, whatever order the constructor added the
    // stages in. With broadcast alone, priority is null and the links run transition filter, lazy
    // copy, broadcast, restore.
    for (Filter<Successor, Successor>* stage : {priority, lazyCopy, broadcast, restore}) {
        if (stage == nullptr) continue;
        last->connect(stage);
        last = stage;
    }
    // The restore stage always exists, so it is the one linked to the outer sink.
    last->connect(next);
    CompoundFilter::init();
}

bool SpecialLivenessTransitionFilter::put(SymbolicState* state)
{
    return copySource->put(state);
}

}  // namespace pipeline
