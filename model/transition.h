// Transition: the edges taken together in one discrete step (one edge, or a sender with its
// receivers), as a pointer to a null-terminated array of Edge*. The order is the builder's
// and matters: updates run in array order, urgency is judged by the first edge.
//
// Transitions that outlive their step are interned: intern returns the one canonical array
// of an edge sequence, kept inline in a C-allocated node of a process-wide hash table, so
// interned transitions compare by pointer. The arrays stay valid until clearInterned, which
// the model checker calls when it releases the system whose edges they point at. The table
// is used from one thread only.
#pragma once

#include "base/hash_table.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class Edge;

class Transition
{
public:
    // Holds the interned array right after its two header fields (16 bytes in all).
    struct Node : base::HashTable::Node
    {
        Edge** array() { return reinterpret_cast<Edge**>(this + 1); }
    };

    // Null-terminated; not owned.
    Edge* const* edges;

    explicit Transition(Edge* const* edges) : edges(edges) {}

    // Entries including the terminator: 1 for the empty transition.
    size_t size() const;
    // Same array, or equal entries up to and including this array's terminator.
    bool operator==(const Transition& other) const;
    // Every edge is controllable; true for the empty transition.
    bool isControllable() const;

    // The canonical transition of the same edge sequence; t's array may be temporary.
    // Allocates only for a sequence not seen before; std::bad_alloc when that fails.
    static Transition intern(const Transition& t);
    // Frees every interned array; transitions interned before become invalid.
    static void clearInterned();
    // The process-wide table of interned nodes.
    static base::HashTable& internTable();

    // The 32-bit hash of an array of count entries (terminator included): XXH3-64 of its
    // bytes, folded.
    static uint32_t hash(Edge* const* edges, size_t count);
};

static_assert(sizeof(Transition::Node) == 16, "the interned array starts 16 bytes into its node");

// Every edge at indentation 0, each followed by a new line.
std::ostream& operator<<(std::ostream& os, const Transition& t);
