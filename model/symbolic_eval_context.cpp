// The symbolic contexts, their refusals (the texts of SymbolicEvaluationError live here)
// and the step back through a transition.
#include "model/symbolic_eval_context.h"

#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "zones/bound.h"

#include <sstream>

namespace {

QORL::position_t located(const QORL::position_t* where)
{
    return where != nullptr ? *where : QORL::position_t();
}

// Layout variables take the first slots and run-time ones start at doubleSlots. With 3 layout
// variables and doubleSlots 5, slot 1 is a layout variable, slot 6 is run-time variable 1, and
// slot 4 falls through to "#double4".
std::string doubleName(const System& system, uint32_t slot)
{
    if (slot < system.layout().fpVariables.size()) {
        return system.layout().fpVariables[slot]->getName();
    }
    // Wraps to a huge number for a slot below doubleSlots; the first half of the next condition
    // rules that case out.
    const uint64_t dynamicSlot = slot - system.layout().doubleSlots;
    if (slot >= system.layout().doubleSlots && dynamicSlot < system.dynamicParts().fpVariables.size()) {
        return system.dynamicParts().fpVariables[dynamicSlot]->getName();
    }
    return "#double" + std::to_string(slot);
}

[[noreturn]] void refuse(const std::string& message, const QORL::position_t* where, std::string text)
{
    throw SymbolicEvaluationError(message, located(where), std::move(text), -1);
}

// For clocks x and y and bound 2.5 the text ends in "x - y <= 2.5" when not strict and "x - y
// <2.5" when strict.
[[noreturn]] void refuseDoubleBound(const System& system, uint32_t i, uint32_t j, bool strict,
                                    const QORL::position_t* where, double bound)
{
    std::ostringstream message;
    message << "When using symbolic methods you cannot use doubles in clock-guards or clock-invariants. \n"
            << "SymbolicState: " << system.clockName(i) << " - " << system.clockName(j) << " <" << (strict ? "" : "= ")
            << bound;
    refuse(message.str(), where, {});
}

}  // namespace

bool SymbolicEvalContext::tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where,
                                        double bound)
{
    refuseDoubleBound(*getSystem(), i, j, strict, where, bound);
}

bool SymbolicEvalContext::satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound)
{
    // The one double bound that SymbolicState::satisfiesDouble can turn into a raw zone bound; it
    // throws a Bug for other values.
    if (bound == static_cast<double>(dbm::kLargestClockValue)) {
        return EvaluationContext::satisfiesDouble(i, j, strict, bound);
    }
    refuseDoubleBound(*getSystem(), i, j, strict, nullptr, bound);
}

// The value plays no part in the decision: even 3.0 is refused for a zone clock, although
// SymbolicState::assignValueDouble would accept it.
void SymbolicEvalContext::assignValueDouble(uint32_t clock, const QORL::position_t* where, double)
{
    const System& system = *getSystem();
    // A clock the system knows is judged by its hybrid flag; for an unknown number, being outside
    // the zone is enough to drop the assignment.
    const ClockVariable* variable = system.findClock(clock);
    // Hybrid clocks are not part of the zone: symbolic evaluation drops what they get.
    if (variable != nullptr ? variable->hybrid : !state->isZoneClock(clock)) {
        return;
    }
    const std::string name = system.clockName(clock);
    refuse("When using symbolic methods double variables cannot be assigned to non-hybrid clocks:\nclock " + name +
               " cannot store double value.",
           where, name);
}

double SymbolicEvalContext::getClockValue(uint32_t clock, const QORL::position_t* where)
{
    const std::string name = getSystem()->clockName(clock);
    refuse("When using symbolic methods clock cannot be read as double value:\nclock " + name +
               " cannot be read as double",
           where, name);
}

double SymbolicEvalContext::getDouble(uint32_t i, const QORL::position_t* where)
{
    const std::string name = doubleName(*getSystem(), i);
    refuse("When using symbolic methods you cannot get state-doubles. \nSymbolicState: variable: " + name, where, name);
}

void SymbolicEvalContext::setDouble(uint32_t i, const QORL::position_t* where, double)
{
    const std::string name = doubleName(*getSystem(), i);
    refuse("When using symbolic methods you cannot set state-doubles. \nSymbolicState: variable: " + name, where, name);
}

bool ConstraintRecorderContext::tighten(const dbm::clock_constraint_t* constraints, size_t count)
{
    // Recorded constraints reach the zone later: refused now, where the evaluation places it.
    for (size_t k = 0; k < count; ++k) {
        // Checking the whole batch before appending means a refusal leaves the output vector
        // without part of it.
        state->requireZoneClocks(constraints[k].i, constraints[k].j);
    }
    out->insert(out->end(), constraints, constraints + count);
    // True lets the evaluation go on as if the constraint held; whether the recorded constraints
    // can hold together shows when they are applied.
    return true;
}

StepBackContext::StepBackContext(SymbolicState* state) : SymbolicEvalContext(state), discreteCopy(*state)
{
    // The base was built on the state's own discrete part; from here on reads and writes go to the
    // copy. The pointer aims into this very object, so the context must stay where it was built.
    discrete = &discreteCopy;
}

bool StepBackContext::tighten(const dbm::clock_constraint_t* recorded, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        state->requireZoneClocks(recorded[k].i, recorded[k].j);
    }
    constraints.insert(constraints.end(), recorded, recorded + count);
    return true;
}

// Values must not be negative, since a negative second member marks a clock copy in resets. The
// order of entries matters: stepBack undoes them from the back.
void StepBackContext::assignValue(uint32_t clock, int32_t value)
{
    resets.emplace_back(static_cast<int32_t>(clock), value);
}

void StepBackContext::assignClock(uint32_t clock, uint32_t source)
{
    // Source 3 is stored as -3. Source 0, the reference clock, is stored as 0 and so reads as a
    // reset to value 0, which is what SymbolicState::assignClock makes of it as well.
    resets.emplace_back(static_cast<int32_t>(clock), static_cast<int32_t>(0u - source));
}

void recordTransitionConstraints(SymbolicState& state, std::vector<dbm::clock_constraint_t>& out,
                                 const Transition& transition)
{
    ConstraintRecorderContext context(&state, &out);
    // The edge array ends with a null pointer. Edges whose source location has no invariant add
    // nothing.
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        if (const std::shared_ptr<Expression>& invariant = (*edge)->source->invariant()) {
            invariant->evaluate(context);
        }
    }
}

// Turns the federation, in place, from valuations after the transition into those before it, with
// this state as the source. The forward evaluation runs first and merely records; then resets are
// undone and the recorded constraints applied. With guard x >= 2 and reset x := 0, the valuation x
// = 0, y = 5 becomes x >= 2, y = 5.
void SymbolicState::stepBack(const Transition& transition, dbm::fed_t& federation, Expression* extra)
{
    StepBackContext context(this);
    const size_t processCount = system->layout().processes.size();
    for (size_t slot = 0; slot < processCount; ++slot) {
        const Location* location = context.getLocation(static_cast<uint32_t>(slot));
        if (location != nullptr && location->invariant()) {
            location->invariant()->evaluate(context);
        }
    }
    // Guards are evaluated before the updates, which change variables in the context's copy: with
    // guard x <= n and update n := 0, the bound must use the old n.
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        (*edge)->evaluateConstraintGuard(context);
    }
    system->applyUpdates(context, &transition);

    // Undo the resets, the last one first; resets of clocks outside the zone leave no trace.
    for (auto reset = context.resets.rbegin(); reset != context.resets.rend(); ++reset) {
        // Order example: after x := 1; y := x, the valuation x = 1, y = 5 is unreachable. Undoing
        // y := x first demands y = x and empties it; undoing x := 1 first would free x, let it
        // become 5 and wrongly keep the valuation.
        const auto clock = static_cast<uint32_t>(reset->first);
        // Decodes a clock copy, -3 back to 3; the result means nothing for a value reset, so the
        // tests below look at the sign first.
        const uint32_t source = 0u - static_cast<uint32_t>(reset->second);
        // Forward, these resets changed nothing in the zone; a clock copied onto itself
        // (x := x, through a reference or an index equal at run time) keeps its bounds.
        if (!isZoneClock(clock) || (reset->second < 0 && (source == clock || !isZoneClock(source)))) {
            continue;
        }
        if (reset->second >= 0) {
            // After x := v just the valuations with x = v can have been reached, so the others are
            // cut before x is freed.
            federation.constrainToValue(clock, reset->second);
        } else {
            // The two bounds clock - source <= 0 and source - clock <= 0 together demand equality.
            const dbm::clock_constraint_t equal[2] = {{clock, source, dbm::kLeZero}, {source, clock, dbm::kLeZero}};
            federation.constrainN(equal, 2);
        }
        // The value before the reset is unknown, so the clock loses its bounds; done before the
        // constraint above, this would lose the link to the assigned value.
        federation.releaseClock(clock);
    }
    // Guards and invariants speak of clock values before the resets, so they come after the
    // releases, which would otherwise erase their bounds on reset clocks.
    if (!context.constraints.empty()) {
        federation.constrainN(context.constraints.data(), context.constraints.size());
    }
    if (extra != nullptr && !federation.isEmpty()) {
        // The extra condition (a broadcast piece's negated receiver guards) is often a
        // disjunction, which recorded constraints would turn into a conjunction: it is judged
        // on the source valuations themselves, with this state's discrete part, which the
        // updates above did not change.
        struct Restore
        {
            dbm::fed_t& zone;
            dbm::fed_t& federation;
            // Runs when evaluate throws as well, so the state gets its own zone back and the
            // federation takes the narrowed result.
            ~Restore() { zone.swap(federation); }
        } restore{zone, federation};
        // Until the guard swaps back, the state's zone is the source federation and the federation
        // parameter holds the state's original zone.
        zone.swap(federation);
        // A plain symbolic context, unlike the recording one above, applies clock constraints
        // straight to the swapped-in zone.
        SymbolicEvalContext source(this);
        extra->evaluate(source);
    }
}
