// Feasibility of the bounds along one diagram path (see internal/path_graph.h).
#include "zones/cdd/internal/path_graph.h"

#include <algorithm>
#include <cassert>

namespace cdd::internal {

void cdd_path_graph::init(uint32_t n)
{
    if (n != n_ || edges_.size() != n) {
        n_ = n;
        potential_.assign(n, {0, 0});
        edges_.assign(n, {});
        for (auto& list : edges_) {
            list.reserve(n > 0 ? n - 1 : 0);
        }
        next_.assign(n + 1, n);
        prev_.assign(n + 1, n);
        queued_.assign(n, 0);
        parent_.assign(n, kNone);
        return;
    }
    std::fill(potential_.begin(), potential_.end(), Potential{0, 0});
    for (auto& list : edges_) {
        list.clear();
    }
    clearQueue();
}

void cdd_path_graph::enqueue(uint32_t c)
{
    if (queued_[c]) {
        return;
    }
    queued_[c] = 1;
    const uint32_t last = prev_[n_];
    next_[last] = c;
    prev_[c] = last;
    next_[c] = n_;
    prev_[n_] = c;
}

uint32_t cdd_path_graph::dequeue()
{
    const uint32_t c = next_[n_];
    next_[n_] = next_[c];
    prev_[next_[c]] = n_;
    queued_[c] = 0;
    return c;
}

void cdd_path_graph::clearQueue()
{
    while (next_[n_] != n_) {
        dequeue();
    }
}

void cdd_path_graph::push(uint32_t a, uint32_t b, int64_t raw)
{
    assert(a < n_ && b < n_ && a != b && raw < dbm::kInfinity);
    // Arithmetic shift: the constant of the bound; bit 0 clear means strict.
    const Edge e{b, raw >> 1, (raw & 1) == 0 ? 1 : 0};
    edges_[a].push_back(e);
    if (violated(a, e)) {
        enqueue(a);
    }
}

void cdd_path_graph::pop(uint32_t a)
{
    assert(!edges_[a].empty());
    edges_[a].pop_back();
}

bool cdd_path_graph::check()
{
    if (next_[n_] == n_) {
        return true;  // no violated edge: the potentials are a solution
    }
    std::fill(parent_.begin(), parent_.end(), kNone);
    while (next_[n_] != n_) {
        const uint32_t u = dequeue();
        for (const Edge& e : edges_[u]) {
            const Potential p = through(u, e);
            if (!less(p, potential_[e.target])) {
                continue;
            }
            // Potentials only fall, so a cycle in the tree of last improvements has negative
            // weight; the tree has none before this improvement.
            for (uint32_t x = u; x != kNone; x = parent_[x]) {
                if (x == e.target) {
                    clearQueue();
                    for (uint32_t a = 0; a < n_; ++a) {
                        for (const Edge& f : edges_[a]) {
                            if (violated(a, f)) {
                                enqueue(a);
                                break;
                            }
                        }
                    }
                    return false;
                }
            }
            potential_[e.target] = p;
            parent_[e.target] = u;
            enqueue(e.target);
        }
    }
    return true;
}

}  // namespace cdd::internal
