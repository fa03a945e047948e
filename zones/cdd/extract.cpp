// Extraction of one zone from a reduced diagram: the first path to cdd_true (at every node
// the first interval whose child is not cdd_false) read as a conjunction of bounds, closed,
// and removed from the diagram.
#include <algorithm>

#include "zones/cdd/dbm_conversion.h"
#include "zones/cdd/internal/bounds.h"
#include "zones/cdd/internal/store_state.h"
#include "zones/dbm.h"
#include "zones/touched_set.h"

using namespace cdd::internal;

namespace {

cdd_value failExtraction(dbm::raw_bound_t* dbm, int code)
{
    reportError(code);
    dbm[0] = -1;
    return cdd_null;
}

}  // namespace

cdd_value cdd_extract_dbm(cdd_value u, dbm::raw_bound_t* dbm, uint32_t n)
{
    if (n == 0 || n > dbm::kMaxDimension) {
        reportError(cdd_error_dimension);
        return cdd_null;
    }
    dbm_init(dbm, n);
    if (u == cdd_null) {
        dbm[0] = -1;
        return cdd_null;
    }
    if (u == cdd_false) {
        dbm[0] = -1;
        return cdd_false;
    }

    uint32_t touched[dbm::kMaxTouchedWords];
    std::fill(touched, touched + dbm::touchedWords(n), 0u);
    cdd_value v = u;
    while (!cdd_is_terminal(v)) {
        const cdd_node* node = nodeOf(v);
        const cdd_value mark = v & 1u;
        const uint32_t i = store.levels[levelOf(node)].clock1;
        const uint32_t j = store.levels[levelOf(node)].clock2;
        if (i >= n) {
            return failExtraction(dbm, cdd_error_dimension);
        }
        const cdd_entry* e = entriesOf(node);
        bool ok = true;
        if ((e[0].child ^ mark) != cdd_false) {
            ok = dbm_tighten_touch(dbm, n, i, j, e[0].bound, touched);
            v = e[0].child ^ mark;
        } else {
            if (e[0].bound != cdd_no_lower_limit) {
                ok = dbm_tighten_touch(dbm, n, j, i, negateBound(e[0].bound), touched);
            }
            ok = ok && dbm_tighten_touch(dbm, n, i, j, e[1].bound, touched);
            v = e[1].child ^ mark;
        }
        if (!ok) {
            return failExtraction(dbm, cdd_error_unsatisfiable);
        }
    }
    if (v != cdd_true || !dbm_close_touched(dbm, n, touched)) {
        return failExtraction(dbm, cdd_error_unsatisfiable);
    }

    // u may have come without a reference; it must outlive the collections below.
    cdd_ref(u);
    const cdd_value zone = cdd_from_dbm_raw(dbm, n);
    cdd_value rest = cdd_null;
    if (zone != cdd_null) {
        protect(zone);
        rest = applyAnd(u, cdd_not(zone));
        unprotect(zone);
    }
    unprotect(u);
    return rest;
}
