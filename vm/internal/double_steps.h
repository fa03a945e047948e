// The steps of the floating-point instructions (vm/internal/run.h): they work on the double
// stack with libm and the language's domain checks; a failed check leaves the operand in
// place. Conversions and tests move values between the double stack and the int top.
#pragma once

#include "model/int_arithmetic.h"
#include "vm/internal/clock_steps.h"
#include "vm/internal/integer_steps.h"
#include "vm/internal/run.h"
#include "vm/internal/whole_exponent.h"

#include <cmath>
#include <cstdint>

namespace vm_internal {

// Magnitudes up to 2^-52 count as zero divisors: such quotients are overflow in disguise.
inline constexpr double smallestDivisor = 2.220446049250313e-16;
// The smallest positive normal double, 2^-1022: a nonzero magnitude below it is subnormal, which
// is what the check of doubleErf asks.
inline constexpr double smallestNormal = 2.2250738585072014e-308;

// A raised to n by repeated squaring, in this fixed order of multiplications. The magnitude
// of n is taken unsigned: -2147483648 has none in int32.
inline double powerByInt(double a, int32_t n) noexcept
{
    // With n = 0 the loop does not run and the answer is 1, whatever a is, even 0 or NaN. For a =
    // 2 and n = -3, m is 3: r becomes 2 and p 4, then r becomes 8, and the answer is 1 / 8 =
    // 0.125.
    double r = 1.0;
    double p = a;
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    while (m != 0) {
        if ((m & 1u) != 0) {
            // p holds a to the power of the bit now lowest in m, so r gathers the powers whose
            // bits are set in n.
            r = r * p;
        }
        m >>= 1;
        // After the last bit no step would read another square, so none is computed; it might
        // overflow where the result does not.
        if (m != 0) {
            p = p * p;
        }
    }
    // The reciprocal is taken once, at the end, so a negative n rounds as the positive power does
    // and then once more. A zero a with a negative n gives an infinity here, not a failure.
    return n < 0 ? 1.0 / r : r;
}

// Fixed codes stand for the FP_ macros because the values of those macros differ between C
// libraries, while the code a program sees must not.
inline int32_t classify(double a) noexcept
{
    switch (std::fpclassify(a)) {
    case FP_NAN: return 0;
    case FP_INFINITE: return 1;
    case FP_ZERO: return 2;
    case FP_SUBNORMAL: return 3;
    // FP_NORMAL, and any further category an implementation may define.
    default: return 4;
    }
}

// The top double (a) replaced by the expression.
// The formatter would write "Run & run" in these macros.
// clang-format off
#define TOLMAR_VM_UNARY(name, expression)                           \
    template <>                                                     \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run) \
    {                                                               \
        double& a = run.doubleAt(1);                                \
        a = (expression);                                           \
        return Flow::next;                                          \
    }
// The same where the language refuses some operands, with the message.
#define TOLMAR_VM_CHECKED_UNARY(name, refused, message, expression) \
    template <>                                                     \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run) \
    {                                                               \
        double& a = run.doubleAt(1);                                \
        if (refused) [[unlikely]] {                                 \
            run.failHere(message);                                  \
        }                                                           \
        a = (expression);                                           \
        return Flow::next;                                          \
    }
// The two top doubles (a below b) replaced by the expression.
#define TOLMAR_VM_BINARY(name, expression)                          \
    template <>                                                     \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run) \
    {                                                               \
        const double b = run.popDouble();                           \
        double& a = run.doubleAt(1);                                \
        a = (expression);                                           \
        return Flow::next;                                          \
    }
// The top double (a) taken off, its test's truth pushed as 1 or 0.
#define TOLMAR_VM_PREDICATE(name, expression)                       \
    template <>                                                     \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run) \
    {                                                               \
        const double a = run.popDouble();                           \
        run.push((expression) ? 1 : 0);                             \
        return Flow::next;                                          \
    }
// The two top doubles (a below b) taken off, the relation's truth pushed as 1 or 0.
#define TOLMAR_VM_RELATION(name, expression)                        \
    template <>                                                     \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run) \
    {                                                               \
        const double b = run.popDouble();                           \
        const double a = run.popDouble();                           \
        run.push((expression) ? 1 : 0);                             \
        return Flow::next;                                          \
    }
// clang-format on

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doublePush>(Run& run)
{
    run.pushDouble(doubleWords(run, 1));
    return Flow::next;
}

// The right operand was pushed last: pushing 5 and then 3 makes doubleMinus leave 2. Nothing is
// checked, so an overflow leaves an infinity and a NaN operand gives NaN.
TOLMAR_VM_BINARY(doublePlus, a + b)
TOLMAR_VM_BINARY(doubleMinus, a - b)
TOLMAR_VM_BINARY(doubleMul, a* b)

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleDiv>(Run& run)
{
    // Read without popping, so that a refused division leaves both operands on the stack.
    const double b = run.doubleAt(1);
    // Both bounds are refused too: 1e-16 fails as a divisor whatever the dividend, while 3e-16
    // divides. A NaN divisor fails both comparisons, goes on to the division and gives NaN.
    if (b >= -smallestDivisor && b <= smallestDivisor) [[unlikely]] {
        run.failHere(divisionByZero);
    }
    run.popDouble();
    double& a = run.doubleAt(1);
    a = a / b;
    return Flow::next;
}

// Negation flips the sign of zero as well: 0.0 becomes -0.0, which 0 - a would not give.
TOLMAR_VM_UNARY(doubleNeg, -a)

template <>
[[gnu::always_inline]] inline Flow step<Opcode::int2Double>(Run& run)
{
    // The value is read before pop replaces the top; each int32 has an exact double.
    run.pushDouble(static_cast<double>(run.top));
    run.pop();
    return Flow::next;
}

// The quotient of the two top ints (a below b) as a double.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::rational2Double>(Run& run)
{
    // Tested before either int is taken off. Only 0 itself is refused, since an int has no tiny
    // nonzero values.
    if (run.top == 0) [[unlikely]] {
        run.failHere(divisionByZero);
    }
    const double b = static_cast<double>(run.top);
    // popBelow takes the int under the top and leaves the top, which the pop after it drops.
    // Dividing as doubles keeps the fraction, 1 and 2 giving 0.5, and -2147483648 by -1 gives
    // 2147483648.0, which int32 could not hold.
    const double a = static_cast<double>(run.popBelow());
    run.pop();
    run.pushDouble(a / b);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::double2Int>(Run& run)
{
    // No check is made here: what happens to fractions and to values outside int32 is up to the
    // function double2Int.
    run.push(double2Int(run.popDouble()));
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleLDExp>(Run& run)
{
    double& a = run.doubleAt(1);
    // Scales by a power of two, the exponent being the int top: 1.5 with 3 on top gives 12.
    a = std::ldexp(a, run.top);
    run.pop();
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleILogB>(Run& run)
{
    // The binary exponent as an int: 10.0 gives 3 and 0.1 gives -4. Zero, infinity and NaN do not
    // fail; they push the special values ilogb has for them.
    run.push(std::ilogb(run.popDouble()));
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doublePowInt>(Run& run)
{
    double& a = run.doubleAt(1);
    // An int exponent is whole by its type, so a negative base needs no check as in doublePow: -2
    // with 3 on top gives -8.
    a = powerByInt(a, run.top);
    run.pop();
    return Flow::next;
}

// The refusals are comparisons, which NaN fails, so NaN reaches the libm function and comes out as
// NaN. doubleLog and doubleLog10 both take base 10 and differ only in their message; the natural
// logarithm is doubleLn. doubleATanH accepts -1 and 1, which give infinities. doubleMin and
// doubleMax keep a when either operand is NaN, whereas doubleFMin and doubleFMax prefer the
// operand that is a number: with a NaN and b 1, doubleMin leaves NaN and doubleFMin leaves 1.
TOLMAR_VM_UNARY(doubleFAbs, std::fabs(a))
TOLMAR_VM_UNARY(doubleExp, std::exp(a))
TOLMAR_VM_UNARY(doubleExp2, std::exp2(a))
TOLMAR_VM_UNARY(doubleExpM1, std::expm1(a))
TOLMAR_VM_CHECKED_UNARY(doubleLn, a <= 0, "Ln of non-positive number", std::log(a))
TOLMAR_VM_CHECKED_UNARY(doubleLog, a <= 0, "Log of non-positive number", std::log10(a))
TOLMAR_VM_CHECKED_UNARY(doubleLog10, a <= 0, "Log10 of non-positive number", std::log10(a))
TOLMAR_VM_CHECKED_UNARY(doubleLog2, a <= 0, "Log2 of non-positive number", std::log2(a))
TOLMAR_VM_CHECKED_UNARY(doubleLog1P, a <= -1, "Log1p of smaller than -1 number", std::log1p(a))
TOLMAR_VM_CHECKED_UNARY(doubleSqrt, a < 0, "Sqrt of negative number", std::sqrt(a))
TOLMAR_VM_CHECKED_UNARY(doubleCbrt, a < 0, "Cbrt of negative number", std::cbrt(a))
TOLMAR_VM_UNARY(doubleSin, std::sin(a))
TOLMAR_VM_UNARY(doubleCos, std::cos(a))
TOLMAR_VM_UNARY(doubleTan, std::tan(a))
TOLMAR_VM_UNARY(doubleATan, std::atan(a))
TOLMAR_VM_CHECKED_UNARY(doubleASin, a<-1 || a> 1, "ASin of number outside [-1,1]", std::asin(a))
TOLMAR_VM_CHECKED_UNARY(doubleACos, a<-1 || a> 1, "ACos of number outside [-1,1]", std::acos(a))
TOLMAR_VM_UNARY(doubleSinH, std::sinh(a))
TOLMAR_VM_UNARY(doubleCosH, std::cosh(a))
TOLMAR_VM_UNARY(doubleTanH, std::tanh(a))
TOLMAR_VM_UNARY(doubleASinH, std::asinh(a))
TOLMAR_VM_CHECKED_UNARY(doubleACosH, a < 1, "ACosH of number less than 1", std::acosh(a))
TOLMAR_VM_CHECKED_UNARY(doubleATanH, a<-1 || a> 1, "ATanH of number outside [-1,1]", std::atanh(a))
TOLMAR_VM_CHECKED_UNARY(doubleErf, a != 0 && std::fabs(a) < smallestNormal, "Erf of a subnormal number", std::erf(a))
TOLMAR_VM_UNARY(doubleErfc, std::erfc(a))
TOLMAR_VM_UNARY(doubleTGamma, std::tgamma(a))
TOLMAR_VM_UNARY(doubleLGamma, std::lgamma(a))
TOLMAR_VM_UNARY(doubleCeil, std::ceil(a))
TOLMAR_VM_UNARY(doubleFloor, std::floor(a))
TOLMAR_VM_UNARY(doubleTrunc, std::trunc(a))
TOLMAR_VM_UNARY(doubleRound, std::round(a))
TOLMAR_VM_UNARY(doubleLogB, std::logb(a))
TOLMAR_VM_BINARY(doubleFMod, std::fmod(a, b))
TOLMAR_VM_BINARY(doubleFMax, std::fmax(a, b))
TOLMAR_VM_BINARY(doubleFMin, std::fmin(a, b))
TOLMAR_VM_BINARY(doubleFDim, std::fdim(a, b))
TOLMAR_VM_BINARY(doubleHypot, std::hypot(a, b))
TOLMAR_VM_BINARY(doubleATan2, std::atan2(a, b))
TOLMAR_VM_BINARY(doubleNextAfter, std::nextafter(a, b))
TOLMAR_VM_BINARY(doubleCopySign, std::copysign(a, b))
TOLMAR_VM_BINARY(doubleMin, a > b ? b : a)
TOLMAR_VM_BINARY(doubleMax, b > a ? b : a)

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doublePow>(Run& run)
{
    // Both are copied while still on the stack: a refusal leaves them there, and the result can
    // later overwrite the slot of a.
    const double b = run.doubleAt(1);
    const double a = run.doubleAt(2);
    // A negative base has a real power only for a whole exponent: -2 to the 3 is -8, but -2 to the
    // 0.5 is refused. Bases of zero or more skip the test of the exponent.
    if (a < 0 && !isWholeExponent(b)) [[unlikely]] {
        run.failHere("Bad values for pow");
    }
    run.popDouble();
    run.doubleAt(1) = std::pow(a, b);
    return Flow::next;
}

// a * b + c rounded once, c on top.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleFMA>(Run& run)
{
    // Three operands become one, so the stack ends two shorter. With a = b = 1 + 2^-27 and c = -(1
    // + 2^-26), a separate product would round to -c and leave 0; the single rounding keeps 2^-54.
    const double c = run.popDouble();
    const double b = run.popDouble();
    double& a = run.doubleAt(1);
    a = std::fma(a, b, c);
    return Flow::next;
}

// The answer moves to the int top, where jmpz can test it. With a NaN operand the first three
// relations give 0 and only doubleIsUnordered gives 1, so a false doubleLT does not imply that b
// <= a. doubleEQ holds 0.0 and -0.0 equal; doubleSignBit tells them apart.
TOLMAR_VM_RELATION(doubleEQ, a == b)
TOLMAR_VM_RELATION(doubleLT, a < b)
TOLMAR_VM_RELATION(doubleLE, a <= b)
TOLMAR_VM_RELATION(doubleIsUnordered, std::isunordered(a, b))
TOLMAR_VM_PREDICATE(doubleIsFinite, std::isfinite(a))
TOLMAR_VM_PREDICATE(doubleIsInf, std::isinf(a))
TOLMAR_VM_PREDICATE(doubleIsNaN, std::isnan(a))
TOLMAR_VM_PREDICATE(doubleIsNormal, std::isnormal(a))
TOLMAR_VM_PREDICATE(doubleSignBit, std::signbit(a))

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleClassify>(Run& run)
{
    run.push(classify(run.popDouble()));
    return Flow::next;
}

#undef TOLMAR_VM_RELATION
#undef TOLMAR_VM_PREDICATE
#undef TOLMAR_VM_BINARY
#undef TOLMAR_VM_CHECKED_UNARY
#undef TOLMAR_VM_UNARY

}  // namespace vm_internal
