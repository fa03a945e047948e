// Merging and intersecting sorted range lists; both walk the inputs once.
#include "model/expression_analyser.h"

#include <algorithm>

using indexrange_t = ExpressionAnalyser::indexrange_t;
using interval_t = ExpressionAnalyser::interval_t;

// Sums the widths of the ranges, which gives the number of distinct values only because the ranges
// do not overlap.
uint64_t indexrange_t::size() const noexcept
{
    uint64_t n = 0;
    for (const interval_t& r : ranges) {
        // Widening low and high before the subtraction lets the full int32 range count as
        // 4294967296 values instead of overflowing.
        n += static_cast<uint64_t>(static_cast<int64_t>(r.high) - r.low + 1);
    }
    return n;
}

bool indexrange_t::contains(int32_t value) const noexcept
{
    // The search finds the first range starting above value, so only the range before it can hold
    // value. With [1,3] and [7,9], value 5 stops at [7,9] and then fails against the high end 3.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), value,
                               [](int32_t v, const interval_t& r) { return v < r.low; });
    return it != ranges.begin() && value <= std::prev(it)->high;
}

namespace {

// Appends r to a sorted list, merging it into the last range when they overlap or touch.
// Computed in 64 bits so that a high end of INT32_MAX does not overflow.
void appendMerged(std::vector<interval_t>& out, interval_t r)
{
    if (!out.empty() && static_cast<int64_t>(r.low) <= static_cast<int64_t>(out.back().high) + 1) {
        // The larger end is kept because r may lie inside the last range: [1,9] followed by [2,3]
        // stays [1,9].
        out.back().high = std::max(out.back().high, r.high);
    } else {
        out.push_back(r);
    }
}

}  // namespace

indexrange_t unitedRanges(const indexrange_t& a, const indexrange_t& b)
{
    indexrange_t result;
    result.ranges.reserve(a.ranges.size() + b.ranges.size());
    auto i = a.ranges.begin();
    auto j = b.ranges.begin();
    while (i != a.ranges.end() || j != b.ranges.end()) {
        // Ranges are taken in ascending order of low end, since appendMerged compares only with
        // the last range written.
        if (j == b.ranges.end() || (i != a.ranges.end() && i->low <= j->low)) {
            appendMerged(result.ranges, *i++);
        } else {
            appendMerged(result.ranges, *j++);
        }
    }
    return result;
}

void uniteRanges(indexrange_t& target, const indexrange_t& source)
{
    if (source.empty()) {
        return;
    }
    if (target.empty()) {
        target = source;
        return;
    }
    target = unitedRanges(target, source);
}

indexrange_t intersection(const indexrange_t& a, const indexrange_t& b)
{
    indexrange_t result;
    auto i = a.ranges.begin();
    auto j = b.ranges.begin();
    while (i != a.ranges.end() && j != b.ranges.end()) {
        const int32_t low = std::max(i->low, j->low);
        const int32_t high = std::min(i->high, j->high);
        if (low <= high) {
            result.ranges.push_back({low, high});
        }
        // The range that ends first can meet nothing further, while the other may still reach the
        // next range of the opposite list.
        if (i->high < j->high) {
            ++i;
        } else {
            ++j;
        }
    }
    return result;
}
