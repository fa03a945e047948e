// Attaching a strategy to a symbolic stage.
#include "pipeline/strategy_interface.h"

#include "pipeline/errors.h"

namespace pipeline {

void storeStrategy(StrategyInterface*& stored, const void* value)
{
    // The property carries the strategy as a mutable object; the const is the channel's.
    stored = static_cast<StrategyInterface*>(const_cast<void*>(value));
    if (stored != nullptr && !stored->isZoneStable()) {
        throw UnstableZoneStrategyUnsupported();
    }
}

}  // namespace pipeline
