// The learning slots of the game checker, filled with the engines of learning/: the driver
// of learning queries and the reader of strategy files.
#include "server/learning_engines.h"

#include "games/engine_hooks.h"
#include "learning/simple_tree_strategy.h"
#include "learning/zarn_smc.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

void install_learning_engines()
{
    zarn::EngineHooks& hooks = zarn::engineHooks();
    // The checker's one options record holds both the learning options and the run
    // parameters; it outlives every query's driver.
    hooks.learningDriver = [](const Options& options, std::shared_ptr<pipeline::StrategyInterface>* slot,
                              std::shared_ptr<pipeline::StrategyInterface> under) {
        return std::unique_ptr<zarn::LearningDriver>(
            learning::ZarnSMC::create(&options, &options, slot, std::move(under)));
    };
    hooks.strategyLoader = [](System* system, std::istream& in, const learning::ExpressionList& stateExpressions,
                              const learning::ExpressionList& pointExpressions, const learning::NameList& stateNames,
                              const learning::NameList& pointNames,
                              std::vector<std::string>& unmatched) -> std::shared_ptr<pipeline::StrategyInterface> {
        std::shared_ptr<learning::SimpleTreeStrategy> loaded =
            learning::loadSimpleTreeStrategy(system, in, stateExpressions, pointExpressions, stateNames, pointNames);
        unmatched = loaded->unmatchedActions;
        return loaded;
    };
}
