// The game checker's preparation of a query and its dispatch by property type: the game part
// of the plan and its registration, the game graph it makes or keeps, the solver filter of
// each objective, and the result message.
#include "games/zarn_model_checker.h"

#include "games/buchi_filter.h"
#include "games/engine_hooks.h"
#include "games/game_plan.h"
#include "games/keys.h"
#include "games/optimal_filter.h"
#include "games/po_strategy.h"
#include "games/solver_filter.h"
#include "games/state_set.h"
#include "games/testing_filter.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"
#include "query/property_type.h"
#include "query/zarn_property_builder.h"
#include "storage/discrete_storage.h"

#include <cassert>

namespace zarn {

namespace {

constexpr const char* FASTEST_TRACE_MESSAGE =
    "The fastest trace causes extrapolation issues while generating a strategy. Please select a different trace "
    "option.";
// Objectives whose solvers come with later parts of the system.
constexpr const char* NO_PARTIAL_OBSERVATION_MESSAGE = "Partially observable control queries are not available yet.";

// The bound that leaves a clock unabstracted by extrapolation.
constexpr int32_t UNBOUNDED_CLOCK = 0x3fffffff;

// Time-optimal and learning queries: their clocks must not be cut by extrapolation.
bool needsUnboundedClock(PropertyType type)
{
    return query::isTimeOptimalGame(type) || query::learnsStrategy(type);
}

}  // namespace

ZarnModelChecker::ZarnModelChecker(QORL::Document& document, const Options& options)
    : checker::ModelChecker(document, options)
{
}

ZarnModelChecker::~ZarnModelChecker()
{
    lastStrategy.reset();
    poStrategy.reset();
    gameGraph.reset();
}

void ZarnModelChecker::setup(const ExtrapolationInfo& bounds, bool allowLUArgument)
{
    ExtrapolationInfo raised = bounds;
    // The clock numbered right after the ordinary ones lies outside every zone: the
    // extrapolation stages read the clocks of the zone only and never this entry.
    const bool unbounded = job != nullptr && system != nullptr && needsUnboundedClock(job->query.type);
    if (unbounded) {
        const auto clock = static_cast<uint32_t>(system->layout().clocks.size());
        raised.updateLower(clock, UNBOUNDED_CLOCK);
        raised.updateUpper(clock, UNBOUNDED_CLOCK);
    }

    try {
        // The game searches keep their state space, whatever --reuse-statespace says of the
        // game graph.
        prepare(raised, allowLUArgument, !options.noReuseInGameSetup);
    } catch (...) {
        // A failed compilation tore the checker down; a refused query left it prepared, but
        // the kept game graph goes all the same: the next query may differ in what it keeps.
        gameGraph.reset();
        optimalTime = -1;
        throw;
    }
}

std::optional<checker::GamePlan> ZarnModelChecker::planGame(const checker::SearchPlan& search) const
{
    const std::optional<PropertyType> type = job != nullptr ? std::optional(job->query.type) : std::nullopt;
    return planGameStages(options, type, search.extrapolation);
}

void ZarnModelChecker::registerGameStages(const checker::GamePlan& game)
{
    assert(game.untilBackward != nullptr && game.weakBackward != nullptr && game.stateSet != nullptr);
    assert((game.waitingList == nullptr) == (game.setWaitingList == nullptr));
    filterConfiguration.setFactory(name::AUNTIL_BACKWARD, game.untilBackward);
    filterConfiguration.setFactory(name::AWEAK_BACKWARD, game.weakBackward);
    filterConfiguration.setSharedFactory(name::STATE_SET, game.stateSet);
    if (game.waitingList == nullptr) return;
    filterConfiguration.setFactory(name::WAITING_LIST, game.waitingList);
    filterConfiguration.setFactory(name::PO_WAITING_LIST, game.setWaitingList);
}

void ZarnModelChecker::release()
{
    poStrategy.reset();
    gameGraph.reset();
    optimalTime = -1;
    checker::ModelChecker::release();
}

std::shared_ptr<PropertyBuilder> ZarnModelChecker::makePropertyBuilder()
{
    return ZarnPropertyBuilder::create(document, channelTable());
}

void ZarnModelChecker::prepareGameGraph()
{
    if (gameGraph != nullptr) return;
    std::shared_ptr<pipeline::Connectable> made = filterConfiguration.createShared(name::STATE_SET);
    std::shared_ptr<ZarnStateSet> graph = std::dynamic_pointer_cast<ZarnStateSet>(made);
    if (graph == nullptr) throw Bug("No game graph");
    pipeline::send(*graph, pipeline::key::SYSTEM, system.get());
    graph->setZoneStorage(dataAllocator);
    // A store of its own, shared only with the strategies made on it: the graph's nodes need
    // not give their entries back one by one when it goes (the passed lists of the searches
    // hold the checker's store for as long as the checker lives).
    graph->setDiscreteStorage(storage::createDiscreteStorage(system, options.discreteCompression));
    gameGraph = std::move(graph);
}

ZarnModelChecker::CheckResult ZarnModelChecker::check()
{
    // runQuery prepared the job's plan and system.
    assert(job != nullptr && system != nullptr && plan.game.has_value());
    poStrategy.reset();
    testingGame = false;

    const PropertyType type = job->query.type;
    if (query::isTestingGame(type)) testingGame = true;
    if (query::playsOnGameGraph(type)) {
        if (options.diagnosticTrace == DiagnosticTrace::OPTIMAL &&
            options.optimalityCriterion == OptimalityCriterion::FASTEST) {
            throw CannotEvaluateExpression(FASTEST_TRACE_MESSAGE, job->query.formula.getPosition(), "");
        }
        // A time-optimal game cuts the graph to its own bounds: another query's graph and
        // results would mislead it.
        if (query::isTimeOptimalGame(type)) gameGraph.reset();
        prepareGameGraph();
    } else if (query::isPartiallyObservableGame(type)) {
        if (options.generateStrategy != StrategyGeneration::NONE)
            poStrategy = std::make_shared<POStrategy>(system, job);
        gameGraph.reset();
    } else {
        gameGraph.reset();
    }

    const bool exploreAll = true;
    switch (type) {
    case PT_CONTROL_AF:
    case PT_CONTROL_AU:
        safetyGame = false;
        return solveGame(ZarnFilter::createReach(filterConfiguration, gameGraph.get()), true, exploreAll, false);
    case PT_CONTROL_AG:
    case PT_CONTROL_AW:
        safetyGame = true;
        return solveGame(ZarnFilter::createSafety(filterConfiguration, gameGraph.get()), true, exploreAll, false);
    case PT_CONTROL_BUCHI:
    case PT_CONTROL_AG_AF:
        safetyGame = false;
        return solveGame(ZarnBuchiFilter::create(filterConfiguration, gameGraph.get()), true, exploreAll, true);
    case PT_TEST_AF:
    case PT_TEST_AU:
        safetyGame = false;
        return solveGame(
            ZarnTestingFilter::create(gameGraph.get(), ZarnFilter::createReach(filterConfiguration, gameGraph.get())),
            true, false, false);
    case PT_TEST_AG:
    case PT_TEST_AW:
        safetyGame = true;
        return solveGame(
            ZarnTestingFilter::create(gameGraph.get(), ZarnFilter::createSafety(filterConfiguration, gameGraph.get())),
            true, false, false);
    case PT_TIME_OPT2_AF:
    case PT_TIME_OPT2_AU:
    case PT_TIME_OPT1_AF:
    case PT_TIME_OPT1_AU:
    case PT_TIME_OPT0_AF:
    case PT_TIME_OPT0_AU:
        safetyGame = false;
        return solveGame(ZarnOptimalFilter::create(filterConfiguration, gameGraph.get()), false, exploreAll, false);
    case PT_PO_CONTROL_AF:
    case PT_PO_CONTROL_AU:
    case PT_PO_CONTROL_AG:
    case PT_PO_CONTROL_AW: {
        const bool safety = type == PT_PO_CONTROL_AG || type == PT_PO_CONTROL_AW;
        safetyGame = safety;
        const PartialObservationSolverFactory& make = engineHooks().partialObservationSolver;
        if (!make) throw pipeline::QueryError(NO_PARTIAL_OBSERVATION_MESSAGE);
        const bool unreachable = settledByReachability();
        // Interrupted in that search: as when the solver is, no verdict and no strategy. A game
        // settled by it has no graph of sets to read a strategy from, unless the query names
        // its strategy and the game is won (a lost game keeps none): the solver then makes the
        // sets of that strategy, and nothing else.
        const bool keepsStrategy = safety && !job->query.strategyName.empty();
        if (stopReason != nullptr || (unreachable && !keepsStrategy)) poStrategy.reset();
        if (stopReason != nullptr) {
            lastWon = false;
            return CheckResult{false};
        }
        return solvePartialObservation(make(filterConfiguration, poStrategy.get(), safety), unreachable);
    }
    case PT_BOUNDED_CONTROL_AU:
    case PT_BOUNDED_CONTROL_AF:
    case PT_MIN_EXP:
    case PT_MAX_EXP: return learnStrategy();
    case PT_LOAD_STRATEGY: return CheckResult{loadStrategy(*job)};
    case PT_SAVE_STRATEGY: {
        // An unknown strategy name fails before the path is read or any file is touched.
        std::shared_ptr<pipeline::StrategyInterface> strategy = findStrategy(*job);
        return CheckResult{writeStrategy(strategyPath(*job), strategy)};
    }
    default: return checker::ModelChecker::check();
    }
}

std::string ZarnModelChecker::getMessage()
{
    if (optimalTime < 0) {
        std::string text = lastStrategy != nullptr && job != nullptr && job->isGame()
                               ? (lastWon ? INFO_PLAY : INFO_COUNTER_PLAY)
                               : checker::ModelChecker::getMessage();
        if (job != nullptr && job->query.type == PT_LOAD_STRATEGY) text += loadWarning;
        return text;
    }
    std::string text = lastWon ? OPTIMAL_TIME : LIMIT_OPTIMAL_TIME;
    text += std::to_string(optimalTime);
    text += ".\n";
    text += lastWon ? INFO_PLAY : INFO_COUNTER_PLAY;
    optimalTime = -1;
    return text;
}

std::shared_ptr<pipeline::StrategyInterface> ZarnModelChecker::getLastStrategy()
{
    if (job != nullptr && query::isPartiallyObservableGame(job->query.type)) return poStrategy;
    return lastStrategy;
}

std::shared_ptr<pipeline::StrategyInterface> ZarnModelChecker::findStrategy(const AbstractJob& target)
{
    if (target.query.subjections.empty()) return nullptr;
    return subjectedStrategy(target, 0);
}

std::shared_ptr<pipeline::StrategyInterface> ZarnModelChecker::findImitatedStrategy(const AbstractJob& target)
{
    if (target.query.imitation == nullptr) return nullptr;
    return imitatedStrategy(target);
}

}  // namespace zarn
