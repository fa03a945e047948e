// The interpreter's steps: one per opcode, the work of its instruction on the run's registers,
// answering how the run goes on. The steps live by family in vm/internal/*_steps.h;
// Program::execute (interpreter.cpp) is only their dispatch: a label per opcode, generated from
// the opcode table, that runs the step and jumps to the next instruction's label. Included by
// interpreter.cpp only: every step is inlined into Program::execute, so that the run's
// registers (the program counter, the stack pointer, the top, the count) stay registers.
//
// The int top lives in `top`; the stack memory holds the elements below it (the slot at `sp`
// is stale until a push or halt writes it). Steps that call out (variables, the context,
// spawn's model compiler, DynamicEval's expressions) go through `Run::callOut`, since the
// call may start a nested run of this same Program, emit code and grow the stacks.
#pragma once

#include "base/expensive_assert.h"
#include "model/evaluation_context.h"
#include "vm/internal/direct_access.h"
#include "vm/internal/fused_handlers.h"
#include "vm/internal/fused_shapes.h"
#include "vm/internal/run_failures.h"
#include "vm/opcode.h"
#include "vm/program.h"
#include "zones/work_watch.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vm_internal {

// Reached by the 4294967293rd counted instruction of a run (the counter starts at 1).
inline constexpr uint32_t instructionLimit = 0xFFFFFFFFu;
// A run polls the thread's work watch every this many counted instructions (some
// milliseconds of work, against which a poll is nothing), so that a loop that runs until the
// limit reports progress and hears an interrupt. The poll shares the limit's one comparison.
inline constexpr uint32_t pollStride = uint32_t{1} << 22;

// How the run goes on after a step.
enum class Flow {
    // At the following instruction, counting this one (the dispatch knows its length).
    next,
    // Where the step put the program counter, having counted (jumps, fused sequences).
    moved,
    // The count reached the instruction limit at this instruction.
    limitReached,
    // At halt: the run is over.
    halted,
};

// The run as a step sees it: the fused handlers' view (the registers by reference, the rarely
// touched block in memory) with the context and the table's distance. Every member is inlined
// and a step hands no call anything that refers to the run (the run itself, a lambda that
// captures it): the registers' addresses would escape and the registers live in memory.
struct Run : FusedRun
{
    EvaluationContext& context;
    // The fused shapes' distance in a register as well: read from memory after the store of
    // a variable, it would be read again.
    uintptr_t& shapeBytes;

    // The i-th word of the instruction (0 is the opcode).
    [[gnu::always_inline]] int32_t word(uint32_t i) const noexcept
    {
        TOLMAR_EXPENSIVE_ASSERT(here() + i < program.code.size());
        return pc[i];
    }
    [[gnu::always_inline]] const QORL::position_t* where() const { return &program.positions[here()]; }
    // Stops the run at this instruction. Inlined, so that the run's registers never leave
    // for memory: only the program and the address go to the cold call.
    [[noreturn, gnu::always_inline]] void failHere(const std::string& message) const { fail(program, here(), message); }

    // ---- The int stack below the top.
    // Takes the element below the top off the stack (the top stays).
    [[gnu::always_inline]] int32_t popBelow() noexcept
    {
        assert(sp > memory.stack);
        return *--sp;
    }
    // Puts value below the top (the top stays).
    [[gnu::always_inline]] void pushBelow(int32_t value) noexcept
    {
        assert(sp < memory.stack + program.intStackSize);
        *sp++ = value;
    }
    // The element below the top, in place.
    [[gnu::always_inline]] int32_t& below() const noexcept
    {
        assert(sp > memory.stack);
        return sp[-1];
    }

    // ---- The double stack: `memory.dsp` is just above its top.
    [[gnu::always_inline]] void pushDouble(double value) noexcept
    {
        assert(memory.dsp < memory.doubles + program.doubleStackSize);
        *memory.dsp++ = value;
    }
    [[gnu::always_inline]] double popDouble() noexcept
    {
        assert(memory.dsp > memory.doubles);
        return *--memory.dsp;
    }
    // The k-th double from the top (1 is the top), in place.
    [[gnu::always_inline]] double& doubleAt(uint32_t k) const noexcept
    {
        assert(memory.dsp - k >= memory.doubles);
        return memory.dsp[-static_cast<ptrdiff_t>(k)];
    }

    // ---- The count: one decrement and its test per instruction; every pollStride
    // instructions the work watch is polled. False when the instruction limit is reached.
    [[gnu::always_inline]] bool count()
    {
        if (--untilCheckpoint == 0) [[unlikely]] {
            uint32_t& checkpoint = memory.checkpoint;
            if (checkpoint == instructionLimit) {
                return false;
            }
            const uint32_t following =
                checkpoint > instructionLimit - pollStride ? instructionLimit : checkpoint + pollStride;
            untilCheckpoint = following - checkpoint;
            checkpoint = following;
            dbm::pollWorkWatch();
        }
        return true;
    }

    // ---- Fused shapes.
    // The fused shape of the instruction at pc, which the table holds for the code as it is
    // (every change of a word goes through the members that make the table recognise it again).
    [[gnu::always_inline]] FusedShape shape() const
    {
        TOLMAR_EXPENSIVE_ASSERT(shapeBytes == memory.shapeDistance);
        const FusedShape found = *reinterpret_cast<const FusedShape*>(reinterpret_cast<uintptr_t>(pc) + shapeBytes);
        TOLMAR_EXPENSIVE_ASSERT(found == recogniseShape(program.code.data(), program.code.size(), here()));
        return found;
    }
    // Most pushes and lids start no shape: one test of the table lets them by (a switch over
    // every shape costs them a bounds test and an indirect jump).
    [[gnu::always_inline]] bool shaped() const { return shape() != FusedShape::none; }

    // ---- Calls out. Runs statement with the run's positions kept as indices and published
    // as the bottom of any nested run, then re-derives the pointers from the (possibly moved)
    // vectors and the shapes of code that the call changed (spawn emits code; a nested run may
    // have recognised them already, so the distance is always read again).
    template <typename Statement>
    [[gnu::always_inline]] void callOut(Statement&& statement)
    {
        const size_t pcAt = here();
        const size_t spAt = static_cast<size_t>(sp - memory.stack);
        const size_t dspAt = static_cast<size_t>(memory.dsp - memory.doubles);
        program.nestedIntBase = spAt + 1;
        program.nestedDoubleBase = dspAt;
        statement();
        memory.staticVariables = memory.system->layout().variables.size();
        memory.codeBase = program.code.data();
        pc = memory.codeBase + pcAt;
        if (program.shapeDistance == 0) [[unlikely]] {
            program.recogniseShapes();
        }
        memory.shapeDistance = program.shapeDistance;
        shapeBytes = program.shapeDistance;
        memory.stack = program.intStack.data();
        sp = memory.stack + spAt;
        memory.doubles = program.doubleStack.data();
        memory.dsp = memory.doubles + dspAt;
    }
    // Grows the stacks, where they must, so that intWords ints and doubleWords doubles fit
    // above the run's tops (a call's callee may push as much as all the code pushes).
    [[gnu::always_inline]] void makeRoom(uint64_t intWords, uint64_t doubleWords)
    {
        const auto spAt = static_cast<uint64_t>(sp - memory.stack);
        const auto dspAt = static_cast<uint64_t>(memory.dsp - memory.doubles);
        if (spAt + intWords > program.intStackSize || dspAt + doubleWords > program.doubleStackSize) [[unlikely]] {
            program.makeRunRoom(spAt + intWords, dspAt + doubleWords, *where());
            memory.stack = program.intStack.data();
            sp = memory.stack + spAt;
            memory.doubles = program.doubleStack.data();
            memory.dsp = memory.doubles + dspAt;
        }
    }

    // ---- Integer variables: variable->getValue(context) and variable->setValue(context,
    // value), with the variable's call left out where ownValued or stateInteger allow, and
    // the context's too on a plain state.
    [[gnu::always_inline]] int32_t readInt(Variable* variable)
    {
        int32_t value;
        if (const SystemMetaVariable* own = ownValued(variable)) {
            value = own->value;
        } else if (const StateVariable* integer = stateInteger(variable)) {
            if (memory.plainState != nullptr) {
                value = memory.plainState->intValues[static_cast<uint32_t>(integer->slot)];
            } else {
                callOut([&]() __attribute__((always_inline)) {
                    value = context.getInt(static_cast<uint32_t>(integer->slot));
                });
            }
        } else {
            callOut([&]() __attribute__((always_inline)) { value = variable->getValue(context); });
        }
        return value;
    }
    // False, and nothing written, for a value the variable refuses.
    [[gnu::always_inline]] bool writeInt(Variable* variable, int32_t value)
    {
        bool accepted;
        if (SystemMetaVariable* own = ownValued(variable)) {
            accepted = inRange(*own, value);
            if (accepted) {
                own->value = value;
            }
        } else if (const StateVariable* integer = stateInteger(variable)) {
            accepted = inRange(*integer, value);
            if (accepted && memory.plainState != nullptr) {
                memory.plainState->setInt(static_cast<uint32_t>(integer->slot), value);
            } else if (accepted) {
                callOut([&]() __attribute__((always_inline)) {
                    context.setInt(static_cast<uint32_t>(integer->slot), value);
                });
            }
        } else {
            callOut([&]() __attribute__((always_inline)) { accepted = variable->setValue(context, value); });
        }
        return accepted;
    }
};

// Runs the fused sequence that starts at pc, if the handler takes it: a case of `switch
// (run.shape())` whose handler (a call on `run`) runs the whole sequence and moves on, or
// declines and the instruction runs alone.
#define TOLMAR_VM_FUSED_CASE(shape, handler) \
    case FusedShape::shape:                  \
        if (handler) {                       \
            return Flow::moved;              \
        }                                    \
        break;

// The step of an opcode; each family's header defines the steps of its opcodes.
template <Opcode opcode>
Flow step(Run& run);

}  // namespace vm_internal
