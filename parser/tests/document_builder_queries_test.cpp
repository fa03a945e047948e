// Document building of an XML model's options and queries: the events the XML reader reports
// for them, and the records they leave in the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"

namespace QORL::testing {
namespace {

// Replays the reader's option and query events as direct builder calls, then checks the records
// they leave in the document. A query is a bracket: queryBegin, then formula, comment, options and
// an optional inner expectation bracket, then queryEnd, after which the tests read it from
// document.queries. Outcome and type texts of an expectation become integer codes, which a
// parameterised table checks on their own. Each test builds its own document, so no option or
// query carries over from one test to the next.
class QueryRecords : public ::testing::Test
{
protected:
    void SetUp() override { built.fragment("int x;"); }
    TestDocumentBuilder& builder() { return *built.builder; }
    BuiltDocument built;
};

TEST_F(QueryRecords, ModelOptionsAndAQueryWithEverything)
{
    builder().modelOption("--search-order", "1");
    // A null value does not drop the option: it is kept with an empty string. A null name does
    // drop it, as the test of missing attributes shows.
    builder().modelOption("--empty", nullptr);
    builder().queryBegin();
    builder().queryFormula("A[] x < 3", "/nta/queries[1]/query[1]/formula[1]");
    builder().queryComment("safety");
    builder().queryOption("--trace", "2");
    builder().expectationBegin();
    // The two codes checked below come from separate mappings that happen to meet at 3:
    // "maybe_false" gives status 3, and the absent type gives value type 3, the same as the text
    // "value".
    builder().expectationValue("maybe_false", nullptr, "12");
    builder().expectResource("time", "5", "s");
    // Without a unit the optional stays disengaged, so a reader of the record can tell "no unit"
    // from a unit that was given.
    builder().expectResource("memory", "3", nullptr);
    builder().expectationEnd();
    builder().queryEnd();
    ASSERT_EQ(built.errors(), Texts{});

    ASSERT_EQ(built.document.modelOptions.size(), 2u);
    EXPECT_EQ(built.document.modelOptions[0].name, "--search-order");
    EXPECT_EQ(built.document.modelOptions[1].value, "");

    ASSERT_EQ(built.document.queries.size(), 1u);
    const query_t& query = built.document.queries[0];
    EXPECT_EQ(query.formula, "A[] x < 3");
    EXPECT_EQ(query.location, "/nta/queries[1]/query[1]/formula[1]");
    EXPECT_EQ(query.comment, "safety");
    ASSERT_EQ(query.options.size(), 1u);
    EXPECT_EQ(query.options[0].value, "2");
    EXPECT_EQ(query.expectation.status, 3);
    EXPECT_EQ(query.expectation.valueType, 3);
    EXPECT_EQ(query.expectation.value, "12");
    ASSERT_EQ(query.expectation.resources.size(), 2u);
    EXPECT_EQ(query.expectation.resources[0].unit, std::optional<std::string>("s"));
    EXPECT_FALSE(query.expectation.resources[1].unit.has_value());
}

TEST_F(QueryRecords, QueryWithoutExpectationKeepsZeroCodes)
{
    builder().queryBegin();
    builder().queryFormula("E<> x > 1", nullptr);
    // The path is still taken, so the location comes from this call and the formula from the one
    // before.
    builder().queryFormula(nullptr, "/path");  // a null text leaves the formula as it was
    builder().queryEnd();
    const query_t& query = built.document.queries.at(0);
    EXPECT_EQ(query.formula, "E<> x > 1");
    EXPECT_EQ(query.location, "/path");
    // These zeros are also the codes of "symbolic" and "success", so the codes alone cannot tell a
    // query without an expectation from one that expects success.
    EXPECT_EQ(query.expectation.valueType, 0);
    EXPECT_EQ(query.expectation.status, 0);
}

// One row of attribute texts and the codes they must give; a null pointer stands for an absent
// attribute.
struct CodeCase
{
    const char* outcome;
    const char* type;
    std::int32_t status;
    std::int32_t valueType;
};

class ExpectationCodes : public ::testing::TestWithParam<CodeCase>
{};

TEST_P(ExpectationCodes, AttributeTextsMapToCodes)
{
    BuiltDocument built;
    built.fragment("int x;");
    built.builder->queryBegin();
    built.builder->expectationBegin();
    built.builder->expectationValue(GetParam().outcome, GetParam().type, "1");
    built.builder->expectationEnd();
    built.builder->queryEnd();
    const expectation_t& expectation = built.document.queries.at(0).expectation;
    EXPECT_EQ(expectation.status, GetParam().status);
    EXPECT_EQ(expectation.valueType, GetParam().valueType);
}

// Matching is case-sensitive: "Success" and "Probability" fall through to the codes for
// unrecognised texts, 4 and 2. An absent outcome shares code 4, but an absent type is not treated
// like an unknown one: it gives 3, where "other" gives 2.
INSTANTIATE_TEST_SUITE_P(Table, ExpectationCodes,
                         ::testing::Values(CodeCase{"success", "symbolic", 0, 0},
                                           CodeCase{"failure", "probability", 1, 1},
                                           CodeCase{"maybe_true", "value", 2, 3},
                                           CodeCase{"maybe_false", nullptr, 3, 3},
                                           CodeCase{nullptr, "Probability", 4, 2}, CodeCase{"Success", "other", 4, 2}));

// Model options and query options report the same text, hence the repeated first message. A bad
// entry costs only itself: the query around it is still added, which at(0) relies on.
TEST_F(QueryRecords, MissingAttributesAreReportedAndDropped)
{
    builder().modelOption(nullptr, "1");
    builder().queryBegin();
    builder().queryOption(nullptr, "2");
    builder().expectationBegin();
    builder().expectResource(nullptr, "1", nullptr);
    builder().expectResource("time", nullptr, nullptr);
    builder().expectationEnd();
    builder().queryEnd();
    EXPECT_EQ(built.errors(),
              (Texts{"options tag found without attribute 'key'", "options tag found without attribute 'key'",
                     "missing name of resource in expectation", "missing value of resource in expectation"}));
    EXPECT_TRUE(built.document.modelOptions.empty());
    EXPECT_TRUE(built.document.queries.at(0).options.empty());
    EXPECT_TRUE(built.document.queries.at(0).expectation.resources.empty());
}

TEST_F(QueryRecords, QueriesKeepDocumentOrder)
{
    for (const char* formula : {"first", "second", "third"}) {
        builder().queryBegin();
        builder().queryFormula(formula, nullptr);
        builder().queryEnd();
    }
    ASSERT_EQ(built.document.queries.size(), 3u);
    EXPECT_EQ(built.document.queries[1].formula, "second");
}

// The second begin starts from a clean record, so neither an extra query nor the text "lost"
// reaches the document.
TEST_F(QueryRecords, UnfinishedQueryIsDroppedByTheNextBegin)
{
    builder().queryBegin();
    builder().queryFormula("lost", nullptr);
    builder().queryBegin();
    builder().queryEnd();
    ASSERT_EQ(built.document.queries.size(), 1u);
    EXPECT_EQ(built.document.queries[0].formula, "");
}

}  // namespace
}  // namespace QORL::testing
