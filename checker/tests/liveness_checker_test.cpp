// E[], A<> and leads-to queries: verdicts and traces through the model checker, the runs the
// liveness search reports, its passed list across nested searches, interruption, and the
// transition stage of models with priorities and clock-guarded broadcast receivers.
#include "checker/leads_to_checker.h"
#include "checker/liveness_checker.h"

#include "checker/stop_sinks.h"
#include "checker/tests/liveness_fixture.h"
#include "checker/tests/model_checker_fixture.h"
#include "pipeline/errors.h"
#include "pipeline/liveness_transition_filter.h"
#include "pipeline/passed_list.h"
#include "pipeline/successor_filter.h"
#include "pipeline/tests/network_testing.h"
#include "pipeline/transition_filter.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using checker::ModelChecker;
using checker_testing::LivenessFixture;
using checker_testing::TestJob;
using checker_testing::TraceSink;

constexpr Verdict SATISFIED = Verdict::SATISFIED;
constexpr Verdict NOT_SATISFIED = Verdict::NOT_SATISFIED;

// One process P with the given body (initial location a).
std::string oneProcess(const std::string& clocks, const std::string& body)
{
    return clocks + "\nprocess P() { " + body + " } system P;";
}

const std::string SELF_LOOP =
    oneProcess("clock x;", "state a { x <= 2 }, b; init a; trans a -> a { guard x >= 1; assign x = 0; };");

// The receiver joins a broadcast only while x <= 3; the sender waits as long as its invariant
// lets it.
std::string broadcastModel(const char* senderInvariant)
{
    return std::string("clock x;\nbroadcast chan c;\n") + "process S() { state s0" + senderInvariant +
           ", s1; init s0; trans s0 -> s1 { sync c!; }; }\n"
           "process R() { state r0, r1; init r0; trans r0 -> r1 { guard x <= 3; sync c?; }; }\nsystem S, R;";
}

// Channel a is below b, which B can send from x >= 5 on, again and again; D broadcasts c,
// which E joins only while x <= 3.
std::string priorityBroadcastModel(const char* senderInvariant)
{
    return std::string("clock x, y;\nchan a, b;\nbroadcast chan c;\nchan priority a < b;\n") +
           "process S() { state s0, s1; init s0; trans s0 -> s1 { sync a!; assign y = 0; }; }\n"
           "process R() { state r0, r1; init r0; trans r0 -> r1 { sync a?; }; }\n"
           "process B() { state b0; init b0; trans b0 -> b0 { guard x >= 5; sync b!; }; }\n"
           "process C() { state c0; init c0; trans c0 -> c0 { sync b?; }; }\n"
           "process D() { state d0" +
           senderInvariant +
           ", d1; init d0; trans d0 -> d1 { sync c!; }; }\n"
           "process E() { state e0, e1; init e0; trans e0 -> e1 { guard x <= 3; sync c?; }; }\n"
           "system S, R, B, C, D, E;";
}

class LivenessCheckerTest : public LivenessFixture
{
protected:
    // The query prepared and compiled as the query run does (lower/upper extrapolation, which
    // drops upper bounds, serves only reachability).
    std::shared_ptr<TestJob> prepared(const std::string& query)
    {
        auto made = checker_testing::parsedJob(*doc, query);
        checker->setJob(made);
        checker->setup(ExtrapolationInfo(), false);
        checker->compileProperty(*made);
        return made;
    }

    // A liveness checker over the registry of the prepared query, configured as the model
    // checker does, reporting to sink; silent unless a job that counts steps is wanted.
    std::unique_ptr<checker::LivenessChecker> livenessChecker(TestJob& query, pipeline::Sink<pipeline::trace_t>& sink,
                                                              bool silent)
    {
        auto made = std::make_unique<checker::LivenessChecker>(checker->getFilterConfiguration());
        checker->configureRoot(*made);
        pipeline::send(*made, pipeline::key::SILENT, &silent);
        made->connect(&sink);
        pipeline::send(*made, pipeline::key::JOB, &query);
        const std::shared_ptr<Expression> formula = query.getCompiled(0);
        pipeline::send(*made, pipeline::key::EXPRESSION, formula);
        made->init();
        return made;
    }

    // The initial state as the runners put it in, with the given trace index.
    SymbolicState* initial(int32_t traceIndex)
    {
        SymbolicState* state = system->createInitialState();
        state->traceIndex = traceIndex;
        return state;
    }
};

TEST_F(LivenessCheckerTest, VerdictsAndTracesThroughTheModelChecker)
{
    struct Case
    {
        std::string model;
        const char* query;
        Verdict status;
        bool trace;
    };
    const Case cases[] = {
        // The self-loop runs forever.
        {SELF_LOOP, "E[] true", SATISFIED, true},
        {SELF_LOOP, "A<> P.b", NOT_SATISFIED, true},
        // ψ false on the whole start zone: nothing is explored.
        {SELF_LOOP, "E[] x > 5", NOT_SATISFIED, false},
        // The invariant forces the only edge.
        {oneProcess("clock x;", "state a { x <= 2 }, b; init a; trans a -> b { guard x >= 1; };"), "A<> P.b", SATISFIED,
         false},
        {oneProcess("clock x;", "state a { x <= 2 }, b; init a; trans a -> b { guard x >= 1; };"), "E[] P.a",
         NOT_SATISFIED, false},
        // Without it the run may wait forever.
        {oneProcess("clock x;", "state a, b; init a; trans a -> b { guard x >= 1; };"), "A<> P.b", NOT_SATISFIED, true},
        // A location without edges ends every run there.
        {oneProcess("clock x;", "state a { x <= 5 }; init a;"), "E[] P.a", SATISFIED, true},
        {oneProcess("clock x;", "state a; commit a; init a;"), "E[] P.a", SATISFIED, true},
        // Leads-to: p holds at once and q never, around a cycle; p never holds.
        {SELF_LOOP, "P.a --> P.b", NOT_SATISFIED, true},
        {SELF_LOOP, "P.b --> P.a", SATISFIED, false},
        {SELF_LOOP, "x >= 1 --> x == 0", SATISFIED, false},
        // A receiver that missed the broadcast stays behind for good, unless the sender must
        // send in time.
        {broadcastModel(""), "S.s1 --> R.r1", NOT_SATISFIED, true},
        {broadcastModel(" { x <= 3 }"), "S.s1 --> R.r1", SATISFIED, false},
        {broadcastModel(" { x <= 3 }"), "A<> R.r1", SATISFIED, false},
        {priorityBroadcastModel(""), "D.d1 --> E.e1", NOT_SATISFIED, true},
        {priorityBroadcastModel(" { x <= 3 }"), "D.d1 --> E.e1", SATISFIED, false},
        // Nothing loops or stops before S sends or time reaches 5.
        {priorityBroadcastModel(""), "A<> S.s1 || x >= 5", SATISFIED, false},
    };
    for (const Case& c : cases) {
        Options options;
        options.diagnosticTrace = DiagnosticTrace::SOME;
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(c.model.c_str(), document, true)) << c.model;
        ModelChecker modelChecker(document, options);
        modelChecker.load();
        auto query = checker_testing::parsedJob(document, c.query);
        modelChecker.modelCheck(query);
        EXPECT_EQ(query->status, c.status) << c.query << "\n" << c.model;
        EXPECT_EQ(query->trace != nullptr, c.trace) << c.query << "\n" << c.model;
    }
}

// The counterexample of a leads-to check starts where p first holds: here at the initial
// state, which the cycle returns to.
TEST_F(LivenessCheckerTest, ALeadsToCounterexampleLoopsBackToTheInitialState)
{
    options.diagnosticTrace = DiagnosticTrace::SOME;
    load(SELF_LOOP);
    auto query = prepared("P.a --> P.b");
    const ModelChecker::CheckResult outcome = checker->check();
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.traceEnd, 0);
    ASSERT_TRUE(outcome.loopEnd.has_value());
    EXPECT_GT(*outcome.loopEnd, 0);
    query = prepared("E[] true");
    const ModelChecker::CheckResult loop = checker->check();
    EXPECT_TRUE(loop.result);
    EXPECT_EQ(loop.traceEnd, 0);
    ASSERT_TRUE(loop.loopEnd.has_value());
    EXPECT_GT(*loop.loopEnd, 0);
}

// A scenario query still in its own form (no observer composed) has nothing to search for:
// modelCheck composes before any search.
TEST_F(LivenessCheckerTest, AScenarioWithoutItsObserverIsRefused)
{
    load(SELF_LOOP);
    auto query = prepared("P.a --> P.b");
    query->query.type = PT_SCENARIO;
    try {
        checker->check();
        FAIL() << "checked";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "A scenario query is searched for only over its observer.");
    }
}

// Records every run and stops the search, as the model checker's sink does.
class StoppingTraceSink : public TraceSink
{
public:
    pipeline::Connectable* root = nullptr;
    bool put(pipeline::trace_t* trace) override
    {
        TraceSink::put(trace);
        pipeline::send(*root, pipeline::key::STOP, "Stopped");
        return true;
    }
};

// The start state is reported as (index, index) by each detector that finds an end there,
// both in the same pass of the fork; a cycle back into it as (index, index of the successor).
TEST_F(LivenessCheckerTest, TheDetectorsReportTheEndsOfRuns)
{
    struct Case
    {
        const char* body;
        size_t reports;
    };
    const Case cases[] = {
        {"state a; init a;", 2},                                                           // deadlocked and unbounded
        {"state a { x <= 5 }; init a;", 1},                                                // deadlocked
        {"state a; commit a; init a;", 1},                                                 // deadlocked without delay
        {"state a { x <= 2 }; init a; trans a -> a { guard x >= 1; assign x = 0; };", 1},  // a cycle
    };
    for (const Case& c : cases) {
        load(oneProcess("clock x;", c.body));
        auto query = prepared("E[] true");
        StoppingTraceSink sink;
        auto engine = livenessChecker(*query, sink, true);
        sink.root = engine.get();
        pipeline::Successor start;
        start.state = initial(7);
        EXPECT_TRUE(engine->put(&start));
        EXPECT_EQ(sink.traces.size(), c.reports) << c.body;
        for (const auto& trace : sink.traces) EXPECT_EQ(trace.first, 7) << c.body;
        engine->finish();
    }
}

// The passed list keeps what one search explored for the next (as the nested searches of a
// leads-to check share it); finish forgets it.
TEST_F(LivenessCheckerTest, ASecondSearchSkipsWhatTheFirstExplored)
{
    load(oneProcess("clock x;",
                    "state a { x <= 2 }, b { x <= 2 }, c; init a; trans a -> b { guard x >= 1; assign x = 0; }, "
                    "b -> c { guard x >= 1; };"));
    auto query = prepared("E[] P.a || P.b");
    TraceSink sink;
    auto engine = livenessChecker(*query, sink, false);
    // a -> b, then b -> c, which leaves ψ.
    for (const uint64_t expected : {uint64_t{2}, uint64_t{0}}) {
        query->steps = 0;
        pipeline::Successor start;
        start.state = initial(0);
        engine->put(&start);
        EXPECT_EQ(query->steps, expected) << "taken transitions";
        EXPECT_TRUE(sink.traces.empty());
    }
    engine->finish();
    query->steps = 0;
    pipeline::Successor start;
    start.state = initial(0);
    engine->put(&start);
    EXPECT_EQ(query->steps, 2u);
    engine->finish();
}

TEST_F(LivenessCheckerTest, AnInterruptedSearchReturnsNormally)
{
    QORL::Document document;
    const std::string file = tolmar_test::sourcePath("tests/models/fischer.xml");
    ASSERT_EQ(QORL::loadXmlModelFile(file.c_str(), document, true, {}), 0);
    ModelChecker modelChecker(document, Options());
    modelChecker.load();
    // The property holds: without the stop the search would explore everything.
    for (const char* text : {"P(1).req --> P(1).wait"}) {
        auto query = checker_testing::parsedJob(document, text);
        query->onProgress = [&] {
            if (query->steps == 20) modelChecker.stop("Interrupted by the user");
        };
        modelChecker.setJob(query);
        modelChecker.setup(ExtrapolationInfo(), false);
        modelChecker.compileProperty(*query);
        ModelChecker::CheckResult outcome;
        EXPECT_NO_THROW(outcome = modelChecker.check()) << text;
        EXPECT_FALSE(outcome.result) << text;
        EXPECT_EQ(query->steps, 20u) << text;
        query->onProgress = nullptr;
    }
}

// The transitions the liveness searches list on a model with priorities and a clock-guarded
// broadcast: every one the priority filter keeps, each naming the state put in, and every
// copy made on the way back in the pool.
TEST_F(LivenessCheckerTest, TheLivenessTransitionStageKeepsTheStateAndEveryTransition)
{
    load(priorityBroadcastModel(""));
    prepared("E<> S.s1");
    EXPECT_NE(dynamic_cast<pipeline::TransitionFilter*>(
                  checker->getFilterConfiguration().create(pipeline::name::TRANSITION_FILTER_LIVENESS).get()),
              nullptr);
    prepared("E[] S.s0");
    auto stage = pipeline::stageAs<pipeline::SpecialLivenessTransitionFilter>(
        checker->getFilterConfiguration().create(pipeline::name::TRANSITION_FILTER_LIVENESS));
    ASSERT_NE(stage, nullptr);
    EXPECT_NE(dynamic_cast<pipeline::BlockingSuccessorFilter*>(
                  checker->getFilterConfiguration().create(pipeline::name::SUCCESSOR_FILTER_LIVENESS).get()),
              nullptr);
    pipeline_testing::RecordingSink sink;
    stage->connect(&sink);
    checker->configureRoot(*stage);
    stage->init();

    SymbolicState* state = searchStart();
    size_t pooled = 0;
    for (int round = 0; round < 4; ++round) {
        sink.seen.clear();
        EXPECT_TRUE(stage->put(state));
        std::set<std::string> senders;
        for (const pipeline_testing::Seen& seen : sink.seen) {
            ASSERT_FALSE(seen.null || seen.end);
            EXPECT_EQ(seen.state, state);
            senders.insert(seen.edges.front()->source->name);
        }
        // a (cut to x < 5), b, and the broadcast with and without its receiver.
        EXPECT_EQ(senders, (std::set<std::string>{"s0", "b0", "d0"}));
        EXPECT_GE(sink.seen.size(), 4u);
        if (round == 1) pooled = system->pooledStates().size();
        if (round > 1) EXPECT_EQ(system->pooledStates().size(), pooled) << "a copy was not given back";
    }
    state->release();

    // Without enabled transitions nothing comes out.
    load("chan a, b;\nchan priority a < b;\nprocess P() { state p0; init p0; } system P;");
    prepared("E[] true");
    stage = pipeline::stageAs<pipeline::SpecialLivenessTransitionFilter>(
        checker->getFilterConfiguration().create(pipeline::name::TRANSITION_FILTER_LIVENESS));
    ASSERT_NE(stage, nullptr);
    sink.seen.clear();
    stage->connect(&sink);
    checker->configureRoot(*stage);
    stage->init();
    SymbolicState* alone = searchStart();
    EXPECT_TRUE(stage->put(alone));
    EXPECT_TRUE(sink.seen.empty());
    alone->release();
}

class ExampleModelsLivenessTest : public checker_testing::ModelCheckTest
{};

TEST_F(ExampleModelsLivenessTest, LeadsToAndLivenessQueriesOfTheExampleModels)
{
    struct Case
    {
        const char* file;
        const char* query;
        Verdict status;
    };
    const Case cases[] = {
        {"tests/models/fischer.xml", "P(1).req --> P(1).wait", Verdict::SATISFIED},
        {"tests/models/fischer.xml", "E[] not P(1).cs", Verdict::SATISFIED},
        {"tests/models/fischer.xml", "A<> P(1).cs", Verdict::NOT_SATISFIED},
        {"tests/models/train_gate.xml", "Gate.Occ --> Gate.Free", Verdict::SATISFIED},
        {"tests/models/train_gate.xml", "Train(0).Appr --> Train(0).Cross", Verdict::SATISFIED},
    };
    for (const Case& c : cases) {
        QORL::Document model;
        loadModelFile(c.file, model);
        ModelChecker checker(model, options);
        checker.load();
        auto query = checker_testing::parsedJob(model, c.query);
        checker.modelCheck(query);
        EXPECT_EQ(query->status, c.status) << c.file << ": " << c.query;
    }
}

}  // namespace
