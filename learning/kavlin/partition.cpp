// The sample ring of a leaf and the split search: for each dimension the samples are sorted
// by their value there and swept once, carrying per-group sums to the low side; the spread
// left by a bound is the sum over groups of the squared deviations on either side.
#include "learning/kavlin/partition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kavlin::detail {

bool SampleBuffer::add(const double* point, uint64_t n, const Sample& sample)
{
    if (samples.empty()) {
        dims = static_cast<uint32_t>(n);
        points.assign(static_cast<std::size_t>(BUFFER_CAPACITY) * dims, 0.0);
        samples.resize(BUFFER_CAPACITY);
    }
    for (uint32_t d = 0; d < dims; ++d) {
        points[static_cast<std::size_t>(next) * dims + d] = d < n && point != nullptr ? point[d] : 0.0;
    }
    samples[next] = sample;
    next = (next + 1) % BUFFER_CAPACITY;
    count = std::min(count + 1, BUFFER_CAPACITY);
    ++sinceTry;
    if (count >= SPLIT_MINIMUM && (count == SPLIT_MINIMUM || sinceTry >= SPLIT_RETRY)) {
        sinceTry = 0;
        return true;
    }
    return false;
}

void SampleBuffer::release()
{
    std::vector<double>().swap(points);
    std::vector<Sample>().swap(samples);
    count = 0;
    next = 0;
    sinceTry = 0;
}

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct Sums
{
    double count = 0.0;
    double sum = 0.0;
    double squares = 0.0;

    void add(double x)
    {
        count += 1.0;
        sum += x;
        squares += x * x;
    }
    // The squared deviations from the mean.
    double spread() const { return count > 0.0 ? std::max(0.0, squares - sum * sum / count) : 0.0; }
};

}  // namespace

SplitChoice bestSplit(const SampleBuffer& buffer, const propts_t& options)
{
    SplitChoice choice;
    const uint32_t n = buffer.size();
    const uint32_t dims = buffer.dimensions();
    if (dims == 0 || n < 2 * SIDE_MINIMUM) {
        return choice;
    }
    // Groups numbered in order of first appearance.
    std::vector<uint64_t> groupIds;
    std::vector<uint32_t> groupOf(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t g = buffer.sample(i).group;
        const auto at = std::find(groupIds.begin(), groupIds.end(), g);
        groupOf[i] = static_cast<uint32_t>(at - groupIds.begin());
        if (at == groupIds.end()) {
            groupIds.push_back(g);
        }
    }
    const std::size_t groups = groupIds.size();
    std::vector<Sums> total(groups);
    for (uint32_t i = 0; i < n; ++i) {
        total[groupOf[i]].add(buffer.sample(i).target);
    }
    double before = 0.0;
    for (const Sums& s : total) {
        before += s.spread();
    }
    if (!std::isfinite(before) || !(before > 0.0)) {
        return choice;
    }
    const double share = options.splitLowerT > 0.0 ? options.splitLowerT : 0.1;
    double best = before * (1.0 - share);

    std::vector<uint32_t> order(n);
    std::vector<Sums> low(groups);
    uint64_t tried = 0;
    for (uint32_t d = 0; d < dims; ++d) {
        std::iota(order.begin(), order.end(), 0U);
        const auto at = [&](uint32_t i) { return buffer.point(i)[d]; };
        if (std::any_of(order.begin(), order.end(), [&](uint32_t i) { return std::isnan(at(i)); })) {
            continue;
        }
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return at(a) < at(b); });
        std::fill(low.begin(), low.end(), Sums{});
        for (uint32_t k = 0; k + 1 < n; ++k) {
            const uint32_t i = order[k];
            low[groupOf[i]].add(buffer.sample(i).target);
            const double here = at(i);
            const double there = at(order[k + 1]);
            if (!(here < there) || k + 1 < SIDE_MINIMUM || n - (k + 1) < SIDE_MINIMUM) {
                continue;
            }
            ++tried;
            double after = 0.0;
            for (std::size_t g = 0; g < groups; ++g) {
                Sums high;
                high.count = total[g].count - low[g].count;
                high.sum = total[g].sum - low[g].sum;
                high.squares = total[g].squares - low[g].squares;
                after += low[g].spread() + high.spread();
            }
            if (after < best) {
                best = after;
                choice.found = true;
                choice.var = static_cast<int32_t>(d);
                choice.bound = here + (there - here) * 0.5;
            }
        }
    }
    if (!choice.found) {
        return choice;
    }
    // The t-measure of the split (the spread it removes against what is left per sample)
    // must also clear splitUpperT times the typical largest t of pure noise over as many
    // bounds: many bounds tried on noise find one that looks good by chance.
    const double freedom = static_cast<double>(n) - 2.0 * static_cast<double>(groups);
    const double t2 = best > 0.0 && freedom > 0.0 ? (before - best) / (best / freedom) : infinity;
    const double critical =
        options.splitUpperT * options.splitUpperT * 2.0 * std::log(static_cast<double>(tried) + 1.0);
    if (!(t2 >= critical)) {
        choice.found = false;
    }
    return choice;
}

}  // namespace kavlin::detail
