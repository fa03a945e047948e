// The cost and random sorting stages.
#include "pipeline/sorting_filters.h"

#include "pipeline/keys.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>

namespace pipeline {

// Both stages copy each incoming successor into a buffer in put and send the buffer on in
// afterPut, which clears it for the next expansion. The order is therefore decided per expansion,
// never across two.
std::unique_ptr<Connectable> CostSortingFilter::create(FilterConfiguration*)
{
    return std::make_unique<CostSortingFilter>();
}

void CostSortingFilter::setProperty(const char* k, const void* value)
{
    receive(key::PRUNING, k, value, costFunction);
}

bool CostSortingFilter::put(Successor* successor)
{
    if (successor == nullptr) return true;  // no batch ends reach here; nothing to buffer
    assert(costFunction != nullptr);
    const uint32_t tieBreak = random.uniformUnsigned(0, UINT32_MAX);
    const int32_t cost = costFunction(*successor->state);
    buffer.push_back(Record{cost, tieBreak, *successor});
    return true;
}

bool CostSortingFilter::afterPut(bool result)
{
    if (buffer.empty()) return result;
    std::sort(buffer.begin(), buffer.end(), [](const Record& a, const Record& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.random < b.random;
    });
    // The sort is ascending and the walk runs backwards: (cost, random) pairs (5, 3), (2, 7), (5,
    // 10) leave as (5, 10), (5, 3), (2, 7).
    for (auto record = buffer.rbegin(); record != buffer.rend(); ++record) next->put(&record->successor);
    buffer.clear();
    return result;
}

std::unique_ptr<Connectable> RandomSortingFilter::create(FilterConfiguration*)
{
    return std::make_unique<RandomSortingFilter>();
}

bool RandomSortingFilter::put(Successor* successor)
{
    if (successor != nullptr) buffer.push_back(*successor);
    return true;
}

bool RandomSortingFilter::afterPut(bool)
{
    // Each entry is swapped with one drawn from the positions up to its own; a buffer of one or
    // none draws no number.
    for (size_t i = 1; i < buffer.size(); ++i) {
        const size_t j = random.uniformUpTo(static_cast<uint32_t>(i));
        if (j != i) std::swap(buffer[i], buffer[j]);
    }
    for (Successor& successor : buffer) next->put(&successor);
    buffer.clear();
    return true;
}

}  // namespace pipeline
