// Unions of DBMs to diagrams and back: a union grows one zone at a time and is reduced
// after each, as the game strategies build it; a diagram is reduced once and comes apart
// into the zones of its paths.
#include "zones/cdd/dbm_conversion.h"

#include "zones/cdd/internal/path_zones.h"
#include "zones/cdd/store.h"
#include "zones/dbm.h"

cdd_handle cdd_from_dbms(const dbm::raw_bound_t* dbms, size_t count, uint32_t n)
{
    cdd_handle u = cdd_handle::makeFalse();
    for (size_t k = 0; k < count && !u.isNull(); ++k) {
        const cdd_handle zone = cdd_handle::fromDbm(dbms + k * n * n, n);
        u = (u | zone).reduced();
    }
    return u;
}

cdd_handle cdd_non_negative_part(const cdd_handle& diagram, uint32_t n)
{
    std::vector<dbm::raw_bound_t> all(size_t{n} * n);
    dbm_init(all.data(), n);
    const cdd_handle nonNegative = cdd_handle::fromDbm(all.data(), n);
    cdd_handle rest = diagram.reduced();
    if (!(rest - nonNegative).reduced().isFalse()) {
        rest = (rest & nonNegative).reduced();
    }
    return rest;
}

size_t cdd_to_dbms(const cdd_handle& diagram, uint32_t n, std::vector<dbm::raw_bound_t>& out, bool* ok)
{
    size_t extracted = 0;
    const bool success = cdd::internal::forEachZone(diagram, n, [&](const dbm::raw_bound_t* zone) {
        out.insert(out.end(), zone, zone + size_t{n} * n);
        ++extracted;
    });
    if (ok != nullptr) {
        *ok = success;
    }
    return extracted;
}
