// Run filters. Every ordering here is a strict weak ordering even over NaN (a NaN point
// value sorts after every number, a NaN value before every number), so the standard sorts
// and searches stay within their ranges.
#include "learning/run_filters.h"

#include "learning/state_key.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace learning {

namespace {

bool better(double a, double b, bool minimize)
{
    return minimize ? a < b : a > b;
}

// Better first; NaN before every number, as the heap filter's insertion places it.
bool valueBefore(double a, double b, bool minimize)
{
    if (std::isnan(a) || std::isnan(b)) {
        return !std::isnan(b);
    }
    return better(a, b, minimize);
}

// Points by length, then lexicographically with NaN after every number at the first
// position where the two differ.
int comparePoints(const FilterSample& a, const FilterSample& b)
{
    if (a.length != b.length) {
        return a.length < b.length ? -1 : 1;
    }
    for (uint64_t k = 0; k < a.length; ++k) {
        const double x = a.point[k];
        const double y = b.point[k];
        const bool xNaN = std::isnan(x);
        const bool yNaN = std::isnan(y);
        if (xNaN || yNaN) {
            if (xNaN != yNaN) {
                return xNaN ? 1 : -1;
            }
        } else if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// j dominates i when j's point is nowhere larger on their common positions; a comparison
// with NaN counts as not larger.
bool dominates(const FilterSample& j, const FilterSample& i)
{
    const uint64_t m = std::min(j.length, i.length);
    for (uint64_t k = 0; k < m; ++k) {
        if (j.point[k] > i.point[k]) {
            return false;
        }
    }
    return true;
}

FilterSample sampleOf(const StateKey& point, Edge* action, double value)
{
    return FilterSample{point.values, point.length, action, value};
}

}  // namespace

void HeapFilter::add(const StateKey& point, Edge* action, uint64_t capacity, bool minimize, double value)
{
    ++offered;
    if (capacity == 0) {
        return;
    }
    if (kept.size() >= capacity) {
        if (better(kept.back().value, value, minimize)) {
            return;
        }
        kept.pop_back();
    }
    // The first kept sample not better than the new value; a NaN value is better than
    // nothing and so lands first.
    const auto at = std::lower_bound(kept.begin(), kept.end(), value, [minimize](const FilterSample& s, double v) {
        return better(s.value, v, minimize);
    });
    kept.insert(at, sampleOf(point, action, value));
}

void HeapFilter::keep(const StateKey& point, Edge* action, double value, uint64_t times)
{
    kept.insert(kept.end(), times, sampleOf(point, action, value));
}

void HeapFilter::clear()
{
    kept.clear();
    offered = 0;
}

void HeapFilter::finish(uint64_t /*capacity*/, bool /*minimize*/)
{
    const uint64_t half = offered / 2;
    if (half < kept.size()) {
        kept.resize(half);
    }
}

void SweepFilter::add(const StateKey& point, Edge* action, uint64_t /*capacity*/, bool /*minimize*/, double value)
{
    kept.push_back(sampleOf(point, action, value));
}

void SweepFilter::keep(const StateKey& point, Edge* action, double value, uint64_t times)
{
    kept.insert(kept.end(), times, sampleOf(point, action, value));
}

void SweepFilter::finish(uint64_t capacity, bool minimize)
{
    std::stable_sort(kept.begin(), kept.end(), [minimize](const FilterSample& a, const FilterSample& b) {
        const int c = comparePoints(a, b);
        return c != 0 ? c < 0 : valueBefore(a.value, b.value, minimize);
    });

    // Frontier members keep their values during the sweep: only dominated samples, which
    // never join the frontier, are rewritten.
    std::vector<size_t> frontier;
    for (size_t i = 0; i < kept.size(); ++i) {
        double best = kept[i].value;
        bool dominated = false;
        for (const size_t j : frontier) {
            if (dominates(kept[j], kept[i])) {
                if (better(kept[j].value, best, minimize)) {
                    best = kept[j].value;
                }
                dominated = true;
            }
        }
        if (dominated) {
            kept[i].value -= best;
        } else {
            frontier.push_back(i);
        }
    }
    for (const size_t j : frontier) {
        kept[j].value = 0.0;
    }

    std::stable_sort(kept.begin(), kept.end(), [minimize](const FilterSample& a, const FilterSample& b) {
        return valueBefore(a.value, b.value, minimize);
    });
    if (kept.size() > capacity) {
        kept.resize(capacity);
    }
}

}  // namespace learning
