// dbm::zone_intern_table, the process-wide hash-consing table of DBM blocks: equal zones
// held by different owners can share one canonical block.
//
// Chained buckets, doubly linked through the blocks' next and back fields. A block's hash
// is XXH3 64-bit (seed 0) over its n * n bounds, folded to 32 bits (high xor low); bits
// 15-30 are kept in the block's info word for growth. The table starts with 1,024 buckets
// and doubles when it holds more blocks than buckets - 1, up to 2^26 buckets; the bucket is
// the hash's low 10 bits and, above them, as many of the kept bits as the table needs
// (dbm_intern_bucket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zones/zone_data.h"

namespace dbm {

struct zone_intern_table
{
    uint64_t count = 0;
    static constexpr unsigned directBits = 10;
    static constexpr unsigned keptLow = 15;  // the lowest hash bit the info word keeps

    uint32_t mask = (1u << directBits) - 1;
    uint32_t shift = 0;  // the table grows when count exceeds mask >> shift
    bool growable = true;
    bool closed = false;  // after exit handling: interning does nothing
    std::unique_ptr<zone_data_t*[]> buckets;
};

}  // namespace dbm

// The process-wide table (read only; set up with the pool, zones/zone_pool.h).
const dbm::zone_intern_table& dbm_intern_table_get();
// The folded 32-bit hash of a DBM of dimension n.
uint32_t dbm_intern_hash(const dbm::raw_bound_t* dbm, uint32_t n);
// The bucket of hash in the table as it is now.
size_t dbm_intern_bucket(uint32_t hash);
// The canonical block equal to block, which is held, not interned and has no other use in
// the table: block itself, now linked in, or an equal interned block. Does not touch
// reference counts. After exit handling block comes back unchanged.
dbm::zone_data_t* dbm_intern_find_or_insert(dbm::zone_data_t* block);
// Takes an interned block out of the table (count - 1) and clears its interned bit.
void dbm_intern_unlink(dbm::zone_data_t* block);
// Exit handling: releases the bucket array. Blocks still interned (held by live handles)
// are taken out of the table first, so their later release does not touch it. Idempotent.
void dbm_intern_table_destroy();

namespace dbm::internal {
// Set-up of the table: 32768 zeroed buckets (called by the pool's set-up).
void setUpInternTable();
}  // namespace dbm::internal
