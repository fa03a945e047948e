// TraceStoreFilter ("tracestore-filter"): records a step for every successor that passes, and
// takes it back when the rest of the chain rejects the successor, so every state the search
// keeps has its own step and rejected successors leave none behind.
//
// Written over the successor record type (the registry makes it over pipeline::Successor): a
// record has `state` (a pointer to a state with an int32 `traceIndex`) and `transition`
// (whose `edges` is the interned edge array). Everything downstream runs inside `put`, so the
// step popped is always the one just pushed.
#pragma once

#include "pipeline/keys.h"
#include "pipeline/stage.h"
#include "pipeline/trace_store.h"

#include <memory>

namespace pipeline {

class FilterConfiguration;

template <typename SuccessorT>
class TraceStoreFilter : public AbstractFilter<SuccessorT, SuccessorT>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*) { return std::make_unique<TraceStoreFilter>(); }

    // "verifier:TRACESTORE" with a store sets it (not owned); null and other keys are ignored.
    void setProperty(const char* k, const void* value) override
    {
        if (auto* store = received(key::TRACESTORE, k, value)) traceStore = store;
    }

    bool put(SuccessorT* x) override
    {
        x->state->traceIndex = traceStore->put(x->transition.edges, x->state->traceIndex);
        if (this->next->put(x)) return true;
        traceStore->pop();
        return false;
    }

private:
    TraceStore* traceStore = nullptr;
};

}  // namespace pipeline
