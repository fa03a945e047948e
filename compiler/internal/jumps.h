// Forward jumps are emitted with target 0 at an address taken by Program::label and patched
// once the target is reached.
#pragma once

#include "vm/program.h"

#include <cstdint>

namespace compiler_internal {

// Points the argument word of the jump at address `jump` to the current end of the code.
inline void patchJumpHere(Program& program, int32_t jump)
{
    program.setWord(static_cast<uint32_t>(jump) + 1, program.label());
}

}  // namespace compiler_internal
