// Fischer's mutual-exclusion protocol built by hand as a System, and a breadth-first
// explorer that runs the symbolic successor chain over it, for the chain's end-to-end test
// and its benchmark (bench/pipeline_successors.cpp). Process i (clock x_i, number i + 2):
//   A -(id == 0; x := 0)-> req, invariant x <= k
//   req -(x <= k; x := 0, id := i + 1)-> wait
//   wait -(id == i + 1 && x > k)-> cs -(id := 0)-> A
//   wait -(id == 0; x := 0)-> req
// A broken variant drops the x > k guard, so that two processes can enter cs together.
#pragma once

#include "network_testing.h"

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/extrapolation_info.h"
#include "model/symbolic_state.h"
#include "model/tests/clock_testing.h"
#include "model/variable.h"
#include "pipeline/copy_filters.h"
#include "pipeline/delay_filter.h"
#include "pipeline/extrapolation_filters.h"
#include "pipeline/keys.h"
#include "pipeline/successor_filter.h"
#include "pipeline/transition_filter.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pipeline_testing {

// Integer slot == value.
class IntEquals : public TrivialExpression
{
public:
    IntEquals(uint32_t slot, int32_t value) : slot(slot), value(value) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return context.getInt(slot) == value ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override { return os << "int[" << slot << "] == " << value; }

private:
    uint32_t slot;
    int32_t value;
};

// Integer slot := value.
class SetInt : public TrivialExpression
{
public:
    SetInt(uint32_t slot, int32_t value) : slot(slot), value(value) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        context.setInt(slot, value);
        return 1;
    }
    std::ostream& print(std::ostream& os) const override { return os << "int[" << slot << "] = " << value; }

private:
    uint32_t slot;
    int32_t value;
};

struct FischerNetwork
{
    static constexpr size_t A = 0, REQ = 1, WAIT = 2, CS = 3;
    std::shared_ptr<System> system = std::make_shared<System>();
    std::vector<std::shared_ptr<Process>> processes;

    explicit FischerNetwork(int n, int k = 10, bool broken = false)
    {
        using model_testing::clockExpr;
        using model_testing::constant;
        System& s = *system;
        s.setClockLimit(0);
        s.makeClockVariable("#t(0)", false, false, 0.0);
        s.makeClockVariable("#time", false, false, 0.0);
        for (int i = 0; i < n; ++i) {
            s.makeClockVariable("x" + std::to_string(i), false, false, 0.0);
        }
        const auto id =
            static_cast<uint32_t>(static_cast<StateVariable*>(s.makeStateVariable("id", 0, n, 0, false).get())->slot);
        s.reserveLocations(4 * static_cast<uint64_t>(n));
        for (int i = 0; i < n; ++i) {
            auto p = std::make_shared<Process>("P" + std::to_string(i), "P", 4);
            s.addProcess(p, false);
            const char* names[] = {"A", "req", "wait", "cs"};
            for (int32_t l = 0; l < 4; ++l) {
                model_testing::addLocation(s, *p, l, names[l]);
            }
            p->initialLocation = p->locations[A];
            const auto x = static_cast<uint32_t>(i + 2);
            const int32_t pid = i + 1;
            p->locations[REQ]->setInvariant(clockExpr({boundTerm(x, 0, k, false)}), QORL::expression_t());

            auto reset = std::make_shared<model_testing::ResetExpression>(x, 0);
            auto edge = [&](size_t from, size_t to, std::shared_ptr<Expression> guard,
                            std::shared_ptr<Expression> clockGuard, std::shared_ptr<Expression> update) {
                auto e = model_testing::makeEdge(p->locations[from], p->locations[to], 0);
                e->setGuard(std::move(guard), std::move(clockGuard), QORL::expression_t());
                e->setAssign(std::move(update), QORL::expression_t());
                p->pendingEdges.push_back(e);
            };
            auto idIs = [&](int32_t v) { return std::make_shared<IntEquals>(id, v); };
            edge(A, REQ, idIs(0), constant(1), reset);
            edge(REQ, WAIT, constant(1), clockExpr({boundTerm(x, 0, k, false)}),
                 std::make_shared<CommaExpression>(reset, std::make_shared<SetInt>(id, pid)));
            edge(WAIT, CS, idIs(pid), broken ? constant(1) : clockExpr({boundTerm(0, x, -k, true)}), constant(1));
            edge(CS, A, constant(1), constant(1), std::make_shared<SetInt>(id, 0));
            edge(WAIT, REQ, idIs(0), constant(1), reset);
            processes.push_back(p);
        }
        for (auto& p : processes) {
            p->analyseReadWrite(s, false);
        }
        // The location bounds the compiler's analysis gives (the hand-made updates do not
        // tell the analysis which clocks they reset): x <= k matters in req, x > k in wait;
        // x is reset on every edge into req and wait, so it is free in A and cs.
        for (size_t i = 0; i < processes.size(); ++i) {
            const auto x = static_cast<uint32_t>(i + 2);
            for (Location* l : processes[i]->locations) {
                l->extrapolation = ExtrapolationInfo();
            }
            processes[i]->locations[REQ]->extrapolation.updateUpper(x, k);
            processes[i]->locations[WAIT]->extrapolation.updateLower(x, k);
        }
    }

    // Processes in their critical section.
    int inCriticalSection(const SymbolicState& state) const
    {
        int count = 0;
        for (size_t i = 0; i < processes.size(); ++i) {
            count += state.getLocation(static_cast<uint32_t>(i)) == processes[i]->locations[CS] ? 1 : 0;
        }
        return count;
    }
};

// Collects the states that reach the end of the chain.
class StateCollector : public pipeline::Sink<pipeline::Successor>
{
public:
    std::vector<SymbolicState*> states;
    bool put(pipeline::Successor* x) override
    {
        states.push_back(x->state);
        return true;
    }
};

// Counts what passes between the copy and the successor filter: successors, and the null
// items that close each batch (so clones = successors - batches).
class CopyCounter : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    uint64_t successors = 0;
    uint64_t batches = 0;
    bool put(pipeline::Successor* x) override
    {
        ++(x == nullptr ? batches : successors);
        return next->put(x);
    }
};

// Breadth-first search through transition -> copy -> successor -> delay -> extrapolation
// (lower/upper unless another filter is given), with a visited set of zones per discrete
// part (a new zone included in a stored one is dropped).
class ChainExplorer
{
public:
    pipeline::TransitionFilter transition;
    pipeline::LazyCopyFilter copy;
    CopyCounter counter;
    pipeline::SuccessorFilter successor;
    pipeline::DelayFilter delay;
    std::unique_ptr<pipeline::ExtrapolationFilterBase> extrapolation;
    StateCollector collector;

    uint64_t expanded = 0;
    uint64_t stored = 0;
    // When set, the allocations counted during the chain's puts are summed here.
    uint64_t (*allocationCounter)() = nullptr;
    uint64_t chainAllocations = 0;

    explicit ChainExplorer(System& system, std::unique_ptr<pipeline::ExtrapolationFilterBase> extrapolationFilter =
                                               std::make_unique<pipeline::LULocalExtrapolationFilter>())
        : extrapolation(std::move(extrapolationFilter))
    {
        pipeline::Connectable* stages[] = {&transition, &copy, &successor, &delay, extrapolation.get()};
        for (pipeline::Connectable* stage : stages) {
            pipeline::send(*stage, pipeline::key::SYSTEM, &system);
            stage->init();
        }
        transition.connect(&copy);
        copy.connect(&counter);
        counter.connect(&successor);
        successor.connect(&delay);
        delay.connect(extrapolation.get());
        extrapolation->connect(&collector);
        collector.states.reserve(1024);
    }

    // Explores from initial (taken over); onNew (state) is called for every stored state
    // and answers false to stop. Answers whether the search ran to its end.
    template <typename OnNew>
    bool explore(SymbolicState* initial, OnNew onNew)
    {
        std::deque<SymbolicState*> waiting;
        bool complete = store(initial, waiting, onNew);
        while (complete && !waiting.empty()) {
            SymbolicState* state = waiting.front();
            waiting.pop_front();
            ++expanded;
            const uint64_t before = allocationCounter != nullptr ? allocationCounter() : 0;
            transition.put(state);
            if (allocationCounter != nullptr) {
                chainAllocations += allocationCounter() - before;
            }
            for (SymbolicState* s : collector.states) {
                if (complete) {
                    complete = store(s, waiting, onNew);
                } else {
                    s->release();
                }
            }
            collector.states.clear();
        }
        for (SymbolicState* s : waiting) {
            s->release();
        }
        return complete;
    }

private:
    std::map<std::vector<int32_t>, std::vector<dbm::fed_t>> visited;

    // Keeps a new state (its zone in the visited set, the state in waiting) or releases
    // one already covered; false when onNew asks to stop.
    template <typename OnNew>
    bool store(SymbolicState* state, std::deque<SymbolicState*>& waiting, OnNew& onNew)
    {
        std::vector<int32_t> key(state->intValues);
        for (const Location* l : state->locations) {
            key.push_back(static_cast<int32_t>(l->id));
        }
        std::vector<dbm::fed_t>& zones = visited[key];
        for (const dbm::fed_t& zone : zones) {
            const dbm::relation_t r = state->zone.exactRelation(zone);
            if (r == dbm::relation_t(2) || r == dbm::relation_t(3)) {
                state->release();
                return true;
            }
        }
        zones.push_back(state->zone);
        ++stored;
        waiting.push_back(state);
        return onNew(*state);
    }
};

}  // namespace pipeline_testing
