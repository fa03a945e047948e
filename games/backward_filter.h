// The backward step of the on-the-fly game solver: a backward key recomputes one node of
// the game graph from its successors. BackPropagationFilter<until, weak> computes the
// node's winning federation (until: where the controller can force the goal while
// avoiding the states to avoid), its losing federation (weak: where the environment can
// force a state to avoid), or both in one pass over the edges, each pruned by the other.
//
// A pass steps the successors' results back through each edge (controllable and
// uncontrollable edges take different rows), adds the boundary points where the source
// invariant forces a move, takes the safe timed predecessors, replaces the node's result
// when it grew and re-queues the predecessors. A node that is its own successor is passed
// over again until its result stops growing. A stale node is handed to forward
// exploration instead; NODE_POSTPONED asks the solver to put the key back.
#pragma once

#include <memory>
#include <vector>

#include "games/game_node.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/stage.h"
#include "zones/constraint.h"

class Expression;
class SymbolicEvalContext;
class SymbolicState;
class System;

namespace base {
class PointerSet;
}

namespace zarn {

class Strategy;
class ZarnStateSet;
class ZarnStorageStateSet;

// A sink of backward keys: put takes a pointer to a waitingkey_t.
class ZarnBackwardFilter : public pipeline::AbstractFilter<const void, waitingkey_t>
{
public:
    // The first matching key acts; nothing is forwarded.
    void setProperty(const char* key, const void* value) override;
    bool put(const void* key) override = 0;

    // What counts as a successor's winning part in Büchi mode: its winning federation, or
    // for a goal node its extra federation with the winning zones added (in scratch).
    const dbm::fed_t& buchiWinning(GameNode* node, dbm::fed_t& scratch);
    // out := the part of fed on or beyond the boundary of a clock constraint recorded for
    // transition in state: each constraint's complement closed at its bound.
    void guardBoundary(dbm::fed_t& out, SymbolicState& state, const dbm::fed_t& fed, const Transition& transition);

    bool cooperative = false;
    bool forceExploreAll = false;
    bool buchi = false;
    base::PointerSet* winCounter = nullptr;  // not owned
    System* system = nullptr;
    ZarnStateSet* stateSet = nullptr;  // not owned
    Strategy* strategy = nullptr;      // not owned
    std::shared_ptr<Expression> winExpression;
    std::shared_ptr<Expression> loseExpression;

protected:
    ZarnStorageStateSet& graph() const;
    void emit(GameNode* node, waitingkey_t::Kind kind);

    // A move of one pass kept for the strategy until the pass has its result.
    struct Move
    {
        uint64_t action;
        dbm::fed_t zones;
        bool table;
    };
    std::vector<Move> moves;

private:
    // The recorded constraints of guardBoundary, kept for their storage.
    std::vector<dbm::clock_constraint_t> recorded;
};

template <bool until, bool weak>
class BackPropagationFilter : public ZarnBackwardFilter
{
    static_assert(until || weak, "a backward filter computes winning, losing or both");

public:
    // The factory of the filter configuration; the configuration is not read.
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration* configuration);

    bool put(const void* key) override;

private:
    struct Pass;
    // One pass over the node; true when a self-loop asks for another.
    bool pass(GameNode* node, SymbolicState& working, SymbolicEvalContext& context);
};

extern template class BackPropagationFilter<true, false>;
extern template class BackPropagationFilter<false, true>;
extern template class BackPropagationFilter<true, true>;

}  // namespace zarn
