// Document building of progress measures, gantt chart declarations and the before/after update
// hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

// Builds whole models through the parser and checks the expressions and symbols stored in the
// document. The tests share these globals and the process P, then append their own blocks: update
// hooks before the system line, progress and gantt after it. Each test looks at the error list
// before it reads the records.
const char* const PROCESSES = "int x, y, z; bool busy[4];\n"
                              "process P(int[0,3] i) { int w; state s; init s; }\n";

TEST(Progress, MeasuresWithAndWithoutGuard)
{
    BuiltDocument built;
    built.model(std::string(PROCESSES) + "system P; progress { x > 0 : y; z; }");
    ASSERT_EQ(built.errors(), Texts{});
    const auto& measures = built.document.globals.progress;
    // The size has to be asserted first, because front and back are undefined on an empty
    // container.
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_EQ(measures.front().guard.toString(), "x > 0");
    EXPECT_EQ(measures.front().measure.toString(), "y");
    // A measure without a guard keeps an empty expression, not a constant true.
    EXPECT_TRUE(measures.back().guard.empty());
    EXPECT_EQ(measures.back().measure.toString(), "z");
}

TEST(UpdateHooks, LaterBlockReplacesTheEarlier)
{
    BuiltDocument built;
    built.model(std::string(PROCESSES) +
                "before_update { x = 1 } before_update { x = 2, y = 3 } after_update { z = 0 }\nsystem P;");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_EQ(built.document.getBeforeUpdate().getKind(), COMMA);
    // The second block stands alone: x = 1 from the first is neither kept nor joined to it.
    EXPECT_EQ(built.document.getBeforeUpdate().toString(), "x = 2, y = 3");
    EXPECT_EQ(built.document.getAfterUpdate().toString(), "z = 0");
}

TEST(Gantt, ChartSelectVariablesAndEntries)
{
    BuiltDocument built;
    built.model(std::string(PROCESSES) +
                "system P;\n"
                "gantt { G(i : int[0,3]) : busy[i] -> 1, for (j : int[0,2]) busy[j] && x > i -> 2; H : x > 0 -> 3; }");
    ASSERT_EQ(built.errors(), Texts{});
    const auto& charts = built.document.globals.gantt;
    ASSERT_EQ(charts.size(), 2u);
    const gantt_t& g = charts.front();
    EXPECT_EQ(g.name, "G");
    ASSERT_EQ(g.parameters.getSize(), 1u);
    EXPECT_EQ(g.parameters[0].getName(), "i");
    // A select variable is constant within its chart, so its range type is wrapped in CONSTANT.
    EXPECT_EQ(typeTree(g.parameters[0].getType()), "CONSTANT(RANGE(INT, 0, 3))");
    ASSERT_EQ(g.mapping.size(), 2u);
    const gantt_entry_t& plain = g.mapping.front();
    EXPECT_EQ(plain.parameters.getSize(), 0u);
    EXPECT_EQ(plain.predicate.toString(), "busy[i]");
    // Child 1 of busy[i] is the index. It must be the chart's own i, not the parameter i of
    // process P.
    EXPECT_EQ(plain.predicate[1].getSymbol(), g.parameters[0]);
    EXPECT_EQ(plain.mapping.toString(), "1");
    const gantt_entry_t& ranged = g.mapping.back();
    // The variable of a for belongs to its entry, not to the chart, so the plain entry above has
    // none.
    ASSERT_EQ(ranged.parameters.getSize(), 1u);
    EXPECT_EQ(ranged.parameters[0].getName(), "j");
    EXPECT_EQ(ranged.predicate.toString(), "busy[j] && x > i");
    EXPECT_EQ(ranged.mapping.toString(), "2");
    EXPECT_EQ(charts.back().name, "H");
    EXPECT_EQ(charts.back().parameters.getSize(), 0u);
    // Only the global frame is left, so the frames opened for charts and entries were all closed
    // again.
    EXPECT_EQ(built.builder->frames.size(), 1u);
}

TEST(Gantt, RejectedSelectVariableIsNotDeclared)
{
    BuiltDocument built;
    built.model(std::string(PROCESSES) + "system P;\ngantt { G(b : bool) : x > 0 -> 1; }");
    EXPECT_EQ(built.errors(), Texts{"$Scalar_set_or_integer_expected"});
    // The error concerns only the select variable: the chart itself is still recorded, without
    // parameters.
    ASSERT_EQ(built.document.globals.gantt.size(), 1u);
    EXPECT_EQ(built.document.globals.gantt.front().parameters.getSize(), 0u);
}

}  // namespace
}  // namespace QORL::testing
