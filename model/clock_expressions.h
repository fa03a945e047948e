// Clock-constraint expressions: guards, invariants and formulas that compare clocks.
// Evaluating one restricts the clock part behind the context (a zone shrinks, clock values
// are checked) and returns non-zero when something is left.
//
// ClockExpr is a conjunction of difference constraints x_i - x_j < c or <= c whose clocks
// and bound are expressions; it builds all its constraints on the stack and hands them to
// the context in one tighten call. makeAnd merges conjunctions of ClockExprs into one.
// Raw bounds are the zone library's: 2c + 1 for <=, 2c for <, computed with wrapping
// (the compiler keeps bounds within +-1073741822, so twice any bound fits).
#pragma once

#include "model/expression.h"
#include "model/expression_analyser.h"

#include <cstdint>
#include <forward_list>
#include <memory>
#include <vector>

// One term x_left - x_right < bound (strict) or <= bound, with what the compiler's range
// analysis knows about it. Copies share the expressions.
struct ClockConstraint
{
    struct BoundRange
    {
        int32_t low;
        int32_t high;
    };

    std::shared_ptr<Expression> left;
    std::shared_ptr<Expression> right;
    std::shared_ptr<Expression> bound;
    bool strict;
    ExpressionAnalyser::indexrange_t leftClocks;
    ExpressionAnalyser::indexrange_t rightClocks;
    BoundRange boundRange;
    // Variable indices the three expressions read.
    ExpressionAnalyser::indexrange_t reads;

    ClockConstraint(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right,
                    std::shared_ptr<Expression> bound, bool strict, ExpressionAnalyser::indexrange_t leftClocks,
                    ExpressionAnalyser::indexrange_t rightClocks, BoundRange boundRange,
                    ExpressionAnalyser::indexrange_t reads);

    // x_right - x_left with the opposite strictness and bound (-1) * bound.
    ClockConstraint negated() const;
    void print(std::ostream& os) const;
};

class ClockExpr final : public Expression
{
public:
    std::vector<ClockConstraint> terms;

    explicit ClockExpr(const std::vector<ClockConstraint>& terms);

    void append(const ClockExpr& other);
    const std::vector<ClockConstraint>& getTerms() const { return terms; }

    void accept(ExpressionVisitor& visitor) override;
    // One term: its negation; more: the left-nested OrExpr chain of the negated terms;
    // none: the constant 0 (the empty conjunction is true).
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    // One tighten call with every term.
    int32_t evaluate(EvaluationContext& context) override;
    bool isSimpleInvariant() const override { return true; }
    std::ostream& print(std::ostream& os) const override;
};

// One difference constraint with a double bound: x_left - x_right < v (or <=), v the
// bound's double value, negated when negateBound is set. Symbolic contexts refuse it.
class DoubleClockExpr final : public Expression
{
public:
    std::shared_ptr<Expression> left;
    std::shared_ptr<Expression> right;
    std::shared_ptr<Expression> bound;
    bool strict;
    bool negateBound;
    // Variable indices of every clock the two sides may name: all elements an index that
    // may vary reaches. Filled by the compiler; empty for sides that name no clock.
    ExpressionAnalyser::indexrange_t sideClocks;
    // The bound reads no clock, so it keeps its value while time passes: the constraint's
    // delay window is exact, as for a constant. Set by the compiler.
    bool steadyBound = false;

    DoubleClockExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right,
                    std::shared_ptr<Expression> bound, bool strict, bool negateBound);

    void accept(ExpressionVisitor& visitor) override;
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    int32_t evaluate(EvaluationContext& context) override;
    bool isSimpleInvariant() const override;
    bool involvesClocks() const override { return true; }
    std::ostream& print(std::ostream& os) const override;
};

// left, then right unless left gave 0. A chain of AndExprs down the left side (as a long
// conjunction compiles) is evaluated, negated, printed, visited and freed in loops.
class AndExpr final : public Expression
{
public:
    std::shared_ptr<Expression> left;
    std::shared_ptr<Expression> right;

    AndExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right);
    // Frees a chain of links on its left one link at a time (chains can be very long).
    ~AndExpr() override;

    void accept(ExpressionVisitor& visitor) override;
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    int32_t evaluate(EvaluationContext& context) override;
    bool isSimpleInvariant() const override;
    std::ostream& print(std::ostream& os) const override;
};

// The union: on a symbolic state both operands start from the same zone and the zone left
// is the union of what each leaves. A trivial operand is evaluated first and
// short-circuits; otherwise the starting zone is kept as a shared copy, not copied. A chain
// down the left side is handled in loops, as for AndExpr.
class OrExpr final : public Expression
{
public:
    std::shared_ptr<Expression> left;
    std::shared_ptr<Expression> right;

    OrExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right);
    // Frees a chain of links on its left one link at a time (chains can be very long).
    ~OrExpr() override;

    void accept(ExpressionVisitor& visitor) override;
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};

// The sum of its terms (wrapping), most recently added first; clock terms restrict the
// clock part for the terms after them.
class SumExpr final : public Expression
{
public:
    std::forward_list<std::shared_ptr<Expression>> terms;

    SumExpr();

    void add(std::shared_ptr<Expression> term);

    void accept(ExpressionVisitor& visitor) override;
    // Bug: a count has no negation.
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};

// The conjunction of a and b (either may be null): two ClockExprs merge into a new one
// with a's terms then b's; anything else becomes an AndExpr. Neither operand changes.
std::shared_ptr<Expression> makeAnd(const std::shared_ptr<Expression>& a, const std::shared_ptr<Expression>& b);
// As makeAnd, but a ClockExpr a that nothing else holds takes b's terms in place, so that a
// conjunction grown term by term costs no more than its length.
std::shared_ptr<Expression> conjoin(std::shared_ptr<Expression> a, const std::shared_ptr<Expression>& b);
