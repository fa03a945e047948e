// The runner of straight code, one source for the compiled formulas (a const state, nothing
// written but the frame variables of the functions they call) and the straight updates
// (writes into the state's integers). Every write keeps what it overwrote, so that a later
// step that fails takes the run's writes back.
#include "vm/straight_code.h"

#include "model/discrete_state.h"
#include "model/int_arithmetic.h"
#include "model/location.h"
#include "model/variable.h"

#include <cassert>
#include <type_traits>
#include <vector>

namespace vm {

namespace {

// The value of a cell; false for a cell of another kind.
[[gnu::always_inline]] inline bool cellValue(const Cell& cell, const int32_t* integers, int32_t& value)
{
    switch (cell.kind) {
    case Cell::integer: value = integers[cell.slot]; return true;
    case Cell::bit: value = (static_cast<uint32_t>(integers[cell.slot]) & cell.mask) != 0 ? 1 : 0; return true;
    case Cell::constant: value = static_cast<int32_t>(cell.slot); return true;
    default: return false;
    }
}

// One run: its registers, the bases its operands read, and the writes it made, to take them
// back. The steps that reach cells or write are its members; each answers false where the
// operation would fail.
template <typename State>
class Run
{
public:
    // Whether the run writes the state's integers (an update) rather than frame variables (a
    // formula).
    static constexpr bool writesState = !std::is_const_v<State>;

    Run(const StraightCode& code, State& state, int32_t* registers)
        : integers(state.intValues.data()),
          bases{registers, integers, code.constants},
          cells(code.cells),
          frames(code.frames)
    {
    }

    [[gnu::always_inline]] int32_t read(const StepOperand& o) const { return bases[o.kind][o.index]; }

    [[gnu::always_inline]] int32_t integer(uint32_t slot) const { return integers[slot]; }

    // The element at index a of an array of s.value cells.
    [[gnu::always_inline]] bool element(const StraightStep& s, int32_t& result) const
    {
        const int32_t i = read(s.a);
        return i >= 0 && i < s.value &&
               cellValue(cells[s.slot + static_cast<uint32_t>(i) * static_cast<uint32_t>(s.stride)], integers, result);
    }

    // The cell at the address a.
    [[gnu::always_inline]] bool load(const StraightStep& s, int32_t& result) const
    {
        const Cell* cell = cellAt(s, read(s.a));
        if (cell == nullptr) return false;
        // Integers first: the cells of updates are integers or fail.
        if (cell->kind == Cell::integer) [[likely]] {
            result = integers[cell->slot];
            return true;
        }
        return cellValue(*cell, integers, result);
    }

    // b into the cell cells[s.slot].
    [[gnu::always_inline]] bool storeAt(const StraightStep& s) { return write(&cells[s.slot], read(s.b)); }

    // b into the cell at the address a.
    [[gnu::always_inline]] bool store(const StraightStep& s) { return write(cellAt(s, read(s.a)), read(s.b)); }

    // The integer cell at the address a plus b.
    [[gnu::always_inline]] bool increment(const StraightStep& s)
    {
        const Cell* cell = cellAt(s, read(s.a));
        return cell != nullptr && cell->kind == Cell::integer &&
               write(cell, wrappingAdd(integers[cell->slot], read(s.b)));
    }

    [[gnu::always_inline]] bool frameWrite(const StraightStep& s)
    {
        if constexpr (writesState) {
            assert(false && "an update writes no frame variable");
            return false;
        } else {
            SystemMetaVariable& variable = *frames[s.slot];
            const int32_t value = read(s.a);
            if (value < variable.min || value > variable.max) return false;
            keep(s.slot, variable.value);
            variable.value = value;
            return true;
        }
    }

    bool wrote() const { return count > 0; }

    // Takes back the run's writes, the last first.
    void takeBack()
    {
        while (count > 0) {
            --count;
            if constexpr (writesState) {
                integers[written[count].at] = written[count].old;
            } else {
                frames[written[count].at]->value = written[count].old;
            }
        }
    }

private:
    // The cell of an address of the step; null where the address meets none of its cells.
    [[gnu::always_inline]] const Cell* cellAt(const StraightStep& s, int32_t address) const
    {
        const uint32_t i = static_cast<uint32_t>(address) - static_cast<uint32_t>(s.value);
        return i < s.count ? &cells[s.slot + i] : nullptr;
    }

    // Writes value into an integer cell; false for another kind or a value out of its range.
    [[gnu::always_inline]] bool write(const Cell* cell, int32_t value)
    {
        if constexpr (writesState) {
            if (cell == nullptr || cell->kind != Cell::integer || value < cell->min || value > cell->max) return false;
            keep(cell->slot, integers[cell->slot]);
            integers[cell->slot] = value;
            return true;
        } else {
            assert(false && "a formula writes no integer of the state");
            return false;
        }
    }

    [[gnu::always_inline]] void keep(uint32_t at, int32_t old)
    {
        assert(count < maxStraightWrites);
        written[count++] = {at, old};
    }

    // What a write overwrote: the integer slot of an update's write, the frame variable
    // (frames[at]) of a formula's.
    struct Written
    {
        uint32_t at;
        int32_t old;
    };

    std::conditional_t<writesState, int32_t, const int32_t>* const integers;
    const int32_t* const bases[3];
    const Cell* const cells;
    SystemMetaVariable* const* const frames;
    Written written[maxStraightWrites];
    size_t count = 0;
};

template <typename State>
[[gnu::always_inline]] inline bool runSteps(const StraightCode& code, State& state, int32_t* registers, int32_t& out)
{
    Run<State> run(code, state, registers);
    const StraightStep* const first = code.steps;
    const StraightStep* const end = code.stepsEnd;
    for (const StraightStep* s = first; s != end; ++s) {
        int32_t result;
        switch (s->op) {
        // Only formulas jump (an update runs every step): the loop of the runner that writes
        // the state has no other way round.
        case StraightStep::jumpIfZero:
            if constexpr (!Run<State>::writesState) {
                if (run.read(s->a) == 0) {
                    if (s->result != noResult) registers[s->result] = 0;
                    s = first + s->target - 1;
                }
                continue;
            } else {
                assert(false && "an update does not jump");
                goto failed;
            }
        case StraightStep::jump:
            if constexpr (!Run<State>::writesState) {
                s = first + s->target - 1;
                continue;
            } else {
                assert(false && "an update does not jump");
                goto failed;
            }
        case StraightStep::constant: result = s->value; break;
        case StraightStep::integer: result = run.integer(s->slot); break;
        case StraightStep::bit: result = (static_cast<uint32_t>(run.integer(s->slot)) & s->mask) != 0 ? 1 : 0; break;
        case StraightStep::atLocation: result = state.locations[s->slot] == s->location ? 1 : 0; break;
        case StraightStep::locationNumber: {
            const Location* location = state.locations[s->slot];
            result = location != nullptr ? location->number : -1;
            break;
        }
#define TOLMAR_STRAIGHT_BINARY(op, expression) \
    case StraightStep::op: {                   \
        const int32_t a = run.read(s->a);      \
        const int32_t b = run.read(s->b);      \
        result = expression;                   \
        break;                                 \
    }
            TOLMAR_TOTAL_BINARIES(TOLMAR_STRAIGHT_BINARY)
#undef TOLMAR_STRAIGHT_BINARY
        case StraightStep::div:
        case StraightStep::mod: {
            const int32_t a = run.read(s->a);
            const int32_t b = run.read(s->b);
            if (b == 0) goto failed;
            result = s->op == StraightStep::div ? wrappingDivide(a, b) : wrappingRemainder(a, b);
            break;
        }
        case StraightStep::not_: result = run.read(s->a) == 0 ? 1 : 0; break;
        case StraightStep::negate: result = wrappingNegate(run.read(s->a)); break;
        case StraightStep::abs: {
            const int32_t a = run.read(s->a);
            result = a < 0 ? wrappingNegate(a) : a;
            break;
        }
        case StraightStep::truth: result = run.read(s->a) != 0 ? 1 : 0; break;
        case StraightStep::move: result = run.read(s->a); break;
        case StraightStep::index: {
            const int32_t i = run.read(s->b);
            if (i < 0 || i >= s->value) goto failed;
            result = wrappingAdd(run.read(s->a), wrappingMultiply(i, s->stride));
            break;
        }
        case StraightStep::element:
            if (!run.element(*s, result)) goto failed;
            break;
        case StraightStep::load:
            if (!run.load(*s, result)) goto failed;
            break;
        case StraightStep::storeAt:
            if (!run.storeAt(*s)) goto failed;
            result = 0;
            break;
        case StraightStep::store:
            if (!run.store(*s)) goto failed;
            result = 0;
            break;
        case StraightStep::increment:
            if (!run.increment(*s)) goto failed;
            result = 0;
            break;
        case StraightStep::frameWrite:
            if (!run.frameWrite(*s)) goto failed;
            result = 0;
            break;
        }
        registers[s->result] = result;
    }
    out = code.hasValue ? run.read(code.value) : 0;
    if constexpr (Run<State>::writesState) {
        if (run.wrote()) {
            // Written as the context writes: no interned copy holds these values.
            state.forgetInternedIntegers();
        }
    }
    return true;
failed:
    run.takeBack();
    return false;
}

// Code of more steps than the stack holds registers for: a buffer of the thread's, which no
// other run uses meanwhile (a run calls nothing that runs straight code).
template <typename State>
[[gnu::noinline]] bool runLong(const StraightCode& code, State& state, int32_t& out)
{
    thread_local std::vector<int32_t> registers;
    const auto count = static_cast<size_t>(code.stepsEnd - code.steps);
    if (registers.size() < count) registers.resize(count);
    return runSteps(code, state, registers.data(), out);
}

}  // namespace

template <typename State>
bool runStraight(const StraightCode& code, State& state, int32_t& out)
{
    if constexpr (Run<State>::writesState) {
        // An update's steps are at most maxStraightWrites.
        static_assert(maxStraightWrites <= maxStackRegisters);
        assert(code.stepsEnd - code.steps <= static_cast<ptrdiff_t>(maxStraightWrites));
    } else if (code.stepsEnd - code.steps > static_cast<ptrdiff_t>(maxStackRegisters)) [[unlikely]] {
        return runLong(code, state, out);
    }
    int32_t registers[maxStackRegisters];
    return runSteps(code, state, registers, out);
}

template bool runStraight(const StraightCode& code, DiscreteState& state, int32_t& out);
template bool runStraight(const StraightCode& code, const DiscreteState& state, int32_t& out);

}  // namespace vm
