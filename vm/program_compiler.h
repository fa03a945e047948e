// ProgramCompiler: what the byte-code machine asks of the model compiler, which sits
// above it. The compiler implements this interface and sets Program::compiler right after
// it creates the Program; it outlives every use the Program makes of it.
#pragma once

#include "modeldoc/expression.h"
#include "modeldoc/position.h"

#include <cstdint>
#include <vector>

class EvaluationContext;

class ProgramCompiler
{
public:
    virtual ~ProgramCompiler() = default;

    // Compile-time evaluation of a parsed integer expression: mark the Program, compile the
    // expression and a halt, run it on the global evaluation context, roll the Program back
    // and return the int result. Evaluation errors pass through.
    virtual int32_t evaluate(const QORL::expression_t& expression) = 0;
    // The same for a double expression; the result is the double just below
    // Program::doubleTop.
    virtual double evaluateDouble(const QORL::expression_t& expression) = 0;

    // Creates an instance of dynamic template templateNumber with the arguments in
    // parameter order in the context's current state, compiling the template into the same
    // Program on its first spawn (code may be appended and the stacks grown meanwhile).
    // position is that of the spawn instruction.
    virtual void spawn(int32_t templateNumber, const std::vector<int32_t>& arguments, EvaluationContext& context,
                       QORL::position_t position) = 0;
};
