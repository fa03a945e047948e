// LeadsToChecker: p --> q (and scenario queries, rewritten into the same form) fails when
// some reachable p-state has a maximal run that keeps ¬q throughout. The model checker's
// reachability root, given p, explores the state space and hands every state where p holds
// (restricted to there) to an inner `LivenessChecker` looking for a run inside ¬q. Both share
// the trace store, so a counterexample runs from the initial state through the p-state into
// the ¬q run; the inner passed list is kept across the nested searches.
#pragma once

#include "checker/liveness_checker.h"
#include "pipeline/compound_filter.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/successor.h"
#include "pipeline/trace.h"

namespace checker {

class LeadsToChecker : public pipeline::CompoundFilter<pipeline::Successor, pipeline::trace_t>
{
public:
    // reach: the model checker's reachability root (not owned); the inner checker comes from
    // the registry's stages.
    LeadsToChecker(pipeline::Filter<pipeline::Successor, pipeline::Successor>* reach,
                   pipeline::FilterConfiguration& configuration);

    // "verifier:JOB" first gives reach the job's expression 0 (p) and no sup/inf records and
    // the inner checker expression 1 (¬q), a missing one reading as true; every key then
    // reaches reach and the inner checker.
    void setProperty(const char* key, const void* value) override;
    // Connects reach to the inner checker and the inner checker to this one's sink.
    void init() override;
    // The whole check, nested searches included; reach's answer.
    bool put(pipeline::Successor* initial) override;
    void finish() override;

private:
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* reach;
    LivenessChecker* inner;
};

}  // namespace checker
