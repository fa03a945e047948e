// The state predicate "deadlock": the clock valuations of a symbolic state from which no
// delay within the invariants reaches a valuation where some transition can be taken.
// `DeadlockHelper` yields, per enabled transition of a state, the valuations from which that
// transition is reachable by delay (not intersected with the state's zone); `DeadlockExpr`
// subtracts them from the zone, `NotDeadlockExpr` keeps the zone's part within their union.
// Like every clock predicate, evaluation restricts the state's zone in place and answers
// whether anything is left.
#pragma once

#include "checker/internal/time_predecessors.h"
#include "model/expression.h"
#include "model/transition.h"
#include "pipeline/compound_filter.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/successor.h"
#include "zones/fed.h"

#include <cstdint>
#include <memory>
#include <vector>

class System;
class SymbolicState;

namespace checker {

class DeadlockHelper : public pipeline::CompoundFilter<SymbolicState, dbm::fed_t>
{
public:
    // Needs "transition-filter" and "copy-filter" in the registry; "successor-filter" is optional.
    explicit DeadlockHelper(pipeline::FilterConfiguration& configuration);
    void setProperty(const char* key, const void* value) override;
    // Emits one federation per enabled transition with a non-empty successor; the state is
    // left unchanged and not released. False when the downstream sink asked to stop.
    bool put(SymbolicState* state) override;

private:
    bool collect(pipeline::Successor* successor);
    bool stepBack(pipeline::Successor* successor);

    System* system = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* copy = nullptr;
    pipeline::Filter<SymbolicState, pipeline::Successor>* transitions = nullptr;
    SymbolicState* source = nullptr;
    // Enabled transitions without clock guards (tried first, latest first), then the others;
    // reused across states.
    std::vector<Transition> unguarded;
    std::vector<Transition> guarded;
    TimePredecessors predecessors;
    bool stopped = false;
};

// Shared by both expressions: the helper chain and the federation the callback fills.
class DeadlockPredicate : public Expression
{
public:
    DeadlockPredicate(pipeline::FilterConfiguration* configuration, System* system, uint32_t resultDimension);
    ~DeadlockPredicate() override;

protected:
    // Puts a delayed copy of state (within its invariants) into the helper: a valuation is
    // live when some delay from it reaches a transition, however the zone was cut before.
    bool probe(const SymbolicState& state);
    // The symbolic state of the context; QueryError when there is none.
    static SymbolicState* symbolicState(EvaluationContext& context);

    pipeline::FilterConfiguration* configuration;
    System* system;
    std::unique_ptr<DeadlockHelper> deadlockStage;
    std::unique_ptr<pipeline::Sink<dbm::fed_t>> resultSink;
    dbm::fed_t result;
    // What result shares between evaluations of "deadlock", made once.
    dbm::fed_t placeholder{1};
    // Set by the expression before each evaluation: subtract from result (DeadlockExpr) or add to it.
    bool subtracting = false;
};

}  // namespace checker

class DeadlockExpr : public checker::DeadlockPredicate
{
public:
    DeadlockExpr(pipeline::FilterConfiguration* configuration, System* system);
    void accept(ExpressionVisitor& visitor) override;
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};

class NotDeadlockExpr : public checker::DeadlockPredicate
{
public:
    NotDeadlockExpr(pipeline::FilterConfiguration* configuration, System* system);
    void accept(ExpressionVisitor& visitor) override;
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override;
    int32_t evaluate(EvaluationContext& context) override;
    std::ostream& print(std::ostream& os) const override;
};
