// The forward half of the on-the-fly game solver. ZarnForwardFilter stores every successor
// that the symbolic chain computes as a node of the game graph, links it to the node being
// expanded, settles it at once when its whole zone is goal or to be avoided, and queues
// its own work and its source's. ZarnReuseForwardFilter serves a graph kept from an earlier
// query: a stale node is re-evaluated on its stored zone and explored again only when it
// has no successors.
//
// Both emit waiting keys into the waiting list (next) and never stop the search. Urgency
// travels as the node's NODE_URGENT bit, which the waiting list reads when a key arrives.
#pragma once

#include <memory>

#include "games/game_node.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

class Expression;
class System;

namespace base {
class PointerSet;
}

namespace zarn {

class Strategy;
class ZarnStateSet;
class ZarnStorageStateSet;

class AbstractZarnForwardFilter : public pipeline::AbstractFilter<pipeline::Successor, waitingkey_t>
{
public:
    bool put(pipeline::Successor* successor) override = 0;
};

class ZarnForwardFilter : public AbstractZarnForwardFilter
{
public:
    static ZarnForwardFilter* create() { return new ZarnForwardFilter(); }

    void setProperty(const char* key, const void* value) override;
    // Takes over the successor's state and gives it back to its pool; a null successor (the
    // end of a batch) is ignored. Always true.
    bool put(pipeline::Successor* successor) override;

    bool propagateWin = true;
    bool propagateLose = true;
    // The solver's slot of the node being expanded; the slot holds null while the initial
    // state is put. Set by the solver at its init.
    GameNode** sourceSlot = nullptr;
    // The node of the most recent successor.
    GameNode* node = nullptr;
    bool buchi = false;
    base::PointerSet* goalNodes = nullptr;  // not owned
    ZarnStateSet* stateSet = nullptr;       // not owned
    std::shared_ptr<Expression> winExpression;
    std::shared_ptr<Expression> loseExpression;
    Strategy* strategy = nullptr;  // not owned

private:
    ZarnForwardFilter() = default;
    ZarnStorageStateSet& graph() const;
    // Evaluates the goal and avoid expressions on the new node N and queues its keys;
    // true when N is decided.
    bool evaluate(SymbolicState& state, GameNode* n, bool& urgentSource);
};

class AbstractZarnReuseForwardFilter : public pipeline::AbstractFilter<waitingkey_t, waitingkey_t>
{
public:
    bool put(waitingkey_t* key) override = 0;
};

class ZarnReuseForwardFilter : public AbstractZarnReuseForwardFilter
{
public:
    // passOn receives the keys to explore (not owned).
    static ZarnReuseForwardFilter* create(pipeline::Sink<waitingkey_t>* passOn)
    {
        return new ZarnReuseForwardFilter(passOn);
    }

    void setProperty(const char* key, const void* value) override;
    // passOn's result for a key of a node that is not stale; true otherwise.
    bool put(waitingkey_t* key) override;

    bool propagateWin = true;
    bool propagateLose = true;
    ZarnStateSet* stateSet = nullptr;  // not owned
    System* system = nullptr;
    std::shared_ptr<Expression> winExpression;
    std::shared_ptr<Expression> loseExpression;
    bool buchi = false;
    pipeline::Sink<waitingkey_t>* const passOn;
    base::PointerSet* goalNodes = nullptr;  // not owned

private:
    explicit ZarnReuseForwardFilter(pipeline::Sink<waitingkey_t>* passOn) : passOn(passOn) {}
    ZarnStorageStateSet& graph() const;
};

namespace internal {

// Gives the node's results their new goal and avoid parts (moved out of winPart and
// losePart): into extra and goalNodes in Büchi mode, else into winning.
void addTargetParts(ZarnStateSet& stateSet, GameNode* node, bool buchi, base::PointerSet* goalNodes,
                    dbm::fed_t& winPart, dbm::fed_t& losePart);

}  // namespace internal

}  // namespace zarn
