// Extraction of zones from a reduced diagram. One extraction takes the first path to
// cdd_true (at every node the first interval whose child is not cdd_false), reads it as a
// conjunction of bounds, closes it and removes the zone from the diagram. Taking a whole
// diagram apart visits the zones of all its paths in one walk instead: removing zones one
// at a time cuts the remainder along each zone's facets and makes every later reduction
// walk a diagram with ever more paths.
#include <algorithm>
#include <vector>

#include "zones/cdd/dbm_conversion.h"
#include "zones/cdd/internal/bounds.h"
#include "zones/cdd/internal/path_zones.h"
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

// The first entry at or after r whose child (under the mark of v) is not cdd_false; the
// entry count when there is none.
uint32_t nextLiveEntry(cdd_value v, uint32_t r)
{
    const cdd_node* node = nodeOf(v);
    const cdd_entry* e = entriesOf(node);
    const uint32_t k = entryCountOf(node);
    while (r < k && (e[r].child ^ (v & 1u)) == cdd_false) {
        ++r;
    }
    return r;
}

}  // namespace

namespace cdd::internal {

bool tightenToInterval(dbm::raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j, const cdd_entry* e, uint32_t r,
                       uint32_t* touched)
{
    if (r > 0 && e[r - 1].bound != cdd_no_lower_limit &&
        !dbm_tighten_touch(dbm, n, j, i, negateBound(e[r - 1].bound), touched)) {
        return false;
    }
    return dbm_tighten_touch(dbm, n, i, j, e[r].bound, touched);
}

bool forEachPathZone(cdd_value u, uint32_t n, const std::function<void(const dbm::raw_bound_t*)>& visit)
{
    if (n > dbm::kMaxDimension) {
        reportError(cdd_error_dimension);
        return false;
    }
    struct Step
    {
        cdd_value v;  // a node on the path, with its mark
        uint32_t r;   // the entry the path takes
    };
    std::vector<Step> path;
    path.reserve(store.levelCount + 1);
    std::vector<dbm::raw_bound_t> zone(size_t{n} * n);
    uint32_t touched[dbm::kMaxTouchedWords];

    cdd_value v = u;
    for (;;) {
        // Down the first live entries to a terminal.
        while (!cdd_is_terminal(v)) {
            if (store.levels[levelOfValue(v)].clock1 >= n) {
                reportError(cdd_error_dimension);
                return false;
            }
            const uint32_t r = nextLiveEntry(v, 0);
            if (r == entryCountOf(nodeOf(v))) {
                break;  // no live entry: not reduced here, nothing below
            }
            path.push_back({v, r});
            v = entriesOf(nodeOf(v))[r].child ^ (v & 1u);
        }
        if (v == cdd_true) {
            dbm_init(zone.data(), n);
            std::fill(touched, touched + dbm::touchedWords(n), 0u);
            bool ok = true;
            for (const Step& s : path) {
                const cdd_level_record& level = store.levels[levelOfValue(s.v)];
                ok = ok && tightenToInterval(zone.data(), n, level.clock1, level.clock2, entriesOf(nodeOf(s.v)), s.r,
                                             touched);
            }
            if (!ok || !dbm_close_touched(zone.data(), n, touched)) {
                reportError(cdd_error_unsatisfiable);
                return false;
            }
            visit(zone.data());
        }
        // Back up to the deepest node with a later live entry.
        while (!path.empty()) {
            Step& s = path.back();
            s.r = nextLiveEntry(s.v, s.r + 1);
            if (s.r < entryCountOf(nodeOf(s.v))) {
                v = entriesOf(nodeOf(s.v))[s.r].child ^ (s.v & 1u);
                break;
            }
            path.pop_back();
        }
        if (path.empty()) {
            return true;
        }
    }
}

bool forEachZone(const cdd_handle& diagram, uint32_t n, const std::function<void(const dbm::raw_bound_t*)>& visit)
{
    if (diagram.isNull() || n == 0) {
        return false;
    }
    const cdd_handle rest = cdd_non_negative_part(diagram, n);
    return !rest.isNull() && forEachPathZone(rest.value(), n, visit);
}

}  // namespace cdd::internal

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
        // A reduced node never has two neighbouring entries with the same child.
        const uint32_t r = (e[0].child ^ mark) != cdd_false ? 0 : 1;
        if (!tightenToInterval(dbm, n, i, j, e, r, touched)) {
            return failExtraction(dbm, cdd_error_unsatisfiable);
        }
        v = e[r].child ^ mark;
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
