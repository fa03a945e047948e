// Trace stores: the tree of steps a traced search records. Each step holds the data of the
// transition that produced a state and the index of the step it came from (-1 for a root); a
// state carries the index of its own step, and a trace is read by walking predecessors back.
//
// MemoryTraceStore keeps 16-byte steps in a deque: put and pop at the end are O(1) and never
// move the other steps, so indices stay stable.
#pragma once

#include "pipeline/trace.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace pipeline {

class TraceStore : public std::enable_shared_from_this<TraceStore>
{
public:
    virtual ~TraceStore() = default;
    // Appends a step and answers its index.
    virtual int32_t put(StepData data, int32_t predecessor) = 0;
    // Removes the most recently added step.
    virtual void pop() = 0;
    // The transitions leading from the root to step last (-1: a NullTrace).
    virtual std::shared_ptr<Trace> createTrace(int32_t last) = 0;
    // The transitions after step from up to and including step to.
    virtual std::shared_ptr<Trace> createTrace(int32_t from, int32_t to) = 0;
};

class MemoryTraceStore : public TraceStore
{
public:
    struct Step
    {
        StepData data;        // null for a root step
        int32_t predecessor;  // -1 for a root step
    };

    // The index is the number of steps before the call. A predecessor that is neither -1 nor
    // an earlier step raises Bug and stores nothing.
    int32_t put(StepData data, int32_t predecessor) override;
    void pop() override;
    // An MTSTrace of the data on the chain from last back to, not including, the first root
    // step. Raises Bug for an index that is neither -1 nor a step of the store.
    std::shared_ptr<Trace> createTrace(int32_t last) override;
    // A NullTrace when from = to, to = -1 or the larger index is not a step. Raises Bug when
    // from is not an ancestor of to (nothing changes in the store).
    std::shared_ptr<Trace> createTrace(int32_t from, int32_t to) override;

    int32_t size() const { return static_cast<int32_t>(steps.size()); }

private:
    std::deque<Step> steps;
};

}  // namespace pipeline
