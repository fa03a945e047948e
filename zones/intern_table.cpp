// The intern table of DBM blocks: lookup, insertion with growth, unlinking, exit handling.
#include "zones/intern_table.h"

#include <xxhash.h>

#include <cassert>

#include "base/chained_table_growth.h"
#include "base/ints.h"
#include "zones/zone_pool.h"

using dbm::zone_data_t;

namespace {

// Never destroyed, like the pool: exit handling only releases the bucket array.
union TableStorage
{
    dbm::zone_intern_table table;
    constexpr TableStorage() : table() {}
    // A union does not destroy its member by itself, so the empty body leaves the table usable for
    // handles released late during exit.
    ~TableStorage() {}
};
constinit TableStorage g_internStorage;

constexpr uint32_t kInitialMask = (1u << dbm::zone_intern_table::directBits) - 1;
// Growth stops at 2^26 buckets; chains get longer after that.
constexpr uint32_t kLargestMask = 0x3ffffff;

}  // namespace

const dbm::zone_intern_table& dbm_intern_table_get()
{
    dbm_pool_get();
    return g_internStorage.table;
}

void dbm::internal::setUpInternTable()
{
    dbm::zone_intern_table& table = g_internStorage.table;
    table.count = 0;
    table.mask = kInitialMask;
    table.shift = 0;
    table.growable = true;
    table.buckets = std::make_unique<zone_data_t*[]>(size_t{kInitialMask} + 1);
}

uint32_t dbm_intern_hash(const dbm::raw_bound_t* dbm, uint32_t n)
{
    const uint64_t h = XXH3_64bits(dbm, sizeof(dbm::raw_bound_t) * n * n);
    return static_cast<uint32_t>((h >> 32) ^ h);
}

size_t dbm_intern_bucket(uint32_t hash)
{
    const dbm::zone_intern_table& table = g_internStorage.table;
    return base::keptBitsBucket(hash, table.mask, dbm::zone_intern_table::directBits, dbm::zone_intern_table::keptLow);
}

zone_data_t* dbm_intern_find_or_insert(zone_data_t* block)
{
    dbm::zone_intern_table& table = g_internStorage.table;
    // A null array means either not yet set up or already destroyed; closed tells the two apart,
    // and only the first case sets up the pool and table.
    if (table.buckets == nullptr) {
        if (table.closed) {
            return block;
        }
        dbm_pool_get();
    }
    assert(!block->isInterned());
    const uint32_t n = block->dimension();
    const uint32_t hash = dbm_intern_hash(block->bounds(), n);
    // The interned bit is set before the search so that one comparison of info words checks kept
    // hash bits, dimension and flag together, ahead of the costlier comparison of bounds.
    block->info = (hash & zone_data_t::kHashMask) | zone_data_t::kInterned | n;

    zone_data_t** slot = &table.buckets[dbm_intern_bucket(hash)];
    const size_t entries = size_t{n} * n;
    for (zone_data_t* e = *slot; e != nullptr; e = e->next) {
        if (e->info == block->info && base::intsEqual(e->bounds(), block->bounds(), entries)) {
            // The duplicate was never linked, so its flag must go, or it would pass for a block
            // that can be unlinked.
            block->info &= ~zone_data_t::kInterned;
            return e;
        }
    }

    block->next = *slot;
    // back points at whichever pointer leads to this block, the bucket slot or a predecessor's
    // next field, so unlinking needs neither the hash nor a chain walk.
    block->back = slot;
    if (*slot != nullptr) {
        (*slot)->back = &block->next;
    }
    *slot = block;
    ++table.count;
    // With mask 1023 and shift 0, the 1,024th block triggers the first growth. The new block is
    // already linked, so it moves with the rest, and slot is not used afterwards.
    if (table.count > (table.mask >> table.shift) && table.growable) {
        base::growLinkedChainedTable(table.buckets, table.mask, &zone_data_t::info,
                                     dbm::zone_intern_table::keptLow - dbm::zone_intern_table::directBits);
        // Tested after growing: once the mask reaches 0x3ffffff, this stays false and chains
        // simply lengthen.
        table.growable = table.mask < kLargestMask;
    }
    return block;
}

void dbm_intern_unlink(zone_data_t* block)
{
    assert(block->isInterned());
    *block->back = block->next;
    if (block->next != nullptr) {
        block->next->back = block->back;
    }
    block->info &= ~zone_data_t::kInterned;
    --g_internStorage.table.count;
}

void dbm_intern_table_destroy()
{
    dbm::zone_intern_table& table = g_internStorage.table;
    if (table.buckets != nullptr) {
        // Blocks still held by live handles leave the table, so that releasing them later
        // does not write into the freed bucket array.
        for (size_t i = 0; table.count != 0 && i <= table.mask; ++i) {
            for (zone_data_t* e = table.buckets[i]; e != nullptr; e = e->next) {
                // Only the flag is cleared; the blocks stay allocated and their links go stale.
                // The outer loop ends early once count reaches zero.
                e->info &= ~zone_data_t::kInterned;
                --table.count;
            }
        }
        table.buckets.reset();
    }
    // Set even when no array existed, so a later lookup returns its block instead of setting the
    // table up.
    table.closed = true;
}
