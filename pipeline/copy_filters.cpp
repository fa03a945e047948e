// The query, copy and adapter stages of the symbolic search.
#include "pipeline/copy_filters.h"

#include <utility>

#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"
#include "vm/discrete_formula.h"

namespace pipeline {

std::unique_ptr<Connectable> QueryFilter::create(FilterConfiguration*)
{
    return std::make_unique<QueryFilter>();
}

QueryFilter::QueryFilter() = default;

QueryFilter::~QueryFilter() = default;

void QueryFilter::setProperty(const char* k, const void* value)
{
    if (auto* given = received(key::EXPRESSION, k, value)) {
        expression = *given;
        formula = vm::DiscreteFormula::compile(*expression);
    }
}

bool QueryFilter::put(Successor* x)
{
    // A run-time error of the query (a division by zero) ends the search here: the state
    // goes back to its pool.
    StateHold hold(x->state);
    bool holds;
    if (formula != nullptr) {
        holds = formula->holds(*x->state);
    } else {
        SymbolicEvalContext context(x->state);
        holds = expression->evaluate(context) != 0;
    }
    if (holds) {
        hold.handOver();
        return next->put(x);
    }
    return hold.drop();
}

std::unique_ptr<Connectable> LazyCopyFilter::create(FilterConfiguration*)
{
    return std::make_unique<LazyCopyFilter>();
}

bool LazyCopyFilter::put(Successor* x)
{
    if (x == nullptr) {
        next->put(nullptr);
        return true;
    }
    const bool waiting = transition.edges[0] != nullptr;
    if (x->transition.edges[0] != nullptr) {
        // x carries the source state, which the transition filter still expands: the
        // waiting successor gets a copy of it (the zone is shared until written).
        if (waiting) {
            Successor copy{x->state->clone(), transition, std::move(condition)};
            next->put(&copy);
        }
        transition = Transition::intern(x->transition);
        condition = x->condition;
        source = x->state;
        return true;
    }
    source = nullptr;
    if (!waiting) {
        x->state->release();  // the source state had no successor
        return true;
    }
    Successor last{x->state, transition, std::move(condition)};
    transition = Transition(emptyTransition());
    condition.reset();
    next->put(&last);
    next->put(nullptr);
    return true;
}

SymbolicState* LazyCopyFilter::abandonBatch()
{
    transition = Transition(emptyTransition());
    condition.reset();
    return std::exchange(source, nullptr);
}

std::unique_ptr<Connectable> SuccessorToSymbolicStateFilter::create(FilterConfiguration*)
{
    return std::make_unique<SuccessorToSymbolicStateFilter>();
}

bool SuccessorToSymbolicStateFilter::put(Successor* x)
{
    return next->put(x->state);
}

std::unique_ptr<Connectable> CanonizeZoneFilter::create(FilterConfiguration*)
{
    return std::make_unique<CanonizeZoneFilter>();
}

bool CanonizeZoneFilter::put(Successor* x)
{
    return next->put(x);
}

}  // namespace pipeline
