// Plain clock constraints: a guard or invariant that is a conjunction of clock constraints
// over fixed clocks with fixed bounds does not need its expression tree walked on every
// successor. PlainConstraints holds its raw constraints, read once when the model is
// compiled, and hands them to the context in the one tighten call that evaluating the
// expression would make.
//
// Why not one tighten (one closure) for the plain guards or invariants of several
// processes together: the zone library closes a single tightening by the pair closure,
// which relaxes only the rows that improve, but several by a full pass through every
// touched clock. On Fischer's protocol that made the invariant stage 39% dearer than
// closing after each invariant.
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
