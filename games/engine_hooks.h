// Engines that the game checker runs through a slot: the driver of strategy-learning queries
// and the reader of strategy files live in learning/, which lies above games/; the server
// fills their slots at start-up; the slot of the partially observable solver holds games/' own
// zarn::POZarnFilter from the start (tests put fakes in the slots). A query whose engine slot
// is empty fails with a QueryError.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/stage.h"

class ConcreteState;
class Expression;
class SymbolicState;
class System;
struct Options;

namespace pipeline {
class FilterConfiguration;
class StrategyInterface;
}  // namespace pipeline

namespace zarn {

class POStrategy;

// Learns from the initial concrete state put into it and reports the verdict on its output.
using LearningDriver = pipeline::Filter<ConcreteState, bool>;
// options: the checker's options (learning and statistical parameters); slot: where the
// driver leaves the learned strategy; under: the strategy the runs are subjected to, or none.
using LearningDriverFactory = std::function<std::unique_ptr<LearningDriver>(
    const Options& options, std::shared_ptr<pipeline::StrategyInterface>* slot,
    std::shared_ptr<pipeline::StrategyInterface> under)>;

// Solves a partially observable game from the initial state put into it (its answer is the
// verdict). strategy may be null; safety selects the safety and weak-until objectives.
using PartialObservationSolver = pipeline::Filter<SymbolicState, int>;
using PartialObservationSolverFactory = std::function<std::unique_ptr<PartialObservationSolver>(
    pipeline::FilterConfiguration& configuration, POStrategy* strategy, bool safety)>;

// Reads the strategy file open in `in` into a strategy that judges states by the state and
// point expressions (compiled, with their source texts as names, in query order), and puts
// into `unmatched` the texts of the model's edges that no action of the file names (those
// edges are left without an action). Errors of the file pass through; the checker keeps what
// it had until a strategy is returned.
using StrategyLoader = std::function<std::shared_ptr<pipeline::StrategyInterface>(
    System* system, std::istream& in, const std::vector<std::shared_ptr<Expression>>& stateExpressions,
    const std::vector<std::shared_ptr<Expression>>& pointExpressions, const std::vector<std::string>& stateNames,
    const std::vector<std::string>& pointNames, std::vector<std::string>& unmatched)>;

struct EngineHooks
{
    LearningDriverFactory learningDriver;
    PartialObservationSolverFactory partialObservationSolver;
    StrategyLoader strategyLoader;
};

// The process-wide slots, empty at start-up.
EngineHooks& engineHooks();

}  // namespace zarn
