// The game graph's operations over all nodes: resetting results before a solve, the
// initial node's verdict, re-deriving goal and avoid parts, one Büchi refinement, the
// restriction to a smaller cost bound, a node's moves and the merge of results per
// discrete part.
//
// Expressions are evaluated on a working state from the system's pool: evaluation cuts
// the state's zone to where the expression holds. Results share federation bodies; the
// zone library copies a body only when one of its holders changes it.
#include <cassert>
#include <cstdint>

#include "base/pointer_set.h"
#include "games/internal/time_bound.h"
#include "games/internal/working_state.h"
#include "games/keys.h"
#include "games/storage_state_set.h"
#include "games/waiting_list.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/transition.h"
#include "storage/zone_storage.h"

namespace zarn {

using internal::WorkingState;

// Calls visit on one node after another until the table is exhausted or stepOfPass returns false.
// An early end leaves the other nodes untouched and is not reported to the caller. A visitor may
// remove the node it was handed, as restrictToBound does, so the walk must not read that node
// again after the call.
template <typename Visit>
void ZarnStorageStateSet::forEachNode(Visit visit)
{
    base::HashTable::Iterator walk(nodes);
    while (base::HashTable::Node* link = walk.next()) {
        if (!stepOfPass()) {
            return;
        }
        visit(static_cast<GameNode*>(link));
    }
}

void ZarnStorageStateSet::queueBackward(GameNode* node, bool urgent, pipeline::Sink<waitingkey_t>& list)
{
    // requestBackward decides whether a key is needed, so nothing may put a backward key without
    // asking it. The key is a local, and the list has to take its contents before put returns.
    if (requestBackward(node, urgent)) {
        waitingkey_t key{node, waitingkey_t::BACKWARD, {}};
        list.put(&key);
    }
}

// Asks once per edge, so a source with two edges into the node is requested twice and only
// requestBackward can turn the second down. With unlessFlags 0, has(0) is false and no source is
// skipped.
void ZarnStorageStateSet::queuePredecessors(GameNode* node, bool urgent, uint32_t unlessFlags,
                                            pipeline::Sink<waitingkey_t>& list)
{
    for (GameEdge* edge : node->incoming) {
        if (!edge->source->has(unlessFlags)) {
            queueBackward(edge->source, urgent, list);
        }
    }
}

void ZarnStorageStateSet::resetResults()
{
    forEachNode([](GameNode* node) {
        // The assignment drops every other bit, including NODE_HELD and the two queued bits, so no
        // waiting key may still refer to a node when this runs.
        node->flags = NODE_STORED | NODE_STALE;
        node->winning.setEmpty();
        node->losing.setEmpty();
        node->extra.setEmpty();
    });
    goalMet = false;
    avoidMet = false;
}

bool ZarnStorageStateSet::initialDecided()
{
    assert(initialNode != nullptr);
    // A verdict needs only the point where all clocks are zero, so the rest of the initial node's
    // zone may still be open.
    return initialNode->has(NODE_DECIDED) || initialNode->winning.hasZero() || initialNode->losing.hasZero();
}

void ZarnStorageStateSet::recomputeTargets(pipeline::Sink<waitingkey_t>& list, bool requeueGoal, Expression& goal,
                                           bool requeueAvoid, Expression& avoid)
{
    // Clearing takes a pass of its own. The next pass queues predecessors it may not have visited
    // yet, and clearing them afterwards would wipe the bits that stand for their queued keys. Old
    // NODE_DECIDED bits would also keep sources from being queued.
    forEachNode([](GameNode* node) {
        node->winning.setEmpty();
        node->losing.setEmpty();
        node->extra.setEmpty();
        node->flags = (node->flags & (NODE_GOAL | NODE_AVOID)) | NODE_STORED;
    });

    WorkingState working(*system);
    dbm::fed_t& zone = working.zone();
    forEachNode([&](GameNode* node) {
        if (!node->has(NODE_GOAL | NODE_AVOID)) {
            return;
        }
        restore(node, *working.state);
        // Evaluating avoid cuts the working zone and moveAppend then takes its content, so the
        // goal needs this copy to start again from the whole zone.
        const dbm::fed_t full = zone;
        bool requeue = false;
        if (node->has(NODE_AVOID)) {
            working.evaluate(avoid);
            node->losing.moveAppend(zone);
            requeue = requeueAvoid;
            if (node->has(NODE_GOAL)) {
                zone = full;
            }
        }
        if (node->has(NODE_GOAL)) {
            working.evaluate(goal);
            // Avoid wins over goal where both hold. With a zone of x in [0,10], avoid x >= 6 and
            // goal x >= 4, losing becomes [6,10] and winning [4,6); [0,4) stays open, so the node
            // is not decided.
            zone.subtractFed(node->losing);
            node->winning.moveAppend(zone);
            if (buchi) {
                node->extra = node->winning;
            }
            requeue = requeue || requeueGoal;
        }
        dbm::fed_t rest = full;
        rest.subtractFed(node->winning);
        rest.subtractFed(node->losing);
        if (rest.isEmpty()) {
            node->flags |= NODE_DECIDED;
        } else if (requeue) {
            queueBackward(node, true, list);
        }
        if (requeue) {
            // Runs for a decided node too: it has no work of its own left, but its sources still
            // have to learn its results.
            queuePredecessors(node, true, NODE_DECIDED, list);
        }
    });
}

// Shrinks the goal part kept in extra to what was won in the last round. Returns true when some
// part shrank and the game must be solved again with the queued keys, false when the goal parts
// are stable.
bool ZarnStorageStateSet::buchiStep(bool requeueAvoid, WaitingList& list, Expression* /*goal*/)
{
    assert(goalNodes != nullptr && winningGoalNodes != nullptr);
    bool changed = false;
    forEachNode([&](GameNode* node) {
        if (node->has(NODE_GOAL)) {
            const dbm::fed_t before = node->extra;
            node->extra.intersectFed(node->winning);
            if (node->extra.isEmpty()) {
                node->flags &= ~NODE_GOAL;
                goalNodes->erase(node);
                changed = true;
                return;
            }
            queuePredecessors(node, false, 0, list);
            if (!changed) {
                // The intersection can only keep or shrink extra. For example, [2,8] cut by a
                // winning [0,5] leaves [2,5], a strict part, so the round counts as a change. One
                // change is enough, hence the test above that skips further comparisons.
                changed = before.exactRelation(node->extra) == dbm::relation_superset;
            }
        } else if (requeueAvoid && node->has(NODE_AVOID)) {
            queueBackward(node, false, list);
        }
    });
    if (!changed) {
        // Predecessors were queued before it was known whether anything changed; with stable goal
        // parts those keys are dropped.
        list.purge();
        return false;
    }
    // Even with no work queued, the winning federations were won with goal states that are
    // gone: they go, so that no verdict is read from them.
    winningGoalNodes->clear();
    forEachNode([](GameNode* node) {
        node->winning.setEmpty();
        // The held and queued bits must survive because the first pass has just put keys for these
        // nodes. NODE_DECIDED goes, since it may rest on the winning parts just emptied; losing
        // and extra are kept.
        node->flags = (node->flags & (NODE_HELD | NODE_FORWARD | NODE_BACKWARD | NODE_GOAL | NODE_AVOID)) | NODE_STORED;
    });
    return true;
}

std::unique_ptr<WaitingList> ZarnStorageStateSet::restrictToBound(int32_t clock, int32_t bound, Expression& cost,
                                                                  Expression& goal, Expression& avoid)
{
    auto list = std::make_unique<SingleWaitingList>(true);
    // The list gets its state set before the pass below puts the first key.
    pipeline::send(*list, key::ZARNSTATESET, static_cast<ZarnStateSet*>(this));
    WorkingState working(*system);
    dbm::fed_t& zone = working.zone();
    forEachNode([&](GameNode* node) {
        restore(node, *working.state);
        const int32_t c = working.evaluate(cost);
        if (!internal::cutToTimeBound(zone, static_cast<uint32_t>(clock), bound, c)) {
            // Nothing of the zone lies within the bound. The edges go first, so that no neighbour
            // stays linked to a removed node; the initial node itself stays, as initialDecided
            // reads it.
            unlinkEdges(node);
            if (node != initialNode) {
                removeNode(node);
            }
            return;
        }
        // Only the first zone of the federation is stored, so the cut has to leave a single zone.
        // The node can change its zone in place because its hash covers only locations and
        // integers, and it stays in the same chain.
        const void* restricted = storeZone(*zone.begin());
        zoneStorage->release(node->zone);
        node->zone = restricted;
        node->flags &= ~NODE_DECIDED;

        if (!node->has(NODE_GOAL | NODE_AVOID)) {
            node->winning.setEmpty();
            node->losing.setEmpty();
            return;
        }
        // The smaller zone may no longer meet the goal or the states to avoid, so both bits are
        // derived again.
        node->flags &= ~(NODE_GOAL | NODE_AVOID);
        const dbm::fed_t saved = zone;
        const int32_t g = working.evaluate(goal);
        if (g != 0) {
            node->flags |= NODE_GOAL;
            node->winning = zone;
        } else {
            // What it won under the old bound may be lost under the new one; a losing part
            // stays true (a smaller bound loses more).
            node->winning.setEmpty();
        }
        zone = saved;
        const int32_t a = working.evaluate(avoid);
        if (a != 0) {
            node->flags |= NODE_AVOID;
            node->losing = zone;
        }
        // Covers a losing part kept from the old bound as well as one just evaluated, so winning
        // and losing never overlap here.
        node->winning.subtractFed(node->losing);
        if (g != 0 || a != 0) {
            queueBackward(node, true, *list);
            queuePredecessors(node, false, 0, *list);
        }
    });
    // A node can lose its last edge when a neighbour visited after it is removed, so isolated
    // nodes can be found only once the first pass is over.
    forEachNode([this](GameNode* node) {
        if (node->incoming.empty() && node->outgoing.empty() && node != initialNode) {
            removeNode(node);
        }
    });
    return list;
}

// Lists, for the part of the node's zone outside its winning (or losing) federation, the edges
// that lead to a target valuation also outside that target's federation, each with the valuations
// it applies to. Returns null when the node has no such part.
std::shared_ptr<ZarnStateSet::actionlist_t> ZarnStorageStateSet::collectMoves(GameNode* node, bool fromWinning,
                                                                              bool allEdges, bool exclusive)
{
    // F: the valuations the moves lead away from.
    const auto settled = [fromWinning](GameNode* of) -> const dbm::fed_t& {
        return fromWinning ? of->winning : of->losing;
    };
    WorkingState working(*system);
    restore(node, *working.state);
    dbm::fed_t remaining = working.zone();
    remaining.subtractFed(settled(node));
    if (remaining.isEmpty()) {
        return nullptr;
    }

    auto list = std::make_shared<actionlist_t>();
    list->locations = node->locations;
    list->integers = node->integers;
    list->hash = node->hash;
    for (GameEdge* edge : node->outgoing) {
        const bool controllable = edge->transition.isControllable();
        // From winning, only uncontrollable edges count, and none at all with allEdges; from
        // losing, controllable edges count, and every edge with allEdges.
        const bool considered = fromWinning ? !allEdges && !controllable : allEdges || controllable;
        if (!considered) {
            continue;
        }
        dbm::fed_t move = zoneOf(edge->target);
        move.subtractFed(settled(edge->target));
        if (move.isEmpty()) {
            continue;
        }
        working.state->stepBack(edge->transition, move, edge->constraint.get());
        move.intersectFed(remaining);
        if (move.isEmpty()) {
            continue;
        }
        if (exclusive) {
            // Makes the moves disjoint, with earlier edges in outgoing, the newest, taking any
            // overlap. If [0,10] remains and two edges apply on [0,6] and [4,10], they get [0,6]
            // and (6,10]. Without exclusive they keep their full ranges.
            remaining.subtractFed(move);
        }
        list->moves.push_back({edge->transition, move});
    }
    if (!remaining.isEmpty()) {
        // The entry with a null transition holds what still remains: the valuations no listed edge
        // covers when exclusive, the whole unsettled part otherwise.
        list->moves.push_back({Transition(nullptr), remaining});
    }
    return list;
}

// Gives nodes with the same locations and integers the union of their results, each cut to its own
// zone. Such nodes share a hash and so a bucket, which lets the work go bucket by bucket. With
// zones [0,5] and [3,9] winning [0,2] and [3,7], the first ends with [0,2] and [3,5], the second
// with [3,7].
void ZarnStorageStateSet::merge(bool /*quiet*/)
{
    const auto restrictToOwnZone = [this](GameNode* node) {
        const dbm::zone_t zone = restoreZone(node);
        node->winning.intersectZone(zone);
        node->losing.intersectZone(zone);
        node->extra.intersectZone(zone);
    };
    const auto sameParts = [](const GameNode* a, const GameNode* b) {
        return a->locations == b->locations && a->integers == b->integers;
    };
    // Interrupted, the merge ends between buckets: no node keeps NODE_MERGING.
    for (size_t index = 0; index < nodes.bucketCount() && stepOfPass(); ++index) {
        for (base::HashTable::Node* link = nodes.bucket(index); link != nullptr; link = link->next) {
            auto* node = static_cast<GameNode*>(link);
            if (node->has(NODE_MERGING)) {
                continue;
            }
            bool shared = false;
            for (base::HashTable::Node* later = link->next; later != nullptr; later = later->next) {
                auto* other = static_cast<GameNode*>(later);
                if (sameParts(node, other)) {
                    // The first node of a group gathers the union, and the loop below copies it
                    // out. It must therefore be cut to its own zone last, or the others would miss
                    // results outside that zone.
                    node->winning.addFed(other->winning);
                    node->losing.addFed(other->losing);
                    node->extra.addFed(other->extra);
                    shared = true;
                }
            }
            if (!shared) {
                continue;
            }
            for (base::HashTable::Node* later = link->next; later != nullptr; later = later->next) {
                auto* other = static_cast<GameNode*>(later);
                if (sameParts(node, other)) {
                    other->winning = node->winning;
                    other->losing = node->losing;
                    other->extra = node->extra;
                    other->flags |= NODE_MERGING;
                    restrictToOwnZone(other);
                }
            }
            node->flags |= NODE_MERGING;
            restrictToOwnZone(node);
        }
        // The mark is cleared before stepOfPass is asked again, since insert skips nodes that
        // carry it.
        for (base::HashTable::Node* link = nodes.bucket(index); link != nullptr; link = link->next) {
            static_cast<GameNode*>(link)->flags &= ~NODE_MERGING;
        }
    }
}

}  // namespace zarn
