// Diagnostic traces: forward sequences of the transitions a search took, with a cursor. A
// step's data is the edge array of an interned transition (null-terminated `Edge*` array, the
// one field of `Transition`); a trace copies the data it needs and stays valid after its store
// changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Edge;

namespace pipeline {

// The edge array of an interned transition (never written through a trace).
using StepData = Edge* const*;

// The empty transition: an array holding only the terminator. Inline: every successor record
// starts with it (one array for the whole program all the same).
inline StepData emptyTransition()
{
    static Edge* const terminator[1] = {nullptr};
    return terminator;
}

// The item of the liveness pipelines: where a reported run's final part begins and where it
// ends, as trace indices; -1 when there is none. A reachability result has last = -1.
struct trace_t
{
    int32_t first = -1;
    int32_t last = -1;
};

class Trace : public std::enable_shared_from_this<Trace>
{
public:
    virtual ~Trace() = default;
    // Cursor to the first step.
    virtual void reset() = 0;
    // Cursor one step on; nothing at the end.
    virtual void next() = 0;
    virtual int32_t size() = 0;
    // The data at the cursor; the empty transition when past the end.
    virtual StepData current() = 0;
    // True when the cursor is past the last step.
    virtual bool atEnd() = 0;
};

class NullTrace : public Trace
{
public:
    void reset() override {}
    void next() override {}
    int32_t size() override { return 0; }
    StepData current() override { return emptyTransition(); }
    bool atEnd() override { return true; }
};

// Steps copied out of a memory trace store; the cursor starts on the first.
class MTSTrace : public Trace
{
public:
    explicit MTSTrace(std::vector<StepData> steps) : steps(std::move(steps)) {}
    void reset() override { cursor = 0; }
    void next() override;
    int32_t size() override { return static_cast<int32_t>(steps.size()); }
    StepData current() override;
    bool atEnd() override { return cursor >= steps.size(); }

private:
    std::vector<StepData> steps;
    std::size_t cursor = 0;
};

// The steps of first, then those of second. The inner traces are not reset at construction.
class ConcatTrace : public Trace
{
public:
    ConcatTrace(std::shared_ptr<Trace> first, std::shared_ptr<Trace> second);
    void reset() override;
    void next() override;
    int32_t size() override { return first->size() + second->size(); }
    StepData current() override;
    bool atEnd() override { return currentTrace == nullptr; }

private:
    std::shared_ptr<Trace> first;
    std::shared_ptr<Trace> second;
    std::shared_ptr<Trace> currentTrace;  // null when past the end
};

// a followed by b, without a new object when either has no steps (then the other itself).
std::shared_ptr<Trace> concatTraces(std::shared_ptr<Trace> a, std::shared_ptr<Trace> b);

}  // namespace pipeline
