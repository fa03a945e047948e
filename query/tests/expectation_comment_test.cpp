// Expectation comments land on the property of their own line, whenever the parser reads them
// relative to that property; a comment on a line of its own annotates the next property.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/property_builder.h"
#include "query/tests/query_fixture.h"
#include "query/zarn_property_builder.h"

namespace query_test {
namespace {

// The document is loaded again before each test. A test parses text into a builder and compares
// the codes of its queries in order, so a comment that slips to a neighbour, or gets lost, shows
// up at the wrong position of the list.
class ExpectationComments : public QueryFixture
{
protected:
    void SetUp() override { loadFixture("fischer.xml"); }

    /// The result code of each record; -1 for a record without expectation.
    static std::vector<std::int32_t> results(const PropertyBuilder& builder)
    {
        std::vector<std::int32_t> codes;
        for (const Query& query : builder.getQueries())
            codes.push_back(query.expectation ? static_cast<std::int32_t>(query.expectation->result()) : -1);
        return codes;
    }
};

TEST_F(ExpectationComments, EachQueryGetsItsOwnExpectation)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    builder->parse("E<> P(1).cs /* EXPECT:sat */\nA[] not deadlock /* EXPECT:unsat,10s */");
    EXPECT_TRUE(doc->errors.empty());
    // sat reads as code 2 and unsat as code 3, in the order of the properties.
    EXPECT_EQ(results(*builder), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(builder->getQueries()[0].expectation->timeLimit, 0u);
    // 10s is held in milliseconds, 10 * 1000. The query above named no limit and keeps 0.
    EXPECT_EQ(builder->getQueries()[1].expectation->timeLimit, 10000u);
}

TEST_F(ExpectationComments, PlacementOnTheLine)
{
    struct placement_t
    {
        std::string text;
        std::vector<std::int32_t> results;
    };
    // In the third text the comment has a line of its own after the first property, so the second
    // one gets it and the first reads -1. In the last text the second comment brings a limit
    // alone, and the sat read before it must survive.
    const std::vector<placement_t> cases = {
        {"/* EXPECT:sat */ E<> P(1).cs", {2}},
        {"/* EXPECT:sat */\nE<> P(1).cs\nA[] not deadlock", {2, -1}},
        {"E<> P(1).cs\n/* EXPECT:unsat */\nA[] not deadlock", {-1, 3}},
        {"E<> P(1).cs // no expectation\nA[] not deadlock /*EXPECT:mt*/", {-1, 4}},
        {"E<> P(1).cs /*EXPECT:sat*/ /*EXPECT:10s*/", {2}},
    };
    for (const placement_t& c : cases) {
        SCOPED_TRACE(c.text);
        // A new builder for each text keeps the queries of earlier texts out of results(); the
        // document is shared by all of them.
        auto builder = PropertyBuilder::create(*doc, nullptr);
        builder->parse(c.text.c_str());
        EXPECT_TRUE(doc->errors.empty());
        EXPECT_EQ(results(*builder), c.results);
    }
}

TEST_F(ExpectationComments, TheExpectationOfARefusedPropertyIsDropped)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    builder->parse("E[] deadlock /* EXPECT:sat */");
    // The refused property is parsed for its side effect on the comment alone, so what it reported
    // is cleared before the next text.
    doc->errors.clear();
    builder->parse("E<> P(1).cs");
    // A single entry means that the refused property stored no query, and -1 means that its sat
    // did not wait for the next one.
    EXPECT_EQ(results(*builder), (std::vector<std::int32_t>{-1}));
}

TEST_F(ExpectationComments, ALaterTextDoesNotAnnotateAnEarlierQuery)
{
    auto builder = PropertyBuilder::create(*doc, nullptr);
    builder->parse("E<> P(1).cs");
    // This text holds no property. Three calls therefore give two queries, and the comment reaches
    // neither the one before nor the one after: what is still pending ends with its text.
    builder->parse("/* EXPECT:sat */");
    builder->parse("A[] not deadlock");
    EXPECT_TRUE(doc->errors.empty());
    EXPECT_EQ(results(*builder), (std::vector<std::int32_t>{-1, -1}));
}

TEST_F(ExpectationComments, ACommentReadAfterItsPropertyWasCompleted)
{
    // The parser completes a saveStrategy query at its closing parenthesis, before it reads on.
    auto builder = ZarnPropertyBuilder::create(*doc, nullptr);
    // S has to be defined first, because the second line saves it by name.
    builder->parse("strategy S = control: A[] not P(1).cs\nsaveStrategy(\"s.json\", S) /* EXPECT:sat */");
    EXPECT_TRUE(doc->errors.empty());
    // The strategy on the first line has no comment and reads -1; the sat still finds the
    // saveStrategy query that was already stored.
    EXPECT_EQ(results(*builder), (std::vector<std::int32_t>{-1, 2}));
    EXPECT_EQ(builder->getQueries()[1].type, PT_SAVE_STRATEGY);
}

}  // namespace
}  // namespace query_test
