// ConcreteTrace: one sampled run as a run controller reports it, kept to be shown to the
// client as a witness or counterexample: the initial state and, per step, the time that
// passed, the transition taken after it and the state reached. Delays reported one after the
// other add up into one step; a run that ends after a delay without a transition gets a last
// delay-only step (with the empty transition).
//
// TraceSelector: which of the runs of a statistical query is kept: none, the first accepted
// run, or the best accepted run (fewest steps under a step bound, earliest end under a time
// bound).
//
// The query's job holds the kept run through a pointer type declared in pipeline/, which
// cannot see this class; toTracePtr hands a run over with the deleter that can.
#pragma once

#include "base/option_codes.h"
#include "concrete/abstract_trace_recorder.h"
#include "model/concrete_state.h"
#include "model/transition.h"
#include "pipeline/abstract_job.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class ConcreteTrace : public AbstractTraceRecorder
{
public:
    struct Step
    {
        // Time passed before the transition, or the whole last delay of a delay-only step.
        double delay;
        // Interned; the empty transition for a delay-only step.
        Transition transition;
        // The state after the step.
        ConcreteState state;

        Step(double delay, Transition transition, const ConcreteState& state)
            : delay(delay), transition(transition), state(state)
        {
        }
    };

    // Delay accumulated since the last recorded step.
    double pendingDelay = 0.0;
    // The transition of the step being recorded; the empty transition when none.
    Transition pendingTransition;
    // A step is open and the next state report records it.
    bool pending = false;
    // A copy of the run's initial state.
    ConcreteState initial;
    // In run order. A deque, so that a long run never copies the states it already holds.
    std::deque<Step> steps;

    explicit ConcreteTrace(const ConcreteState& initial);

    // The state before a delay closes the open step, if any.
    void recordState(const ConcreteState& state, const std::vector<double>* rates, double delay) override;
    void recordDelay(const ConcreteState& state, uint64_t process, double delay) override;
    // Opens a step with the transition; a transition recorded before it without a state
    // report in between is replaced.
    void recordTransition(const Edge* const* edges, const ConcreteState& state) override;
    // A delay still pending becomes a step of its own; then the open step is closed.
    void recordEnd(const ConcreteState& state) override;

    // Appends the open step with a copy of state, and clears it; nothing when none is open.
    void commitStep(const ConcreteState& state);

    std::size_t size() const { return steps.size(); }
    // The state of the last step; the initial state while no step was recorded.
    const ConcreteState& lastState() const;
};

// Frees a run held by a job.
void deleteConcreteTrace(ConcreteTrace* trace);
// The run as the job's pointer type, with deleteConcreteTrace; null stays null.
ConcreteTracePtr toTracePtr(std::unique_ptr<ConcreteTrace> trace);

// Which of a statistical query's runs is kept.
enum class RunTrace : uint8_t {
    NONE,
    FIRST,  // the first accepted run
    BEST,   // the best accepted run
};

// The run kept under the trace option: none for NONE, the first for SOME, the best for
// OPTIMAL; none for a value no enumerator names.
RunTrace runTraceOf(DiagnosticTrace option);

class TraceSelector
{
public:
    RunTrace kind;
    // The run kept so far; null while none is.
    std::unique_ptr<ConcreteTrace> kept;

    explicit TraceSelector(RunTrace kind = RunTrace::NONE) : kind(kind) {}

    // Whether the next run shall be recorded.
    bool wantsTrace() const;
    // t has fewer steps than the kept run (which must exist).
    bool isShorter(const ConcreteTrace& t) const;
    // Clock `clock` ends t lower than it ends the kept run (which must exist).
    bool isFaster(uint32_t clock, const ConcreteTrace& t) const;

    // An accepted run: kept when the kind asks for it (for BEST, when no run is kept yet or
    // this one is shorter, or faster by timeClock when the query's bound is on a clock);
    // otherwise, and for the run it replaces, deleted.
    void offer(std::unique_ptr<ConcreteTrace> run, std::optional<uint32_t> timeClock);
    // Hands the kept run over (for the job), leaving none kept.
    ConcreteTracePtr release();
};
