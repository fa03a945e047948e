// Variable: every named value of a compiled model, and itself an expression (it evaluates
// to its value). A variable never holds state: it knows where its value lives (a slot of
// the discrete state, a clock number, or its own field for system meta variables) and
// reaches it through an EvaluationContext. Range checks happen only in the writes of
// StateVariable, StateMetaVariable and SystemMetaVariable; a refused write returns false
// and changes nothing, and the caller reports it.
//
// `where` is the source range of the asking expression, for errors; it may be null.
#pragma once

#include "model/expression.h"
#include "model/variable_name.h"
#include "model/visitors.h"

#include <cassert>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

class DiscreteState;
class Location;

// The kind code of each variable class (Variable::getKind), with its fixed number.
enum class VariableKind : int32_t {
    Constant = 0,       // ConstantVariable
    ConstantFP = 1,     // ConstantFPVariable
    Clock = 2,          // ClockVariable
    State = 3,          // StateVariable and StateMetaVariable alike
    StateBit = 4,       // StateBitVariable
    StateMetaBit = 6,   // StateMetaBitVariable; 5 is not used
    FP = 7,             // FPVariable
    Location = 8,       // LocationVariable
    SystemMeta = 9,     // SystemMetaVariable
    SystemMetaFP = 10,  // SystemMetaFPVariable
};

// The code of a variable class's kind (its exact class, ExpressionKind); not a variable kind
// for the other classes.
constexpr VariableKind variableCode(ExpressionKind kind)
{
    switch (kind) {
#define TOLMAR_VARIABLE_CODE(Class, code) \
    case ExpressionKind::Class: return VariableKind::code;
        TOLMAR_VARIABLE_KINDS(TOLMAR_VARIABLE_CODE)
#undef TOLMAR_VARIABLE_CODE
    default: break;
    }
    throw "not a variable kind";
}

// Whether a variable of the kind has a double value (getDoubleValue is more than its integer
// value): double constants, double state and system meta variables, and clocks, whose
// integer value is their number.
constexpr bool holdsDouble(VariableKind kind)
{
    switch (kind) {
    case VariableKind::ConstantFP:
    case VariableKind::Clock:
    case VariableKind::FP:
    case VariableKind::SystemMetaFP: return true;
    case VariableKind::Constant:
    case VariableKind::State:
    case VariableKind::StateBit:
    case VariableKind::StateMetaBit:
    case VariableKind::Location:
    case VariableKind::SystemMeta: return false;
    }
    return false;
}

class Variable : public TrivialExpression
{
public:
    // In this order the fields leave no gap (the flags follow the expression's flag and kind bytes),
    // and a derived kind's four-byte field completes the last word.
    bool constant : 1;
    bool dynamic : 1 = false;
    // Clocks only.
    bool hybrid : 1 = false;
    // Position in the system's variable numbering; set when registered.
    int32_t index = 0;
    // Read through getName: an array element's text is built from its index.
    VariableName name;
    int32_t initial;
    int32_t min;
    int32_t max;

    Variable(bool constant, int32_t initial, int32_t min, int32_t max, VariableName name);

    void accept(ExpressionVisitor& visitor) override;
    int32_t evaluate(EvaluationContext& context) override { return getValue(context); }
    bool isConstant() const override { return constant; }
    // index ":unknown" and a new line.
    std::ostream& print(std::ostream& os) const override;

    virtual VariableKind getKind() const = 0;
    virtual int32_t getValue(EvaluationContext& context);
    virtual double getDoubleValue(EvaluationContext& context, const QORL::position_t* where);
    // False when the value is refused (out of range); Bug on kinds that cannot be written.
    virtual bool setValue(EvaluationContext& context, int32_t value);
    virtual bool setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value);
    // setValue of the value + delta, wrapping modulo 2^32.
    virtual bool increment(EvaluationContext& context, int32_t delta);
    virtual std::string getName() const { return name.text(index); }
    virtual void accept(VariableVisitor& visitor) = 0;
    virtual int32_t getInitial() const { return initial; }
    virtual double getFPInitial() const;
    virtual void initialise(EvaluationContext& context, int32_t value);
    virtual void initialiseFP(EvaluationContext& context, const QORL::position_t* where, double value);
};

// What every kind declares alike: its kind (stamped by the constructor), the kind's code
// (also as `code`, for variable_cast), its own visit operation, and the expression visitor's
// accept kept in scope beside it. Self is the kind's class.
template <class Self, ExpressionKind Own, void (VariableVisitor::*visit)(Self&)>
class VariableOfKind : public Variable
{
public:
    static constexpr VariableKind code = variableCode(Own);

    template <class... Arguments>
    explicit VariableOfKind(Arguments&&... arguments) : Variable(std::forward<Arguments>(arguments)...)
    {
        kind = Own;
    }
    using Variable::accept;
    VariableKind getKind() const override { return code; }
    void accept(VariableVisitor& visitor) override { (visitor.*visit)(static_cast<Self&>(*this)); }
};

// Named by the decimal text of its value. A dynamic constant is a parameter of a spawned
// process: not constant, rewritten per instance by initialise.
class ConstantVariable
    : public VariableOfKind<ConstantVariable, ExpressionKind::ConstantVariable, &VariableVisitor::visitConstantVariable>
{
public:
    ConstantVariable(int32_t value, bool dynamic);

    std::ostream& print(std::ostream& os) const override;
    void initialise(EvaluationContext& context, int32_t value) override;
};

class ConstantFPVariable final : public VariableOfKind<ConstantFPVariable, ExpressionKind::ConstantFPVariable,
                                                       &VariableVisitor::visitConstantFPVariable>
{
public:
    double value;

    explicit ConstantFPVariable(double value);

    std::ostream& print(std::ostream& os) const override;
    double getDoubleValue(EvaluationContext&, const QORL::position_t*) override { return value; }
    double getFPInitial() const override { return value; }
    void initialiseFP(EvaluationContext& context, const QORL::position_t* where, double value) override;
};

// Its integer value is its clock number; its double value the clock's value in the state.
class ClockVariable final
    : public VariableOfKind<ClockVariable, ExpressionKind::ClockVariable, &VariableVisitor::visitClockVariable>
{
public:
    int32_t number;
    double initialValue;

    ClockVariable(std::string name, int32_t number, double initialValue);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext&) override { return number; }
    double getDoubleValue(EvaluationContext& context, const QORL::position_t* where) override;
    // Clock := value; a negative value is refused unless the clock is hybrid.
    bool setValue(EvaluationContext& context, int32_t value) override;
    bool setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value) override;
    double getFPInitial() const override { return initialValue; }
};

// An integer variable in an int slot of the discrete state, range-checked on writes.
class StateVariable
    : public VariableOfKind<StateVariable, ExpressionKind::StateVariable, &VariableVisitor::visitStateVariable>
{
public:
    // Four bytes fill the variable's last word: a cell of an array is 48 bytes, not 56.
    uint32_t slot;

    StateVariable(VariableName name, int32_t min, int32_t max, int32_t initial, uint64_t slot);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
};

// As StateVariable, in a meta slot.
class StateMetaVariable final : public VariableOfKind<StateMetaVariable, ExpressionKind::StateMetaVariable,
                                                      &VariableVisitor::visitStateMetaVariable>
{
public:
    uint64_t slot;

    StateMetaVariable(std::string name, int32_t min, int32_t max, int32_t initial, uint64_t slot);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
};

// A double variable; its integer value is the double truncated toward zero.
class FPVariable final
    : public VariableOfKind<FPVariable, ExpressionKind::FPVariable, &VariableVisitor::visitFPVariable>
{
public:
    uint64_t slot;
    double initialValue;

    FPVariable(std::string name, uint64_t slot, double initialValue);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext& context) override;
    double getDoubleValue(EvaluationContext& context, const QORL::position_t* where) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    bool setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value) override;
    double getFPInitial() const override { return initialValue; }
};

// One element of a boolean array: one bit of an int slot (32 elements share a slot).
class StateBitVariable
    : public VariableOfKind<StateBitVariable, ExpressionKind::StateBitVariable, &VariableVisitor::visitStateBitVariable>
{
public:
    uint32_t mask;
    uint64_t word;

    StateBitVariable(VariableName name, uint32_t bit, int32_t initial, uint64_t word);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext& context) override;
    // Sets the bit for a non-zero value, clears it for 0.
    bool setValue(EvaluationContext& context, int32_t value) override;
};

// As StateBitVariable, in a meta slot.
class StateMetaBitVariable final : public VariableOfKind<StateMetaBitVariable, ExpressionKind::StateMetaBitVariable,
                                                         &VariableVisitor::visitStateMetaBitVariable>
{
public:
    uint32_t mask;
    uint64_t word;

    StateMetaBitVariable(std::string name, uint32_t bit, int32_t initial, uint64_t word);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
};

// 1 while its process slot is in its location, else 0; named after the location.
class LocationVariable
    : public VariableOfKind<LocationVariable, ExpressionKind::LocationVariable, &VariableVisitor::visitLocationVariable>
{
public:
    uint64_t process;
    Location* location;

    LocationVariable(uint64_t process, Location* location);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext& context) override;
};

// A system-level meta variable: the value lives in the object and is shared by every
// state. Unless ownValue is set, contexts are told of reads and of writes that change it.
// A model's own meta variable (not own-valued, static) also has a meta slot: on a symbolic
// or a concrete state it reads and writes that slot, so that each state carries the value
// of the path that found it (each run its own, from the initial value), never compared when
// states are told apart.
class SystemMetaVariable : public VariableOfKind<SystemMetaVariable, ExpressionKind::SystemMetaVariable,
                                                 &VariableVisitor::visitSystemMetaVariable>
{
public:
    static constexpr int64_t noSlot = -1;

    int32_t value;
    bool ownValue;
    int64_t stateSlot = noSlot;

    SystemMetaVariable(std::string name, bool ownValue, int32_t min, int32_t max, int32_t initial);

    std::ostream& print(std::ostream& os) const override;
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    // Writes the initial value into state's slot, if the variable has one.
    void storeInitial(DiscreteState& state) const;
};

// The double form of SystemMetaVariable; no range check. A model's own one holds its bits
// in two meta slots of a state, high word first.
class SystemMetaFPVariable final : public VariableOfKind<SystemMetaFPVariable, ExpressionKind::SystemMetaFPVariable,
                                                         &VariableVisitor::visitSystemMetaFPVariable>
{
public:
    double value;
    bool ownValue;
    // The declared value, given again when a spawned instance is initialised.
    double initialValue;
    // The first of its two meta slots, or SystemMetaVariable::noSlot.
    int64_t stateSlot = SystemMetaVariable::noSlot;

    SystemMetaFPVariable(std::string name, bool ownValue, double initial);

    std::ostream& print(std::ostream& os) const override;
    double getFPInitial() const override { return initialValue; }
    int32_t getValue(EvaluationContext& context) override;
    double getDoubleValue(EvaluationContext& context, const QORL::position_t* where) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    bool setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value) override;
    // Writes the initial value into state's slots, if the variable has them.
    void storeInitial(DiscreteState& state) const;
};

// Checked downcasts from Variable to one of its kinds, written as static_cast is.
// variable_cast<const ClockVariable*>(p): null unless p points to a clock; one virtual call,
// as the kind test it stands for. Not for StateVariable and StateMetaVariable, which share
// their code: a VariableVisitor tells them apart.
// variable_cast<ClockVariable&>(v): for a caller that knows the kind; debug builds assert it,
// release builds cast as static_cast does.
template <class Target, class Source>
requires std::is_pointer_v<Target> && std::is_base_of_v<Variable, std::remove_cv_t<Source>> Target
variable_cast(Source* variable)
{
    using Kind = std::remove_cv_t<std::remove_pointer_t<Target>>;
    static_assert(Kind::code != VariableKind::State, "the kind code does not tell this class from another");
    return variable != nullptr && variable->getKind() == Kind::code ? static_cast<Target>(variable) : nullptr;
}

template <class Target, class Source>
requires std::is_reference_v<Target> && std::is_base_of_v<Variable, std::remove_cv_t<Source>> Target
variable_cast(Source& variable)
{
    using Kind [[maybe_unused]] = std::remove_cvref_t<Target>;  // read by the assert only
    assert(variable.getKind() == Kind::code && dynamic_cast<Kind const*>(&variable) != nullptr);
    return static_cast<Target>(variable);
}

// A cell of a static array is made as a StateVariable: the fields above leave it no padding.
static_assert(sizeof(StateVariable) == 48);
