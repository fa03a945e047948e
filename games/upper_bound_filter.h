// ZarnUpperBoundFilter: the successor stage of time-optimal games. It cuts every successor to
// the current time bound: the time clock may reach at most the bound minus the cost of the
// successor's state. A successor with nothing left, or whose cost alone exceeds the bound,
// goes back to its pool.
#pragma once

#include <cstdint>
#include <memory>

#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "zones/bound.h"

class Expression;
class System;

namespace zarn {

class ZarnStateSet;

class ZarnUpperBoundFilter : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    // "verifier:SYSTEM" (the System and its time clock) and "zarn:ZARNSTATESET".
    void setProperty(const char* key, const void* value) override;
    // The downstream result of a cut successor; false for a dropped one.
    bool put(pipeline::Successor* successor) override;

    // Set by the time-optimal solver from the job.
    std::shared_ptr<Expression> costExpression;
    std::shared_ptr<Expression> winExpression;
    std::shared_ptr<Expression> loseExpression;
    int32_t bound = dbm::kConstantInfinity;
    // The time clock's index.
    int32_t clock = 0;
    ZarnStateSet* graph = nullptr;  // not owned
    System* system = nullptr;
};

}  // namespace zarn
