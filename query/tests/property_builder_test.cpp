// The plain query builder: completing properties into records, the refusals that become
// document errors, and classification into property types.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "modeldoc/kind.h"
#include "parser/builder/not_supported_exception.h"
#include "query/property_builder.h"
#include "query/tests/query_fixture.h"

namespace query_test {
namespace {

using Texts = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so every test starts with its own document
// and an empty error list. That matters because a builder works on this document and an error left
// in it stops later properties from being recorded.
class PropertyBuilderFischer : public QueryFixture
{
protected:
    void SetUp() override { loadFixture("fischer.xml"); }
};

struct type_case_t
{
    std::string text;
    std::int32_t type;
};

TEST_F(PropertyBuilderFischer, ClassifiesThePathFormulas)
{
    // The deadlock predicate passes here in two shapes, under "A[] not" and under "E<>"; the
    // refusal test below covers shapes that do not.
    const std::vector<type_case_t> cases = {
        {"A[] not deadlock", PT_AG},
        {"E<> P(1).cs", PT_EF},
        {"E[] not P(1).cs", PT_EG},
        {"A<> P(1).wait || P(1).A", PT_AF},
        {"P(1).req --> P(1).wait", PT_LEADS_TO},
        {"E<> deadlock", PT_EF},
        {"sup{P(1).cs}: P(1).x", PT_SUP},
        {"inf: id", PT_INF},
    };
    auto builder = PropertyBuilder::create(*doc, nullptr);
    // One builder takes all the cases, so records pile up and each number must equal the list size
    // before its parse: 0 for the first case, 7 for "inf: id". Line stays 1 throughout, because
    // lines count within the text being parsed and not across calls.
    for (const type_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        const std::size_t before = builder->getQueries().size();
        // The pointer leads into the builder's own list, so it is read before the next parse can
        // grow that list.
        const Query* query = parseOne(*builder, c.text);
        // The fatal assertion ends the test here, since the checks below dereference the pointer.
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->type, c.type);
        EXPECT_EQ(query->number, static_cast<std::int32_t>(before));
        EXPECT_EQ(query->line, 1);
        EXPECT_FALSE(query->formula.empty());
        EXPECT_EQ(query->strategyKind, SK_NONE);
        EXPECT_FALSE(query->expectation.has_value());
    }
}

TEST_F(PropertyBuilderFischer, TwoPropertiesInOneTextMakeTwoRecords)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "E<> P(1).cs\n\nA[] not deadlock"), Texts{});
    ASSERT_EQ(builder->getQueries().size(), 2u);
    EXPECT_EQ(builder->getQueries()[0].type, PT_EF);
    EXPECT_EQ(builder->getQueries()[0].line, 1);
    EXPECT_EQ(builder->getQueries()[1].type, PT_AG);
    EXPECT_EQ(builder->getQueries()[1].number, 1);
    EXPECT_EQ(builder->getQueries()[1].line, 3);
}

TEST_F(PropertyBuilderFischer, RefusedPropertiesBecomeDocumentErrors)
{
    struct refusal_t
    {
        std::string text;
        std::string message;
        bool recordKept;  ///< classification faults leave the record in the list
    };
    // Two stages refuse. The deadlock cases fail before a record is added; the until and
    // weak-until cases fail at classification, when the record is already in the list.
    const std::vector<refusal_t> cases = {
        {"E[] deadlock", "$Cannot_handle_this_deadlock_predicate", false},
        {"P(1).req --> deadlock", "$Cannot_handle_this_deadlock_predicate", false},
        {"A[P(1).req U P(1).cs]", "$Invalid_property_type", true},
        {"A[P(1).req W P(1).cs]", "$Invalid_property_type", true},
    };
    auto builder = PropertyBuilder::create(*doc, nullptr);
    for (const refusal_t& c : cases) {
        SCOPED_TRACE(c.text);
        // Taken anew in each round, because the classification cases leave their records behind
        // for the rounds after them.
        const std::size_t before = builder->getQueries().size();
        EXPECT_EQ(parse(*builder, c.text), Texts{c.message});
        EXPECT_EQ(builder->getQueries().size(), before + (c.recordKept ? 1 : 0));
    }
}

TEST_F(PropertyBuilderFischer, AnyErrorOfTheDocumentBlocksLaterProperties)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    // Calls the builder directly, since the fixture's parse() would clear the errors whose effect
    // is tested here. The second property is valid by itself, but gets no record because the first
    // has already left an error in the document.
    builder->parse("E<> nosuch\nE<> P(1).cs");
    EXPECT_EQ(errors(), Texts{"$Unknown_identifier: nosuch"});
    EXPECT_TRUE(builder->getQueries().empty());
    // Errors left by an earlier text block the next one until they are cleared.
    builder->parse("E<> P(1).cs");
    EXPECT_TRUE(builder->getQueries().empty());
    doc->errors.clear();
    builder->parse("E<> P(1).cs");
    // Exactly one record: neither blocked attempt left anything behind to appear once the errors
    // were cleared.
    EXPECT_EQ(builder->getQueries().size(), 1u);
}

TEST_F(PropertyBuilderFischer, QueryTextsDeclareNothing)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    // Catching by hand lets the message be compared, and it names the refused call. ADD_FAILURE is
    // reached only when nothing was thrown and is not fatal, so the addFunction half runs either
    // way.
    try {
        builder->addVariable(QORL::type_t(), "v", QORL::expression_t(), QORL::position_t());
        ADD_FAILURE() << "addVariable accepted";
    } catch (const QORL::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "addVariable is not supported");
    }
    try {
        builder->addFunction(QORL::type_t(), "f", QORL::position_t());
        ADD_FAILURE() << "addFunction accepted";
    } catch (const QORL::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "addFunction is not supported");
    }
}

TEST_F(PropertyBuilderFischer, StrategyNamesAreForTheGameBuilderOnly)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    try {
        builder->parse("strategy S = control: A[] P(1).cs");
        ADD_FAILURE() << "the strategy declaration was accepted";
    } catch (const QORL::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "strategyDeclaration is not supported");
    }
    // The exception does not replace the document error: after the throw the document holds this
    // one as well, so a caller that catches must still deal with the error list.
    EXPECT_EQ(errors(), Texts{"$Invalid_property_type"});
}

TEST_F(PropertyBuilderFischer, ScenarioNamesMustDesignateCharts)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    // An unknown name and a known name that is no chart give different messages; P is a template
    // of the loaded model.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sat: nosuch", "$No_such_scenario: nosuch"},
        {"sat: P", "$Not_a_LSC_template: P"},
    };
    for (const auto& [text, message] : cases) {
        try {
            builder->parse(text.c_str());
            ADD_FAILURE() << text << " was accepted";
        } catch (const std::runtime_error& e) {
            // The expected message is a std::string, so this compares characters, not pointers.
            EXPECT_EQ(e.what(), message);
        }
    }
    EXPECT_TRUE(builder->getQueries().empty());
}

TEST_F(PropertyBuilderFischer, OptionsGoToTheLastRecordOfTheText)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    const std::vector<QORL::option_t> options = {{"--search-order", "1"}};
    // Both properties come from one call, yet the first record stays without options and only the
    // second receives the pair.
    builder->parseQueries("E<> P(1).cs\nA[] not deadlock", "/nta/queries/query[1]/formula", options);
    ASSERT_EQ(builder->getQueries().size(), 2u);
    EXPECT_TRUE(builder->getQueries()[0].options.empty());
    ASSERT_EQ(builder->getQueries()[1].options.size(), 1u);
    EXPECT_EQ(builder->getQueries()[1].options[0].name, "--search-order");
    // A text without a property changes no record.
    builder->parseQueries("", "", {{"x", "y"}});
    EXPECT_EQ(builder->getQueries()[1].options.size(), 1u);
}

TEST_F(PropertyBuilderFischer, AQueryFileReplacesTheList)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    builder->parse("E<> P(1).cs");
    char text[] = "A[] not deadlock\nE<> P(2).cs\n";
    // Opens the array as a read-only stream; strlen leaves the terminating zero out of what the
    // parser reads. The test closes the stream itself after the parse.
    std::FILE* file = fmemopen(text, std::strlen(text), "r");
    ASSERT_NE(file, nullptr);
    builder->parseQueryFile(file);
    std::fclose(file);
    // Two records, not three: the one parsed before the file is gone, and numbering starts again
    // at 0.
    ASSERT_EQ(builder->getQueries().size(), 2u);
    EXPECT_EQ(builder->getQueries()[0].type, PT_AG);
    EXPECT_EQ(builder->getQueries()[0].number, 0);
}

// Models whose features restrict the queries they accept.
class PropertyBuilderModels : public QueryFixture
{};

// The double x is global and P never uses it, so a query can touch the double or avoid it. Channel
// c is a plain channel, not a broadcast one.
const char doubleModel[] = "double x; chan c;\n"
                           "process P() { state a, b; init a; trans a -> b { sync c!; }, b -> a { sync c?; }; }\n"
                           "system P;\n";

TEST_F(PropertyBuilderModels, DoublesAreForStatisticalQueriesOnly)
{
    loadText(doubleModel);
    auto builder = PropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "E<> x > 1.5"),
              Texts{"Symbolic verification and synthesis exclude usage of doubles and hybrid clocks in properties."});
    EXPECT_EQ(parse(*builder, "Pr[<=10](<> x > 1.5)"), Texts{});
    // The refused property kept its record at index 0, so the accepted estimate is at index 1.
    ASSERT_EQ(builder->getQueries().size(), 2u);
    EXPECT_EQ(builder->getQueries()[1].type, PT_PROBA_ESTIMATE_DIAMOND);
}

TEST_F(PropertyBuilderModels, StatisticalQueriesNeedBroadcastChannels)
{
    loadText(doubleModel);
    // The table's answer decides, not the model: the message names h, although the model declares
    // only c.
    auto handshake = PropertyBuilder::create(*doc, handshakeChannels());
    EXPECT_EQ(parse(*handshake, "Pr[<=10](<> x > 1.5)"),
              Texts{"All channels must be broadcast: h is a handshake channel"});
    // Only the statistical kinds ask.
    EXPECT_EQ(parse(*handshake, "A[] x >= 0 || true"),
              Texts{"Symbolic verification and synthesis exclude usage of doubles and hybrid clocks in properties."});
    // The model still declares a double, but this property does not use it and is accepted.
    EXPECT_EQ(parse(*handshake, "E<> P.b"), Texts{});
    auto broadcast = PropertyBuilder::create(*doc, broadcastChannels());
    EXPECT_EQ(parse(*broadcast, "Pr[<=10](<> x > 1.5)"), Texts{});
    EXPECT_EQ(parse(*broadcast, "simulate[<=10]{x}"), Texts{});
    EXPECT_EQ(broadcast->getQueries().back().type, PT_SIMULATE);
}

TEST_F(PropertyBuilderModels, PrioritiesRestrictDeadlockAndStatisticalQueries)
{
    loadText("chan a, b; chan priority a < b;\n"
             "process P() { state s; init s; trans s -> s { sync a!; }, s -> s { sync b?; }; }\n"
             "system P;\n");
    // Makes sure the text really produced priorities, on which the refusals below depend.
    ASSERT_TRUE(doc->hasPriorityDeclaration());
    auto builder = PropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "E<> deadlock"),
              Texts{"$Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers"});
    EXPECT_EQ(parse(*builder, "Pr[<=10](<> P.s)"), Texts{"Priorities are not supported"});
    EXPECT_EQ(parse(*builder, "E<> P.s"), Texts{});
    // Changed after the builder was made, and the query accepted just above is now refused: the
    // builder consults the document at each parse, not only at creation.
    doc->ioSyncMode = QORL::SyncKind::CSP;
    EXPECT_EQ(parse(*builder, "E<> P.s"), Texts{"CSP synchronization is not implemented with priorities."});
}

TEST_F(PropertyBuilderModels, GuardedBroadcastReceiversRestrictDeadlock)
{
    loadText(doubleModel);
    // Set by hand, as the model text has no broadcast channel. Only the deadlock query is refused;
    // an ordinary invariant still passes.
    doc->guardedBroadcastReceiver = true;
    auto builder = PropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "A[] not deadlock"),
              Texts{"$Cannot_handle_deadlock_predicate_for_models_with_priorities_or_guarded_broadcast_receivers"});
    EXPECT_EQ(parse(*builder, "A[] P.a || P.b"), Texts{});
}

TEST_F(PropertyBuilderModels, DynamicTemplatesAreForStatisticalQueriesOnly)
{
    loadText("dynamic D(); process D() { state a; init a; }\n"
             "process P() { state a; init a; }\n"
             "system P;\n");
    auto builder = PropertyBuilder::create(*doc, nullptr);
    EXPECT_EQ(parse(*builder, "E<> P.a"), Texts{"Dynamic templates are only supported for SMC queries"});
    // Unlike the refusal for doubles, this one leaves no record, so the statistical query that
    // follows is the only one in the list.
    EXPECT_TRUE(builder->getQueries().empty());
    EXPECT_EQ(parse(*builder, "Pr[<=10](<> P.a)"), Texts{});
    EXPECT_EQ(builder->getQueries().size(), 1u);
}

}  // namespace
}  // namespace query_test
