// Variable names: an owned text, and the names an array's elements share, built from the
// element's variable index; each checked against the text written out in full, through copies,
// moves and the end of the names' other holders.
#include "model/system.h"
#include "model/variable.h"
#include "model/variable_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The element's name as the compiler writes it out.
std::string written(const std::string& prefix, int64_t subscript)
{
    // The subscript is 64-bit because a caller also asks for the one after the last element, which
    // can pass the int32_t maximum.
    return prefix + "[" + std::to_string(subscript) + "]";
}

// Owned text belongs to the name itself, so the variable index passed to text or equals makes no
// difference: 7, 0 and 3 all give the same string.
TEST(VariableName, OwnedTextIsKeptThroughCopiesAndMoves)
{
    VariableName name(std::string("a rather long name, longer than any short-string buffer"));
    const VariableName copy = name;
    // From here on only copy and moved are read; name has been moved from.
    VariableName moved = std::move(name);
    EXPECT_EQ(copy.text(7), "a rather long name, longer than any short-string buffer");
    EXPECT_EQ(moved.text(0), copy.text(0));
    EXPECT_FALSE(copy.isArrayElement());
    VariableName assigned("x");
    assigned = copy;
    EXPECT_EQ(assigned.text(3), copy.text(3));
    EXPECT_EQ(VariableName().text(0), "");
    EXPECT_TRUE(copy.equals("a rather long name, longer than any short-string buffer", 7));
    EXPECT_FALSE(copy.equals("a rather long name", 7));
    EXPECT_TRUE(VariableName().equals("", 0));
    EXPECT_FALSE(VariableName().equals("x", 0));
    EXPECT_TRUE(VariableName("#depth").startsWith('#'));
    EXPECT_FALSE(VariableName("").startsWith('#'));
    // With an empty prefix the element's text is "[0]", so the first character comes from the
    // bracket.
    EXPECT_TRUE(VariableName::arrayElements("", 0, 0).startsWith('['));
}

TEST(VariableName, ArrayElementsAreNamedByTheirSubscript)
{
    const struct
    {
        const char* prefix;
        // Variable index of the element whose subscript is lower. Index i is named lower + (i -
        // firstCell), so for "b" index 17 is b[-3] and index 23 is b[3].
        int32_t firstCell;
        int32_t lower;
        int32_t count;
    } cases[] = {
        {"a", 0, 0, 5},      {"b", 17, -3, 7},           {"P(2).buffer[1].cells", 1000, 5, 4},
        {"s[0].f", 3, 0, 1}, {"big", 40, 2147483640, 8},
    };
    for (const auto& c : cases) {
        const VariableName names = VariableName::arrayElements(c.prefix, c.firstCell, c.lower);
        for (int32_t k = 0; k < c.count; ++k) {
            // The sum is widened before adding k. The "big" row ends at 2147483647, and the
            // neighbour taken below is 2147483648, which would overflow int32_t.
            EXPECT_EQ(names.text(c.firstCell + k), written(c.prefix, static_cast<int64_t>(c.lower) + k)) << c.prefix;
        }
        // Compared without building the text: each element's own name only, never a
        // neighbour's, a prefix of it or a text with more around it.
        for (int32_t k = 0; k < c.count; ++k) {
            const std::string own = written(c.prefix, static_cast<int64_t>(c.lower) + k);
            const std::string next = written(c.prefix, static_cast<int64_t>(c.lower) + k + 1);
            for (const std::string& text : {own, next, own.substr(0, own.size() - 1), own + "]", "x" + own,
                                            std::string(c.prefix), std::string(c.prefix) + "[]", std::string()}) {
                // The expected answer comes from text(), already checked against the written-out
                // form above, so equals and text must agree on near misses too.
                EXPECT_EQ(names.equals(text, c.firstCell + k), text == names.text(c.firstCell + k)) << text;
            }
        }
        EXPECT_TRUE(names.isArrayElement());
        EXPECT_TRUE(names.startsWith(c.prefix[0]));
        EXPECT_FALSE(names.startsWith('#'));
    }
}

TEST(VariableName, RecordCellsAreNamedByTheirElementAndSuffix)
{
    const std::vector<std::string> suffixes{".x", ".y[0]", ".y[1]", ".in[2].v"};
    const VariableName names = VariableName::recordCells("P(1).s", 50, -1, suffixes);
    // Twelve cells are three elements of four suffixes: k / 4 picks the element and k % 4 the
    // suffix. For k = 6, variable 56 is P(1).s[0].y[1].
    for (int32_t k = 0; k < 12; ++k) {
        const std::string own = written("P(1).s", -1 + k / 4) + suffixes[static_cast<size_t>(k % 4)];
        EXPECT_EQ(names.text(50 + k), own);
        // The same suffix one element further on, so a comparison that looked only at the suffix
        // would fail here.
        const std::string other = written("P(1).s", k / 4) + suffixes[static_cast<size_t>(k % 4)];
        for (const std::string& text : {own, other, own.substr(0, own.size() - 1), own + "]", "x" + own,
                                        written("P(1).s", -1 + k / 4), std::string("P(1).s[]") + suffixes[0]}) {
            EXPECT_EQ(names.equals(text, 50 + k), text == own) << text;
        }
    }
    EXPECT_TRUE(names.startsWith('P'));
}

// Copies of an element name are identical; only the index passed to text tells them apart. The
// local original dies first, then the other copies, leaving last as the sole holder.
TEST(VariableName, SharedNamesOutliveTheirMaker)
{
    std::vector<VariableName> elements;
    {
        const VariableName names = VariableName::arrayElements("q", 10, 1);
        for (int i = 0; i < 3; ++i) {
            elements.push_back(names);
        }
    }
    // Erasing the front also assigns the later names down one place, so assignment of shared names
    // is exercised as well.
    elements.erase(elements.begin());
    VariableName last = std::move(elements.back());
    elements.clear();
    // Index 12 is two past the first cell 10, and subscripts start at 1, giving 3.
    EXPECT_EQ(last.text(12), "q[3]");
}

// A system's bool array and integer elements given the shared names: every element reports
// the written-out name, by getName and by the printers of the compile dump.
TEST(VariableName, SystemElementsReportTheirWrittenNames)
{
    System system;
    system.makeStateVariable("before", 0, 1, 0, false);
    // Must be read just before the elements are made, since their names are computed from this
    // index. Here it is 1, after "before".
    const auto firstCell = static_cast<int32_t>(system.layout().variables.size());
    const VariableName names = VariableName::arrayElements("n", firstCell, -1);
    for (int i = 0; i < 3; ++i) {
        system.makeStateVariable(names, -5, 5, i, false);
    }
    // Lower bound 2 and four values give flags[2] to flags[5], at variable indices 4 to 7.
    const auto bits = system.makeBoolArray("flags", 2, {true, false, true, true});
    std::vector<std::string> got;
    for (Variable* v : system.layout().variables) {
        got.push_back(v->getName());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"before", "n[-1]", "n[0]", "n[1]", "flags[2]", "flags[3]", "flags[4]",
                                             "flags[5]"}));
    std::ostringstream printed;
    system.layout().variables[2]->print(printed);
    // The leading 2 is the variable index; -5, 5 and 1 are the range and initial value given to
    // the second element.
    EXPECT_EQ(printed.str(), "2:var:-5:5:1:2:n[0]");
    std::ostringstream bit;
    bits[3]->print(bit);
    EXPECT_EQ(bit.str(), "7:var:0:1:1:4:flags[5]");
}

}  // namespace
