// The plan of a symbolic search: optimality criterion, cost functions, extrapolation bounds
// and kind, decided without writing anything.
#include "checker/search_plan.h"

#include "checker/model_checker.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "query/property_type.h"

namespace checker {

namespace {
constexpr const char* NO_CRITERION_MESSAGE =
    "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion";
constexpr const char* DIFFERENCE_CONSTRAINTS_MESSAGE =
    "$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints";

}  // namespace

// Compares the lower, upper and difference bounds by value, so bounds from separate computations
// count as the same when their contents agree.
bool sameBounds(const ExtrapolationInfo& a, const ExtrapolationInfo& b)
{
    return a.lower == b.lower && a.upper == b.upper && a.differences == b.differences;
}

bool operator==(const GamePlan& a, const GamePlan& b)
{
    return a.untilBackward == b.untilBackward && a.weakBackward == b.weakBackward && a.stateSet == b.stateSet &&
           a.waitingList == b.waitingList && a.setWaitingList == b.setWaitingList &&
           a.substitutedExtrapolation == b.substitutedExtrapolation;
}

// Two plans are equal only when every field compared here agrees. The cost functions are compared
// by address, not by what they compute. A field added to the plan must be added here too, or plans
// that differ only in it will pass as equal.
bool operator==(const SearchPlan& a, const SearchPlan& b)
{
    return a.criterion == b.criterion && a.distanceVariable == b.distanceVariable && a.depthCounter == b.depthCounter &&
           a.stopCost == b.stopCost && a.pruningCost == b.pruningCost && a.stateCost == b.stateCost &&
           sameBounds(a.bounds, b.bounds) && a.differenceConstraints == b.differenceConstraints &&
           a.allowLU == b.allowLU && a.extrapolation == b.extrapolation && a.extrapolateLU == b.extrapolateLU &&
           a.reuseStatespace == b.reuseStatespace && a.game == b.game;
}

// The order of the tests matters: without a job the answer is true before `allowLU`, the system's
// features or difference constraints are looked at. With a job, any one obstacle rules the
// lower/upper bounds out, and the query must also be a path formula.
bool canUseLU(const System& system, const AbstractJob* job, bool allowLU, bool hasDifferenceConstraints)
{
    if (job == nullptr) return true;
    if (job->query.formula.containsDeadlock()) return false;
    if (system.features().lowerUpperInexact() || system.features().copiesClocks) return false;
    if (!allowLU || hasDifferenceConstraints) return false;
    return query::isPathFormula(job->query.type);
}

SearchPlan planSearch(const SearchRequest& request)
{
    const Options& options = request.options;
    SearchPlan plan;
    plan.allowLU = request.allowLU;
    plan.reuseStatespace = request.reuseStatespace;

    plan.criterion = options.optimalityCriterion;
    switch (options.searchOrder) {
    case SearchOrder::BREADTH_FIRST:
    case SearchOrder::DEPTH_FIRST:
    case SearchOrder::RANDOM_DEPTH_FIRST:
        // These orders need no cost to rank states, so the criterion survives only for an optimal
        // trace. Breadth first with FASTEST and another trace setting ends with NONE: no cost
        // function is set below, and the difference constraint check cannot throw.
        if (options.diagnosticTrace != DiagnosticTrace::OPTIMAL) plan.criterion = OptimalityCriterion::NONE;
        break;
    case SearchOrder::OPTIMAL_FIRST:
    case SearchOrder::RANDOM_OPTIMAL_DEPTH_FIRST:
        if (plan.criterion == OptimalityCriterion::NONE) throw LogicError(NO_CRITERION_MESSAGE);
        break;
    case SearchOrder::DISTANCE_GUIDED: plan.distanceVariable = true; break;
    }
    if (plan.criterion == OptimalityCriterion::FASTEST) {
        plan.stopCost = plan.pruningCost = &pipeline::timeLowerBound;
    } else if (plan.criterion == OptimalityCriterion::SHORTEST) {
        plan.depthCounter = true;
        plan.stopCost = plan.pruningCost = plan.stateCost = &depthCost;
    }

    plan.bounds = request.bounds;
    // Either source is enough: a model without differences still gets them from a query whose
    // bounds hold some.
    plan.differenceConstraints = request.modelDifferences || !plan.bounds.differences.empty();

    const Extrapolation requested = options.extrapolation;
    plan.extrapolation = requested;
    if (plan.differenceConstraints) {
        // Tests the criterion left after the switch, not the option itself.
        if (plan.criterion == OptimalityCriterion::FASTEST || plan.criterion == OptimalityCriterion::SLOWEST) {
            throw LogicError(DIFFERENCE_CONSTRAINTS_MESSAGE);
        }
        if (requested == Extrapolation::AUTOMATIC) plan.extrapolation = Extrapolation::DIFFERENCE;
    } else if (requested == Extrapolation::AUTOMATIC) {
        // The last argument can be false because this branch is reached only without difference
        // constraints.
        plan.extrapolation = canUseLU(request.system, request.job, plan.allowLU, false) ? Extrapolation::LOWER_UPPER
                                                                                        : Extrapolation::LOCATION_BASED;
    }
    // Follows the requested kind, not the one resolved above: AUTOMATIC with difference
    // constraints and `allowLU` true gives DIFFERENCE, yet this flag is true.
    plan.extrapolateLU = requested == Extrapolation::AUTOMATIC ? plan.allowLU : requested == Extrapolation::LOWER_UPPER;
    return plan;
}

}  // namespace checker
