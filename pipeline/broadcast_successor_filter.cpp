// The broadcast successor filter: pieces per receiver combination, cut at the flush.
#include "pipeline/broadcast_successor_filter.h"

#include "model/clock_expressions.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"

#include <algorithm>
#include <utility>

namespace pipeline {

namespace {

// Subtraction leaves pieces cut along facets; merging them where the hull adds nothing keeps
// the piece zones small.
void mergeByHull(dbm::fed_t& zone)
{
    if (zone.size() > 1) {
        zone.makeUnique()->mergeByHull(zone.getDimension(), 0, 1);
    }
}

}  // namespace

BroadcastHelper::BroadcastHelper(uint64_t capacity) : edges(new Edge* [capacity] {}) {}

void BroadcastHelper::append(Edge* edge)
{
    edges[edgeCount++] = edge;
    edges[edgeCount] = nullptr;
}

std::shared_ptr<BroadcastHelper> BroadcastHelper::copy(uint64_t capacity) const
{
    auto made = std::make_shared<BroadcastHelper>(capacity);
    std::copy(edges.get(), edges.get() + edgeCount + 1, made->edges.get());
    made->edgeCount = edgeCount;
    made->condition = condition;
    return made;
}

std::unique_ptr<Connectable> SuccessorFilterBroadcast::create(FilterConfiguration*)
{
    return std::make_unique<SuccessorFilterBroadcast>();
}

SuccessorFilterBroadcast::~SuccessorFilterBroadcast()
{
    releaseGroups();
}

void SuccessorFilterBroadcast::setProperty(const char* k, const void* value)
{
    if (const auto* system = received(key::SYSTEM, k, value))
        transitionCapacity = system->layout().processes.size() + 1;
    SuccessorFilter::setProperty(k, value);
}

bool SuccessorFilterBroadcast::put(Successor* x)
{
    if (x == nullptr || x->transition.edges[0] == nullptr) {
        // An end marker's state stays with its sender: only the groups are consumed.
        return flush();
    }
    SymbolicState* state = x->state;
    Edge* sender = x->transition.edges[0];
    StateHold hold(state);
    SymbolicEvalContext context(state);
    const int32_t sync = sender->sync->evaluate(context);
    if (sync <= 0 || !state->system->channelOfCode(sync).broadcast) {
        hold.keep();
        return SuccessorFilter::put(x);
    }
    if (!sender->evaluateConstraintGuard(context)) return hold.drop();
    if (x->condition != nullptr && x->condition->evaluate(context) == 0) return hold.drop();
    if (x->transition.edges[1] == nullptr) {
        hold.keep();
        return applyUnlessRefused(x);
    }
    Group group = split(x);
    hold.keep();
    groups.push_back(std::move(group));
    groupChannels.push_back(sync);
    groupTransitions.push_back(Transition::intern(x->transition));
    groupStates.push_back(state);
    return true;
}

SuccessorFilterBroadcast::Group SuccessorFilterBroadcast::split(Successor* x)
{
    SymbolicState& state = *x->state;
    if (transitionCapacity == 0) transitionCapacity = state.system->layout().processes.size() + 1;
    SymbolicEvalContext context(&state);

    auto first = std::make_shared<BroadcastHelper>(transitionCapacity);
    first->zone.swap(state.zone);
    first->append(x->transition.edges[0]);
    first->condition = x->condition;
    Group current{std::move(first)};
    Group following;
    for (Edge* const* e = x->transition.edges + 1; *e != nullptr; ++e) {
        Edge* edge = *e;
        following.clear();
        for (const std::shared_ptr<BroadcastHelper>& h : current) {
            state.zone = h->zone;
            if (edge->sync->evaluate(context) <= 0) {
                following.push_back(h);
                if (!edge->evaluateConstraintGuard(context)) continue;
                // state.zone: the part of h where the receiver's guard holds.
                h->zone.subtractFed(state.zone);
                if (h->zone.isEmpty()) {
                    // The guard covers h: the receiver always joins there.
                    h->append(edge);
                    h->zone.swap(state.zone);
                    continue;
                }
                mergeByHull(h->zone);
                std::shared_ptr<BroadcastHelper> with = h->copy(transitionCapacity);
                with->append(edge);
                with->zone.swap(state.zone);
                following.push_back(std::move(with));
                h->condition = makeAnd(h->condition, negation(edge->constraintGuard));
            } else if (edge->evaluateConstraintGuard(context)) {
                // Not made by the transition filter: a second sender joins only where its
                // guard holds.
                h->append(edge);
                h->zone.swap(state.zone);
                following.push_back(h);
            }
        }
        current.swap(following);
    }
    // The state's zone is handed to a piece at the flush.
    state.zone.setEmpty();
    return current;
}

bool SuccessorFilterBroadcast::keepsPiece(size_t i, BroadcastHelper& q)
{
    Edge* const* qEdges = q.edges.get();
    auto inPiece = [qEdges](const Location* location) {
        for (Edge* const* e = qEdges; *e != nullptr; ++e) {
            if ((*e)->source == location) return true;
        }
        return false;
    };
    // The split negated the receivers of q's own transition; a receiver of another
    // combination that q leaves out must fail its guard on q's zone too.
    negated.clear();
    auto negate = [&](Edge* e) {
        for (Edge* const* own = groupTransitions[i].edges; *own != nullptr; ++own) {
            if (*own == e) return;
        }
        if (std::find(negated.begin(), negated.end(), e) != negated.end()) return;
        negated.push_back(e);
        q.condition = makeAnd(q.condition, negation(e->constraintGuard));
    };
    // Only combinations of the same sender edge compete: another sender on the channel
    // makes a transition of its own.
    auto rival = [&](size_t j) {
        return j != i && groupChannels[j] == groupChannels[i] && !groups[j].empty() &&
               groups[j].front()->edges[0] == qEdges[0];
    };
    for (size_t j = 0; j < groups.size(); ++j) {
        if (!rival(j)) continue;
        for (const std::shared_ptr<BroadcastHelper>& h : groups[j]) {
            bool involvesOther = false;
            for (Edge* const* e = h->edges.get(); *e != nullptr; ++e) {
                if (inPiece((*e)->source)) continue;
                involvesOther = true;
                negate(*e);
            }
            if (!involvesOther) continue;
            // There a process q leaves out takes part in another combination.
            q.zone.subtractFed(h->zone);
            if (q.zone.isEmpty()) return false;
            mergeByHull(q.zone);
        }
    }
    for (size_t j = 0; j < groups.size(); ++j) {
        if (!rival(j)) continue;
        for (const std::shared_ptr<BroadcastHelper>& p : groups[j]) {
            if (Transition(p->edges.get()) == Transition(qEdges) && q.zone.isSubsetOf(p->zone)) return false;
        }
    }
    return true;
}

void SuccessorFilterBroadcast::dropUncommitted(Group& group)
{
    const auto movesCommitted = [](const std::shared_ptr<BroadcastHelper>& piece) {
        for (Edge* const* e = piece->edges.get(); *e != nullptr; ++e) {
            if ((*e)->source->committed()) return true;
        }
        return false;
    };
    group.erase(std::remove_if(group.begin(), group.end(), [&](const auto& piece) { return !movesCommitted(piece); }),
                group.end());
}

bool SuccessorFilterBroadcast::flush()
{
    // Everything collected belongs to this batch: what a fault leaves is released with it.
    struct Cleanup
    {
        SuccessorFilterBroadcast& filter;
        ~Cleanup() { filter.releaseGroups(); }
    } cleanup{*this};

    if (groups.size() >= 2) {
        for (size_t i = 0; i < groups.size(); ++i) {
            Group& group = groups[i];
            for (size_t k = 0; k < group.size();) {
                if (keepsPiece(i, *group[k])) {
                    ++k;
                } else {
                    group.erase(group.begin() + static_cast<std::ptrdiff_t>(k));
                }
            }
        }
    }
    for (size_t j = 0; j < groups.size(); ++j) {
        if (groupStates[j]->hasCommitted()) dropUncommitted(groups[j]);
    }
    for (size_t j = 0; j < groups.size(); ++j) {
        const Group& group = groups[j];
        // Clones first: the group's state itself goes with the last piece.
        for (size_t k = 0; k < group.size(); ++k) {
            SymbolicState* state =
                k + 1 < group.size() ? groupStates[j]->cloneDiscrete() : std::exchange(groupStates[j], nullptr);
            state->zone.swap(group[k]->zone);
            Successor successor{state, Transition::intern(Transition(group[k]->edges.get())), group[k]->condition};
            // A strategy decides each piece as the move it is.
            applyUnlessRefused(&successor);
        }
    }
    return false;
}

void SuccessorFilterBroadcast::releaseGroups()
{
    for (SymbolicState* state : groupStates) {
        if (state != nullptr) state->release();
    }
    groups.clear();
    groupStates.clear();
    groupChannels.clear();
    groupTransitions.clear();
}

}  // namespace pipeline
