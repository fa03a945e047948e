// TraceGenerator::reachedWindow, for the files that read windows of the state a transition
// reaches (the enumeration's successorWindow and the sampler's entryWindows): the transition
// fired from a state on the generator's scratch copy, its updates run through a
// RateResetContext so that the invariants read afterwards are windows of the delay after
// which it fires.
#pragma once

#include "concrete/errors.h"
#include "concrete/rate_reset_context.h"
#include "concrete/trace_generator.h"

#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

template <typename WindowOf>
auto TraceGenerator::reachedWindow(const ConcreteState& s, const Transition& t, bool asEventTimes, WindowOf&& windowOf)
{
    // Assignment keeps a state's clock count: a state with another count (spawned processes)
    // needs a copy of its own.
    if (reached == nullptr || reached->getClockValuesConst().second != s.getClockValuesConst().second) {
        reached = std::make_unique<ConcreteState>(s);
    }
    ConcreteState& scratch = *reached;
    scratch = s;
    reachedRates = rates;
    for (Edge* const* edge = t.edges; *edge != nullptr; ++edge) {
        scratch.setLocation(static_cast<uint32_t>((*edge)->process->number), (*edge)->target);
    }
    RateResetContext ctx(&scratch, &reachedRates,
                         asEventTimes ? DelayWindowContext::Judging::EVENT_TIMES : DelayWindowContext::Judging::EXACT);
    system->applyUpdates(ctx, &t);
    // The rates over a second time unit of the clocks whose computed value moves at no one rate.
    std::vector<std::pair<uint32_t, double>> secondRates;
    if (!ctx.computed.empty()) {
        // A clock set to a computed value moves on as that value does when the transition is
        // fired later: its value one time unit later, less its value now, is its rate (exact
        // for a value affine in the clocks, such as y + 1 or 2 * y; a constant gets 0).
        const auto firedAfter = [&](double delay) {
            ConcreteState later(s);
            double* values = later.getClockValues().first;
            const size_t count = later.getClockValuesConst().second;
            for (size_t k = 1; k < count; ++k) {
                values[k] += delay * (k < rates.size() ? rates[k] : 1.0);
            }
            for (Edge* const* edge = t.edges; *edge != nullptr; ++edge) {
                later.setLocation(static_cast<uint32_t>((*edge)->process->number), (*edge)->target);
            }
            std::vector<double> laterRates = rates;
            RateResetContext fired(&later, &laterRates);
            system->applyUpdates(fired, &t);
            return std::vector<double>(values, values + count);
        };
        const std::vector<double> one = firedAfter(1);
        const std::vector<double> two = firedAfter(2);
        const double* now = scratch.getClockValuesConst().first;
        const size_t both = std::min(one.size(), scratch.getClockValuesConst().second);
        for (const uint32_t clock : ctx.computed) {
            if (clock < both && clock < reachedRates.size()) {
                reachedRates[clock] = one[clock] - now[clock];
                const double second = two[clock] - one[clock];
                if (std::abs(second - reachedRates[clock]) > 1e-9 * (1 + std::abs(two[clock]))) {
                    secondRates.emplace_back(clock, second);
                }
            }
        }
    }
    const auto window = windowOf(ctx);
    if (!secondRates.empty()) {
        // A value that moves at no one rate (y * y) has no exact window: where the invariants
        // read it, the window differs with the rate read over the next time unit, and any
        // offer would be wrong.
        for (const auto& [clock, rate] : secondRates) {
            reachedRates[clock] = rate;
        }
        if (windowOf(ctx) != window) {
            throw InvalidStateReachedError(
                "A clock is set from a value that does not move at one rate with time (such as the "
                "product of two clocks): the concrete simulator cannot tell when its successor "
                "satisfies the invariants");
        }
    }
    return window;
}
