// The runner of straight code, one source for the compiled formulas (a const state, nothing
// written) and the straight updates (writes into the state's integers, taken back where a
// later step fails).
#include "vm/straight_code.h"

#include "model/discrete_state.h"
#include "model/int_arithmetic.h"
#include "model/location.h"

#include <cassert>
#include <type_traits>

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

}  // namespace

template <typename State>
bool runStraight(const StraightCode& code, State& state, int32_t& out)
{
    constexpr bool writes = !std::is_const_v<State>;
    assert(code.stepsEnd - code.steps <= static_cast<ptrdiff_t>(maxStraightSteps));
    int32_t registers[maxStraightSteps];
    auto* const integers = state.intValues.data();
    const int32_t* const bases[] = {registers, integers, code.constants};
    const auto read = [&bases](const StepOperand& o) { return bases[o.kind][o.index]; };
    const Cell* const cells = code.cells;
    // The cell of an address of the step; null where the address meets none of its cells.
    const auto cellAt = [cells](const StraightStep& s, int32_t address) -> const Cell* {
        const uint32_t i = static_cast<uint32_t>(address) - static_cast<uint32_t>(s.value);
        return i < s.count ? &cells[s.slot + i] : nullptr;
    };
    // The slots written and what they held, to take the writes back on a failure.
    struct Written
    {
        uint32_t slot;
        int32_t old;
    };
    Written written[writes ? maxStraightSteps : 1];
    uint32_t writeCount = 0;
    // Writes value into an integer cell; false for another kind or a value out of its range.
    const auto write = [&](const Cell* cell, int32_t value) {
        if constexpr (writes) {
            if (cell == nullptr || cell->kind != Cell::integer || value < cell->min || value > cell->max) return false;
            written[writeCount++] = {cell->slot, integers[cell->slot]};
            integers[cell->slot] = value;
            return true;
        } else {
            assert(false && "a formula writes nothing");
            return false;
        }
    };
    const StraightStep* const first = code.steps;
    const StraightStep* const end = code.stepsEnd;
    for (const StraightStep* s = first; s != end; ++s) {
        int32_t result;
        switch (s->op) {
        // Only formulas jump (an update runs every step): the loop of the runner that writes
        // has no other way round.
        case StraightStep::jumpIfZero:
            if constexpr (!writes) {
                if (read(s->a) == 0) {
                    if (s->result != noResult) registers[s->result] = 0;
                    s = first + s->target - 1;
                }
                continue;
            } else {
                assert(false && "an update does not jump");
                goto failed;
            }
        case StraightStep::jump:
            if constexpr (!writes) {
                s = first + s->target - 1;
                continue;
            } else {
                assert(false && "an update does not jump");
                goto failed;
            }
        case StraightStep::constant: result = s->value; break;
        case StraightStep::integer: result = integers[s->slot]; break;
        case StraightStep::bit: result = (static_cast<uint32_t>(integers[s->slot]) & s->mask) != 0 ? 1 : 0; break;
        case StraightStep::atLocation: result = state.locations[s->slot] == s->location ? 1 : 0; break;
        case StraightStep::locationNumber: {
            const Location* location = state.locations[s->slot];
            result = location != nullptr ? location->number : -1;
            break;
        }
#define TOLMAR_STRAIGHT_BINARY(op, expression) \
    case StraightStep::op: {                   \
        const int32_t a = read(s->a);          \
        const int32_t b = read(s->b);          \
        result = expression;                   \
        break;                                 \
    }
            TOLMAR_TOTAL_BINARIES(TOLMAR_STRAIGHT_BINARY)
#undef TOLMAR_STRAIGHT_BINARY
        case StraightStep::div:
        case StraightStep::mod: {
            const int32_t a = read(s->a);
            const int32_t b = read(s->b);
            if (b == 0) goto failed;
            result = s->op == StraightStep::div ? wrappingDivide(a, b) : wrappingRemainder(a, b);
            break;
        }
        case StraightStep::not_: result = read(s->a) == 0 ? 1 : 0; break;
        case StraightStep::negate: result = wrappingNegate(read(s->a)); break;
        case StraightStep::abs: {
            const int32_t a = read(s->a);
            result = a < 0 ? wrappingNegate(a) : a;
            break;
        }
        case StraightStep::truth: result = read(s->a) != 0 ? 1 : 0; break;
        case StraightStep::move: result = read(s->a); break;
        case StraightStep::index: {
            const int32_t i = read(s->b);
            if (i < 0 || i >= s->value) goto failed;
            result = wrappingAdd(read(s->a), wrappingMultiply(i, s->stride));
            break;
        }
        case StraightStep::element: {
            const int32_t i = read(s->a);
            if (i < 0 || i >= s->value ||
                !cellValue(cells[s->slot + static_cast<uint32_t>(i) * static_cast<uint32_t>(s->stride)], integers,
                           result)) {
                goto failed;
            }
            break;
        }
        case StraightStep::load: {
            const Cell* cell = cellAt(*s, read(s->a));
            if (cell == nullptr) goto failed;
            // Integers first: the cells of updates are integers or fail.
            if (cell->kind == Cell::integer) [[likely]] {
                result = integers[cell->slot];
            } else if (!cellValue(*cell, integers, result)) {
                goto failed;
            }
            break;
        }
        case StraightStep::storeAt:
            if (!write(&cells[s->slot], read(s->b))) goto failed;
            result = 0;
            break;
        case StraightStep::store:
            if (!write(cellAt(*s, read(s->a)), read(s->b))) goto failed;
            result = 0;
            break;
        case StraightStep::increment: {
            const Cell* cell = cellAt(*s, read(s->a));
            if (cell == nullptr || cell->kind != Cell::integer ||
                !write(cell, wrappingAdd(integers[cell->slot], read(s->b)))) {
                goto failed;
            }
            result = 0;
            break;
        }
        }
        registers[s->result] = result;
    }
    out = code.hasValue ? read(code.value) : 0;
    if constexpr (writes) {
        if (writeCount > 0) {
            // Written as the context writes: no interned copy holds these values.
            state.forgetInternedIntegers();
        }
    }
    return true;
failed:
    if constexpr (writes) {
        while (writeCount > 0) {
            --writeCount;
            integers[written[writeCount].slot] = written[writeCount].old;
        }
    }
    return false;
}

template bool runStraight(const StraightCode& code, DiscreteState& state, int32_t& out);
template bool runStraight(const StraightCode& code, const DiscreteState& state, int32_t& out);

}  // namespace vm
