// The mnemonics of the instruction set, generated from the opcode table.
#include "vm/opcode.h"

#include <cassert>

namespace {

#define TOLMAR_VM_MNEMONIC(name, text, operands, family) text,
constexpr const char* mnemonics[] = {TOLMAR_VM_OPCODES(TOLMAR_VM_MNEMONIC)};
#undef TOLMAR_VM_MNEMONIC

static_assert(sizeof(mnemonics) / sizeof(mnemonics[0]) == opcodeCount);

}  // namespace

const char* mnemonic(Opcode opcode) noexcept
{
    assert(static_cast<uint32_t>(opcode) < opcodeCount);
    return mnemonics[static_cast<uint16_t>(opcode)];
}
