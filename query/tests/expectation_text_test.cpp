// Expectation texts: result words, values and limits, in the order the tokens come.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "query/query.h"

namespace {

// One text together with the full state it must leave in a query that had no expectation. Fields
// that the text does not touch are expected to be zero, so a stray write fails the row as well.
struct expectation_case_t
{
    std::string text;
    // 1 in the rows where a plain number was read as the value, 0 in the others.
    std::int32_t kind;
    std::int32_t result;
    double value;
    std::uint64_t timeLimit;
    // In kilobytes of 1024 bytes with the fraction dropped: 1.5 MB gives 1536, and 512B, half a
    // kilobyte, gives 0.
    std::uint64_t memoryLimit;
    std::string reported;  ///< what goes to standard error
};

class ExpectationText : public ::testing::TestWithParam<expectation_case_t>
{};

TEST_P(ExpectationText, ReadsTokensInOrder)
{
    const expectation_case_t& c = GetParam();
    Query query;
    ::testing::internal::CaptureStderr();
    Query::parseExpectation(c.text, query);
    // The captured output is compared whole, so a text without unreadable tokens must print
    // nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.reported);
    // This one asserts, since the lines below dereference the optional and must not run when it is
    // empty.
    ASSERT_TRUE(query.expectation.has_value());
    EXPECT_EQ(query.expectation->kind(), c.kind);
    EXPECT_EQ(static_cast<std::int32_t>(query.expectation->result()), c.result);
    // Exact comparison works here because 0.25, -1.5 and 0 have exact binary forms.
    EXPECT_EQ(query.expectation->value(), c.value);
    EXPECT_EQ(query.expectation->timeLimit, c.timeLimit);
    EXPECT_EQ(query.expectation->memoryLimit, c.memoryLimit);
}

// The token follows this prefix in upper case with its inner and trailing blanks kept, as in
// "SATISFIED " below.
const std::string unreadable = "Could not parse EXPECT token: ";

// In "2H,UNSAT,3GB" the result word starts a new expectation, so the two hours are gone and 3 *
// 1024 * 1024 kilobytes remain. An unreadable token is reported and skipped, and reading goes on:
// "SAT,,UNSAT" reports the empty token and ends with unsat. Words after a complete limit are
// ignored without a report. 1e16D would be 8.64e23 milliseconds, far above the 1.8e19 that 64 bits
// hold.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ExpectationText,
    ::testing::Values(
        // A limit before a result word is discarded with the expectation it was set on.
        expectation_case_t{"sat, 10s", 0, 2, 0, 10000, 0, ""}, expectation_case_t{"10s,sat", 0, 2, 0, 0, 0, ""},
        expectation_case_t{"1.5 MB", 0, 0, 0, 0, 1536, ""}, expectation_case_t{"0.25", 1, 0, 0.25, 0, 0, ""},
        expectation_case_t{"512B", 0, 0, 0, 0, 0, ""}, expectation_case_t{"2H,UNSAT,3GB", 0, 3, 0, 0, 3145728, ""},
        expectation_case_t{"maybe_true", 0, 4, 0, 0, 0, ""}, expectation_case_t{"mf,250ms", 0, 5, 0, 250, 0, ""},
        expectation_case_t{"Error,1m,2KB", 0, 6, 0, 60000, 2, ""},
        expectation_case_t{"1d,1TB", 0, 0, 0, 86400000, 1073741824, ""},
        // A value keeps no limit set before it; a limit keeps the value.
        expectation_case_t{"5s,-1.5,10kb", 1, 0, -1.5, 0, 10, ""},
        expectation_case_t{"SAT,,UNSAT", 0, 3, 0, 0, 0, unreadable + "\n"},
        expectation_case_t{"SATISFIED ,F", 0, 3, 0, 0, 0, unreadable + "SATISFIED \n"},
        expectation_case_t{"t,10 parsecs", 0, 2, 0, 0, 0, unreadable + "10 PARSECS\n"},
        expectation_case_t{"t,10s extra words", 0, 2, 0, 10000, 0, ""},
        // Limits that no 64-bit count of milliseconds or kilobytes can hold are unreadable,
        // not converted.
        expectation_case_t{"t,-5s", 0, 2, 0, 0, 0, unreadable + "-5S\n"},
        expectation_case_t{"t,1e300TB", 0, 2, 0, 0, 0, unreadable + "1E300TB\n"},
        expectation_case_t{"t,1e16D", 0, 2, 0, 0, 0, unreadable + "1E16D\n"}));

TEST(ExpectationTextEdges, EmptyTextChangesNothing)
{
    Query query;
    // An empty text differs from the empty token between two commas: it creates no expectation,
    // and below it leaves an existing one as it was.
    Query::parseExpectation("", query);
    EXPECT_FALSE(query.expectation.has_value());
    Query::Expectation::setResult(query, Verdict::SATISFIED);
    Query::Expectation::setTimeLimit(query, 7);
    Query::parseExpectation("", query);
    EXPECT_EQ(query.expectation->result(), Verdict::SATISFIED);
    EXPECT_EQ(query.expectation->timeLimit, 7u);
}

TEST(ExpectationTextEdges, OnlyUnreadableTokensLeaveNoExpectation)
{
    Query query;
    ::testing::internal::CaptureStderr();
    Query::parseExpectation("what,", query);
    // The comma at the end opens no further token, so WHAT is reported alone, without a second
    // line for an empty one.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), unreadable + "WHAT\n");
    EXPECT_FALSE(query.expectation.has_value());
}

TEST(ExpectationTextEdges, CopiesOwnTheirExpectation)
{
    Query query;
    Query::parseExpectation("sat,1s", query);
    Query copy = query;
    // The limit is set on the copy after copying. If both queries shared one expectation, the 4
    // would show in the original too.
    Query::Expectation::setMemoryLimit(copy, 4);
    EXPECT_EQ(query.expectation->memoryLimit, 0u);
    EXPECT_EQ(copy.expectation->memoryLimit, 4u);
    EXPECT_EQ(copy.expectation->timeLimit, 1000u);
}

}  // namespace
