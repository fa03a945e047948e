// ZarnKey2SymbolicState: turns a forward waiting key back into a pooled SymbolicState (the
// node's discrete part, zone and flags restored from the game graph, the key's data as the
// state's gameData) for the successor chain.
#pragma once

#include "games/game_node.h"
#include "pipeline/stage.h"

class SymbolicState;
class System;

namespace zarn {

class ZarnStateSet;

class ZarnKey2SymbolicState : public pipeline::AbstractFilter<waitingkey_t, SymbolicState>
{
public:
    // The graph is not owned and must outlive the filter.
    explicit ZarnKey2SymbolicState(ZarnStateSet* graph) : graph(graph) {}

    // "verifier:SYSTEM" keeps the system; other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // The system must have been given. Returns the downstream result.
    bool put(waitingkey_t* key) override;

private:
    System* system = nullptr;
    ZarnStateSet* graph;
};

}  // namespace zarn
