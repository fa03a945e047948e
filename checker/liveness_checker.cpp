// The nested depth-first search of E[] and A<> queries (and of each nested search of a
// leads-to check).
#include "checker/liveness_checker.h"

#include "checker/dfs_stack.h"
#include "checker/job_progress_filter.h"
#include "checker/liveness_delays.h"
#include "checker/liveness_detectors.h"
#include "checker/waiting_stack.h"
#include "model/expression.h"
#include "model/symbolic_state.h"
#include "pipeline/copy_filters.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/passed_list.h"

#include <cassert>
#include <initializer_list>

namespace checker {

namespace {
using SuccessorFilter = pipeline::Filter<pipeline::Successor, pipeline::Successor>;
}  // namespace

LivenessChecker::LivenessChecker(pipeline::FilterConfiguration& configuration)
{
    // Absent, or of another type, under its name: null.
    passedList = add(pipeline::stageAs<pipeline::PassedList>(configuration.create(pipeline::name::PASSED_LIST)));
    successorStage =
        add(pipeline::stageAs<SuccessorFilter>(configuration.create(pipeline::name::SUCCESSOR_FILTER_LIVENESS)));
    traceStage = add(pipeline::stageAs<SuccessorFilter>(configuration.create(pipeline::name::TRACESTORE_FILTER)));
    extrapolationStage =
        add(pipeline::stageAs<SuccessorFilter>(configuration.create(pipeline::name::EXTRAPOLATION_FILTER)));
    transitionStage = add(pipeline::stageAs<pipeline::Filter<SymbolicState, pipeline::Successor>>(
        configuration.create(pipeline::name::TRANSITION_FILTER_LIVENESS)));
    toState = add(pipeline::stageAs<pipeline::Filter<pipeline::Successor, SymbolicState>>(
        pipeline::SuccessorToSymbolicStateFilter::create(&configuration)));
    waitingStack = add(std::make_unique<WaitingStack>());
    restrictedDelay = add(std::make_unique<RestrictedDelayFilter>());
    convexDelay = add(std::make_unique<ConvexDelayFilter>());
    // The DFS stack is built around the passed list, so the list has to be created first.
    dfsStack = add(std::make_unique<DFSStack>(passedList));
    deadlockDetector = add(std::make_unique<DeadlockDetector>(&configuration));
    unboundednessDetector = add(std::make_unique<UnboundednessDetector>());
    fork = add(std::make_unique<pipeline::While<pipeline::Successor>>());
    progressStage = add(std::make_unique<JobProgressFilter<pipeline::Successor>>());
}

void LivenessChecker::setProperty(const char* key, const void* value)
{
    CompoundFilter::setProperty(key, value);
    if (key == pipeline::key::STOP) {
        // Arrives from the sink while put is still running; the loop there tests the flag only
        // once the current item has gone through the chain.
        stopped = true;
    } else if (const auto* formula = pipeline::received(pipeline::key::EXPRESSION, key, value)) {
        // Both delays received ψ through the forwarding above, so this choice only decides which
        // of them init wires in and put starts with.
        delayStage = (*formula)->convex ? static_cast<LivenessDelayFilter*>(convexDelay) : restrictedDelay;
    } else if (pipeline::TraceStore* store = nullptr; pipeline::receive(pipeline::key::TRACESTORE, key, value, store)) {
        traceWanted = store != nullptr;
    } else if (const auto* quiet = pipeline::received(pipeline::key::SILENT, key, value)) {
        silent = *quiet;
    }
}

void LivenessChecker::init()
{
    assert(passedList != nullptr && transitionStage != nullptr);
    // Must be the same stage as the first non-null one in the chain below, since put feeds the
    // taken items in here.
    entry = silent ? static_cast<pipeline::Sink<pipeline::Successor>*>(successorStage) : progressStage;
    // Init may run again with other settings; connections left from the last call would hand a
    // state to the same sinks twice.
    fork->disconnectAll();

    // A taken item: progress, successor, trace store, delay within ψ, extrapolation, fork.
    pipeline::Generator<pipeline::Successor>* last = nullptr;
    const std::initializer_list<SuccessorFilter*> chain = {silent ? nullptr : progressStage, successorStage,
                                                           traceWanted ? traceStage : nullptr, delayStage,
                                                           extrapolationStage};
    for (SuccessorFilter* stage : chain) {
        // Absent stages drop out and their neighbours are joined: when silent and without a trace
        // store, the chain is successor, delay, extrapolation, fork.
        if (stage == nullptr) continue;
        if (last != nullptr) last->connect(stage);
        last = stage;
    }
    if (last != nullptr) last->connect(fork);

    // A new state: passed list, the detectors, its transitions.
    fork->connect(passedList);
    fork->connect(deadlockDetector);
    fork->connect(unboundednessDetector);
    // Transitions come after the passed list and DFS stack, because put expects an item's state to
    // be on the path when it takes that item.
    fork->connect(toState);
    passedList->connect(dfsStack);
    dfsStack->connect(next);
    toState->connect(transitionStage);
    transitionStage->connect(waitingStack);
    unboundednessDetector->connect(next);
    deadlockDetector->connect(next);
    CompoundFilter::init();
}

bool LivenessChecker::put(pipeline::Successor* start)
{
    assert(delayStage != nullptr);
    stopped = false;
    // The start is a state already reached, with no transition to take, so it skips progress,
    // successor and trace store. If no part of it satisfies ψ, nothing becomes pending and the
    // search ends at once.
    delayStage->put(start);
    pipeline::Successor item;
    while (!stopped) {
        if (!waitingStack->take(item)) {
            // Every state left on the path has been explored to the end.
            while (!dfsStack->empty()) dfsStack->pop();
            return true;
        }
        // The states whose items are all taken are done.
        while (dfsStack->top() != item.state) dfsStack->pop();
        // The state on the path must stay unchanged for its other pending items and for finding
        // cycles, so the transition is applied to a clone.
        item.state = item.state->clone();
        // The answer is ignored: a dropped item only ends its own branch, while a run found ends
        // the search through the stop flag.
        entry->put(&item);
    }
    // Only a stopped search gets here; its path is dropped as a whole, since those states were not
    // explored to the end.
    dfsStack->clear();
    waitingStack->clear();
    return true;
}

void LivenessChecker::finish()
{
    dfsStack->clear();
    waitingStack->clear();
    passedList->clear();
}

}  // namespace checker
