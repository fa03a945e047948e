// Symbolic states: the pool, copies, relation with costs, delay with stopped clocks, the
// clock operations on the zone, the zone texts and the constraint listing.
#include "model/symbolic_state.h"

#include "model/exceptions.h"
#include "model/system_clock_accessor.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "model/transition.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace model_testing;

namespace {

class SymbolicStateTest : public ::testing::Test
{
protected:
    SymbolicFixture f;
    static constexpr uint32_t X = SymbolicFixture::X;
    static constexpr uint32_t Y = SymbolicFixture::Y;

    // The cost function is static and shared by all states. Left in place, it would change what
    // relation returns in whichever test runs next.
    void TearDown() override { SymbolicState::setCostFunction(nullptr); }
};

TEST_F(SymbolicStateTest, PoolHandsBackTheReleasedStateFresh)
{
    // A raw pointer is used instead of a handle so that the test itself decides when the state is
    // released.
    SymbolicState* s = SymbolicState::allocate(f.system());
    EXPECT_EQ(s->traceIndex, -1);
    EXPECT_EQ(s->zone.getDimension(), 4u);
    EXPECT_TRUE(s->zone.isEmpty());
    // The fields are dirtied on purpose. A pooled object is reused without being constructed
    // again, so anything allocate fails to reset would leak into the next user.
    s->gameData = {1, 2};
    s->storeMark = 1;
    s->traceIndex = 12;
    s->poCounter = 3;
    s->release();
    SymbolicState* again = SymbolicState::allocate(f.system());
    // The same address proves that the state came from the pool. Otherwise the checks on its
    // fields would say nothing about resetting.
    EXPECT_EQ(again, s);
    EXPECT_TRUE(again->gameData.empty());
    EXPECT_EQ(again->storeMark, 0);
    EXPECT_EQ(again->traceIndex, -1) << "a stale step would join an unrelated trace";
    EXPECT_EQ(again->poCounter, 0);
    again->release();
}

TEST_F(SymbolicStateTest, AddingAStateVariableEmptiesThePool)
{
    SymbolicState::allocate(f.system())->release();
    ASSERT_EQ(f.system().pooledStates().size(), 1u);
    // A pooled state keeps value vectors sized for the layout it was made with. Once a variable is
    // added they no longer fit, so the pool has to be dropped and the next state built afresh.
    f.system().addDistanceVariable();
    EXPECT_TRUE(f.system().pooledStates().empty());
    StateHandle fresh(SymbolicState::allocate(f.system()));
    EXPECT_EQ(fresh->metaValues.size(), f.system().layout().metaSlots);
    EXPECT_EQ(fresh->intValues.size(), f.system().layout().stateVariables.size());
}

TEST_F(SymbolicStateTest, AssignmentSharesTheZoneAndCopiesNoDoubles)
{
    StateHandle a(f.state(fedOf(4, {le(X, 0, 3)})));
    a->intValues[0] = 9;
    a->metaValues[0] = 4;
    a->doubleValues[0] = 1.5;
    a->traceIndex = 12;
    a->gameData = {5};
    // The clone takes over zone, integers, metas, trace index and game data, but its doubles stay
    // at 0.0. Code that needs the doubles must copy them separately.
    StateHandle b(a->clone());
    EXPECT_TRUE(b->zone.sameAs(a->zone));
    EXPECT_EQ(b->intValues[0], 9);
    EXPECT_EQ(b->metaValues[0], 4);
    EXPECT_EQ(b->doubleValues[0], 0.0);
    EXPECT_EQ(b->traceIndex, 12);
    EXPECT_EQ(b->gameData, std::vector<uint64_t>{5});

    StateHandle c(f.state(fedOf(4, {le(Y, 0, 1)})));
    const dbm::fed_t before = c->zone;
    // Only the discrete part moves: c receives the integer 9 but keeps its own zone with y <= 1.
    a->copyDiscreteTo(*c);
    EXPECT_TRUE(c->zone.sameAs(before));
    EXPECT_EQ(c->intValues[0], 9);
    StateHandle d(a->cloneSharingZone());
    EXPECT_TRUE(d->zone.sameAs(a->zone));
    EXPECT_TRUE(d->discreteEquals(*a));
}

// Uses meta slot 0 as the cost. Relation does not compare metas directly, so changing this slot
// alters the cost without making the states unrelated.
int32_t costOfMeta(const SymbolicState& s)
{
    return s.metaValues[0];
}

TEST_F(SymbolicStateTest, RelationWeighsCosts)
{
    const dbm::fed_t small = fedOf(4, {le(X, 0, 3)});
    const dbm::fed_t large = fedOf(4, {le(X, 0, 5)});
    struct Case
    {
        const dbm::fed_t* mine;
        const dbm::fed_t* theirs;
        int32_t myCost;
        int32_t theirCost;
        bool withCosts;
        dbm::relation_t expected;
    };
    // The larger zone and the lower cost both count in a state's favour, and the two must not
    // contradict each other. A large zone at cost 3 against a small one at 5 is a superset, but at
    // cost 5 against 3 it wins on size and loses on cost, which gives different. Equal zones are
    // decided by cost alone.
    const Case cases[] = {
        {&small, &small, 3, 5, true, dbm::relation_superset},  {&small, &small, 5, 3, true, dbm::relation_subset},
        {&small, &small, 3, 3, true, dbm::relation_equal},     {&large, &small, 5, 3, true, dbm::relation_different},
        {&large, &small, 3, 5, true, dbm::relation_superset},  {&small, &large, 5, 3, true, dbm::relation_subset},
        {&small, &large, 3, 5, true, dbm::relation_different}, {&large, &small, 5, 3, false, dbm::relation_superset},
    };
    for (const Case& c : cases) {
        // A null function turns costs off. The last row repeats the fourth with the same numbers,
        // 5 and 3, and gets superset from the zones alone.
        SymbolicState::setCostFunction(c.withCosts ? &costOfMeta : nullptr);
        StateHandle a(f.state(*c.mine));
        StateHandle b(f.state(*c.theirs));
        a->metaValues[0] = c.myCost;
        b->metaValues[0] = c.theirCost;
        EXPECT_EQ(a->relation(*b), c.expected) << c.myCost << " vs " << c.theirCost;
    }
}

TEST_F(SymbolicStateTest, DifferentLocationsOrIntegersAreUnrelated)
{
    StateHandle a(f.state(fedOf(4, {})));
    StateHandle b(f.state(fedOf(4, {})));
    EXPECT_EQ(a->relation(*b), dbm::relation_equal);
    b->metaValues[0] = 8;  // metas are not compared
    EXPECT_EQ(a->relation(*b), dbm::relation_equal);
    b->setLocation(0, f.h.bLocation);
    EXPECT_EQ(a->relation(*b), dbm::relation_different);
    // The location is put back first so that the integer is the only difference left for the next
    // check.
    b->setLocation(0, f.h.a);
    b->intValues[0] = 1;
    EXPECT_EQ(a->relation(*b), dbm::relation_different);
}

TEST_F(SymbolicStateTest, ClockOperationsReachTheZone)
{
    StateHandle s(f.state(fedOf(4, {})));
    // Start from the single point where all clocks are 0, then let time pass, so that x is
    // unbounded above and the bound of 3 checked below can come only from the assignment.
    s->zone.setZero();
    s->zone.delay();
    s->assignValueDouble(X, nullptr, 3.0);
    EXPECT_TRUE(s->zone.satisfies(X, 0, dbm::boundLE(3)));
    EXPECT_FALSE(s->zone.satisfies(X, 0, dbm::boundLS(3)));
    s->assignClock(Y, X);
    EXPECT_FALSE(s->satisfies(Y, X, dbm::boundLS(0)));
    // Clocks outside the zone and the reference clock are left alone.
    const dbm::fed_t before = s->zone;
    // The zone has dimension 4, so 9 names no clock in it, and 0 is the reference clock, which
    // must stay at zero. All three calls have to be ignored without an error.
    s->assignValue(9, 1);
    s->assignValue(0, 1);
    s->assignClock(X, 9);
    EXPECT_TRUE(s->zone.sameAs(before));
    // Tighten tells whether any point is left. With x exactly 3, x <= 3 keeps the zone and x < 3
    // empties it. The temporary vector lives until the end of the full expression, long enough for
    // the pointer taken from it.
    EXPECT_TRUE(s->tighten(std::vector{le(X, 0, 3)}.data(), 1));
    EXPECT_FALSE(s->tighten(std::vector{lt(X, 0, 3)}.data(), 1));
    EXPECT_TRUE(s->zone.isEmpty());
}

TEST_F(SymbolicStateTest, NonIntegerClockValuesAreRefusedNamingTheClock)
{
    StateHandle s(f.state(fedOf(4, {})));
    const QORL::position_t where(10, 20);
    // One value for each way to fail: a fraction, a negative number, and a whole number that is
    // too large. Being an integer is therefore not enough.
    for (const double value : {2.5, -1.0, 1073741824.0}) {
        try {
            s->assignValueDouble(X, &where, value);
            FAIL() << value;
        } catch (const SymbolicEvaluationError& e) {
            // The expected text is built with a stream so that the number is formatted as a
            // default stream prints it. The largest value appears as 1.07374e+09, not with all its
            // digits.
            std::ostringstream expected;
            expected
                << "Symbolic methods cannot use values other than integers.\nSymbolicState: clock: x attempted set to "
                << value;
            EXPECT_EQ(e.what(), expected.str());
            EXPECT_EQ(e.getContext(), "x");
            EXPECT_EQ(e.getIndex(), -1);
            EXPECT_EQ(e.getPosition(), where);
        }
    }
}

TEST_F(SymbolicStateTest, UnsupportedOperationsAreBugs)
{
    StateHandle s(f.state(fedOf(4, {le(X, 0, 3)})));
    // This one bound is answered with true, whereas an ordinary bound such as 5.0 throws.
    EXPECT_TRUE(s->satisfiesDouble(X, 0, true, 1073741823.0));
    EXPECT_THROW(s->satisfiesDouble(X, 0, true, 5.0), Bug);
    EXPECT_THROW(s->tightenDouble(X, 0, true, nullptr, 5.0), Bug);
    // Called directly on the state, this is a Bug. Through SymbolicEvalContext the same request
    // ends in a SymbolicEvaluationError that names the clock.
    EXPECT_THROW(s->getClockValue(X, nullptr), Bug);
}

TEST_F(SymbolicStateTest, DelayHoldsStoppedClocks)
{
    StateHandle s(f.state(fedOf(4, {})));
    s->zone.setZero();
    s->delay();
    EXPECT_TRUE(s->zone.satisfies(X, 0, dbm::boundLE(100)));
    EXPECT_TRUE(s->zone.satisfies(0, X, dbm::boundLE(-100)));
    EXPECT_FALSE(f.system().features().usesStopwatches);

    // Rates count only once this feature is on, so it is set by hand before x gets rate 0 in
    // location a, where the first process stands.
    f.system().compilerFeatures().hasClockRates = true;
    f.h.a->addRate(constant(X), std::make_shared<DoubleConstant>(0.0));
    // The first delay left x unbounded, so the zone must go back to the origin before a stopped x
    // can be told from a running one.
    s->zone.setZero();
    s->delay();
    EXPECT_TRUE(f.system().features().usesStopwatches);
    EXPECT_FALSE(s->zone.satisfies(0, X, dbm::boundLS(0)));    // x stays 0
    EXPECT_TRUE(s->zone.satisfies(0, Y, dbm::boundLE(-100)));  // y runs
}

TEST_F(SymbolicStateTest, ZoneTextsNameTheClocksAndSkipGlobalTime)
{
    // The last two constraints force x = y. The other bounds then carry over: y > 2 gives x > 2,
    // and x <= 5 gives y <= 5. The printed text contains these derived bounds too, with the lower
    // bounds first.
    StateHandle s(f.state(fedOf(4, {le(X, 0, 5), lt(0, Y, -2), le(Y, X, 0), le(X, Y, 0)})));
    std::ostringstream zone;
    s->printZone(zone);
    EXPECT_EQ(zone.str(), "x>2 and y>2 and x<=5 and x-y<=0 and y<=5 and y-x<=0");

    // The added zone has x and y at 0, disjoint from the first one where both exceed 2. Neither
    // can absorb the other, so two zones are printed, each in parentheses.
    s->zone.addFed(fedOf(4, {le(X, 0, 0), le(Y, 0, 0)}));
    std::ostringstream two;
    s->printZone(two);
    EXPECT_NE(two.str().find(") or ("), std::string::npos) << two.str();
    EXPECT_EQ(two.str().front(), '(');

    std::ostringstream full;
    s->print(full);
    std::ostringstream expected;
    s->printDiscrete(expected);
    expected << s->zone.toString(SystemClockAccessor(f.system(), s.get())) << "\n";
    EXPECT_EQ(full.str(), expected.str());

    std::ostringstream verbose;
    s->printVerbose(verbose);
    std::ostringstream locations;
    s->printLocations(locations);
    // The verbose form opens with the locations and a line break, and the zone text follows
    // somewhere after that.
    EXPECT_EQ(verbose.str().substr(0, locations.str().size() + 1), locations.str() + "\n");
    EXPECT_NE(verbose.str().find(two.str()), std::string::npos);
}

TEST_F(SymbolicStateTest, ZoneConstraintsListEveryEntryOrTheMinimalGraph)
{
    dbm::fed_t one = fedOf(2, {le(1, 0, 4), lt(0, 1, -1)});
    // This refers to a zone inside the federation, so one has to stay alive and unchanged while z
    // is in use.
    const dbm::zone_t& z = *one.begin();
    // Entries come row by row, diagonal included. The strict lower bound gives 2 * -1 + 1 = -1,
    // the weak upper bound 2 * 4 = 8, and each diagonal entry is the weak bound 0.
    std::vector<std::tuple<uint32_t, uint32_t, int32_t>> all;
    for (const ZoneConstraints::Entry e : ZoneConstraints(z, false)) {
        all.emplace_back(e.i, e.j, e.bound);
    }
    // b is twice the bound, plus 1 when strict.
    const std::vector<std::tuple<uint32_t, uint32_t, int32_t>> expected = {{0, 0, 0}, {0, 1, -1}, {1, 0, 8}, {1, 1, 0}};
    EXPECT_EQ(all, expected);

    std::vector<std::pair<uint32_t, uint32_t>> minimal;
    // The minimal form leaves out the diagonal. The lower and the upper bound remain, because
    // neither follows from the other.
    for (const ZoneConstraints::Entry e : ZoneConstraints(z, true)) {
        minimal.emplace_back(e.i, e.j);
    }
    EXPECT_EQ(minimal, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 0}}));
}

TEST_F(SymbolicStateTest, LoopEntriesOfTheTakenProcesses)
{
    StateHandle s(f.state(fedOf(4, {})));
    auto edge = makeEdge(f.h.a, f.h.bLocation, 0);
    // The edge is tied to its process by hand, because the answer depends on where the processes
    // taking part stand.
    edge->setProcess(f.h.p.get());
    Edge* edges[] = {edge.get(), nullptr};
    Edge* none[] = {nullptr};
    EXPECT_TRUE(s->avoidsLoopEntries(Transition(edges)));
    // A transition without edges gets false: there is no process that could show it stays clear of
    // loop entries.
    EXPECT_FALSE(s->avoidsLoopEntries(Transition(none)));
    // Marking the location being left, not the target, is enough to turn the answer from true to
    // false.
    f.h.a->setLoopEntry(true);
    EXPECT_FALSE(s->avoidsLoopEntries(Transition(edges)));
}

}  // namespace
