// The memory trace store.
#include "pipeline/trace_store.h"

#include "model/exceptions.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace pipeline {

static_assert(sizeof(MemoryTraceStore::Step) == 16);

namespace {
const char invalidArguments[] = "Invalid arguments in call to MemoryTraceStore::createTrace";
const char invalidPredecessor[] = "Invalid predecessor in call to MemoryTraceStore::put";
}  // namespace

int32_t MemoryTraceStore::put(StepData data, int32_t predecessor)
{
    // Predecessors point backwards, so every walk back ends at a root: a stale index from a
    // state that was never given this store's step must not make a cycle.
    if (predecessor < -1 || predecessor >= size()) throw Bug(invalidPredecessor);
    steps.push_back(Step{data, predecessor});
    return size() - 1;
}

void MemoryTraceStore::pop()
{
    assert(!steps.empty());
    steps.pop_back();
}

std::shared_ptr<Trace> MemoryTraceStore::createTrace(int32_t last)
{
    if (last == -1) return std::make_shared<NullTrace>();
    if (last < -1 || last >= size()) throw Bug(invalidArguments);
    std::vector<StepData> data;
    for (int32_t i = last; steps[i].predecessor != -1; i = steps[i].predecessor) {
        data.push_back(steps[i].data);
    }
    std::reverse(data.begin(), data.end());
    return std::make_shared<MTSTrace>(std::move(data));
}

std::shared_ptr<Trace> MemoryTraceStore::createTrace(int32_t from, int32_t to)
{
    if (from == to || to == -1 || std::max(from, to) >= size()) return std::make_shared<NullTrace>();
    if (to < -1) throw Bug(invalidArguments);
    std::vector<StepData> data;
    for (int32_t i = to; i != from; i = steps[i].predecessor) {
        if (steps[i].predecessor == -1) throw Bug(invalidArguments);
        data.push_back(steps[i].data);
    }
    std::reverse(data.begin(), data.end());
    return std::make_shared<MTSTrace>(std::move(data));
}

}  // namespace pipeline
