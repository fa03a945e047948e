// Reading an update block into straight steps and running them. The reader follows the
// block's stack with operands: a constant, an integer of the state read where it is used, or
// the register of an earlier step. An integer read that is still on the stack when a step
// writes the state is copied to a register first, so that it keeps the value it had when its
// instruction ran. Addresses are the interpreter's variable numbers: the reader bounds each
// one it meets (a constant, an element of an array at a known place, a sum of such) and
// lays out the variables it may reach as cells.
#include "vm/straight_update.h"

#include "model/discrete_state.h"
#include "model/int_arithmetic.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/instruction.h"
#include "vm/program.h"

#include <cassert>
#include <optional>
#include <utility>

namespace vm {

namespace {

// An address reaches at most this many variables; a wider one stays with the interpreter.
constexpr int64_t maxCells = 4096;
// A whole record or array copied by one instruction reads as two steps a cell: a larger one
// stays with the interpreter.
constexpr int32_t maxCopiedCells = 16;

// The steps' operation of a binary opcode; false for any other opcode.
bool binaryStep(Opcode opcode, StraightStep::Op& op)
{
    using Step = StraightStep;
    switch (opcode) {
    case Opcode::plus: op = Step::plus; return true;
    case Opcode::minus: op = Step::minus; return true;
    case Opcode::mult: op = Step::mult; return true;
    case Opcode::band: op = Step::band; return true;
    case Opcode::bor: op = Step::bor; return true;
    case Opcode::bxor: op = Step::bxor; return true;
    case Opcode::and_: op = Step::and_; return true;
    case Opcode::xor_: op = Step::xor_; return true;
    case Opcode::lt: op = Step::lt; return true;
    case Opcode::le: op = Step::le; return true;
    case Opcode::eq: op = Step::eq; return true;
    case Opcode::min: op = Step::min; return true;
    case Opcode::max: op = Step::max; return true;
    case Opcode::div: op = Step::div; return true;
    case Opcode::mod: op = Step::mod; return true;
    default: return false;
    }
}

}  // namespace

class StraightUpdateReader
{
public:
    StraightUpdateReader(const Program& program, StraightUpdate& update)
        : program(program), system(*program.system), update(update)
    {
    }

    // Reads the block at entry; false where it leaves the fragment.
    bool read(uint32_t entry);

private:
    using Step = StraightStep;

    // A value on the block's stack, with the variable numbers it may hold when it is an
    // address the reader can bound.
    struct Entry
    {
        StepOperand operand;
        bool bounded = false;
        int64_t low = 0;
        int64_t high = 0;
    };

    Entry constant(int32_t value);
    // A new step of op on a and b; its register as the result. False when the block has too
    // many steps.
    bool add(Step step, Entry& result);
    // Copies the integers read on the stack into registers, before a step writes the state.
    bool keepReads();
    // The cells of the variables an address may reach, from update.cells[first]; false for an
    // address the reader cannot bound to the static variables.
    bool cellsOf(const Entry& address, Step& step);
    bool pop(Entry& out);
    // The address i cells after address, bounded as address is.
    bool offset(const Entry& address, int32_t i, Entry& out);

    // Reads one instruction other than halt; false where it leaves the fragment.
    bool readInstruction(const Instruction& i);
    // lid: a plain integer read where it is used, or a constant.
    bool readVariable(int32_t index);
    // array: the address of an element, bounded when its base is.
    bool element(const Instruction& i);
    // The reads and writes at addresses on the stack or in the instruction.
    bool access(const Instruction& i);
    // assignN: n loads and stores, cell by cell.
    bool copy(const Entry& target, const Entry& source, int32_t n);

    const Program& program;
    const System& system;
    StraightUpdate& update;
    std::vector<Entry> stack;
};

StraightUpdateReader::Entry StraightUpdateReader::constant(int32_t value)
{
    Entry e;
    e.operand = {StepOperand::constant, static_cast<uint32_t>(update.constants.size())};
    update.constants.push_back(value);
    e.bounded = true;
    e.low = e.high = value;
    return e;
}

bool StraightUpdateReader::add(Step step, Entry& result)
{
    if (update.steps.size() >= StraightUpdate::maxSteps) {
        return false;
    }
    step.result = static_cast<uint32_t>(update.steps.size());
    update.steps.push_back(step);
    result = Entry{};
    result.operand = {StepOperand::reg, step.result};
    return true;
}

bool StraightUpdateReader::keepReads()
{
    for (Entry& e : stack) {
        if (e.operand.kind == StepOperand::integer) {
            Step copy;
            copy.op = Step::move;
            copy.a = e.operand;
            if (!add(copy, e)) {
                return false;
            }
        }
    }
    return true;
}

bool StraightUpdateReader::cellsOf(const Entry& address, Step& step)
{
    if (!address.bounded || address.low < 0 || address.high >= static_cast<int64_t>(system.layout().variables.size()) ||
        address.high - address.low >= maxCells) {
        return false;
    }
    bool integers = false;
    for (int64_t i = address.low; i <= address.high; ++i) {
        integers = integers || exact_cast<StateVariable>(system.layout().variables[static_cast<size_t>(i)]) != nullptr;
    }
    // An address that meets no plain integer would fail every run.
    if (!integers) {
        return false;
    }
    step.value = static_cast<int32_t>(address.low);
    step.count = static_cast<uint32_t>(address.high - address.low + 1);
    step.slot = static_cast<uint32_t>(update.cells.size());
    for (int64_t i = address.low; i <= address.high; ++i) {
        const Variable& v = *system.layout().variables[static_cast<size_t>(i)];
        Cell cell;
        // Told apart by the tag the interpreter reads: a derived class takes its calls there.
        if (const StateVariable* integer = exact_cast<StateVariable>(&v);
            integer != nullptr && !v.dynamic && integer->slot <= INT32_MAX) {
            cell = {Cell::integer, static_cast<uint32_t>(integer->slot), 0, v.min, v.max};
        }
        update.cells.push_back(cell);
    }
    return true;
}

bool StraightUpdateReader::pop(Entry& out)
{
    if (stack.empty()) {
        return false;
    }
    out = stack.back();
    stack.pop_back();
    return true;
}

bool StraightUpdateReader::offset(const Entry& address, int32_t i, Entry& out)
{
    if (i == 0) {
        out = address;
        return true;
    }
    if (address.operand.kind == StepOperand::constant) {
        out = constant(wrappingAdd(update.constants[address.operand.index], i));
        return true;
    }
    Step step;
    step.op = Step::plus;
    step.a = address.operand;
    step.b = constant(i).operand;
    if (!add(step, out)) return false;
    out.bounded = address.bounded;
    out.low = address.low + i;
    out.high = address.high + i;
    return true;
}

bool StraightUpdateReader::read(uint32_t entry)
{
    for (uint32_t at = entry;;) {
        const std::optional<Instruction> i = Instruction::decode(program.code, at);
        if (!i.has_value()) {
            return false;
        }
        if (i->opcode() == Opcode::halt) {
            update.hasValue = !stack.empty();
            if (update.hasValue) {
                update.value = stack.back().operand;
            }
            return true;
        }
        if (!readInstruction(*i)) {
            return false;
        }
        at = i->next();
    }
}

bool StraightUpdateReader::readInstruction(const Instruction& i)
{
    const Opcode opcode = i.opcode();
    Entry a;
    Entry b;
    Entry result;
    switch (opcode) {
    case Opcode::nop: return true;
    case Opcode::push: stack.push_back(constant(i.value())); return true;
    case Opcode::lid: return readVariable(i.variable());
    case Opcode::array: return element(i);
    case Opcode::load:
    case Opcode::store:
    case Opcode::increment:
    case Opcode::storeI:
    case Opcode::storeIPop:
    case Opcode::assignN: return access(i);
    case Opcode::pop: return pop(a);
    case Opcode::copy:
        if (stack.empty()) return false;
        stack.push_back(stack.back());
        return true;
    case Opcode::swap:
        if (stack.size() < 2) return false;
        std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
        return true;
    case Opcode::uminus:
    case Opcode::not_:
    case Opcode::abs: {
        if (!pop(a)) return false;
        Step step;
        step.op = opcode == Opcode::uminus ? Step::negate : opcode == Opcode::not_ ? Step::not_ : Step::abs;
        step.a = a.operand;
        if (!add(step, result)) return false;
        stack.push_back(result);
        return true;
    }
    default: break;
    }
    Step step;
    if (!binaryStep(opcode, step.op) || !pop(b) || !pop(a)) {
        return false;
    }
    step.a = a.operand;
    step.b = b.operand;
    if (!add(step, result)) return false;
    if (opcode == Opcode::plus && a.bounded && b.bounded) {
        // A field of a record at a computed element: its address is the sum.
        result.low = a.low + b.low;
        result.high = a.high + b.high;
        result.bounded = result.low >= INT32_MIN && result.high <= INT32_MAX;
    }
    stack.push_back(result);
    return true;
}

bool StraightUpdateReader::readVariable(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= system.layout().variables.size()) {
        return false;
    }
    const Variable& v = *system.layout().variables[static_cast<size_t>(index)];
    if (v.dynamic) return false;
    if (const StateVariable* integer = exact_cast<StateVariable>(&v);
        integer != nullptr && integer->slot <= INT32_MAX) {
        Entry e;
        e.operand = {StepOperand::integer, static_cast<uint32_t>(integer->slot)};
        stack.push_back(e);
    } else if (isExactly<ConstantVariable>(v)) {
        stack.push_back(constant(v.initial));
    } else {
        return false;
    }
    return true;
}

bool StraightUpdateReader::element(const Instruction& i)
{
    Entry a;
    Entry b;
    Entry result;
    if (i.length() <= 0 || i.stride() < 0 || !pop(b) || !pop(a)) {
        return false;
    }
    Step step;
    step.op = Step::index;
    step.a = a.operand;
    step.b = b.operand;
    step.value = i.length();
    step.stride = i.stride();
    if (!add(step, result)) return false;
    result.bounded = a.bounded;
    result.low = a.low;
    result.high = a.high + int64_t{i.length() - 1} * i.stride();
    stack.push_back(result);
    return true;
}

bool StraightUpdateReader::access(const Instruction& i)
{
    const Opcode opcode = i.opcode();
    Step step;
    Entry a;
    Entry b;
    Entry result;
    switch (opcode) {
    case Opcode::load:
        if (!pop(a)) return false;
        step.op = Step::load;
        step.a = a.operand;
        if (!cellsOf(a, step) || !add(step, result)) return false;
        stack.push_back(result);
        return true;
    case Opcode::store:
    case Opcode::increment:
        if (!pop(b) || !pop(a) || !keepReads()) return false;
        step.op = opcode == Opcode::store ? Step::store : Step::increment;
        step.a = a.operand;
        step.b = b.operand;
        if (!cellsOf(a, step)) return false;
        if (step.op == Step::store && step.count == 1) {
            step.op = Step::storeAt;
        }
        if (!add(step, result)) return false;
        // The address stays, as the interpreter leaves it.
        stack.push_back(a);
        return true;
    case Opcode::storeI:
    case Opcode::storeIPop:
        if (!keepReads()) return false;
        a = constant(i.variable());
        step.op = Step::storeAt;
        step.a = a.operand;
        step.b = constant(i.value()).operand;
        if (!cellsOf(a, step) || !add(step, result)) return false;
        if (opcode == Opcode::storeI) {
            stack.push_back(a);
        }
        return true;
    case Opcode::assignN:
        if (i.count() < 0 || i.count() > maxCopiedCells || !pop(b) || !pop(a) || !keepReads()) return false;
        return copy(a, b, i.count());
    default: return false;
    }
}

bool StraightUpdateReader::copy(const Entry& target, const Entry& source, int32_t n)
{
    // Copies n cells from the source address to the target, cell by cell as the interpreter
    // does (a record or an array assigned whole); the target stays.
    for (int32_t k = 0; k < n; ++k) {
        Entry from;
        Entry to;
        Entry result;
        Step load;
        Step store;
        if (!offset(source, k, from) || !offset(target, k, to)) return false;
        load.op = Step::load;
        load.a = from.operand;
        if (!cellsOf(from, load) || !add(load, result)) return false;
        store.op = Step::store;
        store.a = to.operand;
        store.b = result.operand;
        if (!cellsOf(to, store)) return false;
        if (store.count == 1) {
            store.op = Step::storeAt;
        }
        if (!add(store, result)) return false;
    }
    stack.push_back(target);
    return true;
}

std::unique_ptr<StraightUpdate> StraightUpdate::read(const Program& program, uint32_t entry)
{
    auto update = std::unique_ptr<StraightUpdate>(new StraightUpdate());
    StraightUpdateReader reader(program, *update);
    if (!reader.read(entry)) {
        return nullptr;
    }
    update->code = {update->steps.data(), update->steps.data() + update->steps.size(),
                    update->cells.data(), update->constants.data(),
                    update->value,        update->hasValue};
    return update;
}

bool StraightUpdate::run(DiscreteState& state, int32_t& out) const
{
    return runStraight(code, state, out);
}

}  // namespace vm
