// The federation strategy on the tie model (clock x; A with x <= 3; A->G1 x >= 2, A->G2
// x >= 3, A->Bad x >= 3 uncontrollable): entries by hand in both generation modes, the
// swapped mode, following the strategy zone by zone, delay and action windows of concrete
// states, and the text form, by hand and after real solves.
#include "games/fed_strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "games/tests/solver_fixture.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"

namespace {

using games_testing::Game;

// Index of x in the three-clock zones. Index 0 is the reference clock and index 1 is #time, which
// the helpers below leave free unless withTime ties it to x.
constexpr uint32_t X = 2;  // #t(0), #time, x

// x within [low, high]; high < 0 for no upper bound; strictLow for low < x.
dbm::fed_t xIn(int32_t low, int32_t high, bool strictLow = false)
{
    // A new federation is empty; setInit turns it into all non-negative valuations, and the
    // constraints then cut that down.
    dbm::fed_t fed(3);
    fed.setInit();
    // constrain(i, j, b) bounds clock i minus clock j, so a lower bound on x is written as 0 - x
    // with the sign turned: low = 5 and strict gives 0 - x < -5, that is x > 5.
    fed.constrain(0, X, strictLow ? dbm::boundLS(-low) : dbm::boundLE(-low));
    if (high >= 0) fed.constrain(X, 0, dbm::boundLE(high));
    return fed;
}

::testing::AssertionResult same(const dbm::fed_t& expected, const dbm::fed_t& actual)
{
    // One set of valuations can be split into zones in several ways, so the comparison is between
    // the sets and not between the lists of members.
    if (expected.exactRelation(actual) == dbm::relation_equal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the federations differ";
}

// A strategy over the tie model's graph with one record, for location A, filled by hand.
struct Strategy
{
    // Members are initialised in the order they are declared: process and state read game, and the
    // three edges are looked up through process. Keep game first and process before the edges.
    Game game{"false", "P.G1", 0};
    std::shared_ptr<zarn::FedStrategy> strategy;
    Process& process = *game.model.system->layout().processes[0];
    SymbolicState* state = game.model.system->createInitialState();
    uint64_t locations = 0;
    uint64_t integers = 0;
    uint32_t hash = 0;
    Edge* toG1 = edgeTo("G1");
    Edge* toG2 = edgeTo("G2");
    Edge* toBad = edgeTo("Bad");
    // Transition is built from a raw pointer to one of these lists. They are kept as long as the
    // fixture, so a transition returned by value can be used after the call that made it.
    std::vector<std::unique_ptr<Edge*[]>> arrays;

    // allWinningActions selects WINNING_OF_RESULT, in which overlapping actions each keep their
    // zones; otherwise SOME is used. Tests that need other entries than the three standard ones
    // pass fill = false.
    explicit Strategy(bool allWinningActions, bool fill = true, bool safety = false)
    {
        strategy = std::static_pointer_cast<zarn::FedStrategy>(
            zarn::makeStrategy(StrategyStore::FEDERATIONS, allWinningActions, game.graph, game.model.system.get(),
                               allWinningActions ? StrategyGeneration::WINNING_OF_RESULT : StrategyGeneration::SOME,
                               false, game.objective(safety)));
        storage::DiscreteStorage& store = *game.graph->discreteStorage;
        // The strategy identifies a record by the two storage handles and the discrete hash. All
        // three come from the same state, so that a later findRecord(*state) reaches the record
        // filled here.
        locations = store.storeLocations(*state, storage::locationHash(*state), false).handle.bits();
        integers = store.storeIntegers(*state, storage::integerHash(*state), false).handle.bits();
        hash = zarn::discreteHash(*state);
        if (fill) {
            // The three zones overlap on purpose, and the order counts. In SOME mode G1 keeps
            // [0,5] and G2 is left with (5,8]; in the other mode G2 keeps [3,8]. Waiting gets
            // (8,10] both times.
            add(key(toG1), xIn(0, 5));
            add(key(toG2), xIn(3, 8));
            add(zarn::Strategy::WAIT, xIn(0, 10));
        }
    }
    ~Strategy()
    {
        // The state and the strategy go first, while the fixture still holds its own references to
        // the stored locations and integers; those are given back last. The game, a member,
        // outlives this whole body.
        state->release();
        strategy.reset();
        game.graph->discreteStorage->releaseLocations(locations);
        game.graph->discreteStorage->releaseIntegers(integers);
    }

    Edge* edgeTo(const std::string& target)
    {
        // The first edge with that target is taken, which is enough here because each target of
        // the tie model is reached by one edge. An unknown name gives a null pointer.
        for (const auto& edge : process.edges) {
            if (edge->target->name == target) return edge.get();
        }
        return nullptr;
    }
    Transition transition(Edge* edge)
    {
        // The list ends with a null pointer, so a single edge needs two slots.
        arrays.push_back(std::unique_ptr<Edge*[]>(new Edge* [2] { edge, nullptr }));
        return Transition(arrays.back().get());
    }
    // Each call builds a fresh list, yet tests compute a key once to store an entry and again to
    // find it. They count on the key following from the edge, not from the list's address.
    uint64_t key(Edge* edge) { return zarn::actionKey(transition(edge)); }
    void add(uint64_t key, const dbm::fed_t& zones, bool winningKind = true)
    {
        strategy->addEntry(locations, integers, hash, zones, key,
                           winningKind ? zarn::StrategyPart::WINNING : zarn::StrategyPart::COUNTER);
    }
    // findRecord returns null while nothing is stored for the state, so call this only after an
    // entry has been kept.
    const zarn::StrategyRecord& record() { return *strategy->findRecord(*state); }
    // The concrete state in A with #time = x = value.
    std::unique_ptr<ConcreteState> at(double value)
    {
        // Both clocks are written directly, so a state may lie outside the invariant x <= 3, as
        // at(11) does. Setting them to one value keeps the state on the diagonal that delays
        // follow.
        auto concrete = ConcreteState::createInitial(*game.model.system);
        concrete->getClockValues().first[1] = value;
        concrete->getClockValues().first[X] = value;
        return concrete;
    }
};

TEST(FedStrategyTest, EntriesKeepOrShareOverlapsByGenerationMode)
{
    for (bool permissive : {false, true}) {
        Strategy s(permissive);
        const zarn::StrategyRecord& record = s.record();
        ASSERT_NE(nullptr, record.winningMap.find(s.key(s.toG2)));
        // G1 came first with [0,5]. Without permissiveness G2 keeps only [3,8] minus [0,5], which
        // is (5,8].
        EXPECT_TRUE(same(permissive ? xIn(3, 8) : xIn(5, 8, true), *record.winningMap.find(s.key(s.toG2))));
        EXPECT_TRUE(same(xIn(0, 5), *record.winningMap.find(s.key(s.toG1))));
        // Waiting loses whatever an action covers in either mode: [0,10] minus [0,5] and [3,8]
        // leaves (8,10].
        EXPECT_TRUE(same(xIn(8, 10, true), *record.winningMap.find(zarn::Strategy::WAIT))) << permissive;
        EXPECT_TRUE(same(xIn(0, 10), s.strategy->winningUnion(*s.state)));
        // Three keys, but one discrete state: size counts records, not entries.
        EXPECT_EQ(1u, s.strategy->size());
    }
}

TEST(FedStrategyTest, RestrictTransitionCutsTheZoneToTheEntry)
{
    for (bool permissive : {false, true}) {
        Strategy s(permissive);
        // [4,6] lies within G2's permissive entry [3,8] and stays whole; against (5,8] only (5,6]
        // remains.
        s.state->zone = xIn(4, 6);
        EXPECT_TRUE(s.strategy->restrictTransition(*s.state, s.transition(s.toG2)));
        EXPECT_TRUE(same(permissive ? xIn(4, 6) : xIn(5, 6, true), s.state->zone));

        // The zone is set again because the successful call above may have cut it. Bad has no
        // entry, so the call must refuse and leave the zone as it was.
        s.state->zone = xIn(4, 6);
        EXPECT_FALSE(s.strategy->restrictTransition(*s.state, s.transition(s.toBad)));
        EXPECT_TRUE(same(xIn(4, 6), s.state->zone));

        // After the move to G1 the state matches no record, which must be refused in the same way,
        // even for an edge that has an entry in A.
        s.state->setLocation(0, s.toG1->target);
        EXPECT_FALSE(s.strategy->restrictTransition(*s.state, s.transition(s.toG2)));
        EXPECT_TRUE(same(xIn(4, 6), s.state->zone));
    }
}

// One clock: x within [low, high] (no upper bound for high < 0).
dbm::fed_t oneClock(int32_t low, int32_t high)
{
    // Two dimensions suffice for restrictDelay, which is static and works on the federations
    // alone, without a strategy or a model.
    dbm::fed_t fed(2);
    fed.setInit();
    fed.constrain(0, 1, dbm::boundLE(-low));
    if (high >= 0) fed.constrain(1, 0, dbm::boundLE(high));
    return fed;
}

// #time follows x.
dbm::fed_t withTime(dbm::fed_t fed)
{
    // The two bounds together force equality. A delay moves both clocks alike, so from #time = x =
    // 3 it stays on the diagonal; with #time left free the result would hold other points as well.
    fed.constrain(1, X, dbm::boundLE(0));
    fed.constrain(X, 1, dbm::boundLE(0));
    return fed;
}

TEST(FedStrategyTest, DelayStopsWhereTheWinningRegionIsLeft)
{
    struct Case
    {
        dbm::fed_t from;
        dbm::fed_t region;
        dbm::fed_t expected;
    };
    // Two separate points, x = 0 and x = 3, set against a region with a hole between 4 and 6.
    // Delaying the union as one piece would lose which point may wait.
    dbm::fed_t twoParts = oneClock(0, 0);
    twoParts.addFed(oneClock(3, 3));
    dbm::fed_t gap = oneClock(2, 4);
    gap.addFed(oneClock(6, 8));
    dbm::fed_t stopsAtTheGap = oneClock(0, 0);
    stopsAtTheGap.addFed(oneClock(3, 4));
    const Case cases[] = {
        {oneClock(3, 3), oneClock(2, 5), oneClock(3, 5)},
        {oneClock(0, 0), oneClock(0, 10), oneClock(0, 10)},
        // Outside the region, no waiting: it would lead through states the strategy does
        // not win (before the region, or after it).
        {oneClock(0, 0), oneClock(2, 5), oneClock(0, 0)},
        {oneClock(6, 6), oneClock(2, 5), oneClock(6, 6)},
        // A zone partly inside waits from its part inside.
        {oneClock(1, 3), oneClock(2, 5), oneClock(1, 5)},
        // Each member on its own: [0,0] stays, [3,3] stops at 4 and does not come back at 6.
        {twoParts, gap, stopsAtTheGap},
        {oneClock(3, 3), gap, oneClock(3, 4)},
    };
    for (const Case& c : cases) {
        const dbm::fed_t got = zarn::FedStrategy::restrictDelay(c.from, c.region);
        EXPECT_TRUE(same(c.expected, got));
    }

    // The winning union of the standard entries is [0,10], so waiting from 3 reaches 10. The
    // expected zone passes the invariant x <= 3: delay cuts by the strategy's region alone.
    Strategy s(false);
    s.state->zone = withTime(xIn(3, 3));
    s.strategy->delay(*s.state);
    EXPECT_TRUE(same(withTime(xIn(3, 10)), s.state->zone));
}

TEST(FedStrategyTest, PointZoneIsTheSmallestIntegerZoneAroundTheValuation)
{
    // The first value belongs to the reference clock. The clock at 1.5 gets the open interval from
    // 1 to 2, while the one at 1 is pinned to exactly 1; hence 1.25 and 1.9 are inside and the end
    // point 1 is not.
    const double values[] = {0, 1.5, 1};
    const dbm::fed_t point = zarn::FedStrategy::pointZone(values, 3);
    ASSERT_EQ(1u, point.size());
    const double inside[][3] = {{0, 1.5, 1}, {0, 1.25, 1}, {0, 1.9, 1}};
    const double outside[][3] = {{0, 2.5, 1}, {0, 1, 1}, {0, 1.5, 1.5}, {0, 1.5, 0.5}};
    for (const auto& p : inside) EXPECT_TRUE(point.containsRealPoint(p, 3)) << p[1] << " " << p[2];
    for (const auto& p : outside) EXPECT_FALSE(point.containsRealPoint(p, 3)) << p[1] << " " << p[2];

    // A difference an integer up to rounding (14/6 - 8/6 is 1 + 2.2e-16) lies on the integer:
    // the zone holds the valuation itself, on the diagonal, and nothing off it.
    const double rounded[] = {0, 14.0 / 6, 8.0 / 6};
    // Read literally, a difference of 1 + 2.2e-16 would fall strictly between 1 and 2. That would
    // admit the point with difference 1.25 and shut out the one with difference 1, the reverse of
    // what is expected.
    const dbm::fed_t diagonal = zarn::FedStrategy::pointZone(rounded, 3);
    const double onIt[] = {0, 2.5, 1.5};
    const double offIt[] = {0, 2.5, 1.25};
    EXPECT_TRUE(diagonal.containsRealPoint(rounded, 3));
    EXPECT_TRUE(diagonal.containsRealPoint(onIt, 3));
    EXPECT_FALSE(diagonal.containsRealPoint(offIt, 3));
}

TEST(FedStrategyTest, DelayAndActionWindowsOfAConcreteState)
{
    Strategy s(true);
    // This flag decides which part the queries below read: the winning entries while it is true,
    // the counter entries once it is false.
    s.strategy->winning = true;
    auto one = s.at(1);
    double lower = -1;
    double upper = -1;
    // Without an edge the window is that of the winning region: it ends at 10 and x is 1, which
    // leaves delays from 0 to 9.
    EXPECT_TRUE(s.strategy->delayInterval(*one, nullptr, lower, upper));
    EXPECT_DOUBLE_EQ(0, lower);
    EXPECT_DOUBLE_EQ(9, upper);

    struct Window
    {
        Edge* edge;
        pipeline::ActionWindow expected;
    };
    // Bad is uncontrollable and has no entry, so it gets the whole remaining region, from delay 0,
    // although its guard needs x >= 3. For G2 the entry [3,8] seen from x = 1 gives delays 2 to 7.
    // The span is 7 there, not the width 5.
    const Window windows[] = {
        {s.toBad, {9, 0, 9, true}},
        {s.toG2, {7, 2, 7, true}},
    };
    for (const Window& w : windows) {
        const pipeline::ActionWindow got = s.strategy->actionInterval(*one, s.transition(w.edge));
        EXPECT_DOUBLE_EQ(w.expected.span, got.span) << w.edge->target->name;
        EXPECT_DOUBLE_EQ(w.expected.lower, got.lower) << w.edge->target->name;
        EXPECT_DOUBLE_EQ(w.expected.upper, got.upper) << w.edge->target->name;
        EXPECT_TRUE(got.allowed);
    }
    // A controllable edge without an entry: the empty window.
    Strategy without(true, false);
    without.add(zarn::Strategy::WAIT, xIn(0, 10));
    const pipeline::ActionWindow empty =
        without.strategy->actionInterval(*without.at(1), without.transition(without.toG1));
    // An empty window is told by lower 1 above upper 0, not by the flag: allowed stays true
    // because x = 1 is inside the winning region, and span still gives the 9 units left in it.
    EXPECT_DOUBLE_EQ(9, empty.span);
    EXPECT_DOUBLE_EQ(1.0, empty.lower);
    EXPECT_DOUBLE_EQ(0.0, empty.upper);
    EXPECT_TRUE(empty.allowed);

    // An edge with an entry: the window of the entry.
    EXPECT_TRUE(s.strategy->delayInterval(*one, s.toG2, lower, upper));
    EXPECT_DOUBLE_EQ(2, lower);
    EXPECT_DOUBLE_EQ(7, upper);

    // Beyond the winning region.
    auto eleven = s.at(11);
    // At x = 11 the region [0,10] is behind. actionInterval reports this through allowed, whereas
    // delayInterval throws for the same state while the strategy counts as winning.
    EXPECT_FALSE(s.strategy->actionInterval(*eleven, s.transition(s.toBad)).allowed);
    try {
        s.strategy->delayInterval(*eleven, s.toG2, lower, upper);
        ADD_FAILURE() << "no ReachedLosing";
    } catch (const zarn::ReachedLosing& e) {
        EXPECT_STREQ("Strategies only work from winning states.", e.what());
    }
    // For a losing result the same call no longer throws but returns false. The counter entry at x
    // = 3, added next, then opens after a delay of 2 from x = 1.
    s.strategy->winning = false;
    EXPECT_FALSE(s.strategy->delayInterval(*eleven, s.toG2, lower, upper));
    s.add(s.key(s.toBad), xIn(3, 3), false);
    EXPECT_TRUE(s.strategy->delayInterval(*one, s.toBad, lower, upper));
    EXPECT_DOUBLE_EQ(2, lower);
}

// An edge whose zones lie behind the valuation (taken at x <= 1, asked at x = 2) is not
// allowed, also in a winning region without end: the window it never enters has no lower
// end, which once read as a window opening at +infinity, inside the region.
TEST(FedStrategyTest, AnEdgeWhoseZonesLieBehindIsNotAllowed)
{
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "the region has no end" : "the region ends at x = 10");
        // Permissive and without the standard entries, so that G1 has exactly [0,1] and the region
        // is shaped by the waiting entry alone.
        Strategy s(true, false);
        s.strategy->winning = true;
        s.add(s.key(s.toG1), xIn(0, 1));
        s.add(zarn::Strategy::WAIT, xIn(0, endless ? -1 : 10));
        double lower = 0;
        double upper = std::numeric_limits<double>::infinity();
        EXPECT_TRUE(s.strategy->delayInterval(*s.at(0), s.toG1, lower, upper));
        EXPECT_DOUBLE_EQ(0, lower);
        EXPECT_DOUBLE_EQ(1, upper);
        // Both variables are set back so that the second call does not start from the window [0,1]
        // left by the first.
        lower = 0;
        upper = std::numeric_limits<double>::infinity();
        EXPECT_FALSE(s.strategy->delayInterval(*s.at(2), s.toG1, lower, upper));
    }
}

TEST(FedStrategyTest, ReleaseClearAndTheSwappedMode)
{
    Strategy s(false);
    s.add(s.key(s.toBad), xIn(3, 3), false);
    // The argument names the part that stays: release(COUNTER) empties the winning map, and
    // release(WINNING) further down empties the counter map.
    s.strategy->release(zarn::StrategyPart::COUNTER);
    EXPECT_TRUE(s.record().winningMap.isTagged());
    EXPECT_FALSE(s.record().counterMap.isTagged());
    s.add(s.key(s.toG1), xIn(0, 5));
    s.strategy->release(zarn::StrategyPart::WINNING);
    EXPECT_FALSE(s.record().winningMap.isTagged());
    EXPECT_TRUE(s.record().counterMap.isTagged());
    // clear empties the maps but keeps the record itself, so size is still 1 afterwards.
    s.strategy->clear();
    EXPECT_TRUE(s.record().winningMap.isTagged());
    EXPECT_EQ(1u, s.strategy->size());

    // In swapped mode counter entries are ignored and what the saved result won is left out.
    Strategy t(true);
    // The swap sets the current entries aside, with their union [0,10], and goes on with an empty
    // table; that is why the state has no record now.
    t.strategy->swapResults();
    EXPECT_TRUE(t.strategy->swappedOnce);
    EXPECT_EQ(nullptr, t.strategy->findRecord(*t.state));
    t.add(t.key(t.toBad), xIn(3, 3), false);
    EXPECT_EQ(nullptr, t.strategy->findRecord(*t.state));
    // [9,10] lies wholly within the saved [0,10], so nothing is left to store and no record is
    // made. [9,12] below leaves (10,12].
    t.add(t.key(t.toG1), xIn(9, 10));
    EXPECT_EQ(nullptr, t.strategy->findRecord(*t.state));
    t.add(t.key(t.toG1), xIn(9, 12));
    ASSERT_NE(nullptr, t.strategy->findRecord(*t.state));
    EXPECT_TRUE(same(xIn(10, 12, true), *t.record().winningMap.find(t.key(t.toG1))));
    // A second swap brings the first result back, with G1's entry [0,5] untouched by what was
    // added in between.
    t.strategy->swapResults();
    EXPECT_TRUE(same(xIn(0, 5), *t.record().winningMap.find(t.key(t.toG1))));
}

TEST(FedStrategyTest, TheTableGrowsAndFindsEveryRecord)
{
    Strategy s(false, false);
    // Distinct records by hand: the handles need not be real for recording and lookup by
    // handle, but they are referenced, so they are taken from the store.
    for (int i = 0; i < 600; ++i) {
        // The handles are the same each time and only the hash differs, so the count of 600 shows
        // that the hash is part of a record's identity. The largest product, 599 * 7919, fits
        // easily in 32 bits.
        s.strategy->addEntry(s.locations, s.integers, static_cast<uint32_t>(i * 7919), xIn(0, i), zarn::Strategy::WAIT,
                             zarn::StrategyPart::WINNING);
    }
    EXPECT_EQ(600u, s.strategy->size());
    s.add(zarn::Strategy::WAIT, xIn(0, 1));
    EXPECT_EQ(601u, s.strategy->size());
    // Finding [0,1] shows that the lookup picks the entry with the state's own hash among 601
    // records with equal handles.
    EXPECT_TRUE(same(xIn(0, 1), s.strategy->winningUnion(*s.state)));
}

TEST(FedStrategyTest, FactoryGoalTestAndTheConcretePlayStandIn)
{
    // The goal P.A already holds in the initial location, so isGoal can be tested without taking a
    // step. With the Buchi flag the same state must not count as a goal.
    Game game("false", "P.A", 0);
    EXPECT_THROW(zarn::makeStrategy(static_cast<StrategyStore>(2), false, game.graph, game.model.system.get(),
                                    StrategyGeneration::SOME, false, {}),
                 Bug);
    try {
        zarn::makeStrategy(static_cast<StrategyStore>(7), false, game.graph, game.model.system.get(),
                           StrategyGeneration::SOME, false, {});
    } catch (const Bug& e) {
        EXPECT_STREQ("Unknown strategy type.", e.what());
    }
    for (bool buchi : {false, true}) {
        auto strategy = zarn::makeStrategy(StrategyStore::FEDERATIONS, false, game.graph, game.model.system.get(),
                                           StrategyGeneration::SOME, buchi, game.objective(false));
        // Records hold handles into the graph's discrete storage, so the strategy has to use that
        // same storage object.
        EXPECT_EQ(game.graph->discreteStorage, strategy->discreteStorage);
        auto initial = ConcreteState::createInitial(*game.model.system);
        EXPECT_EQ(!buchi, strategy->isGoal(*initial));
        strategy->goalReached = true;
        strategy->reset();
        EXPECT_FALSE(strategy->goalReached);
        EXPECT_TRUE(strategy->isZoneStable());
    }
}

std::string printed(zarn::Strategy& strategy)
{
    std::ostringstream out;
    strategy.write(out);
    return out.str();
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(FedStrategyTest, HeadingsByObjectiveAndResult)
{
    struct Case
    {
        bool safety;
        bool winning;
        bool met;  // goalMet for safety, avoidMet for reachability
        const char* heading;
    };
    const Case cases[] = {
        {false, true, false, "\nStrategy to win:\n"},
        {false, false, false, "\nCounter strategy to prevent from winning:\n"},
        {false, false, true, "\nCounter strategy to prevent from winning and maybe lose:\n"},
        {true, true, false, "\nStrategy to avoid losing:\n"},
        {true, true, true, "\nStragegy to avoid losing and maybe win:\n"},
        {true, false, false, "\nCounter strategy to lose:\n"},
    };
    for (const Case& c : cases) {
        for (StrategyGeneration mode : {StrategyGeneration::SOME, StrategyGeneration::WINNING_OF_RESULT,
                                        StrategyGeneration::WINNING_OF_ALL_STATES}) {
            // The note about the 'strategy' is expected in each mode except SOME.
            const bool allWinningActions = mode != StrategyGeneration::SOME;
            Strategy s(allWinningActions, false, c.safety);
            // The fixture only chooses between SOME and WINNING_OF_RESULT, so the mode is set by
            // hand to reach the third one too.
            s.strategy->generateMode = mode;
            s.strategy->winning = c.winning;
            (c.safety ? s.game.graph->goalMet : s.game.graph->avoidMet) = c.met;
            const std::string note =
                allWinningActions ? "Note: The 'strategy' is not guaranteed to be a strategy.\n" : "";
            const std::string text = printed(*s.strategy);
            // No entries were added, so no state lines follow and the heading is the very end of
            // the text.
            const std::string tail = "\n" + note + c.heading;
            EXPECT_EQ(0u, text.find("Initial state:\n( P.A ) ")) << text;
            // std::min keeps the unsigned subtraction from wrapping when the text is shorter than
            // the tail; the comparison then fails and prints the text instead of substr throwing.
            EXPECT_EQ(tail, text.substr(text.size() - std::min(text.size(), tail.size())))
                << c.heading << int(option_code(mode));
        }
    }
    // A record without entries of the printed kind writes no state line.
    Strategy counterOnly(false, false);
    counterOnly.add(counterOnly.key(counterOnly.toBad), xIn(3, 3), false);
    counterOnly.strategy->winning = true;
    EXPECT_FALSE(has(printed(*counterOnly.strategy), "\nState: "));
    counterOnly.strategy->winning = false;
    EXPECT_TRUE(
        has(printed(*counterOnly.strategy), "\nState: ( P.A ) When you are in (x==3), take transition P.A->P.Bad"));

    Strategy invalid(false, false);
    // An invalid strategy starts with its own message in place of the initial state, but the
    // heading for the result still follows.
    invalid.strategy->valid = false;
    invalid.strategy->winning = true;
    EXPECT_EQ("No valid strategy can be generated.\n\nStrategy to win:\n", printed(*invalid.strategy));
}

TEST(FedStrategyTest, CooperativeTextsAndTablesLeftAsFound)
{
    for (bool swapped : {false, true}) {
        Strategy lost(true, false);
        lost.strategy->cooperative = true;
        if (swapped) lost.strategy->swapResults();
        const std::string text = printed(*lost.strategy);
        // The first line is common to both cases; the second depends on whether a result was
        // swapped out before. The note is absent although the strategy was made with all winning
        // actions.
        const std::string tail = std::string("\nAll paths lead to states without winning strategy:\n") +
                                 (swapped ? "All paths lead to losing states.\n" : "Winning states are unreachable.\n");
        EXPECT_EQ(tail, text.substr(text.size() - std::min(text.size(), tail.size())));
        EXPECT_FALSE(has(text, "Note:"));
    }

    // The game against the opponent wins k1 on [0,5]; the cooperative solve adds k2.
    Strategy s(true, false);
    s.add(s.key(s.toG1), xIn(0, 5));
    s.strategy->swapResults();
    // The saved result already wins [0,5], so G2 keeps (5,8] of its [3,8]. Bad's [6,7] lies
    // outside the saved part and, as this mode is permissive, stays whole despite the overlap with
    // G2.
    s.add(s.key(s.toG2), xIn(3, 8));
    s.add(s.key(s.toBad), xIn(6, 7));
    s.strategy->cooperative = true;
    s.strategy->winning = true;
    // G2 has an entry only in the cooperative table, so this succeeds on [4,6] only while that
    // table is the current one. Calling it before and after printing shows that write, which
    // prints both results, leaves the tables in their places.
    const auto follows = [&s]() {
        s.state->zone = xIn(4, 6);
        return s.strategy->restrictTransition(*s.state, s.transition(s.toG2));
    };
    EXPECT_TRUE(follows());
    const std::string first = printed(*s.strategy);
    EXPECT_EQ(first, printed(*s.strategy));
    EXPECT_TRUE(follows());
    EXPECT_TRUE(has(first, "\n\x1b[0;34mCooperative strategy:\x1b[0;0m\n"));
    const size_t cooperative = first.find("Cooperative strategy:");
    const size_t win = first.find("\nStrategy to win:\n");
    ASSERT_LT(cooperative, win);
    // Cooperative entries first, the opponent's edge in blue; then the other result.
    EXPECT_TRUE(has(first.substr(cooperative, win - cooperative), "P.A->P.G2"));
    EXPECT_TRUE(has(first.substr(cooperative, win - cooperative), "\x1b[0;34mWhen you are in "));
    // The second section must come from the saved result alone: it names G1 and nothing of G2,
    // which only the cooperative solve added.
    EXPECT_TRUE(has(first.substr(win), "P.A->P.G1"));
    EXPECT_FALSE(has(first.substr(win), "P.A->P.G2"));
}

TEST(FedStrategyTest, TextsOfSolvedGames)
{
    struct Case
    {
        const char* avoid;
        const char* goal;
        bool safety;
        std::vector<std::string> parts;
    };
    // In the first game G1 is open from x >= 2, before Bad is enabled. In the second, the
    // invariant x <= 3 and the guard x >= 3 leave G2 only the instant x = 3, when the opponent can
    // take Bad. In the third, leaving for G1 avoids that instant, and below 2 there is nothing to
    // do but wait.
    const Case cases[] = {
        {"false",
         "P.G1",
         false,
         {"Initial state:\n( P.A ) ", "\nStrategy to win:\n\nState: ( P.", "\nState: ( P.A ) ",
          ", take transition P.A->P.G1 { x >= 2, tau, 1 }\n", "While you are in\t"}},
        {"P.Bad",
         "P.G2",
         false,
         {"\nCounter strategy to prevent from winning and maybe lose:\n\nState: ( P.", "\nState: ( P.A ) ",
          "When you are in (x==3), take transition P.A->P.Bad { x >= 3, tau, 1 }\n"}},
        {"P.Bad",
         "false",
         true,
         {"\nStrategy to avoid losing:\n\nState: ( P.", "\nState: ( P.A ) ",
          "take transition P.A->P.G1 { x >= 2, tau, 1 }\n", "While you are in\t(x<2), wait.\n"}},
    };
    for (const Case& c : cases) {
        Game game(c.avoid, c.goal, 0);
        // The solver gets a plain pointer to the strategy and fills it. Declared before the
        // filter, the strategy is destroyed after it.
        auto strategy = zarn::makeStrategy(StrategyStore::FEDERATIONS, true, game.graph, game.model.system.get(),
                                           StrategyGeneration::WINNING_OF_RESULT, false, game.objective(c.safety));
        auto filter = game.solver(c.safety, true, false, strategy.get());
        // The outcome has to be stored before printing, since it selects the heading and the kind
        // of entries written.
        strategy->winning = game.solve(*filter);
        const std::string text = printed(*strategy);
        EXPECT_TRUE(has(text, "Note: The 'strategy' is not guaranteed to be a strategy.\n")) << text;
        // Each part is looked for on its own, anywhere in the text; their order is not checked.
        for (const std::string& part : c.parts) EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    }
}

}  // namespace
