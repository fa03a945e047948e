// The game checker's runners: a control game through its solver filter, a partially
// observable game, and a learning query through the learning driver. Each sends its engine
// the keys of the run in a fixed order, puts the initial state and reads the verdict; each can
// be stopped through the running root while it runs.
#include "games/zarn_model_checker.h"

#include "base/exceptions.h"
#include "checker/engine_run.h"
#include "checker/stop_sinks.h"
#include "games/engine_hooks.h"
#include "games/keys.h"
#include "games/po_strategy.h"
#include "games/po_zarn_filter.h"
#include "games/state_set.h"
#include "games/strategy.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/reachability_filter.h"
#include "pipeline/state_hold.h"
#include "pipeline/strategy_interface.h"
#include "pipeline/successor.h"
#include "pipeline/trace_store.h"

#include <cassert>
#include <sstream>

namespace zarn {

namespace {

constexpr const char* BRANCHING_MESSAGE = "ZaRn does not support controllable edges with branching.\n\n";
constexpr const char* NO_LEARNING_MESSAGE = "Strategy learning queries are not available yet.";

// The value "verifier:STOP" carries when a game ends itself: a pointer to true, not the reason
// text the symbolic stages read, so it goes past the typed key; the game roots that receive
// it only note the stop.
const bool STOP_VALUE = true;

// The integer "zarn:ZARNDEFAULTSEARCH" points to: 1 for safety and weak-until objectives, 0
// for the others.
const int32_t* defaultSearch(bool safety)
{
    static const int32_t values[] = {0, 1};
    return &values[safety ? 1 : 0];
}

// Bug with the edge's text for the first controllable edge out of a probabilistic branch
// point: the solver cannot let the controller pick an outcome the dice choose.
void refuseControllableBranches(const System& system)
{
    for (const std::shared_ptr<Process>& process : system.layout().processes) {
        for (const std::shared_ptr<Edge>& edge : process->edges) {
            if (edge->controllable && edge->branchKey != 0) {
                std::ostringstream text;
                text << BRANCHING_MESSAGE;
                edge->print(text, 0);
                text << "\n";
                throw Bug(text.str());
            }
        }
    }
}

// The initial state of a run, back to the system's pool on every exit.
struct PooledState
{
    SymbolicState* state;
    ~PooledState() { state->release(); }
};

std::unique_ptr<PartialObservationSolver> makePOSolver(pipeline::FilterConfiguration& configuration,
                                                       POStrategy* strategy, bool safety)
{
    return safety ? POZarnFilter::createSafety(configuration, strategy)
                  : POZarnFilter::createReach(configuration, strategy);
}

}  // namespace

EngineHooks& engineHooks()
{
    static EngineHooks hooks{nullptr, &makePOSolver, nullptr};
    return hooks;
}

bool ZarnStopSink::put(int* value)
{
    if (value != nullptr) kept = *value;
    stopped = true;
    root.setProperty(pipeline::key::STOP.name, &STOP_VALUE);
    return true;
}

ZarnModelChecker::CheckResult ZarnModelChecker::solveGame(std::unique_ptr<pipeline::Filter<SymbolicState, int>> filter,
                                                          bool keepGraph, bool exploreAll, bool buchi)
{
    // check() prepared the graph of a game on the game graph before it made the solver.
    assert(filter != nullptr && job != nullptr && system != nullptr && gameGraph != nullptr);
    refuseControllableBranches(*system);
    ZarnStopSink sink(optimalTime, *filter);
    filter->connect(&sink);
    traceStore.reset();

    std::shared_ptr<Strategy> strategy;
    if (options.generateStrategy != StrategyGeneration::NONE) {
        const bool allWinningActions = options.generateStrategy != StrategyGeneration::SOME;
        // The objective the solver takes from the job and its reach/safety mode.
        GameObjective objective{job->getCompiled(1), job->getCompiled(0), safetyGame};
        strategy = makeStrategy(options.strategyStore, allWinningActions, gameGraph, system.get(),
                                options.generateStrategy, buchi, std::move(objective));
    }

    PooledState initial{system->createInitialState()};
    initial.state->traceIndex = -1;
    {
        checker::RunningRoot running(runningRoot, filter.get());
        const bool forceExploreAll =
            options.generateStrategy == StrategyGeneration::WINNING_OF_ALL_STATES && exploreAll;
        const bool propagateAll = options.statespaceConsumption == StatespaceConsumption::NONE;
        pipeline::send(*filter, key::ZARNFORCE_EXPLORE_ALL, &forceExploreAll);
        pipeline::send(*filter, key::STORESTRATEGY, strategy.get());
        pipeline::send(*filter, pipeline::key::JOB, job.get());
        pipeline::send(*filter, pipeline::key::SYSTEM, system.get());
        pipeline::send(*filter, pipeline::key::SILENT, &options.silenceProgress);
        pipeline::send(*filter, key::BACKPROPAGATEALL, &propagateAll);
        pipeline::send(*filter, pipeline::key::EXPRESSION_INFO, &extrapolationInfo);
        pipeline::send(*filter, key::ZARNFORWARDSEARCH, &options.searchOrder);
        pipeline::send(*filter, key::ZARNBACKWARDSEARCH, &options.backwardsOrder);
        pipeline::send(*filter, key::ZARNDEFAULTSEARCH, defaultSearch(safetyGame));
        if (job->telemetry != nullptr) pipeline::send(*filter, pipeline::key::TELEMETRY, job->telemetry.get());

        try {
            filter->init();
            lastWon = filter->put(initial.state);
            filter->finish();
            // Interrupted, the game has no verdict, whichever part of its work the interrupt
            // cut short (the solve, or the strategy made after it).
            if (job->interrupted) lastWon = false;
        } catch (...) {
            // The solver's keys go back to their nodes; the graph may be half solved and so
            // is not kept.
            filter->finish();
            gameGraph.reset();
            throw;
        }
    }

    if (strategy != nullptr && !job->interrupted) {
        strategy->cooperative = testingGame;
        strategy->winning = lastWon;
        if (testingGame && lastWon && strategy->swappedOnce) strategy->joinResults();
        gameGraph->merge(options.silenceProgress);
        if (lastWon) lastStrategy = strategy;
    }
    filter.reset();
    if (!options.reuseStatespace || !keepGraph) gameGraph.reset();
    return CheckResult{lastWon};
}

bool ZarnModelChecker::reachable(const std::shared_ptr<Expression>& goal)
{
    checker::StopSink<pipeline::Successor> sink(root.get(), nullptr);
    checker::RunningRoot running(runningRoot, root.get());
    root->connect(&sink);
    pipeline::send(*root, pipeline::key::JOB, job.get());
    pipeline::send(*root, pipeline::key::EXPRESSION, goal);
    pipeline::Successor initial;
    initial.state = system->createInitialState();
    initial.state->traceIndex = traceStore != nullptr ? traceStore->put(nullptr, -1) : -1;
    pipeline::StateHold hold(initial.state);
    root->init();
    hold.handOver();
    checker::putThenFinish(*root, [&] { root->put(&initial); });
    return sink.getState() != nullptr;
}

bool ZarnModelChecker::settledByReachability()
{
    if (!settleByReachability || root == nullptr || job->compiledCount() < 2) return false;
    if (options.stateRepresentation == StateRepresentation::BIT_STATE_HASHING ||
        options.exploration == ExplorationMode::RANDOMIZED) {
        return false;
    }
    if (plan.extrapolation == Extrapolation::NONE || plan.differenceConstraints || system->features().usesStopwatches)
        return false;
    // The states to avoid are the next to last compiled expression, the goal the last.
    const std::size_t deciding = job->compiledCount() - (safetyGame ? 2 : 1);
    try {
        return !reachable(job->getCompiled(deciding));
    } catch (const InterruptedException&) {
        throw;
    } catch (const std::logic_error&) {
    } catch (const RuntimeException&) {
    }
    // The solver meets the fault where its own exploration does, if it does.
    return false;
}

ZarnModelChecker::CheckResult ZarnModelChecker::solvePartialObservation(
    std::unique_ptr<pipeline::Filter<SymbolicState, int>> filter, bool unreachable)
{
    assert(filter != nullptr && job != nullptr && system != nullptr && gameGraph == nullptr);
    // Only the search before the solver settles a game.
    assert(!unreachable || settleByReachability);
    PooledState initial{system->createInitialState()};
    {
        checker::RunningRoot running(runningRoot, filter.get());
        pipeline::send(*filter, pipeline::key::JOB, job.get());
        pipeline::send(*filter, pipeline::key::SYSTEM, system.get());
        pipeline::send(*filter, pipeline::key::SILENT, &options.silenceProgress);
        pipeline::send(*filter, pipeline::key::EXPRESSION_INFO, &extrapolationInfo);
        pipeline::send(*filter, key::ZARNFORWARDSEARCH, &options.searchOrder);
        pipeline::send(*filter, key::ZARNBACKWARDSEARCH, &options.backwardsOrder);
        pipeline::send(*filter, key::ZARNDEFAULTSEARCH, defaultSearch(safetyGame));
        pipeline::send(*filter, key::POUNREACHABLE, &unreachable);
        pipeline::send(*filter, key::POOPENCOVERS, &openCovers);
        filter->init();
        try {
            lastWon = filter->put(initial.state);
        } catch (...) {
            // The stages give back the states they hold (a run-time error of an observation
            // or the objective ends the game half-way).
            filter->finish();
            throw;
        }
        filter->finish();
    }
    // An interrupted game leaves a half-solved graph: no strategy is read from it.
    if (stopReason != nullptr) poStrategy.reset();
    if (poStrategy != nullptr) {
        poStrategy->winning = lastWon;
        poStrategy->safety = safetyGame;
    }
    return CheckResult{lastWon};
}

ZarnModelChecker::CheckResult ZarnModelChecker::learnStrategy()
{
    checker::SimpleStop verdict;
    const std::shared_ptr<pipeline::StrategyInterface> under = findStrategy(*job);
    const std::shared_ptr<pipeline::StrategyInterface> imitated = findImitatedStrategy(*job);
    const LearningDriverFactory& make = engineHooks().learningDriver;
    if (!make) throw pipeline::QueryError(NO_LEARNING_MESSAGE);

    lastStrategy.reset();
    std::unique_ptr<LearningDriver> driver = make(options, &lastStrategy, under);
    driver->connect(&verdict);
    traceStore.reset();

    pipeline::send(*driver, pipeline::key::SYSTEM, system.get());
    pipeline::send(*driver, pipeline::key::SILENT, &options.silenceProgress);
    pipeline::send(*driver, pipeline::key::JOB, job.get());
    pipeline::send(*driver, pipeline::key::FEEDBACK, &message);
    pipeline::send(*driver, pipeline::key::STRATEGY, imitated.get());
    pipeline::send(*driver, pipeline::key::SMCOPTIONS, &options);
    if (job->telemetry != nullptr) pipeline::send(*driver, pipeline::key::TELEMETRY, job->telemetry.get());

    {
        checker::RunningRoot running(runningRoot, driver.get());
        driver->init();
        std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(*system);
        driver->put(initial.get());
        initial.reset();
        driver->finish();
    }
    return CheckResult{verdict.value};
}

}  // namespace zarn
