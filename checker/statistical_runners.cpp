// The runners of the statistical queries and of randomized exploration: each takes its engine
// from the table the engine library fills, sends it the properties of its kind of query in a
// fixed order, and runs it once from the initial concrete state. The verdict is the bool the
// engine puts into a SimpleStop. A stop request ends the run early but raises nothing here:
// the job's interrupted flag tells the session.
#include "checker/model_checker.h"

#include "checker/engine_run.h"
#include "checker/engines.h"
#include "checker/stop_sinks.h"
#include "model/basic_expressions.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <string>
#include <vector>

namespace checker {

namespace {
// The properties each kind of engine takes, beyond those every engine takes.
struct EngineKeys
{
    bool expression = true;
    bool probabilityBound = false;
    bool strategy = true;
    bool statisticalOptions = true;
    bool traceKind = true;
    bool randomizedOptions = false;  // with the optimality criterion and the liveness flag
};

EngineKeys keysOf(Engine engine)
{
    EngineKeys keys;
    switch (engine) {
    case Engine::PROBABILITY:
    case Engine::MITL: keys.probabilityBound = true; break;
    case Engine::RANDOMIZED:
        keys.strategy = false;
        keys.statisticalOptions = false;
        keys.randomizedOptions = true;
        break;
    default: break;
    }
    return keys;
}

// The concrete state a run starts from: the system's initial state, or for a check from a given
// state its locations and integers with a clock valuation inside its zone.
std::unique_ptr<ConcreteState> concreteStart(const System& system, const SymbolicState* start)
{
    std::unique_ptr<ConcreteState> state = ConcreteState::createInitial(system);
    if (start == nullptr) return state;
    // Symbolic states keep no doubles: the initial ones stay.
    state->locations = start->locations;
    state->intValues = start->intValues;
    state->metaValues = start->metaValues;
    state->resizeToSystem();
    std::vector<double> valuation(start->zone.getDimension());
    start->zone.getValuation(valuation.data(), static_cast<uint32_t>(valuation.size()));
    auto [values, count] = state->getClockValues();
    std::copy_n(valuation.begin(), std::min(valuation.size(), count), values);
    return state;
}
}  // namespace

std::shared_ptr<pipeline::StrategyInterface> ModelChecker::findStrategy(const AbstractJob&)
{
    return nullptr;
}

namespace {

std::shared_ptr<pipeline::StrategyInterface> keptStrategy(
    const std::map<std::string, std::shared_ptr<pipeline::StrategyInterface>>& strategies, const std::string& name,
    QORL::position_t place)
{
    const auto found = strategies.find(name);
    if (found == strategies.end()) {
        throw CompileError("Strategy '" + name + "' does not exist", place);
    }
    return found->second;
}

}  // namespace

std::shared_ptr<pipeline::StrategyInterface> ModelChecker::subjectedStrategy(const AbstractJob& target, size_t k) const
{
    const Query& query = target.query;
    assert(k < query.subjections.size());
    const QORL::position_t place =
        k < query.subjectionPlaces.size() ? query.subjectionPlaces[k] : QORL::position_t::unknown();
    return keptStrategy(strategies, query.subjections[k]->strategyName, place);
}

std::shared_ptr<pipeline::StrategyInterface> ModelChecker::imitatedStrategy(const AbstractJob& target) const
{
    assert(target.query.imitation != nullptr);
    return keptStrategy(strategies, target.query.imitation->strategyName, target.query.imitationPlace);
}

ModelChecker::CheckResult ModelChecker::checkProbability()
{
    return runEngine(Engine::PROBABILITY);
}
ModelChecker::CheckResult ModelChecker::checkProbabilityComparison()
{
    return runEngine(Engine::COMPARISON);
}
ModelChecker::CheckResult ModelChecker::checkExpectation()
{
    return runEngine(Engine::EXPECTATION);
}
ModelChecker::CheckResult ModelChecker::simulate()
{
    return runEngine(Engine::SIMULATION);
}
ModelChecker::CheckResult ModelChecker::checkMitl()
{
    return runEngine(Engine::MITL);
}
ModelChecker::CheckResult ModelChecker::checkRandomized()
{
    return runEngine(Engine::RANDOMIZED);
}

ModelChecker::CheckResult ModelChecker::runEngine(Engine kind)
{
    const EngineFactory factory = engineFactory(kind);
    if (factory == nullptr) throw pipeline::QueryError(notAvailableText(kind));
    const std::unique_ptr<StatisticalEngine> engine = factory(&filterConfiguration);
    SimpleStop sink;
    engine->connect(&sink);

    pipeline::send(*engine, pipeline::key::SYSTEM, system.get());
    pipeline::send(*engine, pipeline::key::SILENT, &options.silenceProgress);
    pipeline::send(*engine, pipeline::key::JOB, job.get());
    const std::shared_ptr<pipeline::StrategyInterface> strategy = findStrategy(*job);
    // The engine's goal lives until the engine is done with it, also when it is made here.
    std::shared_ptr<Expression> goal;
    if (kind == Engine::COMPARISON) {
        pipeline::send(*engine, pipeline::key::FEEDBACK, &message);
        pipeline::send(*engine, pipeline::key::SMCOPTIONS, &options);
        // The strategies the query is checked under, by the names earlier queries kept them.
        for (size_t k = 0; k < job->query.subjections.size(); ++k) {
            pipeline::send(*engine, pipeline::key::STRATEGY, subjectedStrategy(*job, k).get());
        }
    } else {
        const EngineKeys keys = keysOf(kind);
        // Simulations run to their bound: their goal never holds.
        goal = kind == Engine::SIMULATION ? std::make_shared<Constant>(0) : job->getCompiled(0);
        if (keys.expression) pipeline::send(*engine, pipeline::key::EXPRESSION, goal);
        if (keys.probabilityBound) pipeline::send(*engine, pipeline::key::PROBABILITY_BOUND, &job->probabilityBound);
        pipeline::send(*engine, pipeline::key::FEEDBACK, &message);
        if (keys.strategy) pipeline::send(*engine, pipeline::key::STRATEGY, strategy.get());
        if (keys.statisticalOptions) pipeline::send(*engine, pipeline::key::SMCOPTIONS, &options);
        if (keys.traceKind) pipeline::send(*engine, pipeline::key::OPTIONTRACE, &options.diagnosticTrace);
        if (keys.randomizedOptions) {
            pipeline::send(*engine, pipeline::key::OPTIMALITY, &options.optimalityCriterion);
            pipeline::send(*engine, pipeline::key::RANDOPTIONS, &options);
            static const bool noLiveness = false;
            pipeline::send(*engine, pipeline::key::LIVENESS, &noLiveness);
        }
    }
    if (job->telemetry != nullptr) pipeline::send(*engine, pipeline::key::TELEMETRY, job->telemetry.get());

    {
        RunningRoot running(runningRoot, engine.get());
        engine->init();
        const bool fromStart = kind == Engine::SIMULATION || kind == Engine::RANDOMIZED;
        putThenFinish(*engine, [&] {
            std::unique_ptr<ConcreteState> initial = concreteStart(*system, fromStart ? job->startState : nullptr);
            if (!fromStart && options.countLocationEntries) initial->countLocationEntries();
            engine->put(initial.get());
        });
    }
    return CheckResult{sink.value};
}

}  // namespace checker
