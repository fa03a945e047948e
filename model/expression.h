// Expression: every guard, invariant, update, rate and query predicate of a compiled
// system. Expressions are immutable once built, shared by std::shared_ptr (created with
// make_shared: negation hands out shared_from_this(); only the cells of a static integer
// array, which share their array's block (System::openCellBlock) and are never negated,
// have none of their own), and evaluated on an EvaluationContext. evaluate returns an
// int32; an expression whose value is a double leaves it in EvaluationContext::doubleResult
// and returns something else (0 for a DoubleConstant).
#pragma once

#include "modeldoc/position.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

class EvaluationContext;
class ExpressionVisitor;
class Variable;

class Expression : public std::enable_shared_from_this<Expression>
{
public:
    // Clear for clock constraints that restrict the clock part of a state.
    bool trivial = true;
    // Read as a clock constraint, a conjunction of difference constraints.
    bool convex = true;
    bool clockConstraint = false;
    // Source range of the parsed expression; stamped by the compiler after building.
    QORL::position_t position;

    Expression() = default;
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    virtual ~Expression() = default;

    virtual void accept(ExpressionVisitor& visitor) = 0;
    // The logical negation.
    virtual std::shared_ptr<Expression> negate() = 0;
    virtual int32_t evaluate(EvaluationContext& context) = 0;
    virtual bool isConstant() const { return false; }
    // Used as an invariant, bounds clocks by constants only.
    virtual bool isSimpleInvariant() const { return false; }
    virtual bool involvesClocks() const { return clockConstraint; }
    // The three operations below serve iteration over dynamic processes; they raise Bug on
    // every other kind.
    virtual bool isIterator() const { return false; }
    virtual void setVal(int32_t value);
    virtual Variable* getVariable();
    virtual int32_t getTemplateIndex();
    virtual std::ostream& print(std::ostream& os) const = 0;

    // The text print writes.
    std::string toString() const;
};

// Base of the kinds whose evaluation does not restrict clocks; their negation is a
// NotExpression over themselves.
class TrivialExpression : public Expression
{
public:
    std::shared_ptr<Expression> negate() override;
};

// Raises Bug unless the expression is trivial; what names the constructor's complaint.
void requireTrivial(const Expression& expression, const char* what);
