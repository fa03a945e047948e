// ForeachExpr and DynamicSumExpression.
#include "model/iteration_expressions.h"

#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace {

// The concrete state of the context; instances live nowhere else.
ConcreteState& concreteStateOf(EvaluationContext& context, const Expression& e)
{
    // A context that has no concrete state returns null here, so evaluation ends with an error at
    // the expression's own position before any slot is read.
    ConcreteState* state = context.getConcreteState();
    if (state == nullptr) {
        throw CannotEvaluateExpression(dynamicOnlySmcMessage, e.position);
    }
    return *state;
}

// Calls f(slot) for every live instance of the dynamic template (of every one for a negative
// template), in slot order; stops early when f returns false.
template <typename F>
void forLiveInstances(const ConcreteState& state, int32_t templateIndex, F&& f)
{
    const System& system = *state.system;
    const size_t first = system.layout().processes.size();
    // Dynamic instances take the slots after the static processes, so slot - first indexes the
    // dynamic processes. A state may have fewer slots than that range, and the smaller bound keeps
    // both lookups in range: with 3 static and 4 dynamic processes and a state of 5 slots, only
    // slots 3 and 4 are visited.
    const size_t end = std::min(first + system.dynamicParts().processes.size(), state.locations.size());
    for (size_t slot = first; slot < end; ++slot) {
        if (state.locations[slot] == nullptr) {
            continue;  // the instance has exited
        }
        if (templateIndex >= 0 && system.dynamicParts().processes[slot - first]->templateKey != templateIndex) {
            continue;
        }
        if (!f(static_cast<int32_t>(slot))) {
            return;
        }
    }
}

}  // namespace

ForeachExpr::ForeachExpr(std::string text, Variable* variable, int32_t templateIndex, std::shared_ptr<Expression> body)
    : text(std::move(text)), variable(variable), templateIndex(templateIndex), body(std::move(body))
{
    kind = ExpressionKind::ForeachExpr;
    trivial = false;
    convex = false;
    clockConstraint = false;
}

std::shared_ptr<Expression> ForeachExpr::negate(const std::shared_ptr<Expression>&)
{
    // The copy starts with current at -1, so an instance chosen on this expression is not carried
    // over. Negating twice gives the first predicate again.
    auto negation = std::make_shared<ForeachExpr>(text, variable, templateIndex, body);
    negation->negated = !negated;
    negation->position = position;
    return negation;
}

int32_t ForeachExpr::evaluate(EvaluationContext& context)
{
    if (current < 0) {
        // No instance chosen: the predicate "the body holds for every live instance".
        bool holds = true;
        // The walk stops at the first instance whose body gives 0. With no live instance the body
        // is never evaluated and holds stays true, so the result is 1, or 0 for the negation.
        forLiveInstances(concreteStateOf(context, *this), templateIndex, [&](int32_t slot) {
            variable->setValue(context, slot);
            holds = body->evaluate(context) != 0;
            return holds;
        });
        const int32_t result = holds != negated ? 1 : 0;
        context.doubleResult = static_cast<double>(result);
        return result;
    }
    // NaN marks that the body has left no double. If it is still there after the evaluation, the
    // body's integer result is taken as the value instead.
    context.doubleResult = std::numeric_limits<double>::quiet_NaN();
    variable->setValue(context, current);
    const int32_t result = body->evaluate(context);
    if (std::isnan(context.doubleResult)) {
        context.doubleResult = static_cast<double>(result);
    }
    // A further evaluate without a new setVal finds current negative and takes the predicate path
    // above.
    current = -1;
    return 1;
}

std::ostream& ForeachExpr::print(std::ostream& os) const
{
    return os << text;
}

DynamicSumExpression::DynamicSumExpression(std::shared_ptr<Expression> body, Variable* variable, int32_t templateIndex)
    : body(std::move(body)), variable(variable), templateIndex(templateIndex)
{
    kind = ExpressionKind::DynamicSumExpression;
    trivial = false;
    convex = false;
    clockConstraint = false;
}

std::shared_ptr<Expression> DynamicSumExpression::negate(const std::shared_ptr<Expression>&)
{
    throw Bug("Cannot negate a dynamic sum expression");
}

int32_t DynamicSumExpression::evaluate(EvaluationContext& context)
{
    ConcreteState& state = concreteStateOf(context, *this);
    DynamicEvalContext* dynamic = DynamicEvalContext::find(context);
    ConcreteEvalContext plain(&state);
    // The loop variable has to be set on the same context that the body is evaluated on, so both
    // go through this reference. It binds to one of the two contexts and copies neither.
    EvaluationContext& summands = dynamic != nullptr ? static_cast<EvaluationContext&>(*dynamic) : plain;
    double sum = 0.0;
    forLiveInstances(state, templateIndex, [&](int32_t slot) {
        variable->setValue(summands, slot);
        if (dynamic != nullptr) {
            dynamic->resetDelay();
        }
        // Without this reset, a summand that leaves no double would count the previous one's value
        // again. If the first leaves 2.5 and the second only returns 3, the sum is 5.5 and not
        // 5.0.
        summands.doubleResult = std::numeric_limits<double>::quiet_NaN();
        const int32_t value = body->evaluate(summands);
        if (dynamic != nullptr) {
            dynamic->noteCandidate();
        }
        sum += std::isnan(summands.doubleResult) ? static_cast<double>(value) : summands.doubleResult;
        return true;
    });
    context.doubleResult = sum;
    // A sum of 5.5 returns 5 and leaves 5.5 in doubleResult. With no live instance both are 0.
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
