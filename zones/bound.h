// Raw bounds: the 32-bit encoding of one bound x <= c or x < c on a clock difference,
// shared by every part of the zone library and by the state stores.
//
// Encoding: <= c is (c << 1) | 1, < c is c << 1; bit 0 set means non-strict. The bound's
// constant is the raw value shifted right with sign. 0x7ffffffe is "< infinity" (no bound);
// every raw value at or above it counts as infinite. Raw values order bounds by tightness:
// a smaller raw value is a tighter bound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace dbm {

using raw_bound_t = int32_t;

// "< infinity": the entry of a difference without bound.
inline constexpr raw_bound_t kInfinity = 0x7ffffffe;
// "<= 0" and "< 0".
inline constexpr raw_bound_t kLeZero = 1;
inline constexpr raw_bound_t kLsZero = 0;
// Plain clock constants (maximal constants, lower bounds): +infinity and -infinity (inactive clock).
inline constexpr int32_t kConstantInfinity = 0x3fffffff;
inline constexpr int32_t kConstantMinusInfinity = -0x3fffffff;

// Largest dimension: a DBM block keeps its dimension in 15 bits.
inline constexpr uint32_t kMaxDimension = 0x7fff;

// Index of entry (i, j), the bound of x_i - x_j, in a row-major DBM of dimension n.
constexpr size_t at(uint32_t n, uint32_t i, uint32_t j)
{
    return size_t{i} * n + j;
}

constexpr bool isInfinite(raw_bound_t b)
{
    return b >= kInfinity;
}
constexpr bool isFinite(raw_bound_t b)
{
    return b < kInfinity;
}
constexpr bool isStrict(raw_bound_t b)
{
    return (b & 1) == 0;
}
constexpr int32_t constantOf(raw_bound_t b)
{
    return b >> 1;
}

// Raw bound of a constant, clamped to the representable range so that no constant can
// overflow the encoding (constants beyond +-2^30 are outside what a zone can hold).
constexpr raw_bound_t clampRaw(int64_t raw)
{
    return static_cast<raw_bound_t>(std::clamp<int64_t>(raw, INT32_MIN, kInfinity));
}
// Largest clock value that a clock can be set to: its bounds <= v and <= -v stay finite.
inline constexpr int32_t kLargestClockValue = (kInfinity - 2) / 2;
constexpr int32_t clampClockValue(int32_t v)
{
    return std::clamp(v, -kLargestClockValue, kLargestClockValue);
}

constexpr raw_bound_t boundLE(int64_t c)
{
    return clampRaw(2 * c + 1);
}
constexpr raw_bound_t boundLS(int64_t c)
{
    return clampRaw(2 * c);
}

// a (+) b, the bound of a path through both; the result is non-strict only when both are.
// Both operands must be finite. The sum is exact in 64 bits and clamped to the encoding:
// a sum at or beyond infinity is infinity, one below the smallest raw value is that value.
constexpr raw_bound_t addFinite(raw_bound_t a, raw_bound_t b)
{
    return clampRaw(int64_t{a} + int64_t{b} - ((a | b) & 1));
}

// a (+) b where infinity absorbs.
constexpr raw_bound_t addBounds(raw_bound_t a, raw_bound_t b)
{
    return (isInfinite(a) || isInfinite(b)) ? kInfinity : addFinite(a, b);
}

// True when bound e on x_j - x_i contradicts bound b on x_i - x_j (e <= 1 - b), computed
// without overflow for every pair of 32-bit values.
constexpr bool contradicts(raw_bound_t b, raw_bound_t e)
{
    return int64_t{e} <= 1 - int64_t{b};
}

// True when some valuation of the closed DBM d of dimension n meets x_i - x_j <~ c: it fails
// only when c tightens entry (i, j) and the negation of c holds in all of d.
inline bool meets(const raw_bound_t* d, uint32_t n, uint32_t i, uint32_t j, raw_bound_t c)
{
    return !(c < d[at(n, i, j)] && contradicts(c, d[at(n, j, i)]));
}

}  // namespace dbm
