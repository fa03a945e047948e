// DBMStorage and MinDBMStorage: the zone storages. DBMStorage keeps each zone as a full
// copy of its bounds without the diagonal, MinDBMStorage only the constraints of its
// minimal graph; either as 16-bit values when the flag is set and the bounds fit.
//
// A restore cache keeps decoded zones, so that the zones of one discrete part, compared
// again and again with new states, are decoded once. It has sets of four slots (the set of a
// handle is a multiplicative hash of its value); a zone entering a full set takes an empty
// slot or one not used since the set last evicted. Relation tests decode only when the
// encoding cannot decide by itself. It starts with 128 sets (512 zones). Once more zones
// than that are stored and relation tests have decoded twice as many zones as are stored,
// and more zones than were stored or looked up meanwhile, the cache starts again with 1,024
// sets: the chains of models with many zones per discrete part outgrow the small cache (the
// critical region of 6 processes decoded and closed a stored zone in most comparisons with
// 373 zones in one slot each, 55% of its search), while a search that rarely decodes
// (CSMA/CD) or a small one is faster with the small cache. Fewer decodes than stores do not
// pay for the larger cache: Fischer's protocol decodes about one zone per two stores, its
// searches took no less time with the larger cache, and its peak resident set grew by a
// decoded zone per slot (Fischer 9: 19.5 MiB instead of 18.3). When, since then, relation
// tests have again decoded twice as many zones as are stored, and more than were stored,
// and each stored zone has met 256 of them, it starts again with 4,096 sets (16,384
// zones): there the same few thousand zones are compared again and again (the critical
// region of 6 processes relates each stored zone to about 800 new ones), whereas the zones
// of Fischer's protocol meet few new ones each and would only take more memory. Sets rather
// than one slot per zone: zones whose handles met in one slot evicted each other at every
// pass over their chain (the critical region of 6 processes decoded a stored zone in one
// relation of fifteen with one slot per zone, in one of 800 with the same room in sets).
// Once the combined store walks large discrete parts through indexes (relationsIndexed),
// the cache keeps its size: the relations that still come are those of small parts, and
// the critical region of 6 processes ran as fast with 512 slots as with 4,096, in 1.1 MiB
// less.
//
// A cached zone is related to a new one through the kernel's relation with a witness
// (dbm_relation_witnessed): most stored zones of a discrete part differ from the new zone,
// and for one new zone mostly in the same two entries, which then decide at once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/abstract_zone_storage.h"
#include "zones/bound.h"
#include "zones/dbm.h"

namespace storage {

class DBMStorage : public AbstractZoneStorage
{
public:
    static constexpr size_t cacheWays = 4;
    static constexpr size_t cacheSets = 128;
    static constexpr size_t largeCacheSets = 1024;
    static constexpr size_t largestCacheSets = 4096;
    static constexpr size_t cacheSlots = cacheSets * cacheWays;
    static constexpr size_t largeCacheSlots = largeCacheSets * cacheWays;
    static constexpr size_t largestCacheSlots = largestCacheSets * cacheWays;

    DBMStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift, bool use16);

    uint32_t restore(dbm::zone_t& zone, const void* handle) override;
    const void* store(const dbm::zone_t& zone, uint32_t hash) override;
    // Inline, so that a caller that knows the storage's class pays a test where most tries
    // would miss (Fischer's protocol: 0.3% hits).
    const void* storeAgain(const dbm::zone_t& zone) override
    {
        // Where most tries miss, one in againProbe tries, to see whether that changes.
        if (againSkip != 0) {
            --againSkip;
            return nullptr;
        }
        return tryStoreAgain(zone);
    }
    void release(const void* handle) override;
    dbm::relation_t relation(const dbm::zone_t& zone, const void* handle) override;
    dbm::relation_t relationStored(const void* a, const void* b) override;
    void convexUnion(dbm::zone_t& zone, const void* handle) override;
    void relationsIndexed() override { cacheFixed = true; }

    // The cached bounds of handle, null when it is not cached (for tests; not a use).
    const dbm::raw_bound_t* cached(const void* handle) const;
    // The number of slots of the restore cache (for tests).
    size_t cacheSlotCount() const;
    // The set of the restore cache that handle belongs to (for tests).
    size_t cacheSetOf(const void* handle) const { return setIndex(handle); }

protected:
    // The handles side by side, so that a lookup reads one line. A slot whose bit in recent
    // is set was used since the set last evicted; an eviction takes an empty slot, else the
    // first slot not used recently.
    struct CacheSet
    {
        const void* handle[cacheWays] = {};  // null: empty
        uint32_t dim[cacheWays] = {};
        uint32_t capacity[cacheWays] = {};  // bounds the record has room for
        std::unique_ptr<dbm::raw_bound_t[]> bounds[cacheWays];
        uint32_t recent = 0;
    };
    // A cached zone as a use found it: its bounds (null when handle is not cached) and
    // dimension. The bounds stay where they are until the zone is evicted.
    struct Cached
    {
        const dbm::raw_bound_t* bounds;
        uint32_t dim;
    };

    // Finds the stored zone equal to zone, without computing anything about zone: a cached
    // candidate is compared with its decoded matrix, another one with its encoding, which
    // is decoded (and cached) only when its stored bounds alone cannot tell. Otherwise
    // writes a new one (write() returns the allocation with the header words reserved).
    // Caches the matrix; returns the handle.
    template <typename Write>
    const void* storeWith(const dbm::zone_t& zone, uint32_t hash, Write write)
    {
        ++stores;
        if (cacheGrowthDue()) {
            growCache();
        }
        const dbm::raw_bound_t* bounds = zone.getRaws();
        const uint32_t n = zone.getDimension();
        const void* handle;
        if (StoredZone* found = find(hash, [&](const uint32_t* encoding) { return equals(bounds, n, encoding); })) {
            retain(found);
            handle = found->encoding();
        } else {
            handle = link(write(), hash);
        }
        const uint32_t slot = enterCache(handle, bounds, n);
        // Skipping, storeAgain reads the slots at its next try only.
        if (againSkip == 0) {
            rememberStored(slot);
        }
        return handle;
    }

    // The cached zone of handle, marked as used.
    Cached useCached(const void* handle)
    {
        CacheSet& set = setOf(handle);
        const size_t way = wayOf(set, handle);
        if (way == cacheWays) {
            return {nullptr, 0};
        }
        set.recent |= 1u << way;
        return {set.bounds[way].get(), set.dim[way]};
    }
    // Puts the d x d matrix of handle into its set, marked as used (nothing more when it is
    // there). Returns its slot (set * cacheWays + way).
    uint32_t enterCache(const void* handle, const dbm::raw_bound_t* matrix, uint32_t d);
    // The scratch matrix, with room for d x d bounds.
    dbm::raw_bound_t* scratchFor(uint32_t d);
    // Relation of matrix (dimension d) to the encoding of handle, decoding it into the
    // scratch when needed and caching the decoded zone.
    dbm::relation_t relateToEncoding(const dbm::raw_bound_t* matrix, uint32_t d, const void* handle);
    // Whether matrix (dimension d) is the stored zone handle: a cached zone is compared
    // bound for bound (closed zones are equal when their matrices are, and a zone stored
    // again mostly meets its equal, whose relation would read every bound as well).
    bool equals(const dbm::raw_bound_t* matrix, uint32_t d, const void* handle)
    {
        if (const Cached hit = useCached(handle); hit.bounds != nullptr) {
            return hit.dim == d && std::equal(matrix, matrix + size_t{d} * d, hit.bounds);
        }
        return relateToEncoding(matrix, d, handle) == dbm::relation_equal;
    }
    // Relation of matrix (dimension d) to the stored zone handle, cached or not.
    dbm::relation_t relate(const dbm::raw_bound_t* matrix, uint32_t d, const void* handle)
    {
        if (const Cached hit = useCached(handle); hit.bounds != nullptr) {
            return hit.dim == d ? dbm_relation_witnessed(matrix, hit.bounds, d, witness) : dbm::relation_different;
        }
        return relateToEncoding(matrix, d, handle);
    }

    bool use16;

private:
    // The top bits of the handle times 2^64 over the golden ratio: every bit of the address
    // counts, and the set count, a power of two, needs no division.
    size_t setIndex(const void* handle) const
    {
        return static_cast<size_t>((uint64_t{reinterpret_cast<uintptr_t>(handle)} * 0x9e3779b97f4a7c15u) >> setShift);
    }
    CacheSet& setOf(const void* handle) { return cache[setIndex(handle)]; }
    const CacheSet& setOf(const void* handle) const { return cache[setIndex(handle)]; }
    // The slot of handle in its set, or cacheWays when it is not cached.
    static size_t wayOf(const CacheSet& set, const void* handle)
    {
        size_t way = 0;
        while (way < cacheWays && set.handle[way] != handle) {
            ++way;
        }
        return way;
    }
    // Changes to the next larger cache (see the file comment for when).
    void growCache();
    bool cacheGrowthDue() const
    {
        return !cacheFixed && stage < 2 && size() > cacheSlots && decodes > 2 * size() && decodes > stores &&
               (stage == 0 || relations > 256 * size());
    }
    // Marks the slot as used since its set last evicted; when every slot of the set is, a
    // new round of marks begins with it.
    static void markUsed(CacheSet& set, size_t way)
    {
        set.recent |= 1u << way;
        if (set.recent == (1u << cacheWays) - 1) {
            set.recent = 1u << way;
        }
    }
    const void* tryStoreAgain(const dbm::zone_t& zone);
    // The calls storeAgain passes over before its next try.
    uint32_t againSkipAfterTry() const
    {
        return againTries >= againWindow / 4 && 3 * againHits < againTries ? againProbe - 1 : 0;
    }
    // Puts a cache slot first among the slots of the zones stored last.
    void rememberStored(uint32_t slot);

    uint32_t scratchDim = 13;
    std::vector<dbm::raw_bound_t> scratch;
    // A second matrix for relating two stored zones that are both uncached.
    std::vector<dbm::raw_bound_t> second;
    uint8_t stage = 0;
    bool cacheFixed = false;  // relationsIndexed
    uint32_t setShift = 64 - static_cast<uint32_t>(std::countr_zero(cacheSets));
    uint64_t decodes = 0;    // by relation tests, since the cache last grew
    uint64_t stores = 0;     // zones stored or found stored, since the cache last grew
    uint64_t relations = 0;  // relation tests of a zone with a stored one, since the cache last grew
    dbm::relation_witness_t witness;
    std::unique_ptr<CacheSet[]> cache;
    // The cache slots (set * cacheWays + way) of the zones stored last, the last first; none
    // past the end. A slot holds the bounds of whatever zone it holds, so a slot that lost its
    // zone since is never wrong, only no help. Successors of one state and of its neighbours
    // mostly have one of few zones (the train gate of 7 trains stores 90,833 zones, 22 of them
    // new): equal bounds there are found by a compare with no hash, no chain walk.
    static constexpr size_t storedSlots = 4;
    std::array<uint32_t, storedSlots> lastStored{};
    size_t lastStoredCount = 0;
    // The tries of storeAgain and their hits over about the last againWindow tries. A miss
    // compares up to four zones for nothing, often far into their bounds (CSMA/CD finds 14% of
    // its zones so, at 390 instructions a try): below a hit in three tries, only one call in
    // againProbe tries.
    static constexpr uint32_t againWindow = 1024;
    static constexpr uint32_t againProbe = 64;
    uint32_t againTries = 0;
    uint32_t againHits = 0;
    uint32_t againSkip = 0;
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
