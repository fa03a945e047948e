// CovarianceCloud: per-action mean and inverse covariance, inverted by Gauss-Jordan
// elimination with partial pivoting.
#include "learning/covariance_cloud.h"

#include "learning/run_filters.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace learning {

namespace {

// Component k of a sample read at the cloud's dimension; a shorter point reads as 0 there
// rather than past its end.
double component(const FilterSample& s, uint64_t k)
{
    // Keeps build() inside the buffer when samples of one action differ in length; components
    // beyond the cloud's n are never asked for.
    return k < s.length ? s.point[k] : 0.0;
}

// Component 0 is left out, as it is in the covariance that build() inverts, so both distances
// compare the same components.
double euclideanSquare(const double* x, const double* mean, uint64_t n)
{
    double q = 0.0;
    for (uint64_t k = 1; k < n; ++k) {
        const double d = x[k] - mean[k];
        q += d * d;
    }
    return q;
}

}  // namespace

ActionCloud::ActionCloud(uint64_t n) : mean(new double[n]()), n(n) {}

// Each cloud owns its mean array, so a copy needs an array of its own and the values copied over.
ActionCloud::ActionCloud(const ActionCloud& other)
    : built(other.built), inverse(other.inverse), count(other.count), mean(new double[other.n]), n(other.n)
{
    std::copy(other.mean.get(), other.mean.get() + n, mean.get());
}

ActionCloud& ActionCloud::operator=(const ActionCloud& other)
{
    if (this != &other) {
        *this = ActionCloud(other);
    }
    return *this;
}

// Takes the mean, then the covariance, then inverts it. Each early return leaves the inverse
// empty, which distance() reads as "use the Euclidean distance". The count must equal last -
// first, since it is the divisor.
void ActionCloud::build(const FilterSample* first, const FilterSample* last, uint64_t count)
{
    built = true;
    this->count = count;
    inverse.clear();
    if (count == 0) {
        return;
    }
    for (uint64_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (const FilterSample* s = first; s != last; ++s) {
            sum += component(*s, k);
        }
        mean[k] = sum / static_cast<double>(count);
    }
    // Components 1 .. n-1 take part in the distance; with n <= 1 there are none, and the
    // sizes below would wrap around.
    if (n <= 1 || count == 1 ||
        static_cast<double>(n - 1) * static_cast<double>(n - 2) * 0.5 >= static_cast<double>(count)) {
        // Too few samples for a covariance. With n = 5 the bound is 4 * 3 * 0.5 = 6, so six
        // samples stop here and seven go on. A single sample would also make the divisor count - 1
        // zero.
        return;
    }
    const uint64_t m = n - 1;
    std::vector<double> s(m * m, 0.0);
    for (uint64_t a = 0; a < m; ++a) {
        for (uint64_t b = 0; b < m; ++b) {
            double sum = 0.0;
            for (const FilterSample* p = first; p != last; ++p) {
                sum += (component(*p, a + 1) - mean[a + 1]) * (component(*p, b + 1) - mean[b + 1]);
            }
            s[a * m + b] = sum / static_cast<double>(count - 1);
        }
    }
    // Starts as the identity; every row operation on s is repeated here, so it holds the inverse
    // once s is reduced to the identity.
    inverse.assign(m * m, 0.0);
    for (uint64_t i = 0; i < m; ++i) {
        inverse[i * m + i] = 1.0;
    }
    const auto swapRows = [m](std::vector<double>& a, uint64_t r, uint64_t t) {
        std::swap_ranges(a.begin() + static_cast<ptrdiff_t>(r * m), a.begin() + static_cast<ptrdiff_t>((r + 1) * m),
                         a.begin() + static_cast<ptrdiff_t>(t * m));
    };
    for (uint64_t i = 0; i < m; ++i) {
        uint64_t pivot = i;
        for (uint64_t r = i + 1; r < m; ++r) {
            if (std::fabs(s[r * m + i]) > std::fabs(s[pivot * m + i])) {
                pivot = r;
            }
        }
        if (pivot != i) {
            swapRows(s, pivot, i);
            swapRows(inverse, pivot, i);
        }
        const double p = s[i * m + i];
        if (std::fabs(p) < 1e-6) {
            // No usable pivot, as when a component is the same in all samples. The half-reduced
            // matrix must go, or distance() would take it for an inverse.
            inverse.clear();
            return;
        }
        // Columns left of i are already zero in this row, but the inverse's row may be filled
        // anywhere and is divided in full.
        for (uint64_t k = i + 1; k < m; ++k) {
            s[i * m + k] /= p;
        }
        for (uint64_t k = 0; k < m; ++k) {
            inverse[i * m + k] /= p;
        }
        s[i * m + i] = 1.0;
        for (uint64_t j = i + 1; j < m; ++j) {
            const double f = s[j * m + i];
            for (uint64_t k = i + 1; k < m; ++k) {
                s[j * m + k] -= f * s[i * m + k];
            }
            s[j * m + i] = 0.0;
            for (uint64_t k = 0; k < m; ++k) {
                inverse[j * m + k] -= f * inverse[i * m + k];
            }
        }
    }
    // Clears the entries above the diagonal, last column first. Row j then stands for a unit row,
    // so s itself needs no update. For m = 1 the loop does not run, and stopping at 1 keeps the
    // unsigned j from wrapping.
    for (uint64_t j = m - 1; j >= 1; --j) {
        for (uint64_t k = 0; k < j; ++k) {
            const double f = s[k * m + j];
            for (uint64_t c = 0; c < m; ++c) {
                inverse[k * m + c] -= f * inverse[j * m + c];
            }
        }
    }
    for (uint64_t a = 0; a < m; ++a) {
        // Starting past the diagonal swaps each pair once; a full sweep would swap them back.
        for (uint64_t b = a + 1; b < m; ++b) {
            std::swap(inverse[a * m + b], inverse[b * m + a]);
        }
    }
}

void ActionCloud::reset()
{
    // Mean and inverse stay, but weight() does not use them until the next build().
    built = false;
    count = 0;
}

// Reads x up to component n - 1, so the point must be at least that long.
double ActionCloud::distance(const double* x) const
{
    const double* mu = mean.get();
    double q = 0.0;
    if (inverse.empty()) {
        q = euclideanSquare(x, mu, n);
    } else {
        const uint64_t m = n - 1;
        for (uint64_t i = 1; i < n; ++i) {
            double row = 0.0;
            for (uint64_t j = 1; j < n; ++j) {
                row += inverse[(i - 1) * m + (j - 1)] * (x[j] - mu[j]);
            }
            q += (x[i] - mu[i]) * row;
        }
        // The inverse need not be positive definite at every point.
        if (q < 0.0) {
            // A negative q would turn the square root into NaN.
            q = euclideanSquare(x, mu, n);
        }
    }
    // The cap at 10 keeps a built cloud's factor at exp(-10), about 4.5e-5, or more, however far
    // the point lies.
    return q > 100.0 ? 10.0 : std::sqrt(q);
}

double ActionCloud::weight(const double* x) const
{
    if (!built || count == 0) {
        // Positive, yet far below the least weight of a cloud with samples, about 4.5e-5.
        return 1e-100;
    }
    return static_cast<double>(count) * std::exp(-distance(x));
}

void CovarianceCloud::update(const FilterBase& filter)
{
    const std::vector<FilterSample>& kept = filter.samples();
    // Without samples the clouds stay as they were, rather than all being reset below.
    if (kept.empty()) {
        return;
    }
    std::vector<FilterSample> sorted = kept;
    // Stable: an action's sums run over its samples in the filter's order. The keys are edge
    // addresses, and an unstable sort's order within a key follows how the other keys lie.
    std::stable_sort(sorted.begin(), sorted.end(), [](const FilterSample& a, const FilterSample& b) {
        return actionOf(a.action) < actionOf(b.action);
    });
    std::set<uint64_t> met;
    for (auto first = sorted.begin(); first != sorted.end();) {
        const uint64_t key = actionOf(first->action);
        const auto last =
            std::find_if(first, sorted.end(), [key](const FilterSample& s) { return actionOf(s.action) != key; });
        // Only a new action takes its dimension from its first sample; a known cloud keeps the one
        // it was made with.
        auto at = clouds.try_emplace(key, first->length).first;
        at->second.build(&*first, &*first + (last - first), static_cast<uint64_t>(last - first));
        met.insert(key);
        first = last;
    }
    for (auto& [key, cloud] : clouds) {
        // Actions absent from these samples keep their entry but fall to the 1e-100 weight.
        if (met.count(key) == 0) {
            cloud.reset();
        }
    }
}

LookupResult CovarianceCloud::lookup(CandidateMoves& candidates, uint64_t /*pointCount*/, const double* point) const
{
    LookupResult result = noWeights();
    for (CandidateMove& c : candidates.moves) {
        const auto at = clouds.find(actionOf(c.edge));
        // An action that never had a cloud keeps the weight it came with, 1 from candidateMoves,
        // and that weight still counts in the result.
        if (at != clouds.end()) {
            c.weight = at->second.weight(point);
        }
        noteWeight(result, c.weight);
    }
    return result;
}

}  // namespace learning
