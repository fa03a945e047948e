// The deadlock predicate: the transitions enabled in a state, each stepped back from its
// successor zone to the valuations that reach it by delay, subtracted from (or kept of) the
// state's zone. All successor work is on pooled copies released right after use.
#include "checker/deadlock.h"

#include "checker/internal/time_predecessors.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"

#include <ostream>

namespace checker {

namespace {
constexpr const char* NOT_SYMBOLIC = "Deadlock check is supported only on symbolic states.";

// Walks the edges up to the null that ends the array. One edge with a nontrivial clock guard
// decides for the whole transition.
bool withoutClockGuards(const Transition& transition)
{
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        if ((*edge)->constraintGuard != nullptr && !(*edge)->constraintGuard->trivial) return false;
    }
    return true;
}
}  // namespace

// Builds two chains: transition filter to `collect`, and copy filter, through the successor filter
// if there is one, to `stepBack`. Only `put` joins them, by replaying the collected transitions
// into the second.
DeadlockHelper::DeadlockHelper(pipeline::FilterConfiguration& configuration)
{
    using pipeline::Successor;
    transitions = add(pipeline::stageAs<pipeline::Filter<SymbolicState, Successor>>(
        configuration.create(pipeline::name::TRANSITION_FILTER)));
    auto* successor = add(pipeline::stageAs<pipeline::Filter<Successor, Successor>>(
        configuration.create(pipeline::name::SUCCESSOR_FILTER)));
    copy = add(
        pipeline::stageAs<pipeline::Filter<Successor, Successor>>(configuration.create(pipeline::name::COPY_FILTER)));
    if (transitions == nullptr || copy == nullptr) throw Bug("The deadlock check needs transition and copy filters");
    auto collector = [this](Successor* s) { return collect(s); };
    auto backStepper = [this](Successor* s) { return stepBack(s); };
    auto* collecting =
        add(std::make_unique<pipeline::FunctionToSinkAdapter<decltype(collector), Successor>>(collector));
    auto* stepping =
        add(std::make_unique<pipeline::FunctionToSinkAdapter<decltype(backStepper), Successor>>(backStepper));
    transitions->connect(collecting);
    if (successor != nullptr) {
        copy->connect(successor);
        successor->connect(stepping);
    } else {
        copy->connect(stepping);
    }
}

void DeadlockHelper::setProperty(const char* key, const void* value)
{
    CompoundFilter::setProperty(key, value);
    if (auto* given = pipeline::received(pipeline::key::SYSTEM, key, value)) system = given;
}

// Sends nothing on, so `put` can choose the order once the transition filter is done. A transition
// of size 1 or less enters neither list.
bool DeadlockHelper::collect(pipeline::Successor* successor)
{
    if (successor->transition.size() <= 1) return true;
    const Transition interned = Transition::intern(successor->transition);
    (withoutClockGuards(interned) ? unguarded : guarded).push_back(interned);
    return true;
}

bool DeadlockHelper::put(SymbolicState* state)
{
    unguarded.clear();
    guarded.clear();
    transitions->put(state);
    // Reset before the early return, so a stop from the previous state cannot carry over. With
    // nothing collected, nothing is emitted: DeadlockExpr keeps its whole zone and NotDeadlockExpr
    // ends with none.
    stopped = false;
    if (unguarded.empty() && guarded.empty()) return true;
    source = state;
    const auto tryTransition = [&](const Transition& transition) {
        if (stopped) return;
        pipeline::Successor successor;
        successor.state = state;
        successor.transition = transition;
        copy->put(&successor);
    };
    // The order does not alter the final union or difference, but a subtraction that is empty
    // after one transition skips the rest.
    for (auto t = unguarded.rbegin(); t != unguarded.rend(); ++t) tryTransition(*t);
    for (const Transition& t : guarded) tryTransition(t);
    pipeline::Successor end;
    end.state = state->clone();
    copy->put(&end);
    return !stopped;
}

bool DeadlockHelper::stepBack(pipeline::Successor* successor)
{
    if (successor == nullptr) return true;
    // The successor's state goes back to the pool however the step back ends.
    const pipeline::StateHold hold(successor->state);
    SymbolicState* target = successor->state;
    SymbolicEvalContext targetContext(target);
    // A successor outside its invariants or with an empty zone emits nothing, so its transition
    // makes no valuation live.
    if (!system->checkInvariants(targetContext, nullptr) || target->zone.isEmpty()) return true;
    // The transition is undone before the delay that precedes it. With guard x >= 3 under
    // invariant x <= 5, the step back gives 3..5 and the time predecessors widen it to 0..5.
    source->stepBack(successor->transition, target->zone, successor->condition.get());
    predecessors.apply(*source, target->zone);
    // The zone belongs to the held state, which is released on return, so the sink has to use it
    // during this call. A refusal is kept in `stopped`, as the return value is true either way.
    if (!next->put(&target->zone)) stopped = true;
    return true;
}

DeadlockPredicate::DeadlockPredicate(pipeline::FilterConfiguration* configuration, System* system,
                                     uint32_t resultDimension)
    : configuration(configuration), system(system), result(resultDimension)
{
    trivial = false;
    convex = false;
    clockConstraint = false;
    deadlockStage = std::make_unique<DeadlockHelper>(*configuration);
    // Only subtraction can end the walk early: an empty remainder stays empty, whereas a union can
    // still grow with the next transition.
    auto callback = [this](dbm::fed_t* federation) {
        if (subtracting) {
            result.subtractFed(*federation);
            return !result.isEmpty();
        }
        result.addFed(*federation);
        return true;
    };
    resultSink = std::make_unique<pipeline::FunctionToSinkAdapter<decltype(callback), dbm::fed_t>>(callback);
    deadlockStage->connect(resultSink.get());
    pipeline::send(*deadlockStage, pipeline::key::SYSTEM, system);
    deadlockStage->init();
}

DeadlockPredicate::~DeadlockPredicate()
{
    // Runs before the members are destroyed, while the helper and its sink both still exist.
    deadlockStage->finish();
}

bool DeadlockPredicate::probe(const SymbolicState& state)
{
    // The zone may have been cut by a conjunct before this one (y == 0 && deadlock): what
    // the state can do is judged after every delay its invariants allow from there.
    const pipeline::StateHold delayed(state.clone());
    SymbolicState& d = *delayed.get();
    if (timeCanPass(d)) d.delay();
    SymbolicEvalContext context(&d);
    // Invariants come after the delay because it can run past them: x == 1 under x <= 5 becomes x
    // >= 1, then 1..5.
    d.system->checkInvariants(context, nullptr);
    return deadlockStage->put(&d);
}

SymbolicState* DeadlockPredicate::symbolicState(EvaluationContext& context)
{
    SymbolicState* state = context.getSymbolicState();
    if (state == nullptr) throw pipeline::QueryError(NOT_SYMBOLIC);
    return state;
}

}  // namespace checker

// Dimension 1 is enough, as `evaluate` overwrites `result` with the state's zone before anything
// is subtracted.
DeadlockExpr::DeadlockExpr(pipeline::FilterConfiguration* configuration, System* system)
    : DeadlockPredicate(configuration, system, 1)
{
}

void DeadlockExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitDeadlockExpr(*this);
}

std::shared_ptr<Expression> DeadlockExpr::negate(const std::shared_ptr<Expression>&)
{
    return std::make_shared<NotDeadlockExpr>(configuration, system);
}

int32_t DeadlockExpr::evaluate(EvaluationContext& context)
{
    SymbolicState* state = symbolicState(context);
    subtracting = true;
    // For a zone 0..5 of one clock, a transition reachable from 0..2 leaves the part above 2 and
    // the answer 1; another reachable from 0..5 empties it, and the answer is 0.
    result = state->zone;
    // Once nothing is left deadlocked the callback stops the walk over transitions.
    try {
        probe(*state);
    } catch (...) {
        // The state's zone is assigned only after the walk, so a throw leaves it uncut.
        result = placeholder;
        throw;
    }
    state->zone = result;
    result = placeholder;
    return state->zone.isEmpty() ? 0 : 1;
}

std::ostream& DeadlockExpr::print(std::ostream& os) const
{
    return os << "deadlock";
}

// `result` starts empty and gathers federations, so it needs the dimension of the system's clocks
// from the start.
NotDeadlockExpr::NotDeadlockExpr(pipeline::FilterConfiguration* configuration, System* system)
    : DeadlockPredicate(configuration, system, static_cast<uint32_t>(system->layout().clocks.size()))
{
}

void NotDeadlockExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitNotDeadlockExpr(*this);
}

std::shared_ptr<Expression> NotDeadlockExpr::negate(const std::shared_ptr<Expression>&)
{
    return std::make_shared<DeadlockExpr>(configuration, system);
}

int32_t NotDeadlockExpr::evaluate(EvaluationContext& context)
{
    SymbolicState* state = symbolicState(context);
    subtracting = false;
    try {
        probe(*state);
    } catch (...) {
        result.setEmpty();
        throw;
    }
    // The gathered valuations are not yet cut to this zone: 0..2 and 0..3 unite to 0..3, of which
    // a zone 1..5 keeps 1..3.
    state->zone.intersectFed(result);
    // The next evaluation adds to `result`, so leftovers would make another state's valuations
    // look live.
    result.setEmpty();
    return state->zone.isEmpty() ? 0 : 1;
}

std::ostream& NotDeadlockExpr::print(std::ostream& os) const
{
    return os << "not deadlock";
}
