// Conditions of loops and ifs, and the warning for values computed for nothing.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Tests two judgements made on expressions used as conditions or statements: checkCondition
// accepts integral values and clock constraints and reports others as errors, while warnNoEffect
// adds a warning when the value is computed for nothing. Errors and warnings land in separate
// lists of the document, and each test confirms that the other list stays empty.
class ConditionsAndEffects : public CheckerFixture
{};

TEST_F(ConditionsAndEffects, ConditionsMustBeIntegralOrConstraints)
{
    symbol_t d = doubleVar("d");
    symbol_t x = clockVar("x");
    symbol_t i = intVar("i");
    expression_t real = id(d);
    expression_t clockBound = bin(LT, id(x), num(5));
    expression_t clockNotEqual = bin(NEQ, id(x), num(5));
    // bin() makes nodes without a type, so the comparisons are checked first to be given the type
    // that checkCondition judges.
    ASSERT_TRUE(check(clockBound));
    ASSERT_TRUE(check(clockNotEqual));
    TypeChecker& tc = checker();
    EXPECT_FALSE(tc.checkCondition(real));
    EXPECT_TRUE(tc.checkCondition(clockBound));
    EXPECT_TRUE(tc.checkCondition(clockNotEqual));
    EXPECT_TRUE(tc.checkCondition(id(i)));
    EXPECT_TRUE(tc.checkCondition(boolean(false)));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Boolean_expected, real)});
    EXPECT_TRUE(warnings().empty());
}

TEST_F(ConditionsAndEffects, NoEffectWarnings)
{
    symbol_t i = intVar("i");
    symbol_t j = intVar("j");
    struct row_t
    {
        const char* text;
        expression_t e;
        expression_t blamed;  // empty when no warning is expected
    };
    // These nodes appear both in the tree and as the blamed node, so that the expected position is
    // the same.
    expression_t sum = bin(PLUS, id(i), num(1));
    expression_t lonely = id(j);
    expression_t nested = id(j);
    std::vector<row_t> rows = {
        {"i + 1", sum, sum},
        {"i++, j", bin(COMMA, un(POST_INCREMENT, id(i)), lonely), lonely},
        {"i++", un(POST_INCREMENT, id(i)), expression_t()},
        {"i = 2", bin(ASSIGN, id(i), num(2)), expression_t()},
        {"j, i++", bin(COMMA, id(j), un(POST_INCREMENT, id(i))), expression_t()},
        {"(i = 1, 2) + 0: only a comma at the top is looked into",
         bin(PLUS, bin(COMMA, bin(ASSIGN, id(i), num(1)), num(2)), num(0)), expression_t()},
        {"i += 1, j", bin(COMMA, bin(ASSIGN_PLUS, id(i), num(1)), nested), nested},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        doc.warnings.clear();
        // For a comma the last operand decides: "i++, j" is blamed at j alone, while "j, i++"
        // passes although j does nothing.
        checker().warnNoEffect(row.e);
        std::vector<report_t> expected;
        if (!row.blamed.empty()) expected.push_back(at(msg::Expression_does_not_have_any_effect, row.blamed));
        EXPECT_EQ(warnings(), expected);
    }
    // The loop clears warnings but not errors, so this covers every row.
    EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace typecheck_test
