// ZarnFilter: the element set, its wiring, the solving loop and the verdict.
#include "games/solver_filter.h"

#include <cassert>

#include "checker/job_progress_filter.h"
#include "games/backward_filter.h"
#include "games/forward_filters.h"
#include "games/internal/game_objective.h"
#include "games/key_to_state.h"
#include "games/keys.h"
#include "games/serializer.h"
#include "games/storage_state_set.h"
#include "games/strategy.h"
#include "games/waiting_list.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"

namespace zarn {

namespace {

using SuccessorStage = pipeline::Filter<pipeline::Successor, pipeline::Successor>;

// The registry's element by name, or null when the name has no factory.
template <typename T>
std::unique_ptr<T> optional(pipeline::FilterConfiguration& configuration, const char* name)
{
    return pipeline::stageAs<T>(configuration.create(name));
}

}  // namespace

ZarnFilter::ZarnFilter(pipeline::FilterConfiguration& configuration, Objective objective, ZarnStateSet* stateSet,
                       bool buchi)
    : objective(objective), buchi(buchi)
{
    // add takes over each stage and hands back the raw pointer that the member keeps. For a name
    // without a factory that pointer is null, which the check at the end of the constructor and
    // the wiring loop in init both allow for.
    extrapolation = add(optional<SuccessorStage>(configuration, pipeline::name::ZARN_EXTRAPOLATION_FILTER));
    delay = add(optional<SuccessorStage>(configuration, pipeline::name::DELAY_FILTER));
    successor = add(optional<SuccessorStage>(configuration, pipeline::name::SUCCESSOR_FILTER));
    transition = add(optional<pipeline::Filter<SymbolicState, pipeline::Successor>>(configuration,
                                                                                    pipeline::name::TRANSITION_FILTER));
    copy = add(optional<SuccessorStage>(configuration, pipeline::name::COPY_FILTER));
    backward = add(optional<pipeline::Filter<const void, waitingkey_t>>(
        configuration, objective == Objective::AVOID ? name::AWEAK_BACKWARD : name::AUNTIL_BACKWARD));
    waitingList = add(optional<WaitingList>(configuration, name::WAITING_LIST));
    // A key may cost a microsecond or a second: the job reads the time at every one.
    forwardProgress = add(std::make_unique<checker::JobProgressFilter<waitingkey_t>>(true));
    backwardProgress = add(std::make_unique<checker::JobProgressFilter<const void>>(true));
    forward = add(std::unique_ptr<ZarnForwardFilter>(ZarnForwardFilter::create()));
    keyToState = add(std::make_unique<ZarnKey2SymbolicState>(stateSet));
    // reuse is handed keyToState here and not through connect, so keyToState has to be created
    // first. This argument is the link between the two: init connects the output of reuse to the
    // waiting list and that of keyToState to the transition stage.
    reuse = add(std::unique_ptr<ZarnReuseForwardFilter>(ZarnReuseForwardFilter::create(keyToState)));
    serializer = add(std::make_unique<Serializer>());
    // These stages carry every key; a registry without them cannot solve a game.
    if (transition == nullptr || delay == nullptr || backward == nullptr || waitingList == nullptr) {
        throw std::logic_error("the game solver needs the transition, delay, backward and waiting-list stages");
    }
    // The shared reference keeps the graph alive as long as the filter. setProperty and init use
    // graph without a null check and rely on it being set here.
    graph = stateSet->shared_from_this();
}

ZarnFilter::~ZarnFilter()
{
    winExpression.reset();
    loseExpression.reset();
    graph.reset();
}

std::unique_ptr<ZarnFilter> ZarnFilter::createReach(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph)
{
    return std::make_unique<ZarnFilter>(configuration, Objective::REACH, graph, false);
}

std::unique_ptr<ZarnFilter> ZarnFilter::createSafety(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph)
{
    return std::make_unique<ZarnFilter>(configuration, Objective::AVOID, graph, false);
}

void ZarnFilter::init()
{
    // The silent flag is read just here, so a change after init leaves both entry points as they
    // were. In silent mode keys go straight to reuse and backward, past the two progress stages,
    // which are wired up all the same.
    forwardEntry = silent ? static_cast<pipeline::Sink<waitingkey_t>*>(reuse) : forwardProgress;
    backwardEntry = silent ? static_cast<pipeline::Sink<const void>*>(backward) : backwardProgress;

    forwardProgress->connect(reuse);
    reuse->connect(waitingList);
    keyToState->connect(transition);
    // Absent middle stages are skipped: each present one feeds the next present one.
    pipeline::Sink<pipeline::Successor>* downstream = serializer;
    // The chain is built from its end. With every stage present, states flow transition, copy,
    // successor, delay, extrapolation, serializer; without extrapolation, delay feeds the
    // serializer directly. Reordering this list reorders the stages.
    for (SuccessorStage* stage : {extrapolation, delay, successor, copy}) {
        if (stage == nullptr) continue;
        stage->connect(downstream);
        downstream = stage;
    }
    transition->connect(downstream);
    // Holds because the constructor refuses a registry without the delay stage, so at least one
    // stage stands before the serializer.
    assert(serializerFeed() != nullptr);
    serializer->connect(forward);
    forward->connect(waitingList);
    backwardProgress->connect(backward);
    backward->connect(waitingList);

    // forward gets the address of currentNode, not its value. The loops therefore have to assign
    // currentNode before they put a forward key, and storing the initial state needs it to be
    // null.
    forward->sourceSlot = &currentNode;
    pipeline::forwardSetProperty(elements, key::ZARNSTATESET, graph.get());
    // A Büchi game turns forceExploreAll on by itself. put then runs without stopping at a decided
    // initial node, and workable accepts decided nodes as well.
    if (buchi || forceExploreAll) {
        forceExploreAll = true;
        bool buchiValue = buchi;
        pipeline::send(*this, key::ZARNBUCHI, &buchiValue);
        pipeline::forwardSetProperty(elements, key::ZARNFORCE_EXPLORE_ALL, &forceExploreAll);
    }
    CompoundFilter::init();
}

void ZarnFilter::setProperty(const char* key, const void* value)
{
    pipeline::receive(pipeline::key::SYSTEM, key, value, system);
    pipeline::receive(key::STORESTRATEGY, key, value, strategy);
    if (key == pipeline::key::STOP) {
        stopped = true;
    } else if (const auto* given = pipeline::received(pipeline::key::SILENT, key, value)) {
        silent = *given;
    } else if (const auto* given = pipeline::received(key::BACKPROPAGATEALL, key, value)) {
        const bool all = *given;
        // The objective's own direction stays on whatever the property says. For REACH with the
        // property false, propagateWin is true and propagateLose false; with true, both are on.
        // The two forward filters keep copies, so the values are written to them as well.
        propagateWin = all || objective == Objective::REACH;
        propagateLose = all || objective == Objective::AVOID;
        forward->propagateWin = reuse->propagateWin = propagateWin;
        forward->propagateLose = reuse->propagateLose = propagateLose;
    } else if (const auto* job = pipeline::received(pipeline::key::JOB, key, value)) {
        internal::takeJobExpressions(*job, winExpression, loseExpression, true);
    } else if (const auto* given = pipeline::received(key::ZARNFORCE_EXPLORE_ALL, key, value)) {
        forceExploreAll = *given;
    }
    graph->setProperty(key, value);
    CompoundFilter::setProperty(key, value);
}

pipeline::Filter<pipeline::Successor, pipeline::Successor>* ZarnFilter::serializerFeed() const
{
    // The order has to match the list in init: the first stage present here is the one that init
    // connected to the serializer.
    for (SuccessorStage* stage : {extrapolation, delay, successor, copy}) {
        if (stage != nullptr) return stage;
    }
    return nullptr;
}

GameNode* ZarnFilter::storeInitial(const SymbolicState& initial)
{
    // The chain gets a state of its own, with the discrete part cloned and the zone assigned, so
    // the caller's initial state is left alone. It enters at delay with an empty transition,
    // because no edge has been taken yet.
    SymbolicState* start = initial.cloneDiscrete();
    start->zone = initial.zone;
    pipeline::Successor first{start, Transition{pipeline::emptyTransition()}, nullptr};
    // Cleared first so that a null afterwards means that no node came out of the chain, not that
    // an earlier one was left over.
    forward->node = nullptr;
    delay->put(&first);
    return forward->node;
}

bool ZarnFilter::workable(const GameNode* node) const
{
    if (forceExploreAll) return node->has(NODE_STORED);
    // Both flags are tested at once: stored and undecided passes, stored and decided fails, and a
    // node taken out of the graph fails whether it is decided or not.
    return (node->flags & (NODE_STORED | NODE_DECIDED)) == NODE_STORED;
}

bool ZarnFilter::propagate(waitingkey_t& key)
{
    backwardEntry->put(static_cast<const void*>(&key));
    // The backward stage answers through the node's flag, so it has to be read after the put.
    return key.node->has(NODE_POSTPONED);
}

bool ZarnFilter::put(SymbolicState* initial)
{
    waitingkey_t key{nullptr, waitingkey_t::FORWARD, initial->gameData};
    currentNode = nullptr;
    graph->resetResults();

    // A kept graph already has its initial node, so its forward key is queued by hand, with the
    // marks set first that releaseForward will clear. In a fresh graph the initial state runs
    // through the successor chain, whose last stage, forward, is connected to the waiting list.
    if (graph->initialNode != nullptr) {
        static_cast<ZarnStorageStateSet&>(*graph).requestForward(graph->initialNode);
        key.node = graph->initialNode;
        waitingList->put(&key);
    } else {
        graph->initialNode = storeInitial(*initial);
    }

    // The result is not needed: whether the loop was stopped, ran dry or met a decided initial
    // node, the verdict is read from the graph below.
    run(!forceExploreAll);

    // Read again after the loop, because an insert may have moved initialNode to a node that
    // absorbed the first one.
    GameNode* root = graph->initialNode;
    if (stopped) {
        if (strategy != nullptr && !testing) strategy->release(StrategyPart::COUNTER);
        return false;
    }
    if (objective == Objective::REACH) {
        // An undecided initial node counts as not won here: the all-zero valuation has to be in
        // the winning federation.
        if (root != nullptr && graph->winning(root).hasZero()) {
            if (buchi) {
                drainBackward(*waitingList);
                if (strategy != nullptr) strategy->generate(StrategyPart::COUNTER, false);
                return true;
            }
            // The loop may have ended at the decided initial node with backward keys still queued.
            // With a strategy attached they are worked off before the strategy is released.
            if (strategy != nullptr) drainBackward(*waitingList);
            if (next != nullptr) next->put(nullptr);
            if (strategy != nullptr) strategy->release(StrategyPart::WINNING);
            return true;
        }
        if (strategy != nullptr && !testing) {
            drainBackward(*waitingList);
            strategy->generate(StrategyPart::COUNTER, false);
            strategy->release(StrategyPart::COUNTER);
        }
        return false;
    }
    // The reverse default of the reach case: the game is won unless the all-zero valuation was
    // shown to be losing, so an undecided initial node counts as won.
    if (root != nullptr && !graph->losing(root).hasZero()) {
        if (next != nullptr) next->put(nullptr);
        if (strategy != nullptr) {
            drainBackward(*waitingList);
            strategy->generate(StrategyPart::WINNING, testing);
            strategy->release(StrategyPart::WINNING);
        }
        return true;
    }
    // A testing game goes on exploring what is left: draining here would drop the forward
    // keys of nodes never explored, and the cooperative game would be solved without them.
    if (strategy != nullptr && !testing) {
        drainBackward(*waitingList);
        strategy->release(StrategyPart::COUNTER);
    }
    return false;
}

bool ZarnFilter::run(bool stopWhenDecided)
{
    system->checkNoStopwatches();
    waitingkey_t key;
    while (!stopped && waitingList->take(key)) {
        GameNode* node = key.node;
        if (key.kind == waitingkey_t::FORWARD) {
            if (workable(node)) {
                currentNode = node;
                forwardEntry->put(&key);
                system->checkNoStopwatches();
            }
            // Released even when the node was skipped. The key has left the list, and with
            // NODE_FORWARD still set requestForward would refuse to queue the node again.
            graph->releaseForward(node);
        } else {
            if (workable(node) && propagate(key)) {
                // A postponed key goes back with its marks still set, so the release below must be
                // skipped: it would clear NODE_BACKWARD while the key is queued, and a second key
                // could then be added.
                waitingList->put(&key);
                continue;
            }
            graph->releaseBackward(node);
        }
        // The release may have freed the node, so from here on its address is compared but nothing
        // is read through it.
        if (stopWhenDecided && node == graph->initialNode && graph->initialDecided()) return true;
    }
    return false;
}

void ZarnFilter::drainBackward(WaitingList& list)
{
    waitingkey_t key;
    while (!stopped && list.take(key)) {
        if (key.kind == waitingkey_t::FORWARD) {
            // A stale node of a kept graph is only handed forward by a backward step that
            // postponed itself: released unexplored, it would be handed forward again and
            // again. Re-evaluating it (nothing new is explored for it unless it has no
            // successors) lets the postponed step compute it on its next visit.
            GameNode* node = key.node;
            if (workable(node) && node->has(NODE_STALE)) {
                currentNode = node;
                forwardEntry->put(&key);
                system->checkNoStopwatches();
            }
            graph->releaseForward(node);
        } else if (workable(key.node) && propagate(key)) {
            list.put(&key);
        } else {
            graph->releaseBackward(key.node);
        }
    }
}

void ZarnFilter::drainTemporaryList(std::unique_ptr<WaitingList> list)
{
    // While the list is drained, keys that the backward stage produces have to land in that same
    // list. The normal connection is restored before the list is destroyed on return, so the stage
    // is not left pointing at it.
    backward->connect(list.get());
    drainBackward(*list);
    backward->connect(waitingList);
}

}  // namespace zarn
