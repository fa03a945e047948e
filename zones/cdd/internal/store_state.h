// The store's process-wide state and the primitives that the diagram operations share:
// node pools with their unique tables, the work stack, the conjunction cache, reference
// protection, revival and the node maker.
//
// Everything here is plain data reached from one global record and allocated with the C
// allocator; none of it is ever freed except replaced arrays, so the memory stays reachable
// until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "zones/cdd/node.h"
#include "zones/cdd/store.h"
#include "zones/cdd/value.h"

namespace cdd::internal {

inline constexpr size_t kPageSize = 65536;
inline constexpr size_t kPageHeaderSize = 16;
inline constexpr uint32_t kLevelMask = 0xfffff;
inline constexpr uint32_t kCountShift = 20;
inline constexpr uint32_t kCountOne = 1u << kCountShift;
inline constexpr uint32_t kMarksMask = 0xc0000000u;

struct cdd_unique_table
{
    uint32_t level;
    uint32_t dead;   // nodes of this level that died and are not yet collected
    uint32_t nodes;  // nodes in the table, dead ones included
    uint32_t growLimit;
    uint32_t shift;  // a node's bucket is its 32-bit hash >> shift
    uint32_t bucketCount;
    cdd_node** buckets;  // chains in decreasing byte order of the entries, ending at the sentinel
};

using cdd_node_hash_t = uint32_t (*)(const cdd_entry* entries, uint32_t k);

struct cdd_node_pool
{
    uint32_t nodeSize;
    size_t free;
    size_t pages;
    size_t capacity;
    size_t dead;
    size_t live;
    uint32_t collections;
    clock_t collectionTime;
    cdd_node* freeList;
    void* pageList;      // newest page first
    cdd_node* sentinel;  // all zero: the smallest key, ends every chain
    cdd_node_hash_t hash;
    cdd_unique_table** tables;  // one slot per level, null until the level has a node here
};

// Start of every 65,536-byte page: the owner is found from any node's address.
struct cdd_page_header
{
    void* previous;
    cdd_node_pool* owner;
};

// Slots of 16 bytes with a moving top; grows on demand (callers reserve before pushing,
// so a failed growth is reported once and the operation gives up cleanly).
struct cdd_work_stack
{
    cdd_entry* slots;
    size_t size;
    size_t top;
};

struct cdd_apply_entry
{
    cdd_value result;
    cdd_value left;
    cdd_value right;
    uint32_t op;
};

struct cdd_apply_cache
{
    cdd_apply_entry* entries;
    size_t size;
};

struct cdd_level_record
{
    uint32_t kind;
    uint32_t clock1;
    uint32_t clock2;
    uint32_t pairIndex;
};

struct cdd_store
{
    bool running;
    uint32_t maxEntries;
    cdd_node_pool** pools;  // maxEntries + 1 slots, indexed by entry count
    cdd_level_record* levels;
    uint32_t levelCount;
    uint32_t levelCapacity;  // length of every pool's table array
    uint32_t* pairLevels;    // (c, j) at c (c - 1) / 2 + j
    uint32_t clockCount;
    cdd_work_stack stack;
    cdd_apply_cache cache;
    cdd_gc_begin_hook_t gcBeginHook;
    cdd_gc_report_hook_t gcReportHook;
    cdd_rehash_hook_t rehashHook;
    uint32_t collections;
    clock_t collectionTicks;
    uint32_t rehashes;
    clock_t rehashTicks;
};

extern cdd_store store;

void reportError(int code);

inline cdd_node* nodeOf(cdd_value v)
{
    return reinterpret_cast<cdd_node*>(v & ~cdd_value{1});
}
inline cdd_value valueOf(const cdd_node* n)
{
    return reinterpret_cast<cdd_value>(n);
}
inline uint32_t levelOf(const cdd_node* n)
{
    return n->word & kLevelMask;
}
inline uint32_t countOf(const cdd_node* n)
{
    return (n->word >> kCountShift) & 0x3ffu;
}
inline uint32_t levelOfValue(cdd_value v)
{
    return levelOf(nodeOf(v));
}
inline cdd_entry* entriesOf(cdd_node* n)
{
    return reinterpret_cast<cdd_entry*>(n + 1);
}
inline const cdd_entry* entriesOf(const cdd_node* n)
{
    return reinterpret_cast<const cdd_entry*>(n + 1);
}

// The pool of a non-terminal node, from its address alone.
inline cdd_node_pool* poolOf(const cdd_node* n)
{
    const auto page = reinterpret_cast<std::uintptr_t>(n) & ~std::uintptr_t{kPageSize - 1};
    return reinterpret_cast<const cdd_page_header*>(page)->owner;
}

inline uint32_t entryCountOf(const cdd_node* n)
{
    return poolOf(n)->nodeSize / 16 - 1;
}

// Brings a dead node (and its dead descendants) back: its children regain their references.
// The node itself keeps count 0 until its user takes one.
void revive(cdd_node* n);

// Protection of an intermediate result: one more reference, without revival (operations
// only protect what they have just obtained alive).
inline void protect(cdd_value v)
{
    cdd_node* n = nodeOf(v);
    if (countOf(n) != cdd_permanent_count) {
        n->word += kCountOne;
    }
}

// Drops a protection: one reference less, without the death processing of a release.
inline void unprotect(cdd_value v)
{
    cdd_node* n = nodeOf(v);
    const uint32_t c = countOf(n);
    if (c != cdd_permanent_count && c != 0) {
        n->word -= kCountOne;
    }
}

// Drops the protections of the children pushed at [base, top) and of pending (unless
// null), and restores the top to base.
inline void unprotectFrom(size_t base, cdd_value pending)
{
    for (size_t s = base; s < store.stack.top; ++s) {
        unprotect(store.stack.slots[s].child);
    }
    if (pending != cdd_null) {
        unprotect(pending);
    }
    store.stack.top = base;
}

// Makes sure that count more slots fit above the top; false (reported) when memory runs out.
bool reserveStack(size_t count);

inline void pushEntry(cdd_value child, dbm::raw_bound_t bound)
{
    cdd_entry& e = store.stack.slots[store.stack.top++];
    e.child = child;
    e.bound = bound;
    e.filler = 0;
}

// The node of level with the k canonical entries at [base, base + k) of the work stack.
// The stack above base + k is free for the maker's own use; the entries stay in place.
cdd_value makeIntervalNode(uint32_t level, size_t base, uint32_t k);

// Empties every cache entry that refers to a node with count 0 (before a collection).
void cleanCache();

// Conjunction without protection of the operands (the caller holds them).
cdd_value applyAnd(cdd_value a, cdd_value b);

}  // namespace cdd::internal
