// The learning slots of the game checker, filled with the engines of learning/.
#include "server/learning_engines.h"

#include "games/engine_hooks.h"
#include "learning/zarn_smc.h"

#include <memory>
#include <utility>

void install_learning_engines()
{
    zarn::EngineHooks& hooks = zarn::engineHooks();
    // The checker's one options record holds both the learning options and the run
    // parameters; it outlives every query's driver.
    hooks.learningDriver = [](const Options& options, std::shared_ptr<pipeline::StrategyInterface>* slot,
                              std::shared_ptr<pipeline::StrategyInterface> under) {
        return std::unique_ptr<zarn::LearningDriver>(learning::ZarnSMC::create(&options, &options, slot, std::move(under)));
    };
}
