// The priority filter: one batch of enabled transitions per source state, cut by priority.
#include "pipeline/priority_filter.h"

#include "model/clock_expressions.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pipeline {

// Collects the enabled transitions of one source state and passes on those that no transition of
// higher priority blocks. Records with edges are queued in pending; a record without edges closes
// the batch and brings the source state to one of four emitters, chosen by total or partial order
// and by whether the zone has clocks. Without clocks a higher transition simply removes a lower
// one. With clocks it blocks only where its guards hold, so the lower one may go on with a smaller
// zone and a condition.
std::unique_ptr<Connectable> PriorityFilter::create(FilterConfiguration*)
{
    return std::make_unique<PriorityFilter>();
}

void PriorityFilter::setProperty(const char* k, const void* value)
{
    // A null system leaves the order as it was.
    if (const auto* system = received(key::SYSTEM, k, value)) partialOrder = !system->features().totalPriorityOrder;
}

PriorityFilter::Pending PriorityFilter::describe(SymbolicState& state, const Transition& transition)
{
    Pending t;
    t.transition = transition;
    if (transition.edges[0] == nullptr) return t;
    SymbolicEvalContext context(&state);
    t.priority = transitionPriority(*state.system, context, transition);
    return t;
}

bool PriorityFilter::above(const System& system, const Pending& a, const Pending& b)
{
    // Keeps a transition from ranking above itself, which std::sort requires and which the partial
    // emitters rely on when they compare an entry with the whole batch.
    if (a.transition == b.transition) return false;
    return priorityAbove(system, a.priority, b.priority);
}

bool PriorityFilter::comparePriority(SymbolicState& state, const Transition& a, const Transition& b)
{
    return above(*state.system, describe(state, a), describe(state, b));
}

std::shared_ptr<Expression> PriorityFilter::blockingCondition(const Pending& t)
{
    std::shared_ptr<Expression> condition;
    for (Edge* const* e = t.transition.edges; *e != nullptr; ++e) {
        std::shared_ptr<Expression> negated = negation((*e)->constraintGuard);
        // A transition is disabled as soon as one of its guards fails, so the negations are joined
        // by or: guards x<5 and y>2 give x>=5 or y<=2.
        condition = condition == nullptr ? negated : std::make_shared<OrExpr>(condition, negated);
        if (t.priority.broadcast) break;  // receivers never block a broadcast
    }
    return condition;
}

bool PriorityFilter::put(Successor* x)
{
    if (x == nullptr) {
        next->put(nullptr);
        return true;
    }
    try {
        if (x->transition.edges[0] != nullptr) {
            // The entry outlives this call, so it holds the interned transition and not the
            // caller's record.
            pending.push_back(describe(*x->state, Transition::intern(x->transition)));
            return true;
        }
        // Dimension 1 is the reference clock alone, so real clocks start at 2.
        const bool clocks = x->state->zone.getDimension() >= 2;
        if (partialOrder) {
            clocks ? emitPartialWithClocks(x->state) : emitPartial(x->state);
        } else {
            clocks ? emitTotalWithClocks(x->state) : emitTotal(x->state);
        }
    } catch (...) {
        // The batch is abandoned: the next one starts afresh.
        pending.clear();
        throw;
    }
    pending.clear();
    next->put(nullptr);
    return true;
}

void PriorityFilter::emit(SymbolicState* state, const Transition& transition, std::shared_ptr<Expression> condition)
{
    Successor successor{state, transition, std::move(condition)};
    // The record lives on the stack for this call only, and the downstream answer is ignored, so a
    // refusal does not stop the rest of the batch.
    next->put(&successor);
}

void PriorityFilter::emitTotal(SymbolicState* source)
{
    StateHold hold(source);
    const System& system = *source->system;
    // Sorting needs incomparable entries to form groups, which holds for a total priority order
    // but not for a partial one.
    std::sort(pending.begin(), pending.end(),
              [&system](const Pending& a, const Pending& b) { return above(system, a, b); });
    for (const Pending& t : pending) {
        // The highest group comes first, so the first entry below the front ends the work: of
        // ranks 3, 3, 1 the first two go out.
        if (above(system, pending.front(), t)) break;
        emit(source->clone(), t.transition, nullptr);
    }
    hold.drop();
}

void PriorityFilter::emitTotalWithClocks(SymbolicState* source)
{
    StateHold hold(source);
    const System& system = *source->system;
    std::sort(pending.begin(), pending.end(),
              [&system](const Pending& a, const Pending& b) { return above(system, a, b); });
    // accumulated: where no transition of an earlier group can be taken; group: likewise for
    // the group being emitted.
    std::shared_ptr<Expression> accumulated;
    for (size_t begin = 0; begin < pending.size();) {
        std::shared_ptr<Expression> group;
        size_t end = begin;
        for (; end < pending.size() && !above(system, pending[begin], pending[end]); ++end) {
            group = makeAnd(group, blockingCondition(pending[end]));
            // The condition covers earlier groups only, since members of one group do not block
            // each other.
            emit(source->clone(), pending[end].transition, accumulated);
        }
        if (end == pending.size()) break;
        accumulated = makeAnd(accumulated, group);
        // The source itself keeps only where the group cannot fire.
        SymbolicEvalContext context(source);
        // Earlier groups have already cut the source, so only the new one is evaluated. If the
        // group can fire for x<=5, lower groups continue with x>5; a source with x<=3 has nothing
        // left and the loop ends.
        if (group->evaluate(context) == 0) break;
        begin = end;
    }
    hold.drop();
}

void PriorityFilter::emitPartial(SymbolicState* source)
{
    StateHold hold(source);
    const System& system = *source->system;
    // Emission is delayed by one so that the last emitted transition takes the source.
    const Pending* waiting = nullptr;
    for (const Pending& t : pending) {
        const bool dominated =
            std::any_of(pending.begin(), pending.end(), [&](const Pending& u) { return above(system, u, t); });
        if (dominated) continue;
        if (waiting != nullptr) emit(source->clone(), waiting->transition, nullptr);
        // The pointer stays valid because pending is not changed during the loop.
        waiting = &t;
    }
    if (waiting != nullptr) {
        // The last survivor takes the source itself, so n survivors cost n-1 clones.
        emit(hold.handOver(), waiting->transition, nullptr);
    } else {
        hold.drop();
    }
}

void PriorityFilter::emitPartialWithClocks(SymbolicState* source)
{
    StateHold hold(source);
    const System& system = *source->system;
    for (const Pending& t : pending) {
        // Each transition starts from the uncut source, because its blockers may differ from those
        // of the others.
        StateHold copy(source->clone());
        std::shared_ptr<Expression> blocking;
        for (const Pending& u : pending) {
            // Every higher transition counts, even one that is itself blocked by another.
            if (above(system, u, t)) blocking = makeAnd(blocking, blockingCondition(u));
        }
        if (blocking != nullptr) {
            SymbolicEvalContext context(copy.get());
            // Nothing remains where all the higher transitions are disabled, so this one is
            // dropped.
            if (blocking->evaluate(context) == 0) continue;
        }
        emit(copy.handOver(), t.transition, std::move(blocking));
    }
    hold.drop();
}

}  // namespace pipeline
