// What the trace generator settles once per location and edge instead of asking the
// compiled expressions at every step: guards, clock guards, synchronisations and invariants
// that are constants (most of a model's: an edge without a guard has the guard 1, one
// without a synchronisation the channel code 0), whether an edge only receives, and whether
// its clock guard is simple as far as it alone decides. A constant evaluates to itself on
// every context and changes none, so using its value gives what evaluating it gives.
#pragma once

#include "concrete/internal/edge_queries.h"
#include "concrete/trace_generator.h"
#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/system.h"
#include "vm/comparisons.h"
#include "vm/stores.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace concrete_internal {

// The value of a Constant; NOT_CONSTANT for any other kind (and for null).
inline constexpr int64_t NOT_CONSTANT = INT64_MIN;

inline int64_t constantValue(const Expression* e)
{
    const Constant* constant = exact_cast<Constant>(e);
    return constant != nullptr ? constant->value : NOT_CONSTANT;
}

// A conjunction of clock constraints with constant clocks and bounds (ClockExprs, non-zero
// Constants and AndExprs of them), read once: evaluating it hands each ClockExpr's
// constraints to the context in one tighten call and stops at the first that fails, as
// evaluating the expression does.
struct ClockConjunction
{
    std::vector<dbm::clock_constraint_t> constraints;
    // The end of each ClockExpr's constraints in constraints.
    std::vector<uint32_t> ends;
    bool known = false;

    static ClockConjunction of(const Expression* e)
    {
        ClockConjunction result;
        result.known = e != nullptr && result.collect(*e);
        if (!result.known) {
            result.constraints.clear();
            result.ends.clear();
        }
        return result;
    }

    template <typename Context>
    bool holds(Context& ctx) const
    {
        uint32_t begin = 0;
        for (const uint32_t end : ends) {
            if (!tightenOn(ctx, constraints.data() + begin, end - begin)) {
                return false;
            }
            begin = end;
        }
        return true;
    }

    // Every bound holds on the clock values without the state's rounding, and none is one the
    // event times' context keeps off: that context judges a bound held exactly as held, except
    // a strict upper bound (kept short of its crossing), a strict lower bound on a clock
    // that does not run forward (its crossing lies ahead or never comes), and a difference
    // within the state's rounding of its bound (read as on it). Then holds is true on both
    // contexts (the state's asked as a guard asks it), and neither needs asking.
    bool heldExactly(const double* values, const std::vector<double>& rates) const
    {
        for (const dbm::clock_constraint_t& c : constraints) {
            const bool strict = (c.value & 1) == 0;
            const auto bound = static_cast<double>(c.value >> 1);
            const double d = values[c.i] - values[c.j];
            if (strict ? !(d < bound) : !(d <= bound)) {
                return false;
            }
            if (strict && ((c.i != 0 && c.j == 0) || (c.i == 0 && !(rates[c.j] > 0)))) {
                return false;
            }
            if (c.i != 0 && c.j != 0 && d != bound && ConcreteState::differenceRoundsOnto(d, bound, values[c.i])) {
                return false;
            }
        }
        return true;
    }

    static bool tightenOn(EvaluationContext& ctx, const dbm::clock_constraint_t* first, uint32_t count)
    {
        return ctx.tighten(first, count);
    }
    // The sampler's context, which nothing derives from: its own tighten, called directly.
    static bool tightenOn(DelayEvalContext& ctx, const dbm::clock_constraint_t* first, uint32_t count)
    {
        return ctx.DelayEvalContext::tighten(first, count);
    }

private:
    bool collect(const Expression& e)
    {
        if (const Constant* constant = exact_cast<Constant>(&e)) {
            return constant->value != 0;
        }
        if (const AndExpr* conjunction = exact_cast<AndExpr>(&e)) {
            return collect(*conjunction->left) && collect(*conjunction->right);
        }
        const ClockExpr* clocks = exact_cast<ClockExpr>(&e);
        if (clocks == nullptr) {
            return false;
        }
        for (const ClockConstraint& term : clocks->terms) {
            const int64_t i = constantValue(term.left.get());
            const int64_t j = constantValue(term.right.get());
            const int64_t bound = constantValue(term.bound.get());
            if (i == NOT_CONSTANT || j == NOT_CONSTANT || bound == NOT_CONSTANT) {
                return false;
            }
            const uint32_t raw = 2u * static_cast<uint32_t>(bound) + (term.strict ? 0u : 1u);
            constraints.push_back(
                dbm::clock_constraint_t{static_cast<uint32_t>(i), static_cast<uint32_t>(j), static_cast<int32_t>(raw)});
        }
        ends.push_back(static_cast<uint32_t>(constraints.size()));
        return true;
    }
};

struct EdgeFacts
{
    Edge* edge = nullptr;
    // The constant values of the guard, the clock guard and the synchronisation; NOT_CONSTANT
    // when they must be evaluated.
    int64_t guard = NOT_CONSTANT;
    int64_t clockGuard = NOT_CONSTANT;
    int64_t sync = NOT_CONSTANT;
    // Edge::branchKey, kept beside the facts the sampler reads.
    int32_t branchKey = 0;
    // A constant synchronisation on an urgent channel.
    bool urgentSync = false;
    bool receivesOnly = false;
    // The clock guard is simple unless it reads a clock whose rate reads the state.
    bool simpleGuard = false;
    bool readsClocks = false;
    ClockConjunction clockGuardClocks;
    // The guard as comparisons tested directly (directGuard), as the compiled block tests
    // them: plain integer slots against constants, and clock constraints (guardAsksClocks).
    bool directGuard = false;
    bool guardAsksClocks = false;
    std::vector<vm::Comparison> guardComparisons;
    // The update as the constant writes it makes (directUpdate): none, or stores of constants
    // into integer slots and clocks.
    bool directUpdate = false;
    std::vector<vm::Store> updateStores;
    // Firing the edge may leave an invariant false (TraceGenerator::findInvariantRisks); true
    // until the generator has looked.
    bool mayBreakInvariants = true;
    // The update may write what an invariant of another process reads; true until the
    // generator has looked.
    bool breaksOthers = true;
    // The sampler cuts the edge's window to the delays at which its firing (with its
    // receivers) enters invariants that hold (TraceGenerator::cutsEntry); true until the
    // generator has looked.
    bool entryCut = true;
    // An output on an urgent channel that may be refused for the invariants it fires into
    // (with its receivers): while its guard holds it stops time, taken or not
    // (TraceGenerator::urgentOutputRefused); true until the generator has looked.
    bool urgentRefusable = true;

    static EdgeFacts of(const System& system, Edge& edge)
    {
        EdgeFacts f;
        f.edge = &edge;
        f.guard = constantValue(edge.guard.get());
        f.clockGuard = constantValue(edge.constraintGuard.get());
        f.sync = edge.sync ? constantValue(edge.sync.get()) : 0;
        f.branchKey = edge.branchKey;
        f.urgentSync =
            f.sync != NOT_CONSTANT && f.sync != 0 && system.channelOfCode(static_cast<int32_t>(f.sync)).urgent;
        f.receivesOnly = !edge.syncCodes.empty() && edge.syncCodes.ranges.back().high < 0;
        f.simpleGuard = edge.constraintGuard->isSimpleInvariant();
        f.readsClocks = !edge.guardClocks.empty();
        f.clockGuardClocks = ClockConjunction::of(edge.constraintGuard.get());
        if (f.guard == NOT_CONSTANT && edge.guard && vm::directComparisons(*edge.guard, f.guardComparisons)) {
            f.directGuard = true;
            for (const vm::Comparison& k : f.guardComparisons) {
                f.guardAsksClocks = f.guardAsksClocks || k.kind == vm::Comparison::CLOCK;
            }
        }
        // A constant update evaluates to itself and writes nothing.
        f.directUpdate = !edge.assign || constantValue(edge.assign.get()) != NOT_CONSTANT ||
                         vm::directStores(*edge.assign, f.updateStores);
        return f;
    }

    // Evaluates the update on ctx, as System::applyUpdates does for this edge.
    void applyUpdate(EvaluationContext& ctx) const
    {
        if (directUpdate) {
            vm::applyAll(updateStores, ctx);
        } else if (edge->assign) {
            edge->assign->evaluate(ctx);
        }
    }

    // Edge::evaluateGuard, Edge::evaluateConstraintGuard and the channel code on ctx.
    bool guardHolds(EvaluationContext& ctx) const
    {
        if (guard != NOT_CONSTANT) {
            return guard != 0;
        }
        return directGuard ? directGuardHolds(ctx) : edge->evaluateGuard(ctx);
    }
    // On the sampler's context, which nothing derives from: its integer reads without virtual
    // calls. It reads no clock (every clock question holds) and refuses no read, so the
    // guard needs neither the rounding of a clock question nor the fault's rewording.
    bool guardHolds(DelayEvalContext& ctx) const
    {
        if (guard != NOT_CONSTANT) {
            return guard != 0;
        }
        return directGuard ? vm::allHoldOn(guardComparisons, ctx) : edge->evaluateGuard(ctx);
    }
    // On a context that is a ConcreteEvalContext itself, whose integer reads nothing
    // overrides: a guard of integer comparisons without virtual calls (those reads refuse
    // nothing, so there is no fault to reword).
    bool guardHoldsOnConcrete(ConcreteEvalContext& ctx) const
    {
        if (directGuard && !guardAsksClocks) {
            return vm::allHoldOn(guardComparisons, ctx);
        }
        return guardHolds(static_cast<EvaluationContext&>(ctx));
    }
    bool directGuardHolds(EvaluationContext& ctx) const
    {
        try {
            if (!guardAsksClocks) {
                return vm::allHold(guardComparisons, ctx);
            }
            // As Edge::evaluateGuard: a bound met within rounding moves no clock.
            ConcreteState* state = ctx.getConcreteState();
            if (state == nullptr) {
                return vm::allHold(guardComparisons, ctx);
            }
            const ConcreteState::GuardQuestion asking(*state);
            return vm::allHold(guardComparisons, ctx);
        } catch (const CannotEvaluateExpression&) {
            // A context that refuses a read: the fault as the compiled guard reports it.
            return edge->evaluateGuard(ctx);
        }
    }
    // The constant case inline (most edges have no clock guard), the others in a call.
    template <typename Context>
    [[gnu::always_inline]] bool clockGuardHolds(Context& ctx) const
    {
        if (clockGuard != NOT_CONSTANT) {
            return clockGuard != 0;
        }
        return evaluatedClockGuardHolds(ctx);
    }
    template <typename Context>
    [[gnu::noinline]] bool evaluatedClockGuardHolds(Context& ctx) const
    {
        if (!clockGuardClocks.known) {
            return edge->evaluateConstraintGuard(ctx);
        }
        try {
            if constexpr (std::is_same_v<Context, DelayEvalContext>) {
                return clockGuardClocks.holds(ctx);
            } else {
                // As Edge::evaluateConstraintGuard: a bound met within rounding moves no
                // clock. Put on its bound, one clock would leave the others that kept its
                // value behind (a guard z == 1 met at z = y = 1 - 1e-10 left z above y).
                ConcreteState* state = ctx.getConcreteState();
                if (state == nullptr) {
                    return clockGuardClocks.holds(ctx);
                }
                const ConcreteState::GuardQuestion asking(*state);
                return clockGuardClocks.holds(ctx);
            }
        } catch (const CannotEvaluateExpression& fault) {
            // As Edge::evaluateConstraintGuard: the base kind, pointing at the clock guard.
            throw CannotEvaluateExpression(fault.what(), edge->constraintGuard->position, fault.getContext(),
                                           fault.getIndex());
        }
    }
    int32_t channel(EvaluationContext& ctx) const
    {
        return sync != NOT_CONSTANT ? static_cast<int32_t>(sync) : edge->sync->evaluate(ctx);
    }
};

struct LocationFacts
{
    // The facts are known (a location of a static process). First, with the flags below and
    // the invariant's value, so that the steps find them on one cache line.
    bool known = false;
    // Location::processLocal, and the windows of its edges read only the process's own data
    // (where they are cut to the invariants their firing enters, those invariants and the
    // updates read only its own data too).
    bool processLocal = false;
    // Some edge's window is cut to where it enters invariants with other processes' locations
    // read (the receivers of an output, invariants of others its update may break): a time
    // drawn here holds until the next transition.
    bool readsPartners = false;
    // The invariant bounds nothing: none, or a constant other than 0 (ProcessEvent::freeInvariant).
    bool freeInvariant = false;
    // The invariant is a constant other than 0: it bounds nothing and always holds.
    bool trueInvariant = false;
    // Every edge the sampler asks (those that do not only receive) has no branch point, a
    // constant synchronisation and a clock guard that is a constant or a conjunction of
    // constant bounds: its window is read without the questions a strategy, a branch point,
    // an evaluated channel or integration asks (TraceGenerator::sampleEventTime).
    bool plainEdges = false;
    // Time passes freely (a true invariant, neither committed nor urgent), the exponential
    // rate is a constant and the edges are plain: where every window its edges give runs to
    // +infinity, the sampler reads them without a window set
    // (EventSampler::drawOpen).
    bool openEnded = false;
    // The invariant's constant value; NOT_CONSTANT when it must be evaluated.
    int64_t invariant = NOT_CONSTANT;
    // The exponential rate when it is a constant that is not negative; NaN when it must be
    // evaluated (and checked).
    double exponentialRate = std::numeric_limits<double>::quiet_NaN();
    ClockConjunction invariantClocks;
    // The invariant may bound a clock or a difference of two strictly from above (x < 100,
    // x - y < 3, x - y > 3 as y - x < -3): a conjunction with such a bound, or an invariant
    // that is not a conjunction of constant bounds.
    bool strictEnd = false;
    // The facts of the outgoing edges, in edge-list order: [first, first + count) of the
    // generator's edge facts.
    uint32_t first = 0;
    uint32_t count = 0;
};

// Whether location's invariant holds on ctx, as evaluating it tells (location may be any).
// What a time drawn in the location keeps of it (ProcessEvent::local, freeInvariant): facts
// of a static process's location, else the location's own.
inline void noteDrawnIn(ProcessEvent& event, const LocationFacts* facts, const Location& location)
{
    if (facts != nullptr) {
        event.local = facts->processLocal;
        event.freeInvariant = facts->freeInvariant;
    } else {
        event.local = location.processLocal;
        event.freeInvariant = !location.invariant();
    }
}

template <typename Context>
inline bool invariantHolds(const LocationFacts* facts, const Location& location, Context& ctx)
{
    if (facts != nullptr) {
        if (facts->invariant != NOT_CONSTANT) {
            return facts->invariant != 0;
        }
        if (facts->invariantClocks.known) {
            return facts->invariantClocks.holds(ctx);
        }
    }
    return location.invariant()->evaluate(ctx) != 0;
}

}  // namespace concrete_internal

[[gnu::always_inline]] inline size_t TraceGenerator::processSlots() const
{
    return staticSlots + system->dynamicParts().processes.size();
}

// The facts of the location of a static process; null for others.
[[gnu::always_inline]] inline const concrete_internal::LocationFacts* TraceGenerator::factsOf(
    const Location& location) const
{
    if (location.id < locationFactsSize && locationFacts[location.id].known) {
        return &locationFacts[location.id];
    }
    return nullptr;
}

[[gnu::always_inline]] inline std::span<const concrete_internal::EdgeFacts> TraceGenerator::edgeFactsOf(
    const Location& location)
{
    return edgeFactsOf(location, factsOf(location));
}

[[gnu::always_inline]] inline std::span<const concrete_internal::EdgeFacts> TraceGenerator::edgeFactsOf(
    const Location& location, const concrete_internal::LocationFacts* facts)
{
    if (facts != nullptr) {
        return {edgeFacts.data() + facts->first, facts->count};
    }
    scratchFacts.clear();
    for (const std::shared_ptr<Edge>& edge : concrete_internal::outgoingEdges(*system, location)) {
        scratchFacts.push_back(concrete_internal::EdgeFacts::of(*system, *edge));
    }
    return scratchFacts;
}
