// zarn::Strategy: construction, generation from the game graph, the goal test and the text
// form written for "saveStrategy".
#include "games/strategy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "games/cdd_strategy.h"
#include "games/fed_strategy.h"
#include "games/game_hash.h"
#include "games/state_set.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/system_clock_accessor.h"
#include "pipeline/keys.h"
#include "pipeline/transition_filter.h"
#include "zones/real_point.h"

namespace zarn {

uint64_t actionKey(const Transition& transition)
{
    if (transition.edges == nullptr || transition.edges[0] == nullptr) return Strategy::WAIT;
    return reinterpret_cast<uintptr_t>(Transition::intern(transition).edges) >> 2;
}

namespace {

// An edge's place in the model; an edge of no process after all others.
std::pair<int32_t, size_t> edgeRank(const Edge* edge)
{
    return edge->process == nullptr ? std::pair<int32_t, size_t>{INT32_MAX, 0} : edge->modelOrder();
}

}  // namespace

bool keyBefore(uint64_t a, uint64_t b)
{
    if (a == b || b == Strategy::WAIT) return false;
    if (a == Strategy::WAIT) return true;
    Edge* const* x = keyTransition(a).edges;
    Edge* const* y = keyTransition(b).edges;
    for (; *x != nullptr && *y != nullptr; ++x, ++y) {
        if (*x == *y) continue;
        return edgeRank(*x) < edgeRank(*y);
    }
    // A transition that is a prefix of the other comes first.
    return *x == nullptr && *y != nullptr;
}

bool transitionHasEdge(uint64_t key, const Edge* edge)
{
    if (key == Strategy::WAIT) return edge == nullptr;
    for (Edge* const* e = keyTransition(key).edges; *e != nullptr; ++e) {
        if (*e == edge) return true;
    }
    return false;
}

uint32_t discreteHash(const DiscreteState& state)
{
    return gameNodeHash(state);
}

Strategy::Strategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                   StrategyGeneration generateMode, bool buchi, GameObjective objective)
    : stateSet(std::move(graph)),
      discreteStorage(stateSet != nullptr ? stateSet->discreteStorage : nullptr),
      system(std::move(system)),
      allWinningActions(allWinningActions),
      generateMode(generateMode),
      objective(std::move(objective)),
      buchi(buchi)
{
}

Strategy::~Strategy() = default;

dbm::fed_t Strategy::restrictDelay(const dbm::fed_t& zones, const dbm::fed_t& region)
{
    dbm::fed_t result = zones;
    dbm::fed_t inside = zones;
    inside.intersectFed(region);
    // Each member lies wholly inside the region and is convex: a valuation that time takes
    // out of the region comes back only on a line no other valuation of the member reaches
    // without leaving too.
    for (const dbm::zone_t& member : inside) {
        dbm::fed_t reached(member);
        reached.delay();
        dbm::fed_t left = reached;
        left.subtractFed(region);
        left.delay();
        reached.subtractFed(left);
        result.addFed(reached);
    }
    return result;
}

dbm::fed_t Strategy::setAsideZone(const SymbolicState& state, const dbm::fed_t& moves) const
{
    const uint32_t n = state.zone.getDimension();
    if (objective.safety || buchi) return dbm::fed_t(n);
    dbm::fed_t still = state.zone;
    // With clock rates the whole zone counts: more than the runs take, never less.
    if (!state.hasUrgentOrCommitted() && !state.urgentSyncEnabled() && !state.system->features().hasClockRates) {
        // A valuation lets time pass where a later one, its clocks all below their bounds,
        // lies within the invariants.
        SymbolicState* later = state.clone();
        later->zone.delay();
        SymbolicEvalContext context(later);
        dbm::fed_t passing(n);
        if (state.system->constrainToInvariants(context)) {
            for (const dbm::zone_t& member : later->zone) {
                dbm::fed_t below(member);
                for (uint32_t k = 1; k < n && !below.isEmpty(); ++k) {
                    const dbm::raw_bound_t bound = member(k, 0);
                    if (dbm::isFinite(bound) && !dbm::isStrict(bound)) below.constrain(k, 0, bound - 1);
                }
                below.past();
                passing.addFed(below);
            }
        }
        later->release();
        still.subtractFed(passing);
    }
    still.subtractFed(moves);
    // Where an opponent's transition is enabled the runs wait for it: the strategy is set
    // aside only where nothing acts at all.
    if (!still.isEmpty()) still.subtractFed(opponentZone(state));
    return still;
}

dbm::fed_t Strategy::opponentZone(const SymbolicState& state) const
{
    dbm::fed_t enabled(state.zone.getDimension());
    if (transitionScan == nullptr) {
        transitionScan = std::make_unique<pipeline::TransitionFilter>();
        pipeline::send(*transitionScan, pipeline::key::SYSTEM, state.system);
        transitionScan->init();
    }
    opponents.clear();
    transitionScan->connectFunction([this](pipeline::Successor* successor) {
        // Whose move it is the acting edge tells, as in the runs: receivers only join.
        const Edge* acting = successor->transition.edges[0];
        if (acting != nullptr && !acting->controllable) {
            opponents.push_back(Transition::intern(successor->transition));
        }
        return true;
    });
    // The scan reads the discrete part alone and changes nothing.
    transitionScan->put(const_cast<SymbolicState*>(&state));
    SymbolicState* probe = state.clone();
    SymbolicEvalContext context(probe);
    for (const Transition& transition : opponents) {
        probe->zone = state.zone;
        // A broadcast receiver joins where its guard holds, but never keeps its sender from
        // moving: the sender's guard alone counts there.
        const int32_t sync = transition.edges[0]->sync != nullptr ? transition.edges[0]->sync->evaluate(context) : 0;
        const bool senderOnly = sync > 0 && state.system->channelOfCode(sync).broadcast;
        bool holds = true;
        for (Edge* const* edge = transition.edges; holds && *edge != nullptr; ++edge) {
            if (senderOnly && edge != transition.edges) break;
            holds = (*edge)->evaluateConstraintGuard(context) && !probe->zone.isEmpty();
        }
        if (holds) enabled.addFed(probe->zone);
    }
    probe->release();
    return enabled;
}

void Strategy::valuationAsRead(const double* values, size_t count, uint32_t dimension, std::vector<double>& read,
                               std::vector<std::pair<uint32_t, double>>& anchors)
{
    const uint32_t n = std::min(dimension, static_cast<uint32_t>(count));
    read.assign(values, values + count);
    // Each clock's anchor: itself, the reference clock (the clock lies on an integer) or an
    // earlier clock whose difference to it lies on an integer, with that integer.
    anchors.assign(n, {0, 0});
    for (uint32_t i = 1; i < n; ++i) {
        anchors[i] = {i, 0};
        if (ConcreteState::differenceRoundsOnto(values[i], std::nearbyint(values[i]), values[i])) {
            anchors[i] = {0, std::nearbyint(values[i])};
            continue;
        }
        for (uint32_t j = 1; j < i; ++j) {
            const double difference = values[i] - values[j];
            const double whole = std::nearbyint(difference);
            if (ConcreteState::differenceRoundsOnto(difference, whole, std::max(values[i], values[j]))) {
                anchors[i] = {anchors[j].first, anchors[j].second + whole};
                break;
            }
        }
    }
    for (uint32_t i = 1; i < n; ++i) {
        const auto [anchor, offset] = anchors[i];
        if (anchor != i) read[i] = (anchor == 0 ? 0.0 : read[anchor]) + offset;
    }
    // The valuation as the model reads it must lie in the same region as the one the runs
    // hold: where the anchors disagree (a difference on an integer to one clock of a class
    // but off it to another) the run's own values are kept.
    const dbm::fed_t region = pointZone(values, n);
    const dbm::fed_t asRead = pointZone(read.data(), n);
    if (!region.isEmpty() && asRead.isEmpty()) read.assign(values, values + count);
}

dbm::fed_t Strategy::pointZone(const double* values, uint32_t n)
{
    // A difference within the membership tolerance of an integer lies on it: a strict bound
    // there would leave the valuation outside its own zone (clocks reset an integer apart
    // drift apart by rounding as time passes, x - y = 1 + 2e-16).
    auto build = [values, n](double tolerance) {
        dbm::fed_t point(n);
        point.setInit();
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                if (i == j) continue;
                const double difference = values[i] - values[j];
                const double nearest = std::round(difference);
                const bool on = std::fabs(difference - nearest) < tolerance || nearest == difference;
                const auto c = static_cast<int64_t>(on ? nearest : std::ceil(difference));
                point.constrain(i, j, on ? dbm::boundLE(c) : dbm::boundLS(c));
            }
        }
        return point;
    };
    dbm::fed_t point = build(dbm::kRealPointTolerance);
    // Rounded differences may contradict one another (x - y and y - z on integers, x - z
    // just off one); the exact zone is then the answer.
    return point.isEmpty() ? build(0) : point;
}

void Strategy::reset()
{
    goalReached = false;
}

bool Strategy::isGoal(const ConcreteState& state)
{
    if (buchi) return false;
    ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
    return objective.win->evaluate(context) != 0;
}

void Strategy::write(std::ostream& os)
{
    print(os);
}

void Strategy::generate(StrategyPart part, bool flag)
{
    base::HashTable& nodes = stateSet->nodes;
    for (size_t index = 0; index < nodes.bucketCount(); ++index) {
        for (base::HashTable::Node* link = nodes.bucket(index); link != nullptr; link = link->next) {
            if (!stateSet->stepOfPass()) return;
            const auto moves = stateSet->collectMoves(static_cast<GameNode*>(link), part == StrategyPart::COUNTER, flag,
                                                      !allWinningActions);
            if (moves == nullptr) continue;
            for (const ZarnStateSet::move_t& move : moves->moves) {
                addEntry(moves->locations, moves->integers, moves->hash, move.zone, actionKey(move.transition), part);
            }
        }
    }
}

namespace {

const char ESCAPE = '\x1b';

}  // namespace

void Strategy::print(std::ostream& os)
{
    if (valid) {
        SymbolicState* initial = system->createInitialState();
        os << "Initial state:\n";
        initial->printDiscrete(os);
        os << initial->zone.toString(SystemClockAccessor(*system, initial)) << "\n";
        initial->release();
    } else {
        os << "No valid strategy can be generated.\n";
    }
    if (generateMode != StrategyGeneration::SOME && !(cooperative && !winning)) {
        os << "Note: The 'strategy' is not guaranteed to be a strategy.\n";
    }
    if (cooperative && !winning) {
        os << "\nAll paths lead to states without winning strategy:\n"
           << (swappedOnce ? "All paths lead to losing states.\n" : "Winning states are unreachable.\n");
        return;
    }
    // A cooperative result is printed first, then the result of the game against the
    // opponent from the other table; the tables are exchanged back afterwards, so that the
    // next text is the same.
    const bool bothResults = cooperative && swappedOnce;
    if (bothResults) {
        os << "\n" << ESCAPE << "[0;34mCooperative strategy:" << ESCAPE << "[0;0m\n";
        printEntries(os);
        swapResults();
    }
    if (!objective.safety) {
        if (winning) {
            os << "\nStrategy to win:\n";
        } else if (!stateSet->avoidMet) {
            os << "\nCounter strategy to prevent from winning:\n";
        } else {
            os << "\nCounter strategy to prevent from winning and maybe lose:\n";
        }
    } else if (winning) {
        os << (stateSet->goalMet ? "\nStragegy to avoid losing and maybe win:\n" : "\nStrategy to avoid losing:\n");
    } else {
        os << "\nCounter strategy to lose:\n";
    }
    printEntries(os);
    if (bothResults) swapResults();
}

std::shared_ptr<Strategy> makeStrategy(StrategyStore store, bool allWinningActions, std::shared_ptr<ZarnStateSet> graph,
                                       System* system, StrategyGeneration generateMode, bool buchi,
                                       GameObjective objective)
{
    switch (store) {
    case StrategyStore::FEDERATIONS:
        return std::make_shared<FedStrategy>(std::move(graph), system->shared_from_this(), allWinningActions,
                                             generateMode, buchi, std::move(objective));
    case StrategyStore::DECISION_DIAGRAMS:
        return std::make_shared<CDDStrategy>(std::move(graph), system->shared_from_this(), allWinningActions,
                                             generateMode, buchi, std::move(objective));
    }
    throw Bug("Unknown strategy type.");
}

}  // namespace zarn
