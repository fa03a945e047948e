// The diagram of one zone: one node per constraint of the zone's minimal constraint graph,
// built bottom-up from the highest level, so that the root lies on the lowest constrained
// level. The graph is taken untrimmed: the lower bounds x_i >= 0 stay in the diagram.
#include <array>
#include <vector>

#include "zones/cdd/dbm_conversion.h"
#include "zones/cdd/internal/bounds.h"
#include "zones/cdd/internal/store_state.h"
#include "zones/mingraph.h"

using namespace cdd::internal;

cdd_value cdd_from_dbm_raw(const dbm::raw_bound_t* dbm, uint32_t n)
{
    if (!store.running) {
        reportError(cdd_error_not_running);
        return cdd_null;
    }
    if (n == 0 || n > store.clockCount) {
        reportError(cdd_error_dimension);
        return cdd_null;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (dbm[size_t{i} * n + i] < dbm::kLeZero) {
            return cdd_false;
        }
    }
    if (n == 1) {
        return cdd_true;
    }

    std::array<uint32_t, dbm::graphWords(32)> small{};
    std::vector<uint32_t> large;
    uint32_t* graph = small.data();
    if (dbm::graphWords(n) > small.size()) {
        large.resize(dbm::graphWords(n));
        graph = large.data();
    }
    dbm_minimal_graph(dbm, n, graph);

    if (!reserveStack(3)) {
        return cdd_null;
    }
    const size_t base = store.stack.top;
    cdd_value r = cdd_true;
    // The pairs of the clocks below n are the first n (n - 1) / 2 levels.
    for (uint32_t level = n * (n - 1) / 2; level-- > 0;) {
        const uint32_t i = store.levels[level].clock1;
        const uint32_t j = store.levels[level].clock2;
        const bool upper = dbm::graphHas(graph, n, i, j);
        const bool lower = dbm::graphHas(graph, n, j, i);
        if (!upper && !lower) {
            continue;
        }
        const dbm::raw_bound_t l = dbm[size_t{j} * n + i];
        const dbm::raw_bound_t u = dbm[size_t{i} * n + j];
        cdd_value mark = 0;
        if (lower) {
            pushEntry(cdd_false, negateBound(l));
            if (upper) {
                pushEntry(r, u);
                pushEntry(cdd_false, dbm::kInfinity);
            } else {
                pushEntry(r, dbm::kInfinity);
            }
        } else {
            mark = r & 1u;
            pushEntry(r ^ mark, u);
            pushEntry(cdd_false ^ mark, dbm::kInfinity);
        }
        const cdd_value made = makeIntervalNode(level, base, static_cast<uint32_t>(store.stack.top - base));
        store.stack.top = base;
        if (made == cdd_null) {
            unprotect(r);
            return cdd_null;
        }
        const cdd_value next = made ^ mark;
        protect(next);
        unprotect(r);
        r = next;
    }
    unprotect(r);
    return r;
}
