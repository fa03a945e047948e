// Inserting into, merging and intersecting sorted range lists. Bounds are compared in 64 bits
// so that a high end of INT32_MAX does not overflow when testing for touching ranges.
#include "model/index_ranges.h"

#include <algorithm>
#include <iterator>

uint64_t IndexRanges::size() const noexcept
{
    uint64_t n = 0;
    for (const IndexRange& r : ranges) {
        n += static_cast<uint64_t>(static_cast<int64_t>(r.high) - r.low + 1);
    }
    return n;
}

bool IndexRanges::contains(int32_t value) const noexcept
{
    auto it =
        std::upper_bound(ranges.begin(), ranges.end(), value, [](int32_t v, const IndexRange& r) { return v < r.low; });
    return it != ranges.begin() && value <= std::prev(it)->high;
}

namespace {

// a starts more than one above b's end: they neither overlap nor touch.
bool startsAfterGap(int32_t low, int32_t high)
{
    return static_cast<int64_t>(low) > static_cast<int64_t>(high) + 1;
}

// Appends r to a sorted list (an empty r adds nothing), merging it into the last range when they overlap or touch.
void appendMerged(std::vector<IndexRange>& out, IndexRange r)
{
    if (r.low > r.high) {
        return;
    }
    if (!out.empty() && !startsAfterGap(r.low, out.back().high)) {
        out.back().high = std::max(out.back().high, r.high);
    } else {
        out.push_back(r);
    }
}

}  // namespace

void addRange(IndexRanges& set, IndexRange range)
{
    if (range.low > range.high) {
        return;
    }
    std::vector<IndexRange>& list = set.ranges;
    // The last range starting at or below range.low (the first range when there is none).
    auto candidate =
        std::upper_bound(list.begin(), list.end(), range.low, [](int32_t v, const IndexRange& r) { return v < r.low; });
    if (candidate != list.begin()) {
        --candidate;
    }
    if (candidate == list.end() || startsAfterGap(candidate->low, range.high)) {
        list.insert(candidate, range);
        return;
    }
    if (startsAfterGap(range.low, candidate->high)) {
        ++candidate;
        if (candidate == list.end() || startsAfterGap(candidate->low, range.high)) {
            list.insert(candidate, range);
            return;
        }
    }
    candidate->low = std::min(candidate->low, range.low);
    candidate->high = std::max(candidate->high, range.high);
    auto absorbed = std::next(candidate);
    while (absorbed != list.end() && !startsAfterGap(absorbed->low, candidate->high)) {
        candidate->high = std::max(candidate->high, absorbed->high);
        ++absorbed;
    }
    list.erase(std::next(candidate), absorbed);
}

void dropFrom(IndexRanges& set, int32_t first) noexcept
{
    std::vector<IndexRange>& ranges = set.ranges;
    while (!ranges.empty() && ranges.back().low >= first) {
        ranges.pop_back();
    }
    if (!ranges.empty() && ranges.back().high >= first) {
        ranges.back().high = first - 1;
    }
}

bool rangesWithin(const IndexRanges& a, const IndexRanges& b)
{
    return unitedRanges(b, a).size() == b.size();
}

IndexRanges unitedRanges(const IndexRanges& a, const IndexRanges& b)
{
    IndexRanges result;
    result.ranges.reserve(a.ranges.size() + b.ranges.size());
    auto i = a.ranges.begin();
    auto j = b.ranges.begin();
    while (i != a.ranges.end() || j != b.ranges.end()) {
        // The first list's range first on a tie.
        if (j == b.ranges.end() || (i != a.ranges.end() && i->low <= j->low)) {
            appendMerged(result.ranges, *i++);
        } else {
            appendMerged(result.ranges, *j++);
        }
    }
    return result;
}

IndexRanges& uniteRanges(IndexRanges& target, const IndexRanges& source)
{
    if (source.empty()) {
        return target;
    }
    if (target.empty()) {
        target = source;
    } else if (source.ranges.size() == 1) {
        addRange(target, source.ranges.front());
    } else {
        target = unitedRanges(target, source);
    }
    return target;
}

IndexRanges intersection(const IndexRanges& a, const IndexRanges& b)
{
    IndexRanges result;
    auto i = a.ranges.begin();
    auto j = b.ranges.begin();
    while (i != a.ranges.end() && j != b.ranges.end()) {
        const int32_t low = std::max(i->low, j->low);
        const int32_t high = std::min(i->high, j->high);
        if (low <= high) {
            result.ranges.push_back({low, high});
        }
        if (i->high < j->high) {
            ++i;
        } else {
            ++j;
        }
    }
    return result;
}

namespace {

using RangeIterator = std::vector<IndexRange>::const_iterator;

// The last range of [first, last) starting at or below value; first must start at or below it.
RangeIterator lastStartingAtOrBelow(RangeIterator first, RangeIterator last, int32_t value)
{
    return std::prev(std::upper_bound(first, last, value, [](int32_t v, const IndexRange& r) { return v < r.low; }));
}

}  // namespace

bool rangesIntersect(const IndexRanges& a, const IndexRanges& b) noexcept
{
    RangeIterator i = a.ranges.begin();
    RangeIterator j = b.ranges.begin();
    const RangeIterator aEnd = a.ranges.end();
    const RangeIterator bEnd = b.ranges.end();
    while (i != aEnd && j != bEnd) {
        if (i->high < j->low) {
            i = lastStartingAtOrBelow(i, aEnd, j->low);
            if (i->high < j->low) {
                ++i;
            }
        } else if (j->high < i->low) {
            j = lastStartingAtOrBelow(j, bEnd, i->low);
            if (j->high < i->low) {
                ++j;
            }
        } else {
            return true;
        }
    }
    return false;
}
