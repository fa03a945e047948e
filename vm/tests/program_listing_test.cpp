// The listing: raw words padded to column 24, mnemonics with their operands, functions up
// to their halt, and whole programs.
#include "program_testing.h"

#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>

namespace program_listing_test {
namespace {

using vm_testing::ProgramBench;

std::string line(const Program& program, uint32_t address)
{
    std::ostringstream os;
    program.printInstruction(os, address);
    return os.str();
}

void emitDoublePush(ProgramBench& b, double value)
{
    // The low 32 bits go out first and the high 32 second, the order in which doublePush holds its
    // operand.
    const auto bits = std::bit_cast<uint64_t>(value);
    b.program->emit2(QORL::position_t(), Opcode::doublePush, static_cast<int32_t>(bits & 0xFFFFFFFFu),
                     static_cast<int32_t>(bits >> 32));
}

TEST(ProgramListingTest, OneLinePerInstruction)
{
    ProgramBench b;
    // Twelve one-word nops put the first listed instruction at address 12, so the address prefixes
    // below are all four characters wide.
    for (int i = 0; i < 12; ++i) {
        b.emit(Opcode::nop);
    }
    struct Case
    {
        uint32_t address;
        const char* text;
    };
    std::vector<Case> cases;
    const auto add = [&](uint32_t address, const char* text) { cases.push_back({address, text}); };
    // The raw part "12: 0 5 " is 8 characters, so two tabs reach column 24; the 7 characters of
    // "14: 48 " need three.
    add(b.emit(Opcode::push, {5}), "12: 0 5 \t\tpush 5\n");
    add(b.emit(Opcode::call), "14: 48 \t\t\tcall \n");
    add(b.emit(Opcode::ecall), "15: 49 \t\t\tecall \n");
    add(b.emit(Opcode::and_), "16: 15 \t\t\tand\n");
    add(b.emit(Opcode::return_), "17: 50 \t\t\treturn\n");
    add(b.emit(Opcode::clockCopyN, {2}), "18: 39 2 \t\tclockCopyN2\n");
    add(b.emit(Opcode::storeI, {3, -4}), "20: 24 3 -4 \t\tstoreI 3 -4\n");
    add(b.emit(Opcode::cexpri, {1, 0, 11}), "23: 42 1 0 11 \t\tcexpri 1 0 11\n");
    add(b.emit(Opcode::jmpz, {7}), "27: 46 7 \t\tjmpz 7\n");
    for (const Case& c : cases) {
        EXPECT_EQ(line(*b.program, c.address), c.text);
    }
}

TEST(ProgramListingTest, LongRawPartsMoveTheMnemonicToTheNextLine)
{
    ProgramBench b;
    b.emit(Opcode::array, {1234567, 12345, 12});
    b.emit(Opcode::array, {12345678, 12345, 12});
    // The raw part is 23 characters, so a single tab still reaches column 24.
    EXPECT_EQ(line(*b.program, 0), "0: 44 1234567 12345 12 \tarray 1234567 12345 12\n");
    // One more digit fills all 24 columns, so the mnemonic starts a new line behind three tabs.
    EXPECT_EQ(line(*b.program, 4), "4: 44 12345678 12345 12 \n\t\t\tarray 12345678 12345 12\n");
}

TEST(ProgramListingTest, DoubleOperandsUseTheStreamsFormatting)
{
    ProgramBench b;
    emitDoublePush(b, 0.1);
    emitDoublePush(b, 1234567.0);
    // Cutting at the mnemonic leaves out the raw words, which are just the bit pattern of the
    // value.
    EXPECT_EQ(line(*b.program, 0).substr(line(*b.program, 0).find("doublePush")), "doublePush 0.1\n");
    EXPECT_EQ(line(*b.program, 3).substr(line(*b.program, 3).find("doublePush")), "doublePush 1.23457e+06\n");
    std::ostringstream fixed;
    fixed.precision(2);
    fixed << std::fixed;
    b.program->printInstruction(fixed, 0);
    EXPECT_NE(fixed.str().find("doublePush 0.10\n"), std::string::npos);
}

TEST(ProgramListingTest, FunctionsEndAtTheirHaltOrAtTheEndOfTheCode)
{
    ProgramBench b;
    // The four instructions start at addresses 0, 1, 3 and 4, as each push takes two words.
    b.emit(Opcode::halt);
    b.emit(Opcode::push, {1});
    b.emit(Opcode::halt);
    b.emit(Opcode::push, {2});
    std::ostringstream first;
    b.program->printFunction(first, 0);
    EXPECT_EQ(first.str(), "Function {\n0: 47 \t\t\thalt\n}\n");
    std::ostringstream unterminated;
    // No halt follows address 4, so the closing brace comes once the code runs out.
    b.program->printFunction(unterminated, 4);
    EXPECT_EQ(unterminated.str(), "Function {\n4: 0 2 \t\t\tpush 2\n}\n");
    std::ostringstream all;
    // Streaming the program lists straight through both halts and adds no braces.
    all << *b.program;
    EXPECT_EQ(all.str(), "0: 47 \t\t\thalt\n1: 0 1 \t\t\tpush 1\n3: 47 \t\t\thalt\n4: 0 2 \t\t\tpush 2\n");
}

TEST(ProgramListingTest, BadOpcodeRaisesBugBeforeWritingTheLine)
{
    ProgramBench b;
    // Address 1 holds the operand -1, which is no opcode; printing from there must throw before
    // even the address reaches the stream.
    b.emit(Opcode::push, {-1});
    std::ostringstream os;
    EXPECT_THROW(b.program->printInstruction(os, 1), Bug);
    EXPECT_EQ(os.str(), "");
}

}  // namespace
}  // namespace program_listing_test
