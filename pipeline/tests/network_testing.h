// Hand-built networks for the successor stages' tests: n processes with the same number of
// locations each, channels and edges added per test, and a sink that records the
// successors it is given (edges copied, since the transition filter's buffer is reused).
#pragma once

#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "pipeline/tests/inert_strategy.h"

#include <memory>
#include <string>
#include <vector>

namespace pipeline_testing {

// The clock helpers the stages' tests write their guards, invariants and zones with.
using model_testing::clockExpr;
using model_testing::fedOf;
using model_testing::le;
using model_testing::lt;
using model_testing::term;

// x_i - x_j <= bound (or <), with the reference clock left out of the clock sets as the
// compiler leaves it, so that extrapolation reads bounds against it as plain bounds.
inline ClockConstraint boundTerm(uint32_t i, uint32_t j, int32_t bound, bool strict)
{
    auto clocks = [](uint32_t k) {
        return k == 0 ? ExpressionAnalyser::indexrange_t{}
                      : ExpressionAnalyser::indexrange_t{{static_cast<int32_t>(k), static_cast<int32_t>(k)}};
    };
    return ClockConstraint(model_testing::constant(static_cast<int32_t>(i)),
                           model_testing::constant(static_cast<int32_t>(j)), model_testing::constant(bound), strict,
                           clocks(i), clocks(j), ClockConstraint::BoundRange{bound, bound}, {});
}

// Clocks "#t(0)", "#time" and the given ones (numbers 2, 3, ...); processes P0, P1, ...
// each with locations L0, L1, ... (L0 initial; the listed location numbers committed).
struct Network
{
    std::shared_ptr<System> system = std::make_shared<System>();
    std::vector<std::shared_ptr<Process>> processes;

    Network(size_t processCount, size_t locationCount, std::vector<std::string> clocks = {},
            std::vector<int32_t> committedLocations = {})
    {
        System& s = *system;
        s.setClockLimit(0);
        s.makeClockVariable("#t(0)", false, false, 0.0);
        s.makeClockVariable("#time", false, false, 0.0);
        for (const std::string& clock : clocks) {
            s.makeClockVariable(clock, false, false, 0.0);
        }
        s.reserveLocations(processCount * locationCount);
        for (size_t p = 0; p < processCount; ++p) {
            auto process = std::make_shared<Process>("P" + std::to_string(p), "T", locationCount);
            s.addProcess(process, false);
            for (size_t l = 0; l < locationCount; ++l) {
                bool committed = false;
                for (int32_t c : committedLocations) {
                    committed = committed || c == static_cast<int32_t>(l);
                }
                model_testing::addLocation(s, *process, static_cast<int32_t>(l), ("L" + std::to_string(l)).c_str(),
                                           committed);
            }
            process->initialLocation = process->locations[0];
            processes.push_back(process);
        }
    }

    int32_t channel(const std::string& name, bool broadcast, bool urgent = false)
    {
        return system->addChannel(urgent, broadcast, name);
    }

    Location* at(size_t process, size_t location) { return processes[process]->locations[location]; }

    // An edge of process from location `from` to `to` with synchronisation value code.
    Edge* edge(size_t process, size_t from, size_t to, int32_t code, std::shared_ptr<Expression> guard = nullptr)
    {
        auto e = model_testing::makeEdge(at(process, from), at(process, to), code, std::move(guard));
        processes[process]->pendingEdges.push_back(e);
        return e.get();
    }

    // Wires the edges into the processes (loop entries marked).
    void analyse()
    {
        for (auto& process : processes) {
            process->analyseReadWrite(*system, false);
        }
    }

    // A pooled state with every process in its location 0, or in the given locations, and
    // the unconstrained zone.
    SymbolicState* state(std::vector<size_t> locations = {})
    {
        SymbolicState* s = SymbolicState::allocate(*system);
        for (size_t p = 0; p < processes.size(); ++p) {
            s->setLocation(static_cast<uint32_t>(p), at(p, p < locations.size() ? locations[p] : 0));
        }
        s->zone = dbm::fed_t(static_cast<uint32_t>(system->layout().clocks.size()));
        s->zone.setInit();
        return s;
    }
};

// One successor as a sink saw it; `end` for the end marker, `null` for a null item.
struct Seen
{
    bool null = false;
    bool end = false;
    SymbolicState* state = nullptr;
    std::vector<Edge*> edges;
    std::shared_ptr<Expression> condition;
};

// Records every successor and answers `answer`; owns nothing.
class RecordingSink : public pipeline::Sink<pipeline::Successor>
{
public:
    bool answer = true;
    std::vector<Seen> seen;

    bool put(pipeline::Successor* x) override
    {
        Seen record;
        if (x == nullptr) {
            record.null = true;
        } else {
            record.state = x->state;
            record.condition = x->condition;
            for (Edge* const* e = x->transition.edges; *e != nullptr; ++e) {
                record.edges.push_back(*e);
            }
            record.end = record.edges.empty();
        }
        seen.push_back(std::move(record));
        return answer;
    }

    // The successors seen, without the end marker and null items.
    std::vector<std::vector<Edge*>> transitions() const
    {
        std::vector<std::vector<Edge*>> out;
        for (const Seen& s : seen) {
            if (!s.null && !s.end) {
                out.push_back(s.edges);
            }
        }
        return out;
    }
};

// Gives a pooled state back when the test ends.
using model_testing::StateHandle;

// Whether a state is back in its system's pool.
inline bool inPool(const SymbolicState* state)
{
    for (const SymbolicState* pooled : state->system->pooledStates()) {
        if (pooled == state) {
            return true;
        }
    }
    return false;
}

// A strategy that answers as told and counts its calls; it leaves zones alone.
class FakeStrategy : public InertStrategy
{
public:
    bool zoneStable = true;
    bool allows = true;
    int restrictions = 0;
    int delays = 0;

    bool restrictTransition(SymbolicState&, const Transition&) override
    {
        ++restrictions;
        return allows;
    }
    bool isZoneStable() const override { return zoneStable; }
    void delay(SymbolicState& state) override
    {
        ++delays;
        (void)state;
    }
};

}  // namespace pipeline_testing
