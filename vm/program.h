// Program: the byte code of one compiled system, one flat vector of 32-bit code words with
// a source position per word, together with what running it needs: the interpreter's int
// and double stacks, a random source and the link to the model compiler. Code is appended
// through the emitters and cut back at its end only (truncate, mark/rollback); a piece of
// code is known by its entry address.
//
// The stacks are sized at emission time from running counts of the pushes of every
// instruction in the code (a rollback takes back the counts of the code it drops, but the
// stacks never shrink); the interpreter relies on that and does not check its pushes.
#pragma once

#include "base/random_generator.h"
#include "model/expression_analyser.h"
#include "modeldoc/position.h"
#include "vm/opcode.h"

#include <cassert>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

class Constant;
class DoubleConstant;
class EvaluationContext;
class Expression;
class FFIFunction;
class ProgramCompiler;
class System;

namespace vm_internal {
enum class FusedShape : int32_t;
struct Run;
}  // namespace vm_internal

class Program : public std::enable_shared_from_this<Program>
{
public:
    // Orders doubles by their bit patterns: a strict weak order on every double, so that
    // NaN keys and -0.0 find their own entries (the < of doubles would merge them with
    // others).
    struct DoubleKeyOrder
    {
        bool operator()(double a, double b) const noexcept;
    };

    std::shared_ptr<System> system;
    // The model's external library functions; ecall names one by its index.
    std::vector<std::unique_ptr<FFIFunction>> externalFunctions;
    std::vector<int32_t> code;
    std::vector<QORL::position_t> positions;
    uint64_t intStackSize = 1024;
    uint64_t doubleStackSize = 512;
    // Pushes of every instruction in the code; the bottom element counts as one.
    uint64_t intPushCount = 1;
    uint64_t doublePushCount = 1;
    std::vector<int32_t> intStack;
    std::vector<double> doubleStack;
    // Just above the double-stack top where the last run stopped at halt; null before.
    double* doubleTop = nullptr;
    // The peephole window: addresses of the instructions emitted since the last jump
    // target, mark, reserve, halt or return, ascending.
    std::vector<int32_t> window;
    // What an open mark saved: the window and the push counts of the code before it. A
    // compile-time evaluation per cell of a large array so leaves the stacks as they were.
    struct Mark
    {
        std::vector<int32_t> window;
        uint64_t intPushCount;
        uint64_t doublePushCount;
    };
    // Open marks, innermost last.
    std::vector<Mark> markStack;
    base::RandomGenerator random;
    // Set by the model compiler right after it creates the Program.
    ProgramCompiler* compiler = nullptr;

    // Shared by every Program of the process and kept across models: equal constants
    // become one object.
    static std::map<int32_t, std::shared_ptr<Constant>> constantCache;
    static std::map<double, std::shared_ptr<DoubleConstant>, DoubleKeyOrder> doubleConstantCache;

    explicit Program(std::shared_ptr<System> system);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    // ---- Emission: append one instruction whose words all get the position. The emitter's
    // argument count must match the opcode's, else std::logic_error (the opcode word stays
    // appended). Every instruction but halt and return is then handed to the optimiser.
    void emit0(QORL::position_t position, Opcode opcode);
    void emit1(QORL::position_t position, Opcode opcode, int32_t a);
    void emit2(QORL::position_t position, Opcode opcode, int32_t a, int32_t b);
    void emit3(QORL::position_t position, Opcode opcode, int32_t a, int32_t b, int32_t c);
    // A jump target: empties the window and returns the address of the next instruction.
    int32_t label();
    // Emits count nops to be patched later; returns the address of the first.
    int32_t reserve(QORL::position_t position, uint32_t count);
    // Rewrites the end of the code while it is emitted (peephole rules).
    void optimise();
    // Whether emission hands instructions to the optimiser: as TOLMAR_DISABLE_OPTIMISER was at
    // start-up. Tests of the compiler's emitter clear it to read the code as emitted.
    bool optimising;

    // Takes the function over and returns its index for ecall.
    int32_t addExternalFunction(std::unique_ptr<FFIFunction> function);

    // ---- Reading and patching words; addresses are checked by assert only (debug builds).
    int32_t* wordAt(uint32_t address)
    {
        assert(address < code.size());
        codeChangedAt(address);
        return &code[address];
    }
    int32_t getWord(uint32_t address) const
    {
        assert(address < code.size());
        return code[address];
    }
    // The double whose low half is the word at address and whose high half the next word.
    double getDouble(uint32_t address) const;
    void setWord(uint32_t address, int32_t value)
    {
        assert(address < code.size());
        codeChangedAt(address);
        code[address] = value;
    }
    void setOpcode(uint32_t address, Opcode opcode);
    // Argument words of an opcode in 0..138.
    static uint32_t argumentCount(Opcode opcode) noexcept;
    // The word at address as an opcode; Bug "Bad opcode <word> at <address>" outside 0..138.
    // Inline: the peephole optimiser reads several after every emission.
    Opcode getOpcode(uint32_t address) const
    {
        const int32_t word = code[address];
        if (static_cast<uint32_t>(word) >= opcodeCount) [[unlikely]] {
            badOpcode(address);
        }
        return static_cast<Opcode>(word);
    }

    // ---- Cutting code back.
    // Drops the words (and their window entries) from address on.
    void truncate(uint32_t address);
    // Saves the window and starts a fresh one; returns the address of the next instruction.
    int32_t mark();
    // Truncates to address (the innermost open mark's) and restores that mark's window and
    // push counts.
    void rollback(uint32_t address);

    // ---- Running (interpreter.cpp). Runs from entry until halt and returns the int-stack
    // index of the top at halt (the int result is intStack[index]). Errors of the code are
    // CannotEvaluateExpression at the failing instruction's position.
    int64_t execute(EvaluationContext& context, uint32_t entry);
    // The same, told whether vm_internal::readsStateItself(context) holds (a caller that has
    // asked already).
    int64_t execute(EvaluationContext& context, uint32_t entry, bool plainContext);
    // Where a run started now puts the bottoms of its stacks (its results lie above them).
    uint64_t runIntBase() const noexcept { return nestedIntBase; }
    uint64_t runDoubleBase() const noexcept { return nestedDoubleBase; }
    // The instructions the last run that reached halt counted, as the instruction limit counts
    // them (from 1, halt not included): a sequence run as one step counts as its instructions.
    // Kept for the tests only where keepsRunCounts (the expensive-assert builds): a release run
    // pays nothing for it; 0 elsewhere.
#if defined(TOLMAR_EXPENSIVE_ASSERTS)
    static constexpr bool keepsRunCounts = true;
#else
    static constexpr bool keepsRunCounts = false;
#endif
    uint32_t countedInstructions() const noexcept
    {
        return lastRunCount;
    }

    // ---- Listing (program_listing.cpp).
    // One line for the instruction at address.
    void printInstruction(std::ostream& os, uint32_t address) const;
    // "Function {", the instructions from entry up to the first halt (or the end of the
    // code), "}".
    std::ostream& printFunction(std::ostream& os, uint32_t entry) const;

    // ---- Expressions (program_expression.cpp). The cheapest expression with the value of
    // the block at entry: a shared constant, the variable it only reads, or a
    // ProgramExpression.
    std::shared_ptr<Expression> makeExpression(int32_t entry, const ExpressionAnalyser::indexrange_t& reads,
                                               const ExpressionAnalyser::indexrange_t& writes);

private:
    [[noreturn]] void badOpcode(uint32_t address) const;

    // Where a run started while another run of this Program is suspended puts its bottom:
    // above the suspended run's tops. Both are 0 while no run is active.
    uint64_t nestedIntBase = 0;
    uint64_t nestedDoubleBase = 0;
    uint32_t lastRunCount = 0;

    // ---- Fused shapes (fused_shapes.cpp, vm/internal/fused_shapes.h): the shape that starts
    // at each code word, recognised for the code as it is while shapeDistance is not 0; the code
    // words are changed only through the members above (direct writes to `code` leave the
    // table stale). Positions below shapesFinalBelow keep their shapes whatever is appended.
    std::vector<vm_internal::FusedShape> shapes;
    // The byte distance from a code word to its shape (vm_internal::shapeDistance) of the table
    // as last recognised; 0 once a change of the code (or its move, which only an emitter
    // makes) left it stale. A run reads it as is: one test, no computation.
    uintptr_t shapeDistance = 0;
    uint32_t shapesFinalBelow = 0;
    // Recognises the shapes of the positions that may have changed and sets shapeDistance.
    void recogniseShapes();
    // The word at address is about to change, or the code to be cut there.
    void codeChangedAt(uint32_t address) noexcept;

    void emit(QORL::position_t position, Opcode opcode, const int32_t* arguments, uint32_t count);
    // Grows the stacks at run time so that intWords more ints and doubleWords more doubles
    // fit above the given stack positions; CannotEvaluateExpression at position when the
    // stacks would exceed their limit. Pointers into the stacks are invalid afterwards.
    void makeRunRoom(uint64_t intTop, uint64_t doubleTop, QORL::position_t position);
    void resizeIntStack(uint64_t size);
    void resizeDoubleStack(uint64_t size);
    struct RunScope;
    // The interpreter's steps (vm/internal/run.h) publish a run's tops for nested runs, grow
    // the stacks and recognise the shapes of changed code.
    friend struct vm_internal::Run;
};

std::ostream& operator<<(std::ostream& os, const Program& program);
