// ZarnFilter: solves one control game on the fly. Forward exploration from the initial state
// (key to state, the registry's successor chain, the serializer, the forward filter) and
// backward propagation share one waiting list; the loop takes keys in the list's order until
// the initial node is decided or the list runs dry, then reports the verdict and completes
// the strategy. Nodes are workable while stored and undecided (all stored ones when every
// node must be explored).
#pragma once

#include <memory>

#include "games/game_node.h"
#include "games/objective.h"
#include "pipeline/compound_filter.h"
#include "pipeline/successor.h"

class Expression;
class System;

namespace pipeline {
class FilterConfiguration;
}

namespace zarn {

class Serializer;
class Strategy;
class WaitingList;
class ZarnForwardFilter;
class ZarnKey2SymbolicState;
class ZarnReuseForwardFilter;
class ZarnStateSet;

class ZarnFilter : public pipeline::CompoundFilter<SymbolicState, int>
{
public:
    // The graph must be owned by a shared pointer (std::bad_weak_ptr otherwise).
    ZarnFilter(pipeline::FilterConfiguration& configuration, Objective objective, ZarnStateSet* graph, bool buchi);
    ~ZarnFilter() override;

    static std::unique_ptr<ZarnFilter> createReach(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph);
    static std::unique_ptr<ZarnFilter> createSafety(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph);

    void init() override;
    // Handles its own keys, then forwards every key to the graph and every element.
    void setProperty(const char* key, const void* value) override;
    // Solves the game from the initial state; true when the controller wins.
    bool put(SymbolicState* initial) override;

    // The solving loop; true when it stopped because the initial node was decided.
    bool run(bool stopWhenDecided);
    // Finishes pending backward work in the list without exploring further.
    void drainBackward(WaitingList& list);
    // Drains a list that the backward filter fills for the time, then deletes it.
    void drainTemporaryList(std::unique_ptr<WaitingList> list);

    bool stopped = false;
    const Objective objective;
    bool silent = false;
    bool testing = false;
    bool forceExploreAll = false;
    const bool buchi;

protected:
    friend class ZarnTestingFilter;

    // Stores the initial state through the delay stage and the rest of the successor chain;
    // the node it became, or null when the chain dropped it.
    GameNode* storeInitial(const SymbolicState& initial);
    // The stage whose successors the serializer receives (the last present one before it).
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* serializerFeed() const;
    // The backward step of a workable node; true when the node was postponed and its key
    // must go back into the list.
    bool propagate(waitingkey_t& key);

    std::shared_ptr<ZarnStateSet> graph;
    System* system = nullptr;
    GameNode* currentNode = nullptr;
    Strategy* strategy = nullptr;
    pipeline::Sink<waitingkey_t>* forwardEntry = nullptr;
    pipeline::Sink<const void>* backwardEntry = nullptr;

    pipeline::Filter<waitingkey_t, waitingkey_t>* forwardProgress = nullptr;
    pipeline::Filter<const void, const void>* backwardProgress = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* successor = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* delay = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* extrapolation = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* copy = nullptr;
    Serializer* serializer = nullptr;
    pipeline::Filter<SymbolicState, pipeline::Successor>* transition = nullptr;
    WaitingList* waitingList = nullptr;
    pipeline::Filter<const void, waitingkey_t>* backward = nullptr;
    ZarnForwardFilter* forward = nullptr;
    ZarnReuseForwardFilter* reuse = nullptr;
    ZarnKey2SymbolicState* keyToState = nullptr;

    std::shared_ptr<Expression> winExpression;
    std::shared_ptr<Expression> loseExpression;
    bool propagateWin = true;
    bool propagateLose = true;

private:
    bool workable(const GameNode* node) const;
};

}  // namespace zarn
