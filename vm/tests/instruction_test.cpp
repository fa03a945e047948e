// The decoded view of instructions: the argument words of every opcode against a list written
// out by hand, each named operand on the words it names, decoding at the edges of the code, and
// a walk through code holding every opcode.
#include "vm/instruction.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <vector>

namespace {

using Decoded = vm::Instruction;

// The argument words of an opcode as the instruction set lists them, written out apart from
// the opcode table.
uint32_t listedArgumentWords(Opcode op)
{
    static const std::set<Opcode> one{
        Opcode::push,         Opcode::loadN,        Opcode::loadL,      Opcode::lid,         Opcode::storeN,
        Opcode::assignN,      Opcode::compareN,     Opcode::clockLoadN, Opcode::clockStoreN, Opcode::clockCopyN,
        Opcode::cexpr,        Opcode::cdexpr,       Opcode::jmp,        Opcode::jmpz,        Opcode::doubleLoadN,
        Opcode::doubleStoreN, Opcode::doubleAssignN};
    static const std::set<Opcode> two{Opcode::storeI, Opcode::storeIPop, Opcode::doublePush};
    static const std::set<Opcode> three{Opcode::cexpri, Opcode::array};
    if (one.count(op) != 0) return 1;
    if (two.count(op) != 0) return 2;
    if (three.count(op) != 0) return 3;
    return op == Opcode::cdexpri ? 4 : 0;
}

std::vector<int32_t> halvesOf(double d)
{
    const auto bits = std::bit_cast<uint64_t>(d);
    return {static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))};
}

TEST(InstructionTest, EveryOpcodeHasTheArgumentWordsTheInstructionSetLists)
{
    for (uint32_t k = 0; k < opcodeCount; ++k) {
        const auto op = static_cast<Opcode>(k);
        EXPECT_EQ(argumentWords[k], listedArgumentWords(op)) << mnemonic(op);
        EXPECT_EQ(operandWords(operandsOf(op)), listedArgumentWords(op)) << mnemonic(op);
        // A code of the instruction alone decodes with its next instruction just past it.
        std::vector<int32_t> code(1 + listedArgumentWords(op), 5);
        code[0] = static_cast<int32_t>(k);
        const std::optional<Decoded> i = Decoded::decode(code, 0);
        ASSERT_TRUE(i.has_value()) << mnemonic(op);
        EXPECT_EQ(i->opcode(), op);
        EXPECT_EQ(i->next(), code.size()) << mnemonic(op);
        // One argument word short, it does not.
        if (listedArgumentWords(op) > 0) {
            code.pop_back();
            EXPECT_FALSE(Decoded::decode(code, 0).has_value()) << mnemonic(op);
        }
    }
}

TEST(InstructionTest, NamedOperandsReadTheWordsTheyName)
{
    struct Case
    {
        std::string name;
        std::vector<int32_t> words;  // the argument words after the opcode word
        Opcode opcode;
        // What the case's named operands must be; the accessors that do not apply are not asked.
        void (*check)(const Decoded&);
    };
    const std::vector<int32_t> minusOne = halvesOf(-1.0);
    const std::vector<int32_t> tiny = halvesOf(2.5e-300);
    const std::vector<Case> cases{
        {"push", {-7}, Opcode::push, [](const Decoded& i) { EXPECT_EQ(i.value(), -7); }},
        {"lid", {12}, Opcode::lid, [](const Decoded& i) { EXPECT_EQ(i.variable(), 12); }},
        {"loadL", {3}, Opcode::loadL, [](const Decoded& i) { EXPECT_EQ(i.process(), 3); }},
        {"storeI",
         {9, -4},
         Opcode::storeI,
         [](const Decoded& i) {
             EXPECT_EQ(i.variable(), 9);
             EXPECT_EQ(i.value(), -4);
         }},
        {"storeIPop",
         {2, 40},
         Opcode::storeIPop,
         [](const Decoded& i) {
             EXPECT_EQ(i.variable(), 2);
             EXPECT_EQ(i.value(), 40);
         }},
        {"assignN", {6}, Opcode::assignN, [](const Decoded& i) { EXPECT_EQ(i.count(), 6); }},
        {"clockCopyN", {2}, Opcode::clockCopyN, [](const Decoded& i) { EXPECT_EQ(i.count(), 2); }},
        {"jmpz", {31}, Opcode::jmpz, [](const Decoded& i) { EXPECT_EQ(i.target(), 31u); }},
        {"jmp backwards past nothing", {-1}, Opcode::jmp, [](const Decoded& i) { EXPECT_EQ(i.target(), UINT32_MAX); }},
        {"cexpr", {1}, Opcode::cexpr, [](const Decoded& i) { EXPECT_EQ(i.strictness(), 1); }},
        {"array",
         {10, 3, -2},
         Opcode::array,
         [](const Decoded& i) {
             EXPECT_EQ(i.length(), 10);
             EXPECT_EQ(i.stride(), 3);
             EXPECT_EQ(i.lowest(), -2);
         }},
        {"cexpri",
         {1, 0, 11},
         Opcode::cexpri,
         [](const Decoded& i) {
             EXPECT_EQ(i.clockI(), 1);
             EXPECT_EQ(i.clockJ(), 0);
             EXPECT_EQ(i.rawBound(), 11);
         }},
        {"doublePush 1.0",
         {0, 1072693248},
         Opcode::doublePush,
         [](const Decoded& i) { EXPECT_EQ(i.doubleValue(), 1.0); }},
        {"doublePush -1.0", minusOne, Opcode::doublePush, [](const Decoded& i) { EXPECT_EQ(i.doubleValue(), -1.0); }},
        {"cdexpri",
         {0, 2, tiny[0], tiny[1]},
         Opcode::cdexpri,
         [](const Decoded& i) {
             EXPECT_EQ(i.clockI(), 0);
             EXPECT_EQ(i.clockJ(), 2);
             EXPECT_EQ(i.doubleValue(), 2.5e-300);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Behind a nop, so that the words are read at the instruction's address, not at 0.
        std::vector<int32_t> code{static_cast<int32_t>(Opcode::nop), static_cast<int32_t>(c.opcode)};
        code.insert(code.end(), c.words.begin(), c.words.end());
        const std::optional<Decoded> i = Decoded::decode(code, 1);
        ASSERT_TRUE(i.has_value());
        EXPECT_EQ(i->address(), 1u);
        EXPECT_EQ(i->next(), code.size());
        for (uint32_t k = 0; k < c.words.size(); ++k) {
            EXPECT_EQ(i->argument(k), c.words[k]);
            EXPECT_EQ(i->argumentAddress(k), 2 + k);
        }
        c.check(*i);
    }
}

TEST(InstructionTest, DecodeRefusesAddressesAndWordsOutsideTheCode)
{
    const std::vector<int32_t> code{static_cast<int32_t>(Opcode::push), 4, static_cast<int32_t>(Opcode::halt)};
    EXPECT_TRUE(Decoded::decode(code, 2).has_value());
    EXPECT_FALSE(Decoded::decode(code, 3).has_value());
    EXPECT_FALSE(Decoded::decode(code, UINT32_MAX).has_value());
    for (const int32_t bad : {static_cast<int32_t>(opcodeCount), -1, INT32_MAX}) {
        const std::vector<int32_t> wrong{bad, 0, 0, 0, 0};
        EXPECT_FALSE(Decoded::decode(wrong, 0).has_value()) << bad;
    }
}

TEST(InstructionTest, AViewReadsItsWordsAfterTheCodeGrows)
{
    std::vector<int32_t> code{static_cast<int32_t>(Opcode::push), 17};
    const Decoded push(code, 0);
    code.resize(code.capacity() * 4 + 16, static_cast<int32_t>(Opcode::nop));
    EXPECT_EQ(push.value(), 17);
}

TEST(InstructionTest, StepsThroughEveryOpcodeInTurn)
{
    // Every opcode once, argument words counting up from 1000: each instruction must start
    // where the listed words of the ones before it end.
    std::vector<int32_t> code;
    std::vector<uint32_t> starts;
    int32_t word = 1000;
    for (uint32_t k = 0; k < opcodeCount; ++k) {
        starts.push_back(static_cast<uint32_t>(code.size()));
        code.push_back(static_cast<int32_t>(k));
        for (uint32_t a = 0; a < listedArgumentWords(static_cast<Opcode>(k)); ++a) {
            code.push_back(word++);
        }
    }
    std::vector<uint32_t> visited;
    word = 1000;
    for (uint32_t at = 0; at < code.size();) {
        const std::optional<Decoded> i = Decoded::decode(code, at);
        ASSERT_TRUE(i.has_value()) << at;
        EXPECT_EQ(static_cast<uint32_t>(i->opcode()), visited.size());
        for (uint32_t a = 0; a < i->argumentCount(); ++a) {
            EXPECT_EQ(i->argument(a), word++);
        }
        visited.push_back(at);
        at = i->next();
    }
    EXPECT_EQ(visited, starts);
}

}  // namespace
