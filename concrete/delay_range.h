// Delay ranges: the delays from now after which a transition can be taken, as a sorted list
// of disjoint ranges of doubles. A range [a, a] is a single instant; a finish of +infinity is
// unbounded. An end may be open: the delay at the end itself is excluded, as a strict bound
// excludes it (x < 2 reached after 2 from 0). Ranges built from closed ends only stay
// closed under insertion, intersection and clipping.
//
// Inserting merges ranges that overlap or touch, where a closed [a, b] touches a later closed
// [c, d] when c is at most the next representable double after b (guards that meet at a bound
// form one range), and ranges meeting at one value touch unless both leave it out. Difference
// is exact: its cut ends are open where the subtracted range is closed and closed where it is
// open. Every operation walks the lists once, skipping runs of ranges that cannot overlap by
// binary search on the range ends.
//
// Open ends stay exact while a list is computed; closeOpenEnds turns them into closed ends
// that keep STRICT_MARGIN inside, which is what the simulator offers a client.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

struct DelayRange
{
    double start;
    double finish;
    // The end value itself is not a delay of the range.
    bool startOpen = false;
    bool finishOpen = false;
    // The size of the clock values that the bound deciding each end reads there (0 for an
    // end no clock bound decides): how far closeOpenEnds keeps an open end inside.
    double startScale = 0.0;
    double finishScale = 0.0;

    // The delays held; the scales only say how an open end is closed.
    friend bool operator==(const DelayRange& a, const DelayRange& b)
    {
        return a.start == b.start && a.finish == b.finish && a.startOpen == b.startOpen && a.finishOpen == b.finishOpen;
    }
};

// Ascending, pairwise disjoint, none empty.
using DelayRanges = std::vector<DelayRange>;

// How far a closed end made of an open one keeps inside, at least: more than the rounding of
// a clock value moved by the delay and more than the 1e-10 by which a delay snaps clocks to
// integers, so that a delay at the new end lands on the strict side of the bound. A state
// also takes a non-strict bound as met within 1e-9 of the clock's value, so near large values
// of the clocks a bound reads the margin grows with them (closeOpenEnds); the values of other
// clocks, the global time among them, do not count.
constexpr double STRICT_MARGIN = 1e-9;
// A delay the simulator takes for a client puts a clock within this of a whole number on it.
constexpr double CLOCK_SNAP = 1e-10;
// A state already nearer a strict bound than the margins (one that landed at the finish of
// an offer) is offered less: an open end keeps at least its margin / MARGIN_SHRINK, and at
// least 2 * CLOCK_SNAP, and the finish keeps NEAR_SHARE of the room the start leaves. Landing
// again at that finish leaves room for the next move, until the room is down to the floors.
constexpr double MARGIN_SHRINK = 16;
constexpr double NEAR_SHARE = 15.0 / 16.0;

// The next double above x, where a range touching a closed end at x starts.
inline double stepAbove(double x)
{
    return std::nextafter(x, std::numeric_limits<double>::infinity());
}

// The first and the last delay of the range as the sampler takes them: an open end, left by
// a split at another window's closed end, a double inside it.
inline double sampledStart(const DelayRange& r)
{
    return r.startOpen ? stepAbove(r.start) : r.start;
}
inline double sampledFinish(const DelayRange& r)
{
    return r.finishOpen ? std::nextafter(r.finish, -std::numeric_limits<double>::infinity()) : r.finish;
}

// Calls keep(lo, hi) for each range that holds a delay as the sampler takes its ends; answers
// the first such lo, infinity for none.
template <class Keep>
double forEachSampled(const DelayRanges& ranges, Keep&& keep)
{
    double first = std::numeric_limits<double>::infinity();
    for (const DelayRange& r : ranges) {
        const double lo = sampledStart(r);
        const double hi = sampledFinish(r);
        if (lo <= hi) {
            keep(lo, hi);
            first = std::min(first, lo);
        }
    }
    return first;
}

// The range holds no delay.
inline bool isEmpty(const DelayRange& r)
{
    return !(r.start < r.finish || (r.start == r.finish && !r.startOpen && !r.finishOpen));
}
// The delay d lies in the range.
inline bool holds(const DelayRange& r, double d)
{
    return (r.start < d || (r.start == d && !r.startOpen)) && (d < r.finish || (d == r.finish && !r.finishOpen));
}
// The delays both ranges hold (possibly empty).
DelayRange intersect(const DelayRange& a, const DelayRange& b);

// Adds range (not empty), merged with every range it overlaps or touches.
void insertRange(DelayRanges& list, DelayRange range);
// The delays both lists hold: the shared part of every pair of ranges that overlap (touching
// closed ends give a single instant).
DelayRanges intersectRanges(const DelayRanges& a, const DelayRanges& b);
// The delays of a that b does not hold; a range of b that is unbounded above removes what a
// holds from its start on.
DelayRanges subtractRanges(const DelayRanges& a, const DelayRanges& b);
// Keeps what lies in the closed [lower, upper]: ranges wholly outside go, the first range
// left starts no earlier than lower and the last finishes no later than upper. Empties the
// list when lower > upper (or either is NaN).
void clipRanges(DelayRanges& list, double lower, double upper);
// Keeps what lies in window, in place (its ends may be open); empties the list for an empty
// window.
void restrictRanges(DelayRanges& list, const DelayRange& window);
// Some delay lies in a range of a and in a range of b.
bool rangesMeet(const DelayRanges& a, const DelayRanges& b);
// Every open end moved inward and closed, by STRICT_MARGIN times max(1, 4 * s), s the larger
// of the end's own scale and scale + growth * end (for ranges whose ends carry no scale: clock
// values at a delay d at most scale + growth * d in size). A range too short for that keeps
// its open ends clear by less (MARGIN_SHRINK, NEAR_SHARE); one too short even for the floors
// goes, unless it holds the delay 0, which it keeps alone: any other delay of it lands within
// rounding of its strict bound. The list stays sorted and disjoint.
void closeOpenEnds(DelayRanges& list, double scale = 0.0, double growth = 0.0);
// Every range moved later by offset (ends keep their openness).
void shiftRanges(DelayRanges& list, double offset);
