// Delay ranges: the delays from now after which a transition can be taken, as a sorted list
// of disjoint closed ranges of doubles. A range [a, a] is a single instant; a finish of
// +infinity is unbounded.
//
// Inserting merges ranges that overlap or touch, where [a, b] touches a later [c, d] when c
// is at most the next representable double after b: guards that meet at a bound form one
// range. Difference moves its cut points one representable step outward, so that its result
// stays disjoint from what was taken away. Every operation walks the lists once, skipping runs
// of ranges that cannot overlap by binary search on the range ends.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

struct DelayRange {
    double start;
    double finish;

    friend bool operator==(const DelayRange&, const DelayRange&) = default;
};

// Ascending, pairwise disjoint.
using DelayRanges = std::vector<DelayRange>;

// The neighbouring doubles of x, where touching ranges start and cuts end.
inline double stepAbove(double x)
{
    return std::nextafter(x, std::numeric_limits<double>::infinity());
}
inline double stepBelow(double x)
{
    return std::nextafter(x, -std::numeric_limits<double>::infinity());
}

// Adds range (start <= finish), merged with every range it overlaps or touches.
void insertRange(DelayRanges& list, DelayRange range);
// The ranges [max(starts), min(finishes)] of every pair of a range of a and one of b that
// overlap (touching ends give a single instant).
DelayRanges intersectRanges(const DelayRanges& a, const DelayRanges& b);
// a without b: each cut ends at the double below a range of b or starts at the double above
// it; a range of b that is unbounded above removes what a holds from its start on.
DelayRanges subtractRanges(const DelayRanges& a, const DelayRanges& b);
// Keeps what lies in [lower, upper]: ranges wholly outside go, the first range left starts no
// earlier than lower and the last finishes no later than upper. Empties the list when
// lower > upper (or either is NaN).
void clipRanges(DelayRanges& list, double lower, double upper);
// Some range of a and some range of b share a delay (touching ends count).
bool rangesMeet(const DelayRanges& a, const DelayRanges& b);
