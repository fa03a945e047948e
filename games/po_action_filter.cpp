// The action filter: one passed/waiting entry explored per put. The discrete successors come
// back through `chooseAction` one by one, and the end of them (chooseAction with none) runs the
// delay step. Regions shrink as the successors show where their action is enabled: what is
// left of a region after the discrete successors is where waiting is needed first.
#include "games/po_action_filter.h"

#include <cassert>
#include <utility>

#include "games/keys.h"
#include "games/po_observation_filters.h"
#include "games/po_pw_list.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/copy_filters.h"
#include "pipeline/extrapolation_filters.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "zones/bound.h"

namespace zarn {

namespace {

using SuccessorStage = pipeline::Filter<pipeline::Successor, pipeline::Successor>;
using TransitionStage = pipeline::Filter<SymbolicState, pipeline::Successor>;

// One action as a list.
POActionList single(int32_t a)
{
    return POActionList{a};
}

}  // namespace

std::unique_ptr<POActionFilter> POActionFilter::create(pipeline::FilterConfiguration& configuration)
{
    return std::make_unique<POActionFilter>(configuration);
}

POActionFilter::POActionFilter(pipeline::FilterConfiguration& configuration)
{
    namespace name = pipeline::name;
    partitionFilter = add(std::make_unique<POPartitionFilter>());
    postDelayFilter = add(std::make_unique<PostDelayFilter>());
    simpleDelayFilter = add(std::make_unique<SimpleDelayFilter>());
    extrapolationFilter = add(pipeline::stageAs<SuccessorStage>(configuration.create(name::ZARN_EXTRAPOLATION_FILTER)));
    successorFilter = add(pipeline::stageAs<SuccessorStage>(configuration.create(name::SUCCESSOR_FILTER)));
    copyFilter = add(pipeline::stageAs<SuccessorStage>(configuration.create(name::COPY_FILTER)));
    if (copyFilter == nullptr) {
        // Without a copy stage every successor would carry the source state that the
        // transition filter is still expanding, and the end marker would reach chooseAction
        // as a successor: the plain copy stage stands in.
        copyFilter = add(std::make_unique<pipeline::LazyCopyFilter>());
    }
    transitionFilter = add(pipeline::stageAs<TransitionStage>(configuration.create(name::TRANSITION_FILTER)));
    delayTransitionFilter = add(pipeline::stageAs<TransitionStage>(configuration.create(name::TRANSITION_FILTER)));
    if (transitionFilter == nullptr || delayTransitionFilter == nullptr) {
        throw Bug("The partial-observability action filter needs a transition-filter");
    }
    goBack = add(std::make_unique<POGoBackToActionFilter>(*this));
    filterActions = add(std::make_unique<POFilterActions>(*this));
    filterActionsAfterDelay = add(std::make_unique<POFilterActionsAfterDelay>(*this));
}

POActionFilter::~POActionFilter()
{
    releaseReference();
}

void POActionFilter::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(key::POZARNPWLIST, key, value)) {
        pwList = given->shared_from_this();
    } else if (pipeline::receive(pipeline::key::SYSTEM, key, value, system)) {
        actionCount = static_cast<uint32_t>(system->layout().actionCount);
    }
    CompoundFilter::setProperty(key, value);
}

void POActionFilter::init()
{
    selected.assign(actionCount, 0);
    resolved.assign(actionCount, 0);
    listed.assign(actionCount, 0);
    regions.assign(actionCount, nullptr);
    enabledAfterDelay.assign(actionCount, nullptr);

    extrapolator = dynamic_cast<pipeline::Extrapolator*>(extrapolationFilter);
    if (extrapolationFilter != nullptr) {
        simpleDelayFilter->connect(extrapolationFilter);
        extrapolationFilter->connect(postDelayFilter);
    } else {
        simpleDelayFilter->connect(postDelayFilter);
    }

    transitionFilter->connect(filterActions);
    SuccessorStage* last = filterActions;
    for (SuccessorStage* stage : {copyFilter, successorFilter}) {
        if (stage != nullptr) {
            last->connect(stage);
            last = stage;
        }
    }
    last->connect(goBack);

    delayTransitionFilter->connect(filterActionsAfterDelay);
    CompoundFilter::init();
}

void POActionFilter::finish()
{
    releaseReference();
    std::vector<uint8_t>().swap(selected);
    std::vector<uint8_t>().swap(resolved);
    std::vector<uint8_t>().swap(listed);
    std::vector<dbm::fed_t*>().swap(regions);
    std::vector<dbm::fed_t*>().swap(enabledAfterDelay);
    CompoundFilter::finish();
}

void POActionFilter::releaseReference()
{
    if (reference != nullptr) {
        reference->release();
        reference = nullptr;
    }
}

bool POActionFilter::put(const void** entry)
{
    current = static_cast<POPWEntry*>(const_cast<void*>(*entry));
    pending = pwList->pendingActions(current);
    pwList->clearPending(current);
    if (pending.empty()) {
        return true;
    }
    SymbolicState* state = pwList->restoreState(current);
    for (int32_t a : pending) {
        if (a >= 0) {
            selected[static_cast<size_t>(a)] = 1;
        }
    }
    releaseReference();
    reference = state->clone();
    findLocks();
    // The state goes down the discrete chain, whose copy stage hands it to the last
    // successor or gives it back.
    const bool answer = transitionFilter->put(state);
    releaseReference();
    return answer;
}

void POActionFilter::emit(SymbolicState* state, const POActionList& list)
{
    partitionFilter->put(state);
    for (;;) {
        SymbolicState* part = SymbolicState::allocate(*system);
        if (!partitionFilter->take(*part)) {
            part->release();
            return;
        }
        POSuccessor item{part, list};
        next->put(&item);
    }
}

dbm::fed_t POActionFilter::lockFaces(const SymbolicState& state, std::vector<dbm::fed_t>* bySlot) const
{
    const uint32_t dim = state.zone.getDimension();
    dbm::fed_t all(dim);
    SymbolicState* delayed = state.clone();
    delayed->delay();
    const dbm::fed_t after = delayed->zone;
    const auto timeClock = static_cast<uint32_t>(system->layout().timeClock);
    {
        SymbolicEvalContext context(delayed);
        for (size_t slot = 0; slot < system->layout().processes.size(); ++slot) {
            dbm::fed_t lock(dim);
            const Location* location = delayed->getLocation(static_cast<uint32_t>(slot));
            if (location != nullptr && location->invariant()) {
                delayed->zone = after;
                location->invariant()->evaluate(context);
                // Time stops where a clock reaches a weak upper bound the invariant puts on it.
                for (const dbm::zone_t& zone : delayed->zone) {
                    for (uint32_t i = 1; i < dim; ++i) {
                        const dbm::raw_bound_t upper = zone.getRaws()[dbm::at(dim, i, 0)];
                        if (i == timeClock || !dbm::isFinite(upper) || dbm::isStrict(upper)) continue;
                        dbm::fed_t face = state.zone;
                        if (face.constrain(0, i, dbm::boundLE(-int64_t{dbm::constantOf(upper)}))) {
                            lock.addFed(face);
                        }
                    }
                }
            }
            all.addFed(lock);
            if (bySlot != nullptr) (*bySlot)[slot] = std::move(lock);
        }
    }
    delayed->release();
    return all;
}

void POActionFilter::send(SymbolicState* state, const POActionList& list)
{
    POSuccessor item{state, list};
    next->put(&item);
}

dbm::fed_t* POActionFilter::keepRegion(dbm::fed_t zone)
{
    if (regionCount == regionNodes.size()) {
        regionNodes.emplace_back();
    }
    dbm::fed_t& slot = regionNodes[regionCount++];
    slot.swap(zone);
    return &slot;
}

dbm::fed_t POActionFilter::openFrontier(const dbm::fed_t& region, const dbm::fed_t& enabled)
{
    // Where the action's guard opens strictly (x > 1), no instant of the region's closure is
    // the first where it is enabled: the controller waiting for it takes it as soon as it
    // can, from the enabled valuations that follow the region. Where the region ends on a
    // first instant (x >= 1, the region closed onto it) those lie after that instant and are
    // not waited for.
    dbm::fed_t frontier = region;
    frontier.delay();
    frontier.intersectFed(enabled);
    dbm::fed_t first = region;
    first.intersectFed(enabled);
    if (!first.isEmpty()) {
        first.delay();
        frontier.subtractFed(first);
    }
    return frontier;
}

dbm::fed_t POActionFilter::steppedBack(const pipeline::Successor& successor) const
{
    dbm::fed_t zone = successor.state->zone;
    SymbolicState* source = reference->cloneDiscrete();
    source->stepBack(successor.transition, zone, successor.condition.get());
    source->release();
    if (probed == nullptr) {
        zone.intersectFed(reference->zone);
    }
    return zone;
}

bool POActionFilter::targetInvariantHolds(SymbolicState& state)
{
    // The successor stage applies guards and updates only: the delay stage, which is not in
    // the discrete chain, would apply the invariants of the target locations.
    SymbolicEvalContext context(&state);
    return system->checkInvariants(context, nullptr) && !state.zone.isEmpty();
}

bool POActionFilter::chooseAction(pipeline::Successor* successor)
{
    if (successor == nullptr) {
        closeEntry();
        return true;
    }
    const Edge* first = successor->transition.edges[0];
    assert(first != nullptr && "the copy stage absorbs the end marker");
    if (!targetInvariantHolds(*successor->state)) {
        // No state of the target location lies there: the action is not enabled either.
        successor->state->release();
        return true;
    }
    if (probed != nullptr) {
        // A broadcast comes back as one piece per set of receivers that join.
        probed->addFed(steppedBack(*successor));
        successor->state->release();
        return true;
    }
    if (replayLabels != nullptr) {
        emit(successor->state, *replayLabels);
        return true;
    }
    if (successor->transition.isControllable()) {
        const int32_t a = controllableAction(*first);
        if (!locked.isEmpty()) {
            noteLockedMove(*successor, a);
        }
        if (excluded(a)) {
            // Let through only for the time-locks: the controller did not choose it.
            successor->state->release();
            return true;
        }
        controllableSuccessor(*successor, a);
    } else {
        uncontrollableSuccessor(*successor);
        emit(successor->state, pending);
    }
    return true;
}

void POActionFilter::controllableSuccessor(pipeline::Successor& successor, int32_t a)
{
    const auto i = static_cast<size_t>(a);
    if (resolved[i] == 0) {
        // Where the transition is enabled, and everything before it, needs no waiting.
        dbm::fed_t enabled = steppedBack(successor);
        enabled.past();
        if (regions[i] == nullptr) {
            dbm::fed_t region = reference->zone;
            region.subtractFed(enabled);
            if (region.isEmpty()) {
                resolved[i] = 1;
            } else {
                regions[i] = keepRegion(std::move(region));
            }
        } else {
            regions[i]->subtractFed(enabled);
            if (regions[i]->isEmpty()) {
                regions[i] = nullptr;
                resolved[i] = 1;
            }
        }
    }
    if (listed[i] == 0) {
        listed[i] = 1;
        listedActions.push_back(a);
    }
    emit(successor.state, single(a));
}

void POActionFilter::closeEntry()
{
    if (!forced.isEmpty()) {
        sendForcedMoves();
    }
    // What is left of each region after the discrete successors is where waiting for its
    // action starts. Under a complement list the actions never seen enabled are all open
    // (waiting among them); the listed ones still wait where they were not enabled.
    bool open = complementMode();
    auto waitFor = [&](int32_t a) {
        const auto i = static_cast<size_t>(a);
        if (resolved[i] != 0) {
            return;
        }
        open = true;
        if (regions[i] != nullptr) {
            regions[i]->delay();
            regions[i]->past();
            regionActions.push_back(a);
        }
    };
    if (complementMode()) {
        for (int32_t a : listedActions) waitFor(a);
    } else {
        for (int32_t a : pending) waitFor(a);
    }
    if (!open) {
        cleanUp();
        return;
    }
    if (reference->hasUrgentOrCommitted() || reference->urgentSyncEnabled()) {
        timeBlocked();
    } else {
        inDelayStep = true;
        delayStep();
        inDelayStep = false;
    }
    cleanUp();
}

void POActionFilter::delayStep()
{
    pipeline::Successor delayed;
    delayed.state = reference->clone();
    simpleDelayFilter->put(&delayed);  // the post-delay cut takes the state

    // The stay part, less the entry itself: where waiting leads inside the observation. It is
    // empty too when no delay leaves the entry there: the widening may give up a lower bound
    // beyond the clock's constants (x > 0 becomes x >= 0), and valuations it adds that no
    // delay reaches must not hide that the entry can wait for ever inside itself.
    SymbolicState* stay = SymbolicState::allocate(*system);
    const bool cut = postDelayFilter->take(*stay);
    if (cut) {
        stay->zone.subtractFed(reference->zone);
    }
    // Nor does waiting enter another observation where the widening alone put a border: a
    // clock no guard reads is set free of the others, and its face at 0 (y = 0 while x >= 1,
    // where x = y always) looked like states entering late. The borders keep what a delay
    // reaches; the states drawn from them are widened again.
    postDelayFilter->restrictParts(simpleDelayFilter->reached());
    dbm::fed_t reached = simpleDelayFilter->reached();
    reached.subtractFed(reference->zone);
    const bool stayEmpty = !cut || !stay->zone.intersects(reached);

    // The borders and the regions' states share the entry's discrete part, which the delay
    // does not change: they are drawn as discrete copies of the reference.
    auto copyWith = [this](int32_t partition, dbm::fed_t zone) {
        SymbolicState* copy = reference->cloneDiscrete();
        copy->poCounter = partition;
        copy->zone = std::move(zone);
        return copy;
    };
    // A region is cut from the entry's own zone, which was never widened: its parts are
    // widened as the delayed zone was, or a clock growing round a loop (the global time
    // among them) would make new parts, and new entries, for ever.
    auto widened = [this](SymbolicState* state) {
        if (extrapolator != nullptr) extrapolator->extrapolate(state, &state->zone);
        return state;
    };

    // Waiting for an action leads to the stay part, if any, and to the borders its region
    // meets: from an entry that cannot wait inside its observation still to the others.
    if (!stayEmpty) {
        delayTransitionFilter->put(stay);
    }
    for (auto it = regionActions.rbegin(); it != regionActions.rend(); ++it) {
        const int32_t a = *it;
        const auto i = static_cast<size_t>(a);
        dbm::fed_t& region = *regions[i];
        // The instant the action's guard opens belongs to the waiting: x < 1 becomes x <= 1.
        region.weakenLower(0);
        if (!stayEmpty) {
            dbm::fed_t waiting = region;
            if (enabledAfterDelay[i] != nullptr) waiting.addFed(openFrontier(region, *enabledAfterDelay[i]));
            waiting.intersectFed(stay->zone);
            send(widened(copyWith(stay->poCounter, std::move(waiting))), single(a));
        }
        forEachBorder([&](const POPart& border) {
            if (!region.intersects(border.zone)) {
                return;
            }
            dbm::fed_t entered = region;
            entered.intersectFed(border.zone);
            if (!entered.isEmpty()) {
                send(widened(copyWith(static_cast<int32_t>(border.number), std::move(entered))), single(a));
            }
        });
        if (listed[i] == 0) {
            listed[i] = 1;
            listedActions.push_back(a);
        }
    }
    afterStay(stayEmpty);

    // The plain delay successors wait under the actions not handled yet.
    POActionList open;
    if (complementMode()) {
        open = pending;
        for (auto it = listedActions.rbegin(); it != listedActions.rend(); ++it) {
            open.push_back(*it);
        }
    } else {
        for (int32_t a : pending) {
            if (listed[static_cast<size_t>(a)] == 0) {
                open.push_front(a);
            }
        }
    }
    if (!stayEmpty) {
        send(stay, open);
    } else {
        stay->release();
    }
    forEachBorder(
        [&](const POPart& border) { send(widened(copyWith(static_cast<int32_t>(border.number), border.zone)), open); });
    afterDelaySuccessors();
}

void POActionFilter::cleanUp()
{
    if (complementMode()) {
        for (int32_t a : pending) {
            if (a >= 0) {
                selected[static_cast<size_t>(a)] = 0;
            }
        }
        for (int32_t a : listedActions) {
            const auto i = static_cast<size_t>(a);
            resolved[i] = 0;
            regions[i] = nullptr;
            enabledAfterDelay[i] = nullptr;
            listed[i] = 0;
        }
    } else {
        for (int32_t a : pending) {
            const auto i = static_cast<size_t>(a);
            selected[i] = 0;
            resolved[i] = 0;
            regions[i] = nullptr;
            enabledAfterDelay[i] = nullptr;
            listed[i] = 0;
        }
    }
    listedActions.clear();
    regionActions.clear();
    for (size_t k = 0; k < regionCount; ++k) {
        regionNodes[k].setEmpty();
    }
    regionCount = 0;
    postDelayFilter->clear();
    lockedMoves.clear();
    locked.setEmpty();
    forced.setEmpty();
    passExcluded = false;
    entryDone();
}

void POActionFilter::findLocks()
{
    const uint32_t dim = reference->zone.getDimension();
    lockedBySlot.assign(system->layout().processes.size(), dbm::fed_t(dim));
    locked = dbm::fed_t(dim);
    forced = dbm::fed_t(dim);
    // Time cannot pass anywhere in an entry with an urgent or committed location or an enabled
    // urgent synchronisation. The edges of urgent or committed locations are forced there, as
    // an invariant's edges are on its face; an urgent synchronisation forces itself, not the
    // other edges of the processes it moves.
    timeStopped = reference->hasUrgentOrCommitted();
    if (timeStopped) {
        for (size_t slot = 0; slot < lockedBySlot.size(); ++slot) {
            const Location* location = reference->getLocation(static_cast<uint32_t>(slot));
            if (location != nullptr && (location->urgent() || location->committed()))
                lockedBySlot[slot] = reference->zone;
        }
    } else {
        timeStopped = reference->urgentSyncEnabled();
    }
    locked = timeStopped ? reference->zone : lockFaces(*reference, &lockedBySlot);
    passExcluded = !locked.isEmpty();
}

bool POActionFilter::urgentSynchronisation(const Transition& transition) const
{
    EvaluationContext context(reference, nullptr);
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        const int32_t code = (*edge)->sync->evaluate(context);
        if (code != 0) return system->channelOfCode(code).urgent;
    }
    return false;
}

dbm::fed_t POActionFilter::lockedFor(const Transition& transition) const
{
    dbm::fed_t zone(reference->zone.getDimension());
    if (locked.isEmpty()) return zone;
    if (timeStopped && urgentSynchronisation(transition)) return reference->zone;
    // Any process the transition moves, the receivers of a synchronisation included.
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        zone.addFed(lockedBySlot[static_cast<size_t>((*edge)->process->number)]);
    }
    return zone;
}

void POActionFilter::noteLockedMove(const pipeline::Successor& successor, int32_t a)
{
    // Only where a process it moves stops time is the move forced: another process's
    // invariant forces nothing on it (as in the fully observable game).
    dbm::fed_t from = steppedBack(successor);
    from.intersectFed(lockedFor(successor.transition));
    if (from.isEmpty()) return;
    forced.addFed(from);
    lockedMoves.push_back({Transition::intern(successor.transition), successor.condition, a, std::move(from)});
}

dbm::fed_t POActionFilter::disabled(int32_t a, const dbm::fed_t& zone) const
{
    // At a time-locked valuation the action's region holds exactly where it is not enabled:
    // nothing lies after such a valuation.
    const auto i = static_cast<size_t>(a);
    dbm::fed_t part = zone;
    if (resolved[i] != 0) {
        part.setEmpty();
    } else if (regions[i] != nullptr) {
        part.intersectFed(*regions[i]);
    }
    return part;
}

void POActionFilter::sendForcedMoves()
{
    // Where time stops by a location with an enabled controllable edge, the controller must
    // move, and an action it committed to that is not enabled there leaves the choice among
    // the forced edges to no one it controls: each of them follows that action.
    for (const LockedMove& move : lockedMoves) {
        const dbm::fed_t& from = move.from;
        if (!complementMode()) {
            for (int32_t a : pending) {
                if (a != move.action) replay(move, disabled(a, from), single(a));
            }
            continue;
        }
        for (int32_t a : listedActions) {
            if (a != move.action) replay(move, disabled(a, from), single(a));
        }
        // The actions never enabled in the entry, the waiting move among them.
        POActionList others = pending;
        others.insert(others.end(), listedActions.rbegin(), listedActions.rend());
        replay(move, from, others);
    }
}

void POActionFilter::replay(const LockedMove& move, const dbm::fed_t& zone, const POActionList& labels)
{
    if (zone.isEmpty() || successorFilter == nullptr) return;
    pipeline::Successor successor;
    successor.state = reference->cloneDiscrete();
    successor.state->zone = zone;
    successor.transition = move.transition;
    successor.condition = move.condition;
    replayLabels = &labels;
    successorFilter->put(&successor);
    // A broadcast successor filter holds the move until the end of the batch.
    successorFilter->put(nullptr);
    replayLabels = nullptr;
}

bool POActionFilter::actionAfterDelay(pipeline::Successor* successor)
{
    SymbolicState& state = *successor->state;
    const int32_t a = controllableAction(*successor->transition.edges[0]);
    const auto i = static_cast<size_t>(a);
    const dbm::fed_t before = state.zone;
    SymbolicEvalContext context(&state);
    // The probe below judges every edge but the first, as the successors do: a broadcast
    // receiver whose guard fails stays behind and disables nothing.
    Edge* const* end = successorFilter != nullptr ? successor->transition.edges + 1 : nullptr;
    for (Edge* const* edge = successor->transition.edges; edge != end && *edge != nullptr; ++edge) {
        if (!(*edge)->evaluateConstraintGuard(context)) {
            state.zone = before;
            return true;
        }
    }
    // Only where the invariants of the targets hold after the move is it enabled.
    dbm::fed_t enabled = state.zone;
    if (successorFilter != nullptr) {
        dbm::fed_t sources(enabled.getDimension());
        pipeline::Successor probe;
        probe.state = state.clone();
        probe.transition = successor->transition;
        probe.condition = successor->condition;
        probed = &sources;
        successorFilter->put(&probe);
        successorFilter->put(nullptr);
        probed = nullptr;
        enabled.intersectFed(sources);
        if (enabled.isEmpty()) {
            state.zone = before;
            return true;
        }
    }
    // From the first moments where the action is enabled on, it needs no more waiting.
    enabled.delay();
    state.zone = before;
    if (enabledAfterDelay[i] == nullptr) {
        enabledAfterDelay[i] = keepRegion(enabled);
    } else {
        enabledAfterDelay[i]->addFed(enabled);
    }
    if (regions[i] == nullptr) {
        dbm::fed_t region = reference->zone;
        region.delay();
        region.past();
        region.subtractFed(enabled);
        regions[i] = keepRegion(std::move(region));
        regionActions.push_back(a);
    } else if (regions[i]->intersects(enabled)) {
        regions[i]->subtractFed(enabled);
    }
    return true;
}

bool POActionFilter::isSinglePartition(SymbolicState& state)
{
    partitionFilter->put(state.clone());
    partitionFilter->take(state);
    const bool single = partitionFilter->size() == 0;
    partitionFilter->clear();
    return single;
}

}  // namespace zarn
