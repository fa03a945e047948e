// RunController: the base of the controllers that the run loops of statistical checking and
// strategy learning hand every step of a sampled run to. Controllers are template arguments
// of the loops, not virtual classes: a derived controller hides a hook by declaring one of
// the same name and calls the base hook explicitly where it wants its effect. The base
// forwards the run to an optional recorder and counts each delay and each transition as one
// progress step of the query's job, so that long sampling reports and can be interrupted.
//
// The hooks run for every step of every run: they allocate nothing and copy no shared pointer.
#pragma once

#include "concrete/abstract_trace_recorder.h"
#include "model/concrete_state.h"
#include "model/transition.h"
#include "pipeline/abstract_job.h"
#include "smc/run_bounds.h"

#include <cstdint>
#include <memory>
#include <vector>

class RunController
{
public:
    // The query's job; each delay and transition is one progress step. May be null.
    std::shared_ptr<AbstractJob> observer;
    // The query runs silently: no progress steps.
    bool observerMuted = false;
    // Records the current run; not owned; cleared by finish.
    AbstractTraceRecorder* recorder = nullptr;

    bool begin(ConcreteState&) { return true; }

    DelayDecision beforeDelay(ConcreteState& state, const std::vector<double>* rates, double d)
    {
        if (recorder != nullptr) {
            recorder->recordState(state, rates, d);
        }
        return {true, d};
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        if (recorder != nullptr) {
            recorder->recordDelay(state, process, d);
        }
        return notifyDelay(state, process, d);
    }

    bool notifyDelay(ConcreteState&, uint64_t, double)
    {
        step();
        return true;
    }

    // Before the transition fires.
    void recordTransition(ConcreteState& state, const Transition& transition)
    {
        if (recorder != nullptr) {
            recorder->recordTransition(transition.edges, state);
        }
    }

    // After the transition fired.
    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        return notifyTransition(state, transition);
    }

    bool notifyTransition(ConcreteState&, const Transition&)
    {
        step();
        return true;
    }

    // Hands the end of the run to the recorder and forgets it: a recorder serves one run.
    void finish(ConcreteState& state)
    {
        if (recorder != nullptr) {
            AbstractTraceRecorder* ending = recorder;
            recorder = nullptr;
            ending->recordEnd(state);
        }
    }

private:
    void step()
    {
        if (observer != nullptr && !observerMuted) {
            observer->progress();
        }
    }
};
