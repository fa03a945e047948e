// The zone storages: storing and freeing encodings, the restore cache, relations and
// convex unions between zones and stored zones.
#include "storage/dbm_storage.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "base/data_allocator.h"
#include "zones/dbm.h"
#include "zones/mindbm.h"
#include "zones/mindbm_compare.h"
#include "zones/zone_data.h"

namespace storage {

namespace {

const uint32_t* encodingOf(const void* handle)
{
    return static_cast<const uint32_t*>(handle);
}

// The bounds of zone, private to it and of dimension n, ready to be overwritten: the
// zone's own block when it holds it alone with that dimension, else a fresh one.
dbm::raw_bound_t* writableMatrix(dbm::zone_t& zone, uint32_t n)
{
    if (!zone.isEmpty() && zone.getDimension() == n && zone.getData()->refCount == 1) {
        return zone.mutableRaws();
    }
    zone = dbm::zone_t::adopt(dbm::zone_data_t::make(n));
    return zone.getData()->bounds();
}

// Turns the relation of a to b into that of b to a: subset and superset swap, equal and different
// read the same both ways.
dbm::relation_t converse(dbm::relation_t r)
{
    if (r == dbm::relation_superset) {
        return dbm::relation_subset;
    }
    return r == dbm::relation_subset ? dbm::relation_superset : r;
}

}  // namespace

// Both matrices start with room for dimension 13, the initial value of scratchDim; scratchFor and
// relationStored enlarge them together later on.
DBMStorage::DBMStorage(std::shared_ptr<base::DataAllocator> allocator, uint8_t shift, bool use16)
    : AbstractZoneStorage(std::move(allocator), shift),
      use16(use16),
      scratch(size_t{13} * 13, 0),
      second(size_t{13} * 13, 0),
      cache(std::make_unique<CacheSet[]>(cacheSets))
{
}

// Starts an empty cache of the next size. The encodings are untouched, so zones are simply decoded
// again on their next use. The counters restart, so that the next growth is judged on what happens
// from here on.
void DBMStorage::growCache()
{
    ++stage;
    const size_t sets = stage == 1 ? largeCacheSets : largestCacheSets;
    cache = std::make_unique<CacheSet[]>(sets);
    // Has to follow the set count: 1,024 sets have 10 trailing zero bits, so a shift of 54 leaves
    // the top 10 bits of the hash as the set index.
    setShift = 64 - static_cast<uint32_t>(std::countr_zero(sets));
    lastStoredCount = 0;
    decodes = 0;
    stores = 0;
    relations = 0;
}

const void* DBMStorage::store(const dbm::zone_t& zone, uint32_t hash)
{
    assert(!zone.isEmpty());
    const uint32_t n = zone.getDimension();
    if (n <= 1) {
        // A zone of dimension 1 has no encoding; its handle is null, which the other methods test
        // for before they look anything up.
        return nullptr;
    }
    return storeWith(zone, hash, [&] {
        return dbm_min_write(zone.getRaws(), n, false, use16, StoredZone::headerWords, allocator.get(),
                             &base::DataAllocator::allocateWords);
    });
}

const void* DBMStorage::tryStoreAgain(const dbm::zone_t& zone)
{
    // A growth due is left to store, which makes it before its lookup.
    if (lastStoredCount == 0 || cacheGrowthDue()) {
        return nullptr;
    }
    // Halving both counts keeps their ratio while older tries fade: 1,024 tries with 300 hits
    // become 512 with 150, and as 3 * 150 < 512, the next 63 calls are skipped.
    if (++againTries == againWindow) {
        againTries /= 2;
        againHits /= 2;
    }
    const uint32_t n = zone.getDimension();
    const size_t bytes = sizeof(dbm::raw_bound_t) * n * n;
    const dbm::raw_bound_t* bounds = zone.getRaws();
    for (size_t k = 0; k < lastStoredCount; ++k) {
        const uint32_t slot = lastStored[k];
        CacheSet& set = cache[slot / cacheWays];
        const uint32_t way = slot % cacheWays;
        const void* handle = set.handle[way];
        // The dimension is tested before the bounds are compared, since the record of a smaller
        // zone may have room for fewer than n * n bounds. A null handle marks a slot whose zone
        // was released.
        if (handle == nullptr || set.dim[way] != n || std::memcmp(bounds, set.bounds[way].get(), bytes) != 0) {
            continue;
        }
        // What store does when it finds the zone stored and cached.
        ++againHits;
        againSkip = againSkipAfterTry();
        ++stores;
        // The caller gets a reference of its own, as from store, and gives it back through
        // release.
        retain(StoredZone::of(handle));
        markUsed(set, way);
        // Moves the hit to the front and the slots before it back by one: 5, 9, 2 with a hit on 2
        // becomes 2, 5, 9.
        for (; k > 0; --k) {
            lastStored[k] = lastStored[k - 1];
        }
        lastStored[0] = slot;
        return handle;
    }
    againSkip = againSkipAfterTry();
    return nullptr;
}

void DBMStorage::rememberStored(uint32_t slot)
{
    size_t k = 0;
    while (k < lastStoredCount && lastStored[k] != slot) {
        ++k;
    }
    if (k == lastStoredCount) {
        // Taken from the count before it rises: with three slots remembered the new one enters at
        // index 3; with four, index 3 is reused and the oldest slot drops out.
        k = std::min(lastStoredCount, storedSlots - 1);
        lastStoredCount = std::min(lastStoredCount + 1, storedSlots);
    }
    for (; k > 0; --k) {
        lastStored[k] = lastStored[k - 1];
    }
    lastStored[0] = slot;
}

void DBMStorage::release(const void* handle)
{
    if (handle == nullptr) {
        return;
    }
    if (!drop(handle)) {
        return;
    }
    // From here on the handle serves only as a key. Its slot must be emptied, or a later zone
    // encoded at the same address would be taken for this one. The bounds buffer stays for the
    // next zone to use.
    CacheSet& set = setOf(handle);
    const size_t way = wayOf(set, handle);
    if (way < cacheWays) {
        set.handle[way] = nullptr;
        set.recent &= ~(1u << way);
    }
}

uint32_t DBMStorage::restore(dbm::zone_t& zone, const void* handle)
{
    if (handle == nullptr) {
        zone = dbm::zone_t(1);
        zone.setZero();
        return 1;
    }
    if (const Cached hit = useCached(handle); hit.bounds != nullptr) {
        dbm::raw_bound_t* bounds = writableMatrix(zone, hit.dim);
        std::copy_n(hit.bounds, size_t{hit.dim} * hit.dim, bounds);
        return hit.dim;
    }
    const uint32_t n = dbm_min_dimension(encodingOf(handle));
    dbm::raw_bound_t* bounds = writableMatrix(zone, n);
    dbm_min_read(bounds, encodingOf(handle));
    // A restored zone is cached too, so that relation tests that follow find it decoded.
    enterCache(handle, bounds, n);
    return n;
}

dbm::relation_t DBMStorage::relation(const dbm::zone_t& zone, const void* handle)
{
    if (handle == nullptr) {
        return dbm::relation_equal;
    }
    assert(!zone.isEmpty());
    ++relations;
    return relate(zone.getRaws(), zone.getDimension(), handle);
}

dbm::relation_t DBMStorage::relateToEncoding(const dbm::raw_bound_t* matrix, uint32_t d, const void* handle)
{
    dbm::raw_bound_t* buffer = scratchFor(d);
    // Serves as a flag: a decoded matrix has kLeZero in its first diagonal entry, so 0 shows
    // afterwards that the encoding alone decided. Without the reset, a matrix left from an earlier
    // call would be cached under this handle.
    buffer[0] = 0;
    const dbm::relation_t r = dbm_min_relation(matrix, d, encodingOf(handle), buffer);
    if (buffer[0] == dbm::kLeZero) {
        ++decodes;
        enterCache(handle, buffer, d);
    }
    return r;
}

dbm::relation_t DBMStorage::relationStored(const void* a, const void* b)
{
    if (a == nullptr) {
        return b == nullptr ? dbm::relation_equal : dbm::relation_subset;
    }
    if (b == nullptr) {
        return dbm::relation_superset;
    }
    const uint32_t d = dbm_min_dimension(encodingOf(a));
    // The bounds found stay where they are until their zone is evicted; entering b may
    // evict a, but only after the relation has read a.
    const Cached slotA = useCached(a);
    const Cached slotB = useCached(b);
    if (slotA.bounds != nullptr && slotB.bounds != nullptr) {
        return slotA.dim == slotB.dim ? dbm_relation(slotA.bounds, slotB.bounds, d) : dbm::relation_different;
    }
    if (slotA.bounds != nullptr) {
        return relateToEncoding(slotA.bounds, d, b);
    }
    if (slotB.bounds != nullptr) {
        // Only b is decoded, so the test runs from b to a and its result is turned round.
        return converse(relateToEncoding(slotB.bounds, slotB.dim, a));
    }
    const uint32_t db = dbm_min_dimension(encodingOf(b));
    if (db != d) {
        return dbm::relation_different;
    }
    // Both decoded into buffers of their own first: a and b may share a cache slot.
    dbm::raw_bound_t* matrixB = scratchFor(d);
    // scratchFor may just have grown the scratch matrix; the second one must have the same room
    // before a is decoded into it.
    second.resize(scratch.size());
    dbm::raw_bound_t* matrixA = second.data();
    dbm_min_read(matrixA, encodingOf(a));
    dbm_min_read(matrixB, encodingOf(b));
    const dbm::relation_t r = dbm_relation(matrixA, matrixB, d);
    enterCache(a, matrixA, d);
    enterCache(b, matrixB, d);
    return r;
}

void DBMStorage::convexUnion(dbm::zone_t& zone, const void* handle)
{
    if (handle == nullptr) {
        return;
    }
    if (zone.isEmpty()) {
        // The union of nothing with the stored zone.
        restore(zone, handle);
        return;
    }
    const uint32_t n = zone.getDimension();
    dbm::raw_bound_t* bounds = zone.mutableRaws();
    if (const Cached hit = useCached(handle); hit.bounds != nullptr) {
        assert(hit.dim == n);
        dbm_convex_union(bounds, hit.bounds, n);
    } else {
        // Reads the encoding straight into the union; unlike restore, this leaves the cache as it
        // was.
        dbm_min_read_union(bounds, n, encodingOf(handle), scratchFor(n));
    }
}

const dbm::raw_bound_t* DBMStorage::cached(const void* handle) const
{
    if (handle == nullptr) {
        return nullptr;
    }
    const CacheSet& set = setOf(handle);
    const size_t way = wayOf(set, handle);
    return way < cacheWays ? set.bounds[way].get() : nullptr;
}

size_t DBMStorage::cacheSlotCount() const
{
    return stage == 0 ? cacheSlots : stage == 1 ? largeCacheSlots : largestCacheSlots;
}

// When handle is already in its set, matrix is not copied, as the bounds of a stored zone do not
// change while its handle lives.
uint32_t DBMStorage::enterCache(const void* handle, const dbm::raw_bound_t* matrix, uint32_t d)
{
    const size_t index = setIndex(handle);
    CacheSet& set = cache[index];
    size_t way = wayOf(set, handle);
    if (way == cacheWays) {
        way = 0;
        while (way < cacheWays && set.handle[way] != nullptr) {
            ++way;
        }
        if (way == cacheWays) {
            // Every slot used recently: a new round of marks begins.
            const uint32_t unused = ~set.recent & ((1u << cacheWays) - 1);
            // Takes the lowest unmarked slot: with recent 0101, unused is 1010 and way 1 goes. All
            // four marks can be set here because useCached, unlike markUsed, does not begin a new
            // round.
            way = unused != 0 ? static_cast<size_t>(__builtin_ctz(unused)) : 0;
            if (unused == 0) {
                set.recent = 0;
            }
        }
        const size_t entries = size_t{d} * d;
        if (entries > set.capacity[way]) {
            set.bounds[way] = std::make_unique<dbm::raw_bound_t[]>(entries);
            set.capacity[way] = static_cast<uint32_t>(entries);
        }
        std::copy_n(matrix, entries, set.bounds[way].get());
        set.handle[way] = handle;
        set.dim[way] = d;
    }
    markUsed(set, way);
    // Set 5, way 2 gives slot 22, which tryStoreAgain splits again by division and remainder.
    return static_cast<uint32_t>(index * cacheWays + way);
}

// Growing discards the contents and moves the buffer, so a pointer from an earlier call must not
// be used after asking for a larger dimension. The two extra rows spare the next growths: d = 14
// makes room for 16.
dbm::raw_bound_t* DBMStorage::scratchFor(uint32_t d)
{
    if (scratchDim < d) {
        scratchDim = d + 2;
        scratch.assign(size_t{scratchDim} * scratchDim, 0);
    }
    return scratch.data();
}

const void* MinDBMStorage::store(const dbm::zone_t& zone, uint32_t hash)
{
    assert(!zone.isEmpty());
    const uint32_t n = zone.getDimension();
    if (n <= 1) {
        return nullptr;
    }
    return storeWith(zone, hash, [&] {
        size_t edges = 0;
        const uint32_t* cachedGraph = zone.getData()->minimalGraph(edges);
        // One bit per pair of clocks, rounded up to whole words: n = 6 has 36 bits and takes 2
        // words.
        const size_t words = (size_t{n} * n + 31) / 32;
        graph.resize(std::max(graph.size(), words));
        std::copy_n(cachedGraph, words, graph.data());
        return dbm_min_write_graph(zone.getRaws(), n, graph.data(), edges, use16, StoredZone::headerWords,
                                   allocator.get(), &base::DataAllocator::allocateWords);
    });
}

}  // namespace storage
