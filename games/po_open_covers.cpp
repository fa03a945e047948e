// The search for a set that stands for another (by the index of the graph's sets under their
// discrete parts), and what a cover's verdict does to the sets it stands for.
#include "games/po_open_covers.h"

#include <cassert>
#include <utility>

#include "games/po_set_graph.h"
#include "games/po_state_storage.h"

namespace zarn {

void POOpenCovers::attach(std::shared_ptr<POZarnSetGraph> setGraph, std::shared_ptr<POZarnStateStorage> stateStorage,
                          uint32_t clocks)
{
    graph = std::move(setGraph);
    storage = std::move(stateStorage);
    dimension = clocks;
}

bool POOpenCovers::cover(POObservationSet* set)
{
    // A released set must not be covered again, and a set without groups would leave `shortest`
    // null in the AVOID search below.
    if (graph->isInitial(set) || (set->flags & SET_RELEASED) != 0 || set->groups.empty()) {
        return false;
    }
    POObservationSet* const found = find(set);
    if (found == nullptr) {
        return false;
    }
    graph->coverBy(set, found);
    return true;
}

POObservationSet* POOpenCovers::find(const POObservationSet* set) const
{
    if (objective == Objective::AVOID) {
        // A superset has every discrete part of the set: the shortest list of sets with one
        // of them holds every candidate.
        const std::vector<POObservationSet*>* shortest = nullptr;
        for (const POStateGroup& group : set->groups) {
            const auto* with = graph->setsWithPart(set->partition, storage->getHash(group.front()));
            // No set of this partition has the part, so none can hold the whole set and the search
            // ends at once.
            if (with == nullptr) {
                return nullptr;
            }
            // With lists of 40, 3 and 12 sets, only the 3 are compared.
            if (shortest == nullptr || with->size() < shortest->size()) {
                shortest = with;
            }
        }
        for (auto it = shortest->rbegin(); it != shortest->rend(); ++it) {
            POObservationSet* other = *it;
            // The cheap tests come before the exact zone comparison. A superset needs at least as
            // many groups and every mask bit of the set: masks 0110 for the set and 0100 for the
            // other leave 0010, so the other is skipped.
            if (other == set || graph->isLosing(other) || other->groupCount < set->groupCount ||
                (set->partMask & ~other->partMask) != 0) {
                continue;
            }
            if (within(set, other)) {
                return other;
            }
        }
        return nullptr;
    }
    // A subset's least discrete part is one of the set's parts.
    for (const POStateGroup& group : set->groups) {
        const auto* least = graph->setsByLeastPart(set->partition, storage->getHash(group.front()));
        // A missing list rules out only this part as the least one; the set's other parts still
        // have to be tried.
        if (least == nullptr) {
            continue;
        }
        for (auto it = least->rbegin(); it != least->rend(); ++it) {
            POObservationSet* other = *it;
            // The same tests with the roles swapped: a candidate of 5 groups cannot lie inside a
            // set of 3.
            if (other == set || graph->isWinning(other) || other->groupCount > set->groupCount ||
                (other->partMask & ~set->partMask) != 0) {
                continue;
            }
            if (within(other, set)) {
                return other;
            }
        }
    }
    return nullptr;
}

bool POOpenCovers::within(const POObservationSet* inner, const POObservationSet* outer) const
{
    for (const POStateGroup& group : inner->groups) {
        POStoredState* const first = group.front();
        const uint32_t hash = storage->getHash(first);
        const POStateGroup* pair = nullptr;
        for (const POStateGroup& other : outer->groups) {
            // Equal hashes may still belong to different discrete parts, so `sameDiscrete`
            // decides.
            if (storage->getHash(other.front()) == hash && storage->sameDiscrete(other.front(), first)) {
                pair = &other;
                break;
            }
        }
        // Whole federations are compared, not zone by zone: a zone 0 <= x <= 4 lies within the two
        // zones 0 <= x <= 2 and 2 <= x <= 4 together.
        if (pair == nullptr ||
            !storage->federation(group, dimension).isSubsetOf(storage->federation(*pair, dimension))) {
            return false;
        }
    }
    return true;
}

void POOpenCovers::release(POObservationSet* decided, std::vector<POObservationSet*>& explore,
                           std::vector<POObservationSet*>& settled)
{
    // Verdicts travel down chains of covers. When A stands for B and B for C, a won A under AVOID
    // makes B and then C won; a lost A only releases B, and C stays covered by B.
    std::vector<POObservationSet*> work{decided};
    while (!work.empty()) {
        POObservationSet* const cover = work.back();
        work.pop_back();
        const bool won = graph->isWinning(cover);
        const bool lost = graph->isLosing(cover);
        if (cover->covered.empty() || (!won && !lost)) {
            continue;
        }
        // The verdict that leaves a covered set open: lost for a superset, won for a subset.
        const bool against = objective == Objective::AVOID ? lost : won;
        std::vector<POObservationSet*> held;
        // Taking the list out first leaves the cover with none, so the loop does not depend on
        // what happens to `covered` meanwhile.
        held.swap(cover->covered);
        for (POObservationSet* set : held) {
            // A set whose `openCover` no longer names this cover is not settled by it.
            if (set->openCover != cover) {
                continue;
            }
            set->openCover = nullptr;
            set->flags &= ~SET_COVERED;
            if (against) {
                // The flag makes `cover` refuse the set from now on. It has no verdict yet, so it
                // does not join `work`.
                set->flags |= SET_RELEASED;
                explore.push_back(set);
                continue;
            }
            assert(!graph->isWinning(set) && !graph->isLosing(set));
            if (objective == Objective::AVOID) {
                // The verdict is recorded together with the cover it came from.
                graph->setWinning(set);
                graph->setWinningCover(set, cover);
            } else {
                graph->setLosing(set);
                graph->setLosingCover(set, cover);
            }
            settled.push_back(set);
            work.push_back(set);
        }
    }
}

}  // namespace zarn
