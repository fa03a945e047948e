// The watch and the limits over the unrolling of static quantifiers.
#include "compiler/internal/unrolling.h"

#include "model/exceptions.h"
#include "vm/program.h"
#include "zones/work_watch.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace compiler_internal {

std::string unrollingTooLargeText(const Compiler::Unrolling& limits)
{
    return "The quantifiers of this expression unroll to more than " + std::to_string(limits.maxCopies) +
           " copies of their bodies or " + std::to_string(limits.maxWords) + " words of code";
}

namespace {

using QORL::expression_t;

bool isStaticQuantifier(const expression_t& e)
{
    const QORL::kind_t kind = e.getKind();
    return kind == QORL::FORALL || kind == QORL::EXISTS || kind == QORL::SUM;
}

// The copies of quantifier bodies that unrolling e makes, counting a quantifier whose range
// depends on the values of the enclosing bound variables (`bound`) as none: a lower bound.
// Saturates just above the limit.
uint64_t predictedCopies(Compiler& compiler, const expression_t& e, std::vector<QORL::symbol_t>& bound)
{
    const uint64_t enough = compiler.unrolling.maxCopies + 1;
    if (e.empty()) return 0;
    if (!isStaticQuantifier(e)) {
        uint64_t total = 0;
        for (uint32_t i = 0; i < e.getSize() && total < enough; ++i) {
            total += predictedCopies(compiler, e[i], bound);
        }
        return std::min(total, enough);
    }
    const QORL::symbol_t variable = e[0].getSymbol();
    const auto [lower, upper] = variable.getType().getRange();
    if (lower.empty() || upper.empty() || mentionsAny(lower, bound) || mentionsAny(upper, bound)) return 0;
    const int64_t values = int64_t{compiler.evaluate(upper)} - compiler.evaluate(lower) + 1;
    if (values <= 0) return 0;
    bound.push_back(variable);
    const uint64_t inner = predictedCopies(compiler, e[1], bound);
    bound.pop_back();
    const uint64_t each = 1 + inner;
    return each > enough / static_cast<uint64_t>(values) ? enough
                                                         : std::min(enough, each * static_cast<uint64_t>(values));
}

}  // namespace

UnrollingScope::UnrollingScope(Compiler& compiler, const QORL::expression_t& quantifier)
    : compiler(compiler), uncaught(std::uncaught_exceptions())
{
    Compiler::Unrolling& unrolling = compiler.unrolling;
    if (unrolling.depth == 0) {
        std::vector<QORL::symbol_t> bound;
        if (predictedCopies(compiler, quantifier, bound) > unrolling.maxCopies) {
            throw CompileError(unrollingTooLargeText(unrolling), quantifier.getPosition());
        }
        unrolling.copies = 0;
        unrolling.startWords = compiler.program->code.size();
        unrolling.position = quantifier.getPosition();
    }
    ++unrolling.depth;
}

UnrollingScope::~UnrollingScope()
{
    Compiler::Unrolling& unrolling = compiler.unrolling;
    // An unrolling that failed (refused, interrupted, a fault of a copy) leaves no code: the
    // expression it belonged to is not made.
    if (--unrolling.depth == 0 && std::uncaught_exceptions() > uncaught) {
        compiler.program->truncate(static_cast<uint32_t>(unrolling.startWords));
    }
}

void UnrollingScope::nextCopy()
{
    Compiler::Unrolling& unrolling = compiler.unrolling;
    dbm::pollWorkWatch();
    const uint64_t words = compiler.program->code.size() - unrolling.startWords;
    if (++unrolling.copies > unrolling.maxCopies || words > unrolling.maxWords) {
        throw CompileError(unrollingTooLargeText(unrolling), unrolling.position);
    }
}

}  // namespace compiler_internal
