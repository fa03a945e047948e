// A state from the system's pool for the duration of one game operation, with the symbolic
// evaluation context over it. Evaluating a clock condition cuts the state's zone to where
// the condition holds; takeWhere keeps that part and puts the zone back.
#pragma once

#include <cstdint>

#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"

namespace zarn::internal {

class WorkingState
{
public:
    explicit WorkingState(System& system) : state(SymbolicState::allocate(system)), context(state) {}
    WorkingState(const WorkingState&) = delete;
    WorkingState& operator=(const WorkingState&) = delete;
    ~WorkingState() { state->release(); }

    // Cuts the zone to where the expression holds; the expression's value.
    int32_t evaluate(Expression& expression) { return expression.evaluate(context); }
    dbm::fed_t& zone() { return state->zone; }
    SymbolicEvalContext& evalContext() { return context; }

    SymbolicState* const state;

private:
    SymbolicEvalContext context;
};

// Evaluates the expression on context's state, whose zone shares whole's body, and moves
// the part of the zone where it holds into part: only when the value is not 0 unless
// always is set. The state's zone is whole again afterwards. The expression's value.
inline int32_t takeWhere(Expression& expression, SymbolicEvalContext& context, const dbm::fed_t& whole,
                         dbm::fed_t& part, bool always = false)
{
    SymbolicState& state = *context.state;
    const int32_t value = expression.evaluate(context);
    if (value != 0 || always) {
        part.moveAppend(state.zone);
    }
    state.zone = whole;
    return value;
}

}  // namespace zarn::internal
