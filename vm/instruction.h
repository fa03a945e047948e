// The decoded view of one instruction of a Program's code: its opcode, its operands by the
// names the opcode table gives its argument words, and where the next instruction starts.
// Every reader of byte code outside the interpreter's hot loop (the optimiser, the listing,
// the formula and straight-update readers, the expressions of blocks) steps through code
// with it, so no reader counts argument words itself.
//
// A view keeps the opcode it was made with and reads the argument words of the code vector it
// was made on by address when asked: it stays valid while the code grows.
#pragma once

#include "vm/opcode.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <optional>
#include <vector>

namespace vm {

class Instruction
{
public:
    // The instruction at address of code, whose opcode word must be valid and whose argument
    // words must lie in the code (decode checks both).
    Instruction(const std::vector<int32_t>& code, uint32_t address) noexcept
        : code(&code), at(address), op(static_cast<Opcode>(code[address]))
    {
        assert(static_cast<uint32_t>(code[address]) < opcodeCount && next() <= code.size());
    }

    // The instruction at address, or none where address is at or past the end of the code, its
    // opcode word is no opcode, or its argument words run past the end.
    static std::optional<Instruction> decode(const std::vector<int32_t>& code, uint32_t address) noexcept
    {
        if (address >= code.size() || static_cast<uint32_t>(code[address]) >= opcodeCount ||
            code.size() - address <= argumentWords[static_cast<uint32_t>(code[address])]) {
            return std::nullopt;
        }
        return Instruction(code, address);
    }

    Opcode opcode() const noexcept { return op; }
    Operands operands() const noexcept { return operandsOf(op); }
    uint32_t address() const noexcept { return at; }
    uint32_t argumentCount() const noexcept { return argumentWords[static_cast<uint32_t>(op)]; }
    // The address of the instruction after this one.
    uint32_t next() const noexcept { return at + 1 + argumentCount(); }
    // Argument word k (0 first), as the listing prints it.
    int32_t argument(uint32_t k) const noexcept
    {
        assert(k < argumentCount());
        return (*code)[at + 1 + k];
    }
    // The address of argument word k, for a rule that rewrites it in place.
    uint32_t argumentAddress(uint32_t k) const noexcept
    {
        assert(k < argumentCount());
        return at + 1 + k;
    }

    // ---- Named operands; each asserts the layout that has it.
    // push: the value pushed; storeI, storeIPop: the value stored.
    int32_t value() const noexcept
    {
        assert(operands() == Operands::value || operands() == Operands::variableValue);
        return argument(operands() == Operands::value ? 0 : 1);
    }
    // lid: the variable read; storeI, storeIPop: the variable written.
    int32_t variable() const noexcept
    {
        assert(operands() == Operands::variable || operands() == Operands::variableValue);
        return argument(0);
    }
    // loadL: the process whose location is read.
    int32_t process() const noexcept { return named(Operands::process, 0); }
    // The counted forms (loadN, storeN, assignN, compareN, clock...N, double...N): n.
    int32_t count() const noexcept { return named(Operands::count, 0); }
    // jmp, jmpz: the code address jumped to (a negative word reads as past every code).
    uint32_t target() const noexcept { return static_cast<uint32_t>(named(Operands::target, 0)); }
    // cexpr, cdexpr: 0 for a non-strict (<=) bound, else strict.
    int32_t strictness() const noexcept { return named(Operands::strictness, 0); }
    // array: the number of elements, the words of one, and the index the model writes for 0.
    int32_t length() const noexcept { return named(Operands::arrayBounds, 0); }
    int32_t stride() const noexcept { return named(Operands::arrayBounds, 1); }
    int32_t lowest() const noexcept { return named(Operands::arrayBounds, 2); }
    // cexpri, cdexpri: x_i - x_j against the bound.
    int32_t clockI() const noexcept
    {
        assert(operands() == Operands::clockBound || operands() == Operands::clockDoubleBound);
        return argument(0);
    }
    int32_t clockJ() const noexcept
    {
        assert(operands() == Operands::clockBound || operands() == Operands::clockDoubleBound);
        return argument(1);
    }
    // cexpri: the raw bound (twice the bound, plus 1 for <=).
    int32_t rawBound() const noexcept { return named(Operands::clockBound, 2); }
    // doublePush: the double pushed; cdexpri: the double bound.
    double doubleValue() const noexcept
    {
        assert(operands() == Operands::doubleValue || operands() == Operands::clockDoubleBound);
        const uint32_t k = operands() == Operands::doubleValue ? 0 : 2;
        const uint64_t low = static_cast<uint32_t>(argument(k));
        const uint64_t high = static_cast<uint32_t>(argument(k + 1));
        return std::bit_cast<double>(high << 32 | low);
    }

private:
    int32_t named([[maybe_unused]] Operands layout, uint32_t k) const noexcept
    {
        assert(operands() == layout);
        return argument(k);
    }

    const std::vector<int32_t>* code;
    uint32_t at;
    Opcode op;
};

}  // namespace vm
