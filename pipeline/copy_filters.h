// The small stages around the successor filter:
// - QueryFilter ("query-filter") passes only the states that satisfy the query;
// - LazyCopyFilter ("copy-filter") gives each successor of one source state its own state
//   with one copy fewer than there are successors: a successor waits until the next one
//   arrives, and the last takes over the source state itself;
// - SuccessorToSymbolicStateFilter hands the bare states on (liveness pipelines);
// - CanonizeZoneFilter ("canonize-filter") passes successors on unchanged.
#pragma once

#include "model/transition.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

#include <memory>

class Expression;

namespace vm {
class DiscreteFormula;
}

namespace pipeline {

class FilterConfiguration;

class QueryFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    QueryFilter();
    ~QueryFilter() override;

    // "verifier:EXPRESSION": the query, kept by a counted reference (std::bad_weak_ptr
    // when the expression is not held by a shared pointer), and compiled to a test of the
    // discrete part when it is one.
    void setProperty(const char* key, const void* value) override;
    // A state that fails the query is released and the answer is false.
    bool put(Successor* x) override;

private:
    std::shared_ptr<Expression> expression;
    // The query tested without the interpreter; null when it is outside the fragment.
    std::unique_ptr<vm::DiscreteFormula> formula;
};

class LazyCopyFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // Takes successors that carry the source state, then the end marker (the source state
    // with the empty transition); each batch that had successors ends with a null item.
    // Always true.
    bool put(Successor* x) override;
    // After an exception left a batch unfinished (an interrupt abandoned a successor): forgets
    // the waiting successor and returns the source state of the batch, which no successor has
    // taken over (null when no batch was open). The caller that owns the source releases it.
    SymbolicState* abandonBatch();

private:
    // The successor waiting for the next one; the empty transition when none waits.
    Transition transition{emptyTransition()};
    std::shared_ptr<Expression> condition;
    // The state the waiting successor copies from.
    SymbolicState* source = nullptr;
};

class SuccessorToSymbolicStateFilter : public AbstractFilter<Successor, SymbolicState>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    bool put(Successor* x) override;
};

class CanonizeZoneFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    bool put(Successor* x) override;
};

}  // namespace pipeline
