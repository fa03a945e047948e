// The back-propagation of one observation set over its outgoing edges.
#include "games/po_back_propagate.h"

#include "games/keys.h"
#include "games/po_set_graph.h"
#include "model/system.h"
#include "pipeline/keys.h"

namespace zarn {

std::unique_ptr<POBackPropagateFilter> POBackPropagateFilter::create(const void*)
{
    return std::make_unique<POBackPropagateFilter>();
}

void POBackPropagateFilter::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(key::POZARNSETGRAPH, key, value)) {
        setGraph = given->shared_from_this();
    } else if (pipeline::receive(pipeline::key::SYSTEM, key, value, system)) {
        actionCount = static_cast<uint32_t>(system->layout().actionCount);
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
    bool decided = true;
    if (!winning.empty()) {
        setGraph->setWinning(set);
        setGraph->setWinningActions(set, winning);
    } else if (allLose && !setGraph->canStay(set)) {
        // A choice without edges keeps the play inside the set, which is no loss: only when
        // there is none does every action lose.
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
            // Marked as queued, so that a source is queued once until it is taken: unmarked,
            // every edge into a decided set, and every later step of a set decided already,
            // queued its sources again, and the keys multiplied along each path (millions of
            // backward steps over a few hundred sets).
            waitingkey_t key = setKey(source, waitingkey_t::BACKWARD);
            if (!setGraph->isQueued(key)) {
                next->put(&key);
                setGraph->markQueued(key);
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
