// The value of an observed expression (of an expectation or a simulate query) as a double:
// the double result its evaluation leaves in the context, or, for an expression that leaves
// none (integer code leaves the double result NaN), its integer result.
#pragma once

#include "model/evaluation_context.h"
#include "model/expression.h"

#include <cmath>
#include <cstdint>
#include <limits>

struct ObservedValue
{
    double value;
    // Taken from the integer result.
    bool integral;
};

inline ObservedValue evaluateObserved(Expression& expression, EvaluationContext& context)
{
    context.doubleResult = std::numeric_limits<double>::quiet_NaN();
    const int32_t result = expression.evaluate(context);
    if (std::isnan(context.doubleResult)) {
        return {static_cast<double>(result), true};
    }
    return {context.doubleResult, false};
}
