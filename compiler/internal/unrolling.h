// The unrolling of a static quantifier (forall, exists, sum over a range): one copy of the
// body per value, with the value substituted. Nested quantifiers multiply, so k of them over
// two values make 2^k copies: the work can take long and the code can outgrow the memory.
//
// Every unrolling loop (the byte code, the formula terms, the range and read analyses) holds
// an UnrollingScope over its quantifier and calls nextCopy before each copy. The outermost
// scope first counts the copies the whole quantifier will make, as far as its nested ranges
// do not depend on the values of enclosing bound variables, and refuses at once when they
// pass the limit below. Across the outermost scope and all those nested in it, nextCopy polls
// the thread's work watch (a query's job reports progress there and ends at an "interrupt")
// and refuses an expression whose copies or code pass the limits as they are made (the limits
// of Compiler::unrolling: 2^22 copies, 2^25 words of code). Refusals
// are CompileErrors at the outermost quantifier. When the outermost scope ends by an
// exception, the code emitted under it is cut off again.
#pragma once

#include "compiler/compiler.h"
#include "modeldoc/expression.h"

#include <cstdint>
#include <string>

namespace compiler_internal {

// The text of the refusal under the given limits.
std::string unrollingTooLargeText(const Compiler::Unrolling& limits);

class UnrollingScope
{
public:
    // quantifier: the forall, exists or sum node being unrolled.
    UnrollingScope(Compiler& compiler, const QORL::expression_t& quantifier);
    ~UnrollingScope();
    UnrollingScope(const UnrollingScope&) = delete;
    UnrollingScope& operator=(const UnrollingScope&) = delete;

    // Before each copy of the body: counts it, polls the work watch, checks the limits (the
    // refusal is placed at the outermost quantifier).
    void nextCopy();

private:
    Compiler& compiler;
    // Exceptions in flight when the scope began: more at its end means it ends by one.
    int uncaught;
};

}  // namespace compiler_internal
