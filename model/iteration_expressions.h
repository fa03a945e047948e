// Expressions that iterate over the instances of dynamic processes.
// - ForeachExpr: evaluates its body for the one instance chosen by setVal, which the
//   statistical engines call for each live instance of the template; one evaluation per
//   setVal.
// - DynamicSumExpression: sums its body (a ValueClockExpr, leaving its value in
//   doubleResult) over every live dynamic instance, on a DynamicEvalContext.
// Both reach the instance through a loop variable that the system owns.
#pragma once

#include "model/expression.h"

#include <memory>
#include <string>

class ForeachExpr : public Expression
{
public:
    // The body's source text; what print writes.
    std::string text;
    // The process number chosen by setVal; -1 when none is chosen.
    int32_t current = -1;
    Variable* variable;
    int32_t templateIndex;
    std::shared_ptr<Expression> body;

    ForeachExpr(std::string text, Variable* variable, int32_t templateIndex, std::shared_ptr<Expression> body);

    void accept(ExpressionVisitor&) override {}
    std::shared_ptr<Expression> negate() override { return shared_from_this(); }
    // Returns 1; the body's value is left in doubleResult. Bug without a preceding setVal.
    int32_t evaluate(EvaluationContext& context) override;
    bool isIterator() const override { return true; }
    void setVal(int32_t value) override { current = value; }
    Variable* getVariable() override { return variable; }
    int32_t getTemplateIndex() override { return templateIndex; }
    std::ostream& print(std::ostream& os) const override;
};

class DynamicSumExpression : public Expression
{
public:
    std::shared_ptr<Expression> body;
    Variable* variable;

    DynamicSumExpression(std::shared_ptr<Expression> body, Variable* variable);

    void accept(ExpressionVisitor&) override {}
    std::shared_ptr<Expression> negate() override;
    // The sum is left in doubleResult; returns it truncated (INT32_MIN when out of range).
    // Bug on a context that is not a DynamicEvalContext.
    int32_t evaluate(EvaluationContext& context) override;
    bool isConstant() const override { return false; }
    std::ostream& print(std::ostream& os) const override;
};
