// The deadlock predicate on small models: a location without edges, an edge reachable by
// delay or not under the source invariant, the partition of a zone by the predicate and its
// negation, printing, the refusal of non-symbolic contexts, and safety searches for it.
#include "checker/deadlock.h"

#include "checker/model_checker.h"
#include "checker/stop_sinks.h"
#include "checker/tests/parsed_job.h"
#include "checker/tests/search_fixture.h"
#include "model/evaluation_context.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "query/property_builder.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using checker::ModelChecker;

class DeadlockTest : public ::testing::Test
{
protected:
    // Loads and compiles the model; the checker's registry and system serve the predicate.
    void load(const std::string& text)
    {
        checker.reset();
        doc = std::make_unique<QORL::Document>();
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), *doc, true)) << doc->errors.front().message;
        checker = std::make_unique<ModelChecker>(*doc, Options());
        checker->load();
        ASSERT_TRUE(doc->errors.empty());
        system = checker->getSystem().get();
    }

    std::shared_ptr<Expression> deadlock()
    {
        return std::make_shared<DeadlockExpr>(&checker->getFilterConfiguration(), system);
    }

    // The initial state delayed within its invariants, as a search stores it.
    SymbolicState* delayedStart()
    {
        SymbolicState* state = system->createInitialState();
        state->delay();
        SymbolicEvalContext context(state);
        system->checkInvariants(context, nullptr);
        return state;
    }

    // Evaluates the predicate on the delayed initial state; the value and the state's zone
    // afterwards.
    std::pair<int32_t, dbm::fed_t> evaluateAtStart(Expression& predicate)
    {
        SymbolicState* state = delayedStart();
        SymbolicEvalContext context(state);
        const int32_t value = predicate.evaluate(context);
        std::pair<int32_t, dbm::fed_t> outcome{value, state->zone};
        state->release();
        return outcome;
    }

    dbm::fed_t initialZone()
    {
        SymbolicState* state = delayedStart();
        dbm::fed_t zone = state->zone;
        state->release();
        return zone;
    }

    std::unique_ptr<QORL::Document> doc;
    std::unique_ptr<ModelChecker> checker;
    System* system = nullptr;
};

TEST_F(DeadlockTest, ALocationWithoutEdgesIsDeadlockedOnItsWholeZone)
{
    load("clock x;\nprocess P() { state a; init a; } system P;");
    auto predicate = deadlock();
    const auto [held, zone] = evaluateAtStart(*predicate);
    EXPECT_EQ(held, 1);
    EXPECT_TRUE(zone.isSubsetOf(initialZone()) && initialZone().isSubsetOf(zone));

    auto negated = negation(predicate);
    const auto [notHeld, empty] = evaluateAtStart(*negated);
    EXPECT_EQ(notHeld, 0);
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(DeadlockTest, AnEdgeReachableByDelayWithinTheSourceInvariantLeavesNothingDeadlocked)
{
    struct Case
    {
        int invariant;
        int deadlocked;  // the value of "deadlock" at the start
    };
    for (const Case c : {Case{10, 0}, Case{3, 1}}) {
        load("clock x;\nprocess P() { state a { x <= " + std::to_string(c.invariant) +
             " }, b; init a; trans a -> b { guard x >= 5; }; } system P;");
        auto predicate = deadlock();
        EXPECT_EQ(evaluateAtStart(*predicate).first, c.deadlocked) << "invariant x <= " << c.invariant;
        auto negated = negation(predicate);
        EXPECT_EQ(evaluateAtStart(*negated).first, 1 - c.deadlocked) << "invariant x <= " << c.invariant;
    }
}

// "deadlock" and "not deadlock" split a delayed zone: without an invariant the edge, enabled
// while x <= 4, is missed for good once x > 4.
TEST_F(DeadlockTest, ThePredicateAndItsNegationPartitionTheZone)
{
    load("clock x;\nprocess P() { state a, b; init a; trans a -> b { guard x <= 4; }; } system P;");
    SymbolicState* start = delayedStart();
    auto predicate = deadlock();
    auto negated = negation(predicate);
    SymbolicState* dead = start->clone();
    SymbolicState* live = start->clone();
    SymbolicEvalContext deadContext(dead);
    SymbolicEvalContext liveContext(live);
    EXPECT_EQ(predicate->evaluate(deadContext), 1);
    EXPECT_EQ(negated->evaluate(liveContext), 1);
    dbm::fed_t both = dead->zone;
    both.intersectFed(live->zone);
    EXPECT_TRUE(both.isEmpty());
    dbm::fed_t all = dead->zone;
    all.addFed(live->zone);
    EXPECT_TRUE(all.isSubsetOf(start->zone) && start->zone.isSubsetOf(all));
    dead->release();
    live->release();
    start->release();
}

TEST_F(DeadlockTest, PrintsAndRefusesConcreteContexts)
{
    load("clock x;\nprocess P() { state a; init a; } system P;");
    auto predicate = deadlock();
    std::ostringstream once;
    std::ostringstream twice;
    negation(predicate)->print(once);
    negation(negation(predicate))->print(twice);
    EXPECT_EQ(once.str(), "not deadlock");
    EXPECT_EQ(twice.str(), "deadlock");
    try {
        predicate->evaluate(globalEvaluationContext);
        FAIL() << "a concrete context accepted";
    } catch (const pipeline::QueryError& e) {
        EXPECT_STREQ(e.what(), "Deadlock check is supported only on symbolic states.");
    }
}

// A[] not deadlock as the checker compiles and searches it: the search looks for a
// deadlocked state and finds one only where the model stops.
TEST_F(DeadlockTest, SafetySearchForDeadlocks)
{
    struct Case
    {
        const char* model;
        bool deadlockReached;
    };
    const Case cases[] = {
        {"clock x;\nprocess P() { state a { x <= 2 }; init a; trans a -> a { guard x >= 1; assign x = 0; }; } system P;",
         false},
        {"clock x;\nprocess P() { state a { x <= 2 }, b; init a; trans a -> b { guard x >= 1; }; } system P;", true},
    };
    for (const Case& c : cases) {
        load(c.model);
        PropertyBuilder builder(*doc, nullptr);
        builder.parse("A[] not deadlock");
        ASSERT_EQ(builder.getQueries().size(), 1u);
        auto job = std::make_shared<checker_testing::TestJob>();
        job->query = builder.getQueries().back();
        checker->setJob(job);
        checker->setup(ExtrapolationInfo(), true);
        checker->compileProperty(*job);
        pipeline::ReachabilityFilter& root = *checker->getRoot();
        checker::StopSink<pipeline::Successor> sink(&root, nullptr);
        root.connect(&sink);
        pipeline::send(root, pipeline::key::JOB, job.get());
        const std::shared_ptr<Expression> goal = job->getCompiled(0);
        pipeline::send(root, pipeline::key::EXPRESSION, goal);
        root.init();
        pipeline::Successor initial;
        initial.state = system->createInitialState();
        root.put(&initial);
        EXPECT_EQ(sink.getState() != nullptr, c.deadlockReached) << c.model;
        root.connect(nullptr);
    }
}

}  // namespace

// "deadlock" inside formulas judges a state by what it can do after any delay, whatever the
// conjuncts before it cut from the zone: every order of the conjuncts agrees, and each
// query agrees with its twin where the deadlocked valuations are written out by hand.
// Q1: a self-loop from y > 0 resetting y; never deadlocked.
// Q2: L0 (y <= 3) -> L1 from y >= 2 (n = 1); L1 -> L2 while 4 <= y <= 6; L2 has no edge.
//     Deadlocked: L1 with y > 6, and L2.
// Q3: U is urgent and left from y >= 2: deadlocked there while y < 2.
TEST(DeadlockFormulas, ConjunctOrderDoesNotChangeTheVerdict)
{
    struct Group
    {
        const char* model;
        // The explicit form of "deadlock" in this model.
        const char* explicitDeadlock;
        std::vector<std::vector<const char*>> orders;  // formulas that must all agree
        std::vector<bool> reachable;                   // E<> of each group of orders
    };
    const Group groups[] = {
        {"clock y;\nprocess Q() { state L0; init L0; trans L0 -> L0 { guard y > 0; assign y = 0; }; } system Q;",
         "false",
         {{"deadlock"},
          {"y == 0 && deadlock", "deadlock && y == 0"},
          {"y <= 0 && deadlock", "deadlock && y <= 0", "(y <= 0 && deadlock) || y < 0"},
          {"y == 0 && !(not deadlock)", "not not deadlock && y == 0"},
          {"y == 0 && not deadlock", "not deadlock && y == 0", "!(deadlock || y > 0)"}},
         {false, false, false, false, true}},
        {"clock y; int[0,1] n;\nprocess Q() { state L0 { y <= 3 }, L1, L2; init L0; trans L0 -> L1 { guard y >= 2; "
         "assign n = 1; }, L1 -> L2 { guard y >= 4 && y <= 6; }; } system Q;",
         "(Q.L1 && y > 6) || Q.L2",
         {{"Q.L1 && y < 4 && deadlock", "deadlock && Q.L1 && y < 4", "y < 4 && deadlock && Q.L1"},
          {"n == 1 && y < 4 && deadlock", "deadlock && y < 4 && n == 1"},
          {"Q.L1 && y > 6 && deadlock", "deadlock && y > 6 && Q.L1"},
          {"(Q.L1 && y < 4 && deadlock) || (Q.L0 && deadlock)", "(deadlock && Q.L0) || (deadlock && y < 4 && Q.L1)"},
          {"Q.L1 && y < 4 && not deadlock", "not deadlock && y < 4 && Q.L1"},
          {"Q.L2 && y <= 4 && deadlock", "deadlock && Q.L2 && y <= 4"}},
         {false, false, true, false, true, true}},
        {"clock y;\nprocess Q() { state L0, U, L1; urgent U; init L0; trans L0 -> U { guard y >= 1; }, U -> L1 { "
         "guard y >= 2; }, L1 -> L0 { assign y = 0; }; } system Q;",
         "Q.U && y < 2",
         {{"Q.U && y >= 2 && deadlock", "deadlock && y >= 2 && Q.U"},
          {"Q.U && y < 2 && deadlock", "deadlock && Q.U && y < 2"},
          {"y == 0 && deadlock", "deadlock && y == 0"}},
         {false, true, false}},
    };
    for (const Group& group : groups) {
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(group.model, document, true)) << group.model;
        ASSERT_TRUE(document.errors.empty()) << group.model << ": " << document.errors.front().message;
        for (const auto representation : {StateRepresentation::DBM, StateRepresentation::COMPACT_DBM}) {
            Options chosen;
            chosen.stateRepresentation = representation;
            ModelChecker checker(document, chosen);
            checker.load();
            for (const auto order : {SearchOrder::BREADTH_FIRST, SearchOrder::DEPTH_FIRST}) {
                chosen.searchOrder = order;
                checker.setOptions(chosen);
                const auto answer = [&](const std::string& query) {
                    auto job = checker_testing::parsedJob(document, query);
                    checker.modelCheck(job);
                    return job->status;
                };
                for (size_t g = 0; g < group.orders.size(); ++g) {
                    const Verdict expected = group.reachable[g] ? Verdict::SATISFIED : Verdict::NOT_SATISFIED;
                    const Verdict safe = group.reachable[g] ? Verdict::NOT_SATISFIED : Verdict::SATISFIED;
                    for (const char* formula : group.orders[g]) {
                        const std::string where = std::string(group.model) + " -R" +
                                                  std::to_string(static_cast<int>(representation)) + " -o" +
                                                  std::to_string(static_cast<int>(order)) + ": " + formula;
                        EXPECT_EQ(answer(std::string("E<> ") + formula), expected) << where;
                        EXPECT_EQ(answer(std::string("A[] not (") + formula + ")"), safe) << where;
                    }
                    // The twin with the deadlocked valuations written out.
                    std::string twin = group.orders[g].front();
                    for (size_t at = twin.find("deadlock"); at != std::string::npos;
                         at = twin.find("deadlock", at + 1)) {
                        twin.replace(at, 8, std::string("(") + group.explicitDeadlock + ")");
                        at += std::string(group.explicitDeadlock).size();
                    }
                    EXPECT_EQ(answer("E<> " + twin), expected) << group.model << ": " << twin;
                }
            }
        }
    }
}
