// Conversions between federations (zones/fed.h) and diagrams: a federation becomes a diagram
// one member at a time, reduced after each, as the game strategies build it; a diagram
// becomes a federation of the zones of its paths.
//
// The package must know at least as many clocks as the zones have besides the reference
// clock (cdd_add_clocks).
#pragma once

#include <cstdint>

#include "zones/cdd/handle.h"
#include "zones/fed.h"
#include "zones/zone.h"

// The union of the members, reduced; cdd_false for an empty federation, a null handle when
// a diagram could not be made.
cdd_handle cdd_from_fed(const dbm::fed_t& fed);

// The federation of dimension dim whose members are disjoint zones covering the diagram's
// non-negative valuations: the zones of cdd_to_dbms, each in a fresh block added in front of
// the members (dbm::fed_t::addZone), so the members list them in reverse order. With a null
// diagram, a dimension of 0, or when a path fails, ok is false and the federation covers
// only part of the set.
dbm::fed_t cdd_to_fed(const cdd_handle& diagram, uint32_t dim, bool* ok = nullptr);

// The diagram of the zone; cdd_false for the empty zone.
cdd_handle cdd_from_zone(const dbm::zone_t& zone);
