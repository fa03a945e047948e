// Expressions that turn clocks into values instead of constraining them.
// - ClockSupExpr / ClockInfExpr: how large / how small clock `value` can be, as a raw bound
//   in the zone library's encoding (2c + 1 attained, 2c not attained): from the zone of a
//   symbolic state, or from the clock value of a concrete one.
// - ValueClockExpr: a formula used as a value during concrete runs; evaluated on a
//   DynamicEvalContext, it also records when the formula's truth may change.
#pragma once

#include "model/expression.h"
#include "model/expression_analyser.h"

#include <memory>

class ClockSupExpr : public Expression
{
public:
    // Evaluates to the number of the clock asked about.
    std::shared_ptr<Expression> value;
    // Every clock number value can evaluate to.
    ExpressionAnalyser::indexrange_t clocks;

    ClockSupExpr(std::shared_ptr<Expression> value, ExpressionAnalyser::indexrange_t clocks);

    const ExpressionAnalyser::indexrange_t& getClocks() const noexcept { return clocks; }

    void accept(ExpressionVisitor& visitor) override;
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};

class ClockInfExpr final : public ClockSupExpr
{
public:
    ClockInfExpr(std::shared_ptr<Expression> value, ExpressionAnalyser::indexrange_t clocks)
        : ClockSupExpr(std::move(value), std::move(clocks))
    {
        kind = ExpressionKind::ClockInfExpr;
    }

    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(EvaluationContext& context) override;
};

class ValueClockExpr final : public Expression
{
public:
    std::shared_ptr<Expression> inner;

    explicit ValueClockExpr(std::shared_ptr<Expression> inner);

    void accept(ExpressionVisitor& visitor) override;
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    // The formula's value, also left in doubleResult; on a DynamicEvalContext the delay at
    // which it may change is noted too.
    int32_t evaluate(EvaluationContext& context) override;
    bool isIterator() const override { return inner->isIterator(); }
    void setVal(int32_t value) override { inner->setVal(value); }
    Variable* getVariable() override { return inner->getVariable(); }
    int32_t getTemplateIndex() override { return inner->getTemplateIndex(); }
    std::ostream& print(std::ostream& os) const override;
};

// 2 x c + 1 for the whole clock value c, saturated to the raw bound range: 0x7ffffffe
// (infinite) above, and for NaN; INT32_MIN below.
int32_t attainedRawBound(double c) noexcept;
