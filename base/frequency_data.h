// FrequencyData: the histogram of a statistical query: the sample values its runs gave (end
// times or step counts of accepting runs, per-run extremes, durations), how many runs there
// were in all, and the values counted into buckets of equal width. Bucket i covers
// [min + i * bucketWidth, min + (i + 1) * bucketWidth); a value past the last bucket counts in
// it. Every job holds one, empty until its checker builds it; results share deep copies.
#pragma once

#include "base/sample_store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FrequencyData : public std::enable_shared_from_this<FrequencyData>
{
public:
    // In the order the checker collected them: those the sample kept (all of them unless
    // it came in a summarized store).
    std::vector<double> values;
    // How many values there were, and their unbiased variance (with two or more).
    uint64_t valueCount = 0;
    double variance = 0;
    // What the values are: the x-axis label of the histogram plots.
    std::string label;
    // Real-valued samples (false: whole numbers, which get whole bucket widths of 1 or more).
    bool continuous = false;
    // Values per bucket, whole numbers held as doubles.
    std::vector<double> counts;
    // Runs the sample comes from, and those of them that gave no value.
    uint64_t total = 0;
    uint64_t remaining = 0;
    uint64_t maxCount = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double bucketWidth = 0;
    uint64_t bucketCount = 0;

    // Fills the record from values out of total runs (at least as many as values). A bucket
    // count of 0 or a width of 0 or less is chosen automatically; a width above 0 wins over a
    // count. No values: nothing changes. A value that is not finite leaves the record without
    // buckets. A bucket count that no vector can hold fails with std::length_error.
    void build(bool isContinuous, uint64_t requestedCount, const SampleStore& sample, uint64_t runs,
               const std::string& name, double requestedWidth);
    void build(bool isContinuous, uint64_t requestedCount, const std::vector<double>& sample, uint64_t runs,
               const std::string& name, double requestedWidth)
    {
        build(isContinuous, requestedCount, SampleStore(sample), runs, name, requestedWidth);
    }

    // Fit for the histogram plots: at least one bucket of positive width.
    bool plottable() const { return !counts.empty() && bucketWidth > 0; }

    // The comment of the histogram plots: the parameters (when alpha > 0), the runs
    // displayed and remaining, the span or the set of the values, and the mean's estimate.
    std::string describe(double alpha, double epsilon) const;
};
