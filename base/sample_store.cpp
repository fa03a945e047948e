// The bounded sample: kept values, then the summary and its grid.
#include "base/sample_store.h"

#include "base/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

bool isWholeNumber(double x)
{
    return std::isfinite(x) && x == std::floor(x);
}

}  // namespace

SampleStore::SampleStore(uint64_t keptLimit) : keptLimit(keptLimit) {}

SampleStore::SampleStore(const std::vector<double>& given) : keptLimit(given.size()), values(given)
{
    count = given.size();
    for (const double v : given) {
        sum.add(v);
        nonFinite += std::isfinite(v) ? 0 : 1;
    }
}

void SampleStore::add(double value)
{
    // What may fail to allocate comes first: memory that runs out leaves the store unchanged.
    if (values.size() < keptLimit) {
        values.push_back(value);
    } else {
        spill(value);
    }
    ++count;
    sum.add(value);
    nonFinite += std::isfinite(value) ? 0 : 1;
}

void SampleStore::spill(double value)
{
    if (cells.empty()) {
        startGrid();
        spilledMin = value;
        spilledMax = value;
    }
    spilledMin = value < spilledMin ? value : spilledMin;
    spilledMax = value > spilledMax ? value : spilledMax;
    const double d = value - shift;
    shifted.add(d);
    shiftedSquares.add(d * d);
    if (!std::isfinite(value)) {
        // A sample with a value that is not finite has no histogram.
        return;
    }
    wholeGrid = wholeGrid && isWholeNumber(value);
    widenTo(value);
    const double place = std::floor((value - gridLow) / cellWidth);
    const auto last = static_cast<double>(gridCells - 1);
    const std::size_t i = place > 0 ? static_cast<std::size_t>(std::min(place, last)) : 0;
    ++cells[i];
}

void SampleStore::startGrid()
{
    cells.assign(gridCells, 0);
    base::internal::CompensatedSum keptSum;
    bool whole = true;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const double v : values) {
        keptSum.add(v);
        whole = whole && isWholeNumber(v);
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    shift = values.empty() ? 0 : keptSum.value() / static_cast<double>(values.size());
    if (!std::isfinite(shift)) {
        shift = 0;
    }
    if (!(low <= high)) {
        // Nothing finite kept: the first value placed sets the grid.
        gridLow = 0;
        cellWidth = 0;
        return;
    }
    gridLow = low;
    wholeGrid = whole;
    const double range = high - low;
    const auto n = static_cast<double>(gridCells);
    if (whole) {
        // Cells of one whole number each while the range allows, so that counts stay exact.
        cellWidth = 1;
        while (range >= n * cellWidth) {
            cellWidth *= 2;
        }
    } else {
        // Half the grid over the kept range leaves room for values beyond it.
        cellWidth = range > 0 ? range / (n / 2) : 1;
    }
}

void SampleStore::widenTo(double value)
{
    const auto n = static_cast<double>(gridCells);
    if (cellWidth == 0) {
        wholeGrid = isWholeNumber(value);
        gridLow = wholeGrid ? value : value - 0.5;
        cellWidth = 1;
    }
    const std::size_t half = gridCells / 2;
    while (std::isfinite(cellWidth) && !(value >= gridLow && value < gridLow + n * cellWidth)) {
        if (shiftTowards(value)) {
            return;
        }
        if (value >= gridLow) {
            // Twice as wide from the same low end: pairs of cells merge into the lower half.
            for (std::size_t i = 0; i < half; ++i) {
                cells[i] = cells[2 * i] + cells[2 * i + 1];
            }
            std::fill(cells.begin() + static_cast<std::ptrdiff_t>(half), cells.end(), 0);
        } else {
            // Twice as wide, reaching as far again below: pairs merge into the upper half.
            for (std::size_t i = half; i-- > 0;) {
                cells[half + i] = cells[2 * i] + cells[2 * i + 1];
            }
            std::fill(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(half), 0);
            gridLow -= n * cellWidth;
        }
        cellWidth *= 2;
    }
}

bool SampleStore::shiftTowards(double value)
{
    const auto n = static_cast<double>(gridCells);
    const auto first = std::find_if(cells.begin(), cells.end(), [](uint64_t c) { return c != 0; });
    if (first == cells.end()) {
        // Nothing counted yet: the grid moves to the value (by whole cells, so that a grid of
        // whole numbers stays one).
        gridLow += std::floor((value - gridLow) / cellWidth) * cellWidth - std::floor(n / 2) * cellWidth;
        return true;
    }
    const auto last = std::find_if(cells.rbegin(), cells.rend(), [](uint64_t c) { return c != 0; });
    const auto lowest = static_cast<double>(first - cells.begin());
    const auto highest = static_cast<double>(cells.rend() - last - 1);
    const double at = std::floor((value - gridLow) / cellWidth);
    const double from = std::min(at, lowest);
    const double span = std::max(at, highest) - from + 1;
    if (!(span <= n)) {
        return false;
    }
    // The counted cells and the value's cell, centred in the grid.
    const double start = from - std::floor((n - span) / 2);
    const auto by = static_cast<std::ptrdiff_t>(start);
    if (by > 0) {
        std::copy(cells.begin() + by, cells.end(), cells.begin());
        std::fill(cells.end() - by, cells.end(), 0);
    } else {
        std::copy_backward(cells.begin(), cells.end() + by, cells.end());
        std::fill(cells.begin(), cells.begin() - by, 0);
    }
    gridLow += start * cellWidth;
    return true;
}

double SampleStore::extreme(bool largest) const
{
    if (count == 0) {
        throw std::logic_error("The extremes of no samples");
    }
    const double spilled = largest ? spilledMax : spilledMin;
    if (values.empty()) {
        return spilled;
    }
    // Of equal largest values the last, as std::minmax_element chooses.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double kept = largest ? *high : *low;
    const bool beyond = largest ? spilled > kept : spilled < kept;
    return summarized() && beyond ? spilled : kept;
}

std::pair<double, double> SampleStore::meanVariance() const
{
    if (!summarized()) {
        return sampleMeanVariance(values);
    }
    if (count < 2) {
        return sampleMeanVariance(values);  // fails: too few
    }
    // The kept values' share of the shifted sums, then both shares together.
    base::internal::CompensatedSum first = shifted;
    base::internal::CompensatedSum second = shiftedSquares;
    for (const double v : values) {
        const double d = v - shift;
        first.add(d);
        second.add(d * d);
    }
    const auto n = static_cast<double>(count);
    const double s1 = first.value();
    const double squares = second.value() - s1 * s1 / n;
    return {mean(), std::max(squares, 0.0) / (n - 1)};
}

void SampleStore::countInto(std::vector<double>& counts, double low, double width) const
{
    const std::size_t buckets = counts.size();
    const auto last = static_cast<double>(buckets - 1);
    const auto bucketOf = [&](double v) {
        const double place = std::floor((v - low) / width);
        return place < last ? static_cast<std::size_t>(place) : buckets - 1;
    };
    for (const double v : values) {
        counts[bucketOf(v)] += 1;
    }
    if (!summarized() || cellWidth == 0) {
        return;
    }
    // Each cell at its middle, held within the values' span; a cell of one whole number at it.
    const double lowest = minimum();
    const double highest = maximum();
    const double offset = wholeGrid && cellWidth == 1 ? 0 : 0.5;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == 0) {
            continue;
        }
        const double at = gridLow + (static_cast<double>(i) + offset) * cellWidth;
        counts[bucketOf(std::clamp(at, lowest, highest))] += static_cast<double>(cells[i]);
    }
}
