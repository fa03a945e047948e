// The range-list operations: each is one walk over the sorted lists, and a run of ranges
// that cannot overlap the other list's current range is skipped by one binary search.
//
// Ends compare with their openness: of two starts at one value the open one is the later,
// of two finishes at one value the open one is the earlier. An intersection takes ends
// within rounding of each other for one end.
#include "concrete/delay_range.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// The first range of [from, end) that does not finish before t.
DelayRanges::const_iterator firstReaching(DelayRanges::const_iterator from, DelayRanges::const_iterator end, double t)
{
    return std::partition_point(from, end, [t](const DelayRange& r) { return r.finish < t; });
}

// a ends before b starts: no delay lies in both.
bool endsBefore(const DelayRange& a, const DelayRange& b)
{
    return a.finish < b.start || (a.finish == b.start && (a.finishOpen || b.startOpen));
}

// a ends before b starts and leaves a gap: not even closed ends one step apart.
bool apartBefore(const DelayRange& a, const DelayRange& b)
{
    if (a.finish == b.start) {
        return a.finishOpen && b.startOpen;
    }
    return a.finish < b.start && (a.finishOpen || b.startOpen || stepAbove(a.finish) < b.start);
}

// a's finish comes no later than b's.
bool finishesFirst(const DelayRange& a, const DelayRange& b)
{
    return a.finish < b.finish || (a.finish == b.finish && (a.finishOpen || !b.finishOpen));
}

// Two ends this close are one end computed along two roundings: 1e-12 relative to the end or
// to the clock values its bounds read (scale), far below the margin by which an open end is
// closed, far above the rounding of clock values (near clock values of millions two bounds
// that meet at one point are computed some 1e-10 apart).
bool sameEnd(double a, double b, double scale)
{
    return a == b || std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), scale});
}

// A range too short for the full margins of its open ends, as a state that landed at the
// end of an offer sees the strict bound it was kept off: the start keeps only its floor and
// the finish keeps NEAR_SHARE of what is left, so that the next landing there again leaves
// room for a move that needs time. False when even the floors do not fit.
bool keepClear(const DelayRange& r, double startMargin, double finishMargin, DelayRange& closed)
{
    const auto least = [](double margin) { return std::max(margin / MARGIN_SHRINK, 2 * CLOCK_SNAP); };
    const double startClear = r.startOpen ? least(startMargin) : 0.0;
    const double left = r.finish - r.start - startClear;
    const double finishClear = r.finishOpen ? std::min(finishMargin, NEAR_SHARE * left) : 0.0;
    if (!(left > 0) || (r.finishOpen && finishClear < least(finishMargin))) {
        return false;
    }
    closed = {r.start + startClear, r.finish - finishClear};
    return closed.start <= closed.finish;
}

}  // namespace

DelayRange intersect(const DelayRange& a, const DelayRange& b)
{
    DelayRange r = a;
    // Ends within rounding of each other are one end, open if either is: bounds that meet at
    // one point (x <= 2 and y < 1 with x - y = 1) are computed an ulp apart from rounded
    // clock values, and a closed end an ulp before an open one would be offered, where the
    // clocks' snapping after the delay then breaks the strict bound.
    if (sameEnd(b.start, r.start, std::max(r.startScale, b.startScale))) {
        r.start = std::max(r.start, b.start);
        r.startOpen = r.startOpen || b.startOpen;
        r.startScale = std::max(r.startScale, b.startScale);
    } else if (b.start > r.start) {
        r.start = b.start;
        r.startOpen = b.startOpen;
        r.startScale = b.startScale;
    }
    if (sameEnd(b.finish, r.finish, std::max(r.finishScale, b.finishScale))) {
        r.finish = std::min(r.finish, b.finish);
        r.finishOpen = r.finishOpen || b.finishOpen;
        r.finishScale = std::max(r.finishScale, b.finishScale);
    } else if (b.finish < r.finish) {
        r.finish = b.finish;
        r.finishOpen = b.finishOpen;
        r.finishScale = b.finishScale;
    }
    return r;
}

void insertRange(DelayRanges& list, DelayRange range)
{
    assert(!isEmpty(range));
    // The ranges that meet the new one are one run of the sorted list: those before it end
    // apart from its start, those after it start apart from its finish.
    const auto first =
        std::partition_point(list.begin(), list.end(), [&](const DelayRange& r) { return apartBefore(r, range); });
    const auto last =
        std::partition_point(first, list.end(), [&](const DelayRange& r) { return !apartBefore(range, r); });
    if (first == last) {
        list.insert(first, range);
        return;
    }
    const DelayRange& end = *(last - 1);
    if (range.start < first->start || (range.start == first->start && !range.startOpen)) {
        first->start = range.start;
        first->startOpen = range.startOpen;
        first->startScale = range.startScale;
    }
    if (end.finish > range.finish || (end.finish == range.finish && !end.finishOpen)) {
        first->finish = end.finish;
        first->finishOpen = end.finishOpen;
        first->finishScale = end.finishScale;
    } else {
        first->finish = range.finish;
        first->finishOpen = range.finishOpen;
        first->finishScale = range.finishScale;
    }
    list.erase(first + 1, last);
}

DelayRanges intersectRanges(const DelayRanges& a, const DelayRanges& b)
{
    DelayRanges out;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (endsBefore(*i, *j)) {
            i = firstReaching(i + 1, a.end(), j->start);
            continue;
        }
        if (endsBefore(*j, *i)) {
            j = firstReaching(j + 1, b.end(), i->start);
            continue;
        }
        out.push_back(intersect(*i, *j));
        // The range that finishes first can meet nothing further in the other list.
        if (finishesFirst(*i, *j)) {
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
        DelayRange rest = r;
        bool left = true;
        // Every range of b from j on that starts within what is left of r cuts it.
        for (auto k = j; k != b.end() && !endsBefore(rest, *k); ++k) {
            if (endsBefore(*k, rest)) {
                continue;
            }
            const DelayRange before{rest.start,    k->start,        rest.startOpen,
                                    !k->startOpen, rest.startScale, k->startScale};
            if (!isEmpty(before)) {
                out.push_back(before);
            }
            const bool covers =
                k->finish > rest.finish || (k->finish == rest.finish && (!k->finishOpen || rest.finishOpen));
            if (covers) {
                left = false;
                break;
            }
            rest.start = k->finish;
            rest.startOpen = !k->finishOpen;
            rest.startScale = k->finishScale;
        }
        if (left && !isEmpty(rest)) {
            out.push_back(rest);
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
    restrictRanges(list, {lower, upper});
}

void restrictRanges(DelayRanges& list, const DelayRange& window)
{
    if (isEmpty(window)) {
        list.clear();
        return;
    }
    const auto first =
        std::partition_point(list.cbegin(), list.cend(), [&](const DelayRange& r) { return endsBefore(r, window); });
    const auto last =
        std::partition_point(first, list.cend(), [&](const DelayRange& r) { return !endsBefore(window, r); });
    const auto dropped = first - list.cbegin();
    list.erase(last, list.cend());
    list.erase(list.cbegin(), list.cbegin() + dropped);
    if (list.empty()) {
        return;
    }
    // Every range left shares a delay with the window, so restricting the ends empties none.
    list.front() = intersect(list.front(), window);
    list.back() = intersect(list.back(), window);
}

bool rangesMeet(const DelayRanges& a, const DelayRanges& b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (endsBefore(*i, *j)) {
            i = firstReaching(i + 1, a.end(), j->start);
        } else if (endsBefore(*j, *i)) {
            j = firstReaching(j + 1, b.end(), i->start);
        } else {
            return true;
        }
    }
    return false;
}

void closeOpenEnds(DelayRanges& list, double scale, double growth)
{
    const auto margin = [&](double end, double own) {
        return STRICT_MARGIN * std::max(1.0, 4 * std::max(own, scale + growth * end));
    };
    std::erase_if(list, [&](DelayRange& r) {
        const double startMargin = r.startOpen ? margin(r.start, r.startScale) : 0.0;
        const double finishMargin = r.finishOpen ? margin(r.finish, r.finishScale) : 0.0;
        DelayRange closed{r.start + startMargin, r.finish - finishMargin};
        if (closed.start > closed.finish && !keepClear(r, startMargin, finishMargin, closed)) {
            // Within rounding of its strict bound: a delay that passes lands on either side of
            // it, so only a move without delay stays.
            if (r.startOpen || r.start != 0) {
                return true;
            }
            closed = {0.0, 0.0};
        }
        r = closed;
        return false;
    });
}

void shiftRanges(DelayRanges& list, double offset)
{
    for (DelayRange& r : list) {
        r.start += offset;
        r.finish += offset;
    }
}
