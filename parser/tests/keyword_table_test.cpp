// The keyword table: which words are keywords in which syntax mode.
#include <cstring>

#include <gtest/gtest.h>

#include "parser/grammar.hpp"
#include "parser/keywords.h"

namespace QORL {
namespace {

// Looks words up in the keyword table, by isKeyword for one syntax mode at a time and by
// findKeyword for the whole entry. The modes are separate bits, so one entry can belong to several
// of them: a word valid in the old and new syntax but not in queries has 1 + 2 = 3 in its mode
// bits.
constexpr std::uint32_t OLD = 1, NEW = 2, QUERY = 4;

bool keywordIn(const char* name, std::uint32_t mode)
{
    return isKeyword(name, std::strlen(name), mode);
}

TEST(KeywordTable, ModesOfRepresentativeWords)
{
    // The second mode is called "modern" because new is a reserved word in C++.
    struct Case
    {
        const char* name;
        bool old, modern, query;
    };
    // Spelling is exact, including case: "const" is a keyword and "Const" is not.
    const Case cases[] = {
        {"const", true, true, false},
        {"probability", true, true, false},
        {"void", true, true, false},
        {"system", true, true, true},
        {"imply", true, true, true},
        {"scalar", true, true, true},
        {"select", false, true, false},
        {"for", false, true, false},
        {"location", false, true, false},
        {"before_update", false, true, false},
        {"IO", false, true, false},
        {"query", false, true, false},
        {"deadlock", false, false, true},
        {"sat", false, false, true},
        {"X", false, false, true},
        {"control_t", false, false, true},
        {"strategy", false, false, true},
        {"forall", false, true, true},
        {"random_weibull", false, true, true},
        {"isunordered", false, true, true},
        // Not keywords at all.
        {"break", false, false, false},
        {"continue", false, false, false},
        {"switch", false, false, false},
        {"nexttoward", false, false, false},
        {"Const", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keywordIn(c.name, OLD), c.old) << c.name;
        EXPECT_EQ(keywordIn(c.name, NEW), c.modern) << c.name;
        EXPECT_EQ(keywordIn(c.name, QUERY), c.query) << c.name;
    }
}

TEST(KeywordTable, EntriesCarryTokenAndFlags)
{
    const Keyword* control = findKeyword("control", 7);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->token, T_CONTROL);
    EXPECT_EQ(control->flags, 0x14u);

    const Keyword* pmax = findKeyword("Pmax", 4);
    ASSERT_NE(pmax, nullptr);
    EXPECT_EQ(pmax->token, T_PMAX);
    // 0x24 is the QUERY bit 4 together with 0x20, and the extra bit does not keep the word from
    // counting as a query keyword.
    EXPECT_EQ(pmax->flags, 0x24u);
    // isKeyword does not consult the disabled flag.
    EXPECT_TRUE(keywordIn("Pmax", QUERY));

    EXPECT_EQ(findKeyword("under", 5)->token, T_SUBJECT);
    EXPECT_EQ(findKeyword("Pr", 2)->token, T_PROBA);
    EXPECT_EQ(findKeyword("and", 3)->token, T_KW_AND);
    // The length counts, not a terminator.
    EXPECT_EQ(findKeyword("intx", 3)->token, T_INT);
    // The start of a keyword is no match: all of the given characters and the full length of the
    // entry must agree, so "in" does not find "int".
    EXPECT_EQ(findKeyword("in", 2), nullptr);
}

}  // namespace
}  // namespace QORL
