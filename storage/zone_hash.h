// The hash the combined store keys a new zone by in its zone storage: dbm_intern_hash of
// the zone's bound matrix. Where the processor has 256-bit vector instructions, the long
// hash of a large matrix runs on them; the value is the same on every path.
#pragma once

#include "zones/dbm.h"

#include <cstdint>

namespace storage {

uint32_t zoneHash(const dbm::raw_bound_t* bounds, uint32_t n);

}  // namespace storage
