// Attaching a strategy to a symbolic stage.
#include "pipeline/strategy_interface.h"

#include "pipeline/errors.h"

namespace pipeline {

void requireZoneStable(const StrategyInterface* strategy)
{
    if (strategy != nullptr && !strategy->isZoneStable()) {
        throw UnstableZoneStrategyUnsupported();
    }
}

}  // namespace pipeline
