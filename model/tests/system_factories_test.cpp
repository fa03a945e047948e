// Building a system through its factories: numbering of variables, slots, clocks and
// processes, lookups, the model walk and the clock names.
#include "system_fixture.h"

#include "model/discrete_state.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/location.h"
#include "model/system_clock_accessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

namespace {

using model_testing::buildHandBuiltSystem;
using Set = ExpressionAnalyser::indexrange_t;

// Lists the numbers in the order of the clocks, so that one comparison checks both the numbering
// and the order in the list.
std::vector<int32_t> clockNumbers(const std::vector<ClockVariable*>& clocks)
{
    std::vector<int32_t> numbers;
    for (const ClockVariable* c : clocks) {
        numbers.push_back(c->number);
    }
    return numbers;
}

TEST(SystemFactoriesTest, SpecialClocksComeFirst)
{
    auto h = buildHandBuiltSystem();
    const System& s = *h.system;
    ASSERT_GE(s.layout().clocks.size(), 2u);
    EXPECT_EQ(s.layout().clocks[0]->getName(), "#t(0)");
    EXPECT_EQ(s.layout().clocks[0]->number, 0);
    EXPECT_EQ(s.layout().clocks[1]->getName(), "#time");
    EXPECT_EQ(s.layout().clocks[1]->number, 1);
    // This is the number of the global time clock, matching its place right after the reference
    // clock.
    EXPECT_EQ(s.layout().timeClock, 1);
    EXPECT_TRUE(s.hasGlobalTimeClock());

    DiscreteState state(s);
    // The accessor looks names up by clock number. Its numbers 0 and 1 must therefore give the two
    // special clocks, and the model's first own clock follows at 2.
    SystemClockAccessor names(s, &state);
    EXPECT_EQ(names.getClockName(0), "#t(0)");
    EXPECT_EQ(names.getClockName(1), "#time");
    EXPECT_EQ(names.getClockName(2), "x");
}

TEST(SystemFactoriesTest, HybridClocksCountDownFromTheLimit)
{
    struct Case
    {
        uint64_t limit;
        std::vector<int32_t> hybridNumbers;
    };
    // Hybrid numbers start one below the limit and go down: 5 gives 4 and 3. A limit of 0 gives -1
    // and -2, so the numbers have to be signed.
    for (const Case& c : std::vector<Case>{{5, {4, 3}}, {0, {-1, -2}}}) {
        System s;
        // The limit is set before any hybrid clock is made, because it is the starting point of
        // their numbers.
        s.setClockLimit(c.limit);
        for (const char* name : {"#t(0)", "#time", "x"}) {
            s.makeClockVariable(name, false, false, 0.0);
        }
        s.makeClockVariable("h1", false, true, 0.0);
        s.makeClockVariable("h2", true, true, 0.0);  // hybrid wins over dynamic
        s.makeClockVariable("z", true, false, 0.0);
        EXPECT_EQ(clockNumbers(s.layout().clocks), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(clockNumbers(s.layout().hybridClocks), c.hybridNumbers);
        EXPECT_TRUE(s.layout().hybridClocks[0]->hybrid);
        // The dynamic clock gets 5, after three ordinary and two hybrid clocks. The number is the
        // same for both limits, so it follows from the count of clocks and not from the limit.
        EXPECT_EQ(clockNumbers(s.dynamicParts().clocks), (std::vector<int32_t>{5}));
        // The range holds the variable indices of all six clocks, the hybrid and dynamic ones
        // included, with both ends counted.
        EXPECT_EQ(s.layout().clockIndices, (Set{{0, 5}}));
        // Positions read ordinary, then hybrid, then dynamic clocks as one sequence.
        EXPECT_EQ(s.getClock(3)->getName(), "h1");
        EXPECT_EQ(s.getClock(5)->getName(), "z");
        EXPECT_TRUE(s.dynamicParts().variables.back()->dynamic);
    }
}

TEST(SystemFactoriesTest, HybridClockNamesFollowTheirNumbers)
{
    System s;
    s.setClockLimit(5);
    for (const char* name : {"#t(0)", "#time", "x"}) {
        s.makeClockVariable(name, false, false, 0.0);
    }
    s.makeClockVariable("h1", false, true, 0.0);  // number 4, position 3
    s.makeClockVariable("h2", false, true, 0.0);  // number 3, position 4
    DiscreteState state(s);
    SystemClockAccessor names(s, &state);
    // For hybrid clocks number and position run in opposite directions. A lookup that took the
    // number for a position would find h2 at 4 and h1 at 3, the two names swapped.
    EXPECT_EQ(names.getClockName(4), "h1");
    EXPECT_EQ(names.getClockName(3), "h2");
}

TEST(SystemFactoriesTest, BoolArrayPacks32ElementsToASlot)
{
    System s;
    // An integer made first takes slot 0. The array then starts at slot 1, so a word number that
    // ignored earlier variables would show up.
    s.makeStateVariable("before", 0, 1, 0, false);
    std::vector<bool> bits(33, false);
    // Only the last element is true, and it is the one that spills into a second word, so its
    // initial value is checked across the word boundary.
    bits[32] = true;
    auto elements = s.makeBoolArray("b", 0, bits);
    ASSERT_EQ(elements.size(), 33u);
    EXPECT_EQ(elements.front()->getName(), "b[0]");
    EXPECT_EQ(elements.back()->getName(), "b[32]");
    EXPECT_EQ(s.layout().intSlots, 3u);  // one for "before", two for the array
    auto* first = static_cast<StateBitVariable*>(elements[31].get());
    auto* last = static_cast<StateBitVariable*>(elements[32].get());
    // Element i lies in word 1 + i / 32 at bit i % 32. Element 31 is thus the top bit of word 1,
    // and element 32 the lowest bit of word 2.
    EXPECT_EQ(first->word, 1u);
    EXPECT_EQ(first->mask, 0x80000000u);
    EXPECT_EQ(last->word, 2u);
    EXPECT_EQ(last->mask, 1u);
    EXPECT_EQ(last->getInitial(), 1);
    // Every element is a variable of its own with its own index, even though 32 of them share a
    // slot: 1 + 33 variables give indices 0 to 33.
    EXPECT_EQ(s.layout().variableIndices, (Set{{0, 33}}));
    EXPECT_EQ(s.layout().stateVariables.size(), 34u);
    EXPECT_EQ(s.layout().intVariables.size(), 34u);

    // An empty array is allowed. It gives no elements and takes no slot.
    EXPECT_TRUE(s.makeBoolArray("e", 0, {}).empty());
    EXPECT_EQ(s.layout().intSlots, 3u);

    // The third argument is the index of the first element, so the names start at mb[2].
    auto meta = s.makeSystemMetaBoolArray("mb", false, 2, {true, false});
    ASSERT_EQ(meta.size(), 2u);
    EXPECT_EQ(meta[0]->getName(), "mb[2]");
    EXPECT_EQ(meta[0]->getInitial(), 1);
    // The factory records the initial value but does not copy it into value, which is still 0
    // although the initial value is 1.
    EXPECT_EQ(static_cast<SystemMetaVariable&>(*meta[0]).value, 0);
    EXPECT_EQ(s.layout().contextMetaVariables.size(), 2u);
    // Meta elements take no integer slot, but they do use up variable indices, which is why the
    // range below grows to 35.
    EXPECT_EQ(s.layout().intSlots, 3u);
    EXPECT_EQ(s.layout().variableIndices, (Set{{0, 35}}));
}

TEST(SystemFactoriesTest, SlotsAndIndicesOfStaticAndDynamicVariables)
{
    System s;
    // One variable of each kind, static before dynamic. Every kind counts its slots separately,
    // while the index runs through all kinds in order of creation.
    auto a = s.makeStateVariable("a", 0, 9, 0, false);
    auto f = s.makeFPVariable("f", false, 0.5);
    auto m = s.makeStateMetaVariable("m", 0, 9, 0);
    auto c = s.makeConstantVariable(4, false);
    auto dynInt = s.makeStateVariable("da", 0, 9, 0, true);
    auto dynFp = s.makeFPVariable("df", true, 0.0);
    auto dynInt2 = s.makeStateVariable("db", 0, 9, 0, true);

    EXPECT_EQ(static_cast<StateVariable&>(*a).slot, 0u);
    EXPECT_EQ(static_cast<FPVariable&>(*f).slot, 0u);
    EXPECT_EQ(static_cast<StateMetaVariable&>(*m).slot, 0u);
    // Dynamic slots go on where the static ones of the same kind end: one static integer gives 1
    // and 2, and one static double gives 1. The counts in dynamicParts cover only the dynamic
    // share.
    EXPECT_EQ(static_cast<StateVariable&>(*dynInt).slot, 1u);
    EXPECT_EQ(static_cast<StateVariable&>(*dynInt2).slot, 2u);
    EXPECT_EQ(static_cast<FPVariable&>(*dynFp).slot, 1u);
    EXPECT_EQ(s.dynamicParts().intSlots, 2u);
    EXPECT_EQ(s.dynamicParts().doubleSlots, 1u);
    EXPECT_EQ(c->index, 3);
    EXPECT_EQ(dynInt->index, 4);
    EXPECT_EQ(dynInt2->index, 6);
    EXPECT_TRUE(dynInt->dynamic);
    // The constant holds index 3 but is not part of the state, so it leaves a gap between the two
    // ranges.
    EXPECT_EQ(s.layout().variableIndices, (Set{{0, 2}, {4, 6}}));
    EXPECT_EQ(s.layout().stateVariables.size(), 3u);
    EXPECT_EQ(s.dynamicParts().stateVariables.size(), 3u);
    EXPECT_EQ(s.dynamicParts().intVariables.size(), 2u);
    EXPECT_EQ(s.dynamicParts().fpVariables.size(), 1u);
    EXPECT_EQ(s.layout().metaVariables.size(), 1u);
    EXPECT_EQ(s.getVariable("a"), a);
    EXPECT_EQ(s.getVariable("da"), nullptr);  // only static variables are searched
    EXPECT_EQ(s.getVariable("nothing"), nullptr);

    // A constant made as dynamic does not count as constant. The call also adds a fourth dynamic
    // variable, which matters for the truncation below.
    EXPECT_FALSE(s.makeConstantVariable(1, true)->isConstant());
    EXPECT_EQ(s.makeCostVariable(), nullptr);

    // The length counts static and dynamic variables together. There are four of each, so cutting
    // to 5 keeps all the static ones and one dynamic one.
    s.truncateVariables(5);
    EXPECT_EQ(s.dynamicParts().variables.size(), 1u);
    // A length below the static count shortens the static list to 2 and leaves the remaining
    // dynamic variable in place.
    s.truncateVariables(2);
    EXPECT_EQ(s.layout().variables.size(), 2u);
    EXPECT_EQ(s.dynamicParts().variables.size(), 1u);
}

// The variable class a kind names, from RTTI; null for the other kinds.
const std::type_info* variableClassOf(ExpressionKind kind)
{
    switch (kind) {
// The list macro yields one case per variable kind, so a kind added to that list is covered here
// without an edit. The code argument is not used. The returned address stays valid, because
// type_info objects live as long as the program.
#define TOLMAR_CLASS_OF(Class, code) \
    case ExpressionKind::Class: return &typeid(Class);
        TOLMAR_VARIABLE_KINDS(TOLMAR_CLASS_OF)
#undef TOLMAR_CLASS_OF
    default: return nullptr;
    }
}

// The byte-code machine and the formulas read back from its code reach a variable without
// its calls by its kind, which names its exact class: every factory's variable (static,
// dynamic, array cells made on demand, packed booleans, constants, location tests, system
// meta variables that keep their value and those that do not) has the kind of the class it
// is, and only the own-valued meta variables say so.
TEST(SystemFactoriesTest, EveryFactoryGivesTheKindOfItsExactClass)
{
    System s;
    struct Case
    {
        const char* what;
        Variable* variable;
        ExpressionKind expected;
        // Defaults to false, so only the rows for variables that keep their own value need to
        // state it.
        bool ownValue = false;
    };
    Location& place = *s.compilerLayout().locations.add(0, 0, "L", nullptr, false, false, true);
    // The cases hold raw pointers. This list shares ownership of the variables, so that none of
    // them can vanish before the checks at the end.
    std::vector<std::shared_ptr<Variable>> keep;
    const auto made = [&keep](std::shared_ptr<Variable> v) {
        keep.push_back(v);
        return v.get();
    };
    // Elements of a braced list are evaluated from left to right, so the variables are created in
    // the order of the rows.
    std::vector<Case> cases = {
        {"static int", made(s.makeStateVariable("a", 0, 9, 0, false)), ExpressionKind::StateVariable},
        {"meta int", made(s.makeStateMetaVariable("m", 0, 9, 0)), ExpressionKind::StateMetaVariable},
        {"double", made(s.makeFPVariable("f", false, 0.5)), ExpressionKind::FPVariable},
        {"constant", made(s.makeConstantVariable(4, false)), ExpressionKind::ConstantVariable},
        {"location test", made(s.makeLocationVariable(0, &place, false)), ExpressionKind::LocationVariable},
        {"clock", made(s.makeClockVariable("x", false, false, 0.0)), ExpressionKind::ClockVariable},
        {"own-valued meta", made(s.makeSystemMetaVariable("p", true, 0, 9, 0, false)),
         ExpressionKind::SystemMetaVariable, true},
        {"context meta", made(s.makeSystemMetaVariable("q", false, 0, 9, 0, false)),
         ExpressionKind::SystemMetaVariable},
        {"meta double", made(s.makeSystemMetaFPVariable("r", true, false, 0.0)), ExpressionKind::SystemMetaFPVariable,
         true},
    };
    for (const auto& element : s.makeSystemMetaBoolArray("ob", true, 0, {true, false})) {
        cases.push_back({"own-valued meta bool", made(element), ExpressionKind::SystemMetaVariable, true});
    }
    for (const auto& element : s.makeSystemMetaBoolArray("cb", false, 0, {true})) {
        cases.push_back({"context meta bool", made(element), ExpressionKind::SystemMetaVariable});
    }
    for (const auto& element : s.makeBoolArray("b", 0, {true, false})) {
        cases.push_back({"packed bool", made(element), ExpressionKind::StateBitVariable});
    }
    // The cells are not handed back as pointers, so the count before the block is noted and they
    // are picked up later at cells + 0 to cells + 2.
    const size_t cells = s.layout().variables.size();
    const VariableName names = VariableName::arrayElements("cells", static_cast<int32_t>(cells), 0);
    // The block is opened for three cells, and exactly three are added before it is closed.
    s.openCellBlock(3);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.addCell(names, 0, 5, i));
    }
    s.closeCellBlock();
    for (size_t k = 0; k < 3; ++k) {
        cases.push_back({"array cell", s.layout().variables[cells + k], ExpressionKind::StateVariable});
    }
    // Dynamic variables come after every static one.
    cases.push_back({"dynamic int", made(s.makeStateVariable("da", 0, 9, 0, true)), ExpressionKind::StateVariable});
    cases.push_back({"dynamic constant", made(s.makeConstantVariable(5, true)), ExpressionKind::ConstantVariable});
    for (const Case& c : cases) {
        EXPECT_EQ(c.variable->kind, c.expected) << c.what;
        // This must stop the test, because the next line dereferences the pointer.
        ASSERT_NE(variableClassOf(c.expected), nullptr) << c.what;
        // Applied to an object of a polymorphic class, typeid gives its real class. A variable of
        // a derived class would fail here even if its kind looked right.
        EXPECT_EQ(typeid(*c.variable), *variableClassOf(c.expected)) << c.what;
        // exact_cast yields null for any other kind, so variables that are neither sort of system
        // meta variable skip the check of ownValue.
        if (const auto* meta = exact_cast<SystemMetaVariable>(c.variable)) {
            EXPECT_EQ(meta->ownValue, c.ownValue) << c.what;
        } else if (const auto* meta = exact_cast<SystemMetaFPVariable>(c.variable)) {
            EXPECT_EQ(meta->ownValue, c.ownValue) << c.what;
        }
    }
}

TEST(SystemFactoriesTest, ProcessesAreNumberedInOrder)
{
    System s;
    std::vector<std::shared_ptr<Variable>> constants;
    for (const char* name : {"P", "Q", "R"}) {
        // Adding a process returns a variable that stands for its number. Its value is 2 for the
        // third process, and so is its name, as text.
        constants.push_back(s.addProcess(std::make_shared<Process>(name, "T", 0), false));
    }
    EXPECT_EQ(s.layout().processes[2]->number, 2);
    // A constant can be read without a state, so the global context is enough.
    EXPECT_EQ(constants[2]->getValue(globalEvaluationContext), 2);
    EXPECT_EQ(constants[2]->getName(), "2");
    EXPECT_TRUE(constants[2]->isConstant());

    // The spawned process reuses the name P on purpose, to show below which of the two a lookup
    // finds. Its number carries on after the three static ones.
    auto spawned = std::make_shared<Process>("P", "D", 0);
    auto dynamicConstant = s.addProcess(spawned, true);
    EXPECT_EQ(spawned->number, 3);
    EXPECT_FALSE(dynamicConstant->isConstant());
    EXPECT_EQ(s.findProcess("Q"), s.layout().processes[1].get());
    EXPECT_EQ(s.findProcess("P"), s.layout().processes[0].get());  // static processes first
    EXPECT_EQ(s.findProcess("nobody"), nullptr);
    // A process that has not been added to a system carries INT_MAX, which cannot be mistaken for
    // a number given out in order.
    EXPECT_EQ(Process("fresh", "T", 2).number, INT_MAX);
}

TEST(SystemFactoriesTest, ActionNames)
{
    System s;
    // The pairs are listed out of order, so the names must be found by their number and not by
    // their place in the list. Delay answers to -1 without being listed.
    s.setActionNames({{"go", 1}, {"stop", 0}});
    EXPECT_EQ(s.getActionName(-1), "delay");
    EXPECT_EQ(s.getActionName(0), "stop");
    EXPECT_EQ(s.getActionName(1), "go");
}

TEST(SystemFactoriesTest, ChannelsAreNumberedFromOne)
{
    auto h = buildHandBuiltSystem();
    const System& s = *h.system;
    ASSERT_EQ(s.size(), 2u);
    // An id is the position plus one, which leaves 0 free of any channel.
    EXPECT_EQ(s.channels[0].id, 1);
    EXPECT_EQ(s.channels[1].id, 2);
    EXPECT_EQ(s.urgentCount, 1u);
    EXPECT_TRUE(s.channels[1].broadcast);
}

TEST(SystemFactoriesTest, ModelWalkVisitsLocationsEdgesProcessesThenSystem)
{
    auto h = buildHandBuiltSystem();
    auto edge = std::make_shared<Edge>();
    // Both ends are set by hand. The walk needs at least the source, because visitEdge below reads
    // its name.
    edge->source = h.a;
    edge->target = h.bLocation;
    h.p->edges.push_back(edge);
    // The spawned process is dynamic and must not turn up in the walk, which covers only the
    // static processes.
    h.system->addProcess(std::make_shared<Process>("Spawned", "D", 0), true);

    struct Walk : ModelVisitor
    {
        std::vector<std::string> seen;
        void visitSystem(System&) override { seen.push_back("system"); }
        void visitProcess(Process& p) override { seen.push_back("process " + p.name); }
        void visitLocation(Location& l) override { seen.push_back("location " + l.name); }
        void visitEdge(Edge& e) override { seen.push_back("edge " + e.source->name); }
    } walk;
    h.system->accept(walk);
    // Each process is visited after its own locations and edges, and the system after all
    // processes. A visitor can therefore rely on the parts having been seen before the whole.
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"location A", "location B", "edge A", "process P", "location C",
                                                   "process Q", "system"}));
}

TEST(SystemFactoriesTest, VariableListing)
{
    System s;
    s.makeClockVariable("#t(0)", false, false, 0.0);
    s.makeStateVariable("v", 0, 10, 2, false);
    std::ostringstream os;
    s.printVariables(os);
    // Each line starts with the variable's index, counted across kinds, then its kind, and ends
    // with the name. For v, 0:10:2 repeats the range and initial value given to the factory.
    EXPECT_EQ(os.str(), "0:clock:0:#t(0)\n1:var:0:10:2:0:v\n");
}

}  // namespace
