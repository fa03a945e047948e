// The five basic expression kinds: integer and double constants, negation, the comma
// expression and the product. Their constructors refuse clock constraints (non-trivial
// operands) with Bug.
#pragma once

#include "model/expression.h"

class Constant final : public TrivialExpression
{
public:
    int32_t value;

    explicit Constant(int32_t value) : value(value) { kind = ExpressionKind::Constant; }

    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(EvaluationContext&) override { return value; }
    bool isConstant() const override { return true; }
    bool isSimpleInvariant() const override { return true; }
    std::ostream& print(std::ostream& os) const override;
};

// Returns 0 and leaves its value in the context's doubleResult; no visitor sees it.
class DoubleConstant final : public TrivialExpression
{
public:
    double value;

    explicit DoubleConstant(double value) : value(value) { kind = ExpressionKind::DoubleConstant; }

    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override;
    bool isConstant() const override { return true; }
    bool isSimpleInvariant() const override { return true; }
    std::ostream& print(std::ostream& os) const override;
};

class NotExpression final : public TrivialExpression
{
public:
    std::shared_ptr<Expression> operand;

    explicit NotExpression(std::shared_ptr<Expression> operand);

    void accept(ExpressionVisitor& visitor) override;
    // The operand itself: negating a negation undoes it.
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override { return operand; }
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};

// Evaluates first, then second, and yields second's value.
class CommaExpression final : public TrivialExpression
{
public:
    std::shared_ptr<Expression> first;
    std::shared_ptr<Expression> second;

    CommaExpression(std::shared_ptr<Expression> first, std::shared_ptr<Expression> second);

    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};

// left × right in int32, wrapping modulo 2^32.
class Product final : public TrivialExpression
{
public:
    std::shared_ptr<Expression> left;
    std::shared_ptr<Expression> right;

    Product(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right);

    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};
