// Evaluation, negation, printing and visiting of the clock-constraint expressions, and the
// conjunction builder.
#include "model/clock_expressions.h"

#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/visitors.h"
#include "zones/internal/small_buffer.h"

#include <ostream>

namespace {

// Sets the three flags of a clock-constraint kind.
void setFlags(Expression& e, bool trivial, bool convex)
{
    e.trivial = trivial;
    e.convex = convex;
    e.clockConstraint = true;
}

}  // namespace

ClockConstraint::ClockConstraint(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right,
                                 std::shared_ptr<Expression> bound, bool strict,
                                 ExpressionAnalyser::indexrange_t leftClocks,
                                 ExpressionAnalyser::indexrange_t rightClocks, BoundRange boundRange,
                                 ExpressionAnalyser::indexrange_t reads)
    : left(std::move(left)),
      right(std::move(right)),
      bound(std::move(bound)),
      strict(strict),
      leftClocks(std::move(leftClocks)),
      rightClocks(std::move(rightClocks)),
      boundRange(boundRange),
      reads(std::move(reads))
{
}

ClockConstraint ClockConstraint::negated() const
{
    // x_i - x_j < c fails exactly where x_j - x_i <= -c holds.
    auto negatedBound = std::make_shared<Product>(std::make_shared<Constant>(-1), bound);
    return ClockConstraint(right, left, std::move(negatedBound), !strict, rightClocks, leftClocks,
                           BoundRange{-boundRange.high, -boundRange.low}, reads);
}

void ClockConstraint::print(std::ostream& os) const
{
    left->print(os);
    os << " - ";
    right->print(os);
    os << (strict ? " < " : " <= ");
    bound->print(os);
}

ClockExpr::ClockExpr(const std::vector<ClockConstraint>& terms) : terms(terms)
{
    setFlags(*this, false, true);
}

void ClockExpr::append(const ClockExpr& other)
{
    terms.insert(terms.end(), other.terms.begin(), other.terms.end());
}

void ClockExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitClockExpr(*this);
}

std::shared_ptr<Expression> ClockExpr::negate(const std::shared_ptr<Expression>&)
{
    if (terms.empty()) {
        return std::make_shared<Constant>(0);
    }
    std::shared_ptr<Expression> result = std::make_shared<ClockExpr>(std::vector{terms.front().negated()});
    for (size_t k = 1; k < terms.size(); ++k) {
        result =
            std::make_shared<OrExpr>(std::move(result), std::make_shared<ClockExpr>(std::vector{terms[k].negated()}));
    }
    return result;
}

int32_t ClockExpr::evaluate(EvaluationContext& context)
{
    dbm::internal::small_buffer<dbm::clock_constraint_t, 16> constraints(terms.size());
    for (size_t k = 0; k < terms.size(); ++k) {
        const ClockConstraint& term = terms[k];
        const auto i = static_cast<uint32_t>(term.left->evaluate(context));
        const auto j = static_cast<uint32_t>(term.right->evaluate(context));
        const auto bound = static_cast<uint32_t>(term.bound->evaluate(context));
        const uint32_t raw = 2u * bound + (term.strict ? 0u : 1u);
        constraints[k] = dbm::clock_constraint_t{i, j, static_cast<int32_t>(raw)};
    }
    return context.tighten(constraints.data(), terms.size()) ? 1 : 0;
}

std::ostream& ClockExpr::print(std::ostream& os) const
{
    for (size_t k = 0; k < terms.size(); ++k) {
        os << (k == 0 ? "(" : " && (");
        terms[k].print(os);
        os << ")";
    }
    return os;
}

DoubleClockExpr::DoubleClockExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right,
                                 std::shared_ptr<Expression> bound, bool strict, bool negateBound)
    : left(std::move(left)), right(std::move(right)), bound(std::move(bound)), strict(strict), negateBound(negateBound)
{
    setFlags(*this, false, true);
}

void DoubleClockExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitDoubleClockExpr(*this);
}

std::shared_ptr<Expression> DoubleClockExpr::negate(const std::shared_ptr<Expression>&)
{
    auto negated = std::make_shared<DoubleClockExpr>(right, left, bound, !strict, !negateBound);
    negated->sideClocks = sideClocks;
    return negated;
}

int32_t DoubleClockExpr::evaluate(EvaluationContext& context)
{
    const auto i = static_cast<uint32_t>(left->evaluate(context));
    const auto j = static_cast<uint32_t>(right->evaluate(context));
    bound->evaluate(context);
    const double value = negateBound ? -context.doubleResult : context.doubleResult;
    return context.tightenDouble(i, j, strict, &position, value) ? 1 : 0;
}

bool DoubleClockExpr::isSimpleInvariant() const
{
    return bound->isConstant();
}

std::ostream& DoubleClockExpr::print(std::ostream& os) const
{
    left->print(os);
    os << " - ";
    right->print(os);
    os << (strict ? " < " : " <= ") << (negateBound ? "-" : "");
    return bound->print(os);
}

AndExpr::AndExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right)
    : left(std::move(left)), right(std::move(right))
{
    setFlags(*this, this->left->trivial && this->right->trivial, this->left->convex && this->right->convex);
}

void AndExpr::accept(ExpressionVisitor& visitor)
{
    left->accept(visitor);
    right->accept(visitor);
    visitor.visitAndExpr(*this);
}

std::shared_ptr<Expression> AndExpr::negate(const std::shared_ptr<Expression>&)
{
    return std::make_shared<OrExpr>(negation(left), negation(right));
}

int32_t AndExpr::evaluate(EvaluationContext& context)
{
    if (left->evaluate(context) == 0) {
        return 0;
    }
    return right->evaluate(context) != 0 ? 1 : 0;
}

bool AndExpr::isSimpleInvariant() const
{
    return left->isSimpleInvariant() && right->isSimpleInvariant();
}

std::ostream& AndExpr::print(std::ostream& os) const
{
    os << "(";
    left->print(os);
    os << ") && (";
    right->print(os);
    return os << ")";
}

OrExpr::OrExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right)
    : left(std::move(left)), right(std::move(right))
{
    // A trivial left side leaves the right side's zone alone; the converse is not marked.
    setFlags(*this, this->left->trivial && this->right->trivial, this->left->trivial && this->right->convex);
}

void OrExpr::accept(ExpressionVisitor& visitor)
{
    left->accept(visitor);
    right->accept(visitor);
    visitor.visitOrExpr(*this);
}

std::shared_ptr<Expression> OrExpr::negate(const std::shared_ptr<Expression>&)
{
    return makeAnd(negation(left), negation(right));
}

int32_t OrExpr::evaluate(EvaluationContext& context)
{
    const auto either = [&context](Expression& first, Expression& second) {
        return first.evaluate(context) != 0 || second.evaluate(context) != 0 ? 1 : 0;
    };
    if (left->trivial) {
        return either(*left, *right);
    }
    if (right->trivial) {
        return either(*right, *left);
    }
    SymbolicState* state = context.getSymbolicState();
    if (state == nullptr) {
        return either(*left, *right);
    }
    // Both sides start from the same zone; the copy shares its body.
    const dbm::fed_t start = state->zone;
    if (left->evaluate(context) == 0) {
        state->zone = start;
        return right->evaluate(context);
    }
    dbm::fed_t leftPart = start;
    leftPart.swap(state->zone);
    if (right->evaluate(context) != 0) {
        state->zone.addFed(leftPart);
    } else {
        state->zone.swap(leftPart);
    }
    return 1;
}

std::ostream& OrExpr::print(std::ostream& os) const
{
    left->print(os);
    os << " || ";
    return right->print(os);
}

SumExpr::SumExpr()
{
    trivial = true;
    convex = true;
    clockConstraint = false;
}

void SumExpr::add(std::shared_ptr<Expression> term)
{
    if (trivial) {
        convex = term->convex;
        trivial = term->trivial;
    } else {
        convex = false;
    }
    terms.push_front(std::move(term));
}

void SumExpr::accept(ExpressionVisitor& visitor)
{
    for (const std::shared_ptr<Expression>& term : terms) {
        term->accept(visitor);
    }
    visitor.visitSumExpr(*this);
}

std::shared_ptr<Expression> SumExpr::negate(const std::shared_ptr<Expression>&)
{
    throw Bug("SumExpr cannot be negated.");
}

int32_t SumExpr::evaluate(EvaluationContext& context)
{
    uint32_t sum = 0;
    for (const std::shared_ptr<Expression>& term : terms) {
        sum += static_cast<uint32_t>(term->evaluate(context));
    }
    return static_cast<int32_t>(sum);
}

std::ostream& SumExpr::print(std::ostream& os) const
{
    os << "sum(";
    for (const std::shared_ptr<Expression>& term : terms) {
        term->print(os);
        os << ", ";
    }
    return os << ")";
}

std::shared_ptr<Expression> makeAnd(const std::shared_ptr<Expression>& a, const std::shared_ptr<Expression>& b)
{
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    const auto* left = dynamic_cast<const ClockExpr*>(a.get());
    const auto* right = dynamic_cast<const ClockExpr*>(b.get());
    if (left != nullptr && right != nullptr) {
        auto merged = std::make_shared<ClockExpr>(left->terms);
        merged->trivial = left->trivial;
        merged->convex = left->convex;
        merged->clockConstraint = left->clockConstraint;
        merged->position = left->position;
        merged->append(*right);
        return merged;
    }
    return std::make_shared<AndExpr>(a, b);
}
