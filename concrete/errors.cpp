// The message texts of the run-time errors of concrete simulation.
#include "concrete/errors.h"

#include "model/concrete_eval_context.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "modeldoc/kind.h"

#include <utility>

// The text is built here, while system and state are at hand; std::logic_error keeps its own copy,
// so the exception may outlive both.
TimeLockError::TimeLockError(const System& system, const ConcreteState& state, int32_t process)
    : InvalidStateReachedError(makeTimeLockMessage(system, state, process))
{
}

ZenoError::ZenoError(const ConcreteState& state, int32_t transitions, double time)
    : InvalidStateReachedError(makeZenoMessage(state, transitions, time))
{
}

// invariantWindow passes the position alone, leaving the context empty and the index -1.
// forEachSlice catches this very class around delay to end its walk as a normal stop.
ViolatedInvariantError::ViolatedInvariantError(QORL::position_t position, std::string context, int32_t index)
    : CannotEvaluateExpression("Reached state with invalid invariant", position, std::move(context), index)
{
}

NonPositiveSumOfWeights::NonPositiveSumOfWeights(QORL::position_t position)
    : CannotEvaluateExpression("$Sum_of_branch_weights_must_be_greater_than_0", position)
{
}

// As a CannotEvaluateExpression it is also caught in cutToEntering, which then keeps the pieces
// uncut.
NonDeterministicInputs::NonDeterministicInputs(uint32_t start, uint32_t end, std::string syncText)
    : CannotEvaluateExpression("$Non_deterministic_input_is_not_supported_by_SMC", QORL::position_t(start, end),
                               std::move(syncText))
{
}

MissingInvariantAndRate::MissingInvariantAndRate(QORL::position_t position, std::string context)
    : CannotEvaluateExpression("$Unspecified_delay_due_to_missing_invariant_and_exponential_rate", position,
                               std::move(context))
{
}

NegativeExponentialRate::NegativeExponentialRate(QORL::position_t position, std::string context)
    : CannotEvaluateExpression("$Exponential_rate_is_negative", position, std::move(context))
{
}

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be local to its file.
const char* const INVALID_HORIZON = "Invalid horizon: Cannot be infinite or NaN";

std::string syncText(const Edge& edge)
{
    const QORL::expression_t& sync = edge.syncSource;
    // The value is read only once the kind is known to be a constant; a constant other than 0
    // keeps its source text.
    if (sync.empty() || (sync.getKind() == QORL::CONSTANT && sync.getValue() == 0)) {
        return "tau";
    }
    return sync.toString();
}

double exponentialRate(EvaluationContext& context, const Process& process, const Location& location)
{
    if (location.exponentialRate == nullptr) {
        throw MissingInvariantAndRate(location.position, process.name + "." + location.name);
    }
    // The result is left in the context, so it is read before anything else is evaluated there.
    location.exponentialRate->evaluate(context);
    const double rate = context.doubleResult;
    // A rate of 0 passes and is returned, so callers must cope with it. A rate of -0.5 in location
    // L of process P gives "Rate -0.500000 in P.L".
    if (rate < 0) {
        // std::to_string formats as "%f", at any magnitude.
        throw NegativeExponentialRate(location.exponentialRate->position,
                                      "Rate " + std::to_string(rate) + " in " + process.name + "." + location.name);
    }
    return rate;
}
