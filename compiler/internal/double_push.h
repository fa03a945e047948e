// The doublePush instruction: a double constant as two argument words.
#pragma once

#include "modeldoc/position.h"
#include "vm/program.h"

#include <bit>
#include <cstdint>

namespace compiler_internal {

// Low word then high word of the double's bit pattern.
inline void emitDoublePush(Program& program, QORL::position_t position, double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    program.emit2(position, Opcode::doublePush, static_cast<int32_t>(static_cast<uint32_t>(bits)),
                  static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

}  // namespace compiler_internal
