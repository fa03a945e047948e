// The compiled pairs of game and strategy queries: each query form leaves its items at their
// positions, negations without position, constants as constants, lists without a compiled
// part; a clock in a time-optimal bound fails right after its item.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "games/tests/game_checker_fixture.h"
#include "model/basic_expressions.h"
#include "modeldoc/kind.h"
#include "modeldoc/type_exception.h"

namespace {

using games_testing::GAME_MODEL;
using games_testing::GameSession;

// Pair i of the job: the parser text, then "= n" for a constant item and "(list)" for a
// list item.
std::string describe(const AbstractJob& job, std::size_t i)
{
    std::string text = job.getFormula(i).toString();
    const std::shared_ptr<Expression> compiled = job.getCompiled(i);
    if (compiled == nullptr) return text + " (list)";
    if (const auto* constant = dynamic_cast<const Constant*>(compiled.get())) {
        return text + " = " + std::to_string(constant->value);
    }
    return text;
}

std::vector<std::string> pairs(const AbstractJob& job)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < job.compiledCount(); ++i) texts.push_back(describe(job, i));
    return texts;
}

struct PairCase
{
    const char* query;
    std::vector<std::string> pairs;
};

TEST(GamePairs, EachQueryFormLeavesItsItemsAtTheirPositions)
{
    const std::string bound = "268435455 = 268435455";
    const PairCase cases[] = {
        {"control: A<> P.G1", {"0 = 0", "P.G1"}},
        {"control: A[] not P.Bad", {"!!P.Bad", "0 = 0"}},
        {"control: A[ a == 0 U P.G1 ]", {"!(a == 0)", "P.G1"}},
        {"control: A[ a == 0 W P.G1 ]", {"!(a == 0)", "P.G1"}},
        {"E<> control: A[] not P.Bad", {"!!P.Bad", "0 = 0"}},
        {"control: A[] (a == 0 && A<> P.G1)", {"!(a == 0)", "P.G1"}},
        {"control_t*(a + 1, b): A<> P.G1", {"0 = 0", "P.G1", "a + 1", "b"}},
        {"control_t*(a + 1, b): A[ a == 0 U P.G1 ]", {"!(a == 0)", "P.G1", "a + 1", "b"}},
        {"control_t*(b): A<> P.G1", {"0 = 0", "P.G1", bound, "b"}},
        {"control_t*: A<> P.G1", {"0 = 0", "P.G1", bound, "0 = 0"}},
        {"control_t*: A[ a == 0 U P.G1 ]", {"!(a == 0)", "P.G1", bound, "0 = 0"}},
        // Observations first, then the states to avoid and the goal.
        {"{ P.A, a == 1, x >= 2 } control: A<> P.G1", {"P.A", "a == 1", "x >= 2", "0 = 0", "P.G1"}},
        {"{ P.A } control: A[] not P.Bad", {"P.A", "!!P.Bad", "0 = 0"}},
        {"{ P.A } control: A[ a == 0 W P.G1 ]", {"P.A", "!(a == 0)", "P.G1"}},
        // The path, the two variable lists, then their elements.
        {"strategy S = loadStrategy {a, b} -> {c} (\"F\")", {"string#0 = 0", "a, b (list)", "c (list)", "a", "b", "c"}},
        {"strategy T = minE(a) [<=10] {b} -> {c, x}: <> P.G1",
         {"0 = 0", "P.G1", "a", "0", "b (list)", "c, x (list)", "b", "c", "x"}},
    };
    GameSession session;
    session.loadText(GAME_MODEL);
    for (const PairCase& c : cases) {
        const auto job = session.job(c.query);
        ASSERT_FALSE(job->query.formula.empty()) << c.query;
        session.checker->compileProperty(*job);
        EXPECT_EQ(pairs(*job), c.pairs) << c.query;
        // The base compiles before the run and again in it: the list starts afresh.
        session.checker->compileProperty(*job);
        EXPECT_EQ(pairs(*job), c.pairs) << c.query;
        EXPECT_EQ(session.checker->getJob(), job) << c.query;
    }
}

TEST(GamePairs, NegatedItemsHaveNoPosition)
{
    GameSession session;
    session.loadText(GAME_MODEL);
    const auto job = session.job("control: A[ a == 0 U P.G1 ]");
    session.checker->compileProperty(*job);
    EXPECT_EQ(job->getFormula(0).getKind(), QORL::NOT);
    EXPECT_TRUE(job->getFormula(0).getPosition().isUnknown());
    EXPECT_FALSE(job->getFormula(1).getPosition().isUnknown());
}

TEST(GamePairs, AClockInATimeOptimalBoundFailsRightAfterItsItem)
{
    const PairCase cases[] = {
        {"control_t*(x > 2, 0): A<> P.G1", {"0 = 0", "P.G1", "x > 2"}},
        {"control_t*(a, x <= 1): A<> P.G1", {"0 = 0", "P.G1", "a", "x <= 1"}},
        {"control_t*(x >= 1): A<> P.G1", {"0 = 0", "P.G1", "268435455 = 268435455", "x >= 1"}},
    };
    GameSession session;
    session.loadText(GAME_MODEL);
    for (const PairCase& c : cases) {
        const auto job = session.job(c.query);
        ASSERT_FALSE(job->query.formula.empty()) << c.query;
        try {
            session.checker->compileProperty(*job);
            ADD_FAILURE() << c.query << " compiled";
        } catch (const QORL::TypeException& e) {
            EXPECT_STREQ(e.what(), "$No_clock_constraints_allowed_in_control_t*_expressions") << c.query;
        }
        EXPECT_EQ(pairs(*job), c.pairs) << c.query;
    }
}

}  // namespace
