// Query dispatch: `check` picks the runner of the job's property type; the reachability runner
// drives the checker's root to the verdict and the state ending the diagnostic trace, the
// liveness runners their checker to the run it found.
#include "checker/model_checker.h"

#include "base/exceptions.h"
#include "checker/engine_run.h"
#include "checker/leads_to_checker.h"
#include "checker/liveness_checker.h"
#include "checker/stop_sinks.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"
#include "pipeline/strategy_interface.h"
#include "pipeline/successor.h"
#include "query/messages.h"

#include <memory>

namespace checker {

namespace {
constexpr const char* RANDOMIZED_TYPES_MESSAGE = "Randomized exploration is supported only for A[] and E<> queries.";
constexpr const char* UNSUPPORTED_TYPE_MESSAGE = "Unsupported property type.";
constexpr const char* TRACE_TYPE_MESSAGE = "Cannot handle the requested trace type.";
// A scenario reaches the search as a leads-to between the observer's locations: `modelCheck`
// composes the observer first.
constexpr const char* SCENARIO_MESSAGE = "A scenario query is searched for only over its observer.";
}  // namespace

ModelChecker::CheckResult ModelChecker::check()
{
    const PropertyType type = job->query.type;
    if (options.exploration == ExplorationMode::RANDOMIZED) {
        if (!query::isSafetyOrReachability(type)) throw pipeline::QueryError(RANDOMIZED_TYPES_MESSAGE);
        // The walks do not apply priorities: refused as the statistical checkers refuse them.
        if (system->features().hasPriorities) throw pipeline::QueryError(query::msg::Priorities_are_not_supported);
        return checkRandomized();
    }
    switch (type) {
    case PT_AG:
    case PT_EF: return checkReachability(false);
    case PT_SUP:
    case PT_INF: return checkSupInf();
    case PT_EG:
    case PT_AF: return checkLiveness();
    case PT_LEADS_TO: return checkLeadsTo();
    case PT_SCENARIO:
        if (job->query.formula.getKind() != QORL::SCENARIO_BOUNDS) throw Bug(SCENARIO_MESSAGE);
        return checkLeadsTo();
    case PT_PROBA_GE_BOX:
    case PT_PROBA_GE_DIAMOND:
    case PT_PROBA_ESTIMATE_BOX:
    case PT_PROBA_ESTIMATE_DIAMOND: return checkProbability();
    case PT_PROBA_COMPARE: return checkProbabilityComparison();
    case PT_PROBA_EXPECTED: return checkExpectation();
    case PT_SIMULATE:
    case PT_SIMULATE_PRED: return simulate();
    case PT_MITL: return checkMitl();
    default: throw Bug(UNSUPPORTED_TYPE_MESSAGE);
    }
}

ModelChecker::CheckResult ModelChecker::checkReachability(bool supInf)
{
    const bool cheapest = options.diagnosticTrace == DiagnosticTrace::OPTIMAL;
    if (supInf || plan.criterion != OptimalityCriterion::FASTEST) return searchReachability(supInf, cheapest);
    // With the time clock exact the zone graph of a model with a loop that lets time pass is
    // infinite, and only the pruning by the best goal found ends the search: the goal is
    // first decided under the model's own bounds, and only a reachable one searched again.
    const CheckResult decided = searchReachability(false, false);
    if (!decided.result) return decided;
    exposeTimeClock();
    return searchReachability(false, cheapest);
}

ModelChecker::CheckResult ModelChecker::searchReachability(bool supInf, bool cheapest)
{
    switch (options.diagnosticTrace) {
    case DiagnosticTrace::NONE:
    case DiagnosticTrace::SOME:
    case DiagnosticTrace::OPTIMAL: break;
    default: throw Bug(TRACE_TYPE_MESSAGE);
    }
    // Owned by this scope, so an interrupted or failed search releases the held state too.
    std::unique_ptr<StopSink<pipeline::Successor>> sink;
    if (cheapest) {
        sink = std::make_unique<MinCostSink<pipeline::Successor>>(root.get(), plan.stopCost);
    } else {
        sink = std::make_unique<StopSink<pipeline::Successor>>(root.get(), plan.stopCost);
    }
    {
        RunningRoot running(runningRoot, root.get());
        if (job->telemetry != nullptr) pipeline::send(*root, pipeline::key::TELEMETRY, job->telemetry.get());
        root->connect(sink.get());
        pipeline::send(*root, pipeline::key::JOB, job.get());
        pipeline::send(*root, pipeline::key::SUP_FEEDBACK, supInf ? supInfRecords.data() : nullptr);
        const std::shared_ptr<Expression> goal = job->getCompiled(0);
        pipeline::send(*root, pipeline::key::EXPRESSION, goal);
        const std::shared_ptr<pipeline::StrategyInterface> strategy = findStrategy(*job);
        pipeline::send(*root, pipeline::key::STRATEGY, strategy.get());
        if (options.diagnosticTrace != DiagnosticTrace::NONE &&
            options.stateRepresentation == StateRepresentation::CONVEX_HULL) {
            pipeline::send(*root, pipeline::key::CHECKTRACE, nullptr);
        }

        pipeline::Successor initial;
        initial.state = startingState();
        initial.state->traceIndex = traceStore != nullptr ? traceStore->put(nullptr, -1) : -1;
        // The initial state is this scope's until put: an init that refuses the query
        // (an extrapolation the model cannot have) gives it back.
        pipeline::StateHold hold(initial.state);
        root->init();
        hold.handOver();
        putThenFinish(*root, [&] { root->put(&initial); });
    }
    if (stopReason != nullptr) throw InterruptedException("%s", stopReason);
    if (sink->getState() != nullptr) return CheckResult{true, storeIndex(sink->getState()->traceIndex), std::nullopt};
    return CheckResult{supInf};
}

ModelChecker::CheckResult ModelChecker::checkLiveness()
{
    LivenessChecker engine(filterConfiguration);
    return runLivenessEngine(engine, true);
}

ModelChecker::CheckResult ModelChecker::checkLeadsTo()
{
    LeadsToChecker engine(root.get(), filterConfiguration);
    return runLivenessEngine(engine, false);
}

ModelChecker::CheckResult ModelChecker::runLivenessEngine(
    pipeline::CompoundFilter<pipeline::Successor, pipeline::trace_t>& engine, bool sendFormula)
{
    TraceStopSink sink(&engine);
    pipeline::Successor initial;
    initial.state = startingState();
    initial.state->traceIndex = traceStore != nullptr ? traceStore->put(nullptr, -1) : -1;
    {
        // The initial state is the engine's once put; until then it is this scope's.
        pipeline::StateHold hold(initial.state);
        if (job->telemetry != nullptr) pipeline::send(engine, pipeline::key::TELEMETRY, job->telemetry.get());
        configureRoot(engine);
        const std::shared_ptr<pipeline::StrategyInterface> strategy = findStrategy(*job);
        pipeline::send(engine, pipeline::key::STRATEGY, strategy.get());
        engine.connect(&sink);
        pipeline::send(engine, pipeline::key::JOB, job.get());
        const std::shared_ptr<Expression> formula = sendFormula ? job->getCompiled(0) : nullptr;
        if (sendFormula) pipeline::send(engine, pipeline::key::EXPRESSION, formula);
        RunningRoot running(runningRoot, &engine);
        engine.init();
        hold.handOver();
        // A stop, from the user or the sink, ends the search without an exception: the job's
        // interrupted flag decides what the user is told.
        putThenFinish(engine, [&] { engine.put(&initial); });
    }
    return CheckResult{sink.found, storeIndex(sink.trace.first), storeIndex(sink.trace.last)};
}

SymbolicState* ModelChecker::startingState()
{
    SymbolicState* state = system->createInitialState();
    if (job->startState != nullptr) state->zone = job->startState->zone;
    return state;
}

}  // namespace checker
