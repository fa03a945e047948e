// Gantt rows: charts expanded over their parameters and entries over their selects, with the
// values substituted into conditions and values.
#include "compiler_fixture.h"

#include "model/evaluation_context.h"
#include "model/program_expression.h"

#include <string>
#include <utility>
#include <vector>

namespace gantt_test {
namespace {

using compiler_testing::CompilerTest;

// Each chart below is appended to these declarations. entries() evaluates without a state, so the
// tests call it only on rows whose entries use chart parameters, selects and constants, not n.
const char* const process = "int n; process P() { state s; init s; } system P;\n";

class GanttTest : public CompilerTest
{
protected:
    // The returned list lives inside the compiled system, and the system member keeps it alive. A
    // second call replaces that member, so a result must not be used after calling rows() again.
    const std::list<System::GanttRow>& rows(const std::string& charts)
    {
        // The inner parentheses build a std::string first; without them the expression would add
        // two character pointers, which does not compile.
        loadModel(process + ("gantt {\n" + charts + "\n}"));
        system = compileTwice();
        return system->layout().ganttRows;
    }

    static std::vector<std::string> labels(const std::list<System::GanttRow>& rows)
    {
        std::vector<std::string> result;
        for (const System::GanttRow& row : rows) {
            result.push_back(row.label);
        }
        return result;
    }

    // (condition, value) of each entry of the row, evaluated without a state.
    static std::vector<std::pair<int32_t, int32_t>> entries(const System::GanttRow& row)
    {
        std::vector<std::pair<int32_t, int32_t>> result;
        for (const System::GanttEntry& entry : row.entries) {
            result.emplace_back(entry.condition->evaluate(globalEvaluationContext),
                                entry.value->evaluate(globalEvaluationContext));
        }
        return result;
    }

    std::shared_ptr<System> system;
};

TEST_F(GanttTest, ParametersExpandWithTheFirstFastest)
{
    const auto& result = rows("G(i : int[0,1], j : int[0,2]): i == 1 -> 10 * i + j;");
    // i has two values and moves first, so a row's number is i + 2 * j: G(1,1) is row 3 and G(0,2)
    // is row 4.
    EXPECT_EQ(labels(result), (std::vector<std::string>{"G(0,0)", "G(1,0)", "G(0,1)", "G(1,1)", "G(0,2)", "G(1,2)"}));
    int32_t number = 0;
    for (const System::GanttRow& row : result) {
        EXPECT_EQ(row.number, number) << row.label;
        // Undoes that numbering: row 5 gives i = 5 % 2 = 1 and j = 5 / 2 = 2, hence G(1,2) with
        // the value 12.
        const int32_t i = number % 2;
        const int32_t j = number / 2;
        // A false condition does not drop the entry: rows with i == 0 still hold one, with
        // condition 0.
        EXPECT_EQ(entries(row), (std::vector<std::pair<int32_t, int32_t>>{{i == 1 ? 1 : 0, 10 * i + j}})) << row.label;
        ++number;
    }
}

TEST_F(GanttTest, RowsFollowDeclarationOrder)
{
    const auto& result = rows("A(i : int[0,1]): true -> i;\nB: n == 0 -> 1;\nE(k : int[-1,0]): true -> k;");
    EXPECT_EQ(labels(result), (std::vector<std::string>{"A(0)", "A(1)", "B", "E(-1)", "E(0)"}));
    std::vector<int32_t> numbers;
    for (const System::GanttRow& row : result) {
        numbers.push_back(row.number);
    }
    // Numbering runs on across charts: A takes 0 and 1, B without parameters takes 2 under its
    // bare name, and E takes 3 and 4.
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(entries(result.back()), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
}

TEST_F(GanttTest, SelectsExpandIntoEntriesInOrder)
{
    const auto& result = rows("G(i : int[2,2]): for (k : int[1,3]) k >= i -> 10 * i + k, i == 2 -> 7;");
    ASSERT_EQ(result.size(), 1U);
    EXPECT_EQ(result.front().label, "G(2)");
    // With i = 2, k = 1 fails k >= i but still yields (0, 21); the plain entry 7 follows all three
    // expansions of the select.
    EXPECT_EQ(entries(result.front()), (std::vector<std::pair<int32_t, int32_t>>{{0, 21}, {1, 22}, {1, 23}, {1, 7}}));
}

TEST_F(GanttTest, ValuesAreCompiledBeforeConditions)
{
    const auto& result = rows("G: n == 3 -> n + 4;");
    ASSERT_EQ(result.size(), 1U);
    ASSERT_EQ(result.front().entries.size(), 1U);
    const System::GanttEntry& entry = result.front().entries.front();
    const auto* condition = dynamic_cast<const ProgramExpression*>(entry.condition.get());
    const auto* value = dynamic_cast<const ProgramExpression*>(entry.value.get());
    ASSERT_NE(condition, nullptr);
    ASSERT_NE(value, nullptr);
    // The value's code starts before the condition's, although the condition comes first in the
    // chart text.
    EXPECT_LT(value->entry, condition->entry);
}

// An empty range used to give one row or entry at its lower bound, a value outside the range.
TEST_F(GanttTest, EmptyRangesGiveNoRowsOrEntries)
{
    const auto& result = rows("A(i : int[1,0]): true -> i;\nB: for (k : int[3,2]) true -> k, true -> 5;");
    EXPECT_EQ(labels(result), (std::vector<std::string>{"B"}));
    // A leaves no gap in the numbering, so B is row 0. B keeps its row although its select is
    // empty, and only the plain entry 5 remains in it.
    EXPECT_EQ(result.front().number, 0);
    EXPECT_EQ(entries(result.front()), (std::vector<std::pair<int32_t, int32_t>>{{1, 5}}));
}

}  // namespace
}  // namespace gantt_test
