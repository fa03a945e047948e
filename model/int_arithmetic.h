// Integer arithmetic of the model and the byte code. double2Int is the one conversion of a
// double to an int32: truncation toward zero, with NaN and values outside the int32 range
// giving -2147483648 (a bare cast would be undefined for those inputs).
#pragma once

#include <cstdint>

inline int32_t double2Int(double value) noexcept
{
    // The comparisons are false for NaN, which therefore takes the fallback too.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<int32_t>(value);
    }
    return INT32_MIN;
}

// a + b, a - b, a * b and -a wrapping modulo 2^32, as the model language defines integer
// overflow.
inline int32_t wrappingAdd(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrappingSubtract(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t wrappingNegate(int32_t a) noexcept
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

inline int32_t wrappingMultiply(int32_t a, int32_t b) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Truncating a / b and a % b for b != 0, with the one unrepresentable quotient defined:
// INT32_MIN / -1 wraps to INT32_MIN and its remainder is 0 (the hardware would trap).
inline int32_t wrappingDivide(int32_t a, int32_t b) noexcept
{
    return b == -1 ? wrappingNegate(a) : a / b;
}

inline int32_t wrappingRemainder(int32_t a, int32_t b) noexcept
{
    return b == -1 ? 0 : a % b;
}
