// The local reachability of one observation set: its states seeded into a fresh passed/waiting
// list with every action pending, then explored until no entry waits.
#include "games/po_local_reachability.h"

#include "games/keys.h"
#include "games/po_action_filter.h"
#include "games/po_loop_finder.h"
#include "games/po_pw_list.h"
#include "games/po_queue.h"
#include "games/po_reach_action_filter.h"
#include "games/po_set_graph.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"

namespace zarn {

std::unique_ptr<POLocalReachabilityFilter> POLocalReachabilityFilter::create(
    pipeline::FilterConfiguration& configuration, bool safety)
{
    return std::make_unique<POLocalReachabilityFilter>(configuration, safety);
}

POLocalReachabilityFilter::POLocalReachabilityFilter(pipeline::FilterConfiguration& configuration, bool safety)
{
    waitingList = add(std::make_unique<POStateWaitingList>());
    actionFilter = add(safety ? POActionFilter::create(configuration) : POActionFilterD::create(configuration));
    fork = add(std::make_unique<POPidFork>());
    check = add(std::make_unique<POPidCheck>());
    pwList = std::make_shared<POStatePWList>();
    if (!safety) {
        loops = std::make_unique<POLoopFinder>();
    }
}

POLocalReachabilityFilter::~POLocalReachabilityFilter() = default;

void POLocalReachabilityFilter::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(key::POZARNSETGRAPH, key, value)) {
        setGraph = given->shared_from_this();
    } else if (pipeline::receive(pipeline::key::JOB, key, value, job)) {
        winningIndex = static_cast<int32_t>(job->compiledCount()) - 1;
    } else if (const auto* given = pipeline::received(pipeline::key::SILENT, key, value)) {
        silent = *given;
    } else if (key == pipeline::key::STOP) {
        stopRequested = true;
    }
    pwList->setProperty(key, value);
    CompoundFilter::setProperty(key, value);
}

void POLocalReachabilityFilter::init()
{
    actionFilter->connect(fork);
    fork->connect(check);
    fork->setThen(waitingList);
    fork->setOtherwise(next);
    check->partition = &partition;
    pwList->findEqualEntries(loops != nullptr);
    waitingList->setLoopFinder(loops.get());
    if (loops != nullptr) {
        loops->watchDelay(&actionFilter->delaying());
    }
    pwList->init();
    pipeline::forwardSetProperty(elements, key::POZARNPWLIST, pwList.get());
    CompoundFilter::init();
}

void POLocalReachabilityFilter::finish()
{
    pwList->finish();
    CompoundFilter::finish();
}

bool POLocalReachabilityFilter::put(const void** set)
{
    auto* node = static_cast<POObservationSet*>(const_cast<void*>(*set));
    partition = setGraph->getPartition(node);
    if (loops != nullptr) {
        // Edges an interrupted exploration left would name entries gone since.
        loops->clear();
    }
    POGroupList members;
    setGraph->members(node, members);
    for (const auto& group : members) {
        for (POStoredState* stored : group) {
            const void* entry = pwList->insertInitial(stored);
            waitingList->push(&entry);
        }
    }
    const void* entry = nullptr;
    while (waitingList->take(entry)) {
        // One set may hold most of the game: each entry ticks the job's progress, and a stop
        // it brings abandons the set unclosed. An entry costs more as the set grows (its
        // successors are compared with every entry stored), so each tick reads the clock.
        if (!silent && job != nullptr) job->progressNow();
        if (stopRequested) break;
        if (loops != nullptr) {
            loops->setSource(static_cast<POPWEntry*>(const_cast<void*>(entry)));
        }
        actionFilter->put(&entry);
    }
    if (stopRequested) {
        waitingList->clear();
        return true;
    }
    if (loops != nullptr) {
        restrictLoops();
    }
    waitingList->clear();
    return next->put(nullptr);
}

void POLocalReachabilityFilter::restrictLoops()
{
    POActionList looping;
    if (!partitionHasBit(partition, winningIndex)) {
        looping = loops->looping();
    }
    loops->clear();
    if (looping.empty()) {
        return;
    }
    looping.push_front(RESTRICT_ACTIONS);
    POSuccessor restriction{nullptr, std::move(looping)};
    next->put(&restriction);
}

bool POLocalReachabilityFilter::isSinglePartition(SymbolicState& state)
{
    return actionFilter->isSinglePartition(state);
}

}  // namespace zarn
