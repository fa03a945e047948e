// What the point-space learners share: a leaf's buffer of recent samples and the search for
// the split that best separates their targets. A split tests one point dimension against a
// bound; a point below the bound goes low, any other (NaN too) high, as in every point tree
// of the strategy file. The samples of a leaf are grouped (by action in the M-learners, one
// group in a RefinementTree): a split is judged by how much it lowers the spread of the
// targets within each group, so a split that only tells two actions apart never counts.
#pragma once

#include "learning/kavlin/qvar.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavlin::detail {

// How the trees grow. A leaf keeps up to BUFFER_CAPACITY recent samples; it first tries to
// split once it holds SPLIT_MINIMUM of them and again after every SPLIT_RETRY new ones;
// each side of a split keeps at least SIDE_MINIMUM samples; no leaf lies deeper than
// MAX_DEPTH.
constexpr uint32_t BUFFER_CAPACITY = 64;
constexpr uint32_t SPLIT_MINIMUM = 32;
constexpr uint32_t SPLIT_RETRY = 16;
constexpr uint32_t SIDE_MINIMUM = 8;
constexpr uint32_t MAX_DEPTH = 8;

// Which side of a split a point lies on: low when its value at var is below bound.
inline bool goesLow(const double* point, uint64_t n, int32_t var, double bound)
{
    // A point without the tested dimension goes low: a tree is only asked with the points
    // it grew on, so this never decides anything real.
    if (point == nullptr || static_cast<uint64_t>(var) >= n) {
        return true;
    }
    return point[var] < bound;
}

// The recent samples of one leaf: a ring of points (dims values each) with a group and a
// target, plus payload words the caller reads back when the leaf is split.
class SampleBuffer
{
public:
    struct Sample
    {
        uint64_t group = 0;
        double target = 0.0;
        // Caller's data: the M-learners keep the step's value and successor here.
        double reward = 0.0;
        uint64_t toIndex = 0;
        uint32_t toNode = 0;
        uint32_t toMoves = 0;
    };

    uint32_t size() const { return count; }
    uint32_t dimensions() const { return dims; }
    const double* point(uint32_t i) const { return &points[static_cast<std::size_t>(i) * dims]; }
    const Sample& sample(uint32_t i) const { return samples[i]; }

    // Adds a sample, overwriting the oldest one when full; the first addition fixes the
    // number of dimensions. True when a split is due to be tried.
    bool add(const double* point, uint64_t n, const Sample& sample);
    // Frees the samples (a split leaf keeps none).
    void release();

private:
    std::vector<double> points;
    std::vector<Sample> samples;
    uint32_t dims = 0;
    uint32_t count = 0;
    uint32_t next = 0;
    uint32_t sinceTry = 0;
};

struct SplitChoice
{
    bool found = false;
    int32_t var = 0;
    double bound = 0.0;
};

// The split of the buffered samples with the least spread of targets within each group left,
// among bounds half way between neighbouring distinct values of one dimension with at least
// SIDE_MINIMUM samples on either side. Found only when it removes at least the share
// splitLowerT of the spread (at least a tenth when that option is 0) and its t-measure
// clears splitUpperT times the largest t that noise shows over as many bounds, so noise does
// not cut leaves into pieces. The first best split in dimension and bound order wins ties.
SplitChoice bestSplit(const SampleBuffer& buffer, const propts_t& options);

// Mean and spread of a set of values, as a leaf starts from its samples after a split.
struct Moments
{
    double count = 0.0;
    double mean = 0.0;
    double m2 = 0.0;

    void add(double x)
    {
        count += 1.0;
        const double d = x - mean;
        mean += d / count;
        m2 += d * (x - mean);
    }
    double variance() const { return count > 0.0 ? m2 / count : 0.0; }
};

}  // namespace kavlin::detail
