// The internal records of a DiscreteFormula, shared by its reader, simplifier, range
// analysis and evaluator: the terms read back from a block (one integer-valued operation
// each, operands by index), the nodes of the simplified boolean formula, and the steps of a
// block run as straight code; with the limits all of them keep.
#pragma once

#include "vm/discrete_formula.h"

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
        term,        // terms[first] != 0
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

// An operand of a step: a register (an earlier step's result), an integer slot of the
// state or a constant of the formula's table, read as bases[kind][index] without a branch.
struct StepOperand
{
    enum Kind : uint8_t { reg, integer, constant };
    Kind kind = constant;
    uint32_t index = 0;
};

struct DiscreteFormula::Step
{
    // The term's operation (registers[result] := it on a and b and the fields below), or
    // one of the controls after the last term operation.
    enum Control : uint8_t {
        jumpIfZero =
            Term::element +
            1,  // (element is the last term operation) when a is 0: registers[result] := 0 (unless noResult), go to target
        jump,   // go to target
        truth,  // registers[result] := a != 0
        move,   // registers[result] := a
    };
    uint8_t op = 0;
    StepOperand a;
    StepOperand b;
    uint32_t result = 0;
    uint32_t target = 0;
    // The term's fields that its operation reads.
    int32_t value = 0;
    uint32_t slot = 0;
    uint32_t mask = 0;
    int32_t stride = 0;
    const Location* location = nullptr;
};

// The binary operations that cannot fail, as (operation, value of the operands a and b):
// one list for the evaluators below.
#define TOLMAR_TOTAL_BINARIES(X)          \
    X(plus, wrappingAdd(a, b))            \
    X(minus, wrappingSubtract(a, b))      \
    X(mult, wrappingMultiply(a, b))       \
    X(band, a& b)                         \
    X(bor, a | b)                         \
    X(bxor, a ^ b)                        \
    X(and_, a != 0 && b != 0 ? 1 : 0)     \
    X(xor_, (a != 0) != (b != 0) ? 1 : 0) \
    X(lt, a < b ? 1 : 0)                  \
    X(le, a <= b ? 1 : 0)                 \
    X(eq, a == b ? 1 : 0)                 \
    X(min, a <= b ? a : b)                \
    X(max, b <= a ? a : b)

using Term = DiscreteFormula::Term;
using Node = DiscreteFormula::Node;

// The most steps of a block's straight code (and so its registers, one a step).
inline constexpr size_t maxSteps = 64;
inline constexpr uint32_t noResult = UINT32_MAX;

// A block makes at most this many writes into frames; one with more stays with the
// interpreter.
inline constexpr size_t maxFrameWrites = 64;

// Nesting deeper than this (within one branch; chains are read in loops) is refused rather
// than risking the stack, while reading and while evaluating.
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
