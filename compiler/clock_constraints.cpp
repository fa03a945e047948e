// Comparisons over clocks: normalised to clockI - clockJ ~ bound (ClockDifference) and
// emitted as cexpr/cdexpr in guards and invariants, or built as ClockExpr and
// DoubleClockExpr terms that the engines apply to zones and clock valuations. A rate
// equation x' == r of an invariant is recorded on the location being compiled.
#include "compiler/clock_difference.h"
#include "compiler/compiler.h"

#include "model/clock_expressions.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/system.h"
#include "vm/program.h"

#include <utility>
#include <vector>

using QORL::expression_t;
using QORL::kind_t;
using QORL::position_t;
using QORL::type_t;

namespace {

const char* const outOfRangeClockConstraint = "$Out_of_range_clock_constraint";
// Twice a bound must fit the zone library's raw encoding.
constexpr int32_t maximalBound = 1073741822;

bool isOrdering(kind_t kind)
{
    return kind == QORL::LT || kind == QORL::LE || kind == QORL::GE || kind == QORL::GT;
}

bool isStrict(kind_t kind)
{
    return kind == QORL::LT || kind == QORL::GT;
}

bool isCall(kind_t kind)
{
    return kind == QORL::CALL || kind == QORL::CALL_EXTERNAL;
}

// Whether the value of e may depend on a clock. A clock it names has a clock type; what a
// call reads beyond its arguments is the callee's recorded read set; an array consumed whole
// (an argument, an operand of ==) may hold clocks, whose type its own does not show. The
// analyser's read sets are not used as they are: they place a call's result at the cell 0,
// a clock's, which would make every bound with a call read one.
bool mayReadClock(ExpressionAnalyser& analyser, const ExpressionAnalyser::indexrange_t& clocks, const expression_t& e)
{
    if (e.usesClock() || e.usesHybrid()) {
        return true;
    }
    const auto holdsClock = [&](const expression_t& whole) {
        if (!whole.getType().is(QORL::ARRAY)) {
            return false;
        }
        std::vector<const expression_t*> inner{&whole};
        while (!inner.empty()) {
            const expression_t& node = *inner.back();
            inner.pop_back();
            if (isCall(node.getKind())) {
                return true;  // a value made by a call: its cells are unknown here
            }
            for (uint32_t i = 0; i < node.getSize(); ++i) {
                if (!node[i].empty()) {
                    inner.push_back(&node[i]);
                }
            }
        }
        return rangesIntersect(analyser.getCells(whole), clocks);
    };
    std::vector<const expression_t*> stack{&e};
    while (!stack.empty()) {
        const expression_t& node = *stack.back();
        stack.pop_back();
        const kind_t kind = node.getKind();
        const bool call = isCall(kind);
        if (call && rangesIntersect(analyser.calleeReads(node), clocks)) {
            return true;
        }
        for (uint32_t i = call ? 1 : 0; i < node.getSize(); ++i) {
            const expression_t& operand = node[i];
            if (operand.empty()) {
                continue;
            }
            if ((call || kind == QORL::EQ || kind == QORL::NEQ) && holdsClock(operand)) {
                return true;
            }
            stack.push_back(&operand);
        }
    }
    return false;
}

// A new comparison of the kind over the operands, with the given comparison's type and position.
expression_t comparison(kind_t kind, const expression_t& model, const expression_t& a, const expression_t& b)
{
    return expression_t::createBinary(kind, a, b, model.getPosition(), model.getType());
}

}  // namespace

void ClockDifference::add(const expression_t& term, bool negated)
{
    const type_t type = term.getType();
    const bool isDouble = type.is(QORL::DOUBLE);
    if (type.isIntegral() || isDouble) {
        if (bound.empty()) {
            bound = negated ? expression_t::createUnary(QORL::UNARY_MINUS, term, position_t{}, type) : term;
            return;
        }
        // A double anywhere makes the whole bound a double.
        const bool doubleBound = isDouble || bound.getType().is(QORL::DOUBLE);
        const type_t boundType = type_t::createPrimitive(doubleBound ? QORL::DOUBLE : QORL::INT);
        bound = expression_t::createBinary(negated ? QORL::MINUS : QORL::PLUS, bound, term, position_t{}, boundType);
        return;
    }
    if (type.is(QORL::STRING)) {
        throw Bug("A string cannot bound a clock constraint: " + term.toString());
    }
    switch (term.getKind()) {
    case QORL::PLUS:
        add(term[0], negated);
        add(term[1], negated);
        return;
    case QORL::MINUS:
        add(term[0], negated);
        add(term[1], !negated);
        return;
    default: (negated ? clockI : clockJ) = term; return;
    }
}

void Compiler::emitClockComparison(const expression_t& e, position_t position)
{
    const kind_t kind = e.getKind();
    if (!isOrdering(kind) && kind != QORL::EQ) {
        throw Bug("Cannot normalise " + e.toString());
    }
    ClockDifference d;
    d.add(e[0], true);
    d.add(e[1], false);
    switch (kind) {
    case QORL::LT:
    case QORL::LE: emitClockConstraint(d.clockI, d.clockJ, false, d.bound, isStrict(kind)); return;
    case QORL::GT:
    case QORL::GE: emitClockConstraint(d.clockJ, d.clockI, true, d.bound, isStrict(kind)); return;
    default:
        emitClockConstraint(d.clockI, d.clockJ, false, d.bound, false);
        emitClockConstraint(d.clockJ, d.clockI, true, d.bound, false);
        program->emit0(position, Opcode::and_);
        return;
    }
}

void Compiler::emitClockConstraint(const expression_t& i, const expression_t& j, bool negateBound,
                                   const expression_t& bound, bool strict)
{
    Program& code = *program;
    const position_t none{};
    for (const expression_t* clock : {&i, &j}) {
        if (clock->empty()) {
            code.emit1(none, Opcode::push, 0);
        } else {
            emitValue(*clock);
        }
    }
    Opcode opcode = Opcode::cexpr;
    if (bound.empty()) {
        code.emit1(none, Opcode::push, 0);
    } else if (bound.getType().is(QORL::DOUBLE)) {
        emitDouble(bound, true);
        if (negateBound) {
            code.emit0(none, Opcode::doubleNeg);
        }
        opcode = Opcode::cdexpr;
    } else {
        emitValue(bound);
        if (negateBound) {
            code.emit0(none, Opcode::uminus);
        }
    }
    code.emit1(none, opcode, strict ? 1 : 0);
}

std::shared_ptr<Expression> Compiler::compileClockConstraint(const expression_t& e)
{
    std::shared_ptr<Expression> result = buildClockConstraint(e);
    positionFormula(result, e, nullptr);
    return result;
}

std::shared_ptr<Expression> Compiler::buildClockConstraint(const expression_t& e)
{
    const kind_t kind = e.getKind();
    if (kind == QORL::EQ) {
        if (e.getType().is(QORL::INVARIANT_WR)) {
            recordRate(e);
            return getConstantExpression(1);
        }
        const expression_t both =
            expression_t::createBinary(QORL::AND, comparison(QORL::LE, e, e[0], e[1]),
                                       comparison(QORL::GE, e, e[0], e[1]), e.getPosition(), e.getType());
        return compileFormula(both, nullptr);
    }
    if (kind == QORL::NEQ) {
        const expression_t either =
            expression_t::createBinary(QORL::OR, comparison(QORL::LT, e, e[0], e[1]),
                                       comparison(QORL::GT, e, e[0], e[1]), e.getPosition(), e.getType());
        return compileFormula(either, nullptr);
    }
    if (!isOrdering(kind)) {
        throw Bug("Cannot normalise constraint of this kind");
    }

    ClockDifference d;
    d.add(e[0], true);
    d.add(e[1], false);
    if (kind == QORL::GE || kind == QORL::GT) {
        // a >= b + c reads b - a <= -c.
        std::swap(d.clockI, d.clockJ);
        if (!d.bound.empty()) {
            d.bound = expression_t::createUnary(QORL::UNARY_MINUS, d.bound, d.bound.getPosition(), d.bound.getType());
        }
    }
    const bool strict = isStrict(kind);
    ExpressionAnalyser::indexrange_t reads;
    const auto clockPart = [&](const expression_t& clock, ExpressionAnalyser::indexrange_t& cells) {
        if (clock.empty()) {
            return getConstantExpression(0);
        }
        cells = analyser->getCells(clock);
        analyser->collectReads(clock, reads);
        uniteRanges(reads, cells);
        return compileStateExpression(clock, false);
    };
    ExpressionAnalyser::indexrange_t cellsI;
    ExpressionAnalyser::indexrange_t cellsJ;
    std::shared_ptr<Expression> left = clockPart(d.clockI, cellsI);
    std::shared_ptr<Expression> right = clockPart(d.clockJ, cellsJ);

    std::shared_ptr<Expression> bound;
    ClockConstraint::BoundRange range{0, 0};
    if (d.bound.empty()) {
        bound = getConstantExpression(0);
    } else if (d.bound.getType().is(QORL::DOUBLE)) {
        bound = compileStateExpression(d.bound, true);
        auto compared =
            std::make_shared<DoubleClockExpr>(std::move(left), std::move(right), std::move(bound), strict, false);
        compared->sideClocks = intersection(unitedRanges(cellsI, cellsJ), system->layout().clockIndices);
        // A bound over variables only (a double, an array cell, a function of them) stays put
        // while time passes, so the concrete engines compute its window in one step; one that
        // reads a clock changes with the delay and needs step-wise integration.
        compared->steadyBound = !mayReadClock(*analyser, system->layout().clockIndices, d.bound);
        return compared;
    } else {
        bound = compileStateExpression(d.bound, false);
        ExpressionAnalyser::range_t boundRange{1, 0};
        try {
            boundRange = analyser->getRange(d.bound);
        } catch (const UndefinedRangeException&) {
            // Left inverted: a bound the analysis cannot bound is refused below, at the comparison.
        }
        analyser->collectReads(d.bound, reads);
        uniteRanges(reads, analyser->getCells(d.bound));
        // An inverted range bounds nothing the analysis can vouch for: refused like a wide one.
        if (boundRange.low > boundRange.high || boundRange.low < -maximalBound || boundRange.high > maximalBound) {
            throw CompileError(outOfRangeClockConstraint, e.getPosition());
        }
        range = {boundRange.low, boundRange.high};
    }
    std::vector<ClockConstraint> terms;
    terms.emplace_back(std::move(left), std::move(right), std::move(bound), strict, system->getClocks(cellsI),
                       system->getClocks(cellsJ), range, std::move(reads));
    return std::make_shared<ClockExpr>(terms);
}

void Compiler::recordRate(const expression_t& e)
{
    // x' == r or r == x': the side typed as a rate names the clock.
    const bool rateLeft = e[0].getType().getKind() == QORL::RATE;
    const expression_t& clock = (rateLeft ? e[0] : e[1])[0];
    const expression_t& rate = rateLeft ? e[1] : e[0];
    if (e.getType().is(QORL::COST) || clock.getType().is(QORL::COST)) {
        // The cost rate was taken out of the invariant by the type checker.
        return;
    }
    if (currentLocation == nullptr) {
        throw Bug("Rate equation outside a location's invariant: " + e.toString());
    }
    currentLocation->addRate(compileStateExpression(clock, false), compileStateExpression(rate, true));
    if (rate.usesFP() || rate.usesClock() || rate.usesHybrid()) {
        system->compilerFeatures().fpClockRates = true;
    }
}
