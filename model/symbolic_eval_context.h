// The evaluation contexts of symbolic states. SymbolicEvalContext sends clock constraints
// and integer resets to the state's zone and refuses what needs real-valued clocks or
// double variables with a located SymbolicEvaluationError (index -1; a program
// expression stamps the trace index). ConstraintRecorderContext and StepBackContext run
// the same evaluation but record the clock constraints (and, for a step back, the
// resets) instead of applying them. All are built on the stack over one state.
#pragma once

#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/symbolic_state.h"
#include "zones/constraint.h"

#include <cstdint>
#include <utility>
#include <vector>

class Transition;

class SymbolicEvalContext : public EvaluationContext
{
public:
    SymbolicState* state;

    // Inline: the search makes one per expanded state and one per successor.
    explicit SymbolicEvalContext(SymbolicState* state) : EvaluationContext(state, state), state(state) {}

    SymbolicState* getSymbolicState() override { return state; }
    // Refused: symbolic states have no double bounds.
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) override;
    // The same refusal, without a position (the byte-code machine adds the instruction's):
    // a zone has no answer for a double bound. The infinite bound goes to the state.
    bool satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound) override;
    // Dropped for a hybrid clock, refused for every other one.
    void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) override;
    double getClockValue(uint32_t clock, const QORL::position_t* where) override;
    double getDouble(uint32_t i, const QORL::position_t* where) override;
    void setDouble(uint32_t i, const QORL::position_t* where, double value) override;
};

// Appends every clock constraint to the caller's vector and answers true; satisfies
// questions answer false and clock resets are ignored. Nothing reaches the zone.
class ConstraintRecorderContext : public SymbolicEvalContext
{
public:
    std::vector<dbm::clock_constraint_t>* out;

    ConstraintRecorderContext(SymbolicState* state, std::vector<dbm::clock_constraint_t>* out)
        : SymbolicEvalContext(state), out(out)
    {
    }

    bool tighten(const dbm::clock_constraint_t* constraints, size_t count) override;
    bool satisfies(uint32_t, uint32_t, int32_t) override { return false; }
    bool satisfiesDouble(uint32_t, uint32_t, bool, double) override { return false; }
    void assignValue(uint32_t, int32_t) override {}
    void assignClock(uint32_t, uint32_t) override {}
};

// Records the constraints and clock resets of a transition for SymbolicState::stepBack.
// Variables are read and written in a private copy of the discrete part, so the state
// itself stays unchanged.
class StepBackContext : public SymbolicEvalContext
{
public:
    std::vector<dbm::clock_constraint_t> constraints;
    // (clock, v) for clock := v with v >= 0; (clock, -source) for clock := source clock.
    std::vector<std::pair<int32_t, int32_t>> resets;
    DiscreteState discreteCopy;

    explicit StepBackContext(SymbolicState* state);

    bool tighten(const dbm::clock_constraint_t* constraints, size_t count) override;
    void assignValue(uint32_t clock, int32_t value) override;
    void assignClock(uint32_t clock, uint32_t source) override;
};

// The clock constraints of the source invariants of every edge of the transition, receivers
// included, appended to out in evaluation order: where one of them stops time, the move of
// all its processes is forced.
void recordTransitionConstraints(SymbolicState& state, std::vector<dbm::clock_constraint_t>& out,
                                 const Transition& transition);
