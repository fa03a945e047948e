// Expressions that iterate over the instances of dynamic processes.
// - ForeachExpr: evaluates its body for the one instance chosen by setVal, which the
//   statistical engines call for each live instance of the template; one evaluation per
//   setVal. Evaluated with no instance chosen (a checked predicate), it holds when the body
//   holds for every live instance of its template.
// - DynamicSumExpression: sums its body (a ValueClockExpr, leaving its value in
//   doubleResult) over the live instances of its template; on a DynamicEvalContext it also
//   records when a summand may change.
// Both reach the instance through a loop variable that the system owns; both need a context
// over a concrete state, as instances exist only there.
#pragma once

#include "model/expression.h"

#include <memory>
#include <string>

class ForeachExpr final : public Expression
{
public:
    // The body's source text; what print writes.
    std::string text;
    // The process number chosen by setVal; -1 when none is chosen.
    int32_t current = -1;
    Variable* variable;
    int32_t templateIndex;
    std::shared_ptr<Expression> body;
    // Set in the negation: as a predicate, some live instance fails the body.
    bool negated = false;

    ForeachExpr(std::string text, Variable* variable, int32_t templateIndex, std::shared_ptr<Expression> body);

    void accept(ExpressionVisitor&) override {}
    // The same iteration with the predicate negated; a chosen instance's value is unchanged.
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    // With an instance chosen by setVal: returns 1 and leaves the body's value in
    // doubleResult, and the choice is used up. Without: the predicate over every live
    // instance (1 or 0, also in doubleResult).
    int32_t evaluate(EvaluationContext& context) override;
    bool isIterator() const override { return true; }
    void setVal(int32_t value) override { current = value; }
    Variable* getVariable() override { return variable; }
    int32_t getTemplateIndex() override { return templateIndex; }
    std::ostream& print(std::ostream& os) const override;
};

class DynamicSumExpression final : public Expression
{
public:
    std::shared_ptr<Expression> body;
    Variable* variable;
    // The dynamic template whose instances are summed; -1 sums over every dynamic process.
    int32_t templateIndex;

    DynamicSumExpression(std::shared_ptr<Expression> body, Variable* variable, int32_t templateIndex = -1);

    void accept(ExpressionVisitor&) override {}
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    // The sum is left in doubleResult; returns it truncated (INT32_MIN when out of range).
    // Off a DynamicEvalContext the summands are evaluated as they are now, on a plain
    // context over the same state (a delay context would narrow one interval for all).
    int32_t evaluate(EvaluationContext& context) override;
    bool isConstant() const override { return false; }
    std::ostream& print(std::ostream& os) const override;
};
