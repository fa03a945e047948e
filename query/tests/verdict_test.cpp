// Verdicts: the reply code and the letter a client reads round-trip through the one list,
// and the conclusions of a run keep the numbers jobs and replies have always used.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "query/query.h"
#include "query/verdict.h"

namespace {

// Every value the enumeration can hold, and one beyond.
constexpr std::int32_t PAST_LAST_VERDICT = static_cast<std::int32_t>(Verdict::INTERRUPTED) + 1;

TEST(Verdicts, ReplyCodesAndLettersRoundTrip)
{
    std::set<std::int32_t> codes;
    std::set<char> letters;
    for (std::int32_t value = -1; value <= PAST_LAST_VERDICT; ++value) {
        const Verdict verdict = static_cast<Verdict>(value);
        const std::int32_t code = query::replyCode(verdict);
        const char letter = query::replyLetter(verdict);
        SCOPED_TRACE(value);
        // A verdict has a letter exactly when a reply carries it.
        EXPECT_EQ(code == query::NO_REPLY, letter == '\0');
        if (code == query::NO_REPLY) continue;
        EXPECT_EQ(query::verdictOfReply(code), verdict);
        EXPECT_TRUE(codes.insert(code).second) << "reply code " << code << " twice";
        EXPECT_TRUE(letters.insert(letter).second) << "letter " << letter << " twice";
    }
    // The reply codes are 0 to 5, the letters a client reads are "TFMNEI" in that order.
    EXPECT_EQ(codes, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5}));
    const std::string clientLetters = "TFMNEI";
    for (std::int32_t code = 0; code < 6; ++code) {
        ASSERT_TRUE(query::verdictOfReply(code).has_value()) << code;
        EXPECT_EQ(query::replyLetter(*query::verdictOfReply(code)), clientLetters[code]) << code;
    }
    EXPECT_FALSE(query::verdictOfReply(query::NO_REPLY).has_value());
    EXPECT_FALSE(query::verdictOfReply(6).has_value());
}

// A job's status 2 to 6 is a run's conclusion and answers with that status minus 2; the
// session says "I" for an interrupted job whatever its run concluded.
TEST(Verdicts, ConclusionsKeepTheirNumbers)
{
    for (std::int32_t value = -1; value <= PAST_LAST_VERDICT; ++value) {
        const Verdict verdict = static_cast<Verdict>(value);
        SCOPED_TRACE(value);
        EXPECT_EQ(query::isConclusion(verdict), value >= 2 && value <= 6);
        if (query::isConclusion(verdict)) EXPECT_EQ(query::replyCode(verdict), value - 2);
    }
    EXPECT_EQ(query::replyLetter(Verdict::INTERRUPTED), 'I');
    EXPECT_FALSE(query::isConclusion(Verdict::INTERRUPTED));
}

// An expectation comment's result words read into the verdict whose name they spell, and a
// verdict's name is what the test mode prints.
TEST(Verdicts, ExpectationWordsNameTheirVerdicts)
{
    const struct
    {
        const char* word;
        Verdict verdict;
    } cases[] = {{"satisfied", Verdict::SATISFIED},
                 {"unsatisfied", Verdict::NOT_SATISFIED},
                 {"maybe_satisfied", Verdict::MAYBE_SATISFIED},
                 {"maybe_unsatisfied", Verdict::MAYBE_NOT_SATISFIED},
                 {"error", Verdict::ERROR}};
    for (const auto& c : cases) {
        Query query;
        Query::parseExpectation(c.word, query);
        ASSERT_TRUE(query.expectation.has_value()) << c.word;
        EXPECT_EQ(query.expectation->result(), c.verdict) << c.word;
        std::string name = c.word;
        for (char& ch : name) {
            if (ch == '_') ch = ' ';
        }
        std::ostringstream printed;
        printed << c.verdict;
        EXPECT_EQ(printed.str(), name);
        // Its letter is a result word too, for the three that have no maybe.
        if (c.verdict == Verdict::SATISFIED || c.verdict == Verdict::NOT_SATISFIED || c.verdict == Verdict::ERROR) {
            Query::parseExpectation(std::string(1, query::replyLetter(c.verdict)), query);
            EXPECT_EQ(query.expectation->result(), c.verdict) << c.word;
        }
    }
    Query none;
    Query::Expectation::setTimeLimit(none, 5);
    EXPECT_EQ(none.expectation->result(), Verdict::WAITING);
    EXPECT_FALSE(query::isConclusion(none.expectation->result()));
}

}  // namespace
