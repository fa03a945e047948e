// The range-list operations: each is one walk over the sorted lists, and a run of ranges
// that cannot overlap the other list's current range is skipped by one binary search.
#include "concrete/delay_range.h"

#include <algorithm>
#include <cassert>

namespace {

// The first range of [from, end) that does not finish before t.
DelayRanges::const_iterator firstReaching(DelayRanges::const_iterator from, DelayRanges::const_iterator end, double t)
{
    return std::partition_point(from, end, [t](const DelayRange& r) { return r.finish < t; });
}

}  // namespace

void insertRange(DelayRanges& list, DelayRange range)
{
    assert(range.start <= range.finish);
    // The ranges that meet the new one are one run of the sorted list: those before it finish
    // more than a step below its start, those after it start more than a step above its finish.
    const auto first = std::partition_point(list.begin(), list.end(),
                                            [&](const DelayRange& r) { return stepAbove(r.finish) < range.start; });
    const auto last = std::partition_point(first, list.end(),
                                           [&](const DelayRange& r) { return r.start <= stepAbove(range.finish); });
    if (first == last) {
        list.insert(first, range);
        return;
    }
    first->start = std::min(first->start, range.start);
    first->finish = std::max((last - 1)->finish, range.finish);
    list.erase(first + 1, last);
}

DelayRanges intersectRanges(const DelayRanges& a, const DelayRanges& b)
{
    DelayRanges out;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (i->finish < j->start) {
            i = firstReaching(i, a.end(), j->start);
            continue;
        }
        if (j->finish < i->start) {
            j = firstReaching(j, b.end(), i->start);
            continue;
        }
        out.push_back({std::max(i->start, j->start), std::min(i->finish, j->finish)});
        // The range that finishes first can meet nothing further in the other list.
        if (i->finish < j->finish) {
            ++i;
        } else {
            ++j;
        }
    }
    return out;
}

DelayRanges subtractRanges(const DelayRanges& a, const DelayRanges& b)
{
    DelayRanges out;
    auto j = b.begin();
    for (const DelayRange& r : a) {
        // Ranges of b that finish before r starts finish before every later range of a too.
        j = firstReaching(j, b.end(), r.start);
        double start = r.start;
        bool left = true;
        // Every range of b from j on that starts within r overlaps what is left of it: it
        // finishes beyond the previous cut, which lies at most at its start.
        for (auto k = j; k != b.end() && k->start <= r.finish; ++k) {
            if (k->start > start) {
                out.push_back({start, stepBelow(k->start)});
            }
            if (k->finish >= r.finish) {
                left = false;
                break;
            }
            start = stepAbove(k->finish);
        }
        if (left) {
            out.push_back({start, r.finish});
        }
    }
    return out;
}

void clipRanges(DelayRanges& list, double lower, double upper)
{
    if (!(lower <= upper)) {
        list.clear();
        return;
    }
    const auto first = firstReaching(list.cbegin(), list.cend(), lower);
    const auto last =
        std::partition_point(first, list.cend(), [upper](const DelayRange& r) { return r.start <= upper; });
    const auto dropped = first - list.cbegin();
    list.erase(last, list.cend());
    list.erase(list.cbegin(), list.cbegin() + dropped);
    if (list.empty()) {
        return;
    }
    // Every range left reaches into [lower, upper], so clipping the ends empties none.
    list.front().start = std::max(list.front().start, lower);
    list.back().finish = std::min(list.back().finish, upper);
}

bool rangesMeet(const DelayRanges& a, const DelayRanges& b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (i->finish < j->start) {
            i = firstReaching(i, a.end(), j->start);
        } else if (j->finish < i->start) {
            j = firstReaching(j, b.end(), i->start);
        } else {
            return true;
        }
    }
    return false;
}
