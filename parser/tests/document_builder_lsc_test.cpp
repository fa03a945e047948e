// Document building of live sequence charts: the XML reader's events for instance lines,
// messages, conditions and updates, and the label texts the grammar parses for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"

namespace QORL::testing {
namespace {

/// A document with a timed automaton T(int a), a template E without parameters, the channel c
/// and the variable v, and an open chart "Chart" as the XML reader opens one. (The system line
/// names neither template: a process would shadow its template's name.)
class ChartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        built.model("chan c; int v; process T(int a) { state s; init s; } process E() { state s; init s; }\n"
                    "Q = E(); system Q;");
        ASSERT_EQ(built.errors(), Texts{});
        builder().lscTemplateNames.push_back("Chart");
        builder().lscProcBegin("Chart", true, "universal", "invariant");
    }

    TestDocumentBuilder& builder() { return *built.builder; }
    template_t& chart() { return built.templ("Chart"); }

    /// An instance line named by the text, as the reader and the grammar name it.
    void line(const std::string& name)
    {
        builder().procInstanceLine();
        built.fragment(name, FragmentKind::InstanceLine);
    }

    BuiltDocument built;
};

TEST_F(ChartTest, InstanceLineNames)
{
    line("Env");
    line("E");
    line("T(2)");
    line("T(2, 3)");
    line("T");  // last: its line's name then shadows the template T in the chart
    EXPECT_EQ(built.errors(), (Texts{"$Too_many_arguments", "$Wrong_number_of_arguments_in_instance_line_name"}));
    ASSERT_EQ(chart().instanceLines.size(), 5u);
    EXPECT_EQ(chart().instanceLines[0].uid.getName(), "Env");
    EXPECT_EQ(chart().instanceLines[0].uid.getType().getKind(), INSTANCE_LINE);
    EXPECT_EQ(chart().instanceLines[0].uid.getData(), &chart().instanceLines[0]);
    EXPECT_EQ(chart().instanceLines[4].uid.getName(), "T");  // reported, still declared

    const instance_line_t& bound = chart().instanceLines[2];
    EXPECT_EQ(bound.uid.getName(), "T(2)");
    EXPECT_GE(chart().frame.getIndexOf("T(2)"), 0);
    EXPECT_EQ(bound.templ, &built.templ("T"));
    ASSERT_EQ(bound.mapping.size(), 1u);
    EXPECT_EQ(bound.mapping.begin()->second.getValue(), 2);

    // Too many arguments: the line keeps its plain record, unnamed.
    EXPECT_TRUE(chart().instanceLines[3].uid.empty());
    EXPECT_EQ(builder().frames.size(), 2u);  // the chart's own scope only
}

TEST_F(ChartTest, ArgumentTextsFormTheDisplayName)
{
    line("T(1 + v)");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_EQ(chart().instanceLines[0].uid.getName(), "T(1 + v)");
}

TEST_F(ChartTest, InstanceNameWithArgumentsOfANonTemplate)
{
    builder().procInstanceLine();
    builder().instanceName("v(1)", true);
    EXPECT_EQ(built.errors(), Texts{"$Not_a_template: v"});
    EXPECT_EQ(chart().instanceLines[0].uid.getName(), "v(1)");
}

TEST_F(ChartTest, MessagesConditionsAndUpdates)
{
    line("Env");
    line("E");
    builder().procMessage("Env", "E", 1, true);
    built.fragment("c", FragmentKind::Message);
    builder().procCondition({"Env", "E"}, 2, false, true);
    built.fragment("v > 1", FragmentKind::Condition);
    builder().procLscUpdate("E", 3, false);
    built.fragment("v = 2, v++", FragmentKind::LscUpdate);
    builder().hasPrechart(true);
    ASSERT_EQ(built.errors(), Texts{});

    ASSERT_EQ(chart().messages.size(), 1u);
    const message_t& message = chart().messages[0];
    EXPECT_EQ(message.src, &chart().instanceLines[0]);
    EXPECT_EQ(message.dst, &chart().instanceLines[1]);
    EXPECT_EQ(message.location, 1);
    EXPECT_TRUE(message.isInPrechart);
    EXPECT_EQ(message.label.getKind(), SYNC);
    EXPECT_EQ(message.label.getSync(), 0);

    ASSERT_EQ(chart().conditions.size(), 1u);
    EXPECT_EQ(chart().conditions[0].anchors.size(), 2u);
    EXPECT_TRUE(chart().conditions[0].isHot);
    EXPECT_EQ(chart().conditions[0].label.toString(), "v > 1");

    ASSERT_EQ(chart().updates.size(), 1u);
    EXPECT_EQ(chart().updates[0].instance, &chart().instanceLines[1]);
    EXPECT_EQ(chart().updates[0].label.getKind(), COMMA);
    EXPECT_TRUE(chart().hasPrechart);
}

TEST_F(ChartTest, ElementsWithoutLabelTextHoldTrue)
{
    line("Env");
    builder().procCondition({"Env"}, 0, false, false);
    builder().procLscUpdate("Env", 1, false);
    EXPECT_TRUE(chart().conditions[0].label.isTrue());
    EXPECT_EQ(chart().conditions[0].label.getValue(), 1);
    EXPECT_EQ(chart().updates[0].label.getValue(), 1);
}

TEST_F(ChartTest, HotConditionInThePrechartIsMadeCold)
{
    line("Env");
    builder().procCondition({"Env"}, 0, true, true);
    EXPECT_EQ(built.warnings(), Texts{"$In_the_prechart_all_conditions_are_cold"});
    EXPECT_FALSE(chart().conditions[0].isHot);
}

TEST_F(ChartTest, UnknownInstanceLinesAddNothing)
{
    line("Env");
    builder().procMessage("X", "Env", 0, false);
    builder().procMessage("Env", "v", 0, false);
    builder().procCondition({"Env", "X"}, 0, false, false);
    builder().procCondition({"X", "Y"}, 0, false, false);
    builder().procLscUpdate("X", 0, false);
    EXPECT_EQ(built.errors(), (Texts{"$No_such_instance_line_(source)", "$No_such_instance_line_(destination)",
                                     "$No_such_instance_line_(anchor)", "$No_such_instance_line_(anchor)",
                                     "$No_such_instance_line_(anchor)", "$No_such_instance_line_(anchor)"}));
    EXPECT_TRUE(chart().messages.empty());
    EXPECT_TRUE(chart().conditions.empty());
    EXPECT_TRUE(chart().updates.empty());
}

// The label of an element that could not be added is dropped, not written onto the element
// added before it.
TEST_F(ChartTest, LabelsOfFailedElementsAreDropped)
{
    line("Env");
    builder().procCondition({"Env"}, 0, false, false);
    built.fragment("v > 1", FragmentKind::Condition);
    builder().procCondition({"Nobody"}, 1, false, false);
    built.fragment("v < 0", FragmentKind::Condition);
    builder().procMessage("Env", "Env", 0, false);
    built.fragment("c", FragmentKind::Message);
    builder().procMessage("Nobody", "Env", 1, false);
    built.fragment("v", FragmentKind::Message);
    builder().procLscUpdate("Env", 0, false);
    built.fragment("v = 1", FragmentKind::LscUpdate);
    builder().procLscUpdate("Nobody", 1, false);
    built.fragment("v = 2", FragmentKind::LscUpdate);
    EXPECT_EQ(built.errors().size(), 3u);
    EXPECT_EQ(chart().conditions[0].label.toString(), "v > 1");
    EXPECT_EQ(chart().messages[0].label.toString(), "c?");
    EXPECT_EQ(chart().updates[0].label.toString(), "v = 1");
    EXPECT_EQ(builder().exprStack().size(), 0u);
}

TEST_F(ChartTest, ChartEndsLikeATemplate)
{
    builder().procEnd();
    EXPECT_EQ(builder().frames.size(), 1u);
    EXPECT_FALSE(chart().isTA);
    EXPECT_EQ(chart().mode, "invariant");
    EXPECT_EQ(built.global("Chart").getType().getKind(), LSC_INSTANCE);
}

}  // namespace
}  // namespace QORL::testing
