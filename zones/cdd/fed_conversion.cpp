// Federations to diagrams and back.
#include "zones/cdd/fed_conversion.h"

#include <vector>

#include "zones/cdd/dbm_conversion.h"
#include "zones/dbm.h"
#include "zones/zone_data.h"

cdd_handle cdd_from_fed(const dbm::fed_t& fed)
{
    const uint32_t n = fed.getDimension();
    cdd_handle u = cdd_handle::makeFalse();
    for (auto member = fed.begin(); member != fed.end() && !u.isNull(); ++member) {
        const cdd_handle zone = cdd_handle::fromDbm(member->getRaws(), n);
        u = (u | zone).reduced();
    }
    return u;
}

dbm::fed_t cdd_to_fed(const cdd_handle& diagram, uint32_t dim, bool* ok)
{
    dbm::fed_t result(dim);
    bool success = !diagram.isNull() && dim > 0;
    if (success) {
        // Clocks are never negative: a diagram with negative valuations (cdd_true, a
        // complement) is cut to its non-negative part first, as cdd_to_dbms does.
        cdd_handle rest = cdd_non_negative_part(diagram, dim);
        while (!rest.isFalse()) {
            if (rest.isNull()) {
                success = false;
                break;
            }
            const dbm::zone_t zone = dbm::zone_t::adopt(dbm::zone_data_t::make(dim));
            const cdd_handle remainder =
                cdd_handle::fromNode(cdd_extract_dbm(rest.value(), zone.getData()->bounds(), dim));
            if (remainder.isNull()) {
                success = false;
                break;
            }
            result.addZone(zone);
            rest = remainder.reduced();
        }
    }
    if (ok != nullptr) {
        *ok = success;
    }
    return result;
}

cdd_handle cdd_from_zone(const dbm::zone_t& zone)
{
    if (zone.isEmpty()) {
        return cdd_handle::makeFalse();
    }
    return cdd_handle::fromDbm(zone.getRaws(), zone.getDimension());
}
