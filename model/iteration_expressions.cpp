// ForeachExpr and DynamicSumExpression.
#include "model/iteration_expressions.h"

#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/system.h"
#include "model/variable.h"

#include <cmath>
#include <limits>
#include <ostream>

ForeachExpr::ForeachExpr(std::string text, Variable* variable, int32_t templateIndex, std::shared_ptr<Expression> body)
    : text(std::move(text)), variable(variable), templateIndex(templateIndex), body(std::move(body))
{
    trivial = false;
    convex = false;
    clockConstraint = false;
}

int32_t ForeachExpr::evaluate(EvaluationContext& context)
{
    if (current < 0) {
        throw Bug("Evaluate called before setVal");
    }
    context.doubleResult = std::numeric_limits<double>::quiet_NaN();
    variable->setValue(context, current);
    const int32_t result = body->evaluate(context);
    if (std::isnan(context.doubleResult)) {
        context.doubleResult = static_cast<double>(result);
    }
    current = -1;
    return 1;
}

std::ostream& ForeachExpr::print(std::ostream& os) const
{
    return os << text;
}

DynamicSumExpression::DynamicSumExpression(std::shared_ptr<Expression> body, Variable* variable)
    : body(std::move(body)), variable(variable)
{
    trivial = false;
    convex = false;
    clockConstraint = false;
}

std::shared_ptr<Expression> DynamicSumExpression::negate()
{
    throw Bug("Cannot negate a dynamic sum expression");
}

int32_t DynamicSumExpression::evaluate(EvaluationContext& context)
{
    DynamicEvalContext& dynamic = DynamicEvalContext::of(context);
    const ConcreteState& state = *dynamic.getConcreteState();
    const System& system = *state.system;
    const size_t first = system.processes.size();
    const size_t end = first + system.dynamicProcesses.size();
    double sum = 0.0;
    for (size_t slot = first; slot < end && slot < state.locations.size(); ++slot) {
        if (state.locations[slot] == nullptr) {
            continue;  // the instance has exited
        }
        variable->setValue(dynamic, static_cast<int32_t>(slot));
        dynamic.resetDelay();
        body->evaluate(dynamic);
        dynamic.noteCandidate();
        sum += dynamic.doubleResult;
    }
    dynamic.doubleResult = sum;
    return double2Int(sum);
}

std::ostream& DynamicSumExpression::print(std::ostream& os) const
{
    os << "dyn-sum(";
    variable->print(os);
    os << ") {";
    body->print(os);
    return os << "}";
}
