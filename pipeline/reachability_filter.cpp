// The reachability search: wiring, the reuse phase, the main loop, the trace check of
// approximate results, the reached-state dump and the sup/inf final elements.
#include "pipeline/reachability_filter.h"

#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/system_clock_accessor.h"
#include "pipeline/abstract_job.h"
#include "pipeline/copy_filters.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/passed_waiting_list.h"
#include "pipeline/state_hold.h"
#include "pipeline/trace_replay.h"
#include "pipeline/trace_store.h"
#include "query/property_type.h"

#include <cstdlib>
#include <iostream>

namespace pipeline {

namespace {

// Wires a chain of optional stages and drives states round it until the waiting ones run out or a
// stop arrives. Data runs in a loop: a waiting state enters at entry, its successors pass the
// chain into the passed/waiting list, and the loop in put takes the next one from there. Control
// comes back through setProperty, which sets stopped and reachedState while put is still running.
// The system, job and trace store must be set before init, because init picks the final element
// and the tracing stage from them.
const char dumpVariable[] = "TOLMAR_DUMP_STATE";

bool dumping()
{
    // Only the presence of the variable counts, so one set to an empty text turns the dumps on
    // too.
    return std::getenv(dumpVariable) != nullptr;
}

// Connects the present stages of a chain of one item type in order; answers the last.
template <typename T>
Filter<T, T>* chain(std::initializer_list<Filter<T, T>*> stages)
{
    // Absent stages are skipped, so their neighbours are joined directly: for {A, null, C}, A is
    // connected to C and C is returned. With no stage present the result is null, and the returned
    // stage still has to be connected by the caller.
    Filter<T, T>* previous = nullptr;
    for (Filter<T, T>* stage : stages) {
        if (stage == nullptr) continue;
        if (previous != nullptr) previous->connect(stage);
        previous = stage;
    }
    return previous;
}

template <typename T>
Filter<T, T>* firstOf(std::initializer_list<Filter<T, T>*> stages)
{
    for (Filter<T, T>* stage : stages) {
        if (stage != nullptr) return stage;
    }
    return nullptr;
}

}  // namespace

void SupInfFilter::setProperty(const char* k, const void* value)
{
    if (auto* given = received(key::JOB, k, value)) {
        job = given->shared_from_this();
    } else {
        receive(key::SUP_FEEDBACK, k, value, records);
    }
}

bool SupInfFilter::put(Successor* x)
{
    // A run-time error of an expression gives the state back to its pool.
    StateHold hold(x->state);
    SymbolicEvalContext context(x->state);
    // Expression 0 is the condition, and a state that fails it moves no bound.
    if (job->getCompiled(0)->evaluate(context) == 0) {
        return hold.drop();
    }
    const size_t n = job->compiledCount();
    // With no value expressions there are no records to read, so the condition alone decides. The
    // hold lets go before put because the receiver owns the state from then on, and a second
    // release would follow if put threw.
    if (n <= 1) {
        hold.handOver();
        return next->put(x);
    }
    bool all = true;
    // The loop runs through every record even after one is found open, since each value may still
    // improve its own bound. For sup with bounds [3, 10], a value of 7 raises lower to 7 and
    // leaves the record open; a later 10 makes both bounds 10 and closes it. The comparison
    // includes equality so that a value equal to the starting bound still sets found.
    for (size_t i = 1; i < n; ++i) {
        SupInfRecord& r = records[i - 1];
        const int32_t v = job->getCompiled(i)->evaluate(context);
        if (sup ? v >= r.lower : v <= r.upper) {
            (sup ? r.lower : r.upper) = v;
            r.found = true;
        }
        all = all && r.upper == r.lower;
    }
    if (all) {
        hold.handOver();
        return next->put(x);
    }
    return hold.drop();
}

std::unique_ptr<Connectable> ReachabilityFilter::create(FilterConfiguration* configuration)
{
    return std::make_unique<ReachabilityFilter>(*configuration);
}

ReachabilityFilter::ReachabilityFilter(FilterConfiguration& configuration) : configuration(&configuration)
{
    using SS = Filter<SymbolicState, SymbolicState>;
    using SR = Filter<Successor, Successor>;
    // A stage that comes back null is left out when init wires the chain, so the order of creation
    // here does not fix the order of the pipeline.
    progress = add(stageAs<SS>(configuration.create(name::PROGRESS_FILTER)));
    transition = add(stageAs<Filter<SymbolicState, Successor>>(configuration.create(name::TRANSITION_FILTER)));
    copy = add(stageAs<SR>(configuration.create(name::COPY_FILTER)));
    successor = add(stageAs<SR>(configuration.create(name::SUCCESSOR_FILTER)));
    sorting = add(stageAs<SR>(configuration.create(name::SORTING_FILTER)));
    traceStoreFilter = add(stageAs<SR>(configuration.create(name::TRACESTORE_FILTER)));
    delay = add(stageAs<SR>(configuration.create(name::DELAY_FILTER)));
    canonize = add(stageAs<SR>(configuration.create(name::CANONIZE_FILTER)));
    symmetry = add(stageAs<SR>(configuration.create(name::SYMMETRY_FILTER)));
    extrapolation = add(stageAs<SR>(configuration.create(name::EXTRAPOLATION_FILTER)));
    passedWaitingList = add(stageAs<PassedWaitingList>(configuration.create(name::PASSED_WAITING_LIST)));
    query = add(stageAs<SR>(configuration.create(name::QUERY_FILTER)));
    expansion = add(stageAs<Filter<SymbolicState, Successor>>(configuration.create(name::EXPANSION_FILTER)));
    sup = add(std::make_unique<ReachabilitySup>());
    inf = add(std::make_unique<ReachabilityInf>());
    observable = add(std::make_unique<ObservableFilter<SymbolicState>>());
    // The sorting stage is known here only as a filter, so its observer side is reached by a
    // dynamic cast; without a sorting stage the cast gives null.
    observable->setObserver(dynamic_cast<ObservableFilter<SymbolicState>::Observer*>(sorting));
}

ReachabilityFilter::~ReachabilityFilter() = default;

void ReachabilityFilter::setProperty(const char* k, const void* value)
{
    const char* reason = nullptr;
    StrategyInterface* given = nullptr;
    if (receive(key::STOP, k, value, reason)) {
        // The reason may be null, which is why stopping is kept in a flag of its own and not read
        // from the text.
        stopReason = reason != nullptr ? reason : "";
        stopped = true;
    } else if (auto* formula = received(key::EXPRESSION, k, value)) {
        expression = *formula;
    } else if (receive(key::REACHEDSTATE, k, value, reachedState)) {
        if (reachedState != nullptr && dumping()) dumpReachedState(*reachedState);
    } else if (const auto* cost = received(key::MINCOST, k, value)) {
        if (dumping()) std::cerr << "cost=" << *cost << std::endl;
    } else if (auto* model = received(key::SYSTEM, k, value)) {
        system = model->shared_from_this();
    } else if (k == key::CHECKTRACE) {
        checkTrace = true;
    } else if (receive(key::TRACESTORE, k, value, traceStore)) {
        tracing = traceStore != nullptr;
    } else if (auto* running = received(key::JOB, k, value)) {
        job = running->shared_from_this();
        supQuery = job->query.type == PT_SUP;
        infQuery = job->query.type == PT_INF;
    } else if (receive(key::STRATEGY, k, value, given)) {
        if (given != strategy) {
            strategy = given;
            // The list is told only when the strategy differs from the stored one; setting the
            // same strategy again skips this call.
            if (passedWaitingList != nullptr) passedWaitingList->setProperty(k, value);
        }
    }
    // Keys handled above are passed on to the base class as well, not only the unknown ones.
    CompoundFilter::setProperty(k, value);
}

void ReachabilityFilter::init()
{
    // The observable filter stands in front only when states are sorted.
    entry = sorting != nullptr ? firstOf<SymbolicState>({observable, progress}) : progress;
    Filter<SymbolicState, SymbolicState>* lastState = chain<SymbolicState>({observable, progress});
    if (entry == nullptr) entry = transition;
    if (lastState != nullptr && transition != nullptr) lastState->connect(transition);
    // This list and the one given to chain below must name the same stages in the same order, or
    // the transition stage would enter the chain at the wrong place.
    Filter<Successor, Successor>* afterTransition = firstOf<Successor>(
        {copy, successor, sorting, tracing ? traceStoreFilter : nullptr, delay, canonize, symmetry, extrapolation});
    if (transition != nullptr && afterTransition != nullptr) transition->connect(afterTransition);
    Filter<Successor, Successor>* last = chain<Successor>(
        {copy, successor, sorting, tracing ? traceStoreFilter : nullptr, delay, canonize, symmetry, extrapolation});
    if (last != nullptr) last->connect(passedWaitingList);

    // Sup takes precedence over inf, and the query stage serves everything else. The chosen
    // element is connected to next at once, so the root's own sink must be connected before init.
    Filter<Successor, Successor>* final = supQuery   ? sup
                                          : infQuery ? static_cast<Filter<Successor, Successor>*>(inf)
                                                     : query;
    if (final != nullptr) {
        passedWaitingList->connect(final);
        final->connect(next);
        if (expansion != nullptr) expansion->connect(final);
    } else {
        passedWaitingList->connect(next);
    }
    reusing = final != nullptr ? expansion : nullptr;
    CompoundFilter::init();
}

bool ReachabilityFilter::put(Successor* initial)
{
    // A stop left from an earlier put would otherwise end this search before its first state.
    stopReason.clear();
    stopped = false;

    // Reuse phase: states already in the list are offered to the final element before any new
    // search. Each is restored into a fresh pooled state before its reference is released, and
    // goes straight back to the pool when no expansion stage is fed.
    std::unique_ptr<Source<SymbolicStateReference*>> stored = passedWaitingList->enumerate();
    if (stored != nullptr) {
        SymbolicStateReference* reference = nullptr;
        while (stored->take(reference)) {
            SymbolicState* state = SymbolicState::allocate(*system);
            reference->restore(*state);
            reference->release(false);
            if (reusing != nullptr) {
                reusing->put(state);
            } else {
                state->release();
            }
            // A stop ends the reuse unless the trace check withdraws it, in which case stopped is
            // false again and the next stored state is tried.
            if (stopped && !(checkTrace && checkReachedTrace())) break;
        }
        if (stopped) {
            // put has taken over the initial state, so it must be given back when the search
            // proper never starts.
            initial->state->release();
            return true;
        }
    }

    initial->state->storeMark = 1;
    // The initial state has no transition to apply, so it joins at delay. Going through a sorting
    // stage would leave it buffered, because that stage passes items on only after an expansion.
    delay->put(initial);

    SymbolicStateReference* reference = nullptr;
    // The flag is tested before take, so a stop raised by the last expansion leaves the remaining
    // states in the list.
    while (!stopped && passedWaitingList->take(reference)) {
        // Restoring a large zone closes it, which an interrupt can abandon.
        StateHold state(SymbolicState::allocate(*system));
        reference->restore(*state.get());
        reference->release(state.get()->storeMark == 0);
        try {
            entry->put(state.handOver());
        } catch (...) {
            abandonExpansion();
            throw;
        }
        // A stopping sink stops at the state it reached; a cheapest-state sink goes on and
        // only names it.
        if (checkTrace && reachedState != nullptr) checkReachedTrace();
    }
    return true;
}

void ReachabilityFilter::abandonExpansion()
{
    // Until the last successor takes it over, the state being expanded is this filter's.
    if (auto* lazy = dynamic_cast<LazyCopyFilter*>(copy)) {
        if (SymbolicState* source = lazy->abandonBatch()) source->release();
    }
}

bool ReachabilityFilter::checkReachedTrace()
{
    // A stop without a reached state has no trace to replay, so it stands.
    if (reachedState == nullptr) return false;
    SymbolicState* initialState = system->createInitialState();
    PathList saved;
    PathList rescued;
    bool withdrawn = false;
    try {
        std::shared_ptr<Trace> trace = traceStore->createTrace(reachedState->traceIndex);
        std::shared_ptr<Path> found = findSuccessor(*configuration, *initialState, trace, expression, &saved, &rescued);
        // The stop is withdrawn only if the replay found no path and also saved states to put in
        // place of the reached one. A failed replay with nothing saved leaves the stop in force.
        if (found == nullptr && !saved.empty()) {
            passedWaitingList->removeState(reachedState);
            for (const std::shared_ptr<Path>& path : saved) passedWaitingList->insertState(path->state);
            for (const std::shared_ptr<Path>& path : rescued) passedWaitingList->removeState(path->state);
            stopReason.clear();
            stopped = false;
            // The stop sink forgets the state it holds.
            next->put(nullptr);
            withdrawn = true;
        }
    } catch (...) {
        // The pointer is cleared on both ways out, so that a later check cannot replay a state
        // reported earlier.
        reachedState = nullptr;
        initialState->release();
        throw;
    }
    reachedState = nullptr;
    initialState->release();
    return withdrawn;
}

void ReachabilityFilter::dumpReachedState(const SymbolicState& state) const
{
    std::cerr << "Reached:" << std::endl;
    state.printDiscrete(std::cerr);
    std::cerr << std::flush;
    // The accessor takes a non-const state, hence the cast; it is used here only to print the
    // zone.
    SystemClockAccessor clocks(*state.system, const_cast<SymbolicState*>(&state));
    std::cerr << state.zone.toString(clocks) << std::endl;
}

}  // namespace pipeline
