// The records of the game graph: a node (one stored symbolic state with its results and
// flags), an edge between two nodes, and the waiting key that names a node in the game
// waiting lists.
//
// A node keeps handles, never vectors or matrices: its discrete part lives in the shared
// discrete storage and its zone in the graph's zone storage. One record per edge is linked
// into two lists at once, its target's `incoming` and its source's `outgoing`; both lists
// hold the newest edge first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "base/hash_table.h"
#include "model/transition.h"
#include "zones/fed.h"

class Expression;

namespace zarn {

struct GameNode;

// Bits of GameNode::flags.
enum : uint32_t {
    NODE_HELD = 0x1,        // some waiting key refers to the node: it is never freed
    NODE_STORED = 0x2,      // the node is in the graph's table
    NODE_DECIDED = 0x4,     // nothing is left to compute in the node
    NODE_FORWARD = 0x8,     // a forward key of the node is queued
    NODE_BACKWARD = 0x10,   // a backward key of the node is queued
    NODE_URGENT = 0x20,     // the waiting list puts the node's key in its urgent queue
    NODE_STALE = 0x40,      // results were reset since the node was last explored
    NODE_POSTPONED = 0x80,  // the node's backward step was postponed
    NODE_GOAL = 0x100,      // the node's zone meets the goal
    NODE_AVOID = 0x200,     // the node's zone meets the states to avoid
    NODE_MERGING = 0x4000,  // collected for merging: insert skips the node
};

struct GameEdge
{
    GameNode* source;
    GameNode* target;
    // Interned: edges compare transitions by their array.
    Transition transition;
    // The successor's condition on the source, applied by the step back through the edge;
    // empty for most edges.
    std::shared_ptr<Expression> constraint;
    // Links in target->incoming and in source->outgoing.
    GameEdge* inPrev;
    GameEdge* inNext;
    GameEdge* outPrev;
    GameEdge* outNext;
};

// A doubly linked list of edges through one pair of their links, with its count; the
// newest edge first.
template <GameEdge* GameEdge::*Prev, GameEdge* GameEdge::*Next>
class EdgeList
{
public:
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = GameEdge*;
        using difference_type = std::ptrdiff_t;
        using pointer = GameEdge* const*;
        using reference = GameEdge*;

        iterator() = default;
        explicit iterator(GameEdge* edge) : edge(edge) {}
        GameEdge* operator*() const { return edge; }
        iterator& operator++()
        {
            edge = edge->*Next;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            edge = edge->*Next;
            return before;
        }
        bool operator==(const iterator& other) const { return edge == other.edge; }

    private:
        GameEdge* edge = nullptr;
    };

    GameEdge* front() const { return head; }
    uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
    iterator begin() const { return iterator(head); }
    iterator end() const { return iterator(nullptr); }
    static GameEdge* nextOf(const GameEdge* edge) { return edge->*Next; }

    void pushFront(GameEdge* edge)
    {
        edge->*Prev = nullptr;
        edge->*Next = head;
        if (head != nullptr) {
            head->*Prev = edge;
        }
        head = edge;
        ++count;
    }

    // The edge must be in this list.
    void unlink(GameEdge* edge)
    {
        GameEdge* prev = edge->*Prev;
        GameEdge* next = edge->*Next;
        (prev != nullptr ? prev->*Next : head) = next;
        if (next != nullptr) {
            next->*Prev = prev;
        }
        edge->*Prev = nullptr;
        edge->*Next = nullptr;
        --count;
    }

private:
    GameEdge* head = nullptr;
    uint64_t count = 0;
};

using IncomingEdges = EdgeList<&GameEdge::inPrev, &GameEdge::inNext>;
using OutgoingEdges = EdgeList<&GameEdge::outPrev, &GameEdge::outNext>;

// One stored symbolic state. Its identity is (locations, integers, zone); meta variables,
// the state's flag word and its cost travel with it. Nodes of one discrete part share the
// node hash and so a chain of the table.
struct GameNode : base::HashTable::Node
{
    uint32_t flags;
    uint64_t locations;  // discrete-storage handles
    uint64_t integers;
    uint64_t meta;
    int32_t stateFlag;  // the state's storeMark when the node was made
    int32_t cost;       // SymbolicState::getCost of that state
    IncomingEdges incoming;
    OutgoingEdges outgoing;
    const void* zone;  // zone-storage handle
    dbm::fed_t winning;
    dbm::fed_t losing;
    dbm::fed_t extra;

    bool has(uint32_t bits) const { return (flags & bits) != 0; }
};

// Element of the game waiting lists. A key does not own its node: the node's NODE_HELD,
// NODE_FORWARD and NODE_BACKWARD bits stand for the keys that refer to it.
struct waitingkey_t
{
    // Whether the node is to be explored (FORWARD) or its winning states propagated to its
    // predecessors (BACKWARD).
    enum Kind : int32_t { BACKWARD, FORWARD };

    GameNode* node = nullptr;
    Kind kind = FORWARD;
    // The state's gameData when the key is made from a state; empty in backward keys.
    std::vector<uint64_t> data;
};

}  // namespace zarn
