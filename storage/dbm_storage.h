// DBMStorage and MinDBMStorage: the zone storages. DBMStorage keeps each zone as a full
// copy of its bounds without the diagonal, MinDBMStorage only the constraints of its
// minimal graph; either as 16-bit values when the flag is set and the bounds fit.
//
// A restore cache of 373 slots (a prime; the slot of a handle is its value mod 373) keeps
// decoded zones, so that the zones of one discrete part, compared again and again with new
// states, are decoded once. A slot holds one zone; a zone entering an occupied slot evicts
// the occupant. Relation tests decode only when the encoding cannot decide by itself.
// Once more zones than 4,093 are stored and relation tests have decoded twice as many zones
// as are stored, the cache starts again with 4,093 slots: the chains of models with many
// zones per discrete part outgrow 373 (the critical region of 6 processes decoded and closed a
// stored zone in most comparisons, 55% of its search), while a search that rarely decodes
// (CSMA/CD) or a small one is faster with the small cache. When, since then, relation tests
// have again decoded twice as many zones as are stored and each stored zone has met 256 of
// them, it starts again with 16,381: there the same few thousand zones are compared again and
// again (the critical region of 6 processes relates each stored zone to about 1,900 new ones
// and decoded one in seven with 4,093 slots, one in thirty with 16,381), whereas the zones of
// Fischer's protocol meet few new ones each and would only take more memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/abstract_zone_storage.h"
#include "zones/bound.h"

namespace storage {

class DBMStorage : public AbstractZoneStorage
{
public:
    static constexpr size_t cacheSlots = 373;
    static constexpr size_t largeCacheSlots = 4093;
    static constexpr size_t largestCacheSlots = 16381;

    DBMStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift, bool use16);

    uint32_t restore(dbm::zone_t& zone, const void* handle) override;
    const void* store(const dbm::zone_t& zone, uint32_t hash) override;
    void release(const void* handle) override;
    dbm::relation_t relation(const dbm::zone_t& zone, const void* handle) override;
    dbm::relation_t relationStored(const void* a, const void* b) override;
    void convexUnion(dbm::zone_t& zone, const void* handle) override;

    // The cached bounds of handle, null when its slot holds another zone (for tests).
    const dbm::raw_bound_t* cached(const void* handle) const;
    // The number of slots of the restore cache (for tests).
    size_t cacheSlotCount() const;

protected:
    struct CacheSlot
    {
        const void* handle = nullptr;  // null: empty
        uint32_t dim = 0;
        size_t capacity = 0;  // bounds the record has room for
        std::unique_ptr<dbm::raw_bound_t[]> bounds;
    };

    // Finds the stored zone equal to zone, without computing anything about zone: a cached
    // candidate is compared with its decoded matrix, another one with its encoding, which
    // is decoded (and cached) only when its stored bounds alone cannot tell. Otherwise
    // writes a new one (write() returns the allocation with the header words reserved).
    // Caches the matrix; returns the handle.
    template <typename Write>
    const void* storeWith(const dbm::zone_t& zone, uint32_t hash, Write write)
    {
        if (stage < 2 && size() > largeCacheSlots && decodes > 2 * size() && (stage == 0 || relations > 256 * size())) {
            growCache();
        }
        const dbm::raw_bound_t* bounds = zone.getRaws();
        const uint32_t n = zone.getDimension();
        const void* handle;
        if (StoredZone* found = find(
                hash, [&](const uint32_t* encoding) { return relate(bounds, n, encoding) == dbm::relation_equal; })) {
            retain(found);
            handle = found->encoding();
        } else {
            handle = link(write(), hash);
        }
        enterCache(handle, bounds, n);
        return handle;
    }

    // Puts the d x d matrix of handle into its slot (nothing when the slot holds it).
    void enterCache(const void* handle, const dbm::raw_bound_t* matrix, uint32_t d);
    // The scratch matrix, with room for d x d bounds.
    dbm::raw_bound_t* scratchFor(uint32_t d);
    // Relation of matrix (dimension d) to the encoding of handle, decoding it into the
    // scratch when needed and caching the decoded zone.
    dbm::relation_t relateToEncoding(const dbm::raw_bound_t* matrix, uint32_t d, const void* handle);
    // Relation of matrix (dimension d) to the stored zone handle, cached or not.
    dbm::relation_t relate(const dbm::raw_bound_t* matrix, uint32_t d, const void* handle);

    bool use16;

private:
    size_t slotIndex(const void* handle) const
    {
        const auto value = reinterpret_cast<uintptr_t>(handle);
        // Constant divisors: the compiler multiplies instead of dividing.
        return stage == 0 ? value % cacheSlots : stage == 1 ? value % largeCacheSlots : value % largestCacheSlots;
    }
    const CacheSlot& slotOf(const void* handle) const { return cache[slotIndex(handle)]; }
    CacheSlot& slotOf(const void* handle) { return cache[slotIndex(handle)]; }
    // Changes to the next larger cache (see the file comment for when).
    void growCache();

    uint32_t scratchDim = 13;
    std::vector<dbm::raw_bound_t> scratch;
    // A second matrix for relating two stored zones that are both uncached.
    std::vector<dbm::raw_bound_t> second;
    uint8_t stage = 0;
    uint64_t decodes = 0;    // by relation tests, since the cache last grew
    uint64_t relations = 0;  // relation tests of a zone with a stored one, since the cache last grew
    std::unique_ptr<CacheSlot[]> cache;
};

class MinDBMStorage : public DBMStorage
{
public:
    using DBMStorage::DBMStorage;

    // Finds an equal stored zone as DBMStorage does; only a new zone has its minimal graph
    // computed (once per block, kept by the zone library) and written.
    const void* store(const dbm::zone_t& zone, uint32_t hash) override;

private:
    // A copy of the cached graph, which the writer trims in place.
    std::vector<uint32_t> graph;
};

}  // namespace storage
