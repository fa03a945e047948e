// Federations to diagrams and back.
#include "zones/cdd/fed_conversion.h"

#include <algorithm>

#include "zones/cdd/dbm_conversion.h"
#include "zones/cdd/internal/path_zones.h"
#include "zones/dbm.h"
#include "zones/zone_data.h"

// Joins zones into a diagram by union, reducing after each one, and takes a diagram apart by
// copying each path's closed DBM into a zone. A null handle from a step ends the union loop and is
// returned.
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
    const bool success = cdd::internal::forEachZone(diagram, dim, [&](const dbm::raw_bound_t* bounds) {
        const dbm::zone_t zone = dbm::zone_t::adopt(dbm::zone_data_t::make(dim));
        // The walk reuses its matrix for the next path, so each zone needs its own copy: 9 bounds
        // for dimension 3.
        std::copy(bounds, bounds + size_t{dim} * dim, zone.getData()->bounds());
        result.addZone(zone);
    });
    // Zones added before a failure stay in the result; only this flag reveals that it is partial.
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
