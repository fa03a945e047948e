// The back-propagation of one observation set over its outgoing edges.
#include "games/po_back_propagate.h"

#include "games/keys.h"
#include "games/po_set_graph.h"
#include "games/po_state_storage.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "zones/bound.h"

namespace zarn {

std::unique_ptr<POBackPropagateFilter> POBackPropagateFilter::create(const void*)
{
    return std::make_unique<POBackPropagateFilter>();
}

void POBackPropagateFilter::setProperty(const char* key, const void* value)
{
    if (key == key::POZARNSETGRAPH) {
        setGraph = static_cast<POZarnSetGraph*>(const_cast<void*>(value))->shared_from_this();
    } else if (key == key::POZARNSTATESTORAGE) {
        stateStorage = static_cast<POZarnStateStorage*>(const_cast<void*>(value))->shared_from_this();
    } else if (key == pipeline::key::SYSTEM) {
        system = static_cast<System*>(const_cast<void*>(value));
        actionCount = static_cast<uint32_t>(system->actionCount);
    }
}

void POBackPropagateFilter::init()
{
    outcome.assign(actionCount + 1, {1, 0});
    seen.assign(actionCount + 1, 0);
}

void POBackPropagateFilter::finish()
{
    std::vector<std::pair<uint8_t, uint8_t>>().swap(outcome);
    std::vector<uint8_t>().swap(seen);
}

namespace {

// Whether time passes for ever in the state's zone: no clock but the global time (which
// nothing bounds) keeps an upper bound.
bool unbounded(const SymbolicState& state, uint32_t timeClock)
{
    const uint32_t n = state.zone.getDimension();
    for (const dbm::zone_t& zone : state.zone) {
        for (uint32_t i = 1; i < n; ++i) {
            if (i != timeClock && dbm::isFinite(zone.getRaws()[size_t{i} * n])) return false;
        }
    }
    return true;
}

}  // namespace

template <typename Test>
bool POBackPropagateFilter::someMember(const POObservationSet* set, Test test)
{
    POGroupList groups;
    setGraph->members(set, groups);
    const auto timeClock = static_cast<uint32_t>(system->timeClock);
    for (const std::list<POStoredState*>& group : groups) {
        for (const POStoredState* member : group) {
            if (test(member, timeClock)) return true;
        }
    }
    return false;
}

bool POBackPropagateFilter::idlingAllowed(const POObservationSet* set)
{
    if (stateStorage == nullptr || system == nullptr) return true;
    return !someMember(set, [this](const POStoredState* m, uint32_t clock) { return !idlingAllowed(m, clock); });
}

bool POBackPropagateFilter::idlingAllowed(const POStoredState* member, uint32_t timeClock)
{
    SymbolicState* state = stateStorage->restore(member);
    if (state->hasUrgentOrCommitted() || state->urgentSyncEnabled()) {
        state->release();
        return false;
    }
    state->delay();
    bool allowed = true;
    {
        SymbolicEvalContext context(state);
        const dbm::fed_t delayed = state->zone;
        if (system->checkInvariants(context, nullptr) && !unbounded(*state, timeClock)) {
            // Time stops: the controller must move where the invariant that stops it belongs
            // to a location with a controllable edge of its own.
            for (size_t slot = 0; allowed && slot < system->processes.size(); ++slot) {
                const Location* location = state->getLocation(static_cast<uint32_t>(slot));
                if (location == nullptr || !location->invariant) continue;
                state->zone = delayed;
                location->invariant->evaluate(context);
                if (unbounded(*state, timeClock)) continue;
                for (const std::shared_ptr<Edge>& edge : system->processes[slot]->edges) {
                    if (edge->source == location && edge->controllable) allowed = false;
                }
            }
        }
    }
    state->release();
    return allowed;
}

bool POBackPropagateFilter::mustMove(const POObservationSet* set)
{
    if (stateStorage == nullptr || system == nullptr) return false;
    return someMember(set, [this](const POStoredState* m, uint32_t clock) { return mustMove(m, clock); });
}

bool POBackPropagateFilter::mustMove(const POStoredState* member, uint32_t timeClock)
{
    SymbolicState* state = stateStorage->restore(member);
    if (state->hasUrgentOrCommitted() || state->urgentSyncEnabled()) {
        state->release();
        return false;
    }
    const dbm::fed_t own = state->zone;
    state->delay();
    const dbm::fed_t delayed = state->zone;
    bool locked = false;
    SymbolicEvalContext context(state);
    for (size_t slot = 0; !locked && slot < system->processes.size(); ++slot) {
        const Location* location = state->getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr || !location->invariant) continue;
        bool controllable = false;
        for (const std::shared_ptr<Edge>& edge : system->processes[slot]->edges) {
            controllable = controllable || (edge->source == location && edge->controllable);
        }
        if (!controllable) continue;
        // The points of the member at a weak upper bound that this invariant puts on a
        // clock: time stops there.
        state->zone = delayed;
        location->invariant->evaluate(context);
        const uint32_t n = state->zone.getDimension();
        for (const dbm::zone_t& zone : state->zone) {
            for (uint32_t i = 1; !locked && i < n; ++i) {
                const dbm::raw_bound_t upper = zone.getRaws()[dbm::at(n, i, 0)];
                if (i == timeClock || !dbm::isFinite(upper) || dbm::isStrict(upper)) continue;
                dbm::fed_t face = own;
                locked = face.constrain(0, i, dbm::boundLE(-int64_t{dbm::constantOf(upper)}));
            }
        }
    }
    state->release();
    return locked;
}

bool POBackPropagateFilter::put(const void** item)
{
    auto* set = static_cast<POObservationSet*>(const_cast<void*>(*item));
    for (const POSetEdge* edge : setGraph->outgoing(set)) {
        const auto i = static_cast<uint32_t>(edge->action + 1);
        outcome[i].first = outcome[i].first != 0 && setGraph->isWinning(edge->to) ? 1 : 0;
        outcome[i].second = outcome[i].second != 0 || setGraph->isLosing(edge->to) ? 1 : 0;
        if (seen[i] == 0) {
            seen[i] = 1;
            seenSlots.push_back(i);
        }
    }
    if (seenSlots.empty()) {
        return true;
    }
    // Waiting is no choice where the controller's own invariant stops time in the set: there
    // it must take an edge, as in the fully observable game, and the opponent's moves there
    // (which the waiting move collects) do not save it.
    if (seen[0] != 0 && mustMove(set)) {
        outcome[0] = {0, 1};
    }

    // Both lists in the order in which the actions' first edges appear in `outgoing`.
    POActionSet winning;
    POActionSet safe;
    bool allLose = true;
    for (uint32_t i : seenSlots) {
        const auto action = static_cast<int32_t>(i) - 1;
        if (outcome[i].first != 0) {
            winning.push_front(action);
        }
        if (outcome[i].second == 0) {
            safe.push_front(action);
            allLose = false;
        }
    }
    winning.reverse();
    safe.reverse();
    // Without a waiting edge, an action without edges keeps the play in the set: for ever
    // when time can pass for ever there, else up to a time-lock, where the controller must
    // take an edge of a location whose invariant stops time.
    auto actionStays = [&] { return seen[0] == 0 && seenSlots.size() < actionCount && idlingAllowed(set); };

    bool decided = true;
    if (!winning.empty()) {
        setGraph->setWinning(set);
        setGraph->setWinningActions(set, winning);
    } else if (allLose && !actionStays()) {
        setGraph->setLosing(set);
    } else {
        decided = false;
    }
    if (decided) {
        if (!safe.empty()) {
            setGraph->setSafeActions(set, safe);
        }
        for (const POSetEdge* edge : setGraph->incoming(set)) {
            POObservationSet* source = edge->from;
            if (setGraph->isWinning(source) || setGraph->isLosing(source)) {
                continue;
            }
            waitingkey_t key = setKey(source, waitingkey_t::BACKWARD);
            if (!setGraph->isQueued(key)) {
                next->put(&key);
            }
        }
    }
    for (uint32_t i : seenSlots) {
        outcome[i] = {1, 0};
        seen[i] = 0;
    }
    seenSlots.clear();
    return true;
}

}  // namespace zarn
