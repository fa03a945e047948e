// Exceptions of the compiled model: internal errors, model errors, and faults met while
// evaluating model code. All derive std::logic_error; the server's request loop tells
// them apart by class (an error reply located in the document for evaluation faults).
#pragma once

#include "modeldoc/position.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

// An operation that must never be reached; the message names it.
class Bug : public std::logic_error
{
public:
    explicit Bug(const std::string& message) : std::logic_error(message) {}
    ~Bug() override = default;
};

// A fault of the model found while compiling it: a message key or a plain text, and the
// source range the model checker reports it at.
class CompileError : public std::logic_error
{
public:
    CompileError(const std::string& message, QORL::position_t position) : std::logic_error(message), position(position)
    {
    }
    ~CompileError() override = default;

    const QORL::position_t& getPosition() const noexcept { return position; }

private:
    QORL::position_t position;
};

// A model or request that the engine refuses, often with a message key such as
// "ZARN does not support stop-watches".
class LogicError : public std::logic_error
{
public:
    explicit LogicError(const std::string& message) : std::logic_error(message) {}
    ~LogicError() override = default;
};

// A fault of model code met while evaluating: the source range of the failing
// expression, a text the error is about (possibly empty) and the trace index of the
// state where it arose (-1 when unknown). The range can be replaced before rethrowing.
class CannotEvaluateExpression : public std::logic_error
{
public:
    CannotEvaluateExpression(const std::string& message, QORL::position_t position, std::string context = {},
                             int32_t index = -1)
        : std::logic_error(message), position(position), context(std::move(context)), index(index)
    {
    }
    ~CannotEvaluateExpression() override = default;

    const QORL::position_t& getPosition() const noexcept { return position; }
    void setPosition(QORL::position_t p) noexcept { position = p; }
    const std::string& getContext() const noexcept { return context; }
    int32_t getIndex() const noexcept { return index; }
    void setIndex(int32_t i) noexcept { index = i; }

private:
    QORL::position_t position;
    std::string context;
    int32_t index;
};

// An evaluation fault that only symbolic evaluation raises: doubles in clock constraints,
// clock values read or non-integer clock resets. The symbolic contexts leave the index at
// -1; a program expression that lets it through stamps the state's trace index.
class SymbolicEvaluationError : public CannotEvaluateExpression
{
public:
    SymbolicEvaluationError(const std::string& message, QORL::position_t position, std::string context, int32_t index)
        : CannotEvaluateExpression(message, position, std::move(context), index)
    {
    }
    ~SymbolicEvaluationError() override = default;
};

// The message of a state that violates an invariant of its locations.
inline constexpr const char* invalidInvariantMessage = "Invalid invariant for this state";
// Instances of dynamic templates exist only in the concrete states of statistical runs.
inline constexpr const char* dynamicOnlySmcMessage = "Dynamic processes are supported only in SMC";

// The initial state violates an invariant: the source range of that invariant and its
// text as written in the model.
class InitialStateUndefinedException : public std::logic_error
{
public:
    InitialStateUndefinedException(const std::string& message, QORL::position_t position, std::string context)
        : std::logic_error(message), position(position), context(std::move(context))
    {
    }
    ~InitialStateUndefinedException() override = default;

    const QORL::position_t& getPosition() const noexcept { return position; }
    const std::string& getContext() const noexcept { return context; }

private:
    QORL::position_t position;
    std::string context;
};
