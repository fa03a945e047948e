// Plain clock constraints: a guard or invariant that is a conjunction of clock constraints
// over fixed clocks with fixed bounds does not need its expression tree walked on every
// successor. PlainConstraints holds its raw constraints, read once when the model is
// compiled, and hands them to the context in the one tighten call that evaluating the
// expression would make.
//
// The plain invariants of several processes go to the zone in one tighten when the zone is
// constrained to all of them (System::invariantsHold): the zone library closes tightenings
// that share a column (upper bounds of clocks) or a row by one pass through that clock. Mixed
// ones it closes by a pass through every touched clock, which on Fischer's protocol made the
// invariant stage 39% dearer than closing after each invariant: that is why the batch relies
// on the invariants' common shape, and guards keep one tighten each.
#pragma once

#include "zones/constraint.h"

#include <vector>

class EvaluationContext;
class Expression;

struct PlainConstraints
{
    // The raw constraints in evaluation order; empty for a guard without clock constraints.
    std::vector<dbm::clock_constraint_t> constraints;
    // False when the expression must be evaluated.
    bool plain = false;

    // Plain for a non-zero Constant, a ClockExpr whose clocks and bounds are Constants, and
    // conjunctions (AndExpr) of those; not plain for null and everything else (the constant
    // 0, bounds that read variables, disjunctions, double bounds, an empty ClockExpr).
    static PlainConstraints of(const Expression* expression);

    // What evaluating the plain expression on the context gives (true when nothing is
    // constrained); the constraints of a conjunction of several ClockExprs go in one call.
    bool apply(EvaluationContext& context) const { return constraints.empty() || applyConstraints(context); }

private:
    bool applyConstraints(EvaluationContext& context) const;
};
