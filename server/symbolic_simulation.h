// The two session elements of the successor pipeline behind "getSuccessors". The session
// assembles transition -> copy -> SourceFilter -> successor -> delay -> PrintTransitionSink
// from the model checker's registry (engine_session::successors). SourceFilter hands each
// successor on one zone at a time, with its record state announced as
// "verifier:RECORD_SOURCE", into which the successor filter records the part of the source
// that the transition is taken from; what is rejected downstream with a non-empty recorded
// part becomes an entry without destination. PrintTransitionSink turns what arrives into
// entries pairing the recorded source with the successor; when either holds several zones,
// each target zone is paired with each part of the source that leads into it.
#pragma once

#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "server/symbolic_successor.h"

class SourceFilter : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    // record is a pooled state of the system, given back when the filter goes; entries are
    // appended to list, which must outlive the filter.
    SourceFilter(pooled_state record, successor_list& list);

    // Takes over the successor's state (null is passed on). True when some zone of it was
    // accepted downstream.
    bool put(pipeline::Successor* x) override;

    SymbolicState& record_state() { return *record; }

    // The state put into the pipeline's head: the copy stage hands it to the last successor
    // of its batch, whose owner this filter then becomes. watched_taken tells whether that
    // happened, so that whoever put the state in knows after a failure whether it still owns it.
    void watch(const SymbolicState* state)
    {
        watched = state;
        taken = false;
    }
    bool watched_taken() const { return taken; }

private:
    pooled_state record;
    successor_list* list;
    const SymbolicState* watched = nullptr;
    bool taken = false;
};

class PrintTransitionSink : public pipeline::Sink<pipeline::Successor>
{
public:
    // Entries go to list; source is the filter whose record state holds the source part.
    PrintTransitionSink(successor_list& list, SourceFilter& source) : list(&list), source(&source) {}

    // Takes over the successor's state and appends its entries; always true.
    bool put(pipeline::Successor* x) override;

private:
    successor_list* list;
    SourceFilter* source;
};
