// The extremum recorders of expectation queries: whole runs of a compiled model through the
// logged run loop (integer expressions give whole numbers, clocks their value at the run's
// end, unread writes cause no evaluation), the step-bounded recorder that runs no step, and
// which transitions make the recorder evaluate again.
#include "smc/extremum_recorder.h"

#include "model/edge.h"
#include "model/transition.h"
#include "model/variable.h"
#include "smc/tests/observed_testing.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using smc_testing::CountingExpression;
using smc_testing::ObservedModel;
using smc_testing::runLogged;

constexpr double inf = std::numeric_limits<double>::infinity();

// P waits in A until x reaches 2, then sets b on its way to B and stays there.
const char* const waitThenSet = "int a = 0, b = 0; clock x;\n"
                                "process P() { state A { x <= 2 }, B; init A;\n"
                                "  trans A -> B { guard x >= 2; assign b = 1; }; }\n"
                                "system P;";

constexpr TimeBound FOUR_TIME_UNITS{1, 4};

TEST(ExtremumRecorder, FoldsWholeRunsOfACompiledModel)
{
    ObservedModel m(waitThenSet);
    struct Case
    {
        const char* text;
        bool asDouble;
        double min;
        double max;
        int evaluations;  // begin, the transition when it wrote what is read, delays over clocks, finish
    };
    const std::vector<Case> cases = {
        // An integer expression leaves no double result: its integer value is folded.
        {"b", false, 0, 1, 3},
        {"b", true, 0, 1, 3},
        // The clock is folded after each of the two delays: its value at the run's end.
        {"x", true, 0, 4, 4},
        {"a", false, 0, 0, 2},
        {"P.B", false, 0, 1, 3},  // the transition moves P
        {"a * 10 + b", false, 0, 1, 3},
    };
    for (const Case& c : cases) {
        const auto counted = m.counted(c.text, c.asDouble);
        ExtremumRecorder<TimeBound> recorder(*m.system, counted, FOUR_TIME_UNITS);
        runLogged(*m.generator, m.restart(), recorder);
        const std::string name = std::string(c.text) + (c.asDouble ? " as a double" : " as a value");
        EXPECT_EQ(m.state->getClockValues().first[1], 4.0) << name;
        EXPECT_EQ(recorder.min, c.min) << name;
        EXPECT_EQ(recorder.max, c.max) << name;
        EXPECT_EQ(counted->evaluations, c.evaluations) << name;
    }
}

TEST(ExtremumRecorder, RunsAgainFromAFreshStart)
{
    ObservedModel m(waitThenSet);
    ExtremumRecorder<TimeBound> recorder(*m.system, m.observe("x - b"), FOUR_TIME_UNITS);
    for (int run = 0; run < 2; ++run) {
        runLogged(*m.generator, m.restart(), recorder);
        EXPECT_EQ(recorder.min, 0.0) << "run " << run;
        EXPECT_EQ(recorder.max, 3.0) << "run " << run;  // at the end: 4 - 1
    }
}

TEST(ExtremumRecorder, AStepBoundOfZeroStillFoldsTheInitialValue)
{
    ObservedModel m("int a = 7; process P() { state A; init A; } system P;");
    ExtremumRecorder<StepBound> recorder(*m.system, m.observe("a", false), StepBound{0});
    ConcreteState& state = m.restart();
    EXPECT_FALSE(recorder.begin(state));
    recorder.min = inf;  // forget what begin folded: finish alone must fold
    recorder.max = -inf;
    recorder.finish(state);
    EXPECT_EQ(recorder.min, 7.0);
    EXPECT_EQ(recorder.max, 7.0);

    // Through the run loop: the run is skipped, then finished.
    ExtremumRecorder<StepBound> looped(*m.system, m.observe("a", false), StepBound{0});
    runLogged(*m.generator, m.restart(), looped);
    EXPECT_EQ(looped.min, 7.0);
    EXPECT_EQ(looped.max, 7.0);
    EXPECT_EQ(looped.bound.steps, 0U);
}

TEST(ExtremumRecorder, AStepBoundEndsTheRunAfterItsSteps)
{
    ObservedModel m(
        "int n = 0; clock x;\n"
        "process P() { state A { x <= 1 }; init A; trans A -> A { guard x >= 1; assign n = n + 1, x = 0; }; }\n"
        "system P;");
    ExtremumRecorder<StepBound> recorder(*m.system, m.observe("n", false), StepBound{3});
    runLogged(*m.generator, m.restart(), recorder);
    EXPECT_EQ(recorder.bound.steps, 3U);
    EXPECT_EQ(recorder.min, 0.0);
    EXPECT_EQ(recorder.max, 3.0);
}

// onTransition alone, with the write log filled by hand: it evaluates again exactly when the
// transition may have changed the value.
TEST(ExtremumRecorder, TransitionsEvaluateOnlyWhatTheyMayChange)
{
    ObservedModel m("int c[4]; double d; meta int m; clock x;\n"
                    "process P() { state A; init A; trans A -> A {}; }\n"
                    "process Q() { state A; init A; trans A -> A {}; }\n"
                    "system P, Q;");
    const auto cell = [&m](const char* name) {
        return static_cast<uint32_t>(static_cast<const StateVariable&>(m.variable(name)).slot);
    };
    const auto fpCell = static_cast<uint32_t>(static_cast<const FPVariable&>(m.variable("d")).slot);
    const auto x = static_cast<uint32_t>(static_cast<const ClockVariable&>(m.variable("x")).number);
    const int32_t meta = m.variable("m").index;
    Edge* pEdges[] = {m.edge("P", "A"), nullptr};
    Edge* qEdges[] = {m.edge("Q", "A"), nullptr};
    struct Case
    {
        const char* text;
        Edge** edges;
        std::vector<uint32_t> ints;
        bool writeDouble;
        bool writeClock;
        bool writeMeta;
        bool evaluated;
    };
    const std::vector<Case> cases = {
        {"c[1]", pEdges, {}, false, false, false, false},
        {"c[1]", pEdges, {cell("c[0]"), cell("c[2]")}, false, false, false, false},
        {"c[1]", pEdges, {cell("c[1]")}, false, false, false, true},
        {"c[1]", pEdges, {}, true, true, true, false},
        {"d", pEdges, {}, true, false, false, true},
        {"x", pEdges, {}, false, true, false, true},
        {"m", pEdges, {}, false, false, true, true},
        {"P.A", pEdges, {}, false, false, false, true},
        {"P.A", qEdges, {}, false, false, false, false},
        {"P.A || c[2] > 0", qEdges, {cell("c[2]")}, false, false, false, true},
    };
    for (const Case& c : cases) {
        const auto counted = m.counted(c.text);
        ExtremumRecorder<TimeBound> recorder(*m.system, counted, FOUR_TIME_UNITS);
        ConcreteState& state = m.restart();
        recorder.writeLog = std::make_shared<ConcreteDWLogCtx>(&state);
        ConcreteDWLogCtx& log = *recorder.writeLog;
        for (const uint32_t i : c.ints) {
            log.setInt(i, 5);
        }
        if (c.writeDouble) log.setDouble(fpCell, nullptr, 2.5);
        if (c.writeClock) log.assignValue(x, 0);
        if (c.writeMeta) log.onSysMetaWrite(meta, 1);
        EXPECT_TRUE(recorder.onTransition(state, Transition(c.edges)));
        EXPECT_EQ(counted->evaluations, c.evaluated ? 1 : 0) << c.text;
    }

    // Without a write log nothing is known of the writes: the transition evaluates.
    const auto counted = m.counted("c[1]", false);
    ExtremumRecorder<TimeBound> unlogged(*m.system, counted, FOUR_TIME_UNITS);
    unlogged.onTransition(m.restart(), Transition(pEdges));
    EXPECT_EQ(counted->evaluations, 1);
}

TEST(ExtremumRecorder, ModelsThatSpawnEvaluateAfterEveryTransition)
{
    ObservedModel m("int c;\n"
                    "dynamic T();\n"
                    "process T() { state s; init s; }\n"
                    "process P() { state A; init A; trans A -> A {}; }\n"
                    "system P;");
    ASSERT_FALSE(m.system->dynamicParts().templates.empty());
    const auto counted = m.counted("c", false);
    ExtremumRecorder<TimeBound> recorder(*m.system, counted, FOUR_TIME_UNITS);
    ConcreteState& state = m.restart();
    recorder.writeLog = std::make_shared<ConcreteDWLogCtx>(&state);
    Edge* edges[] = {m.edge("P", "A"), nullptr};
    recorder.onTransition(state, Transition(edges));
    EXPECT_EQ(counted->evaluations, 1);
}

// The hooks pass the bound's answers on and report progress as every controller does.
TEST(ExtremumRecorder, HooksAnswerWithTheBoundAndCountProgress)
{
    ObservedModel m(waitThenSet);
    ExtremumRecorder<TimeBound> recorder(*m.system, m.observe("b", false), FOUR_TIME_UNITS);
    auto job = std::make_shared<smc_testing::CountingJob>();
    recorder.observer = job;
    smc_testing::LoggingRecorder trace;
    recorder.recorder = &trace;
    ConcreteState& state = m.restart();
    EXPECT_TRUE(recorder.begin(state));
    state.getClockValues().first[1] = 3.0;
    EXPECT_EQ(recorder.beforeDelay(state, &m.generator->currentRates(), 5.0), (DelayDecision{false, 1.0}));
    EXPECT_TRUE(recorder.afterDelay(state, NO_PROCESS, 1.0));
    Edge* edges[] = {m.edge("P", "A"), nullptr};
    EXPECT_TRUE(recorder.onTransition(state, Transition(edges)));
    recorder.finish(state);
    EXPECT_EQ(job->steps, 2);
    EXPECT_EQ(trace.calls,
              (std::vector<std::string>{"state 5.000000", "delay " + std::to_string(NO_PROCESS) + " 1.000000", "end"}));
    EXPECT_EQ(recorder.recorder, nullptr);
}

}  // namespace
