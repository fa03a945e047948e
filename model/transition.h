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
    // Allocates only for a sequence not seen before; std::bad_alloc when that fails. Inline
    // up to the recent entry, which a search finds for almost every successor.
    static Transition intern(const Transition& t)
    {
        Edge* const* edges = t.edges;
        // The terminator ends the reads: edges[1] only after a first edge, edges[2] after a second.
        if (edges[0] != nullptr && (edges[1] == nullptr || edges[2] == nullptr)) {
            const Recent& known = recentFor(edges[0], edges[1]);
            if (known.array != nullptr && known.first == edges[0] && known.second == edges[1]) {
                return Transition(known.array);
            }
        }
        return internMissed(t);
    }
    // Frees every interned array; transitions interned before become invalid.
    static void clearInterned();
    // The process-wide table of interned nodes.
    static base::HashTable& internTable();

    // The 32-bit hash of an array of count entries (terminator included): XXH3-64 of its
    // bytes, folded.
    static uint32_t hash(Edge* const* edges, size_t count);

private:
    // The transitions of one or two edges interned last, by their edges: a search meets the
    // same few again and again, and a hit costs neither the hash nor the table's walk.
    // Direct-mapped; an entry holds the canonical array of exactly the edges it names, and is
    // emptied with the table.
    struct Recent
    {
        Edge* first;
        Edge* second;
        Edge** array;
    };
    static constexpr size_t recentCount = 512;
    static Recent recent[recentCount];

    static Recent& recentFor(Edge* first, Edge* second)
    {
        const auto a = reinterpret_cast<uintptr_t>(first);
        const auto b = reinterpret_cast<uintptr_t>(second);
        return recent[((a >> 4) ^ (b >> 3) ^ (b >> 12)) & (recentCount - 1)];
    }
    // intern past the recent entries: the table, then the entry of a one- or two-edge sequence.
    static Transition internMissed(const Transition& t);
};

static_assert(sizeof(Transition::Node) == 16, "the interned array starts 16 bytes into its node");

// Every edge at indentation 0, each followed by a new line.
std::ostream& operator<<(std::ostream& os, const Transition& t);
