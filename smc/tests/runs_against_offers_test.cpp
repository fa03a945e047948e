// What a statistical run takes, the concrete simulator offers: every transition a run fires,
// after the delays since its last one, is among the transitions that the enumeration of the
// state it left lists (exactly, before its open ends are closed), at a delay of its ranges
// (within the 1e-9 by which rounding may move a delay counted down). Two engines of ours on
// one question: the event times and edge choice of the runs, and the delay ranges of the
// simulator commands, on models whose edges their targets' invariants refuse at some delays,
// whose clocks meet lower bounds at their bounds and strict bounds after ever shorter draws.
#include "concrete/tests/compiled_generator.h"
#include "concrete/trace_generator.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/transition.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace runs_against_offers_test {
namespace {

using concrete_testing::CompiledGenerator;

constexpr uint32_t TIME = 1;
// How far a delay counted down may lie from the exact end of a range.
constexpr double ROUNDING = 1e-9;

// The distance from d to the range (0 inside it).
double distance(const DelayRange& r, double d)
{
    return d < r.start ? r.start - d : d > r.finish ? d - r.finish : 0.0;
}

// A run's controller that checks each transition against the offers of the state the run
// left at its last transition (or start).
class Watch : public BoundedRunController<TimeBound>
{
public:
    Watch(CompiledGenerator& model, TraceGenerator& enumerator)
        : BoundedRunController<TimeBound>(*model.system, nullptr, TimeBound{TIME, 10}),
          model(model),
          enumerator(enumerator)
    {
    }

    bool begin(ConcreteState& state)
    {
        left = std::make_unique<ConcreteState>(state);
        since = 0;
        return BoundedRunController<TimeBound>::begin(state);
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        since += d;
        return BoundedRunController<TimeBound>::afterDelay(state, process, d);
    }

    void recordTransition(ConcreteState& state, const Transition& transition)
    {
        BoundedRunController<TimeBound>::recordTransition(state, transition);
        ++transitions;
        const ConcreteSuccessors offers =
            enumerator.enumerateTransitions(*model.system, *left, std::numeric_limits<double>::infinity(), false);
        for (const TimedTransition& entry : offers.transitions) {
            if (!(entry.transition == transition)) {
                continue;
            }
            for (const DelayRange& r : entry.ranges) {
                if (distance(r, since) <= ROUNDING) {
                    return;
                }
            }
        }
        std::ostringstream what;
        what.precision(17);
        what << "a transition of " << transition.edges[0]->process->name << " after " << since
             << " that is not offered from\n";
        left->print(what);
        failures += what.str();
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        left = std::make_unique<ConcreteState>(state);
        since = 0;
        return BoundedRunController<TimeBound>::onTransition(state, transition);
    }

    std::string failures;
    int transitions = 0;

private:
    CompiledGenerator& model;
    TraceGenerator& enumerator;
    std::unique_ptr<ConcreteState> left;
    double since = 0;
};

TEST(RunsAgainstOffers, EveryTransitionARunTakesIsOffered)
{
    const struct
    {
        const char* name;
        const char* text;
    } models[] = {
        {"RefusedEdgesBesideOneTimeOpens",
         "clock x, z; broadcast chan c;"
         "process P() { state L0 { x <= 4 }, B1 { x >= 1; 1 }, B2 { x <= 1 }, B3 { ; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> B1 { assign x = 0; }, L0 -> B2 { guard x >= 1; }, L0 -> B3 { sync c!; },"
         "    L0 -> Goal { guard x >= 2; }, B1 -> L0 { assign x = 0; }, B2 -> L0 { }, B3 -> L0 { assign x = 0; },"
         "    Goal -> L0 { assign x = 0; }; }"
         "process Q() { state Q0 { ; 1 }, Q1 { z >= 1 }; init Q0;"
         "  trans Q0 -> Q1 { guard x >= 3; sync c?; assign z = 0; }, Q0 -> Q0 { assign z = 0; }, Q1 -> Q0 { }; }"
         "system P, Q;"},
        {"LowerBoundAtItsBound",
         "clock g, x;"
         "process O() { state A { g <= 2 }, B; urgent B; init A; trans A -> B { guard g >= 2; },"
         "  B -> A { assign g = 0; }; }"
         "process P() { state W { g <= 2 }, E { x >= 2; 1 }; init W; trans W -> E { }, E -> W { guard x >= 3;"
         "  assign x = 1; }; }"
         "system O, P;"},
        {"StrictLoop", "clock x; int[0,10] i;"
                       "process P() { state L0 { x < 3 }, L1 { x <= 5 }; init L0;"
                       "  trans L0 -> L0 { guard i < 10; assign i++; }, L0 -> L1 { guard i == 10; assign i = 0; },"
                       "  L1 -> L0 { guard x >= 4; assign x = 0; }; }"
                       "system P;"},
        {"ArraysCopiesAndOthersBounds",
         "clock t[2]; int k = 1; int N = 3;"
         "process P() { state L0 { ; 1 }, Bad { t[k] - t[0] >= 1; 1 }, Done { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign t[k] = t[0]; }, L0 -> Done { assign N = 1; }, Bad -> L0 { },"
         "  Done -> L0 { assign N = 3; }; }"
         "process Q() { state L { t[1] <= N }; init L; trans L -> L { guard t[1] >= N; assign t[1] = 0; }; }"
         "system P, Q;"},
    };
    for (const auto& m : models) {
        SCOPED_TRACE(m.name);
        CompiledGenerator model(m.text);
        TraceGenerator enumerator(*model.system, &model.options);
        Watch watch(model, enumerator);
        for (int run = 0; run < 100 && watch.failures.empty(); ++run) {
            ASSERT_NO_THROW(ASSERT_TRUE(smc::simulate(*model.generator, *model.state, watch)));
        }
        EXPECT_GT(watch.transitions, 100);
        EXPECT_EQ(watch.failures, "");
    }
}

}  // namespace
}  // namespace runs_against_offers_test
