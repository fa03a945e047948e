// POZarnFilter: the stages of the solver, their wiring and the loop that alternates forward
// and backward keys until the initial set is decided.
#include "games/po_zarn_filter.h"

#include "games/keys.h"
#include "games/po_back_propagate.h"
#include "games/po_build_set.h"
#include "games/po_local_reachability.h"
#include "games/po_set_graph.h"
#include "games/po_state_storage.h"
#include "games/po_strategy.h"
#include "games/po_successor.h"
#include "games/waiting_list.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/keys.h"

namespace zarn {

std::unique_ptr<POZarnFilter> POZarnFilter::createReach(pipeline::FilterConfiguration& configuration,
                                                        POStrategy* strategy)
{
    return std::make_unique<POZarnFilter>(configuration, Objective::REACH, strategy);
}

std::unique_ptr<POZarnFilter> POZarnFilter::createSafety(pipeline::FilterConfiguration& configuration,
                                                         POStrategy* strategy)
{
    return std::make_unique<POZarnFilter>(configuration, Objective::AVOID, strategy);
}

POZarnFilter::POZarnFilter(pipeline::FilterConfiguration& configuration, Objective objective, POStrategy* strategy)
    : objective(objective), covers(objective)
{
    waitingList = add(pipeline::stageAs<WaitingList>(configuration.create(name::PO_WAITING_LIST)));
    if (waitingList == nullptr) throw Bug("No waiting list for partially observable games");
    setBuilder = add(POBuildSetFilter::create());
    backPropagator = add(POBackPropagateFilter::create());
    localReachability = add(POLocalReachabilityFilter::create(configuration, objective == Objective::AVOID));
    setGraph = std::make_shared<POZarnSetGraph>();
    stateStorage = std::make_shared<POZarnStateStorage>();
    if (strategy != nullptr) strategy->setGraph = setGraph;
    buildsStrategy = strategy != nullptr;
}

POZarnFilter::~POZarnFilter() = default;

void POZarnFilter::setProperty(const char* key, const void* value)
{
    pipeline::receive(pipeline::key::JOB, key, value, job);
    pipeline::receive(pipeline::key::SYSTEM, key, value, system);
    if (const auto* given = pipeline::received(pipeline::key::SILENT, key, value)) {
        silent = *given;
    } else if (const auto* found = pipeline::received(key::POUNREACHABLE, key, value)) {
        unreachable = *found;
    } else if (const auto* covering = pipeline::received(key::POOPENCOVERS, key, value)) {
        openCovers = *covering;
    } else if (key == pipeline::key::STOP) {
        stopRequested = true;
    }
    stateStorage->setProperty(key, value);
    setGraph->setProperty(key, value);
    CompoundFilter::setProperty(key, value);
}

void POZarnFilter::init()
{
    localReachability->connect(setBuilder);
    setBuilder->connect(waitingList);
    backPropagator->connect(waitingList);
    setBuilder->setCurrentSet(&currentSet);
    pipeline::send(*this, key::POZARNSTATESTORAGE, stateStorage.get());
    pipeline::send(*this, key::POZARNSETGRAPH, setGraph.get());
    stateStorage->init();
    setGraph->init();
    CompoundFilter::init();
    covers.attach(setGraph, stateStorage,
                  system != nullptr ? static_cast<uint32_t>(system->layout().clocks.size()) : 1);
}

void POZarnFilter::finish()
{
    CompoundFilter::finish();
    setGraph->finish();
    stateStorage->finish();
}

bool POZarnFilter::put(SymbolicState* initial)
{
    // Bit i of a partition number is compiled expression i: beyond 32 they would alias.
    if (job != nullptr && job->compiledCount() > MAX_COMPILED) throw LogicError(TOO_MANY_OBSERVATIONS);

    // Keys left by an earlier game on this filter belong to its sets, not to this one.
    waitingkey_t key;
    while (waitingList->take(key)) {
        setGraph->unmarkQueued(key);
    }
    stopped = false;
    currentSet = nullptr;

    if (!localReachability->isSinglePartition(*initial)) return false;
    // Nothing in a game reads the global-time clock, which no query can name; left bound, it
    // would tell apart the states of every round of a loop and the exploration of a set with
    // a loop would never end.
    initial->zone.releaseClock(static_cast<uint32_t>(system->layout().timeClock));
    POObservationSet* const start = setGraph->addSet(*initial);
    system->checkNoStopwatches();

    // A game that starts in a state to avoid is lost, even at the goal, one that starts in
    // the goal won, as the set builder decides every other set of those observations.
    bool won = false;
    bool lost = false;
    const int32_t compiled = job != nullptr ? static_cast<int32_t>(job->compiledCount()) : 0;
    if (partitionHasBit(start->partition, compiled - 2)) {
        setGraph->setLosing(start);
        lost = true;
        stopped = true;
    } else if (partitionHasBit(start->partition, compiled - 1)) {
        setGraph->setWinning(start);
        won = true;
        stopped = true;
    } else if (unreachable && !buildsStrategy) {
        // Terminal sets are those of the deciding observation, and every other decision
        // spreads from them: none will be made.
        stopped = true;
    } else {
        waitingkey_t first = setKey(start, waitingkey_t::FORWARD);
        waitingList->put(&first);
    }
    while (!stopped && !stopRequested && waitingList->take(key)) {
        setGraph->unmarkQueued(key);
        // The tick may bring a stop, which ends the loop before the key is worked. A key is a
        // whole set's exploration or backward step, of very uneven cost: each reads the clock.
        if (!silent && job != nullptr) job->progressNow();
        if (stopRequested) break;
        POObservationSet* const set = keySet(key);
        const void* item = set;
        if (key.kind == waitingkey_t::FORWARD) {
            if (openCovers && covers.cover(set)) continue;
            currentSet = set;
            localReachability->put(&item);
            system->checkNoStopwatches();
            continue;
        }
        // Where no set can be decided the sets are made for a strategy alone: its moves are
        // read from their edges.
        if (unreachable) continue;
        backPropagator->put(&item);
        releaseCovered(set);
        if (set != start) continue;
        if (setGraph->isWinning(start)) {
            won = true;
            lost = setGraph->isLosing(start);
            stopped = true;
        } else if (setGraph->isLosing(start)) {
            lost = true;
            stopped = true;
        }
    }
    if (stopRequested) return false;
    return objective == Objective::REACH ? won : !lost;
}

void POZarnFilter::queue(POObservationSet* set, waitingkey_t::Kind kind)
{
    waitingkey_t key = setKey(set, kind);
    if (!setGraph->isQueued(key)) {
        waitingList->put(&key);
        setGraph->markQueued(key);
    }
}

void POZarnFilter::releaseCovered(POObservationSet* set)
{
    if (set->covered.empty()) return;
    released.clear();
    settled.clear();
    covers.release(set, released, settled);
    for (POObservationSet* open : released) queue(open, waitingkey_t::FORWARD);
    // A set decided by its cover has no edges of its own: its predecessors are asked again.
    for (POObservationSet* decided : settled) {
        for (const POSetEdge* edge : setGraph->incoming(decided)) {
            if (!setGraph->isWinning(edge->from) && !setGraph->isLosing(edge->from)) {
                queue(edge->from, waitingkey_t::BACKWARD);
            }
        }
    }
}

}  // namespace zarn
