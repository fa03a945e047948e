// DFSStack: the current path of the liveness search, from the start state to the state being
// expanded, indexed by a hash of each state's discrete part. A new state that meets a state
// on the path (same discrete part, intersecting zones) and can run around the path back into
// it forever closes a cycle: the stack reports (trace index of the state on the path, trace
// index of the new state) and does not push it. Any other new state is pushed.
//
// Whether the cycle can run forever: at once when the state on the path lies inside the new
// one; otherwise by a backward fixpoint around the cycle (time predecessors, step back
// through each transition, cut by each zone) until some entry is stable (a cycle) or
// empty (none).
#pragma once

#include "base/hash_table.h"
#include "checker/internal/time_predecessors.h"
#include "model/transition.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "pipeline/trace.h"
#include "zones/fed.h"

#include <cstdint>
#include <memory>
#include <vector>

class AbstractJob;
class DiscreteState;
class Expression;
class SymbolicState;

namespace pipeline {
class PassedList;
}

namespace checker {

class DFSStack : public pipeline::AbstractFilter<pipeline::Successor, pipeline::trace_t>
{
public:
    // Popped states are stored in the passed list; it may be null when pop is never used.
    explicit DFSStack(pipeline::PassedList* passedList);
    ~DFSStack() override;
    DFSStack(const DFSStack&) = delete;
    DFSStack& operator=(const DFSStack&) = delete;

    // "verifier:JOB": every pass of the cycle fixpoint is a step of the job (its progress);
    // "verifier:STOP": a fixpoint under way gives up (no cycle). init forgets the stop.
    void setProperty(const char* key, const void* value) override;
    void init() override;

    // Reports the cycle the successor closes, or pushes it (the stack then owns its state).
    // Always true. A fault while stepping back leaves the stack as it was.
    bool put(pipeline::Successor* successor) override;
    // The state on top; the stack must not be empty.
    SymbolicState* top() const;
    bool empty() const { return topNode == nullptr; }
    // The top state goes to the passed list and back to its pool.
    void pop();
    // Every state goes back to its pool, unstored, and so does every state that closed a
    // cycle since the last clear.
    void clear();

    // The index key of a state: folded XXH3 of its locations (seed 0), then folded XXH3 of
    // its integers seeded with that.
    static uint32_t key(const DiscreteState& state);

private:
    struct Node : base::HashTable::Node
    {
        SymbolicState* state = nullptr;
        Transition transition{pipeline::emptyTransition()};
        std::shared_ptr<Expression> condition;
        Node* below = nullptr;
    };
    // One state of a cycle under test: the transition into it, its condition, and the
    // valuations left of it.
    struct Entry
    {
        SymbolicState* state;
        Transition transition;
        Expression* condition;
        dbm::fed_t zone;
    };

    // Whether the successor, a successor of the top state meeting node's state, can follow
    // the path from node up to the top and back into node forever.
    bool closesCycle(const Node& node, const pipeline::Successor& successor);
    // The valuations of source from which the transition (with its condition) leads into
    // a delay of target's zone.
    dbm::fed_t predecessors(SymbolicState& source, const Entry& target);
    // The node off the index, its state back to the pool, the node to the free list.
    void remove(Node* node);

    base::HashTable index;
    Node* topNode = nullptr;
    pipeline::PassedList* passedList;
    // Nodes ever made, and those not on the stack (linked by below).
    std::vector<std::unique_ptr<Node>> nodes;
    Node* freeNodes = nullptr;
    // Reused by every cycle check.
    std::vector<Entry> entries;
    TimePredecessors past;
    // States that closed a cycle: no later stage keeps or releases them, so the stack
    // gives them back when the search is cleared.
    std::vector<SymbolicState*> closing;
    std::shared_ptr<AbstractJob> job;
    bool stopped = false;
};

}  // namespace checker
