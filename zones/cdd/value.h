// Diagram values of the clock decision diagram package.
//
// A value is the address of a node with bit 0 as a complement mark: v | 1 denotes the
// complement of the set that v denotes. cdd_false is the address of the single terminal
// node and cdd_true that address with the mark set, so negation never makes a node.
// cdd_null (0) is no diagram at all: what an operation yields when it could not make a
// node; every operation passes it through.
#pragma once

#include <cstdint>

using cdd_value = std::uintptr_t;

inline constexpr cdd_value cdd_null = 0;

// Address constants, initialised statically (no start-up code runs for them).
extern const cdd_value cdd_false;
extern const cdd_value cdd_true;

// True when v carries the complement mark.
constexpr bool cdd_is_marked(cdd_value v)
{
    return (v & 1u) != 0;
}

// The complement of v; cdd_null stays cdd_null.
constexpr cdd_value cdd_not(cdd_value v)
{
    return v == cdd_null ? cdd_null : v ^ 1u;
}

// True for cdd_true and cdd_false.
inline bool cdd_is_terminal(cdd_value v)
{
    return (v | 1u) == cdd_true;
}
