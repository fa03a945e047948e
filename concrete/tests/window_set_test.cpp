// WindowSet: merging windows that overlap or touch within one representable step, and
// restricting the set to an interval.
#include "concrete/window_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Serves both as the finish of an unbounded window and as the upward direction for nextafter.
constexpr double inf = std::numeric_limits<double>::infinity();

using Windows = std::vector<std::pair<double, double>>;

// Copies the windows in index order, so one comparison checks their number, order and exact
// bounds. No tolerance is applied, because some cases differ by a single representable step.
Windows contents(const WindowSet& set)
{
    Windows out;
    for (size_t i = 0; i < set.size(); ++i) {
        out.emplace_back(set[i].start, set[i].finish);
    }
    return out;
}

WindowSet of(std::initializer_list<std::pair<double, double>> windows)
{
    WindowSet set;
    for (const auto& [lo, hi] : windows) {
        set.insert(lo, hi);
    }
    return set;
}

// The name becomes the gtest case suffix, so it must be unique and use only letters, digits or
// underscores.
struct InsertCase
{
    const char* name;
    std::vector<std::pair<double, double>> inserted;
    Windows expected;
};

class WindowSetInsert : public ::testing::TestWithParam<InsertCase>
{};

TEST_P(WindowSetInsert, MergesWhatMeets)
{
    WindowSet set;
    for (const auto& [lo, hi] : GetParam().inserted) {
        set.insert(lo, hi);
    }
    EXPECT_EQ(contents(set), GetParam().expected);
}

// No double lies between 3 and this value, so [2, 3] and [afterThree, 5] leave nothing uncovered
// and must merge into [2, 5].
const double afterThree = std::nextafter(3.0, inf);
// Here afterThree itself lies uncovered between the windows, so they must stay separate.
const double twoAfterThree = std::nextafter(afterThree, inf);

// In BridgesSeveral, [2, 7.5] meets [1, 2] at 2, covers [4, 5] and overlaps [7, 8], giving [1, 8],
// while [10, 11] is out of reach.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSetInsert,
    ::testing::Values(InsertCase{"KeptApartAndSorted", {{8, inf}, {2, 3}}, {{2, 3}, {8, inf}}},
                      InsertCase{"Overlapping", {{2, 5}, {4, 9}}, {{2, 9}}},
                      InsertCase{"Contained", {{2, 9}, {4, 5}}, {{2, 9}}},
                      InsertCase{"TouchingAtOneStep", {{2, 3}, {afterThree, 5}}, {{2, 5}}},
                      InsertCase{"TouchingFromBelow", {{afterThree, 5}, {2, 3}}, {{2, 5}}},
                      InsertCase{
                          "TwoStepsApartStaySeparate", {{2, 3}, {twoAfterThree, 5}}, {{2, 3}, {twoAfterThree, 5}}},
                      InsertCase{"BridgesSeveral", {{1, 2}, {4, 5}, {7, 8}, {10, 11}, {2, 7.5}}, {{1, 8}, {10, 11}}},
                      InsertCase{"PointsMergeWithEqualEnds", {{3, 3}, {3, 4}}, {{3, 4}}},
                      InsertCase{"InsertedInTheMiddle", {{1, 2}, {10, 11}, {5, 6}}, {{1, 2}, {5, 6}, {10, 11}}}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return info.param.name; });

TEST(WindowSetRestrict, ClipsTheEndsAndDropsWhatLiesOutside)
{
    WindowSet set = of({{2, 3}, {8, inf}});
    set.restrict(2.5, 10);
    EXPECT_EQ(contents(set), (Windows{{2.5, 3}, {8, 10}}));

    // Each step rebuilds the set because restrict changes it in place.
    set = of({{2, 3}, {8, inf}});
    set.restrict(5, 10);  // a draw in the gap leaves the next window
    EXPECT_EQ(contents(set), (Windows{{8, 10}}));

    set = of({{2, 3}, {8, inf}});
    set.restrict(3, 3);  // a closed end is kept as a point
    EXPECT_EQ(contents(set), (Windows{{3, 3}}));

    set = of({{2, 3}});
    set.restrict(4, 10);
    EXPECT_TRUE(set.empty());
}

}  // namespace
