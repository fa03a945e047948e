// The steps of the random-number instructions (vm/internal/run.h): every draw comes from the
// Program's own generator, with the distribution's parameters on the double stack and the
// draw in their place.
#pragma once

#include "vm/internal/run.h"
#include "vm/internal/run_failures.h"

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace vm_internal {

// The distributions refuse parameters for which a draw has no meaning with
// std::domain_error; the run stops with its text at the drawing instruction.
template <typename Draw>
double draw(const Program& program, size_t address, Draw&& drawing)
{
    try {
        return drawing();
    } catch (const std::domain_error& error) {
        fail(program, address, error.what());
    }
}

// The generator's distribution of the top double (a), in its place. The draw's lambda holds
// the generator and the parameters, never the run.
// The formatter would write "Run & run" in these macros.
// clang-format off
#define TOLMAR_VM_UNARY_DRAW(name, distribution)                                                                \
    template <>                                                                                                 \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run)                                             \
    {                                                                                                           \
        base::RandomGenerator& random = run.program.random;                                                     \
        const double a = run.doubleAt(1);                                                                       \
        run.doubleAt(1) = draw(run.program, run.here(), [&random, a] { return random.distribution(a); });       \
        return Flow::next;                                                                                      \
    }
// Of the two top doubles (a below b), in their place.
#define TOLMAR_VM_BINARY_DRAW(name, distribution)                                                               \
    template <>                                                                                                 \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run)                                             \
    {                                                                                                           \
        base::RandomGenerator& random = run.program.random;                                                     \
        const double b = run.doubleAt(1);                                                                       \
        const double a = run.doubleAt(2);                                                                       \
        run.doubleAt(2) = draw(run.program, run.here(), [&random, a, b] { return random.distribution(a, b); }); \
        run.popDouble();                                                                                        \
        return Flow::next;                                                                                      \
    }
// clang-format on

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleRandom>(Run& run)
{
    // Symbolic exploration must not depend on draws.
    if (run.context.getSymbolicState() != nullptr) [[unlikely]] {
        run.failHere("Cannot call random() when doing symbolic model checking");
    }
    const double a = run.doubleAt(1);
    if (a > std::numeric_limits<double>::max()) [[unlikely]] {
        run.failHere("Argument should not be infinite");
    }
    if (a == 0) [[unlikely]] {
        run.failHere("Argument should not be zero");
    }
    base::RandomGenerator& random = run.program.random;
    run.doubleAt(1) = draw(run.program, run.here(), [&random, a] { return random.uniformBelow(a); });
    return Flow::next;
}

TOLMAR_VM_BINARY_DRAW(doubleRandomArcsine, arcsine)
TOLMAR_VM_BINARY_DRAW(doubleRandomBeta, beta)
TOLMAR_VM_BINARY_DRAW(doubleRandomGamma, gamma)
TOLMAR_VM_BINARY_DRAW(doubleRandomNormal, normal)
TOLMAR_VM_UNARY_DRAW(doubleRandomPoisson, poisson)
TOLMAR_VM_BINARY_DRAW(doubleRandomWeibull, weibull)

// Triangular: a, b and c from the deepest up.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleRandomTri>(Run& run)
{
    base::RandomGenerator& random = run.program.random;
    const double c = run.doubleAt(1);
    const double b = run.doubleAt(2);
    const double a = run.doubleAt(3);
    run.doubleAt(3) = draw(run.program, run.here(), [&random, a, b, c] { return random.triangular(a, b, c); });
    run.popDouble();
    run.popDouble();
    return Flow::next;
}

#undef TOLMAR_VM_BINARY_DRAW
#undef TOLMAR_VM_UNARY_DRAW

}  // namespace vm_internal
