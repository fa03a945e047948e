// The plan of a symbolic search: what the model checker's `setup` decides from the options,
// the compiled system and the job before it changes anything, with the game solver's part
// when the checker is a game checker. `planSearch` and the game planner only read; the
// checker applies the plan in one place (`ModelChecker::apply`): the registry, the root, and
// the process-wide view of the plan (the states' cost function). Two preparations with equal
// plans configure equal searches.
//
// The process-wide state is written elsewhere only where a plan ends or is set aside:
// - `ModelChecker::release`: the states' cost function := null;
// - the scenario check (checker/scenario_check.cpp): the composed model's checker publishes
//   its own context while it runs, and the checker's own is published again after it.
#pragma once

#include "base/options.h"
#include "model/extrapolation_info.h"
#include "pipeline/cost.h"
#include "pipeline/filter_configuration.h"

#include <cstdint>
#include <optional>

class AbstractJob;
class System;

namespace checker {

// What a search is planned from. The model's facts are those of its compilation.
struct SearchRequest
{
    const Options& options;
    const System& system;
    // The system holds difference constraints (clock differences compared in guards or
    // invariants); false for models whose constraints are not collected (doubles in clock
    // constraints or clock rates).
    bool modelDifferences = false;
    const AbstractJob* job = nullptr;
    // The clock bounds of the query.
    const ExtrapolationInfo& bounds;
    bool allowLU = true;
    // The --reuse-statespace value the published options carry (a game checker's searches
    // keep their state space whatever the option says).
    bool reuseStatespace = false;
};

// The game solver's part of a plan: the stages the game checker registers for its solvers,
// chosen by the game planner (games/game_plan.h) from the options and the query.
struct GamePlan
{
    using Factory = pipeline::FilterConfiguration::Factory;
    using SharedFactory = pipeline::FilterConfiguration::SharedFactory;

    // The backward stages of until and of weak-until objectives: conservative ones keep what
    // a node is already known to win or lose (--statespace-consumption not 0), the others
    // propagate every result again.
    Factory untilBackward = nullptr;
    Factory weakBackward = nullptr;
    // The game graph, plain or storing its zones compactly (--state-representation 1).
    SharedFactory stateSet = nullptr;
    // The waiting lists of --priority-order: the graph-aware list of the game solver and the
    // set list of partially observable games; both null (none registered) for a value outside
    // the priorities.
    Factory waitingList = nullptr;
    Factory setWaitingList = nullptr;
    // The extrapolation of the game's forward exploration in place of the search's: DIFFERENCE
    // (the per-clock maximal constants) or LOCATION_BASED; none to keep the search's.
    std::optional<Extrapolation> substitutedExtrapolation;
};

bool operator==(const GamePlan& a, const GamePlan& b);

struct SearchPlan
{
    OptimalityCriterion criterion = OptimalityCriterion::NONE;
    // The system needs "#dist" (distance-guided order) or the depth counter "#depth"
    // (shortest traces); both are made once and kept by the system.
    bool distanceVariable = false;
    bool depthCounter = false;
    // The cost the stop sink minimises, the one sent as "verifier:PRUNING", and the cost
    // function of states (SymbolicState); null for none.
    pipeline::CostFunction stopCost = nullptr;
    pipeline::CostFunction pruningCost = nullptr;
    pipeline::CostFunction stateCost = nullptr;
    // The query's bounds, with the time clock never abstracted for the fastest trace; the
    // locations' bounds are computed from them.
    ExtrapolationInfo bounds;
    bool differenceConstraints = false;
    bool allowLU = true;
    // Never AUTOMATIC.
    Extrapolation extrapolation = Extrapolation::LOCATION_BASED;
    // The value "verifier:EXTRAPOLATE_LU" points to.
    bool extrapolateLU = false;
    bool reuseStatespace = false;
    // A game checker's plans only.
    std::optional<GamePlan> game;

    // The extrapolation the search applies: the game's substitute, else the planned one.
    Extrapolation appliedExtrapolation() const
    {
        return game && game->substitutedExtrapolation ? *game->substitutedExtrapolation : extrapolation;
    }
};

bool operator==(const SearchPlan& a, const SearchPlan& b);
// The same bounds and difference constraints.
bool sameBounds(const ExtrapolationInfo& a, const ExtrapolationInfo& b);

// The plan of the request's search; LogicError for options the model or the search order
// cannot serve (a search order by cost without an optimality criterion, the fastest or
// slowest trace of a model with difference constraints).
SearchPlan planSearch(const SearchRequest& request);

// Whether lower/upper extrapolation may stand in for location-based extrapolation in a search
// of the job over the system (always without a job).
bool canUseLU(const System& system, const AbstractJob* job, bool allowLU, bool hasDifferenceConstraints);

}  // namespace checker
