// Transitions and their intern table. A node is one malloc'd block: the table's link and
// hash, then the edge array with its terminator.
#include "model/transition.h"

#include "model/edge.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <ostream>

namespace {

// The intern table frees its nodes when the program ends.
class InternTable : public base::HashTable
{
public:
    InternTable() = default;
    InternTable(const InternTable&) = delete;
    InternTable& operator=(const InternTable&) = delete;
    ~InternTable() { freeAll(); }

    void freeAll()
    {
        // The buckets after the last entry's are empty: a table barely used is not walked whole.
        for (size_t b = 0; b < bucketCount() && size() > 0; ++b) {
            Node* node = takeBucket(b);
            while (node != nullptr) {
                Node* following = node->next;
                std::free(node);
                node = following;
            }
        }
    }
};

InternTable& table()
{
    static InternTable instance;
    return instance;
}

// Made before main runs, so that it is destroyed only after the exit hooks main registers:
// the server's hook tears down the model checker, which clears the table.
[[maybe_unused]] const InternTable& madeBeforeMain = table();

bool sameEntries(Edge* const* a, Edge* const* b)
{
    for (;; ++a, ++b) {
        if (*a != *b) {
            return false;
        }
        if (*a == nullptr) {
            return true;
        }
    }
}

// The canonical array of t from the table, made and linked in when t is new.
Transition internInTable(const Transition& t)
{
    const size_t count = t.size();
    const uint32_t h = Transition::hash(t.edges, count);
    base::HashTable& interned = table();
    for (base::HashTable::Node* n = interned.bucket(interned.bucketOf(h)); n != nullptr; n = n->next) {
        if (n->hash == h) {
            Edge** array = static_cast<Transition::Node*>(n)->array();
            if (sameEntries(t.edges, array)) {
                return Transition(array);
            }
        }
    }
    void* block = std::malloc(sizeof(Transition::Node) + count * sizeof(Edge*));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    Transition::Node* node = new (block) Transition::Node;
    node->next = nullptr;
    node->hash = h;
    std::memcpy(node->array(), t.edges, count * sizeof(Edge*));
    // Filled before it is linked in: should the table fail to grow, the node it already
    // holds is complete and freed with the others.
    interned.insert(node);
    return Transition(node->array());
}

}  // namespace

size_t Transition::size() const
{
    size_t n = 0;
    while (edges[n] != nullptr) {
        ++n;
    }
    return n + 1;
}

bool Transition::operator==(const Transition& other) const
{
    return edges == other.edges || sameEntries(edges, other.edges);
}

bool Transition::isControllable() const
{
    for (Edge* const* e = edges; *e != nullptr; ++e) {
        if (!(*e)->controllable) {
            return false;
        }
    }
    return true;
}

uint32_t Transition::hash(Edge* const* edges, size_t count)
{
    const uint64_t h = XXH3_64bits(edges, count * sizeof(Edge*));
    return static_cast<uint32_t>(h ^ (h >> 32));
}

base::HashTable& Transition::internTable()
{
    return table();
}

Transition::Recent Transition::recent[Transition::recentCount];

Transition Transition::internMissed(const Transition& t)
{
    Edge* const* edges = t.edges;
    const Transition interned = internInTable(t);
    if (edges[0] != nullptr && (edges[1] == nullptr || edges[2] == nullptr)) {
        recentFor(edges[0], edges[1]) = {edges[0], edges[1], const_cast<Edge**>(interned.edges)};
    }
    return interned;
}

void Transition::clearInterned()
{
    std::fill(std::begin(recent), std::end(recent), Recent{});
    table().freeAll();
}

std::ostream& operator<<(std::ostream& os, const Transition& t)
{
    for (Edge* const* e = t.edges; *e != nullptr; ++e) {
        (*e)->print(os, 0) << '\n';
    }
    return os;
}
