// The text form of zones: minimal and full selections, equalities that consume their
// opposite bound, differences between clocks, and the empty zone.
#include <gtest/gtest.h>

#include "zones/tests/zone_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// One row of the tables below. The constraints over n clocks, reference included, go through
// zoneOf, and the printed zone must equal expected. A constraint {i, j, b} bounds clock i minus
// clock j, so {0, 1, lt(-2)} says 0 - x < -2, which is x > 2.
struct TextCase
{
    const char* what;
    uint32_t n;
    std::vector<clock_constraint_t> constraints;
    bool full;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label when it shows a
// parameter, instead of a dump of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.what;
}

class ZoneText : public ::testing::TestWithParam<TextCase>
{};

TEST_P(ZoneText, Prints)
{
    const TextCase& c = GetParam();
    const NamedClocks clocks({"t(0)", "x", "y", "z"});
    const zone_t zone = zoneOf(c.n, c.constraints);
    EXPECT_EQ(zone.toString(clocks, c.full), c.expected);
}

// The case x = 0 gives an upper bound alone; x >= 0 holds anyway, and the two bounds meet in an
// equality. The empty case asks for x <= 1 and x >= 2, so zoneOf yields the empty form.
INSTANTIATE_TEST_SUITE_P(OneClock, ZoneText,
                         ::testing::Values(TextCase{"unconstrained, minimal", 2, {}, false, "true"},
                                           TextCase{"unconstrained, full", 2, {}, true, "(0<=x)"},
                                           TextCase{"[0,3]", 2, {{1, 0, le(3)}}, false, "(x<=3)"},
                                           TextCase{"[0,3], full", 2, {{1, 0, le(3)}}, true, "(0<=x && x<=3)"},
                                           TextCase{"x > 2", 2, {{0, 1, lt(-2)}}, false, "(2<x)"},
                                           TextCase{"x = 4", 2, {{1, 0, le(4)}, {0, 1, le(-4)}}, false, "(x==4)"},
                                           TextCase{"x = 4, full", 2, {{1, 0, le(4)}, {0, 1, le(-4)}}, true, "(x==4)"},
                                           TextCase{
                                               "[2,5)", 2, {{0, 1, le(-2)}, {1, 0, lt(5)}}, false, "(2<=x && x<5)"},
                                           TextCase{"x = 0", 2, {{1, 0, le(0)}}, false, "(x==0)"},
                                           TextCase{"empty", 2, {{1, 0, le(1)}, {0, 1, le(-2)}}, false, "false"}));

// In the second case y >= 0 and x - y == 3 give x >= 3; that bound is printed and 0<=y is not,
// since it follows. The full form leaves out infinite bounds, such as y's upper one, yet shows the
// derived x-y<=2, from x <= 2 and y >= 0.
INSTANTIATE_TEST_SUITE_P(
    TwoClocks, ZoneText,
    ::testing::Values(TextCase{"x == y", 3, {{1, 2, le(0)}, {2, 1, le(0)}}, false, "(x==y)"},
                      TextCase{"x - y == 3 (so x >= 3)", 3, {{1, 2, le(3)}, {2, 1, le(-3)}}, false, "(3<=x && x-y==3)"},
                      TextCase{"x < y", 3, {{1, 2, lt(0)}}, false, "(x<y)"},
                      TextCase{"x - y < 3", 3, {{1, 2, lt(3)}}, false, "(x-y<3)"},
                      TextCase{"y - x <= -2 and x <= 5 (x >= 2 is implied)",
                               3,
                               {{2, 1, le(-2)}, {1, 0, le(5)}},
                               false,
                               "(x<=5 && y-x<=-2)"},
                      TextCase{"full form of x in [1,2], y unbounded",
                               3,
                               {{0, 1, le(-1)}, {1, 0, le(2)}},
                               true,
                               "(1<=x && 0<=y && x<=2 && x-y<=2)"},
                      TextCase{"the zero point", 3, {{1, 0, le(0)}, {2, 0, le(0)}}, false, "(x==y && y==0)"}));

TEST(ZoneTextEmpty, EmptyFormPrintsFalse)
{
    const NamedClocks clocks({"t(0)", "x"});
    EXPECT_EQ(zone_t(2).toString(clocks), "false");
    EXPECT_EQ(zone_t(2).toString(clocks, true), "false");
}

// The list names just the reference and x, and NamedClocks looks names up with at(), so asking for
// the name of another clock would throw and fail the test.
TEST(ZoneTextLarge, ManyClocksPrintTheSameWay)
{
    // 400 clocks: the selection matrix no longer fits the stack buffer.
    const NamedClocks clocks({"t(0)", "x"});
    EXPECT_EQ(zoneOf(400, {{1, 0, le(3)}}).toString(clocks), "(x<=3)");
    EXPECT_EQ(zoneOf(400, {}).toString(clocks), "true");
}

}  // namespace
