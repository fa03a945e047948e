// ZoneStorage: the zones of stored states, each distinct zone kept once in the zone
// library's compact encoding (zones/mindbm.h), reference-counted behind a handle.
//
// A handle is the address of a stored encoding; null stands for the dimension-1 zone (the
// reference clock alone), which is never stored. Relation codes are those of the zone
// library (dbm::relation_t): 0 different, 1 the first includes the second, 2 the first is
// included in the second, 3 equal.
#pragma once

#include <cstdint>
#include <memory>

#include "zones/constraint.h"
#include "zones/zone.h"

namespace base {
class DataAllocator;
}

namespace storage {

class ZoneStorage : public std::enable_shared_from_this<ZoneStorage>
{
public:
    virtual ~ZoneStorage() = default;

    // Writes the stored zone into zone (its block made private, of the stored dimension)
    // and returns the dimension.
    virtual uint32_t restore(dbm::zone_t& zone, const void* handle) = 0;
    // Stores a closed, non-empty zone under the caller's 32-bit hash of its bounds (equal
    // zones under different hashes are stored apart); an equal stored zone gains a reference.
    virtual const void* store(const dbm::zone_t& zone, uint32_t hash) = 0;
    // An equal zone among the few stored last, with one more reference, found without a
    // hash; null when none is, and then store is called. Its hash is not asked: for a
    // storage whose zones all go under one hash of their bounds. None by default.
    virtual const void* storeAgain(const dbm::zone_t& /*zone*/) { return nullptr; }
    // Drops one reference; the last one frees the zone. Null does nothing.
    virtual void release(const void* handle) = 0;
    // Relation of a closed, non-empty zone to a stored one.
    virtual dbm::relation_t relation(const dbm::zone_t& zone, const void* handle) = 0;
    // Relation of stored zone a to stored zone b.
    virtual dbm::relation_t relationStored(const void* a, const void* b) = 0;
    // zone := the convex union of zone and the stored zone (its block made private).
    virtual void convexUnion(dbm::zone_t& zone, const void* handle) = 0;
    // Dimension of a stored zone; 1 for null.
    virtual uint32_t dimension(const void* handle) = 0;
    // A hint that the relations of new zones with the many stored zones of large discrete
    // parts no longer come here (the store walks them through indexes): a cache for them
    // would not pay. Nothing by default.
    virtual void relationsIndexed() {}
};

// The kinds of zone storage by their codes; a code outside 0..3 is made as copyInt16.
enum class ZoneStorageKind : int {
    copy = 0,
    copyInt16 = 1,
    minimalGraph = 2,
    minimalGraphInt16 = 3,
};

// The kind a store of compact states (minimal graphs) or full copies uses, both on int16.
constexpr ZoneStorageKind zoneStorageKind(bool compact)
{
    return compact ? ZoneStorageKind::minimalGraphInt16 : ZoneStorageKind::copyInt16;
}

// The table doubles when it holds more than (buckets - 1) >> shift zones.
std::shared_ptr<ZoneStorage> createZoneStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift,
                                               ZoneStorageKind kind);

// The name of a kind; "Unsupported ZoneStorage chosen" outside 0..3.
const char* zoneStorageName(ZoneStorageKind kind);

}  // namespace storage
