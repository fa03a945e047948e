// Discrete states: sizing, copying, equality (inactive slots included), the location
// queries and the state text.
#include "system_fixture.h"

#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/modest_context.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

using model_testing::buildHandBuiltSystem;

// With no processes there are no slots, so the queries get their answer from an empty walk: no
// location is urgent or committed and none has an invariant.
TEST(DiscreteStateTest, EmptySystem)
{
    System s;
    DiscreteState a(s);
    DiscreteState b(s);
    EXPECT_TRUE(a.locations.empty() && a.intValues.empty() && a.metaValues.empty() && a.doubleValues.empty());
    EXPECT_FALSE(a.hasUrgentOrCommitted());
    EXPECT_FALSE(a.hasCommitted());
    EXPECT_TRUE(a.hasNoInvariant());
    EXPECT_TRUE(a == b);
}

TEST(DiscreteStateTest, SizedFromTheSystem)
{
    auto h = buildHandBuiltSystem();
    // The last argument marks this variable as dynamic; it takes an integer slot after the static
    // ones. The double on the next line is dynamic too, which makes two double slots together with
    // d.
    h.system->makeStateVariable("dyn", 0, 1, 0, true);
    h.system->makeFPVariable("dynd", true, 0.0);
    DiscreteState state(*h.system);
    EXPECT_EQ(state.system, h.system.get());
    EXPECT_EQ(state.locations.size(), 2u);
    // Every static state variable (v, b[0..2], d, m) plus one dynamic int slot.
    EXPECT_EQ(state.intValues.size(), 7u);
    EXPECT_EQ(state.metaValues.size(), 1u);
    EXPECT_EQ(state.doubleValues.size(), 2u);
    // Sizing only makes room: a slot holds a null location until setLocation fills it.
    EXPECT_EQ(state.getLocation(0), nullptr);
}

TEST(DiscreteStateTest, EqualityComparesLocationNumbersAndValues)
{
    auto h = buildHandBuiltSystem();
    DiscreteState a(*h.system);
    a.setLocation(0, h.a);
    a.setLocation(1, h.c);
    DiscreteState b(a);
    EXPECT_TRUE(a == b);

    // Each difference is tried alone. The assignment b = a after a check undoes the previous
    // change, so a later inequality can't come from an earlier write.
    b.intValues[0] = 1;
    EXPECT_FALSE(a == b);
    b = a;
    b.metaValues[0] = 1;
    EXPECT_FALSE(a == b);
    b = a;
    b.setLocation(0, h.bLocation);
    EXPECT_FALSE(a == b);

    // Ordered double equality: 0.0 equals -0.0, NaN equals nothing.
    b = a;
    // Written after b = a, so the two states differ in this slot only. A bytewise comparison would
    // get both checks wrong: 0.0 and -0.0 differ in their sign bit, while a NaN has the same bytes
    // as its own copy.
    a.doubleValues[0] = 0.0;
    b.doubleValues[0] = -0.0;
    EXPECT_TRUE(a == b);
    a.doubleValues[0] = std::nan("");
    b.doubleValues[0] = std::nan("");
    EXPECT_FALSE(a == b);
}

TEST(DiscreteStateTest, InactiveSlotsCompareWithoutCrashing)
{
    auto h = buildHandBuiltSystem();
    DiscreteState a(*h.system);
    a.setLocation(0, h.a);
    DiscreteState b(a);
    EXPECT_TRUE(a == b);  // slot 1 inactive in both
    // Now slot 1 is null in a and set in b. Both orders are asked, because the null may stand on
    // either side of the comparison and must not be followed there.
    b.setLocation(1, h.c);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
}

TEST(DiscreteStateTest, AssignmentKeepsTheSystem)
{
    auto h = buildHandBuiltSystem();
    System other;
    DiscreteState source(*h.system);
    source.intValues[0] = 5;
    source.setLocation(0, h.a);
    // The target starts on an empty system, so it has no slots at all. Assignment must bring the
    // vectors in at the source's size while leaving the target's own system pointer alone.
    DiscreteState target(other);
    target = source;
    EXPECT_EQ(target.system, &other);
    EXPECT_EQ(target.intValues, source.intValues);
    EXPECT_EQ(target.getLocation(0), h.a);

    // Self-assignment must not lose the values, so the state is compared with a copy taken
    // beforehand; comparing it with itself would hide a loss.
    const DiscreteState before(source);
    source = static_cast<const DiscreteState&>(source);
    EXPECT_TRUE(source == before);

    DiscreteState moved(other);
    moved = std::move(source);
    EXPECT_EQ(moved.system, &other);
    EXPECT_EQ(moved.intValues[0], 5);
    // The moved-from state is left without slots, so indexing into it is out of range until it is
    // assigned again.
    EXPECT_TRUE(source.intValues.empty() && source.locations.empty());
}

// The mark of where the integers are interned travels with copies of the values and goes
// with every write of an integer, whichever context makes it; other writes keep it.
TEST(DiscreteStateTest, TheInternedMarkFollowsTheIntegerValues)
{
    auto h = buildHandBuiltSystem();
    const DiscreteState::InternedIntegers mark{7, 3, 9};
    const auto sameMark = [&mark](const DiscreteState& state) {
        return state.internedIntegers.epoch == mark.epoch && state.internedIntegers.handle == mark.handle &&
               state.internedIntegers.key == mark.key;
    };
    DiscreteState source(*h.system);
    source.internedIntegers = mark;

    DiscreteState copied(source);
    EXPECT_TRUE(sameMark(copied));
    DiscreteState assigned(*h.system);
    assigned = source;
    EXPECT_TRUE(sameMark(assigned));
    DiscreteState moved(*h.system);
    moved = std::move(copied);
    EXPECT_TRUE(sameMark(moved));
    // A move takes the mark along with the values. If the emptied source kept epoch 7, it would
    // still claim interned integers it no longer has.
    EXPECT_EQ(copied.internedIntegers.epoch, 0u);

    struct Write
    {
        const char* name;
        std::function<void(EvaluationContext&)> write;
        bool dropsTheMark;
    };
    // Each row makes one write through a context and says whether the mark must be gone
    // afterwards. The second row writes 2 over the 2 that the loop put in the slot: the write
    // itself drops the mark, whether or not the value changes.
    const std::vector<Write> writes = {
        {"integer", [&h](EvaluationContext& c) { ASSERT_TRUE(h.v->setValue(c, 4)); }, true},
        {"integer, its own value", [&h](EvaluationContext& c) { ASSERT_TRUE(h.v->setValue(c, 2)); }, true},
        {"integer through simultaneous updates",
         [&h](EvaluationContext& c) {
             // The buffer has one entry for each integer slot and must outlive the modest context,
             // which works on its raw pointer. The mark is looked at only after commit().
             std::vector<int32_t> buffer(c.discrete->intValues.size());
             ModestContext modest(c, buffer.data(), buffer.size());
             ASSERT_TRUE(h.v->setValue(modest, 5));
             modest.commit();
         },
         true},
        {"meta", [&h](EvaluationContext& c) { ASSERT_TRUE(h.m->setValue(c, 4)); }, false},
        {"double", [&h](EvaluationContext& c) { h.d->setDoubleValue(c, nullptr, 2.5); }, false},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        DiscreteState state(*h.system);
        state.intValues[0] = 2;
        // The mark is set after the slot is filled, and on a fresh state for each row, so neither
        // the preparation nor an earlier row can account for a missing mark.
        state.internedIntegers = mark;
        EvaluationContext context(&state, nullptr);
        // An ASSERT inside the lambda leaves only the lambda, so the check of the mark below still
        // runs after a failed write.
        w.write(context);
        EXPECT_EQ(sameMark(state), !w.dropsTheMark);
    }
}

TEST(DiscreteStateTest, LocationQueriesSkipInactiveSlots)
{
    auto h = buildHandBuiltSystem();
    DiscreteState state(*h.system);
    EXPECT_FALSE(state.hasUrgentOrCommitted());
    EXPECT_FALSE(state.hasCommitted());
    EXPECT_TRUE(state.hasNoInvariant());

    state.setLocation(1, h.c);
    // The flag is changed after the location was put in the state. The state refers to the
    // location and keeps no copy of its flags, so the query sees the change at once.
    h.c->setUrgent(true);
    EXPECT_TRUE(state.hasUrgentOrCommitted());
    EXPECT_FALSE(state.hasCommitted());
    // Slot 1 still holds the urgent location, which did not count as committed, so the answer now
    // comes from slot 0 alone.
    state.setLocation(0, h.bLocation);
    EXPECT_TRUE(state.hasCommitted());
}

TEST(DiscreteStateTest, AnInvariantCountsUnlessItIsTheConstantOne)
{
    auto h = buildHandBuiltSystem();
    DiscreteState state(*h.system);
    state.setLocation(0, h.a);
    EXPECT_TRUE(state.hasNoInvariant());
    // 2 holds just as 1 does and 0 holds nowhere, yet both count as invariants: only the constant
    // 1 means that there is none.
    for (int32_t value : {2, 0}) {
        h.a->setInvariant(std::make_shared<Constant>(value), QORL::expression_t());
        EXPECT_FALSE(state.hasNoInvariant()) << value;
    }
    h.a->setInvariant(h.system->sharedVariableAt(h.v->index), QORL::expression_t());  // not constant
    EXPECT_FALSE(state.hasNoInvariant());
}

TEST(DiscreteStateTest, StateText)
{
    System s;
    s.makeStateVariable("a", 0, 9, 0, false);
    // This variable gets the value 5 below but appears in neither text: the expected values go
    // straight from a=1 to b=2.
    s.makeStateMetaVariable("#depth", 0, 9, 0);
    s.makeStateVariable("b", 0, 9, 0, false);
    // Room for one location of each process is made before the first is added; the processes and
    // the state then refer to them by pointer.
    s.reserveLocations(2);
    for (const char* name : {"P", "Q"}) {
        auto process = std::make_shared<Process>(name, "T", 1);
        s.addProcess(process, false);
        process->setLocation(0,
                             s.compilerLayout().locations.add(process->number, 0, "L", nullptr, false, false, false));
    }
    DiscreteState state(s);
    EvaluationContext context(&state, nullptr);
    s.layout().stateVariables[0]->setValue(context, 1);
    s.layout().stateVariables[1]->setValue(context, 5);
    s.layout().stateVariables[2]->setValue(context, 2);
    state.setLocation(0, s.layout().processes[0]->locations[0]);
    state.setLocation(1, s.layout().processes[1]->locations[0]);

    std::ostringstream values;
    state.printValues(values);
    EXPECT_EQ(values.str(), "a=1 b=2");

    std::ostringstream all;
    state.print(all);
    EXPECT_EQ(all.str(), "( P.L Q.L ) a=1 b=2");

    // The mask has one entry for each process slot, and a zero leaves the process out. With {0, 1}
    // P is dropped and Q stays, and the brackets are printed as before.
    const char mask[2] = {0, 1};
    std::ostringstream masked;
    s.printLocations(state, masked, mask);
    EXPECT_EQ(masked.str(), "( Q.L )");
}

}  // namespace
