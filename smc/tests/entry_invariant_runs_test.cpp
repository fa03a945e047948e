// Runs on models where an edge enters a location whose invariant holds only from some clock
// value on (x >= 1): an edge, or a synchronisation, whose firing would leave an invariant
// broken is not enabled at that valuation, as the concrete simulator's enumeration refuses
// it. The symbolic checker is the oracle: where it finds the goal unreachable no run reaches
// it, and no run stops on a broken invariant.
#include "checker/model_checker.h"
#include "checker/tests/parsed_job.h"
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using concrete_testing::CompiledGenerator;

constexpr uint32_t TIME = 1;

// A location <name>, with a rate and an invariant when given.
std::string location(const std::string& id, const std::string& invariant, bool rate)
{
    std::string text = "<location id='" + id + "'><name>" + id + "</name>";
    if (!invariant.empty()) {
        text += "<label kind='invariant'>" + invariant + "</label>";
    }
    if (rate) {
        text += "<label kind='exponentialrate'>1</label>";
    }
    return text + "</location>";
}

std::string edge(const std::string& from, const std::string& to, const std::string& labels)
{
    return "<transition><source ref='" + from + "'/><target ref='" + to + "'/>" + labels + "</transition>";
}

std::string label(const std::string& kind, const std::string& text)
{
    return "<label kind='" + kind + "'>" + text + "</label>";
}

std::string nta(const std::string& declaration, const std::string& templates, const std::string& system)
{
    return "<nta><declaration>" + declaration + "</declaration>" + templates + "<system>" + system + "</system></nta>";
}

// The case: A resets x on its way into req, whose invariant is x >= 1.
std::string resetIntoLowerBound(const std::string& invariantOfA, bool rate)
{
    return nta("",
               "<template><name>P</name><declaration>clock x;</declaration>" + location("A", invariantOfA, rate) +
                   location("req", "x &gt;= 1", false) + location("cs", "", true) + "<init ref='A'/>" +
                   edge("A", "req", label("assignment", "x = 0")) + edge("req", "cs", "") + "</template>",
               "system P;");
}

// S picks i by a select and sends on c with y = value; R receives into req, whose invariant
// is y >= 1: the receiver's target refuses the synchronisation where value is below 1.
std::string selectAndSync(const std::string& value)
{
    return nta("chan c; clock y;",
               "<template><name>S</name>" + location("A", "", true) + location("B", "", true) + "<init ref='A'/>" +
                   edge("A", "B",
                        label("select", "i : int[0,2]") + label("guard", "i &gt;= 0") + label("synchronisation", "c!") +
                            label("assignment", "y = " + value)) +
                   "</template><template><name>R</name>" + location("idle", "", true) +
                   location("req", "y &gt;= 1", false) + location("done", "", true) + "<init ref='idle'/>" +
                   edge("idle", "req", label("synchronisation", "c?")) + edge("req", "done", "") + "</template>",
               "system S, R;");
}

struct Case
{
    const char* name;
    std::string text;
    const char* goal;
    const char* entered;  // a clock that must have reached 1 where the goal is reached
};

// "E<> goal" on the symbolic checker.
bool reachable(const std::string& text, const std::string& goal)
{
    QORL::Document document;
    EXPECT_EQ(0, QORL::loadXmlModelBuffer(text.c_str(), document, true, {}));
    checker::ModelChecker checker(document, Options());
    checker.load();
    auto job = checker_testing::parsedJob(document, "E<> " + goal);
    EXPECT_FALSE(job->query.formula.empty()) << goal;
    checker.modelCheck(job);
    return job->status == Verdict::SATISFIED;
}

TEST(EntryInvariantRuns, RunsReachTheGoalOnlyWhereTheCheckerDoes)
{
    const Case cases[] = {
        {"ResetIntoLowerBound", resetIntoLowerBound("", true), "P.req", "P.x"},
        {"SyncIntoLowerBound", selectAndSync("0"), "R.req", "y"},
        // Only the selected values 1 and 2 are taken.
        {"SelectKeepsWhatHolds", selectAndSync("i"), "R.req", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool expected = reachable(c.text, c.goal);
        CompiledGenerator g(c.text);
        BoundedRunController<TimeBound> controller(*g.system, g.model.formula(c.goal), TimeBound{TIME, 10});
        const size_t clock = g.clockIndex(c.entered);
        constexpr int RUNS = 300;
        int reached = 0;
        std::set<double> entries;
        for (int run = 0; run < RUNS; ++run) {
            ASSERT_NO_THROW(ASSERT_TRUE(smc::simulate(*g.generator, *g.state, controller)));
            const ConcreteState& end = *g.generator->latestRunState();
            if (controller.satisfied) {
                ++reached;
                entries.insert(end.getClockValuesConst().first[clock]);
            } else {
                // Time went on to the bound.
                ASSERT_EQ(10.0, end.getClockValuesConst().first[TIME]);
            }
        }
        if (!expected) {
            EXPECT_EQ(0, reached);
        } else {
            // Rate 1 each: the goal is reached within 10 in nearly every run.
            EXPECT_GT(reached, RUNS * 9 / 10);
            EXPECT_EQ((std::set<double>{1.0, 2.0}), entries);
        }
    }
}

TEST(EntryInvariantRuns, ARefusedOnlyEdgeLeavesTheProcessTimeLockedAtItsBound)
{
    // As with no edge enabled: time passes up to A's bound, where nothing can be taken.
    CompiledGenerator g(resetIntoLowerBound("x &lt;= 2", false));
    BoundedRunController<TimeBound> controller(*g.system, g.model.formula("P.req"), TimeBound{TIME, 10});
    for (int run = 0; run < 20; ++run) {
        EXPECT_THROW(smc::simulate(*g.generator, *g.state, controller), TimeLockError);
        EXPECT_EQ(2.0, g.generator->latestRunState()->getClockValuesConst().first[TIME]);
    }

    // Q goes on acting meanwhile: it takes its edge at its own bound before the run locks.
    const std::string pq = nta(
        "clock y;",
        "<template><name>P</name><declaration>clock x;</declaration>" + location("A", "x &lt;= 2", false) +
            location("req", "x &gt;= 1", false) + "<init ref='A'/>" + edge("A", "req", label("assignment", "x = 0")) +
            "</template><template><name>Q</name>" + location("q0", "y &lt;= 1", false) + location("q1", "", true) +
            "<init ref='q0'/>" + edge("q0", "q1", label("guard", "y &gt;= 1")) + "</template>",
        "system P, Q;");
    CompiledGenerator both(pq);
    BoundedRunController<TimeBound> untilTen(*both.system, both.model.formula("P.req"), TimeBound{TIME, 10});
    for (int run = 0; run < 20; ++run) {
        EXPECT_THROW(smc::simulate(*both.generator, *both.state, untilTen), TimeLockError);
        const ConcreteState& end = *both.generator->latestRunState();
        EXPECT_EQ("q1", end.getLocation(1)->name);
        EXPECT_EQ("A", end.getLocation(0)->name);
    }
}

// P leaves A (x <= 1) for B and may come back only while x <= 1, which time alone never
// brings again once x is past 1: P then waits for another transition rather than drawing
// one refused event after another (a run bounded by steps would never end). Q resets x at
// its own time, after which P may come back.
TEST(EntryInvariantRuns, AProcessThatTimeCannotLetInWaitsForAnotherTransition)
{
    const std::string text =
        nta("clock x; int back = 0;",
            "<template><name>P</name>" + location("A", "x &lt;= 1", false) + location("B", "", true) +
                "<init ref='A'/>" + edge("A", "B", "") + edge("B", "A", label("assignment", "back++")) +
                "</template><template><name>Q</name>" + location("q0", "", true) + location("q1", "", true) +
                "<init ref='q0'/>" + edge("q0", "q1", label("assignment", "x = 0")) + "</template>",
            "system P, Q;");
    CompiledGenerator g(text);
    // Counts the delays of a run.
    struct Delays : BoundedRunController<TimeBound>
    {
        using BoundedRunController<TimeBound>::BoundedRunController;
        int count = 0;
        bool afterDelay(ConcreteState& state, uint64_t process, double d)
        {
            ++count;
            return BoundedRunController<TimeBound>::afterDelay(state, process, d);
        }
    };
    Delays controller(*g.system, g.model.formula("back >= 1"), TimeBound{TIME, 1000});
    int returned = 0;
    for (int run = 0; run < 200; ++run) {
        controller.count = 0;
        ASSERT_NO_THROW(ASSERT_TRUE(smc::simulate(*g.generator, *g.state, controller)));
        // P's two moves, Q's, a draw or two refused before Q moves, the wait to the bound.
        EXPECT_LE(controller.count, 12);
        returned += controller.satisfied ? 1 : 0;
    }
    // P comes back before x passes 1, or after Q's reset: in most runs, not in all.
    EXPECT_GT(returned, 20);
    EXPECT_LT(returned, 200);
}

}  // namespace
