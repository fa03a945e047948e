// The variable kinds: range-checked writes, bits, truncation, hooks, kind codes, visits, refusals
// and the printers of the compile dump.
#include "context_testing.h"
#include "system_fixture.h"

#include "model/discrete_state.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

namespace {

using model_testing::buildHandBuiltSystem;
using model_testing::HookCountingContext;
using model_testing::OneOfEachKind;
using model_testing::RecordingClocks;

// One int, one meta and one double slot, read and written through a plain context.
struct Slots
{
    // The order of these fields matters: they are destroyed from the last to the first, so the
    // context goes before the state it points at, and the state before its system.
    std::shared_ptr<System> system = std::make_shared<System>();
    std::unique_ptr<DiscreteState> state;
    std::unique_ptr<EvaluationContext> context;

    Slots()
    {
        // Declared before the state is built, so that it has a slot 0 in its int, meta and double
        // vectors. The tests put their own variables on these slots, each checked against its own
        // range rather than the one given here.
        system->makeStateVariable("i", 0, 0, 0, false);
        system->makeStateMetaVariable("m", 0, 0, 0);
        system->makeFPVariable("f", false, 0.0);
        state = std::make_unique<DiscreteState>(*system);
        context = std::make_unique<EvaluationContext>(state.get(), nullptr);
    }
};

TEST(VariablesTest, Double2IntTruncatesAndMapsTheRestToIntMin)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double in;
        int32_t out;
    };
    // The limits are judged after truncation: 2147483647.9 becomes 2147483647 and still fits,
    // while 2147483648.0 is the first whole number too large. -2147483648.9 truncates to INT32_MIN
    // itself, so that result can be a true value or one that did not fit.
    for (const Case& c : std::vector<Case>{{-3.7, -3},
                                           {-2.7, -2},
                                           {2.9, 2},
                                           {2147483647.9, 2147483647},
                                           {-2147483648.9, INT32_MIN},
                                           {2147483648.0, INT32_MIN},
                                           {1e10, INT32_MIN},
                                           {-1e10, INT32_MIN},
                                           {nan, INT32_MIN},
                                           {inf, INT32_MIN},
                                           {-inf, INT32_MIN}}) {
        EXPECT_EQ(double2Int(c.in), c.out) << c.in;
    }
}

TEST(VariablesTest, StateVariableRefusesValuesOutsideItsRange)
{
    Slots s;
    StateVariable v("v", 0, 3, 0, 0);
    EXPECT_TRUE(v.setValue(*s.context, 3));
    EXPECT_EQ(s.state->intValues[0], 3);
    // One past either end is refused, and the 3 written before must survive both attempts.
    EXPECT_FALSE(v.setValue(*s.context, 4));
    EXPECT_FALSE(v.setValue(*s.context, -1));
    EXPECT_EQ(v.getValue(*s.context), 3);
    EXPECT_EQ(v.evaluate(*s.context), 3);

    StateMetaVariable m("m", 0, 3, 0, 0);
    EXPECT_TRUE(m.setValue(*s.context, 2));
    EXPECT_FALSE(m.setValue(*s.context, 4));
    EXPECT_EQ(s.state->metaValues[0], 2);
}

// increment adds with wraparound and hands the sum to setValue, so whether an overflow is accepted
// depends on the variable's range.
TEST(VariablesTest, IncrementWrapsAndIsRangeChecked)
{
    Slots s;
    StateMetaVariable m("#depth", 0, 2147483647, 0, 0);
    ASSERT_TRUE(m.setValue(*s.context, 2147483647));
    EXPECT_FALSE(m.increment(*s.context, 1));  // wraps to -2147483648, out of range
    EXPECT_EQ(m.getValue(*s.context), 2147483647);

    // Here the range is all of int32_t, so the same wrapped sum, INT32_MAX + 1 = INT32_MIN, lies
    // inside it and is stored.
    StateVariable wide("w", INT32_MIN, INT32_MAX, 0, 0);
    ASSERT_TRUE(wide.setValue(*s.context, INT32_MAX));
    EXPECT_TRUE(wide.increment(*s.context, 1));
    EXPECT_EQ(wide.getValue(*s.context), INT32_MIN);
}

TEST(VariablesTest, BitVariablesShareOneWord)
{
    Slots s;
    StateBitVariable top("b[31]", 31, 0, 0);
    StateBitVariable low("b[0]", 0, 0, 0);
    // A non-zero value sets the bit, so 5 is accepted though the range is 0 to 1, and it reads
    // back as 1. Bit 31 makes the stored int negative, hence the unsigned comparison below.
    EXPECT_TRUE(top.setValue(*s.context, 5));
    EXPECT_EQ(static_cast<uint32_t>(s.state->intValues[0]), 0x80000000u);
    EXPECT_EQ(top.getValue(*s.context), 1);
    EXPECT_EQ(low.getValue(*s.context), 0);
    EXPECT_TRUE(low.setValue(*s.context, 1));
    // Clearing bit 31 of 0x80000001 must leave bit 0 alone, which gives the word 1.
    EXPECT_TRUE(top.setValue(*s.context, 0));
    EXPECT_EQ(s.state->intValues[0], 1);

    StateMetaBitVariable meta("mb[3]", 3, 0, 0);
    EXPECT_TRUE(meta.setValue(*s.context, -1));
    EXPECT_EQ(s.state->metaValues[0], 8);
    EXPECT_EQ(meta.getValue(*s.context), 1);
}

TEST(VariablesTest, FPVariableTruncatesItsIntegerValue)
{
    Slots s;
    FPVariable f("f", 0, 1.25);
    // The slot holds the full -2.7; only the integer read truncates, toward zero, and it does not
    // alter what is stored.
    EXPECT_TRUE(f.setDoubleValue(*s.context, nullptr, -2.7));
    EXPECT_EQ(f.getValue(*s.context), -2);
    EXPECT_EQ(f.getDoubleValue(*s.context, nullptr), -2.7);
    // An integer write takes no notice of the 0 to 0 range that FPVariable passes to its base. The
    // initial value 1.25 lives in the object, apart from the slot, so these writes do not change
    // it.
    EXPECT_TRUE(f.setValue(*s.context, 9));
    EXPECT_EQ(s.state->doubleValues[0], 9.0);
    EXPECT_EQ(f.getFPInitial(), 1.25);
    EXPECT_TRUE(f.setDoubleValue(*s.context, nullptr, std::nan("")));
    EXPECT_EQ(f.getValue(*s.context), INT32_MIN);
}

TEST(VariablesTest, ConstantsAreNamedByTheirValue)
{
    ConstantVariable minusSeven(-7, false);
    EXPECT_EQ(minusSeven.getName(), "-7");
    EXPECT_TRUE(minusSeven.isConstant());
    EXPECT_EQ(minusSeven.evaluate(globalEvaluationContext), -7);
    EXPECT_EQ(minusSeven.getDoubleValue(globalEvaluationContext, nullptr), -7.0);

    ConstantVariable parameter(3, true);
    EXPECT_FALSE(parameter.isConstant());
    // initialise moves the value, min and max together, so the range stays a single value, now 11.
    parameter.initialise(globalEvaluationContext, 11);
    EXPECT_EQ(parameter.getValue(globalEvaluationContext), 11);
    EXPECT_EQ(parameter.min, 11);
    EXPECT_EQ(parameter.max, 11);

    ConstantFPVariable fp(0.5);
    EXPECT_TRUE(fp.getName().empty());
    EXPECT_EQ(fp.getDoubleValue(globalEvaluationContext, nullptr), 0.5);
    fp.initialiseFP(globalEvaluationContext, nullptr, 4.5);
    EXPECT_EQ(fp.getDoubleValue(globalEvaluationContext, nullptr), 4.5);
    // The integer read does not follow the double: it is 0 although 4.5 is held.
    EXPECT_EQ(fp.getValue(globalEvaluationContext), 0);
}

TEST(VariablesTest, UnwritableKindsRaiseBug)
{
    auto h = buildHandBuiltSystem();
    ConstantVariable constant(1, false);
    ConstantFPVariable fp(1.0);
    LocationVariable at(0, h.a);
    // These kinds have no setValue of their own, so the call lands in the base, which throws.
    // Comparing the text tells this Bug from one raised elsewhere.
    for (Variable* v : std::vector<Variable*>{&constant, &fp, &at}) {
        try {
            v->setValue(globalEvaluationContext, 1);
            ADD_FAILURE() << "setValue accepted on kind " << static_cast<int32_t>(v->getKind());
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Variable::setValue() should never be called.");
        }
        // The double write goes through setValue.
        EXPECT_THROW(v->setDoubleValue(globalEvaluationContext, nullptr, 1.0), Bug);
    }
    StateVariable plain("v", 0, 1, 0, 0);
    try {
        plain.getFPInitial();
        ADD_FAILURE() << "getFPInitial answered";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Variable::getFPInitial() should never be called.");
    }
}

TEST(VariablesTest, ClocksRefuseNegativeValuesUnlessHybrid)
{
    auto h = buildHandBuiltSystem();
    DiscreteState state(*h.system);
    RecordingClocks clocks;
    EvaluationContext context(&state, &clocks);
    ClockVariable& x = *h.x;
    EXPECT_EQ(x.getValue(context), 2);
    // The sign is checked before the context is called, so a refused write leaves nothing among
    // the recorded calls.
    EXPECT_FALSE(x.setValue(context, -1));
    EXPECT_TRUE(clocks.calls.empty());
    EXPECT_TRUE(x.setValue(context, 4));
    EXPECT_EQ(x.getDoubleValue(context, nullptr), 4.0);
    EXPECT_TRUE(x.setDoubleValue(context, nullptr, 1.5));
    EXPECT_EQ(clocks.values[2], 1.5);

    auto hybrid = h.system->makeClockVariable("h", false, true, 0.0);
    EXPECT_TRUE(hybrid->setValue(context, -1));
    // The hybrid clock has number -1, which the write casts to uint32_t, so it reaches the context
    // as clock 4294967295. Being hybrid, it also accepts the negative value that x refused.
    EXPECT_EQ(clocks.values[static_cast<uint32_t>(-1)], -1.0);
}

TEST(VariablesTest, LocationVariableTellsWhetherItsProcessIsThere)
{
    auto h = buildHandBuiltSystem();
    DiscreteState state(*h.system);
    EvaluationContext context(&state, nullptr);
    // The variable watches process 0. Its value is worked out at each read by comparing the
    // process's current location with its own, so moving the process is enough to change it.
    LocationVariable atB(0, h.bLocation);
    EXPECT_EQ(atB.getName(), "B");
    state.setLocation(0, h.a);
    EXPECT_EQ(atB.getValue(context), 0);
    state.setLocation(0, h.bLocation);
    EXPECT_EQ(atB.getValue(context), 1);
}

TEST(VariablesTest, SystemMetaVariablesTellContextsOfChanges)
{
    // Without a state the variable keeps its value in the object itself, not in a meta slot, so
    // this test covers the hooks and that value.
    HookCountingContext context(nullptr, nullptr);
    SystemMetaVariable told("s", false, 0, 5, 3);
    told.index = 9;
    EXPECT_EQ(told.getValue(context), 0);  // starts at the range's minimum
    EXPECT_EQ(context.reads, 1);
    EXPECT_TRUE(told.setValue(context, 0));  // unchanged: no hook
    EXPECT_TRUE(context.writes.empty());
    EXPECT_TRUE(told.setValue(context, 4));
    // 6 is refused by the range check before any hook, so the one recorded write is the 4,
    // reported with index 9.
    EXPECT_FALSE(told.setValue(context, 6));
    ASSERT_EQ(context.writes.size(), 1u);
    EXPECT_EQ(context.writes[0], std::make_pair(9, 4.0));

    // With true as second argument the variable calls no hooks, so the counts stay at the 1
    // reached above.
    SystemMetaVariable silent("q", true, 0, 5, 0);
    EXPECT_TRUE(silent.setValue(context, 2));
    EXPECT_EQ(silent.getValue(context), 2);
    EXPECT_EQ(context.reads, 1);
    EXPECT_EQ(context.writes.size(), 1u);

    HookCountingContext fpContext(nullptr, nullptr);
    SystemMetaFPVariable fp("r", false, std::nan(""));
    EXPECT_TRUE(fp.setDoubleValue(fpContext, nullptr, std::nan("")));  // NaN never equals: a change
    EXPECT_TRUE(fp.setDoubleValue(fpContext, nullptr, 2.5));
    EXPECT_TRUE(fp.setDoubleValue(fpContext, nullptr, 2.5));
    // The two writes are NaN over NaN and 2.5 over NaN; the second 2.5 equals the stored value and
    // calls no hook.
    EXPECT_EQ(fpContext.writes.size(), 2u);
    EXPECT_EQ(fp.getValue(fpContext), 2);
    EXPECT_EQ(fp.getDoubleValue(fpContext, nullptr), 2.5);
    EXPECT_EQ(fpContext.reads, 2);
    EXPECT_TRUE(fp.setValue(fpContext, -1));
    EXPECT_EQ(fp.value, -1.0);
}

TEST(VariablesTest, KindCodesAndVisits)
{
    struct Visitor : VariableVisitor
    {
        std::vector<std::string> seen;
        void visitVariable(Variable& v) override
        {
            seen.push_back("variable " + std::to_string(static_cast<int32_t>(v.getKind())));
        }
        void visitClockVariable(ClockVariable&) override { seen.push_back("clock"); }
    };
    OneOfEachKind kinds;
    Visitor visitor;
    for (const auto& [name, v] : kinds.all()) {
        v->accept(visitor);
    }
    // Two of the eleven objects answer 3, so a kind code alone does not identify the class.
    EXPECT_EQ(visitor.seen,
              (std::vector<std::string>{"variable 0", "variable 1", "clock", "variable 3", "variable 3", "variable 4",
                                        "variable 6", "variable 7", "variable 8", "variable 9", "variable 10"}));
}

// Each kind reaches its own visit operation, through both accepts, with itself as argument.
TEST(VariablesTest, EachKindVisitsItsOwnOperation)
{
    struct Visitor : ExpressionVisitor
    {
        std::vector<std::pair<std::string, const Variable*>> seen;
        void note(const char* what, const Variable& v) { seen.emplace_back(what, &v); }
        // A kind that fell back to the general operation would be noted as "Variable" and fail to
        // match its own name.
        void visitVariable(Variable& v) override { note("Variable", v); }
        void visitConstantVariable(ConstantVariable& v) override { note("ConstantVariable", v); }
        void visitConstantFPVariable(ConstantFPVariable& v) override { note("ConstantFPVariable", v); }
        void visitStateVariable(StateVariable& v) override { note("StateVariable", v); }
        void visitStateBitVariable(StateBitVariable& v) override { note("StateBitVariable", v); }
        void visitFPVariable(FPVariable& v) override { note("FPVariable", v); }
        void visitStateMetaVariable(StateMetaVariable& v) override { note("StateMetaVariable", v); }
        void visitStateMetaBitVariable(StateMetaBitVariable& v) override { note("StateMetaBitVariable", v); }
        void visitSystemMetaFPVariable(SystemMetaFPVariable& v) override { note("SystemMetaFPVariable", v); }
        void visitSystemMetaVariable(SystemMetaVariable& v) override { note("SystemMetaVariable", v); }
        void visitLocationVariable(LocationVariable& v) override { note("LocationVariable", v); }
        void visitClockVariable(ClockVariable& v) override { note("ClockVariable", v); }
    };
    OneOfEachKind kinds;
    for (const auto& [name, variable] : kinds.all()) {
        // A new visitor for each kind, so that seen holds just the two visits of this one.
        Visitor visitor;
        // The casts choose which accept overload is called. The one for expressions forwards to
        // the one for variables, hence two equal entries.
        variable->accept(static_cast<VariableVisitor&>(visitor));
        variable->accept(static_cast<ExpressionVisitor&>(visitor));
        const std::pair<std::string, const Variable*> once{name, variable};
        EXPECT_EQ(visitor.seen, (std::vector<std::pair<std::string, const Variable*>>{once, once})) << name;
    }
}

TEST(VariablesTest, Printers)
{
    auto h = buildHandBuiltSystem();
    auto text = [](const Variable& v) {
        std::ostringstream os;
        v.print(os);
        return os.str();
    };
    // The fields are index, var, min, max, initial value, slot and name, so index 4 comes first
    // and slot 3 sixth.
    StateVariable x("x", 0, 10, 2, 3);
    x.index = 4;
    EXPECT_EQ(text(x), "4:var:0:10:2:3:x");
    StateMetaVariable m("m", -1, 5, 0, 1);
    EXPECT_EQ(text(m), "0:meta:-1:5:0:1:m");
    EXPECT_EQ(text(ConstantVariable(-7, false)), "0:const:-7");
    EXPECT_EQ(text(ConstantFPVariable(0.5)), "0:const:0.5");
    EXPECT_EQ(text(*h.x), "2:clock:2:x");
    ClockVariable hybrid("y", -1, 0.0);
    // The number -1 is printed as an unsigned 32-bit value, the same one under which the context
    // sees it.
    EXPECT_EQ(text(hybrid), "0:clock:4294967295:y");
    EXPECT_EQ(text(FPVariable("f", 2, 1.5)), "0:fpvar:1.5:2:f");
    // A bit variable prints like an int with range 0 to 1, and its last number is the word, 6, not
    // the bit.
    EXPECT_EQ(text(StateBitVariable("b[0]", 0, 1, 6)), "0:var:0:1:1:6:b[0]");
    EXPECT_EQ(text(StateMetaBitVariable("c[0]", 0, 0, 2)), "0:meta:0:1:0:2:c[0]");
    // The empty field between the colons is where committed or urgent stands for other locations.
    EXPECT_EQ(text(LocationVariable(0, h.a)), "0:location::A");
    EXPECT_EQ(text(LocationVariable(0, h.bLocation)), "0:location:committed:B");
    h.bLocation->setUrgent(true);
    EXPECT_EQ(text(LocationVariable(0, h.bLocation)), "0:location:urgent:B");
    // Only min and max are printed here; the initial value 1 does not appear.
    EXPECT_EQ(text(SystemMetaVariable("s", true, 0, 3, 1)), "0:sys_meta:0:3:s");
    EXPECT_EQ(text(SystemMetaFPVariable("r", true, 2.5)), "0:sys_meta_fpvar:2.5:r");
}

}  // namespace
