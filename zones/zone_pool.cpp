// The pool of DBM blocks, and the set-up and exit handling of the zone library's process
// globals (the pool here, the intern table in intern_table.cpp).
#include "zones/zone_pool.h"

#include <cassert>
#include <cstdlib>
#include <new>

#include "zones/intern_table.h"

namespace {

// The pool lives in storage that is never destroyed: exit handling (zone_pool::destroy)
// empties it, and handles released later still find a valid, closed pool.
union PoolStorage
{
    dbm::zone_pool pool;
    constexpr PoolStorage() : pool() {}
    ~PoolStorage() {}
};
constinit PoolStorage g_storage;
constinit bool g_setUp = false;

constexpr size_t kInitialFreeLists = 16;

void destroyPool()
{
    g_storage.pool.destroy();
}

void setUpZoneGlobals()
{
    g_setUp = true;
    dbm::internal::setUpInternTable();
    std::atexit(dbm_intern_table_destroy);

    dbm::zone_pool& pool = g_storage.pool;
    // Blocks recycled by earlier static initialisers stay on their lists.
    if (pool.freeLists.size() < kInitialFreeLists) {
        pool.freeLists.resize(kInitialFreeLists, nullptr);
    }
    dbm::zone_data_t* unit = dbm::zone_data_t::make(1);
    unit->bounds()[0] = dbm::kLeZero;
    pool.unit = dbm::zone_t::adopt(unit);
    pool.unit.intern();
    std::atexit(destroyPool);
}

// Set up at static initialisation at the latest.
[[maybe_unused]] const bool g_setUpAtStart = (dbm_pool_get(), true);

}  // namespace

dbm::zone_pool& dbm_pool_get()
{
    if (!g_setUp) {
        setUpZoneGlobals();
    }
    return g_storage.pool;
}

size_t dbm::zone_pool::freeListLength(uint32_t n) const
{
    size_t length = 0;
    for (const zone_data_t* b = freeListHead(n); b != nullptr; b = b->next) {
        ++length;
    }
    return length;
}

void dbm::zone_pool::destroy()
{
    unit = zone_t(1);
    closed = true;
    for (zone_data_t* head : freeLists) {
        while (head != nullptr) {
            zone_data_t* following = head->next;
            ::operator delete(head);
            head = following;
        }
    }
    std::vector<zone_data_t*>().swap(freeLists);
}

dbm::zone_data_t* dbm_block_alloc(uint32_t n)
{
    assert(n >= 1 && n <= dbm::kMaxDimension);
    auto& lists = g_storage.pool.freeLists;
    if (n < lists.size() && lists[n] != nullptr) {
        dbm::zone_data_t* block = lists[n];
        lists[n] = block->next;
        return block;
    }
    return static_cast<dbm::zone_data_t*>(::operator new(dbm::zone_data_t::bytesFor(n)));
}

void dbm_block_recycle(dbm::zone_data_t* block)
{
    assert(!block->isInterned());
    dbm::zone_pool& pool = g_storage.pool;
    if (pool.closed) {
        ::operator delete(block);
        return;
    }
    const uint32_t n = block->dimension();
    if (pool.freeLists.size() <= n) {
        pool.freeLists.resize(size_t{n} + 1, nullptr);
    }
    block->next = pool.freeLists[n];
    pool.freeLists[n] = block;
}

void dbm_block_free(dbm::zone_data_t* block)
{
    assert(block->refCount == 0);
    if (block->isInterned()) {
        dbm_intern_unlink(block);
    }
    dbm_block_recycle(block);
}
