// The filter form of a passed set, for searches that keep their waiting states elsewhere (the
// liveness checks). In the successor chain it drops every successor that the passed set already
// covers and passes the rest on; the search adds a state with `store` once it has finished it.
// The lists themselves live in storage/.
#pragma once

#include "pipeline/stage.h"
#include "pipeline/successor.h"

class SymbolicState;

namespace pipeline {

class PassedList : public AbstractFilter<Successor, Successor>
{
public:
    // Empties the passed set.
    virtual void clear() = 0;
    // Adds the state to the passed set; the caller keeps the state.
    virtual void store(SymbolicState* state) = 0;
};

}  // namespace pipeline
