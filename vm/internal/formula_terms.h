// The internal records of a DiscreteFormula, shared by its reader, simplifier, range
// analysis, step emitter and evaluator: the terms read back from a block (one integer-valued operation
// each, operands by index) and the nodes of the simplified boolean formula, with the limits
// all of them keep.
#pragma once

#include "vm/discrete_formula.h"
#include "vm/straight_code.h"

#include <cstddef>
#include <cstdint>

class Location;

namespace vm {

struct DiscreteFormula::Term
{
    enum Op : uint8_t {
        constant,
        integer,         // an integer variable
        bit,             // a packed boolean: (slot & mask) != 0
        atLocation,      // 1 when the process in slot is in location
        locationNumber,  // the number of the process's location, -1 for an inactive slot
        not_,
        negate,
        abs,
        plus,
        minus,
        mult,
        band,
        bor,
        bxor,
        and_,
        xor_,
        lt,
        le,
        eq,
        min,
        max,
        conditional,  // a ? b : c
        // The operations that may fail; only blocks read for their value (compileValue)
        // hold them, and a failure hands the block back to the interpreter.
        andThen,  // a && b, b read only where a holds (the and of a block's jump)
        div,
        mod,
        index,    // the address a + b * stride of element b of an array of length value
        loadAt,   // the variable at the computed address a: cells[slot + a - value]
        element,  // the element at index a of an array of length value: cells[slot + a * stride]
    };
    Op op;
    int32_t value = 0;
    uint32_t slot = 0;
    uint32_t mask = 0;
    const Location* location = nullptr;
    int32_t stride = 0;
    // loadAt: the cells of the addresses it may take.
    uint32_t count = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    // The longest path to a leaf: how deep evaluating the term recurses.
    uint32_t depth = 1;
};

struct DiscreteFormula::Node
{
    enum Kind : uint8_t {
        constant,    // true unless negated
        location,    // locationTests[first]
        comparison,  // comparisons[first], negation included
        term,        // terms[first] != 0, run as the straight code codes[count]
        and_,
        or_,
        xor_,
        atMostOne,  // at most one of locationTests[first, first + count) holds
    };
    Kind kind;
    bool negated = false;
    uint32_t first = 0;
    uint32_t count = 0;
};

using Term = DiscreteFormula::Term;
using Node = DiscreteFormula::Node;

// A block makes at most this many writes into frames; one with more stays with the
// interpreter (the straight code's runner takes back at most maxStraightWrites writes).
inline constexpr size_t maxFrameWrites = 64;
static_assert(maxFrameWrites <= maxStraightWrites);

// Nesting deeper than this (within one branch; chains are read in loops) is refused rather
// than risking the stack, while reading and while emitting the straight code.
inline constexpr int maxDepth = 2000;

// Counts a recursion's depth while it lives.
class DepthGuard
{
public:
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    bool tooDeep() const { return depth > maxDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth;
};

}  // namespace vm
