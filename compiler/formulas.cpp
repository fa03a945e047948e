// Formulas for the engines: compiled Expression objects instead of parser expressions.
// compileFormula builds conjunctions and disjunctions of clock constraints and state
// predicates with quantifiers expanded over their ranges; compileStateExpression builds byte
// code with its read and write sets, or the iterations over the live instances of a dynamic
// template; compileSup and compileInf the values of sup and inf queries.
//
// Formulas may return shared objects (the caller's deadlock expression, the compiler's cached
// constants): those keep the position they have, so that one formula cannot move another's.
#include "compiler/compiler.h"
#include "compiler/internal/placed_faults.h"
#include "compiler/internal/shared_edge_labels.h"
#include "compiler/internal/template_binding.h"
#include "compiler/internal/unrolling.h"

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/clock_value_expressions.h"
#include "model/exceptions.h"
#include "model/iteration_expressions.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/template.h"
#include "vm/program.h"

#include <string>
#include <vector>

using QORL::expression_t;
using QORL::kind_t;

void Compiler::positionFormula(const std::shared_ptr<Expression>& result, const expression_t& e,
                               const Expression* deadlock) const
{
    if (result.get() == deadlock) {
        return;
    }
    if (stampLog != nullptr) {
        stampLog->push_back({result, e.getPosition(), true});
    }
    stampFormula(*result, e.getPosition());
}

void Compiler::stampFormula(Expression& result, const QORL::position_t& position) const
{
    if (const auto* constant = dynamic_cast<const Constant*>(&result)) {
        const auto cached = constantExpressions.find(constant->value);
        if (cached != constantExpressions.end() && cached->second.get() == &result) {
            return;
        }
    }
    result.position = position;
}

void Compiler::stampExpression(const std::shared_ptr<Expression>& result, const QORL::position_t& position) const
{
    if (stampLog != nullptr) {
        stampLog->push_back({result, position, false});
    }
    result->position = position;
}

void Compiler::repeatStamps(const std::vector<compiler_internal::PositionStamp>& stamps) const
{
    for (const compiler_internal::PositionStamp& stamp : stamps) {
        const std::shared_ptr<Expression> target = stamp.target.lock();
        if (target == nullptr) {
            continue;
        }
        if (stamp.formula) {
            stampFormula(*target, stamp.position);
        } else {
            target->position = stamp.position;
        }
    }
}

namespace {

// A link of a chain of conjunctions and disjunctions of formulas: an integral && or || is
// one state expression instead.
bool isFormulaLink(const expression_t& e)
{
    const kind_t kind = e.getKind();
    return (kind == QORL::AND || kind == QORL::OR) && !e.getType().isIntegral();
}

// A chain's left part joined with its next right operand. A conjunction of clock
// constraints that only the chain holds takes the next constraints in place: merging copies
// would make a chain of n constraints cost n^2.
std::shared_ptr<Expression> joinLink(kind_t kind, std::shared_ptr<Expression> left, std::shared_ptr<Expression> right)
{
    if (kind == QORL::OR) {
        return std::make_shared<OrExpr>(std::move(left), std::move(right));
    }
    return conjoin(std::move(left), right);
}

}  // namespace

std::shared_ptr<Expression> Compiler::compileFormula(const expression_t& e, const std::shared_ptr<Expression>& deadlock)
{
    // A chain of && and || is walked down its left side in a loop, so that its length does
    // not count against the call stack. Each right operand compiles first, as the links
    // nest; a fault without a place gets the innermost known position of the links it is in.
    struct Link
    {
        const expression_t* node;
        QORL::position_t place;
        std::shared_ptr<Expression> right;
    };
    std::vector<Link> chain;
    QORL::position_t place = e.getPosition();
    const expression_t* node = &e;
    while (isFormulaLink(*node)) {
        if (!node->getPosition().isUnknown()) {
            place = node->getPosition();
        }
        chain.push_back({node, place, compiler_internal::placingFaults(place, [&] {
                             return compileFormula((*node)[1], deadlock);
                         })});
        node = &(*node)[0];
    }
    if (!node->getPosition().isUnknown()) {
        place = node->getPosition();
    }
    std::shared_ptr<Expression> result =
        compiler_internal::placingFaults(place, [&] { return buildFormula(*node, deadlock); });
    positionFormula(result, *node, deadlock.get());
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        std::shared_ptr<Expression> joined = compiler_internal::placingFaults(
            link->place, [&] { return joinLink(link->node->getKind(), std::move(result), std::move(link->right)); });
        result = std::move(joined);
        positionFormula(result, *link->node, deadlock.get());
    }
    return result;
}

std::shared_ptr<Expression> Compiler::buildFormula(const expression_t& e, const std::shared_ptr<Expression>& deadlock)
{
    if (e.getType().isIntegral()) {
        return buildStateExpression(e, false);
    }
    const kind_t kind = e.getKind();
    switch (kind) {
    case QORL::AND:
    case QORL::OR: return compileFormula(e, deadlock);  // the chain's loop
    case QORL::LT:
    case QORL::LE:
    case QORL::EQ:
    case QORL::NEQ:
    case QORL::GE:
    case QORL::GT: return compileClockConstraint(e);
    case QORL::NOT: return negation(compileFormula(e[0], deadlock));
    case QORL::FORALL:
    case QORL::EXISTS:
    case QORL::SUM: return expandFormula(e, deadlock);
    case QORL::DEADLOCK:
        if (!deadlock) {
            throw Bug("deadlock is not defined in this formula: " + e.toString());
        }
        return deadlock;
    default: throw Bug("Operation " + std::to_string(static_cast<int>(kind)) + " not supported.");
    }
}

std::shared_ptr<Expression> Compiler::expandFormula(const expression_t& e, const std::shared_ptr<Expression>& deadlock)
{
    const kind_t kind = e.getKind();
    const QORL::symbol_t variable = e[0].getSymbol();
    const expression_t& body = e[1];
    const auto [lo, hi] = evaluateRange(variable.getType());
    if (hi < lo) {
        return getConstantExpression(kind == QORL::FORALL ? 1 : 0);
    }
    compiler_internal::UnrollingScope unrolling(*this, e);
    const auto term = [&](int64_t value) {
        unrolling.nextCopy();
        return compileFormula(substituteConstant(body, variable, static_cast<int32_t>(value)), deadlock);
    };
    if (kind == QORL::SUM) {
        // Each term goes in front: the finished list runs from hi down to lo.
        auto sum = std::make_shared<SumExpr>();
        for (int64_t value = lo; value <= hi; ++value) {
            sum->add(term(value));
        }
        return sum;
    }
    std::shared_ptr<Expression> result = term(lo);
    for (int64_t value = int64_t{lo} + 1; value <= hi; ++value) {
        if (kind == QORL::FORALL) {
            result = makeAnd(result, term(value));
        } else {
            result = std::make_shared<OrExpr>(result, term(value));
        }
    }
    return result;
}

std::shared_ptr<Expression> Compiler::compileStateExpression(const expression_t& e, bool asDouble)
{
    std::shared_ptr<Expression> result =
        compiler_internal::placingFaults(e.getPosition(), [&] { return buildStateExpression(e, asDouble); });
    stampExpression(result, e.getPosition());
    return result;
}

std::shared_ptr<Expression> Compiler::buildStateExpression(const expression_t& e, bool asDouble)
{
    const kind_t kind = e.getKind();
    if (kind == QORL::FOREACH_DYNAMIC || kind == QORL::SUM_DYNAMIC) {
        // e[0] names the variable, e[1] the template, e[2] is the body.
        const std::shared_ptr<Variable> loopVariable =
            makeLoopVariable(kind == QORL::FOREACH_DYNAMIC ? "FOREACH" : "SUM", -1);
        QORL::template_t* dynamicTemplate = dynamicTemplateOf(e[1], "temp should not be nullptr at this time");
        const expression_t& body = e[2];
        std::shared_ptr<Expression> inner;
        {
            const compiler_internal::TemplateBindingScope binding(*this, e[0].getSymbol().getName(), loopVariable,
                                                                  dynamicTemplate);
            const QORL::type_t bodyType = body.getType();
            if (kind == QORL::SUM_DYNAMIC || bodyType.isGuard() || bodyType.isInvariant()) {
                inner = std::make_shared<ValueClockExpr>(compileFormula(body, nullptr));
            } else {
                inner = compileStateExpression(body, true);
            }
        }
        if (kind == QORL::FOREACH_DYNAMIC) {
            return std::make_shared<ForeachExpr>(body.toString(), loopVariable.get(), dynamicTemplate->dynamicIndex,
                                                 std::move(inner));
        }
        auto sum =
            std::make_shared<DynamicSumExpression>(std::move(inner), loopVariable.get(), dynamicTemplate->dynamicIndex);
        sum->clockConstraint = true;
        return sum;
    }

    const int32_t start = program->label();
    if (asDouble) {
        emitDouble(e, true);
        program->emit0(e.getPosition(), Opcode::doubleRet);
    } else {
        emitValue(e);
    }
    program->emit0(e.getPosition(), Opcode::halt);
    ExpressionAnalyser::indexrange_t reads;
    uniteRanges(reads, analyser->getCells(e));
    analyser->collectReads(e, reads);
    ExpressionAnalyser::indexrange_t writes;
    analyser->collectWrites(e, writes);
    if (dumpRecords != nullptr) {
        recordExpression(*dumpRecords, start, reads, writes, e.toString());
    }
    std::shared_ptr<Expression> result = program->makeExpression(start, reads, writes);
    if (e.getType().is(QORL::DYNAMIC_CONSTRAINT_SUM)) {
        result->clockConstraint = true;
    }
    return result;
}

std::shared_ptr<Expression> Compiler::compileSup(const expression_t& e)
{
    // Only an lvalue designates clocks: x + 1 names none.
    ExpressionAnalyser::indexrange_t clocks = system->getClocks(analyser->getCells(e));
    return std::make_shared<ClockSupExpr>(compileStateExpression(e, false), std::move(clocks));
}

std::shared_ptr<Expression> Compiler::compileInf(const expression_t& e)
{
    ExpressionAnalyser::indexrange_t clocks = system->getClocks(analyser->getCells(e));
    auto inf = std::make_shared<ClockInfExpr>(compileStateExpression(e, false), std::move(clocks));
    inf->clockConstraint = true;
    return inf;
}
