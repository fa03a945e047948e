// Reading and writing the eleven variable kinds through an evaluation context.
#include "model/variable.h"

#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/location.h"
#include "model/visitors.h"

#include <bit>
#include <cmath>

Variable::Variable(bool constant, int32_t initial, int32_t min, int32_t max, VariableName name)
    : constant(constant), name(std::move(name)), initial(initial), min(min), max(max)
{
}

void Variable::accept(ExpressionVisitor& visitor)
{
    // The cast selects the VariableVisitor overload; without it the call would pick this same
    // function and recurse without end.
    accept(static_cast<VariableVisitor&>(visitor));
}

int32_t Variable::getValue(EvaluationContext&)
{
    return initial;
}

double Variable::getDoubleValue(EvaluationContext& context, const QORL::position_t*)
{
    return getValue(context);
}

bool Variable::setValue(EvaluationContext&, int32_t)
{
    throw Bug("Variable::setValue() should never be called.");
}

bool Variable::setDoubleValue(EvaluationContext& context, const QORL::position_t*, double value)
{
    // The truncation comes before any range check: 3.9 on a variable with range 0 to 3 is written
    // as 3.
    setValue(context, double2Int(value));
    return true;
}

bool Variable::increment(EvaluationContext& context, int32_t delta)
{
    // The sum goes through the kind's own setValue, so its range check judges the wrapped result.
    // INT32_MAX plus 1 becomes INT32_MIN, which a range-checked variable refuses unless its min
    // allows it.
    return setValue(context, wrappingAdd(getValue(context), delta));
}

double Variable::getFPInitial() const
{
    throw Bug("Variable::getFPInitial() should never be called.");
}

void Variable::initialise(EvaluationContext& context, int32_t value)
{
    setValue(context, value);
}

void Variable::initialiseFP(EvaluationContext& context, const QORL::position_t* where, double value)
{
    setDoubleValue(context, where, value);
}

ConstantVariable::ConstantVariable(int32_t value, bool dynamic)
    : VariableOfKind(!dynamic, value, value, value, std::to_string(value))
{
}

void ConstantVariable::initialise(EvaluationContext&, int32_t value)
{
    // Set directly, since the base version would call setValue, which throws for this kind. The
    // name keeps the number given at construction: built with 3 and initialised to 11, it is still
    // called 3.
    initial = min = max = value;
}

ConstantFPVariable::ConstantFPVariable(double value) : VariableOfKind(true, 0, 0, 0, std::string()), value(value) {}

void ConstantFPVariable::initialiseFP(EvaluationContext&, const QORL::position_t*, double v)
{
    // Stored here because the base version would pass through setDoubleValue to the throwing
    // setValue.
    value = v;
}

ClockVariable::ClockVariable(std::string name, int32_t number, double initialValue)
    : VariableOfKind(true, 0, 0, 1073741823, std::move(name)), number(number), initialValue(initialValue)
{
}

double ClockVariable::getDoubleValue(EvaluationContext& context, const QORL::position_t* where)
{
    // number can be -1, as for a hybrid clock, and the cast turns that into 4294967295. Reads and
    // writes use the same cast, so they agree on the clock.
    return context.getClockValue(static_cast<uint32_t>(number), where);
}

bool ClockVariable::setValue(EvaluationContext& context, int32_t value)
{
    if (value < 0 && !hybrid) {
        return false;
    }
    context.assignValue(static_cast<uint32_t>(number), value);
    return true;
}

bool ClockVariable::setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value)
{
    context.assignValueDouble(static_cast<uint32_t>(number), where, value);
    return true;
}

namespace {

// The two integer vectors of a state that range-checked and bit variables live in.
enum class Vector { ints, metas };

int32_t readSlot(EvaluationContext& context, Vector vector, uint64_t slot)
{
    const auto i = static_cast<uint32_t>(slot);
    return vector == Vector::ints ? context.getInt(i) : context.getMeta(i);
}

void writeSlot(EvaluationContext& context, Vector vector, uint64_t slot, int32_t value)
{
    const auto i = static_cast<uint32_t>(slot);
    if (vector == Vector::ints) {
        context.setInt(i, value);
    } else {
        context.setMeta(i, value);
    }
}

// Writes value unless it lies outside [min, max] of the variable.
bool writeInRange(const Variable& v, EvaluationContext& context, Vector vector, uint64_t slot, int32_t value)
{
    // Both ends are allowed, and a refusal leaves the slot as it was.
    if (value < v.min || value > v.max) {
        return false;
    }
    writeSlot(context, vector, slot, value);
    return true;
}

int32_t readBit(EvaluationContext& context, Vector vector, uint64_t word, uint32_t mask)
{
    // Answers 1 rather than the masked bits, so bit 31 does not come back as a negative number.
    return (static_cast<uint32_t>(readSlot(context, vector, word)) & mask) != 0 ? 1 : 0;
}

// Sets the bit for a non-zero value and clears it for 0.
void writeBit(EvaluationContext& context, Vector vector, uint64_t word, uint32_t mask, int32_t value)
{
    // The whole word is read and written back so that the other 31 bits survive: clearing mask
    // 0x80000000 in 0x80000001 leaves 1.
    const auto bits = static_cast<uint32_t>(readSlot(context, vector, word));
    writeSlot(context, vector, word, static_cast<int32_t>(value != 0 ? (bits | mask) : (bits & ~mask)));
}

}  // namespace

StateVariable::StateVariable(VariableName name, int32_t min, int32_t max, int32_t initial, uint64_t slot)
    : VariableOfKind(false, initial, min, max, std::move(name)), slot(static_cast<uint32_t>(slot))
{
    // In this body slot is the 64-bit parameter, which hides the member already cut to 32 bits;
    // checking the member would prove nothing.
    assert(slot <= UINT32_MAX);
}

int32_t StateVariable::getValue(EvaluationContext& context)
{
    return readSlot(context, Vector::ints, slot);
}

bool StateVariable::setValue(EvaluationContext& context, int32_t value)
{
    return writeInRange(*this, context, Vector::ints, slot, value);
}

StateMetaVariable::StateMetaVariable(std::string name, int32_t min, int32_t max, int32_t initial, uint64_t slot)
    : VariableOfKind(false, initial, min, max, std::move(name)), slot(static_cast<uint32_t>(slot))
{
    assert(slot <= UINT32_MAX);
}

int32_t StateMetaVariable::getValue(EvaluationContext& context)
{
    return readSlot(context, Vector::metas, slot);
}

bool StateMetaVariable::setValue(EvaluationContext& context, int32_t value)
{
    return writeInRange(*this, context, Vector::metas, slot, value);
}

// The zero range only fills the base's fields: the writes below do not check it. initialValue is
// kept in the object, and this constructor does not put it into a state's slot.
FPVariable::FPVariable(std::string name, uint64_t slot, double initialValue)
    : VariableOfKind(false, 0, 0, 0, std::move(name)), slot(slot), initialValue(initialValue)
{
}

int32_t FPVariable::getValue(EvaluationContext& context)
{
    return double2Int(context.getDouble(static_cast<uint32_t>(slot), nullptr));
}

double FPVariable::getDoubleValue(EvaluationContext& context, const QORL::position_t* where)
{
    return context.getDouble(static_cast<uint32_t>(slot), where);
}

bool FPVariable::setValue(EvaluationContext& context, int32_t value)
{
    context.setDouble(static_cast<uint32_t>(slot), nullptr, value);
    return true;
}

bool FPVariable::setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value)
{
    context.setDouble(static_cast<uint32_t>(slot), where, value);
    return true;
}

namespace {

std::string locationName(const Location* location)
{
    // A null location is accepted and gives an empty name.
    return location != nullptr ? location->name : std::string();
}

}  // namespace

// bit has to be below 32, as a larger shift of 1u is undefined. Writes do not check the 0 to 1
// range: writeBit turns a non-zero value into a set bit.
StateBitVariable::StateBitVariable(VariableName name, uint32_t bit, int32_t initial, uint64_t word)
    : VariableOfKind(false, initial, 0, 1, std::move(name)), mask(1u << bit), word(word)
{
}

int32_t StateBitVariable::getValue(EvaluationContext& context)
{
    return readBit(context, Vector::ints, word, mask);
}

bool StateBitVariable::setValue(EvaluationContext& context, int32_t value)
{
    writeBit(context, Vector::ints, word, mask, value);
    return true;
}

StateMetaBitVariable::StateMetaBitVariable(std::string name, uint32_t bit, int32_t initial, uint64_t word)
    : VariableOfKind(false, initial, 0, 1, std::move(name)), mask(1u << bit), word(word)
{
}

int32_t StateMetaBitVariable::getValue(EvaluationContext& context)
{
    return readBit(context, Vector::metas, word, mask);
}

bool StateMetaBitVariable::setValue(EvaluationContext& context, int32_t value)
{
    writeBit(context, Vector::metas, word, mask, value);
    return true;
}

LocationVariable::LocationVariable(uint64_t process, Location* location)
    : VariableOfKind(false, 0, 0, 1, locationName(location)), process(process), location(location)
{
}

int32_t LocationVariable::getValue(EvaluationContext& context)
{
    // It must be the same location object, not merely one of the same name. Nothing is stored, so
    // the answer follows the state.
    return context.getLocation(static_cast<uint32_t>(process)) == location ? 1 : 0;
}

// value starts at min, not at initial, which reaches a state through storeInitial. With range 0 to
// 5 and initial 3, a first read without a state gives 0.
SystemMetaVariable::SystemMetaVariable(std::string name, bool ownValue, int32_t min, int32_t max, int32_t initial)
    : VariableOfKind(false, initial, min, max, std::move(name)), value(min), ownValue(ownValue)
{
}

namespace {

// The meta slot that holds a model's meta variable on the context's state (symbolic or
// concrete), or SystemMetaVariable::noSlot: a context without a state (compile time, the
// global context) reaches the object's own value.
int64_t slotOn(int64_t stateSlot, EvaluationContext& context)
{
    // Both conditions are needed: a variable without a slot has no place in the state, and a
    // context without a state has no slots to read.
    return stateSlot != SystemMetaVariable::noSlot &&
                   (context.getSymbolicState() != nullptr || context.getConcreteState() != nullptr)
               ? stateSlot
               : SystemMetaVariable::noSlot;
}

// A double held in the two meta slots from slot on, bit for bit.
double readDoubleSlots(EvaluationContext& context, int64_t slot)
{
    const auto at = static_cast<uint32_t>(slot);
    // The first slot is the high half. Each half goes through uint32_t before widening, since a
    // negative low half would otherwise extend its sign over the high one. 2.5 is
    // 0x4004000000000000, held as 0x40040000 and 0.
    const uint64_t bits = (uint64_t{static_cast<uint32_t>(context.getMeta(at))} << 32) |
                          uint64_t{static_cast<uint32_t>(context.getMeta(at + 1))};
    return std::bit_cast<double>(bits);
}

void writeDoubleSlots(EvaluationContext& context, int64_t slot, double v)
{
    const auto at = static_cast<uint32_t>(slot);
    const auto bits = std::bit_cast<uint64_t>(v);
    // High half first, matching readDoubleSlots and SystemMetaFPVariable::storeInitial; the three
    // have to change together.
    context.setMeta(at, static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
    context.setMeta(at + 1, static_cast<int32_t>(static_cast<uint32_t>(bits)));
}

}  // namespace

void SystemMetaVariable::storeInitial(DiscreteState& state) const
{
    if (stateSlot != noSlot) {
        // Written straight into the state, so no hook is called and value in the object stays as
        // it was.
        state.metaValues[static_cast<size_t>(stateSlot)] = initial;
    }
}

void SystemMetaFPVariable::storeInitial(DiscreteState& state) const
{
    if (stateSlot == SystemMetaVariable::noSlot) {
        return;
    }
    const auto bits = std::bit_cast<uint64_t>(initialValue);
    const auto at = static_cast<size_t>(stateSlot);
    // Split as in writeDoubleSlots, but into a state with no context at hand. The slot after
    // stateSlot must belong to this variable too.
    state.metaValues[at] = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    state.metaValues[at + 1] = static_cast<int32_t>(static_cast<uint32_t>(bits));
}

int32_t SystemMetaVariable::getValue(EvaluationContext& context)
{
    if (!ownValue) {
        // The hook comes before the slot is read, so a value the hook puts there is the one
        // returned. Reading the slot also refreshes value, the copy in the object.
        context.onSysMetaRead(index);
        if (const int64_t slot = slotOn(stateSlot, context); slot != noSlot) {
            value = context.getMeta(static_cast<uint32_t>(slot));
        }
    }
    return value;
}

bool SystemMetaVariable::setValue(EvaluationContext& context, int32_t v)
{
    if (v < min || v > max) {
        return false;
    }
    const int64_t slot = ownValue ? noSlot : slotOn(stateSlot, context);
    // The old value comes from the slot when there is one, since value may still hold what was
    // last seen on another state.
    const int32_t old = slot != noSlot ? context.getMeta(static_cast<uint32_t>(slot)) : value;
    if (v != old && !ownValue) {
        // Runs before the slot is written, so the hook still finds the old value in the state.
        context.onSysMetaWrite(index, v);
    }
    if (slot != noSlot) {
        context.setMeta(static_cast<uint32_t>(slot), v);
    }
    value = v;
    return true;
}

// Unlike the integer kind, value starts at the initial value, so a first read without a state
// gives it at once.
SystemMetaFPVariable::SystemMetaFPVariable(std::string name, bool ownValue, double initial)
    : VariableOfKind(false, 0, 0, 0, std::move(name)), value(initial), ownValue(ownValue), initialValue(initial)
{
}

int32_t SystemMetaFPVariable::getValue(EvaluationContext& context)
{
    if (!ownValue) {
        // This read is reported through the integer hook, whereas getDoubleValue uses the FP one.
        context.onSysMetaRead(index);
        if (const int64_t slot = slotOn(stateSlot, context); slot != SystemMetaVariable::noSlot) {
            value = readDoubleSlots(context, slot);
        }
    }
    return double2Int(value);
}

double SystemMetaFPVariable::getDoubleValue(EvaluationContext& context, const QORL::position_t*)
{
    if (!ownValue) {
        context.onSysMetaFPRead(index);
        if (const int64_t slot = slotOn(stateSlot, context); slot != SystemMetaVariable::noSlot) {
            value = readDoubleSlots(context, slot);
        }
    }
    return value;
}

bool SystemMetaFPVariable::setValue(EvaluationContext& context, int32_t v)
{
    // The write is reported by the FP hook and stored as a double, so 3 becomes 3.0.
    return setDoubleValue(context, nullptr, v);
}

bool SystemMetaFPVariable::setDoubleValue(EvaluationContext& context, const QORL::position_t*, double v)
{
    const int64_t slot = ownValue ? SystemMetaVariable::noSlot : slotOn(stateSlot, context);
    const double old = slot != SystemMetaVariable::noSlot ? readDoubleSlots(context, slot) : value;
    // Written as a negated equality so that a NaN on either side counts as a change.
    if (!(v == old) && !ownValue) {
        context.onSysMetaFPWrite(index, v);
    }
    if (slot != SystemMetaVariable::noSlot) {
        // Done even when the values compare equal: 0.0 and -0.0 do, so no hook runs, yet the slots
        // take the new bits.
        writeDoubleSlots(context, slot, v);
    }
    // The copy is kept in step with the slots, so a later read without a state gives this value.
    value = v;
    return true;
}
