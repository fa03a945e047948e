// The choice model of the learning runs (tests/models/choice.xml: P moves from S to G by one
// of two controllable edges, the first setting cost to 1, the second to 10) and a strategy
// that always takes the k-th edge out of P's current location. Shared by the run tests and the run benchmark
// (bench/learning_runs.cpp).
#pragma once

#include "model/concrete_state.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "pipeline/tests/inert_strategy.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace learning_test {

// The choice model's file, relative to the source tree.
inline constexpr const char* CHOICE_MODEL_FILE = "tests/models/choice.xml";

// Takes the k-th edge out of process 0's location at once; no move where there is none.
class EdgeStrategy : public pipeline_testing::InertStrategy
{
public:
    const System& system;
    size_t k;
    int resets = 0;

    EdgeStrategy(const System& system, size_t k) : system(system), k(k) {}

    std::pair<Edge*, double> nextMove(const ConcreteState& state, double) override
    {
        const Location* location = state.getLocation(0);
        const auto& edges = system.processes[0]->outgoing[static_cast<size_t>(location->number)];
        return {k < edges.size() ? edges[k].get() : nullptr, 0.0};
    }
    void reset() override { ++resets; }
};

}  // namespace learning_test
