// Unions of DBMs to diagrams and back, in the order the game strategies use: a union grows
// one zone at a time and is reduced after each; a diagram is taken apart by extracting one
// zone and reducing the remainder until nothing is left.
#include "zones/cdd/dbm_conversion.h"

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
    bool success = !diagram.isNull() && n > 0;
    size_t extracted = 0;
    if (success) {
        // Clocks are never negative: the zones cover the non-negative part of the set, so
        // that a diagram such as cdd_true or a complement still comes apart into zones. A
        // diagram without negative valuations is taken apart as it is, which fixes the
        // order of its zones.
        cdd_handle rest = cdd_non_negative_part(diagram, n);
        while (!rest.isFalse()) {
            if (rest.isNull()) {
                success = false;
                break;
            }
            const size_t at = out.size();
            out.resize(at + size_t{n} * n);
            const cdd_handle remainder = cdd_handle::fromNode(cdd_extract_dbm(rest.value(), out.data() + at, n));
            if (remainder.isNull()) {
                out.resize(at);
                success = false;
                break;
            }
            ++extracted;
            rest = remainder.reduced();
        }
    }
    if (ok != nullptr) {
        *ok = success;
    }
    return extracted;
}
