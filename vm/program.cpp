// Program code: construction, the emitters with their push accounting and stack growth,
// word access and patching, and cutting code back (truncate, mark, rollback).
#include "vm/program.h"

#include "model/basic_expressions.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "vm/ffi_function.h"
#include "vm/program_compiler.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Read once before main: any value, an empty one too, disables the optimiser.
const bool optimiserDisabled = std::getenv("TOLMAR_DISABLE_OPTIMISER") != nullptr;

// Both sizes count elements, not bytes, and match the defaults in the class.
constexpr uint64_t initialIntStack = 1024;
constexpr uint64_t initialDoubleStack = 512;
constexpr size_t reservedCode = 4000;

int32_t opcodeWord(Opcode opcode) noexcept
{
    // Opcode numbers run from 0 to 138, so narrowing to 16 bits loses nothing and the word is
    // never negative.
    return static_cast<int16_t>(opcode);
}

}  // namespace

std::map<int32_t, std::shared_ptr<Constant>> Program::constantCache;
std::map<double, std::shared_ptr<DoubleConstant>, Program::DoubleKeyOrder> Program::doubleConstantCache;

bool Program::DoubleKeyOrder::operator()(double a, double b) const noexcept
{
    // The patterns compare as unsigned numbers, so -0.0, whose sign bit is set, sorts after every
    // positive double, and a NaN equals only a NaN with the same bits.
    return std::bit_cast<uint64_t>(a) < std::bit_cast<uint64_t>(b);
}

// Each size field must equal its vector's length, which execute asserts. Unused double slots hold
// NaN, so a value read before it was written shows up in the result.
Program::Program(std::shared_ptr<System> system)
    : system(std::move(system)),
      intStackSize(initialIntStack),
      doubleStackSize(initialDoubleStack),
      intStack(initialIntStack, 0),
      doubleStack(initialDoubleStack, std::numeric_limits<double>::quiet_NaN()),
      optimising(!optimiserDisabled)
{
    if (code.capacity() < reservedCode) {
        code.reserve(reservedCode);
    }
}

// Defined here because destroying the unique_ptr elements needs the complete FFIFunction, which
// the header only declares.
Program::~Program() = default;

int32_t Program::addExternalFunction(std::unique_ptr<FFIFunction> function)
{
    assert(function != nullptr);
    const auto index = static_cast<int32_t>(externalFunctions.size());
    // On a failed append the function is still owned by the argument and dies with it.
    externalFunctions.push_back(std::move(function));
    return index;
}

void Program::emit0(QORL::position_t position, Opcode opcode)
{
    emit(position, opcode, nullptr, 0);
}

void Program::emit1(QORL::position_t position, Opcode opcode, int32_t a)
{
    const int32_t arguments[] = {a};
    emit(position, opcode, arguments, 1);
}

void Program::emit2(QORL::position_t position, Opcode opcode, int32_t a, int32_t b)
{
    const int32_t arguments[] = {a, b};
    emit(position, opcode, arguments, 2);
}

void Program::emit3(QORL::position_t position, Opcode opcode, int32_t a, int32_t b, int32_t c)
{
    const int32_t arguments[] = {a, b, c};
    emit(position, opcode, arguments, 3);
}

void Program::emit(QORL::position_t position, Opcode opcode, const int32_t* arguments, uint32_t count)
{
    assert(count == 0 || arguments != nullptr);
    const auto address = static_cast<int32_t>(code.size());
    // Appending may move the code vector and leaves the shape table stale; 0 makes the next run
    // recognise the shapes again.
    shapeDistance = 0;
    window.push_back(address);
    positions.push_back(position);
    code.push_back(opcodeWord(opcode));
    if (argumentCount(opcode) != count) {
        throw std::logic_error("Wrong number of instruction arguments: " + std::to_string(count));
    }
    for (uint32_t i = 0; i < count; ++i) {
        positions.push_back(position);
        code.push_back(arguments[i]);
    }

    // Pops are never counted: the counts bound the depth any run can reach.
    switch (opcode) {
    // The count includes the bottom element: push, push, plus, push gives 1 + 3 = 4, though the
    // depth never exceeds 3.
    case Opcode::push:
    case Opcode::loadL:
    case Opcode::lid:
    case Opcode::storeI:
    case Opcode::copy:
    case Opcode::cexpri:
    case Opcode::cdexpri:
    case Opcode::call:
    case Opcode::ecall: intPushCount += 1; break;
    // The count n is read back from the code, so the argument words must already be appended.
    case Opcode::loadN: intPushCount += static_cast<uint32_t>(code[address + 1]); break;
    case Opcode::clockLoad:
    case Opcode::doublePush:
    case Opcode::doubleLoad:
    case Opcode::int2Double: doublePushCount += 1; break;
    case Opcode::clockLoadN:
    case Opcode::doubleLoadN: doublePushCount += static_cast<uint32_t>(code[address + 1]); break;
    default: break;
    }
    // Growing to twice the need keeps resizes rare: a count of 1025 gives 2050 slots.
    if (intStackSize < intPushCount) {
        resizeIntStack(2 * intPushCount);
    }
    if (doubleStackSize < doublePushCount) {
        resizeDoubleStack(2 * doublePushCount);
    }
    assert(intStackSize >= intPushCount && doubleStackSize >= doublePushCount);

    // Execution does not fall through a halt or return, so later code must not be combined with
    // what precedes it.
    if (opcode == Opcode::halt || opcode == Opcode::return_) {
        window.clear();
    } else if (optimising) {
        optimise();
    }
}

// Resizing may move the elements, so pointers into the stack must be fetched again.
void Program::resizeIntStack(uint64_t size)
{
    assert(size >= intPushCount);
    intStack.resize(size, 0);
    intStackSize = size;
}

void Program::resizeDoubleStack(uint64_t size)
{
    assert(size >= doublePushCount);
    doubleStack.resize(size, std::numeric_limits<double>::quiet_NaN());
    doubleStackSize = size;
}

int32_t Program::label()
{
    // A jump may land here, so instructions before and after this point must not be merged into
    // one.
    window.clear();
    return static_cast<int32_t>(code.size());
}

int32_t Program::reserve(QORL::position_t position, uint32_t count)
{
    window.clear();
    for (uint32_t i = 0; i < count; ++i) {
        emit0(position, Opcode::nop);
    }
    // Counting back from the end relies on the nops staying as emitted: 100 words and a count of 3
    // give 103 - 3 = 100.
    return static_cast<int32_t>(code.size() - count);
}

double Program::getDouble(uint32_t address) const
{
    assert(address + 1 < code.size());
    // Going through uint32_t prevents sign extension, which would let a negative low word
    // overwrite the high half with ones. For 1.0 the words are 0 and 0x3FF00000.
    const uint64_t low = static_cast<uint32_t>(code[address]);
    const uint64_t high = static_cast<uint32_t>(code[address + 1]);
    return std::bit_cast<double>(high << 32 | low);
}

// Replaces the opcode word alone: argument words and push counts stay, so the new opcode must suit
// the words that follow.
void Program::setOpcode(uint32_t address, Opcode opcode)
{
    assert(address < code.size());
    codeChangedAt(address);
    code[address] = opcodeWord(opcode);
}

uint32_t Program::argumentCount(Opcode opcode) noexcept
{
    assert(static_cast<uint32_t>(opcode) < opcodeCount);
    return argumentWords[static_cast<uint16_t>(opcode)];
}

void Program::badOpcode(uint32_t address) const
{
    throw Bug("Bad opcode " + std::to_string(code[address]) + " at " + std::to_string(address));
}

// Leaves the push counts alone; only rollback restores them. An address at or past the end removes
// no code.
void Program::truncate(uint32_t address)
{
    codeChangedAt(address);
    if (code.size() > address) {
        code.resize(address);
    }
    if (positions.size() > address) {
        positions.resize(address);
    }
    // The window is ascending, so a binary search finds the first dropped entry: {10, 12, 15} cut
    // at 12 leaves {10}.
    window.erase(std::lower_bound(window.begin(), window.end(), static_cast<int32_t>(address)), window.end());
    assert(code.size() <= address);
}

int32_t Program::mark()
{
    // The window is copied before it is cleared. With an empty window, the peephole rules start
    // afresh and the code before the mark stays as rollback expects it.
    markStack.push_back({window, intPushCount, doublePushCount});
    window.clear();
    return static_cast<int32_t>(code.size());
}

void Program::rollback(uint32_t address)
{
    assert(!markStack.empty());
    // Truncation trims the current window, so it comes before the saved one is put back. Marks
    // close in reverse order of opening.
    truncate(address);
    Mark& innermost = markStack.back();
    window = std::move(innermost.window);
    intPushCount = innermost.intPushCount;
    doublePushCount = innermost.doublePushCount;
    markStack.pop_back();
}
