// The sinks a search ends in. They record what was found and tell the root stage to stop by
// sending it "verifier:STOP" with a reason (an early end, not an interruption).
//
// StopSink and MinCostSink are written over the successor record: a record has `state`, a
// pooled state that the sink owns once it is put (released through pipeline::releaseState).
#pragma once

#include "pipeline/cost.h"
#include "pipeline/keys.h"
#include "pipeline/stage.h"
#include "pipeline/state_release.h"
#include "pipeline/trace.h"

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace checker {

// The stop reasons the sinks send.
extern const char stoppedByStopSink[];
extern const char stoppedByTraceStopSink[];

// Holds the last state that reached it and stops the root on each.
template <typename SuccessorT>
class StopSink : public pipeline::Sink<SuccessorT>
{
public:
    using State = std::remove_pointer_t<decltype(SuccessorT::state)>;
    using CostFunction = int32_t (*)(const State&);
    // "verifier:REACHEDSTATE" with the record's own state type: SymbolicState in a search.
    static constexpr pipeline::Key<State> REACHED_STATE{pipeline::key::REACHEDSTATE.name};

    // root is not owned; costFunction may be null (the cost then stays as it is).
    StopSink(pipeline::Connectable* root, CostFunction costFunction) : root(root), costFunction(costFunction) {}
    StopSink(const StopSink&) = delete;
    StopSink& operator=(const StopSink&) = delete;
    ~StopSink() override { hold(nullptr); }

    // A null item empties the sink and answers false. Otherwise holds the item's state,
    // sends "verifier:STOP" and then "verifier:REACHEDSTATE" with the state to the root.
    bool put(SuccessorT* item) override
    {
        if (item == nullptr) {
            hold(nullptr);
            return false;
        }
        hold(item->state);
        if (costFunction != nullptr) cost = costFunction(*state);
        pipeline::send(*root, pipeline::key::STOP, stoppedByStopSink);
        pipeline::send(*root, REACHED_STATE, state);
        return true;
    }

    State* getState() const { return state; }
    int32_t getCost() const { return cost; }

protected:
    // Releases the held state and holds s (which may be null).
    void hold(State* s)
    {
        if (state != nullptr) pipeline::releaseState(state);
        state = s;
    }

    State* state = nullptr;
    int32_t cost = 0;
    pipeline::Connectable* root;
    CostFunction costFunction;
};

// Keeps the cheapest state so far and tells the root the cost to prune above; never stops
// the search.
template <typename SuccessorT>
class MinCostSink : public StopSink<SuccessorT>
{
    using Base = StopSink<SuccessorT>;

public:
    MinCostSink(pipeline::Connectable* root, typename Base::CostFunction costFunction) : Base(root, costFunction)
    {
        assert(costFunction != nullptr);
        this->cost = pipeline::INFINITE_COST;
        pipeline::send(*root, pipeline::key::MINCOST, &this->cost);
    }

    // Keeps the state only when strictly cheaper than the one held, announcing its cost and
    // then the state ("verifier:REACHEDSTATE", which a root checking traces checks); releases
    // it otherwise. A null item (a withdrawn trace) empties the sink and announces infinity.
    bool put(SuccessorT* item) override
    {
        if (item == nullptr) {
            this->hold(nullptr);
            this->cost = pipeline::INFINITE_COST;
            pipeline::send(*this->root, pipeline::key::MINCOST, &this->cost);
            return false;
        }
        const int32_t c = this->costFunction(*item->state);
        if (c < this->cost) {
            this->cost = c;
            pipeline::send(*this->root, pipeline::key::MINCOST, &this->cost);
            this->hold(item->state);
            pipeline::send(*this->root, Base::REACHED_STATE, item->state);
        } else {
            pipeline::releaseState(item->state);
        }
        return true;
    }
};

// Ends a liveness search at the first run it reports.
class TraceStopSink : public pipeline::Sink<pipeline::trace_t>
{
public:
    explicit TraceStopSink(pipeline::Connectable* root) : root(root) {}
    bool put(pipeline::trace_t* item) override;

    pipeline::trace_t trace;  // both indices -1 until found
    bool found = false;

private:
    pipeline::Connectable* root;
};

// Records the verdict of a statistical engine.
class SimpleStop : public pipeline::Sink<bool>
{
public:
    bool put(bool* item) override;

    bool value = false;
};

}  // namespace checker
