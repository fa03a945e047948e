// SMCStrategy: the abstract base of the strategies that statistical simulation can follow.
// It adds nothing to the strategy interface; it marks the kind.
#pragma once

#include "pipeline/strategy_interface.h"

namespace learning {

class SMCStrategy : public pipeline::StrategyInterface
{};

}  // namespace learning
