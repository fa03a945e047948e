// The walk over the rate definitions of a concrete state's current locations, shared by the
// simulator's integration and the learned strategies' waiting check.
#pragma once

#include <cstdint>
#include <string>

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"

// Calls visit(index, rate expression) for every rate definition of every process slot with a
// current location, in slot order then definition order (later definitions overwrite earlier
// ones in the callers); the clock expression is evaluated in ctx and checked against the
// state's clock count.
template <typename Visit>
void forEachRateDefinition(const ConcreteState& state, ConcreteEvalContext& ctx, Visit&& visit)
{
    const size_t count = state.getClockValuesConst().second;
    for (const Location* location : state.locations) {
        if (location == nullptr) {
            continue;
        }
        for (const Location::Rate& rate : location->rates) {
            const auto index = static_cast<uint32_t>(rate.clock->evaluate(ctx));
            if (index >= count) {
                throw Bug("rate definition for clock " + std::to_string(index) + " beyond the state's clocks");
            }
            visit(index, *rate.rate);
        }
    }
}
