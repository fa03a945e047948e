// CovarianceCloud: the regressor of one discrete state that remembers, per action, where in
// the point space the kept samples took it (count, mean point, inverse covariance of point
// components 1 .. n-1) and weighs a candidate move count * e^(-Mahalanobis distance).
// Component 0 takes part in the mean only. Copies are deep.
#pragma once

#include "learning/naive_cloud.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace learning {

class FilterBase;
struct FilterSample;

class ActionCloud
{
public:
    // Not built, count 0, Euclidean, a mean of n zeros.
    explicit ActionCloud(uint64_t n);
    // Deep: the copy owns its mean array.
    ActionCloud(const ActionCloud& other);
    ActionCloud& operator=(const ActionCloud& other);
    ActionCloud(ActionCloud&&) noexcept = default;
    ActionCloud& operator=(ActionCloud&&) noexcept = default;

    // From count samples sharing one action. Falls back to Euclidean distances (empty
    // inverse) with too few samples for a covariance, a singular covariance, or n <= 1.
    void build(const FilterSample* first, const FilterSample* last, uint64_t count);
    void reset();
    // Mahalanobis distance over components 1 .. n-1, capped at 10; Euclidean where the
    // quadratic form comes out negative; 0 for n <= 1.
    double distance(const double* x) const;
    // 1e-100 unless built from samples; count * e^(-distance) otherwise.
    double weight(const double* x) const;

    bool built = false;
    // Empty (Euclidean) or (n-1)^2 entries, row-major.
    std::vector<double> inverse;
    uint64_t count = 0;
    std::shared_ptr<double[]> mean;
    uint64_t n = 0;
};

class CovarianceCloud
{
public:
    CovarianceCloud() = default;
    CovarianceCloud(const CovarianceCloud&) = default;
    CovarianceCloud& operator=(const CovarianceCloud&) = default;
    virtual ~CovarianceCloud() = default;

    // Rebuilds the cloud of every action among the kept samples and resets the others
    // (which stay); a filter without samples changes nothing.
    virtual void update(const FilterBase& filter);
    // Writes the weight of each candidate whose action has a cloud; the others keep their
    // preset weight, which still counts in the result. pointCount is not used.
    LookupResult lookup(CandidateMoves& candidates, uint64_t pointCount, const double* point) const;

    std::map<uint64_t, ActionCloud> clouds;
};

}  // namespace learning
