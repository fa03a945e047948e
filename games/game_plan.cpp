// The game part of a search plan.
#include "games/game_plan.h"

namespace zarn {

checker::GamePlan planGameStages(const Options& options, std::optional<PropertyType> type, Extrapolation planned)
{
    checker::GamePlan plan;
    plan.conservativeBackward = options.statespaceConsumption != StatespaceConsumption::NONE;
    plan.compactStateSet = options.stateRepresentation == StateRepresentation::COMPACT_DBM;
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
