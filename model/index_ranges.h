// Sets of int32 values (variable indices, clock numbers, location ids, process numbers,
// channel codes, read and write sets) kept as sorted lists of closed ranges. The model
// compiler's range analysis names this type `ExpressionAnalyser::indexrange_t`.
//
// Invariant of every set built by `addRange` and `uniteRanges`: ranges sorted by low end,
// non-empty, pairwise disjoint and never touching (one range's high end + 1 is below the
// next low end). Inserting one value v is addRange(set, {v, v}); every range list of the
// engines (memory regions and write logs of the statistical recorders too) is this type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// One closed range [low, high]; low > high is an empty range.
struct IndexRange
{
    int32_t low;
    int32_t high;

    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

class IndexRanges
{
public:
    std::vector<IndexRange> ranges;

    IndexRanges() = default;
    IndexRanges(std::initializer_list<IndexRange> list) : ranges(list) {}

    bool empty() const noexcept { return ranges.empty(); }
    // Number of values in the set (the sum of high - low + 1 over the ranges).
    uint64_t size() const noexcept;
    bool contains(int32_t value) const noexcept;
    void clear() noexcept { ranges.clear(); }

    auto begin() const noexcept { return ranges.begin(); }
    auto end() const noexcept { return ranges.end(); }

    friend bool operator==(const IndexRanges&, const IndexRanges&) = default;

    // Calls f(value) for every value of the set in ascending order.
    template <typename F>
    void forEach(F&& f) const
    {
        for (const IndexRange& r : ranges) {
            for (int64_t v = r.low; v <= r.high; ++v) {
                f(static_cast<int32_t>(v));
            }
        }
    }
};

// set := set ∪ [range.low, range.high]; an empty range changes nothing. Finds its place by
// binary search and merges in place.
void addRange(IndexRanges& set, IndexRange range);

// target := target ∪ source, merging ranges that overlap or touch; one linear merge.
// Returns target.
IndexRanges& uniteRanges(IndexRanges& target, const IndexRanges& source);

// set := set without the values >= first (a range that straddles first is cut).
void dropFrom(IndexRanges& set, int32_t first) noexcept;

// a ∪ b as a new set; both inputs unchanged.
IndexRanges unitedRanges(const IndexRanges& a, const IndexRanges& b);

// Whether every value of a is in b.
bool rangesWithin(const IndexRanges& a, const IndexRanges& b);

// a ∩ b as a new set (the two sorted lists walked together).
IndexRanges intersection(const IndexRanges& a, const IndexRanges& b);

// Whether a and b share a value; false when either is empty. Walks both lists, skipping
// over the ranges of the lower one by binary search, so a short list against a long one
// costs a few searches; allocates nothing.
bool rangesIntersect(const IndexRanges& a, const IndexRanges& b) noexcept;
