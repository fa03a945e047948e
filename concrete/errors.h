// Run-time errors of concrete simulation, in two families the rest of the system tells
// apart by class:
// - a run that cannot go on (InvalidStateReachedError: a time lock or Zeno behaviour), or a
//   random step without transitions, answered as plain errors with their text;
// - a fault of the model at a place in the document (CannotEvaluateExpression and its kinds
//   here), answered as errors located at that place.
#pragma once

#include "model/exceptions.h"
#include "modeldoc/position.h"

#include <cstdint>
#include <stdexcept>
#include <string>

class ConcreteState;
class Edge;
class EvaluationContext;
class Location;
class Process;
class System;

// A state from which the run cannot go on; the statistical checkers catch this base
// around each run.
class InvalidStateReachedError : public std::logic_error
{
public:
    explicit InvalidStateReachedError(const std::string& message) : std::logic_error(message) {}
    ~InvalidStateReachedError() override = default;
};

// Time may not pass and no process can act. process is -1 when no process is named.
class TimeLockError : public InvalidStateReachedError
{
public:
    TimeLockError(const System& system, const ConcreteState& state, int32_t process);
    ~TimeLockError() override = default;
};

// Endlessly many transitions in finite time; every thrower passes 100000 transitions.
class ZenoError : public InvalidStateReachedError
{
public:
    ZenoError(const ConcreteState& state, int32_t transitions, double time);
    ~ZenoError() override = default;
};

// A random step found no transition to take.
class NoTransitionAvailableException : public std::logic_error
{
public:
    explicit NoTransitionAvailableException(const std::string& message) : std::logic_error(message) {}
    ~NoTransitionAvailableException() override = default;
};

// The current location's invariant is false; located at the invariant.
class ViolatedInvariantError : public CannotEvaluateExpression
{
public:
    ViolatedInvariantError(QORL::position_t position, std::string context = {}, int32_t index = -1);
    ~ViolatedInvariantError() override = default;
};

// The branch weights of the acting process sum to 0 or less; located at its location.
class NonPositiveSumOfWeights : public CannotEvaluateExpression
{
public:
    explicit NonPositiveSumOfWeights(QORL::position_t position);
    ~NonPositiveSumOfWeights() override = default;
};

// More than one receiver could take the same input; located at the synchronisation,
// with its text (syncText) as context.
class NonDeterministicInputs : public CannotEvaluateExpression
{
public:
    NonDeterministicInputs(uint32_t start, uint32_t end, std::string syncText);
    ~NonDeterministicInputs() override = default;
};

// An unbounded invariant without an exponential rate leaves the delay unspecified;
// located at the location, with "process.location" as context. The game strategies
// above raise it too.
class MissingInvariantAndRate : public CannotEvaluateExpression
{
public:
    MissingInvariantAndRate(QORL::position_t position, std::string context);
    ~MissingInvariantAndRate() override = default;
};

// An exponential rate evaluated to a negative value; located at the rate expression.
class NegativeExponentialRate : public CannotEvaluateExpression
{
public:
    NegativeExponentialRate(QORL::position_t position, std::string context);
    ~NegativeExponentialRate() override = default;
};

// The exponential rate of the location (of process) evaluated on context, for a delay that no
// invariant bounds: MissingInvariantAndRate when the location has none, NegativeExponentialRate
// when it is negative.
double exponentialRate(EvaluationContext& context, const Process& process, const Location& location);

// The refusal of a horizon that is infinite or NaN where time has to be followed step by step
// up to it (a std::logic_error).
extern const char* const INVALID_HORIZON;

// "tau" for an edge without synchronisation (none, or the constant 0); otherwise the
// synchronisation's source text.
std::string syncText(const Edge& edge);
