// How a run of the interpreter stops on an error of the code: a CannotEvaluateExpression at
// the position of the failing instruction. Cold and out of line, so that the handlers that
// raise them stay small. Shared by the interpreter and its fused handlers (fused_handlers.h).
#pragma once

#include "model/exceptions.h"
#include "model/variable.h"
#include "vm/internal/run_errors.h"
#include "vm/program.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace vm_internal {

[[noreturn, gnu::cold, gnu::noinline]] inline void fail(const Program& program, size_t address,
                                                        const std::string& message)
{
    assert(address < program.positions.size());
    throw CannotEvaluateExpression(message, program.positions[address]);
}

[[noreturn, gnu::cold, gnu::noinline]] inline void failAssignment(const Program& program, size_t address, int32_t value,
                                                                  const Variable& variable)
{
    fail(program, address, assignmentOutOfRange(value, variable));
}

[[noreturn, gnu::cold, gnu::noinline]] inline void failIncrement(const Program& program, size_t address,
                                                                 const Variable& variable)
{
    fail(program, address, "Increment variable '" + variable.getName() + "' is out of range");
}

// The index and range as the model writes them: the lowest index is lo, not 0.
[[noreturn, gnu::cold, gnu::noinline]] inline void failIndex(const Program& program, size_t address, int32_t index,
                                                             int32_t length, int32_t lowest)
{
    std::ostringstream message;
    message << "Index value " << int64_t{index} + lowest << " is out of range. Array range = " << lowest << ".."
            << int64_t{lowest} + length - 1;
    fail(program, address, message.str());
}

}  // namespace vm_internal
