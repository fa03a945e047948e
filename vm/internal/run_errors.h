// Texts of run-time errors that more than one part of the byte-code machine raises: the
// interpreter's store instructions and the external calls' result and write-back stores.
#pragma once

#include "model/variable.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace vm_internal {

inline std::string assignmentOutOfRange(int32_t value, const Variable& variable)
{
    std::ostringstream message;
    message << "Assignment of value '" << value << "' to variable '" << variable.getName() << "' is out of range";
    return message.str();
}

}  // namespace vm_internal
