// StateHold: a stage's hold on a pooled state while it works on it. When the hold ends with
// the state still held (an evaluation fault leaving the stage), the state goes back to its
// pool; a state handed downstream or released on purpose is let go first.
#pragma once

#include "model/symbolic_state.h"

#include <utility>

namespace pipeline {

class StateHold
{
public:
    explicit StateHold(SymbolicState* state) : state(state) {}
    StateHold(const StateHold&) = delete;
    StateHold& operator=(const StateHold&) = delete;
    ~StateHold()
    {
        if (state != nullptr) state->release();
    }

    SymbolicState* get() const { return state; }
    // Back to the pool now; false, for the caller to return.
    bool drop()
    {
        std::exchange(state, nullptr)->release();
        return false;
    }
    // The state goes on (downstream, or to whoever takes it over); the hold lets go.
    SymbolicState* handOver() { return std::exchange(state, nullptr); }
    void keep() { state = nullptr; }

private:
    SymbolicState* state;
};

}  // namespace pipeline
