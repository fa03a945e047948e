// IncrementVariable: adds one to a variable each time it is evaluated. The system appends
// one over "#depth" to the after-update, so that the counter grows with every transition.
// Visitors see the variable (as read), not the counter.
#pragma once

#include "model/expression.h"
#include "model/variable.h"

#include <memory>

class IncrementVariable final : public TrivialExpression
{
public:
    std::shared_ptr<Variable> variable;

    explicit IncrementVariable(std::shared_ptr<Variable> variable) : variable(std::move(variable))
    {
        kind = ExpressionKind::IncrementVariable;
    }

    void accept(ExpressionVisitor& visitor) override { variable->accept(visitor); }
    // Returns 0; a refused write (range) is ignored.
    int32_t evaluate(EvaluationContext& context) override
    {
        variable->increment(context, 1);
        return 0;
    }
    std::ostream& print(std::ostream& os) const override { return variable->print(os); }
};
