// ZarnKey2SymbolicState: a waiting key restored into a fresh pooled state.
#include "games/key_to_state.h"

#include "games/state_set.h"
#include "model/symbolic_state.h"
#include "pipeline/keys.h"

#include <cassert>

namespace zarn {

void ZarnKey2SymbolicState::setProperty(const char* key, const void* value)
{
    pipeline::receive(pipeline::key::SYSTEM, key, value, system);
}

bool ZarnKey2SymbolicState::put(waitingkey_t* key)
{
    assert(system != nullptr);
    SymbolicState* state = SymbolicState::allocate(*system);
    graph->restore(key->node, *state);
    state->gameData = key->data;
    return next->put(state);
}

}  // namespace zarn
