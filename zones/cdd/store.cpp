// The node store: start-up, levels, node pools with their unique tables, reference counts,
// revival, release and garbage collection.
//
// Dead nodes stay in their unique tables until a collection, so a diagram that is released
// and rebuilt soon after is found again. A node's death is recorded exactly (its dead mark):
// only dead nodes are revived, so counts never drift. A collection first kills the nodes of
// the walked tables that nobody references (results that were never taken), releasing their
// children, then empties the cache entries that name unreferenced nodes, then frees.
#include "zones/cdd/store.h"

#include <xxhash.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zones/cdd/internal/store_state.h"

namespace {

// One node stands for both terminals. Its count is the saturated one, which the counting code
// leaves alone, and it belongs to no pool, so callers test for terminals before they look for a
// pool or a table.
cdd_node terminalNode = {nullptr, 0x3fffffffu, 0};

}  // namespace

// The terminals differ only in the low bit of the address, the mark that negates a value. Xor with
// 1 therefore turns one into the other, as it does for any marked child.
const cdd_value cdd_false = reinterpret_cast<cdd_value>(&terminalNode);
const cdd_value cdd_true = reinterpret_cast<cdd_value>(reinterpret_cast<const char*>(&terminalNode) + 1);

namespace cdd::internal {

// Zero initialisation is the stopped state: not running, no clocks, no levels, no capacity.
// growLevels and cdd_add_clocks count up from these zeros.
cdd_store store = {};

void reportError(int code)
{
    std::fprintf(stderr, "CDD Error: %d\n", code);
}

}  // namespace cdd::internal

using namespace cdd::internal;

namespace {

// The bucket of a node is its 32-bit hash shifted right. A shift of 24 leaves 8 bits, hence 256
// buckets, so the first two constants must change together. The grow limit allows four nodes per
// bucket on average, and rehash doubles both sides, which keeps that ratio.
constexpr uint32_t kInitialBuckets = 256;
constexpr uint32_t kInitialShift = 24;
constexpr uint32_t kInitialGrowLimit = 1024;
// A node takes 16 * (k + 1) bytes, so this is the largest k for which a page still holds one node.
constexpr uint32_t kMaxEntriesInPage = (kPageSize - kPageHeaderSize) / 16 - 1;

// Hashing and chainPosition both work on the raw bytes of the entries. Equal entry lists must
// therefore be equal byte for byte, any padding included, or the same node would be stored twice.
uint32_t nodeHash(const cdd_entry* entries, uint32_t k)
{
    const XXH64_hash_t h = XXH3_64bits_withSeed(entries, sizeof(cdd_entry) * k, k);
    return static_cast<uint32_t>((h >> 32) ^ h);
}

// Dividing by 1e6 gives seconds where CLOCKS_PER_SEC is one million, as on POSIX systems.
void defaultGcReport(const cdd_gc_report& r)
{
    std::fprintf(stderr, "Garbage collection #%d: %d nodes / %d free", static_cast<int>(r.collections),
                 static_cast<int>(r.capacity), static_cast<int>(r.free));
    std::fprintf(stderr, " / %.1fs / %.1fs total\n", static_cast<double>(r.ticks) / 1e6,
                 static_cast<double>(r.totalTicks) / 1e6);
}

void defaultRehashReport(const cdd_rehash_report& r)
{
    std::fprintf(stderr, "Rehash #%d: level %d / %d buckets / %d keys / %d max / %.1fs / %.1fs total\n",
                 static_cast<int>(r.rehashes), static_cast<int>(r.level), static_cast<int>(r.buckets),
                 static_cast<int>(r.keys), static_cast<int>(r.maxKeys), static_cast<double>(r.ticks) / 1e6,
                 static_cast<double>(r.totalTicks) / 1e6);
}

// A new page's nodes go on the free list in address order, in front of the old list.
bool addPage(cdd_node_pool* pool)
{
    // Aligning a page to its own size makes the header, and through it the owning pool, reachable
    // from any node address by clearing the low bits.
    void* page = std::aligned_alloc(kPageSize, kPageSize);
    if (page == nullptr) {
        reportError(cdd_error_memory);
        return false;
    }
    // makeIntervalNode keeps the mark bits that it finds in a node's word, so fresh nodes have to
    // start with zero there.
    std::memset(page, 0, kPageSize);
    auto* header = static_cast<cdd_page_header*>(page);
    header->previous = pool->pageList;
    header->owner = pool;
    pool->pageList = page;
    const size_t count = (kPageSize - kPageHeaderSize) / pool->nodeSize;
    char* first = static_cast<char*>(page) + kPageHeaderSize;
    cdd_node* next = pool->freeList;
    for (size_t m = count; m-- > 0;) {
        auto* n = reinterpret_cast<cdd_node*>(first + m * pool->nodeSize);
        n->link = next;
        next = n;
    }
    pool->freeList = next;
    ++pool->pages;
    // For each pool, capacity = free + live + dead. kill, reviveOne, freeDead and makeIntervalNode
    // each move a node between two of these counters, so the sum holds.
    pool->capacity += count;
    pool->free += count;
    return true;
}

cdd_node_pool* poolFor(uint32_t k)
{
    if (store.pools[k] != nullptr) {
        return store.pools[k];
    }
    // A pool serves exactly one entry count, and its node size is one 16-byte head plus 16 bytes
    // per entry. For k = 3 that is 64 bytes, and other functions recover k as 64 / 16 - 1 = 3. The
    // pool is published in store.pools only after all three allocations succeed.
    auto* pool = static_cast<cdd_node_pool*>(std::calloc(1, sizeof(cdd_node_pool)));
    const uint32_t nodeSize = 16 * (k + 1);
    auto* sentinel = static_cast<cdd_node*>(std::aligned_alloc(16, nodeSize));
    auto* tables = static_cast<cdd_unique_table**>(
        std::calloc(std::max<uint32_t>(store.levelCapacity, 1), sizeof(cdd_unique_table*)));
    if (pool == nullptr || sentinel == nullptr || tables == nullptr) {
        std::free(pool);
        std::free(sentinel);
        std::free(tables);
        reportError(cdd_error_memory);
        return nullptr;
    }
    // The sentinel ends every chain of the pool. Its zero bytes compare below any key, because a
    // key's children are non-zero addresses, so chainPosition stops here with a negative result
    // and needs no test for the end.
    std::memset(sentinel, 0, nodeSize);
    pool->nodeSize = nodeSize;
    pool->sentinel = sentinel;
    pool->hash = nodeHash;
    pool->tables = tables;
    store.pools[k] = pool;
    return pool;
}

cdd_unique_table* tableFor(cdd_node_pool* pool, uint32_t level)
{
    if (pool->tables[level] != nullptr) {
        return pool->tables[level];
    }
    auto* table = static_cast<cdd_unique_table*>(std::calloc(1, sizeof(cdd_unique_table)));
    auto* buckets = static_cast<cdd_node**>(std::malloc(sizeof(cdd_node*) * kInitialBuckets));
    if (table == nullptr || buckets == nullptr) {
        std::free(table);
        std::free(buckets);
        reportError(cdd_error_memory);
        return nullptr;
    }
    // An empty bucket holds the sentinel, not null; chain walks dereference the link without
    // checking it.
    std::fill(buckets, buckets + kInitialBuckets, pool->sentinel);
    table->level = level;
    table->growLimit = kInitialGrowLimit;
    table->shift = kInitialShift;
    table->bucketCount = kInitialBuckets;
    table->buckets = buckets;
    pool->tables[level] = table;
    return table;
}

// The link that points at the first node of the chain that is not greater than key; cmp
// tells whether that node equals key.
cdd_node** chainPosition(cdd_unique_table* table, const cdd_entry* key, uint32_t k, uint32_t hash, int* cmp)
{
    // Chains are sorted by descending bytes, so a search for an absent key can stop at the first
    // smaller node. Returning the link instead of the node lets the caller insert at that spot
    // without knowing the predecessor.
    cdd_node** link = &table->buckets[hash >> table->shift];
    for (;;) {
        const int c = std::memcmp(entriesOf(*link), key, sizeof(cdd_entry) * k);
        if (c <= 0) {
            *cmp = c;
            return link;
        }
        link = &(*link)->link;
    }
}

void rehash(cdd_node_pool* pool, cdd_unique_table* table)
{
    // With shift 0 the whole hash already selects the bucket and there is no further bit to split
    // by.
    if (table->shift == 0) {
        return;
    }
    const clock_t start = std::clock();
    const uint32_t oldCount = table->bucketCount;
    auto* buckets = static_cast<cdd_node**>(std::malloc(sizeof(cdd_node*) * oldCount * 2));
    if (buckets == nullptr) {
        // Longer chains still work; try again only after as many new nodes.
        table->growLimit *= 2;
        return;
    }
    // One more hash bit now takes part, so bucket i splits into 2i and 2i + 1. With the shift
    // going from 24 to 23, hash 0x05800000 moves from bucket 5 to bucket 11, since its new bit is
    // 1.
    --table->shift;
    const uint32_t k = pool->nodeSize / 16 - 1;
    for (uint32_t i = 0; i < oldCount; ++i) {
        // Nodes are appended at the tails, which keeps each half in the order of the old chain.
        // Pushing at the front would reverse it and break the early stop in chainPosition.
        cdd_node** tails[2] = {&buckets[2 * i], &buckets[2 * i + 1]};
        for (cdd_node* n = table->buckets[i]; n != pool->sentinel;) {
            cdd_node* next = n->link;
            const uint32_t bit = (pool->hash(entriesOf(n), k) >> table->shift) & 1u;
            *tails[bit] = n;
            tails[bit] = &n->link;
            n = next;
        }
        *tails[0] = pool->sentinel;
        *tails[1] = pool->sentinel;
    }
    std::free(table->buckets);
    table->buckets = buckets;
    table->bucketCount = oldCount * 2;
    table->growLimit *= 2;
    const clock_t ticks = std::clock() - start;
    ++store.rehashes;
    store.rehashTicks += ticks;
    if (store.rehashHook != nullptr) {
        store.rehashHook({table->level, table->bucketCount, table->nodes, table->growLimit, store.rehashes, ticks,
                          store.rehashTicks});
    }
}

// Death of a node whose count just reached 0 through a release: it is counted dead and its
// children are pushed for release.
bool kill(cdd_node* n)
{
    // The node stays in its chain with its entries intact, which is what makes revival possible.
    // The children are only pushed here; the caller must take the stack top beforehand and pass it
    // to releaseFrom.
    n->deadMark = 1;
    cdd_node_pool* pool = poolOf(n);
    ++pool->dead;
    --pool->live;
    ++pool->tables[levelOf(n)]->dead;
    const uint32_t k = pool->nodeSize / 16 - 1;
    if (!reserveStack(k)) {
        return false;
    }
    const cdd_entry* entries = entriesOf(n);
    for (uint32_t m = 0; m < k; ++m) {
        if (!cdd_is_terminal(entries[m].child)) {
            // Only the child matters on the work list; the bound is a filler.
            pushEntry(entries[m].child, 0);
        }
    }
    return true;
}

// Releases the values at [base, top) of the work stack, and the children of every node that
// dies, until the stack is back at base.
void releaseFrom(size_t base)
{
    // The explicit stack replaces recursion, so a long cascade does not deepen the call stack.
    // Each slot stands for one reference: a child of count 2 held by two entries of a dying node
    // is pushed twice, goes from 2 to 1 to 0, and dies at the second pop.
    auto& stack = store.stack;
    while (stack.top > base) {
        cdd_node* n = nodeOf(stack.slots[--stack.top].child);
        const uint32_t c = countOf(n);
        // A saturated count no longer tells how many references exist, so it is never lowered.
        if (c == cdd_permanent_count) {
            continue;
        }
        if (c == 0) {
            reportError(cdd_error_release);
            stack.top = base;
            return;
        }
        n->word -= kCountOne;
        // c is the count before the decrement, so 1 means that the last reference has just gone.
        if (c == 1 && !kill(n)) {
            stack.top = base;
            return;
        }
    }
}

void reviveOne(cdd_node* n);

// Takes back the references that kill gave up. A living node holds one reference on each
// non-terminal child even while its own count is 0, and a dead node holds none; revival has to
// restore this down the whole diagram.
void reviveChildren(cdd_node* n, uint32_t k)
{
    const size_t base = store.stack.top;
    // Revival has no failure result. If the stack cannot grow, dead children are revived on the
    // spot instead of being queued.
    const bool onStack = reserveStack(k);
    const cdd_entry* entries = entriesOf(n);
    for (uint32_t m = 0; m < k; ++m) {
        if (cdd_is_terminal(entries[m].child)) {
            continue;
        }
        cdd_node* child = nodeOf(entries[m].child);
        const uint32_t c = countOf(child);
        if (c == cdd_permanent_count) {
            continue;
        }
        // Raising the count before the test keeps a child that occurs in two entries from being
        // revived twice: the second time c is 1. A child with count 0 but no dead mark still holds
        // its own children and needs only the increment.
        child->word += kCountOne;
        if (c == 0 && child->deadMark != 0) {
            if (onStack) {
                pushEntry(entries[m].child, 0);
            } else {
                reviveOne(child);
            }
        }
    }
    while (store.stack.top > base) {
        reviveOne(nodeOf(store.stack.slots[--store.stack.top].child));
    }
}

// The reverse of kill for one node that must carry the dead mark. Its own count is left to the
// caller.
void reviveOne(cdd_node* n)
{
    n->deadMark = 0;
    cdd_node_pool* pool = poolOf(n);
    --pool->dead;
    ++pool->live;
    --pool->tables[levelOf(n)]->dead;
    reviveChildren(n, pool->nodeSize / 16 - 1);
}

// Kills the unreferenced, living nodes of the tables with dead nodes, level by level: their
// descendants lie on greater levels, so every table that a cascade reaches is still ahead.
void killUnreferenced(cdd_node_pool* const* pools, size_t poolCount)
{
    for (uint32_t level = 0; level < store.levelCount; ++level) {
        for (size_t p = 0; p < poolCount; ++p) {
            cdd_unique_table* table = pools[p]->tables[level];
            // The test is made when the level is reached, so a table whose first dead nodes come
            // from a cascade further up is still processed. Unreferenced nodes in a table without
            // dead ones survive the collection.
            if (table == nullptr || table->dead == 0) {
                continue;
            }
            for (uint32_t b = 0; b < table->bucketCount; ++b) {
                // kill does not unlink, so following n->link stays valid while nodes die.
                for (cdd_node* n = table->buckets[b]; n != pools[p]->sentinel; n = n->link) {
                    if (countOf(n) == 0 && n->deadMark == 0) {
                        const size_t base = store.stack.top;
                        if (kill(n)) {
                            releaseFrom(base);
                        }
                        // Also discards whatever is left when kill could not reserve room.
                        store.stack.top = base;
                    }
                }
            }
        }
    }
}

// Moves the dead nodes of the tables with dead nodes to the free list.
void freeDead(cdd_node_pool* pool)
{
    size_t freed = 0;
    for (uint32_t level = 0; level < store.levelCount; ++level) {
        cdd_unique_table* table = pool->tables[level];
        if (table == nullptr || table->dead == 0) {
            continue;
        }
        uint32_t removed = 0;
        for (uint32_t b = 0; b < table->bucketCount; ++b) {
            cdd_node** link = &table->buckets[b];
            while (*link != pool->sentinel) {
                cdd_node* n = *link;
                // The count alone is enough here: killUnreferenced has marked each node of count 0
                // in these tables, which is what the assertion below checks.
                if (countOf(n) == 0) {
                    *link = n->link;
                    n->link = pool->freeList;
                    pool->freeList = n;
                    ++removed;
                } else {
                    link = &n->link;
                }
            }
        }
        assert(removed == table->dead);
        table->nodes -= removed;
        table->dead = 0;
        freed += removed;
    }
    assert(freed == pool->dead);
    pool->free += freed;
    // The minimum keeps the unsigned counter from wrapping in builds without assertions.
    pool->dead -= std::min(freed, pool->dead);
}

void collect(cdd_node_pool* const* pools, size_t poolCount)
{
    if (store.gcBeginHook != nullptr) {
        store.gcBeginHook();
    }
    const clock_t start = std::clock();
    killUnreferenced(pools, poolCount);
    // This must come before freeDead. A cache entry naming a freed node would later refer to
    // whatever node is built in the same memory.
    cleanCache();
    for (size_t p = 0; p < poolCount; ++p) {
        freeDead(pools[p]);
    }
    const clock_t ticks = std::clock() - start;
    ++store.collections;
    store.collectionTicks += ticks;
    for (size_t p = 0; p < poolCount; ++p) {
        // Each pool is charged the full time of the run, so the times of several pools do not add
        // up to the total.
        ++pools[p]->collections;
        pools[p]->collectionTime += ticks;
    }
    if (store.gcReportHook != nullptr) {
        size_t capacity = 0;
        size_t free = 0;
        for (size_t p = 0; p < poolCount; ++p) {
            capacity += pools[p]->capacity;
            free += pools[p]->free;
        }
        store.gcReportHook({capacity, free, ticks, store.collectionTicks, store.collections});
    }
}

bool growLevels(uint32_t levelsNeeded, uint32_t pairsNeeded)
{
    if (levelsNeeded > store.levelCapacity) {
        // Growth at least doubles, up to the maximum: with capacity 10 and 15 levels needed the
        // result is max(15, 20) = 20.
        const uint32_t capacity = std::max(levelsNeeded, std::min(store.levelCapacity * 2, cdd_max_levels));
        auto* levels = static_cast<cdd_level_record*>(std::realloc(store.levels, sizeof(cdd_level_record) * capacity));
        if (levels == nullptr) {
            return false;
        }
        // Each moved array is stored at once because realloc has released the old block.
        // levelCapacity rises only after all arrays have grown, so after a failure the old,
        // smaller capacity still holds and a later call can repeat the work.
        store.levels = levels;
        auto* pairs = static_cast<uint32_t*>(std::realloc(store.pairLevels, sizeof(uint32_t) * capacity));
        if (pairs == nullptr) {
            return false;
        }
        store.pairLevels = pairs;
        for (uint32_t k = 0; k <= store.maxEntries; ++k) {
            cdd_node_pool* pool = store.pools[k];
            if (pool == nullptr) {
                continue;
            }
            auto* tables =
                static_cast<cdd_unique_table**>(std::realloc(pool->tables, sizeof(cdd_unique_table*) * capacity));
            if (tables == nullptr) {
                return false;
            }
            std::fill(tables + store.levelCapacity, tables + capacity, nullptr);
            pool->tables = tables;
        }
        store.levelCapacity = capacity;
    }
    return pairsNeeded <= store.levelCapacity;
}

}  // namespace

namespace cdd::internal {

bool reserveStack(size_t count)
{
    // Guarantees room for count pushes without moving top. The slots may move, so callers keep
    // indexes such as base across any call that can get here, not pointers.
    auto& stack = store.stack;
    if (stack.top + count <= stack.size) {
        return true;
    }
    const size_t size = std::max(stack.size * 2, stack.top + count);
    auto* slots = static_cast<cdd_entry*>(std::realloc(stack.slots, sizeof(cdd_entry) * size));
    if (slots == nullptr) {
        reportError(cdd_error_memory);
        return false;
    }
    stack.slots = slots;
    stack.size = size;
    return true;
}

void revive(cdd_node* n)
{
    // Takes no reference: a revived node may still have count 0.
    if (n->deadMark != 0) {
        reviveOne(n);
    }
}

cdd_value makeIntervalNode(uint32_t level, size_t base, uint32_t k)
{
    // A single interval covers all values, so the node would decide nothing and its child stands
    // for it.
    if (k == 1) {
        return store.stack.slots[base].child;
    }
    if (k > store.maxEntries) {
        reportError(cdd_error_entries);
        return cdd_null;
    }
    assert(k >= 2 && level < store.levelCount);
    cdd_node_pool* pool = poolFor(k);
    cdd_unique_table* table = pool == nullptr ? nullptr : tableFor(pool, level);
    if (table == nullptr) {
        return cdd_null;
    }
    const uint32_t hash = pool->hash(store.stack.slots + base, k);
    int cmp = 0;
    cdd_node** link = chainPosition(table, store.stack.slots + base, k, hash, &cmp);
    if (cmp == 0) {
        // The node found may be dead but not yet collected. Its children must regain their
        // references before the value is handed out.
        revive(*link);
        return valueOf(*link);
    }
    // The new node's references on its children are taken before any collection can run; otherwise
    // the collection below could free a child that nobody else holds.
    for (uint32_t m = 0; m < k; ++m) {
        const cdd_value child = store.stack.slots[base + m].child;
        if (!cdd_is_terminal(child)) {
            revive(nodeOf(child));
            protect(child);
        }
    }
    if (pool->freeList == nullptr) {
        // A collection pays only when more than a fifth of the pool is dead. With capacity 1000,
        // 201 dead nodes trigger it and 200 lead to a new page instead.
        if (pool->dead * 100 > pool->capacity * 20) {
            cdd_node_pool* const pools[1] = {pool};
            collect(pools, 1);
        }
        if (pool->freeList == nullptr && !addPage(pool)) {
            // No node was made, so the references taken above are given back.
            for (uint32_t m = 0; m < k; ++m) {
                const cdd_value child = store.stack.slots[base + m].child;
                if (!cdd_is_terminal(child)) {
                    unprotect(child);
                }
            }
            return cdd_null;
        }
        // The collection may have freed the node that contains link, and the stack may have moved,
        // so the position is searched again. Collections only remove nodes, so the key is still
        // absent.
        link = chainPosition(table, store.stack.slots + base, k, hash, &cmp);
        assert(cmp != 0);
    }
    cdd_node* n = pool->freeList;
    pool->freeList = n->link;
    --pool->free;
    ++pool->live;
    // Writes the level and a count of 0. The caller has to take a reference before a collection if
    // the result is to last.
    n->word = (n->word & kMarksMask) | level;
    n->deadMark = 0;
    std::memcpy(entriesOf(n), store.stack.slots + base, sizeof(cdd_entry) * k);
    n->link = *link;
    *link = n;
    // The first rehash comes with node 1025 of a table.
    if (++table->nodes > table->growLimit) {
        rehash(pool, table);
    }
    return valueOf(n);
}

}  // namespace cdd::internal

int cdd_init(int maxEntries, int cacheSize, int stackSize)
{
    if (store.running) {
        reportError(cdd_error_running);
        return cdd_error_running;
    }
    // Out-of-range arguments are clamped, not refused; a negative maxEntries becomes 2.
    const auto entries = static_cast<uint32_t>(std::clamp<int>(maxEntries, 2, kMaxEntriesInPage));
    const auto cacheEntries = static_cast<size_t>(std::max(cacheSize, 1));
    const auto stackSlots = static_cast<size_t>(std::max(stackSize, 64));
    // One slot more than entries, because pools are indexed by k itself, up to and including the
    // maximum.
    auto* pools = static_cast<cdd_node_pool**>(std::calloc(entries + 1, sizeof(cdd_node_pool*)));
    auto* cache = static_cast<cdd_apply_entry*>(std::calloc(cacheEntries, sizeof(cdd_apply_entry)));
    auto* slots = static_cast<cdd_entry*>(std::malloc(sizeof(cdd_entry) * stackSlots));
    if (pools == nullptr || cache == nullptr || slots == nullptr) {
        std::free(pools);
        std::free(cache);
        std::free(slots);
        reportError(cdd_error_memory);
        return cdd_error_memory;
    }
    // The store is touched only after all allocations succeed, so a failed start can be tried
    // again.
    store.maxEntries = entries;
    store.pools = pools;
    store.cache = {cache, cacheEntries};
    store.stack = {slots, stackSlots, 0};
    store.gcBeginHook = nullptr;
    store.gcReportHook = defaultGcReport;
    store.rehashHook = defaultRehashReport;
    store.running = true;
    return 0;
}

void cdd_init_quiet()
{
    if (store.running) {
        return;
    }
    if (cdd_init(64, 10000, 10000) == 0) {
        // The hooks are cleared after cdd_init because it installs the default reporters.
        cdd_set_gc_begin_hook(nullptr);
        cdd_set_gc_report_hook(nullptr);
        cdd_set_rehash_hook(nullptr);
    }
}

bool cdd_is_running()
{
    return store.running;
}

void cdd_add_clocks(int n)
{
    if (!store.running) {
        reportError(cdd_error_not_running);
        return;
    }
    if (n <= 0) {
        return;
    }
    // 64-bit arithmetic keeps the product from overflowing before the limit is checked. 1448
    // clocks need 1,047,628 levels and fit; 1449 would need 1,049,076.
    const uint64_t clocks = uint64_t{store.clockCount} + static_cast<uint64_t>(n);
    const uint64_t pairs = clocks * (clocks - 1) / 2;
    if (pairs > cdd_max_levels) {
        reportError(cdd_error_levels);
        return;
    }
    // Every level so far is a clock-difference level, so levels and pairs number alike.
    if (!growLevels(static_cast<uint32_t>(pairs), static_cast<uint32_t>(pairs))) {
        reportError(cdd_error_memory);
        return;
    }
    // Clock 0 creates no level. Going from 2 to 3 clocks adds (2, 0) as pair 1 and (2, 1) as pair
    // 2, after the existing pair 0 for (1, 0).
    for (auto c = static_cast<uint32_t>(store.clockCount); c < clocks; ++c) {
        for (uint32_t j = 0; j < c; ++j) {
            const uint32_t pair = c * (c - 1) / 2 + j;
            store.levels[store.levelCount] = {cdd_level_clock_difference, c, j, pair};
            store.pairLevels[pair] = store.levelCount;
            ++store.levelCount;
        }
    }
    // Set last, since the loop above starts from the old count.
    store.clockCount = static_cast<uint32_t>(clocks);
}

uint32_t cdd_clock_count()
{
    return store.clockCount;
}

int cdd_add_bool_levels(int n)
{
    if (n != 0) {
        reportError(cdd_error_unsupported);
    }
    return static_cast<int>(store.levelCount);
}

uint32_t cdd_bool_level_count()
{
    return 0;
}

void cdd_add_extra_terminals(int n)
{
    if (n != 0) {
        reportError(cdd_error_unsupported);
    }
}

uint32_t cdd_extra_terminal_count()
{
    return 0;
}

uint32_t cdd_level_count()
{
    return store.levelCount;
}

cdd_level_info cdd_level(uint32_t level)
{
    assert(level < store.levelCount);
    const cdd_level_record& r = store.levels[level];
    return {r.kind, r.clock1, r.clock2, r.pairIndex};
}

uint32_t cdd_clock_level(uint32_t i, uint32_t j)
{
    assert(j < i && i < store.clockCount);
    // For i = 3 and j = 1 the index is 3 + 1 = 4. Swapped arguments are caught only by the
    // assertion.
    return store.pairLevels[i * (i - 1) / 2 + j];
}

// cdd_init overwrites the three hooks, so they have to be set after it.
void cdd_set_gc_begin_hook(cdd_gc_begin_hook_t hook)
{
    store.gcBeginHook = hook;
}
void cdd_set_gc_report_hook(cdd_gc_report_hook_t hook)
{
    store.gcReportHook = hook;
}
void cdd_set_rehash_hook(cdd_rehash_hook_t hook)
{
    store.rehashHook = hook;
}
void cdd_set_noop_hook(void (*)()) {}

void cdd_ref(cdd_value v)
{
    if (v == cdd_null || cdd_is_terminal(v)) {
        return;
    }
    cdd_node* n = nodeOf(v);
    revive(n);
    protect(v);
}

void cdd_deref(cdd_value v)
{
    if (v == cdd_null || cdd_is_terminal(v) || !reserveStack(1)) {
        return;
    }
    // Starting from the current top leaves entries of an operation in progress untouched.
    const size_t base = store.stack.top;
    pushEntry(v, 0);
    releaseFrom(base);
}

cdd_value cdd_make_node(uint32_t level, const cdd_entry* entries, uint32_t k)
{
    if (!store.running) {
        reportError(cdd_error_not_running);
        return cdd_null;
    }
    if (k == 0 || level >= store.levelCount || !reserveStack(k)) {
        return cdd_null;
    }
    // makeIntervalNode reads its entries from the work stack, so they are copied there first and
    // dropped afterwards, whatever the result.
    const size_t base = store.stack.top;
    for (uint32_t m = 0; m < k; ++m) {
        assert(entries[m].child != cdd_null);
        assert(m + 1 < k ? entries[m].bound < entries[m + 1].bound : entries[m].bound == dbm::kInfinity);
        // An unmarked first child gives a function and its negation the same node, and different
        // neighbours rule out splitting one interval in two. Both are needed for equal diagrams to
        // have equal values.
        assert(m == 0 ? !cdd_is_marked(entries[0].child) : entries[m].child != entries[m - 1].child);
        assert(cdd_node_level(entries[m].child) > level);
        pushEntry(entries[m].child, entries[m].bound);
    }
    const cdd_value result = makeIntervalNode(level, base, k);
    store.stack.top = base;
    return result;
}

void cdd_gc()
{
    if (!store.running) {
        return;
    }
    // Sized for the largest entry count that cdd_init accepts, so no allocation is needed.
    cdd_node_pool* pools[kMaxEntriesInPage + 1];
    size_t count = 0;
    for (uint32_t k = 0; k <= store.maxEntries; ++k) {
        if (store.pools[k] != nullptr) {
            pools[count++] = store.pools[k];
        }
    }
    collect(pools, count);
}

bool cdd_pool_statistics(uint32_t k, cdd_pool_stats* out)
{
    if (!store.running || k > store.maxEntries || store.pools[k] == nullptr) {
        return false;
    }
    const cdd_node_pool& p = *store.pools[k];
    *out = {p.nodeSize, p.free, p.pages, p.capacity, p.dead, p.live, p.collections, p.collectionTime};
    return true;
}

uint32_t cdd_node_level(cdd_value v)
{
    return cdd_is_terminal(v) ? cdd_terminal_level : levelOf(nodeOf(v));
}

uint32_t cdd_node_refcount(cdd_value v)
{
    return cdd_is_terminal(v) ? cdd_permanent_count : countOf(nodeOf(v));
}

uint32_t cdd_node_entry_count(cdd_value v)
{
    return cdd_is_terminal(v) ? 0 : entryCountOf(nodeOf(v));
}

cdd_entry cdd_node_entry(cdd_value v, uint32_t m)
{
    assert(m < cdd_node_entry_count(v));
    // The child is returned as stored. If v is marked, the caller must apply the mark to it, as
    // reduceRec does with its xor.
    return entriesOf(nodeOf(v))[m];
}
