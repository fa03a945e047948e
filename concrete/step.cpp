// One step of the trace generator: nextEvent samples the event times that no longer hold and
// runs the race (pickProcess), fireTransition fires the chosen edges and invalidates the
// event times their updates may have changed; the checked firing of a client's transition,
// the invariant bound of a state and the tests for integration mode.
//
// Event times are kept between steps (ProcessEvent::valid): only processes that moved, whose
// time an update invalidated, and dynamic process slots are sampled again.
#include "concrete/errors.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/open_event.h"
#include "concrete/internal/step_facts.h"
#include "concrete/timed_transition.h"
#include "concrete/trace_generator.h"

#include "base/options.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"
#include "pipeline/strategy_interface.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

using concrete_internal::channelCode;
using concrete_internal::intersects;
using concrete_internal::locationAt;
using concrete_internal::onlyReceives;
using concrete_internal::outgoingEdges;

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

// Shown for the current location of a process slot that has none (an ended or not yet
// spawned dynamic process).
const char* const NO_LOCATION = "<none>";

}  // namespace

// Inlined into the step: most ends it reads are the +infinity of an invariant that bounds nothing.
[[gnu::always_inline]] inline void TraceGenerator::rereadEnd(ConcreteState& state, size_t slot)
{
    // Ends drawn from different clock values, counted down by delays that not every clock
    // moved by, stopped tying: at x = 3 a process due by its guard x == 3 lost by an ulp to
    // one that could not move there, and a process looping at x = 2 - 2e-16 under x <= 2 in
    // ever shorter draws let the end of another reach 0 before its own.
    const Location* location = locationAt(state, slot);
    if (location == nullptr || location->urgent() || location->committed()) {
        return;
    }
    const concrete_internal::LocationFacts* facts = factsOf(*location);
    if (facts != nullptr && facts->trueInvariant) {
        // An invariant that bounds nothing ends at +infinity, as the context would say.
        events[slot].time = unbounded;
        return;
    }
    if (!location->invariant()) {
        return;
    }
    DelayEvalContext ctx(&state, &rates);
    if (concrete_internal::invariantHolds(facts, *location, ctx)) {
        events[slot].time = ctx.isBlocked() ? 0.0 : ctx.upper;
    }
}

std::pair<bool, double> TraceGenerator::nextEvent(ConcreteState& state)
{
    life.expectRunning();
    // The times drawn with the strategy set aside read its edges as the processes' own.
    if (strategySetAside) {
        strategySetAside = false;
        invalidateEvents();
    }
    std::pair<bool, double> next = raceEvents(state);
    if (chooser.outcome() == RaceOutcome::SET_STRATEGY_ASIDE) {
        strategySetAside = true;
        invalidateEvents();
        next = raceEvents(state);
    }
    return next;
}

void TraceGenerator::invalidateEvents()
{
    for (ProcessEvent& event : events) {
        event.valid = false;
    }
}

// Inlined into the step.
[[gnu::always_inline]] inline bool TraceGenerator::markCommitted(const ConcreteState& state, size_t n)
{
    bool committedState = false;
    ProcessEvent* const slotEvents = events.data();
    Location* const* const slotLocations = state.locations.data();
    const size_t present = std::min(n, state.locations.size());
    for (size_t i = 0; i < present; ++i) {
        const bool committed = slotLocations[i] != nullptr && slotLocations[i]->committed();
        slotEvents[i].committed = committed;
        committedState = committedState | committed;
    }
    for (size_t i = present; i < n; ++i) {
        slotEvents[i].committed = false;
    }
    return committedState;
}

// Inlined into the step.
[[gnu::always_inline]] inline void TraceGenerator::prepareRates(ConcreteState& state, bool now)
{
    computeRates(state, rates);
    if (hasContinuousDynamics(state)) {
        integrating = true;
    }
    if (integrating && !now) {
        integrator.seedStages(rates);
        integrator.chooseNextStep(state, rates);
    }
}

std::pair<bool, double> TraceGenerator::raceEvents(ConcreteState& state)
{
    const size_t n = processSlots();
    events.resize(n);
    bool committedState = false;
    if (committedLocations) {
        committedState = markCommitted(state, n);
    }
    integrating = system->features().fpClockRates;
    rates.resize(system->clockCount(), 1.0);
    const bool now = strategy && move.edge != nullptr && move.delay == 0;
    maxDelay = now ? 0.0 : unbounded;

    bool flag = now;
    if (!committedState) {
        if (integrating || hasRates || !system->dynamicParts().processes.empty()) {
            prepareRates(state, now);
        }
        // Sampling neither resizes the event records nor moves a process.
        ProcessEvent* const slotEvents = events.data();
        Location* const* const slotLocations = state.locations.data();
        const size_t present = std::min(n, state.locations.size());
        // Locations whose windows run to +infinity are read without the general sampler (it
        // would read them the same way, after asking more).
        const bool openReads = !playsStrategy() && continuousVariables.empty();
        // Made at the first open draw: many steps draw none.
        std::optional<DelayEvalContext> open;
        for (size_t i = 0; i < n; ++i) {
            ProcessEvent& event = slotEvents[i];
            if (integrating) {
                event.valid = false;
            }
            if (event.valid) {
                // A delay shorter than a clock's rounding step leaves the clock where it was,
                // while the time counts it down: an end is read from the state as it is, so
                // that the ends of one invariant tie whenever they were drawn.
                if (event.atEnd) {
                    rereadEnd(state, i);
                }
                flag = event.time == 0;
            } else if (i < present && slotLocations[i] != nullptr) {
                const concrete_internal::LocationFacts* facts = factsOf(*slotLocations[i]);
                event.integrates = false;
                using OpenDraw = EventSampler::OpenDraw;
                OpenDraw drawn = OpenDraw::UNDECIDED;
                if (openReads && facts != nullptr && facts->openEnded) {
                    if (!open) {
                        open.emplace(&state, &rates);
                    }
                    drawn = sampler.drawOpen(*open, *facts, event, flag);
                }
                flag = drawn == OpenDraw::UNDECIDED ? sampler.sample(state, i, flag) : drawn == OpenDraw::NOW;
                // Dynamic slots are sampled in every step: their processes come and go.
                if (i < staticSlots) {
                    event.valid = !event.integrates;
                    concrete_internal::noteDrawnIn(event, facts, *slotLocations[i]);
                    event.readsReceivers = playsStrategy() && readsReceivers(*slotLocations[i]);
                    if (event.readsReceivers) {
                        receiverSignature(state, i, receiverSignatures[i]);
                    }
                }
            }
        }
    }

    const RaceOutcome outcome = chooser.pick(state, flag, committedState);
    if (outcome == RaceOutcome::SET_STRATEGY_ASIDE) {
        return {true, 0.0};
    }
    if (outcome == RaceOutcome::TIME_PASSES) {
        return {true, integrating ? std::min(maxDelay, integrator.step()) : maxDelay};
    }
    const double t = events[static_cast<size_t>(chooser.chosenSlot())].time;
    if (integrating && t > integrator.step()) {
        return {true, integrator.step()};
    }
    return {false, t};
}

int64_t TraceGenerator::pickProcess(const ConcreteState& state, bool now)
{
    life.expectRunning();
    if (chooser.pick(state, now, state.hasCommitted()) == RaceOutcome::SET_STRATEGY_ASIDE) {
        throw TimeLockError(*system, state, -1);
    }
    return chooser.chosenSlot();
}

// Inlined into fireTransition. The updates of the edges (null-terminated) through ctx, in
// list order as System::applyUpdates runs them; the constant writes of an edge whose facts
// are known go without the interpreter.
[[gnu::always_inline]] inline void TraceGenerator::applyEdgeUpdates(EvaluationContext& ctx,
                                                                    const std::vector<Edge*>& edges)
{
    if (system->hooks().beforeUpdate || system->hooks().afterUpdate || system->features().simultaneousUpdates) {
        const Transition transition(edges.data());
        system->applyUpdates(ctx, &transition);
    } else {
        const auto knownFacts = [this](const Edge& edge) -> const concrete_internal::EdgeFacts* {
            if (const concrete_internal::LocationFacts* at = factsOf(*edge.source)) {
                for (uint32_t k = at->first; k < at->first + at->count; ++k) {
                    if (edgeFacts[k].edge == &edge) {
                        return &edgeFacts[k];
                    }
                }
            }
            return nullptr;
        };
        for (Edge* edge : edges) {
            if (edge == nullptr) {
                break;
            }
            const concrete_internal::EdgeFacts* chosen = chooser.chosenEdgeFacts();
            const concrete_internal::EdgeFacts* facts =
                chosen != nullptr && chosen->edge == edge ? chosen : knownFacts(*edge);
            if (facts != nullptr) {
                facts->applyUpdate(ctx);
            } else if (edge->assign) {
                edge->assign->evaluate(ctx);
            }
        }
    }
}

// Inlined into fireTransition. After a transition: every event time that may no longer hold
// is invalid (invalidate: the updates may have changed what any process reads), and the
// invariants of the current locations hold (ViolatedInvariantError).
[[gnu::always_inline]] inline void TraceGenerator::settleEventTimes(ConcreteState& state, bool invalidate)
{
    // Updates may have spawned processes.
    if (events.size() < processSlots()) {
        events.resize(processSlots());
    }
    // A time drawn over windows that read other processes' locations (where an edge enters
    // invariants, with its receivers) holds until they may have moved. The processes that did
    // not move are in the locations their times were drawn in.
    if (partnersRead) {
        for (size_t i = 0; i < std::min(events.size(), state.locations.size()); ++i) {
            const Location* location = state.locations[i];
            if (location == nullptr) {
                continue;
            }
            const concrete_internal::LocationFacts* facts = factsOf(*location);
            if (facts == nullptr || facts->readsPartners) {
                events[i].valid = false;
            }
        }
    }
    ConcreteEvalContext after(&state);
    // Read once: the flags written below are bytes, which the compiler must assume may
    // change any vector's bounds.
    const size_t slots = events.size();
    const size_t present = std::min(slots, state.locations.size());
    ProcessEvent* const slotEvents = events.data();
    Location* const* const slotLocations = state.locations.data();
    for (size_t i = 0; i < slots; ++i) {
        ProcessEvent& event = slotEvents[i];
        const Location* location = i < present ? slotLocations[i] : nullptr;
        if (location == nullptr) {
            if (invalidate) {
                event.valid = false;
            }
            continue;
        }
        // A time drawn over the windows of other processes' receivers holds while they do.
        // (Flags combined with & rather than &&: whether a slot's time is still valid follows
        // no pattern a processor can predict, and a branch on it is mispredicted often.)
        if ((event.valid & event.readsReceivers) && receiversChanged(state, i)) {
            event.valid = false;
        }
        // As below, without a look at the location: a local time and the invariant it was
        // drawn under hold, and an invariant that bounds nothing is not read again (only a
        // time that reads other processes' data falls with an update that may have changed
        // it). One test for both: which of them a slot is follows its location, which no
        // processor predicts, while a slot that passes neither is rare (the one that moved).
        if (event.valid & (event.local | event.freeInvariant)) {
            event.valid = event.local | !invalidate;
            continue;
        }
        // A location that reads only its own process's data keeps both its event time and
        // the invariant it was sampled under. The facts of a static process's location hold
        // what the location would tell, nearer at hand.
        const concrete_internal::LocationFacts* facts = factsOf(*location);
        const bool local = facts != nullptr ? facts->processLocal : location->processLocal;
        const bool bounded = !(facts != nullptr && facts->trueInvariant) && location->invariant();
        if ((bounded & !(local & event.valid)) && !concrete_internal::invariantHolds(facts, *location, after)) {
            throw ViolatedInvariantError(location->invariant()->position);
        }
        event.valid = event.valid & !(invalidate & !local);
    }
}

void TraceGenerator::fireTransition(ConcreteState& state, EvaluationContext& ctx, const std::vector<Edge*>& edges)
{
    life.expectRunning();
    assert(!edges.empty() && edges.back() == nullptr);
    if (events.size() < processSlots()) {
        events.resize(processSlots());
    }
    bool invalidate = false;
    for (Edge* edge : edges) {
        if (edge == nullptr) {
            break;
        }
        invalidate = invalidate || edge->nonLocalUpdate;
        const auto p = static_cast<uint32_t>(edge->process->number);
        events[p].valid = false;
        state.setLocation(p, edge->target);
        events[p].committed = edge->target->committed();
    }
    applyEdgeUpdates(ctx, edges);
    // A new location or an update may change the rate of a clock that other processes'
    // invariants and guards read: their event times were drawn at the old rate. (In
    // integration mode every time is drawn again anyway.)
    if (hasRates && !integrating) {
        computeRates(state, firedRates);
        invalidate = invalidate || firedRates != rates;
        rates.swap(firedRates);
    }

    settleEventTimes(state, invalidate);
}

void TraceGenerator::delayAndFire(ConcreteState& state, const Transition& t, double d)
{
    life.expectIdle();
    // Without integration the offers are exact: a move is one the model may make as they
    // judge it (a guard met within rounding is no guard met), before their open ends are
    // closed, whatever a strategy prefers.
    std::optional<ConcreteSuccessors> offers;
    if (!needsIntegration(state)) {
        const std::shared_ptr<pipeline::StrategyInterface> attached = std::exchange(strategy, nullptr);
        try {
            offers = enumerateTransitions(*system, state, std::numeric_limits<double>::infinity(), false);
        } catch (...) {
            strategy = attached;
            throw;
        }
        strategy = attached;
    }
    integrator.restartSteps();
    advance(state, d);
    // A delay that passes an invariant is a move the model cannot make.
    if (d != 0) {
        checkCurrentInvariants(state);
    }
    // Time alone may pass as far as the state lets it: not in a committed or urgent location,
    // nor where an urgent synchronisation is enabled.
    if (offers && t.edges[0] == nullptr && d > offers->maxDelay) {
        throw std::logic_error(Edge::invalidEdgeMessage);
    }
    fireChecked(state, t, offers ? &*offers : nullptr, d);
}

namespace {

bool sameEdges(const Transition& a, const Transition& b)
{
    Edge* const* x = a.edges;
    Edge* const* y = b.edges;
    for (; *x != nullptr && *y != nullptr; ++x, ++y) {
        if (*x != *y) {
            return false;
        }
    }
    return *x == *y;
}

// The transition is offered at the delay.
bool offeredAt(const ConcreteSuccessors& offers, const Transition& t, double d)
{
    for (const TimedTransition& entry : offers.transitions) {
        if (!sameEdges(entry.transition, t)) {
            continue;
        }
        for (const DelayRange& range : entry.ranges) {
            if (holds(range, d)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void TraceGenerator::checkCurrentInvariants(ConcreteState& state) const
{
    ConcreteEvalContext ctx(&state);
    uint32_t failing = 0;
    if (!system->checkInvariants(ctx, &failing)) {
        throw ViolatedInvariantError(state.getLocation(failing)->invariant()->position);
    }
}

void TraceGenerator::fireChecked(ConcreteState& state, const Transition& t, const ConcreteSuccessors* offers, double d)
{
    if (t.edges[0] == nullptr) {
        return;
    }
    checkTransition(state, t, offers == nullptr);
    // Enabled receivers that a broadcast leaves out, a committed location the move ignores,
    // a move of lower priority or one an urgent synchronisation forbids.
    if (offers != nullptr && !offeredAt(*offers, t, d)) {
        throw std::logic_error(Edge::invalidEdgeMessage);
    }
    for (Edge* const* edge = t.edges; *edge != nullptr; ++edge) {
        state.setLocation(static_cast<uint32_t>((*edge)->process->number), (*edge)->target);
    }
    ConcreteEvalContext ctx(&state);
    system->applyUpdates(ctx, &t);
    uint32_t failing = 0;
    if (!system->checkInvariants(ctx, &failing)) {
        throw CannotEvaluateExpression("Invariant not satisfied", state.getLocation(failing)->invariant()->position);
    }
}

void TraceGenerator::checkTransition(ConcreteState& state, const Transition& t, bool receivers)
{
    ConcreteEvalContext ctx(&state);
    for (Edge* const* e = t.edges; *e != nullptr; ++e) {
        const Edge& edge = **e;
        const Location* current = locationAt(state, static_cast<size_t>(edge.process->number));
        if (current != edge.source) {
            // A client may name an edge of a dynamic process that has ended or not yet
            // started: its slot has no location to name.
            throw std::logic_error("Tried to move from location not in state for process " + edge.process->name +
                                   ". Current location: " + (current != nullptr ? current->name : NO_LOCATION) +
                                   ", Edge origin location: " + edge.source->name);
        }
        if (!edge.evaluateConstraintGuard(ctx)) {
            throw CannotEvaluateExpression("Clock guard not satisfied", edge.constraintGuard->position);
        }
        if (!edge.evaluateGuard(ctx)) {
            throw CannotEvaluateExpression("Integer guard not satisfied", edge.guard->position);
        }
    }
    checkSynchronisation(state, t, receivers);
    // A transition of higher priority that can be taken now pre-empts t: not a move.
    if (system->features().hasPriorities) {
        computeRates(state, rates);
        hasContinuousDynamics(state);
        events.resize(processSlots());
        std::vector<EnabledEdge> edges = currentEdges(state);
        windowEdges(edges, state, {0.0, 0.0});
        if (preemptedNow(*system, edges, state, t)) {
            throw std::logic_error(Edge::invalidEdgeMessage);
        }
    }
}

void TraceGenerator::checkSynchronisation(ConcreteState& state, const Transition& t, bool receivers) const
{
    ConcreteEvalContext ctx(&state);
    const auto invalid = [] { return std::logic_error(Edge::invalidEdgeMessage); };
    int32_t sent = 0;
    size_t receiving = 0;
    size_t count = 0;
    for (Edge* const* e = t.edges; *e != nullptr; ++e, ++count) {
        for (Edge* const* other = t.edges; other != e; ++other) {
            if ((*other)->process == (*e)->process) {
                throw invalid();  // one process takes one edge
            }
        }
        const int32_t code = channelCode(**e, ctx);
        if (code > 0) {
            if (sent != 0) {
                throw invalid();
            }
            sent = code;
        } else if (code < 0) {
            ++receiving;
        }
    }
    if (sent == 0) {
        // Without an output: one edge of its own, which receives nothing.
        if (count > 1 || receiving > 0) {
            throw invalid();
        }
        return;
    }
    for (Edge* const* e = t.edges; *e != nullptr; ++e) {
        const int32_t code = channelCode(**e, ctx);
        if (code < 0 && code != -sent) {
            throw invalid();
        }
    }
    if (!system->channelOfCode(sent).broadcast) {
        if (receiving != 1) {
            throw invalid();  // a binary output takes exactly one receiver
        }
        return;
    }
    if (!receivers) {
        return;
    }
    // A broadcast reaches every process that can receive it.
    for (size_t slot = 0; slot < state.locations.size(); ++slot) {
        const Location* location = state.locations[slot];
        if (location == nullptr || !location->outgoingSyncCodes.contains(-sent)) {
            continue;
        }
        bool taking = false;
        for (Edge* const* e = t.edges; *e != nullptr && !taking; ++e) {
            taking = static_cast<size_t>((*e)->process->number) == slot;
        }
        if (taking) {
            continue;
        }
        for (const std::shared_ptr<Edge>& q : outgoingEdges(*system, *location)) {
            if (channelCode(*q, ctx) == -sent && q->evaluateGuard(ctx) && q->evaluateConstraintGuard(ctx)) {
                throw invalid();
            }
        }
    }
}

double TraceGenerator::invariantBound(const ConcreteState& state)
{
    // The largest delay the offers hold: a strict bound's open end closed inward.
    DelayRanges window{invariantWindow(state)};
    closeOffered(window);
    return window.empty() ? 0.0 : window.back().finish;
}

bool TraceGenerator::needsIntegration(const ConcreteState& state)
{
    // First: it recomputes the clocks that hasGeneralGuard asks about.
    if (hasContinuousDynamics(state)) {
        return true;
    }
    return std::any_of(state.locations.begin(), state.locations.end(),
                       [this](const Location* location) { return hasGeneralGuard(location); });
}

bool TraceGenerator::hasGeneralGuard(const Location* location) const
{
    if (location == nullptr) {
        return false;
    }
    for (const std::shared_ptr<Edge>& edge : outgoingEdges(*system, *location)) {
        if (!edge->constraintGuard->isSimpleInvariant() || intersects(edge->guardClocks, continuousVariables)) {
            return true;
        }
    }
    return false;
}
