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

#include <cstdint>
#include <string>

class DiscreteState;
class Location;
class VariableVisitor;

// The kind code of each variable class (Variable::getKind), with its fixed number.
enum class VariableKind : int32_t {
    Constant = 0,      // ConstantVariable
    ConstantFP = 1,    // ConstantFPVariable
    Clock = 2,         // ClockVariable
    State = 3,         // StateVariable and StateMetaVariable alike
    StateBit = 4,      // StateBitVariable
    StateMetaBit = 6,  // StateMetaBitVariable; 5 is not used
    FP = 7,            // FPVariable
    Location = 8,      // LocationVariable
    SystemMeta = 9,    // SystemMetaVariable
    SystemMetaFP = 10, // SystemMetaFPVariable
};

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
    // Position in the system's variable numbering; set when registered.
    int32_t index = 0;
    bool constant;
    bool dynamic = false;
    // Clocks only.
    bool hybrid = false;
    int32_t initial;
    int32_t min;
    int32_t max;
    std::string name;

    Variable(bool constant, int32_t initial, int32_t min, int32_t max, std::string name);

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
    virtual const std::string& getName() const { return name; }
    virtual void accept(VariableVisitor& visitor) = 0;
    virtual int32_t getInitial() const { return initial; }
    virtual double getFPInitial() const;
    virtual void initialise(EvaluationContext& context, int32_t value);
    virtual void initialiseFP(EvaluationContext& context, const QORL::position_t* where, double value);
};

// Named by the decimal text of its value. A dynamic constant is a parameter of a spawned
// process: not constant, rewritten per instance by initialise.
class ConstantVariable : public Variable
{
public:
    ConstantVariable(int32_t value, bool dynamic);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::Constant; }
    void accept(VariableVisitor& visitor) override;
    void initialise(EvaluationContext& context, int32_t value) override;
};

class ConstantFPVariable : public Variable
{
public:
    double value;

    explicit ConstantFPVariable(double value);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::ConstantFP; }
    double getDoubleValue(EvaluationContext&, const QORL::position_t*) override { return value; }
    void accept(VariableVisitor& visitor) override;
    double getFPInitial() const override { return value; }
    void initialiseFP(EvaluationContext& context, const QORL::position_t* where, double value) override;
};

// Its integer value is its clock number; its double value the clock's value in the state.
class ClockVariable : public Variable
{
public:
    int32_t number;
    double initialValue;

    ClockVariable(std::string name, int32_t number, double initialValue);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::Clock; }
    int32_t getValue(EvaluationContext&) override { return number; }
    double getDoubleValue(EvaluationContext& context, const QORL::position_t* where) override;
    // Clock := value; a negative value is refused unless the clock is hybrid.
    bool setValue(EvaluationContext& context, int32_t value) override;
    bool setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value) override;
    void accept(VariableVisitor& visitor) override;
    double getFPInitial() const override { return initialValue; }
};

// An integer variable in an int slot of the discrete state, range-checked on writes.
class StateVariable : public Variable
{
public:
    uint64_t slot;

    StateVariable(std::string name, int32_t min, int32_t max, int32_t initial, uint64_t slot);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::State; }
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    void accept(VariableVisitor& visitor) override;
};

// As StateVariable, in a meta slot.
class StateMetaVariable : public Variable
{
public:
    uint64_t slot;

    StateMetaVariable(std::string name, int32_t min, int32_t max, int32_t initial, uint64_t slot);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::State; }
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    void accept(VariableVisitor& visitor) override;
};

// A double variable; its integer value is the double truncated toward zero.
class FPVariable : public Variable
{
public:
    uint64_t slot;
    double initialValue;

    FPVariable(std::string name, uint64_t slot, double initialValue);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::FP; }
    int32_t getValue(EvaluationContext& context) override;
    double getDoubleValue(EvaluationContext& context, const QORL::position_t* where) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    bool setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value) override;
    void accept(VariableVisitor& visitor) override;
    double getFPInitial() const override { return initialValue; }
};

// One element of a boolean array: one bit of an int slot (32 elements share a slot).
class StateBitVariable : public Variable
{
public:
    uint32_t mask;
    uint64_t word;

    StateBitVariable(std::string name, uint32_t bit, int32_t initial, uint64_t word);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::StateBit; }
    int32_t getValue(EvaluationContext& context) override;
    // Sets the bit for a non-zero value, clears it for 0.
    bool setValue(EvaluationContext& context, int32_t value) override;
    void accept(VariableVisitor& visitor) override;
};

// As StateBitVariable, in a meta slot.
class StateMetaBitVariable : public Variable
{
public:
    uint32_t mask;
    uint64_t word;

    StateMetaBitVariable(std::string name, uint32_t bit, int32_t initial, uint64_t word);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::StateMetaBit; }
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    void accept(VariableVisitor& visitor) override;
};

// 1 while its process slot is in its location, else 0; named after the location.
class LocationVariable : public Variable
{
public:
    uint64_t process;
    Location* location;

    LocationVariable(uint64_t process, Location* location);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::Location; }
    int32_t getValue(EvaluationContext& context) override;
    void accept(VariableVisitor& visitor) override;
};

// A system-level meta variable: the value lives in the object and is shared by every
// state. Unless ownValue is set, contexts are told of reads and of writes that change it.
// A model's own meta variable (not own-valued, static) also has a meta slot: on a symbolic
// or a concrete state it reads and writes that slot, so that each state carries the value
// of the path that found it (each run its own, from the initial value), never compared when
// states are told apart.
class SystemMetaVariable : public Variable
{
public:
    static constexpr int64_t noSlot = -1;

    int32_t value;
    bool ownValue;
    int64_t stateSlot = noSlot;

    SystemMetaVariable(std::string name, bool ownValue, int32_t min, int32_t max, int32_t initial);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::SystemMeta; }
    int32_t getValue(EvaluationContext& context) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    void accept(VariableVisitor& visitor) override;
    // Writes the initial value into state's slot, if the variable has one.
    void storeInitial(DiscreteState& state) const;
};

// The double form of SystemMetaVariable; no range check. A model's own one holds its bits
// in two meta slots of a state, high word first.
class SystemMetaFPVariable : public Variable
{
public:
    double value;
    bool ownValue;
    // The declared value, given again when a spawned instance is initialised.
    double initialValue;
    // The first of its two meta slots, or SystemMetaVariable::noSlot.
    int64_t stateSlot = SystemMetaVariable::noSlot;

    SystemMetaFPVariable(std::string name, bool ownValue, double initial);

    using Variable::accept;
    std::ostream& print(std::ostream& os) const override;
    VariableKind getKind() const override { return VariableKind::SystemMetaFP; }
    double getFPInitial() const override { return initialValue; }
    int32_t getValue(EvaluationContext& context) override;
    double getDoubleValue(EvaluationContext& context, const QORL::position_t* where) override;
    bool setValue(EvaluationContext& context, int32_t value) override;
    bool setDoubleValue(EvaluationContext& context, const QORL::position_t* where, double value) override;
    void accept(VariableVisitor& visitor) override;
    // Writes the initial value into state's slots, if the variable has them.
    void storeInitial(DiscreteState& state) const;
};
