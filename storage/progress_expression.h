// ProgressExpression: a guarded progress measure of the sweep-line search as one expression.
// Where the guard does not hold the measure is minus infinity (-1073741823), which every
// progress value dominates.
#pragma once

#include "model/expression.h"

#include <memory>

namespace storage {

class ProgressExpression : public TrivialExpression
{
public:
    static constexpr int32_t MINUS_INFINITY = -1073741823;

    ProgressExpression(std::shared_ptr<Expression> guard, std::shared_ptr<Expression> measure)
        : guard(std::move(guard)), measure(std::move(measure))
    {
    }

    // The guard's visit, then the measure's.
    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(EvaluationContext& context) override;
    // "Progress(" guard ", " measure ")".
    std::ostream& print(std::ostream& os) const override;

    const std::shared_ptr<Expression> guard;
    const std::shared_ptr<Expression> measure;
};

}  // namespace storage
