// Memory layout of decision-diagram nodes, and read access to nodes for printers and tests.
//
// Every node starts with a 16-byte header: the link of its unique-table chain (or of a free
// list) and a word holding the level (bits 0-19, all ones for the terminal), the reference
// count (bits 20-29, 1023 is permanent) and two marks (bits 30-31, kept when the memory is
// reused). An interval node follows with k >= 2 entries of 16 bytes: a child value and the
// raw upper bound of the entry's interval of x_i - x_j. Entry bounds increase strictly and
// the last one is "< infinity"; entry m covers the values within its bound and outside the
// bound of entry m - 1. The entry count is not stored: it follows from the node's pool.
#pragma once

#include <cstdint>

#include "zones/bound.h"
#include "zones/cdd/value.h"

struct cdd_node
{
    cdd_node* link;
    uint32_t word;
    // Unused by the layout; the store keeps its exact "dead" mark here (1 when the node died
    // through a release and has not been revived or collected since).
    uint32_t deadMark;
};

struct cdd_entry
{
    cdd_value child;
    dbm::raw_bound_t bound;
    uint32_t filler;  // always zero: nodes are hashed and compared as bytes
};

static_assert(sizeof(cdd_node) == 16, "16-byte node header");
static_assert(sizeof(cdd_entry) == 16, "16-byte interval entry");

inline constexpr uint32_t cdd_terminal_level = 0xfffff;
inline constexpr uint32_t cdd_permanent_count = 1023;
// The lower limit that stands for "no lower limit" when a bound is negated as 1 - bound.
inline constexpr dbm::raw_bound_t cdd_no_lower_limit = -0x7ffffffe;

// Level of the node of v (cdd_terminal_level for the terminals).
uint32_t cdd_node_level(cdd_value v);
// Reference count of the node of v (1023 for the terminals).
uint32_t cdd_node_refcount(cdd_value v);
// Number of entries of the node of v (0 for the terminals).
uint32_t cdd_node_entry_count(cdd_value v);
// Entry m of the node of v as stored: the children do not include v's own mark.
cdd_entry cdd_node_entry(cdd_value v, uint32_t m);
