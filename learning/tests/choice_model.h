// The choice model of the learning runs (tests/models/choice.xml: P moves from S to G by one
// of two controllable edges, the first setting cost to 1, the second to 10) and a strategy
// that always takes the k-th edge out of P's current location, and the strategy file that
// learning the cheap edge leaves. Shared by the learning tests, the learning end-to-end
// tests of server/ and the run benchmark (bench/learning_runs.cpp).
#pragma once

#include "model/concrete_state.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "pipeline/tests/inert_strategy.h"

#include <cstddef>
#include <cstdint>
#include <string>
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
        const auto& edges = system.layout().processes[0]->outgoing[static_cast<size_t>(location->number)];
        return {k < edges.size() ? edges[k].get() : nullptr, 0.0};
    }
    void reset() override { ++resets; }
};

// The strategy file of a strategy over the state variable cost (no point variables) that
// learned, at cost 0, the values 1 for the first edge and 10 for the second. Written, the
// table lists the cheap edge first (by action number); last is a table the readers take too.
inline std::string choiceStrategyFile(bool cheapFirst)
{
    const std::string head =
        "{\"version\":1.0,\"type\":\"state->regressor\",\"representation\":\"map\",\"actions\":{\n"
        "\t\t\"0\":\"P.S->P.G { 1, tau, cost := 1 }\",\n"
        "\t\t\"1\":\"P.S->P.G { 1, tau, cost := 10 }\",\n"
        "\t\t\"2\":\"WAIT\"\n"
        "\t},\"statevars\":[\n"
        "\t\t\"cost\"\n"
        "\t],\"pointvars\":[\n"
        "\t],\"locationnames\":{\n"
        "\t\t\"P.location\":{\n"
        "\t\t\t\"0\":\"S\",\n"
        "\t\t\t\"1\":\"G\"\n"
        "\t\t}\n"
        "\t},\"regressors\":{\n"
        "\t\t\"(0)\":\n"
        "\t\t\t{\"type\":\"act->point->val\",\"representation\":\"simpletree\",\"minimize\":1,\"regressor\":\n"
        "\t\t\t\t{";
    const std::string one = "\n\t\t\t\t\"0\" : 1";
    const std::string ten = "\n\t\t\t\t\"1\" : 10";
    const std::string tail = "\n\t\t\t\t}\n\t\t\t}\n\t}\n}";
    return head + (cheapFirst ? one + "," + ten : ten + "," + one) + tail;
}

}  // namespace learning_test
