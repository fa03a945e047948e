// Recording a concrete run step by step, and choosing the run a statistical query keeps.
#include "concrete/concrete_trace.h"

#include "pipeline/trace.h"

#include <cassert>
#include <utility>

// Turns the reports of one run into steps, and decides which finished run a query keeps. Delays
// add up and a transition opens a step, but the step is appended only at the next state or end
// report, the first to carry the state it led to. A run must therefore be ended before it is
// offered, or its last step is missing from the length and end state that the selector compares.
ConcreteTrace::ConcreteTrace(const ConcreteState& initial)
    : pendingTransition(pipeline::emptyTransition()), initial(initial)
{
}

void ConcreteTrace::recordState(const ConcreteState& state, const std::vector<double>*, double)
{
    commitStep(state);
}

void ConcreteTrace::recordDelay(const ConcreteState&, uint64_t, double delay)
{
    pendingDelay += delay;
}

void ConcreteTrace::recordTransition(const Edge* const* edges, const ConcreteState&)
{
    // Interning only reads the edge pointers.
    pendingTransition = Transition::intern(Transition(const_cast<Edge* const*>(edges)));
    pending = true;
}

void ConcreteTrace::recordEnd(const ConcreteState& state)
{
    if (pendingDelay > 0) {
        pending = true;
    }
    commitStep(state);
}

void ConcreteTrace::commitStep(const ConcreteState& state)
{
    // Returning here leaves pendingDelay as it is, so delays of 1.5 and 2 with only a state report
    // between them become one step of 3.5.
    if (!pending) {
        return;
    }
    steps.emplace_back(pendingDelay, pendingTransition, state);
    pendingDelay = 0.0;
    pending = false;
    pendingTransition = Transition(pipeline::emptyTransition());
}

const ConcreteState& ConcreteTrace::lastState() const
{
    return steps.empty() ? initial : steps.back().state;
}

void deleteConcreteTrace(ConcreteTrace* trace)
{
    delete trace;
}

ConcreteTracePtr toTracePtr(std::unique_ptr<ConcreteTrace> trace)
{
    return ConcreteTracePtr(trace.release(), deleteConcreteTrace);
}

RunTrace runTraceOf(DiagnosticTrace option)
{
    switch (option) {
    case DiagnosticTrace::NONE: return RunTrace::NONE;
    case DiagnosticTrace::SOME: return RunTrace::FIRST;
    case DiagnosticTrace::OPTIMAL: return RunTrace::BEST;
    }
    return RunTrace::NONE;
}

bool TraceSelector::wantsTrace() const
{
    switch (kind) {
    case RunTrace::NONE: return false;
    case RunTrace::FIRST: return kept == nullptr;
    case RunTrace::BEST: return true;
    }
    return false;
}

bool TraceSelector::isShorter(const ConcreteTrace& t) const
{
    assert(kept != nullptr);
    return t.size() < kept->size();
}

bool TraceSelector::isFaster(uint32_t clock, const ConcreteTrace& t) const
{
    assert(kept != nullptr);
    const auto [ours, ourCount] = t.lastState().getClockValuesConst();
    const auto [theirs, theirCount] = kept->lastState().getClockValuesConst();
    // A tie, or a clock index beyond either state's values, counts as not faster, so the earlier
    // run stays.
    return clock < ourCount && clock < theirCount && ours[clock] < theirs[clock];
}

void TraceSelector::offer(std::unique_ptr<ConcreteTrace> run, std::optional<uint32_t> timeClock)
{
    if (run == nullptr) {
        return;
    }
    bool keep = false;
    if (kind == RunTrace::FIRST || kind == RunTrace::BEST) {
        keep = kept == nullptr;
    }
    // Reaching this with BEST means a run is already kept, which both comparisons assert.
    if (!keep && kind == RunTrace::BEST) {
        keep = timeClock ? isFaster(*timeClock, *run) : isShorter(*run);
    }
    if (keep) {
        kept = std::move(run);
    }
}

ConcreteTracePtr TraceSelector::release()
{
    // The move leaves kept null, so a FIRST selector would want a trace again afterwards.
    return toTracePtr(std::move(kept));
}
