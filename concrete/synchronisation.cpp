// Combining enabled edges into timed transitions: internal edges alone, a sender of a binary
// channel with each receiver it shares delays with, and a broadcast sender with the set of
// receivers enabled at each delay.
//
// A broadcast must be joined by every receiver enabled at the chosen delay, so the sender's
// delays are split by those sets. The groups are built receiver by receiver: a receiver's
// delays cut every group they meet into the part without it and the part with it, and what
// no group held becomes a group of its own. Members of a group share its time set, so the set
// is kept once per group.
//
// The committed rule: in a state with a committed location only transitions with an edge out
// of a committed location are listed.
//
// Ranges may have open ends here (a strict bound, or the complement of a receiver's closed
// window): they are closed only once the whole list is known (enumeration.cpp).
#include "concrete/errors.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/timed_transition.h"

#include "model/channel_library.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <initializer_list>

using concrete_internal::channelCode;
using concrete_internal::onlyReceives;

namespace {

// The interned transition of one or two edges, in order.
Transition interned(std::initializer_list<Edge*> edges)
{
    assert(edges.size() <= 2);
    Edge* array[3] = {nullptr, nullptr, nullptr};
    std::copy(edges.begin(), edges.end(), array);
    return Transition::intern(Transition(array));
}

// receiver may take the output of a sender on code c (> 0) of another process. The compiled
// code set only rules channels out: a receiver on a channel array indexed by a variable
// listens on the one channel its index gives in this state.
bool canReceive(const EnabledEdge& receiver, const Process* sender, int32_t c, EvaluationContext& ctx)
{
    return receiver.edge->process != sender && receiver.edge->syncCodes.contains(-c) &&
           channelCode(*receiver.edge, ctx) == -c;
}

// Synchronisations only read the state; the context wants a mutable one.
ConcreteEvalContext readingContext(const ConcreteState& state)
{
    return ConcreteEvalContext(const_cast<ConcreteState*>(&state));
}

struct BroadcastGroup
{
    // Receivers in receiver order; they point into the receiver list.
    std::vector<const EnabledEdge*> members;
    DelayRanges time;
};

}  // namespace

std::vector<TimedTransition> buildTimedTransitions(const ChannelLibrary& channels,
                                                   const std::vector<EnabledEdge>& enabled, const ConcreteState& state)
{
    std::vector<TimedTransition> out;
    std::vector<EnabledEdge> receivers;
    std::vector<EnabledEdge> senders;
    const bool committedState = state.hasCommitted();
    for (const EnabledEdge& e : enabled) {
        if (!e.edge->syncCodes.empty()) {
            (onlyReceives(*e.edge) ? receivers : senders).push_back(e);
        } else if (!committedState || e.committed) {
            out.push_back({interned({e.edge}), e.ranges});
        }
    }
    ConcreteEvalContext ctx = readingContext(state);
    for (const EnabledEdge& sender : senders) {
        const int32_t c = channelCode(*sender.edge, ctx);
        // A synchronisation whose expression gives no channel in this state sends nothing.
        if (c <= 0) {
            continue;
        }
        if (channels.channelOfCode(c).broadcast) {
            sender.broadcastWithReceivers(c, receivers, state, out);
        } else {
            sender.pairWithReceivers(receivers, state, out, c);
        }
    }
    return out;
}

std::vector<EnabledEdge> findReceivers(const std::vector<EnabledEdge>& receivers, const Process* sender, int32_t c,
                                       const DelayRanges& senderRanges, const ConcreteState& state)
{
    ConcreteEvalContext ctx = readingContext(state);
    std::vector<EnabledEdge> found;
    for (const EnabledEdge& r : receivers) {
        if (rangesMeet(r.ranges, senderRanges) && canReceive(r, sender, c, ctx)) {
            found.push_back(r);
        }
    }
    return found;
}

void EnabledEdge::pairWithReceivers(const std::vector<EnabledEdge>& receivers, const ConcreteState& state,
                                    std::vector<TimedTransition>& out, int32_t c) const
{
    const bool committedState = state.hasCommitted();
    for (const EnabledEdge& r : findReceivers(receivers, edge->process, c, ranges, state)) {
        // A pair the committed rule forbids is skipped, whatever the order of the receivers:
        // a later receiver out of a committed location still pairs, as in the symbolic
        // successor.
        if (committedState && !committed && !r.committed) {
            continue;
        }
        out.push_back({interned({edge, r.edge}), intersectRanges(ranges, r.ranges)});
    }
}

void EnabledEdge::broadcastWithReceivers(int32_t c, const std::vector<EnabledEdge>& receivers,
                                         const ConcreteState& state, std::vector<TimedTransition>& out) const
{
    ConcreteEvalContext ctx = readingContext(state);
    std::deque<BroadcastGroup> groups;
    for (const EnabledEdge& r : receivers) {
        if (!canReceive(r, edge->process, c, ctx)) {
            continue;
        }
        DelayRanges rest = r.ranges;
        // Groups appended for this receiver never meet what is left of its delays: only the
        // groups that were there before it are visited.
        size_t unvisited = groups.size();
        size_t k = 0;
        while (unvisited > 0 && !rest.empty()) {
            --unvisited;
            DelayRanges shared = intersectRanges(groups[k].time, rest);
            if (shared.empty()) {
                ++k;
                continue;
            }
            BroadcastGroup group = std::move(groups[k]);
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(k));
            DelayRanges without = subtractRanges(group.time, rest);
            if (!without.empty()) {
                groups.push_back({group.members, std::move(without)});
            }
            rest = subtractRanges(rest, group.time);
            group.members.push_back(&r);
            group.time = std::move(shared);
            groups.push_back(std::move(group));
        }
        if (!rest.empty()) {
            groups.push_back({{&r}, std::move(rest)});
        }
    }

    // Receiving edges of one process are neighbours in a group. Every group counts, also one
    // the sender is never enabled with.
    for (const BroadcastGroup& group : groups) {
        for (size_t i = 1; i < group.members.size(); ++i) {
            const Edge& first = *group.members[i - 1]->edge;
            if (first.process == group.members[i]->edge->process) {
                const QORL::position_t& at = first.syncSource.getPosition();
                throw NonDeterministicInputs(at.start, at.end, syncText(first));
            }
        }
    }

    const bool committedState = state.hasCommitted();
    DelayRanges uncovered = ranges;
    std::vector<Edge*> edges;
    for (const BroadcastGroup& group : groups) {
        const bool allowed =
            !committedState || committed ||
            std::any_of(group.members.begin(), group.members.end(), [](const EnabledEdge* m) { return m->committed; });
        if (!allowed) {
            continue;
        }
        DelayRanges shared = intersectRanges(ranges, group.time);
        if (shared.empty()) {
            continue;
        }
        edges.assign(1, edge);
        for (const EnabledEdge* member : group.members) {
            edges.push_back(member->edge);
        }
        edges.push_back(nullptr);
        uncovered = subtractRanges(uncovered, shared);
        out.push_back({Transition::intern(Transition(edges.data())), std::move(shared)});
    }
    if (!uncovered.empty() && (!committedState || committed)) {
        out.push_back({interned({edge}), std::move(uncovered)});
    }
}
