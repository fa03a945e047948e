// Reduction: a depth-first walk that carries the bounds of the current path in a path graph
// and drops every interval that the path's bounds make unsatisfiable.
//
// At a node on level (i, j), the first interval with a satisfiable upper bound is the first
// kept (earlier ones merge into it: their values are impossible on this path); each later
// interval is kept while its lower limit is satisfiable. Because the values of x_i - x_j
// that a path admits form one interval, an interval whose lower limit is satisfiable and
// that lies above the first satisfiable upper bound is satisfiable as a whole, and every
// child is entered with a satisfiable path.
//
// What a node reduces to depends on the bounds of the path that reaches it (a shared node
// can lose an interval on one path and keep it on another), so results are not remembered
// by node: the walk costs the number of paths. Callers that need many zones of one diagram
// reduce it once and walk its paths (internal/path_zones.h).
#include "zones/cdd/reduce.h"

#include "zones/cdd/internal/path_graph.h"
#include "zones/cdd/internal/store_state.h"

using namespace cdd::internal;

namespace {

cdd_path_graph paths;

cdd_value reduceRec(cdd_value v)
{
    if (cdd_is_terminal(v)) {
        return v;
    }
    const cdd_node* node = nodeOf(v);
    const cdd_value m = v & 1u;
    const uint32_t level = levelOf(node);
    const uint32_t i = store.levels[level].clock1;
    const uint32_t j = store.levels[level].clock2;
    const cdd_entry* e = entriesOf(node);
    const uint32_t k = entryCountOf(node);

    uint32_t q = 0;
    bool changed = false;
    paths.push(i, j, e[0].bound);
    while (!paths.check()) {
        paths.pop(i);
        changed = true;
        if (q + 2 == k) {
            // Only the unbounded last interval is left: this node disappears.
            return reduceRec(e[q + 1].child ^ m);
        }
        ++q;
        paths.push(i, j, e[q].bound);
    }
    cdd_value f = reduceRec(e[q].child ^ m);
    paths.pop(i);
    if (f == cdd_null || !reserveStack(k - q)) {
        return cdd_null;
    }
    protect(f);
    changed = changed || f != (e[q].child ^ m);
    const size_t base = store.stack.top;
    dbm::raw_bound_t prev = e[q].bound;
    for (uint32_t r = q + 1; r < k; ++r) {
        const bool hasLower = prev != cdd_no_lower_limit;
        if (hasLower) {
            paths.push(j, i, 1 - int64_t{prev});
            if (!paths.check()) {
                paths.pop(j);
                changed = true;
                break;
            }
        }
        const bool last = r + 1 == k;
        if (!last) {
            paths.push(i, j, e[r].bound);
        }
        const cdd_value g = reduceRec(e[r].child ^ m);
        if (!last) {
            paths.pop(i);
        }
        if (hasLower) {
            paths.pop(j);
        }
        if (g == cdd_null) {
            unprotectFrom(base, f);
            return cdd_null;
        }
        if (g != f) {
            pushEntry(f, prev);
            protect(g);
            f = g;
        }
        changed = changed || g != (e[r].child ^ m);
        prev = e[r].bound;
    }
    pushEntry(f, dbm::kInfinity);

    cdd_value result = v;
    if (changed) {
        const cdd_value mark = store.stack.slots[base].child & 1u;
        for (size_t s = base; s < store.stack.top; ++s) {
            store.stack.slots[s].child ^= mark;
        }
        const cdd_value made = makeIntervalNode(level, base, static_cast<uint32_t>(store.stack.top - base));
        result = made == cdd_null ? cdd_null : made ^ mark;
    }
    unprotectFrom(base, cdd_null);
    return result;
}

}  // namespace

cdd_value cdd_reduce(cdd_value u)
{
    if (u == cdd_null || cdd_is_terminal(u)) {
        return u;
    }
    paths.init(store.clockCount);
    // u may have come without a reference; it must outlive the collections below.
    cdd_ref(u);
    const cdd_value result = reduceRec(u);
    unprotect(u);
    return result;
}
