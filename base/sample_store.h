// SampleStore: the values a statistical query collects, one per run (end times or step counts
// of accepting runs, per-run extremes), in memory that does not grow with the run count.
//
// The first `keptLimit` values are kept as they came, and every figure drawn from them (mean,
// variance, histogram counts) is computed from them exactly as from a plain vector. Values
// beyond the limit are folded into a summary: their count, compensated sums for the mean and
// the variance, the extremes, and a grid of `gridCells` cells of equal width over their range
// (moved along when a value falls outside it and there is room, else twice as wide). A histogram then counts each grid cell at
// its middle, so buckets may differ from an exact count by the values of the cells that
// straddle their edges; whole numbers stay exact while their range is below the cell count.
#pragma once

#include "base/internal/compensated_sum.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class SampleStore
{
public:
    // 8 MiB of kept values; past them the store no longer grows.
    static constexpr uint64_t defaultKeptLimit = uint64_t{1} << 20;
    static constexpr std::size_t gridCells = std::size_t{1} << 16;

    explicit SampleStore(uint64_t keptLimit = defaultKeptLimit);
    // Every value kept, whatever their number.
    explicit SampleStore(const std::vector<double>& values);

    // One more value; std::bad_alloc leaves the store as it was.
    void add(double value);

    uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The first values in their order: all of them unless summarized().
    const std::vector<double>& kept() const { return values; }
    // Values beyond the kept ones are only in the summary.
    bool summarized() const { return count > values.size(); }
    // Whether every value is finite.
    bool finite() const { return nonFinite == 0; }

    // The extremes of a non-empty store (std::minmax_element's choice among the kept values).
    double minimum() const { return extreme(false); }
    double maximum() const { return extreme(true); }
    // The compensated mean; 0 for an empty store.
    double mean() const { return count == 0 ? 0 : sum.value() / static_cast<double>(count); }
    // (mean, unbiased variance). Throws std::logic_error for fewer than two values.
    std::pair<double, double> meanVariance() const;

    // Adds every value to counts[floor((v - low) / width)], a value past the last bucket to the
    // last. counts must hold at least one bucket.
    void countInto(std::vector<double>& counts, double low, double width) const;

private:
    double extreme(bool largest) const;
    void spill(double value);
    void startGrid();
    // Makes the grid reach value: moved along while its counted cells leave room, else widened.
    void widenTo(double value);
    // Moves the grid by whole cells so that value falls in it; false when the counted cells
    // and the value span more than the grid.
    bool shiftTowards(double value);

    uint64_t keptLimit;
    std::vector<double> values;
    uint64_t count = 0;
    uint64_t nonFinite = 0;
    base::internal::CompensatedSum sum;

    // The summary of the values beyond the kept ones.
    double shift = 0;  // the kept values' mean, so that the sums of squares stay small
    base::internal::CompensatedSum shifted;
    base::internal::CompensatedSum shiftedSquares;
    double spilledMin = 0;
    double spilledMax = 0;
    double gridLow = 0;
    double cellWidth = 0;
    std::vector<uint64_t> cells;
    // Every value in the grid is whole, and so is its low end.
    bool wholeGrid = false;
};
