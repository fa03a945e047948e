// MitlRunController: the run controller of MITL queries. The query's formula is progressed
// through the state before every delay (with the delay's length, cut where an atom over
// clocks changes) and through the state after every transition (with delay 0) until it is
// trivially true or false, which ends the run with that verdict. Each intermediate formula
// is measured: the deepest one and the one with the most terminals are kept for the
// checker's statistics when `collectStatistics` is set.
// There is no recorder: MITL runs are never kept as traces.
#pragma once

#include "model/concrete_state.h"
#include "model/mitl_expressions.h"
#include "model/transition.h"
#include "smc/mitl_visitors.h"
#include "smc/run_bounds.h"
#include "smc/run_controller.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class System;

class MitlRunController : public RunController
{
public:
    std::shared_ptr<System> system;
    std::shared_ptr<MitlExpr> formula;
    std::shared_ptr<MitlExpr> deepestFormula;
    int32_t maxDepth = 0;
    std::shared_ptr<MitlExpr> largestFormula;
    int32_t largestTerms = 0;
    std::shared_ptr<MitlExpr> initialFormula;
    bool collectStatistics;
    // The run's formula ended trivially true.
    bool verdict = false;

    MitlRunController(std::shared_ptr<System> system, std::shared_ptr<MitlExpr> formula, bool collectStatistics)
        : system(std::move(system)),
          formula(formula),
          deepestFormula(formula),
          initialFormula(std::move(formula)),
          collectStatistics(collectStatistics),
          atomsReadClocks(AtomChangeFinder::readsClocks(*initialFormula, *this->system))
    {
    }

    // Before every run. The measures of earlier runs stay until this run's first measure
    // replaces them.
    bool reset(ConcreteState&)
    {
        seenDepth = false;
        seenTerms = false;
        verdict = false;
        formula = initialFormula;
        deepestFormula = initialFormula;
        return true;
    }

    // The start of a run of TraceGenerator::simulate, after the model's start functions.
    bool begin(ConcreteState& state) { return reset(state); }

    // The formula sees the state before the delay, which holds throughout it: a delay in
    // which an atom over clocks changes is cut just past the change, and the run goes on
    // from there.
    DelayDecision beforeDelay(ConcreteState& state, const std::vector<double>* rates, double d)
    {
        if (atomsReadClocks && rates != nullptr && d > 0) {
            d = changeFinder.firstChange(*formula, state, *rates, d);
        }
        progress(state, d);
        return {true, d};
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        return !decided() && RunController::notifyDelay(state, process, d);
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        progress(state, 0.0);
        return !decided() && RunController::notifyTransition(state, transition);
    }

private:
    DepthCalculator depthCalculator;
    TermCalculator termCalculator;
    Alterator alterator;
    AtomChangeFinder changeFinder;
    // Some atom of the query reads clocks: only then can an atom change inside a delay.
    bool atomsReadClocks;
    bool seenDepth = false;
    bool seenTerms = false;

    void progress(ConcreteState& state, double d)
    {
        formula = alterator.alter(*formula, state, d);
        const int32_t depth = depthCalculator.depth(*formula);
        const int32_t terms = termCalculator.terms(*formula);
        if (!collectStatistics) {
            return;
        }
        // Ties keep the later formula.
        if (!seenDepth || maxDepth <= depth) {
            deepestFormula = formula;
            maxDepth = depth;
            seenDepth = true;
        }
        if (!seenTerms || largestTerms <= terms) {
            largestFormula = formula;
            largestTerms = terms;
            seenTerms = true;
        }
    }

    // Sets the verdict when the formula is decided.
    bool decided()
    {
        if (formula->isTrue()) {
            verdict = true;
            return true;
        }
        if (formula->isFalse()) {
            verdict = false;
            return true;
        }
        return false;
    }
};
