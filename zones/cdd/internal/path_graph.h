// The constraint graph of one path through a diagram, with an incremental test whether its
// bounds admit a valuation (no cycle of negative weight, or of weight 0 through a strict
// bound).
//
// An edge a -> b with bound (c, strict) says x_a - x_b ~ c. Every clock has a potential
// (value, strict steps) standing for value - steps * epsilon; an edge is violated when
// potential(a) + bound < potential(b). Potentials only decrease, and they stay valid for the
// remaining edges when an edge is popped. A check relaxes from the queued clocks first in,
// first out, and recognises a negative cycle when an improvement would close a cycle in the
// tree of last improvements.
#pragma once

#include <cstdint>
#include <vector>

#include "zones/bound.h"

namespace cdd::internal {

class cdd_path_graph
{
public:
    // No edges, every potential (0, 0), an empty queue, for clocks 0 .. n - 1.
    void init(uint32_t n);
    // Adds x_a - x_b bounded by the raw bound (finite), given in 64 bits so that negated
    // bounds need no clamping; queues a when the edge is violated.
    void push(uint32_t a, uint32_t b, int64_t raw);
    // Removes a's most recent edge.
    void pop(uint32_t a);
    // True when the edges admit a valuation. After false the caller pops the edge it pushed
    // last before the next check.
    bool check();

private:
    struct Potential
    {
        int64_t value;
        int64_t strict;
    };
    struct Edge
    {
        uint32_t target;
        int64_t value;
        int64_t strict;
    };

    static bool less(const Potential& a, const Potential& b)
    {
        return a.value < b.value || (a.value == b.value && a.strict > b.strict);
    }
    Potential through(uint32_t a, const Edge& e) const
    {
        return {potential_[a].value + e.value, potential_[a].strict + e.strict};
    }
    bool violated(uint32_t a, const Edge& e) const { return less(through(a, e), potential_[e.target]); }
    void enqueue(uint32_t c);
    uint32_t dequeue();
    void clearQueue();

    static constexpr uint32_t kNone = UINT32_MAX;

    uint32_t n_ = 0;
    std::vector<Potential> potential_;
    std::vector<std::vector<Edge>> edges_;
    // The queue: a circular doubly linked list over n + 1 slots, slot n being its head.
    std::vector<uint32_t> next_;
    std::vector<uint32_t> prev_;
    std::vector<uint8_t> queued_;
    std::vector<uint32_t> parent_;
};

}  // namespace cdd::internal
