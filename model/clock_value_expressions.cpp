// Sup and inf of clocks on symbolic and concrete states, and value-clock formulas.
#include "model/clock_value_expressions.h"

#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/visitors.h"

#include <cmath>
#include <cstdint>
#include <ostream>

namespace {

constexpr int32_t rawInfinity = 0x7ffffffe;

}  // namespace

int32_t attainedRawBound(double c) noexcept
{
    // Clock values beyond the bound range (very long runs, infinities) would overflow
    // 2 x c + 1 in 32 bits; they count as no bound.
    if (std::isnan(c) || c >= 1073741823.0) {
        return rawInfinity;
    }
    if (c < -1073741824.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(2 * static_cast<int64_t>(c) + 1);
}

ClockSupExpr::ClockSupExpr(std::shared_ptr<Expression> value, ExpressionAnalyser::indexrange_t clocks)
    : value(std::move(value)), clocks(std::move(clocks))
{
    kind = ExpressionKind::ClockSupExpr;
    trivial = false;
    convex = true;
    clockConstraint = true;
}

void ClockSupExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitClockSupExpr(*this);
}

std::shared_ptr<Expression> ClockSupExpr::negate(const std::shared_ptr<Expression>&)
{
    throw Bug("ClockSupExpr cannot be negated.");
}

int32_t ClockSupExpr::evaluate(EvaluationContext& context)
{
    const auto clock = static_cast<uint32_t>(value->evaluate(context));
    if (SymbolicState* state = context.getSymbolicState()) {
        return state->zone.maxUpperRaw(clock);
    }
    return attainedRawBound(std::ceil(context.getClockValue(clock, &position)));
}

std::ostream& ClockSupExpr::print(std::ostream& os) const
{
    return value->print(os);
}

void ClockInfExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitClockInfExpr(*this);
}

int32_t ClockInfExpr::evaluate(EvaluationContext& context)
{
    const auto clock = static_cast<uint32_t>(value->evaluate(context));
    if (SymbolicState* state = context.getSymbolicState()) {
        // The weakest lower bound is kept as a bound on 0 - x: negate the bound, keep the
        // strictness bit; wrapping leaves the 0x80000000 of an empty federation as it is.
        const auto raw = static_cast<uint32_t>(state->zone.maxLowerRaw(clock));
        return static_cast<int32_t>((0u - (raw & ~1u)) | (raw & 1u));
    }
    return attainedRawBound(std::floor(context.getClockValue(clock, &position)));
}

ValueClockExpr::ValueClockExpr(std::shared_ptr<Expression> inner) : inner(std::move(inner))
{
    kind = ExpressionKind::ValueClockExpr;
    trivial = false;
    convex = false;
    clockConstraint = false;
}

void ValueClockExpr::accept(ExpressionVisitor& visitor)
{
    inner->accept(visitor);
}

std::shared_ptr<Expression> ValueClockExpr::negate(const std::shared_ptr<Expression>&)
{
    return std::make_shared<ValueClockExpr>(negation(inner));
}

int32_t ValueClockExpr::evaluate(EvaluationContext& context)
{
    DynamicEvalContext* dynamic = DynamicEvalContext::find(context);
    if (dynamic != nullptr) {
        dynamic->resetDelay();
    }
    // Any other context (a run's goal, an observed extremum) just asks for the value now.
    const int32_t result = inner->evaluate(context);
    if (dynamic != nullptr) {
        dynamic->noteCandidate();
    }
    context.doubleResult = static_cast<double>(result);
    return result;
}

std::ostream& ValueClockExpr::print(std::ostream& os) const
{
    return inner->print(os);
}
