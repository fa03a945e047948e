// ZarnTestingFilter: the solver of E<> control: queries (testing games). It runs the wrapped
// reachability or safety solver; when the controller cannot win alone, it explores the whole
// graph and solves the game again with the opponent cooperating (every edge counts as
// controllable). With a strategy, the moves of the game against the opponent go to the
// strategy's first table and the cooperative ones to the second.
//
// The wrapped solver is this filter's only element and is not connected downstream: the
// verdict reaches the sink from here, at most once.
#pragma once

#include <memory>

#include "pipeline/compound_filter.h"

class SymbolicState;

namespace zarn {

class Strategy;
class ZarnFilter;
class ZarnStateSet;

class ZarnTestingFilter : public pipeline::CompoundFilter<SymbolicState, int>
{
public:
    // The graph must be owned by a shared pointer (std::bad_weak_ptr otherwise).
    ZarnTestingFilter(ZarnStateSet* graph, std::unique_ptr<ZarnFilter> inner);

    // inner: from ZarnFilter::createReach or ZarnFilter::createSafety.
    static std::unique_ptr<ZarnTestingFilter> create(ZarnStateSet* graph, std::unique_ptr<ZarnFilter> inner);

    // Keeps "verifier:STOP", the strategy and the explore-all flag, then forwards every key
    // to the wrapped solver.
    void setProperty(const char* key, const void* value) override;
    // True when the controller wins, alone or with the opponent's help.
    bool put(SymbolicState* initial) override;

    bool stopped = false;

private:
    bool report();

    bool forceExploreAll = false;
    std::shared_ptr<ZarnStateSet> graph;
    Strategy* strategy = nullptr;
    ZarnFilter* const inner;
};

}  // namespace zarn
