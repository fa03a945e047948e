// ConcreteState: snapping of clock constraints, sizes after growth, the initial state and
// its failure, urgency and the state text.
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/tests/clock_testing.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace model_testing;

namespace {

// Drives a ConcreteState directly on the hand-built system, where clock values are doubles indexed
// by clock number and locations are indexed by process number. Constraint checks can write to the
// clocks they test, so several tests look at the values after a check as well as at its answer.
// Tests that need dynamic clocks or processes add them to the system's dynamic parts first,
// because the state takes its sizes from there. The later tests start from createInitial instead
// of the bare constructor, which leaves locations unset.
class ConcreteStateTest : public ::testing::Test
{
protected:
    SymbolicFixture f;
    static constexpr uint32_t X = SymbolicFixture::X;
    static constexpr uint32_t Y = SymbolicFixture::Y;
};

TEST_F(ConcreteStateTest, NonStrictConstraintsSnapWithinRoundingStrictOnesDoNot)
{
    ConcreteState s(f.system());
    auto [values, count] = s.getClockValues();
    ASSERT_EQ(count, 4u);
    // Clock 1 is #time and clock 2 is x, so the constraint under test is #time - x against 5,
    // exceeded here by 1e-10.
    values[1] = 5.0000000001;
    values[2] = 0;
    EXPECT_FALSE(s.tightenDouble(1, 2, true, nullptr, 5));
    EXPECT_EQ(values[1], 5.0000000001);
    EXPECT_TRUE(s.tightenDouble(1, 2, false, nullptr, 5));
    EXPECT_EQ(values[1], 5.0);

    // Beyond the tolerance nothing snaps.
    values[1] = 5.001;
    EXPECT_FALSE(s.satisfiesDouble(1, 2, false, 5));
    EXPECT_EQ(values[1], 5.001);

    // A lower bound x >= 5 (0 - x <= -5) snaps relative to x.
    values[X] = 4.9999999999;
    // satisfies snaps as well as tighten does: a question about the state may change a clock
    // value.
    EXPECT_TRUE(s.satisfies(0, X, dbm::boundLE(-5)));
    EXPECT_EQ(values[X], 5.0);
    values[X] = 4.9;
    EXPECT_FALSE(s.satisfies(0, X, dbm::boundLE(-5)));
}

TEST_F(ConcreteStateTest, TightenStopsAtTheFirstFailingConstraint)
{
    ConcreteState s(f.system());
    // An empty list holds trivially, and its pointer may be null.
    EXPECT_TRUE(s.tighten(nullptr, 0));
    double* values = s.getClockValues().first;
    values[X] = 3;
    values[Y] = 4.0000000001;
    // x = 3 already breaks x <= 2. Had y <= 4 been applied too, y would have snapped to 4.0, so
    // its unchanged value proves the early stop.
    const dbm::clock_constraint_t failing[] = {le(X, 0, 2), le(Y, 0, 4)};
    EXPECT_FALSE(s.tighten(failing, 2));
    EXPECT_EQ(values[Y], 4.0000000001);
    const dbm::clock_constraint_t holding[] = {le(Y, 0, 4), lt(X, 0, 4)};
    EXPECT_TRUE(s.tighten(holding, 2));
    EXPECT_EQ(values[Y], 4.0);
}

TEST_F(ConcreteStateTest, AssignmentsAndCopies)
{
    ConcreteState s(f.system());
    s.assignValue(X, 7);
    s.assignValueDouble(Y, nullptr, 2.5);
    EXPECT_EQ(s.getClockValue(X, nullptr), 7.0);
    s.assignClock(X, Y);
    EXPECT_EQ(s.getClockValue(X, nullptr), 2.5);

    // The copy owns its clock values: writing to it leaves the source at 2.5 until the assignment
    // back.
    ConcreteState copy(s);
    EXPECT_EQ(copy.getClockValue(X, nullptr), 2.5);
    copy.assignValue(X, 1);
    EXPECT_EQ(s.getClockValue(X, nullptr), 2.5);
    s = copy;
    EXPECT_EQ(s.getClockValue(X, nullptr), 1.0);
    // Pins the layout: the ContinuousState part begins at the address of the whole object.
    EXPECT_EQ(static_cast<ContinuousState*>(&s), static_cast<void*>(&s));
}

TEST_F(ConcreteStateTest, ResizeToSystemGrowsAndNeverShrinks)
{
    ConcreteState s(f.system());
    s.getClockValues().first[X] = 1.5;
    f.system().compilerDynamicParts().clocks.push_back(f.y);  // stands for a clock added by a spawn
    s.resizeToSystem();
    // Fetched again after the resize, since growth may move the values; old ones are kept and the
    // new clock starts at 0.
    auto [values, count] = s.getClockValues();
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(s.getDynamicCount(), 1u);
    EXPECT_EQ(s.getStaticCount(), 4u);
    EXPECT_EQ(values[X], 1.5);
    EXPECT_EQ(values[4], 0.0);
    // With the dynamic clock gone the system has four clocks again, yet the state keeps its five
    // values.
    f.system().compilerDynamicParts().clocks.clear();
    s.resizeToSystem();
    EXPECT_EQ(s.getClockValues().second, 5u);
}

TEST_F(ConcreteStateTest, DynamicProcessesEndAndAreReused)
{
    for (int32_t k = 0; k < 3; ++k) {
        auto process = std::make_shared<Process>("D", "T", 1);
        // The number doubles as the index into locations; 0 and 1 belong to the static processes.
        // Slots 2 and 4 share key 4, and slot 3 alone has key 5.
        process->number = 2 + k;
        process->templateKey = k == 1 ? 5 : 4;
        f.system().compilerDynamicParts().processes.push_back(process);
    }
    ConcreteState s(f.system());
    ASSERT_EQ(s.locations.size(), 5u);
    EXPECT_EQ(s.getLocation(2), nullptr);  // no dynamic process alive at first
    EXPECT_EQ(s.findInactiveProcess(5), f.system().dynamicParts().processes[1]);
    for (uint32_t slot = 2; slot < 5; ++slot) {
        s.setLocation(slot, f.h.c);
    }
    EXPECT_EQ(s.findInactiveProcess(4), nullptr);
    // Slot 2 also has key 4 but is still active, so the search must pass over it and return the
    // process in slot 4.
    s.deactivateProcess(4);
    EXPECT_EQ(s.getLocation(4), nullptr);
    EXPECT_EQ(s.findInactiveProcess(4), f.system().dynamicParts().processes[2]);
    s.locations.resize(3);  // a slot beyond the vector counts as inactive
    EXPECT_EQ(s.findInactiveProcess(5), f.system().dynamicParts().processes[1]);
    s.clearDynamicProcesses();
    EXPECT_EQ(s.getLocation(2), nullptr);
    f.system().compilerDynamicParts().processes.clear();
}

TEST_F(ConcreteStateTest, LocationStatisticsSkipInactiveSlots)
{
    ConcreteState s(f.system());
    // Slot 1 stays without a location, so c, where the second process would start, must collect
    // nothing.
    s.setLocation(0, f.h.a);
    s.countLocationEntries();
    s.addLocationTime(2.5);
    s.subtractLocationTime(0.5);
    EXPECT_EQ(f.h.a->entryCount, 1u);
    EXPECT_EQ(f.h.a->timeSpent, 2.0);
    EXPECT_EQ(f.h.c->entryCount, 0u);
}

TEST_F(ConcreteStateTest, InitialStateTakesInitialValuesAndLocations)
{
    auto s = ConcreteState::createInitial(f.system());
    EXPECT_EQ(s->getLocation(0), f.h.a);
    EXPECT_EQ(s->getLocation(1), f.h.c);
    ConcreteEvalContext context(s.get());
    EXPECT_EQ(f.h.v->getValue(context), 2);
    EXPECT_EQ(f.h.d->getDoubleValue(context, nullptr), 1.5);
    EXPECT_EQ(context.getConcreteState(), s.get());
    EXPECT_TRUE(s->canDelay(nullptr));
}

TEST_F(ConcreteStateTest, InitialInvariantViolationIsReportedAtTheInvariant)
{
    // x <= -1 cannot hold while x starts at 0, so building the initial state must fail.
    auto invariant = clockExpr({term(X, 0, -1, false)});
    invariant->position = QORL::position_t{10, 17};
    f.h.a->setInvariant(invariant, QORL::expression_t());
    try {
        ConcreteState::createInitial(f.system());
        FAIL() << "no exception";
    } catch (const InitialStateUndefinedException& e) {
        EXPECT_STREQ(e.what(), "Invalid invariant for this state");
        EXPECT_EQ(e.getPosition(), (QORL::position_t{10, 17}));
    }
}

TEST_F(ConcreteStateTest, CommittedOrUrgentLocationsForbidDelay)
{
    auto s = ConcreteState::createInitial(f.system());
    s->setLocation(0, f.h.bLocation);  // committed
    EXPECT_TRUE(s->hasCommitted());
    EXPECT_FALSE(s->canDelay(nullptr));
    // One byte per process: the mask leaves out process 0, the one in the committed location, and
    // asks about process 1 alone.
    const uint8_t onlyQ[] = {0, 1};
    EXPECT_FALSE(s->hasUrgentOrCommitted(onlyQ));
}

TEST_F(ConcreteStateTest, PrintWritesTheDiscretePartThenEveryClock)
{
    auto s = ConcreteState::createInitial(f.system());
    s->getClockValues().first[X] = 2.5;
    std::ostringstream discrete;
    // The qualified call bypasses the override and writes the discrete part alone, giving the
    // expected prefix without spelling it out.
    s->DiscreteState::print(discrete);
    std::ostringstream text;
    s->print(text);
    EXPECT_EQ(text.str(), discrete.str() + "#t(0)=0 #time=0 x=2.5 y=0\n");
}

TEST_F(ConcreteStateTest, ZenoAndTimeLockTexts)
{
    auto s = ConcreteState::createInitial(f.system());
    std::ostringstream state;
    s->print(state);
    const std::string zeno = makeZenoMessage(*s, 1000, 0.5);
    EXPECT_EQ(zeno, "Probably Zeno behavior (infinitely many discrete transitions in finite amount of time):\n"
                    "Executed more than 1000 discrete transition while delaying only 0.5 time units.\n"
                    "State: " +
                        state.str() + "\n");
    // Index 1 names the blocking process and its current location as Q.C; -1 drops that line
    // altogether.
    EXPECT_EQ(makeTimeLockMessage(f.system(), *s, 1), "Time-lock error:\nin Q.C\nState:\n" + state.str());
    EXPECT_EQ(makeTimeLockMessage(f.system(), *s, -1), "Time-lock error:\nState:\n" + state.str());
}

}  // namespace
