// States are pooled by their system: a stage that drops a state gives it back to the pool,
// never deletes it. This is the one place that says how, for the stages written over the
// state type.
#pragma once

namespace pipeline {

template <typename State>
void releaseState(State* state)
{
    state->release();
}

}  // namespace pipeline
