// Hand-built models for the random walker's tests and benchmark: clocks, channels and
// processes added one by one, edges with a discrete guard (the compiled guard, true when
// null) and a clock guard (the constraint form), wired by the processes' own analysis.
// The walker and its state are made by finish(), once the model is complete; every
// process starts in its location 0 and every clock at 0.
#pragma once

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "model/tests/system_fixture.h"
#include "smc/random_walker.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace smc_testing {

class WalkerModel
{
public:
    std::shared_ptr<System> system = std::make_shared<System>();
    std::optional<RandomWalker> walker;
    std::optional<ConcreteState> state;

    WalkerModel()
    {
        system->setClockLimit(0);
        system->makeClockVariable("#t(0)", false, false, 0.0);
        system->makeClockVariable("#time", false, false, 0.0);
        system->reserveLocations(256);
    }

    // The clock's number.
    uint32_t clock(const std::string& name)
    {
        system->makeClockVariable(name, false, false, 0.0);
        return static_cast<uint32_t>(system->layout().clocks.size() - 1);
    }

    // The channel's code for sending (its negation receives).
    int32_t channel(const std::string& name, bool broadcast) { return system->addChannel(false, broadcast, name); }

    // A process with locations L0, L1, ...; those listed in committed are committed.
    Process& process(const std::string& name, int32_t locations = 2, std::vector<int32_t> committed = {})
    {
        auto p = std::make_shared<Process>(name, "T" + name, static_cast<size_t>(locations));
        system->addProcess(p, false);
        for (int32_t k = 0; k < locations; ++k) {
            const bool isCommitted = std::find(committed.begin(), committed.end(), k) != committed.end();
            Location* l = model_testing::addLocation(*system, *p, k, ("L" + std::to_string(k)).c_str(), isCommitted);
            system->makeLocationVariable(static_cast<uint64_t>(p->number), l, false);
        }
        p->initialLocation = p->locations[0];
        return *p;
    }

    // An edge from..to of p on sync code (0 for none) with the given guards.
    Edge* edge(Process& p, int32_t from, int32_t to, int32_t code, std::shared_ptr<Expression> clockGuard = nullptr,
               std::shared_ptr<Expression> guard = nullptr)
    {
        std::shared_ptr<Edge> e = model_testing::makeEdge(p.locations[static_cast<size_t>(from)],
                                                          p.locations[static_cast<size_t>(to)], code, guard);
        if (clockGuard) {
            e->constraintGuard = std::move(clockGuard);
        }
        p.pendingEdges.push_back(e);
        return e.get();
    }

    // Wires the edges and makes the walker and the initial state.
    void finish()
    {
        for (const std::shared_ptr<Process>& p : system->layout().processes) {
            p->analyseReadWrite(*system, true);
        }
        walker.emplace(system);
        state.emplace(*system);
        for (const std::shared_ptr<Process>& p : system->layout().processes) {
            state->setLocation(static_cast<uint32_t>(p->number), p->initialLocation);
        }
    }

    double& clockValue(uint32_t c) { return state->getClockValues().first[c]; }

    std::vector<CandidateTransition>& candidates(double bound, bool committed = false)
    {
        return walker->enumerateCandidates(*state, bound, committed);
    }
};

// lo <= x_c <= hi, x_c <= hi, x_c >= lo.
inline std::shared_ptr<Expression> between(uint32_t c, int32_t lo, int32_t hi)
{
    const auto i = static_cast<int32_t>(c);
    return model_testing::clockExpr({model_testing::term(0, i, -lo, false), model_testing::term(i, 0, hi, false)});
}

inline std::shared_ptr<Expression> atMost(uint32_t c, int32_t hi)
{
    return model_testing::clockExpr({model_testing::term(static_cast<int32_t>(c), 0, hi, false)});
}

inline std::shared_ptr<Expression> atLeast(uint32_t c, int32_t lo)
{
    return model_testing::clockExpr({model_testing::term(0, static_cast<int32_t>(c), -lo, false)});
}

}  // namespace smc_testing
