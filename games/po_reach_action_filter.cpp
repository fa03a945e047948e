// The action filter for reachability objectives: the quiet region of an entry and the
// restriction it leads to. The quiet region starts as the entry's zone and loses the past of
// every uncontrollable transition's enabling zone (unless that zone is unbounded while time
// can pass), the past of the time-locks where a controllable move is forced (waiting ends in
// that move, whatever the controller committed to; a loop of such moves inside the
// observation is the loop finder's to catch) and, when waiting leaves the observation at once,
// the past of every border; once empty it is no longer tracked for the entry.
#include "games/po_reach_action_filter.h"

#include <utility>

#include "model/symbolic_state.h"
#include "model/system.h"

namespace zarn {

std::unique_ptr<POActionFilter> POActionFilterD::create(pipeline::FilterConfiguration& configuration)
{
    return std::make_unique<POActionFilterD>(configuration);
}

void POActionFilterD::startQuiet()
{
    if (quietRegion == nullptr) {
        quietRegion = keepRegion(reference->zone);
    }
}

void POActionFilterD::removeBefore(dbm::fed_t zone)
{
    zone.past();
    if (quietRegion == nullptr || !quietRegion->intersects(zone)) {
        return;
    }
    quietRegion->subtractFed(zone);
    if (quietRegion->isEmpty()) {
        trackQuiet = false;
        quietRegion = nullptr;
    }
}

void POActionFilterD::uncontrollableSuccessor(pipeline::Successor& successor)
{
    if (!trackQuiet) {
        return;
    }
    dbm::fed_t enabled = steppedBack(successor);
    const bool canWait = !reference->hasUrgentOrCommitted() && !reference->urgentSyncEnabled();
    if (enabled.isUnbounded() && canWait) {
        return;
    }
    // Where time can still pass, or stops by the invariant of another process or by another
    // process's urgency, the environment need not move: only where its own location stops
    // time, or where it synchronises urgently, must it.
    enabled.intersectFed(lockedFor(successor.transition));
    if (enabled.isEmpty()) {
        return;
    }
    startQuiet();
    removeBefore(std::move(enabled));
}

void POActionFilterD::timeBlocked()
{
    if (!trackQuiet) {
        return;
    }
    startQuiet();
    removeBefore(forcedAtLocks());
    if (trackQuiet) {
        restrictionStep(false);
    }
}

void POActionFilterD::afterStay(bool stayEmpty)
{
    restrictionDue = false;
    if (!stayEmpty || !trackQuiet) {
        return;
    }
    startQuiet();
    removeBefore(forcedAtLocks());
    forEachBorder([&](const POPart& border) { removeBefore(border.zone); });
    restrictionDue = trackQuiet;
}

void POActionFilterD::afterDelaySuccessors()
{
    if (restrictionDue) {
        restrictionStep(true);
    }
}

void POActionFilterD::entryDone()
{
    // The quiet region's federation went with the entry's regions.
    trackQuiet = true;
    quietRegion = nullptr;
    restrictionDue = false;
}

void POActionFilterD::restrictionStep(bool delayed)
{
    const dbm::fed_t quiet = quietRegion != nullptr ? *quietRegion : dbm::fed_t(reference->zone.getDimension());
    // Whether waiting for the action may last for ever: its region holds every later instant,
    // so where time passes it is asked of what the delay reaches within the invariants.
    auto endless = [&](const dbm::fed_t& region) {
        if (!delayed) {
            return region.isUnbounded();
        }
        dbm::fed_t reached = region;
        reached.intersectFed(simpleDelayFilter->reached());
        return reached.isUnbounded();
    };
    // A region only partly quiet leaves the controller waiting where the environment moves.
    auto partlyQuiet = [&](const dbm::fed_t& region) {
        if (!region.intersects(quiet)) {
            return false;
        }
        dbm::fed_t outside = region;
        outside.subtractFed(quiet);
        return !outside.isEmpty();
    };
    POActionList poor;
    if (!complementMode()) {
        for (int32_t a : pending) {
            const auto i = static_cast<size_t>(a);
            if (listed[i] == 0) {
                poor.push_front(a);
            } else if (regions[i] != nullptr && (endless(*regions[i]) || partlyQuiet(*regions[i]))) {
                poor.push_back(a);
            }
        }
    } else {
        poor = pending;
        for (auto it = listedActions.rbegin(); it != listedActions.rend(); ++it) {
            const dbm::fed_t* region = regions[static_cast<size_t>(*it)];
            if (region == nullptr || (!endless(*region) && !partlyQuiet(*region))) {
                poor.push_back(*it);
            }
        }
    }
    if (poor.empty()) {
        return;
    }
    poor.push_front(RESTRICT_ACTIONS);
    // The first stays in the entry's observation (the entry queue drops the actions), the
    // second leaves it for the set builder; their zones are not read.
    const auto partition = static_cast<uint32_t>(reference->poCounter);
    for (uint32_t p : {partition, partition + 1u}) {
        SymbolicState* marker = reference->cloneDiscrete();
        marker->poCounter = static_cast<int32_t>(p);
        marker->zone = dbm::fed_t(reference->zone.getDimension());
        send(marker, poor);
    }
}

}  // namespace zarn
