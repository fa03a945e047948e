// Run filters: per discrete state, the samples (point, action, value) that the accepted
// runs of a batch produced, reduced to the ones the cloud learners learn from. A sample
// shares its point array with the trainer's record; nothing is copied. "Better" means
// smaller with minimise, larger otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Edge;

namespace learning {

struct StateKey;

struct FilterSample
{
    // The point variables' values at the decision; null when there are none.
    std::shared_ptr<double[]> point;
    uint64_t length = 0;
    // The action representative of the chosen move; null for waiting. Read as an unsigned
    // 64-bit number it is the action identity of the clouds.
    Edge* action = nullptr;
    double value = 0.0;
};

class FilterBase
{
public:
    virtual ~FilterBase() = default;
    // Final reduction, once per batch, before the samples are read.
    virtual void finish(uint64_t capacity, bool minimize) = 0;
    virtual void add(const StateKey& point, Edge* action, uint64_t capacity, bool minimize, double value) = 0;
    virtual const std::vector<FilterSample>& samples() const = 0;
};

// Keeps the best samples up to the capacity, best first and among equal values the newest
// first; `finish` then keeps the better half of what was offered. A NaN value is never
// dropped by `add` and goes first. With capacity 0 nothing is kept, only `offered` counts.
class HeapFilter : public FilterBase
{
public:
    void finish(uint64_t capacity, bool minimize) override;
    void add(const StateKey& point, Edge* action, uint64_t capacity, bool minimize, double value) override;
    const std::vector<FilterSample>& samples() const override { return kept; }
    // After finish: appends the sample times over to the kept ones, past every reduction (a
    // move the trainer settled as the best at its point). Not counted in offered; the kept
    // samples are then no longer in order.
    void keep(const StateKey& point, Edge* action, double value, uint64_t times);
    // Drops every sample; offered restarts from 0.
    void clear();

    // Samples offered since the filter was made or last emptied by a split.
    uint64_t offered = 0;

private:
    std::vector<FilterSample> kept;
};

// Keeps every sample until `finish` replaces each value by its distance to the best value
// among the earlier undominated samples whose points are nowhere larger, and keeps the
// best ones up to the capacity.
class SweepFilter : public FilterBase
{
public:
    void finish(uint64_t capacity, bool minimize) override;
    void add(const StateKey& point, Edge* action, uint64_t capacity, bool minimize, double value) override;
    const std::vector<FilterSample>& samples() const override { return kept; }
    // After finish, as HeapFilter::keep.
    void keep(const StateKey& point, Edge* action, double value, uint64_t times);
    // Drops every sample.
    void clear() { kept.clear(); }

private:
    std::vector<FilterSample> kept;
};

}  // namespace learning
