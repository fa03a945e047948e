// The game part of a search plan: the factories of the game stages and the substituted
// extrapolation.
#include "games/game_plan.h"

#include "games/backward_filter.h"
#include "games/storage_state_set.h"
#include "games/waiting_list.h"

namespace zarn {

namespace {

// The waiting lists of each search priority: the graph-aware list and the set list.
struct PriorityLists
{
    PriorityOrder priority;
    checker::GamePlan::Factory game;
    checker::GamePlan::Factory sets;
};

const PriorityLists PRIORITY_LISTS[] = {
    {PriorityOrder::AUTOMATIC, &SingleWaitingList::create, &SingleSetWaitingList::create},
    {PriorityOrder::MIXED, &SingleWaitingList::createMixed, &SingleSetWaitingList::createMixed},
    {PriorityOrder::FORWARD_FIRST, &DoubleWaitingList::createForwardFirst, &DoubleSetWaitingList::createForwardFirst},
    {PriorityOrder::BACKWARD_FIRST, &DoubleWaitingList::createBackwardFirst,
     &DoubleSetWaitingList::createBackwardFirst},
    {PriorityOrder::ALTERNATE, &AlternateWaitingList::create, &AlternateSetWaitingList::create},
};

// Leaves both lists null for a value outside the priorities.
void planWaitingLists(PriorityOrder priority, checker::GamePlan& plan)
{
    for (const PriorityLists& lists : PRIORITY_LISTS) {
        if (lists.priority != priority) continue;
        plan.waitingList = lists.game;
        plan.setWaitingList = lists.sets;
        return;
    }
}

}  // namespace

checker::GamePlan planGameStages(const Options& options, std::optional<PropertyType> type, Extrapolation planned)
{
    checker::GamePlan plan;
    // Conservative backward stages keep what a node is known to win or lose; otherwise both
    // objectives propagate every result again.
    const bool conservative = options.statespaceConsumption != StatespaceConsumption::NONE;
    plan.untilBackward =
        conservative ? &BackPropagationFilter<true, false>::create : &BackPropagationFilter<true, true>::create;
    plan.weakBackward =
        conservative ? &BackPropagationFilter<false, true>::create : &BackPropagationFilter<true, true>::create;
    plan.stateSet =
        options.stateRepresentation == StateRepresentation::COMPACT_DBM ? &makeCompactStateSet : &makeStateSet;
    planWaitingLists(options.priorityOrder, plan);
    if (!type.has_value() || planned == Extrapolation::NONE) return plan;
    if (query::isPartiallyObservableGame(*type)) {
        // The exploration of an observation set tells whether time can pass beyond a zone by
        // comparing the delayed zone with the zone itself; an extrapolation that frees a clock
        // where no location reads it adds valuations below the zone and so hides every such
        // end. Partially observable games keep the per-clock maximal constants.
        plan.substitutedExtrapolation = Extrapolation::DIFFERENCE;
    } else if (query::playsOnGameGraph(*type) && options.extrapolation == Extrapolation::LOWER_UPPER) {
        // Lower/upper extrapolation keeps only a simulation of the zone (it may add valuations
        // with fewer moves of either player), not the bisimulation that winning sets need: the
        // games on the game graph take the location's maximal constants, which the automatic
        // choice gives them anyway, and are answered as exact.
        plan.substitutedExtrapolation = Extrapolation::LOCATION_BASED;
    }
    return plan;
}

}  // namespace zarn
