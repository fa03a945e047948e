// Run-time errors of the model met by sup and inf queries. The other queries explore until
// they meet the fault and report it at its place in the model; a sup or inf must too, even
// where its values have reached the ends of their ranges before the search meets the fault.
// With a diagnostic trace asked for, the fault ends the job with the error status, the fault
// as the document's last error and the trace to the state whose step met it.
#include "checker/model_checker.h"

#include "checker/tests/model_checker_fixture.h"
#include "model/symbolic_state.h"
#include "model/system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using checker::ModelChecker;
using checker_testing::ModelCheckTest;

// c overflows at the fourth increment, one a time unit: three steps lead to the state (c
// is 3, x is 1) whose step meets it.
const char* const overflow = R"(
int[0,3] c;
process P() {
  clock x;
  state A { x <= 1 };
  init A;
  trans A -> A { guard x == 1; assign c = c + 1, x = 0; };
}
system P;
)";

// The same fault through the whole language: an element of an array written through a
// reference parameter, indexed by a variable that the step raises, with a select value, in a
// template with a parameter. a[i] fails at Q1's fourth step, at time 4, which R's invariant
// lets come only after R's step: four steps lead to the state whose step meets the fault.
const char* const arrayIndex = R"(
int a[3];
int[0,5] i;
void put(int &v, int k) { v = k; }
process Q(const int d) {
  clock y;
  state S { y <= d };
  init S;
  trans S -> S { select j : int[0,1]; guard y == d; assign put(a[i], j), i = i + 1, y = 0; };
}
process R() {
  clock z;
  state U { z <= 3 }, V;
  init U;
  trans U -> V { guard z >= 2; };
}
Q1 = Q(1);
system Q1, R;
)";

struct Fault
{
    std::string message;
    QORL::position_t position;
};

class SupInfErrorsTest : public ModelCheckTest
{
protected:
    // The fault the query meets; none when it ends without one.
    static std::optional<Fault> fault(ModelChecker& checker, QORL::Document& model, const std::string& text)
    {
        try {
            checker.modelCheck(checker_testing::parsedJob(model, text));
        } catch (const CannotEvaluateExpression& e) {
            return Fault{e.what(), e.getPosition()};
        }
        return std::nullopt;
    }
};

const struct
{
    const char* model;
    const char* safety;  // a query that explores everything and so meets the fault
    const char* message;
    const char* reached;  // holds in the state whose step meets the fault
    int32_t steps;        // to that state
    std::vector<const char*> queries;
} cases[] = {
    {overflow,
     "A[] c <= 3",
     "Assignment of value '4' to variable 'c' is out of range",
     "c == 3",
     3,
     {"E<> c > 5", "sup: c", "inf: c", "sup{c >= 0}: c", "inf{c <= 3}: c", "sup: P.x", "inf: P.x", "sup{P.A}: P.x, c",
      "inf: c, P.x"}},
    {arrayIndex,
     "A[] i <= 5",
     "Index value 3 is out of range. Array range = 0..2",
     "i == 3 && R.V",
     4,
     {"sup: i", "inf: i", "sup: a[0]", "sup: Q1.y", "inf{R.V}: R.z", "sup{R.V}: i, R.z", "inf: Q1.y, i"}},
};

TEST_F(SupInfErrorsTest, SupAndInfMeetTheFaultThatTheOtherQueriesMeet)
{
    for (const auto& c : cases) {
        QORL::Document model;
        ASSERT_TRUE(QORL::loadModelText(c.model, model, true)) << c.model;
        ModelChecker checker(model, options);
        checker.load();
        const std::optional<Fault> expected = fault(checker, model, c.safety);
        ASSERT_TRUE(expected.has_value()) << c.safety;
        EXPECT_EQ(expected->message, c.message);
        for (const char* text : c.queries) {
            const std::optional<Fault> met = fault(checker, model, text);
            ASSERT_TRUE(met.has_value()) << text;
            EXPECT_EQ(met->message, expected->message) << text;
            EXPECT_EQ(met->position.start, expected->position.start) << text;
            EXPECT_EQ(met->position.end, expected->position.end) << text;
        }
    }
}

TEST_F(SupInfErrorsTest, ATracedSearchEndsInTheErrorWithTheTraceToTheStepThatMetIt)
{
    options.diagnosticTrace = DiagnosticTrace::SOME;
    for (const auto& c : cases) {
        QORL::Document model;
        ASSERT_TRUE(QORL::loadModelText(c.model, model, true)) << c.model;
        ModelChecker checker(model, options);
        checker.load();
        const std::shared_ptr<Expression> reached = [&] {
            auto goal = checker_testing::parsedJob(model, std::string("E<> ") + c.reached);
            checker.compileProperty(*goal);
            return goal->getCompiled(0);
        }();
        std::vector<std::string> queries{c.safety};
        queries.insert(queries.end(), c.queries.begin(), c.queries.end());
        for (const std::string& text : queries) {
            auto query = checker_testing::parsedJob(model, text);
            checker.modelCheck(query);
            EXPECT_EQ(query->status, Verdict::ERROR) << text;
            ASSERT_FALSE(model.errors.empty()) << text;
            EXPECT_EQ(model.errors.back().message, c.message) << text;
            model.errors.clear();
            ASSERT_NE(query->trace, nullptr) << text;
            EXPECT_EQ(query->trace->size(), c.steps) << text;
            SymbolicState* initial = checker.getSystem()->createInitialState();
            const std::shared_ptr<pipeline::Path> path = checker.findSuccessor(*initial, query->trace, reached);
            initial->release();
            EXPECT_NE(path, nullptr) << text;
        }
    }
}

}  // namespace
