// AbstractTraceRecorder: what a run controller reports a sampled run to, step by step, when
// the run is to be kept (a witness trace, or the samples a learner collects). The
// controllers hold a recorder by a plain pointer for one run and never own it.
#pragma once

#include <cstdint>
#include <vector>

class ConcreteState;
class Edge;

class AbstractTraceRecorder
{
public:
    virtual ~AbstractTraceRecorder() = default;

    // The state before a delay of `delay` passes, with the clock rates (indexed like the
    // clock values) that will drive it.
    virtual void recordState(const ConcreteState& state, const std::vector<double>* rates, double delay) = 0;
    // A delay of `delay` has passed; process is the one chosen to move next, all ones when none.
    virtual void recordDelay(const ConcreteState& state, uint64_t process, double delay) = 0;
    // The null-terminated edges of a transition about to fire from state.
    virtual void recordTransition(const Edge* const* edges, const ConcreteState& state) = 0;
    // The run has ended in state.
    virtual void recordEnd(const ConcreteState& state) = 0;
};
