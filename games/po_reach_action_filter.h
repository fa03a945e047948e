// zarn::POActionFilterD: the action filter for reachability objectives. It explores an entry
// exactly as zarn::POActionFilter does and also keeps the quiet region: the part of the
// entry's zone from which waiting may end at a standstill, no move forced on either player.
// When the entry cannot wait beyond itself inside its observation while part of it is quiet,
// the actions that are poor choices there (never handled for the entry, or whose region is
// unbounded or only partly quiet) are reported as a restriction: a successor pair whose list
// begins with RESTRICT_ACTIONS, the first in the entry's partition (back to the entry queue),
// the second in the partition + 1 (out to the set builder). Their states carry an empty zone.
#pragma once

#include "games/po_action_filter.h"

namespace zarn {

class POActionFilterD : public POActionFilter
{
public:
    static std::unique_ptr<POActionFilter> create(pipeline::FilterConfiguration& configuration);
    using POActionFilter::POActionFilter;

protected:
    void uncontrollableSuccessor(pipeline::Successor& successor) override;
    void timeBlocked() override;
    void afterStay(bool stayEmpty) override;
    void afterDelaySuccessors() override;
    void entryDone() override;

private:
    void startQuiet();
    // Takes the past of zone out of the quiet region: waiting from there ends in zone.
    void removeBefore(dbm::fed_t zone);
    // delayed: the delay step ran (its zone is at hand).
    void restrictionStep(bool delayed);

    dbm::fed_t* quietRegion = nullptr;  // one of the entry's regions
    bool trackQuiet = true;
    bool restrictionDue = false;
};

}  // namespace zarn
