// The system's run-time services: hooks, update hooks and counters, the initial symbolic
// state, invariants, stopped clocks, the updates of a transition, the dynamic parts and the
// state texts.
#include "model/system.h"

#include "base/exceptions.h"
#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/increment_variable.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "model/transition.h"

#include <gtest/gtest.h>

#include <sstream>

namespace system_runtime_test {

using namespace model_testing;

namespace {

// Each test drives a real System, built by hand in the fixture, through a run-time service and
// compares the outcome with values worked out by hand. Most follow one path: change the model
// (hooks, rates, invariants, variables), create a state from it, wrap the state in an evaluation
// context, call the service, then read the state back. Changes to the model come before the state
// they concern, because a state gets its slots from the system's layout at that moment.
// Expressions that count their evaluations, or that copy one slot to another, make the order and
// number of evaluations visible.
constexpr uint32_t X = SymbolicFixture::X;
constexpr uint32_t Y = SymbolicFixture::Y;

class SystemRuntimeTest : public ::testing::Test
{
protected:
    SymbolicFixture f;
    System& system = f.system();
};

// Initialising arms exactly one run of the destructor functions. Destructing before any
// initialisation evaluates nothing, and of the two calls after it only the first counts, so a
// second call is harmless.
TEST_F(SystemRuntimeTest, DestructorFunctionsRunOncePerInitialisation)
{
    auto constructor = std::make_shared<CountingExpression>(1);
    auto destructor = std::make_shared<CountingExpression>(1);
    system.compilerHooks().constructors.push_back(constructor);
    system.compilerHooks().destructors.push_back(destructor);
    system.destruct();
    EXPECT_EQ(destructor->evaluations, 0);
    EXPECT_FALSE(system.initialised());
    system.initialise();
    EXPECT_TRUE(system.initialised());
    EXPECT_EQ(constructor->evaluations, 1);
    system.destruct();
    system.destruct();
    EXPECT_EQ(destructor->evaluations, 1);
    EXPECT_FALSE(system.initialised());
}

TEST_F(SystemRuntimeTest, RunHooksEvaluateOnTheGivenContext)
{
    auto begin = std::make_shared<CountingExpression>(1);
    auto end = std::make_shared<CountingExpression>(1);
    // The same expression is listed twice, so its count of 2 below shows that each list entry is
    // evaluated, with no merging of equal entries.
    system.compilerHooks().beginHooks = {begin, begin};
    system.compilerHooks().endHooks = {end};
    StateHandle s(system.createInitialState());
    SymbolicEvalContext context(s.get());
    system.onBegin(context);
    system.onEnd(context);
    EXPECT_EQ(begin->evaluations, 2);
    EXPECT_EQ(end->evaluations, 1);
}

TEST_F(SystemRuntimeTest, IncrementVariableCountsAndShowsVisitorsTheVariable)
{
    // The counter is made before the state, so that the state has a meta slot for it.
    auto counter = system.makeStateMetaVariable("n", 0, 10, 0);
    IncrementVariable increment(counter);
    StateHandle s(system.createInitialState());
    SymbolicEvalContext context(s.get());
    // The expression yields 0 on both calls, not the new count; the effect is only in the counter,
    // which goes 0, 1, 2.
    EXPECT_EQ(increment.evaluate(context), 0);
    EXPECT_EQ(increment.evaluate(context), 0);
    EXPECT_EQ(counter->getValue(context), 2);

    // Visitors learn which variables an expression touches, so the increment must show its counter
    // to them, exactly once.
    struct Seen : ExpressionVisitor
    {
        std::vector<Variable*> variables;
        void visitVariable(Variable& v) override { variables.push_back(&v); }
    } seen;
    increment.accept(seen);
    EXPECT_EQ(seen.variables, std::vector<Variable*>{counter.get()});
}

TEST_F(SystemRuntimeTest, AfterUpdatesChainInOrderAndEmptyThePool)
{
    // Puts one state into the pool first; otherwise the check that adding a hook empties the pool
    // would hold trivially.
    SymbolicState::allocate(system)->release();
    std::vector<int> order;
    system.addAfterUpdate(std::make_shared<CopyIntExpression>(0, 0, 1));
    EXPECT_TRUE(system.pooledStates().empty());
    system.addAfterUpdate(std::make_shared<CopyIntExpression>(0, 0, 10));
    const auto comma = std::dynamic_pointer_cast<CommaExpression>(system.hooks().afterUpdate);
    ASSERT_NE(comma, nullptr);
    // The hook added first must be the left side of the comma, which is evaluated first: the one
    // adding 1 before the one adding 10.
    EXPECT_EQ(std::static_pointer_cast<CopyIntExpression>(comma->first)->add, 1);
    system.addBeforeUpdate(std::make_shared<CopyIntExpression>(1, 0, 0));
    // A single hook is stored as it is; a comma expression appears only from the second one on.
    EXPECT_EQ(std::dynamic_pointer_cast<CommaExpression>(system.hooks().beforeUpdate), nullptr);
}

TEST_F(SystemRuntimeTest, DepthCounterIsMadeOnceAndCountsTransitions)
{
    EXPECT_EQ(system.depthCounter(), nullptr);
    system.addDepthCounter();
    const std::shared_ptr<Variable> counter = system.depthCounter();
    system.addDepthCounter();
    EXPECT_EQ(system.depthCounter(), counter);
    EXPECT_EQ(system.getVariable("#depth"), counter);
    int depthVariables = 0;
    for (const auto& v : system.layout().variables) {
        depthVariables += v->getName() == "#depth" ? 1 : 0;
    }
    EXPECT_EQ(depthVariables, 1);
    // A plain increment, not a comma expression, shows that the second addDepthCounter chained no
    // further hook, which would count each transition twice.
    ASSERT_NE(std::dynamic_pointer_cast<IncrementVariable>(system.hooks().afterUpdate), nullptr);

    StateHandle s(system.createInitialState());
    auto edge = makeEdge(f.h.a, f.h.bLocation, 0);
    Edge* edges[] = {edge.get(), nullptr};
    SymbolicEvalContext context(s.get());
    // A transition reads its edges up to the null entry, so the array must end with one.
    const Transition t(edges);
    system.applyUpdates(context, &t);
    system.applyUpdates(context, &t);
    EXPECT_EQ(system.getVariable("#depth")->getValue(context), 2);

    EXPECT_EQ(system.distanceVariable(), nullptr);
    system.addDistanceVariable();
    system.addDistanceVariable();
    // The three meta slots are m of the hand-built system, #depth and #dist; a repeated
    // addDistanceVariable that made a second variable would give four.
    EXPECT_EQ(system.layout().metaSlots, 3u);
    EXPECT_EQ(system.distanceVariable(), system.getVariable("#dist"));
    EXPECT_NE(system.distanceVariable(), nullptr);
}

TEST_F(SystemRuntimeTest, InitialStateStartsInTheInitialLocationsAtZero)
{
    f.h.x->initialValue = 3.0;
    StateHandle s(system.createInitialState());
    EXPECT_EQ(s->getLocation(0), f.h.a);
    EXPECT_EQ(s->getLocation(1), f.h.c);
    SymbolicEvalContext context(s.get());
    EXPECT_EQ(f.h.v->getValue(context), 2);
    EXPECT_EQ(f.h.b[0]->getValue(context), 1);
    EXPECT_EQ(f.h.b[1]->getValue(context), 0);
    // The variable d starts at 1.5, yet its slot here holds 0.
    EXPECT_EQ(s->doubleValues[0], 0.0);  // doubles are not part of symbolic states
    // The expected zone is a single point: x <= 3 together with 0 - x <= -3 gives x = 3, while y
    // and clock 1 are held at 0. Equality of the relation, not mere inclusion, rules out a zone
    // that is too large or too small.
    EXPECT_EQ(s->zone.relation(fedOf(4, {le(X, 0, 3), le(0, X, -3), le(Y, 0, 0), le(1, 0, 0)})), dbm::relation_equal);
}

TEST_F(SystemRuntimeTest, FailingInitialInvariantIsReportedAndTheStateReturned)
{
    // x starts at 1 while the invariant bounds it by 0, so the initial state cannot satisfy the
    // invariant of P's first location.
    f.h.x->initialValue = 1.0;
    auto invariant = clockExpr({term(X, 0, 0, false)});
    invariant->position = QORL::position_t(30, 36);
    f.h.a->setInvariant(invariant, QORL::expression_t());
    try {
        system.createInitialState();
        FAIL();
    } catch (const InitialStateUndefinedException& e) {
        EXPECT_STREQ(e.what(), "Invalid invariant for this state");
        EXPECT_EQ(e.getPosition(), QORL::position_t(30, 36));
    }
    // The exception leaves the caller without a handle, so the state must be back in the pool, or
    // it would be lost.
    EXPECT_EQ(system.pooledStates().size(), 1u);
    uint32_t failing = 99;
    SymbolicState* s = system.pooledStates().back();
    SymbolicEvalContext context(s);
    // The pooled state still holds its locations and zone, so asking it again names the slot whose
    // invariant fails: 0, that of P. The starting value 99 is no slot and shows that the answer
    // was written.
    EXPECT_FALSE(system.checkInvariants(context, &failing));
    EXPECT_EQ(failing, 0u);
}

TEST_F(SystemRuntimeTest, StoppedClocksFollowTheRatesOfTheCurrentLocations)
{
    StateHandle s(system.createInitialState());
    SymbolicEvalContext context(s.get());
    // Recognisable values that no computation here yields, so that an untouched array can be told
    // from a cleared one.
    uint32_t bits[2] = {0xdead, 0xbeef};
    EXPECT_FALSE(system.computeStoppedClocks(context, bits));
    EXPECT_EQ(bits[0], 0xdeadu);  // untouched without rates

    // P stops x, Q (a later slot) runs it: a conflict.
    f.h.a->addRate(constant(X), std::make_shared<DoubleConstant>(0.0));
    auto running = std::make_shared<DoubleConstant>(1.0);
    running->position = QORL::position_t(40, 47);
    f.h.c->addRate(constant(X), running);
    try {
        system.computeStoppedClocks(context, bits);
        FAIL();
    } catch (const CannotEvaluateExpression& e) {
        // A fault of the model, placed at the rate that conflicts.
        EXPECT_STREQ(e.what(), "[Q.C] Conflicting x'==1");
        // The position is that of the running rate in Q, the later slot, not that of the rate in P
        // that stopped the clock before.
        EXPECT_EQ(e.getPosition(), QORL::position_t(40, 47));
    }
    // The other order stops the clock.
    std::swap(f.h.a->rates, f.h.c->rates);
    // With the rates swapped, P runs x and Q stops it. Slots are taken in order, and a stop after
    // a run is accepted, so the outcome depends on which slot comes first.
    EXPECT_TRUE(system.computeStoppedClocks(context, bits));
    EXPECT_EQ(bits[0], 1u << X);
    EXPECT_EQ(bits[1], 1u << X);

    auto rate = std::make_shared<DoubleConstant>(2.0);
    f.h.a->rates = {{constant(Y), rate}};
    f.h.c->rates.clear();
    try {
        system.computeStoppedClocks(context, bits);
        FAIL();
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Symbolic simulation, the clock rate must be 0 or 1.");
    }
    // Clocks outside the zone have their own rates.
    f.h.a->rates = {{constant(40), rate}};
    // Clock 40 lies beyond the zone's four clocks, so even rate 2, refused for y just above,
    // raises nothing and stops nothing.
    EXPECT_FALSE(system.computeStoppedClocks(context, bits));
    system.noteStopwatches();
    EXPECT_THROW(system.checkNoStopwatches(), LogicError);
}

// Copies what the state itself holds in slot `from` (not what the context answers) into
// slot `to`, to show when writes reach the state.
class PeekExpression : public TrivialExpression
{
public:
    uint32_t to;
    uint32_t from;

    PeekExpression(uint32_t to, uint32_t from) : to(to), from(from) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        // Reads the state's array directly but writes through the context. While writes are
        // buffered, the read therefore still finds the old value, which a read through the context
        // might not.
        context.setInt(to, context.discrete->intValues[from]);
        return 1;
    }
    std::ostream& print(std::ostream& os) const override { return os << "peek"; }
};

TEST_F(SystemRuntimeTest, SimultaneousUpdatesReachTheStateAtTheEnd)
{
    auto first = makeEdge(f.h.a, f.h.bLocation, 0);
    first->setAssign(std::make_shared<CopyIntExpression>(0, 1, 1), QORL::expression_t());
    auto second = makeEdge(f.h.c, f.h.c, 0);
    second->setAssign(std::make_shared<PeekExpression>(1, 0), QORL::expression_t());
    Edge* edges[] = {first.get(), second.get(), nullptr};
    // Slots 0 and 1 start at 2 and 5. The first edge writes 5 + 1 = 6 to slot 0 in both modes. The
    // second copies slot 0 from the state: 6 when writes go straight through, 2 when they wait
    // until the end.
    for (const bool simultaneous : {false, true}) {
        system.setSimultaneousUpdates(simultaneous);
        StateHandle s(system.createInitialState());
        s->intValues[0] = 2;
        s->intValues[1] = 5;
        SymbolicEvalContext context(s.get());
        const Transition t(edges);
        system.applyUpdates(context, &t);
        EXPECT_EQ(s->intValues[0], 6);
        EXPECT_EQ(s->intValues[1], simultaneous ? 2 : 6);
    }
    // An integer made after a step with simultaneous updates is buffered as well: slot 0
    // reaches the state only at the end, where "late" sees its old value.
    const auto late = static_cast<uint32_t>(system.layout().intSlots);
    // The slot number was taken from intSlots before this call, as the new variable gets the next
    // free slot. Simultaneous updates are still on from the loop's last round.
    system.makeStateVariable("late", 0, 9, 0, false);
    auto toFirst = makeEdge(f.h.a, f.h.bLocation, 0);
    toFirst->setAssign(std::make_shared<CopyIntExpression>(0, late, 1), QORL::expression_t());
    auto toLate = makeEdge(f.h.c, f.h.c, 0);
    toLate->setAssign(std::make_shared<PeekExpression>(late, 0), QORL::expression_t());
    Edge* swapped[] = {toFirst.get(), toLate.get(), nullptr};
    StateHandle s(system.createInitialState());
    s->intValues[0] = 2;
    s->intValues[late] = 5;
    SymbolicEvalContext context(s.get());
    const Transition t(swapped);
    system.applyUpdates(context, &t);
    EXPECT_EQ(s->intValues[0], 6);
    EXPECT_EQ(s->intValues[late], 2);
}

// A spawned process's invariant counts while its slot holds a location.
TEST_F(SystemRuntimeTest, InvariantsOfLiveSpawnedProcessesCount)
{
    // The process is added before its number is used and before the state is built, since adding
    // it assigns the number and gives the state a slot for it.
    auto spawned = std::make_shared<Process>("D", "T", 1);
    system.addProcess(spawned, true);
    Location* held = system.compilerLayout().locations.add(spawned->number, 0, "held", nullptr, false, false, true);
    held->setInvariant(std::make_shared<Constant>(0), QORL::expression_t());
    ConcreteState state(system);
    ConcreteEvalContext context(&state);
    uint32_t failing = 99;
    // The invariant of the held location is the constant 0, but the slot holds no location yet, so
    // it is not asked and the failing slot stays 99.
    EXPECT_TRUE(system.checkInvariants(context, &failing));
    EXPECT_EQ(failing, 99u);
    state.setLocation(static_cast<uint32_t>(spawned->number), held);
    EXPECT_FALSE(system.checkInvariants(context, &failing));
    EXPECT_EQ(failing, static_cast<uint32_t>(spawned->number));
}

TEST_F(SystemRuntimeTest, ClockNumbersOfAVariableSet)
{
    const int32_t xIndex = f.h.x->index;
    const int32_t yIndex = f.y->index;
    const ExpressionAnalyser::indexrange_t set{{0, xIndex}, {yIndex, yIndex}};
    // The set is in variable indices, the answer in clock numbers. The first range covers clocks 0
    // to 2 and y is clock 3, so two separate index ranges join into the single range 0 to 3.
    EXPECT_EQ(system.getClocks(set), (ExpressionAnalyser::indexrange_t{{0, 3}}));
    // The index after x belongs to v, an integer, which has no clock number, so the answer is
    // empty.
    EXPECT_EQ(system.getClocks({{xIndex + 1, xIndex + 1}}), ExpressionAnalyser::indexrange_t{});
}

TEST_F(SystemRuntimeTest, StatisticsAndDynamicPartsAreReset)
{
    f.h.a->entryCount = 4;
    f.h.c->timeSpent = 2.5;
    system.resetStatistics();
    EXPECT_EQ(f.h.a->entryCount, 0u);
    EXPECT_EQ(f.h.c->timeSpent, 0.0);

    // A spawned instance's location, clock and variable, in that order.
    const auto statics = static_cast<int32_t>(system.layout().variables.size());
    // The location variable takes the first dynamic index, the one the static variable "helper"
    // gets later. A leftover entry in the location index set would then misclassify that variable.
    system.makeLocationVariable(0, f.h.a, true);
    system.makeClockVariable("dynClock", true, false, 0.0);
    system.makeStateVariable("dyn", 0, 5, 0, true);
    SymbolicState::allocate(system)->release();
    system.clearDynamic();
    EXPECT_TRUE(system.dynamicParts().variables.empty());
    EXPECT_EQ(system.dynamicParts().intSlots, 0u);
    EXPECT_TRUE(system.pooledStates().empty());
    for (const auto* set :
         {&system.layout().variableIndices, &system.layout().clockIndices, &system.layout().locationIndices}) {
        // Ranges are in ascending order, so the upper end of the last one is enough to show that
        // no dynamic index remains in the set.
        EXPECT_TRUE(set->empty() || set->ranges.back().high < statics);
    }

    // The next static variable takes the first dynamic index and is classified by its kind
    // alone; so does a compile-time temporary dropped again.
    const int32_t next = system.makeStateVariable("helper", 0, 5, 0, false)->index;
    EXPECT_EQ(next, statics);
    EXPECT_TRUE(system.layout().variableIndices.contains(next));
    EXPECT_FALSE(system.layout().locationIndices.contains(next));
    const int32_t temporary = system.makeClockVariable("temporary", false, false, 0.0)->index;
    // The temporary's index equals the number of variables before it was made, so cutting the list
    // to that length removes just this one. Its index must leave the clock set too, as the next
    // variable will reuse it.
    system.truncateVariables(static_cast<uint64_t>(temporary));
    EXPECT_FALSE(system.layout().clockIndices.contains(temporary));
}

TEST(SystemTexts, ValuesSkipHiddenVariables)
{
    System system;
    system.makeStateVariable("a", 0, 5, 1, false);
    system.makeStateMetaVariable("#depth", 0, 100, 5);
    system.makeStateVariable("b", 0, 5, 2, false);
    system.makeClockVariable("#t(0)", false, false, 0.0);
    system.makeClockVariable("#time", false, false, 0.0);
    StateHandle s(system.createInitialState());
    // The state does hold the hidden value, so its absence from the text below is the printer's
    // doing.
    EXPECT_EQ(s->metaValues[0], 5);
    std::ostringstream values;
    system.printValues(*s, values);
    // The hidden variable between a and b leaves no doubled separator, and none follows the last
    // value.
    EXPECT_EQ(values.str(), "a=1 b=2");
}

}  // namespace

}  // namespace system_runtime_test
