// The listing of byte code, one line per instruction: the raw words (address, opcode
// number, argument words) padded with tabs to column 24, then the mnemonic with its
// operands. The model compiler prints whole programs with it for TOLMAR_DEBUG_VM.
#include "vm/program.h"

#include "vm/instruction.h"

#include <cassert>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// Column of the readable part with tab stops every 8 columns.
constexpr size_t readableColumn = 23;

}  // namespace

void Program::printInstruction(std::ostream& os, uint32_t address) const
{
    // getOpcode reports an opcode word outside the set.
    const Opcode opcode = getOpcode(address);
    const vm::Instruction i(code, address);

    std::ostringstream raw;
    raw << address << ": " << static_cast<int32_t>(opcode) << " ";
    for (uint32_t k = 0; k < i.argumentCount(); ++k) {
        raw << i.argument(k) << " ";
    }
    const std::string rawText = raw.str();
    os << rawText;
    if (rawText.size() > readableColumn) {
        os << "\n\t\t\t";
    } else {
        os << std::string((readableColumn - rawText.size()) / 8 + 1, '\t');
    }

    os << mnemonic(opcode);
    switch (opcode) {
    case Opcode::call:
    case Opcode::ecall:
        // The function id travels on the int stack.
        os << ' ';
        break;
    case Opcode::clockCopyN: os << i.count(); break;
    case Opcode::doublePush:
        // With the stream's own floating-point formatting.
        os << ' ' << i.doubleValue();
        break;
    case Opcode::cdexpri:
        // Followed by the word after the instruction, where there is one.
        os << ' ' << i.clockI() << ' ' << i.clockJ() << ' ' << i.doubleValue() << ' ';
        if (i.next() < code.size()) {
            os << code[i.next()];
        }
        break;
    default:
        for (uint32_t k = 0; k < i.argumentCount(); ++k) {
            os << ' ' << i.argument(k);
        }
        break;
    }
    os << '\n';
}

std::ostream& Program::printFunction(std::ostream& os, uint32_t entry) const
{
    assert(entry <= code.size());
    os << "Function {\n";
    // Stops at the end of the code too, for a block without halt.
    for (uint32_t address = entry; address < code.size();) {
        const Opcode opcode = getOpcode(address);
        printInstruction(os, address);
        if (opcode == Opcode::halt) {
            break;
        }
        address = vm::Instruction(code, address).next();
    }
    return os << "}\n";
}

std::ostream& operator<<(std::ostream& os, const Program& program)
{
    for (uint32_t address = 0; address < program.code.size();) {
        program.printInstruction(os, address);
        address = vm::Instruction(program.code, address).next();
    }
    return os;
}
