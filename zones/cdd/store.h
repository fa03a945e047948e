// The process-wide store of clock decision diagrams: start-up, clocks and their levels,
// reference counting, node making and garbage collection.
//
// One store per process, single-threaded, started once by cdd_init and never stopped:
// levels and node pools only grow and pages are never given back. Levels are created in
// clock order: adding clock c creates the levels of the pairs (c, 0) .. (c, c - 1), and a
// node on the level of (i, j) branches on x_i - x_j. Errors are printed as
// "CDD Error: %d\n" on standard error; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "zones/cdd/node.h"
#include "zones/cdd/value.h"

// Error codes printed as "CDD Error: %d\n".
enum cdd_error_code : int {
    cdd_error_memory = -1,         // an allocation failed
    cdd_error_not_running = -2,    // an operation that needs the store ran before cdd_init
    cdd_error_dimension = -3,      // a DBM dimension that the known clocks cannot serve
    cdd_error_release = -4,        // release of a node whose count is already 0
    cdd_error_running = -5,        // cdd_init while the package is running
    cdd_error_levels = -6,         // more clocks than 1,048,575 levels allow
    cdd_error_unsupported = -7,    // Boolean levels, extra terminals, unknown operation codes
    cdd_error_unsatisfiable = -8,  // extraction met a path without a non-negative valuation
    cdd_error_entries = -21,       // a node would need more entries than the maximum
};

// Start-up. cdd_init refuses with -5 while running and returns -1 (staying stopped) when an
// allocation fails; otherwise it installs the default reporters and returns 0. Arguments are
// clamped to what works: 2 to 4094 entries per node, at least one cache entry.
int cdd_init(int maxEntries, int cacheSize, int stackSize);
// cdd_init(64, 10000, 10000) unless running, then no hooks at all.
void cdd_init_quiet();
bool cdd_is_running();

// Clocks: adding n clocks creates their levels (nothing when n <= 0). The reference clock
// is clock 0, so a package serving DBMs of dimension n has n clocks.
void cdd_add_clocks(int n);
uint32_t cdd_clock_count();
// Levels of other kinds are not supported: n = 0 changes nothing, anything else reports -7.
int cdd_add_bool_levels(int n);  // the first new level
uint32_t cdd_bool_level_count();
void cdd_add_extra_terminals(int n);
uint32_t cdd_extra_terminal_count();

struct cdd_level_info
{
    uint32_t kind;       // cdd_level_clock_difference
    uint32_t clock1;     // i of x_i - x_j, always greater than clock2
    uint32_t clock2;     // j
    uint32_t pairIndex;  // clock1 * (clock1 - 1) / 2 + clock2
};
inline constexpr uint32_t cdd_level_clock_difference = 0;
inline constexpr uint32_t cdd_max_levels = 0xfffff;

uint32_t cdd_level_count();
// The record of an existing level.
cdd_level_info cdd_level(uint32_t level);
// The level of the pair (i, j), i > j, both below cdd_clock_count().
uint32_t cdd_clock_level(uint32_t i, uint32_t j);

// Reporters of collections and rehashes; null disables one.
struct cdd_gc_report
{
    size_t capacity;       // nodes in all pages of the collected pool
    size_t free;           // free nodes after the collection
    clock_t ticks;         // processor-clock ticks of this collection
    clock_t totalTicks;    // ticks of all collections
    uint32_t collections;  // collections of the package so far
};
struct cdd_rehash_report
{
    uint32_t level;
    uint32_t buckets;
    uint32_t keys;
    uint32_t maxKeys;   // the new grow limit
    uint32_t rehashes;  // rehashes of the package so far
    clock_t ticks;
    clock_t totalTicks;
};
using cdd_gc_begin_hook_t = void (*)();
using cdd_gc_report_hook_t = void (*)(const cdd_gc_report&);
using cdd_rehash_hook_t = void (*)(const cdd_rehash_report&);
void cdd_set_gc_begin_hook(cdd_gc_begin_hook_t hook);
void cdd_set_gc_report_hook(cdd_gc_report_hook_t hook);
void cdd_set_rehash_hook(cdd_rehash_hook_t hook);
void cdd_set_noop_hook(void (*hook)());

// References. cdd_ref takes one (reviving a node that died and was not collected yet);
// cdd_deref releases one and frees the node's children in turn when the count reaches 0.
// Counts saturate at 1023 and never change again. Null and the terminals are ignored.
void cdd_ref(cdd_value v);
void cdd_deref(cdd_value v);

// The node of level with the k entries given, which must be in canonical form: increasing
// bounds ending at "< infinity", no mark on the first child, adjacent children different,
// children on greater levels. One entry gives its child; more than the maximum entries
// report -21 and give cdd_null. The result carries no reference of its own.
cdd_value cdd_make_node(uint32_t level, const cdd_entry* entries, uint32_t k);

// Cleans the conjunction cache and collects every pool now.
void cdd_gc();

// Figures of the pool of nodes with k entries; false when that pool does not exist.
struct cdd_pool_stats
{
    uint32_t nodeSize;
    size_t free;
    size_t pages;
    size_t capacity;
    size_t dead;
    size_t live;
    uint32_t collections;
    clock_t collectionTime;
};
bool cdd_pool_statistics(uint32_t k, cdd_pool_stats* out);
