// The evaluation context of compile-time runs: there is no state, so a read or write of one
// is a CannotEvaluateExpression fault of the evaluated expression, not a crash.
#pragma once

class EvaluationContext;

EvaluationContext& compileTimeEvaluationContext();
