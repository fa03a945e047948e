// The solver against a brute-force oracle of our own on small random games
// (games/tests/region_game.h: one or two clocks, one to three processes, invariants, resets
// and cycles, and urgent and committed locations, channels and an integer variable where a
// test asks for them, solved over regions):
// - the solver filter alone, in its 16 variants, on reachability and safety;
// - the game checker on reachability, safety, Büchi, until, weak until and cooperative
//   objectives, with the graph kept between the queries and without, and every ordered pair
//   of them on a kept graph under each strategy option;
// - the strategies of won games, under both strategy stores: no state reachable under the
//   strategy lies outside the oracle's winning region;
// - the cooperative strategies of cooperatively won games, under both stores, with some or
//   all winning actions: played with their moves won alone, they reach what the verdict
//   promised, and every cooperatively won region a play under them reaches gets a move or a
//   wait whose controllable moves stay in the cooperative winning region;
// - under partial observability, reachability and safety against the oracle's play of the
//   controller's commitments over the sets of states it cannot tell apart; and the laws:
//   observing every location and region gives the fully observable verdict, an observation
//   more never turns a won game into a lost one, seeing less never wins a game the fully
//   observable controller loses, and the order of the observations changes neither the
//   verdict nor the number of sets made;
// - games that plain reachability settles (the goal or the location to avoid unreachable, by
//   chance or with the edges into it removed): the checker's verdicts against the solver
//   alone under reachability, safety, until and weak until, and against the oracle of
//   commitments;
// - broadcasts whose receivers' clock guards decide who must join: the reported games and
//   random ones;
// - locations entered only at a lower bound (met on entry, before any delay), with clock
//   copies and urgency: every objective and the strategies of the won games.
//
// The short run (CI) draws five to fifteen games a test, the cheap comparisons 40 or 100.
// TOLMAR_GAME_SEEDS sets how many games each test draws and TOLMAR_GAME_FIRST_SEED the first
// seed; scripts/game-differential runs a long series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "games/cdd_strategy.h"
#include "games/fed_strategy.h"
#include "games/po_set_graph.h"
#include "games/po_strategy.h"
#include "games/tests/game_checker_fixture.h"
#include "games/tests/region_game.h"
#include "games/tests/region_zone.h"
#include "games/tests/solver_fixture.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"

namespace {

using games_testing::GameSession;
using CheckerAccess = games_testing::ZarnModelCheckerAccess;
using games_testing::letter;
using games_testing::RegionGame;
using games_testing::regionZone;
using Objective = RegionGame::Objective;
using Features = RegionGame::Features;

unsigned numberFrom(const char* variable, unsigned otherwise)
{
    const char* text = std::getenv(variable);
    if (text == nullptr) return otherwise;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? static_cast<unsigned>(value) : otherwise;
}

// Calls check for seeds TOLMAR_GAME_FIRST_SEED (1) on, TOLMAR_GAME_SEEDS of them (short_run).
template <typename Check>
void forSeeds(unsigned short_run, Check check)
{
    const unsigned first = numberFrom("TOLMAR_GAME_FIRST_SEED", 1);
    const unsigned count = numberFrom("TOLMAR_GAME_SEEDS", short_run);
    for (unsigned seed = first; seed < first + count; ++seed) check(seed);
}

// Seed s picks the game and one of the 16 solver variants: search priority s % 4, compact
// zones for (s / 4) % 2, depth-first orders for (s / 8) % 2.
void checkFilter(unsigned seed, bool safety)
{
    std::mt19937 random(seed);
    const RegionGame g = RegionGame::random(random, 2, 2);
    const int variant = static_cast<int>(seed % 16);
    games_testing::Game game(safety ? g.goal() : "false", safety ? "false" : g.goal(), variant % 4, g.xml(), false,
                             (variant / 4) % 2 == 1);
    auto filter = game.solver(safety, true, false, nullptr, static_cast<uint8_t>(variant / 8));
    EXPECT_EQ(g.wins(safety ? Objective::SAFETY : Objective::REACH), game.solve(*filter))
        << (safety ? "safety" : "reachability") << " seed " << seed << " variant " << variant << "\n"
        << g.xml();
}

TEST(ZarnFilterDifferentialTest, ReachabilityAgreesWithTheRegionOracle)
{
    forSeeds(100, [](unsigned seed) { checkFilter(seed, false); });
}

TEST(ZarnFilterDifferentialTest, SafetyAgreesWithTheRegionOracle)
{
    forSeeds(100, [](unsigned seed) { checkFilter(seed, true); });
}

std::string verdict(GameSession& session, const std::string& query)
{
    return std::string(1, letter(*session.run(query)));
}

std::string expected(bool won)
{
    return won ? "T" : "F";
}

using Queries = std::vector<std::pair<std::string, std::string>>;

// The query of each objective on the game's goal with the oracle's verdict: reachability,
// safety, Büchi, cooperative reachability and cooperative safety; with `more`, until, weak
// until, Büchi with a side condition and the cooperative until and weak until too.
Queries objectiveQueries(const RegionGame& g, bool more = false)
{
    Queries queries = {
        {"control: " + g.formula(Objective::REACH), expected(g.wins(Objective::REACH))},
        {"control: " + g.formula(Objective::SAFETY), expected(g.wins(Objective::SAFETY))},
        {"control: " + g.formula(Objective::BUCHI), expected(g.wins(Objective::BUCHI))},
        {"E<> control: " + g.formula(Objective::REACH), expected(g.wins(Objective::REACH, true))},
        {"E<> control: " + g.formula(Objective::SAFETY), expected(g.wins(Objective::SAFETY, true))},
    };
    if (more) {
        for (const Objective objective : {Objective::UNTIL, Objective::WEAK, Objective::BUCHI_AVOID}) {
            queries.push_back({"control: " + g.formula(objective), expected(g.wins(objective))});
        }
        for (const Objective objective : {Objective::UNTIL, Objective::WEAK}) {
            queries.push_back({"E<> control: " + g.formula(objective), expected(g.wins(objective, true))});
        }
    }
    return queries;
}

// The checker's verdicts on one game, in the order of the queries, the graph kept from one
// query to the next or not.
void checkObjectives(const RegionGame& g, const std::string& name)
{
    Queries queries = objectiveQueries(g, true);
    // Once more on a graph the other objectives have solved.
    queries.push_back(queries[2]);
    queries.push_back(queries[0]);
    for (const bool reuse : {false, true}) {
        Options options;
        options.reuseStatespace = reuse;
        GameSession session;
        session.loadXmlText(g.xml(), options);
        for (const auto& [query, want] : queries) {
            EXPECT_EQ(verdict(session, query), want) << query << (reuse ? ", graph kept" : "") << ", " << name << "\n"
                                                     << g.xml();
        }
    }
}

void checkObjectives(unsigned seed, Features features = {}, int maxProcesses = 2)
{
    std::mt19937 random(seed);
    checkObjectives(RegionGame::random(random, 2, maxProcesses, features), "seed " + std::to_string(seed));
}

TEST(GameCheckerDifferentialTest, ObjectivesAgreeWithTheRegionOracleWithAndWithoutAKeptGraph)
{
    forSeeds(40, [](unsigned seed) { checkObjectives(seed); });
}

// Every ordered pair of the objectives' queries (a query after itself too) on a graph kept
// from the first of them, with strategies of all states (every node explored), some and none
// (the solves stop early and leave stale and unexplored nodes to the second query).
void checkKeptPairs(unsigned seed)
{
    std::mt19937 random(seed);
    const RegionGame g = RegionGame::random(random, 2, 2);
    const Queries queries = objectiveQueries(g);
    for (const int8_t generate : {int8_t{2}, int8_t{0}, int8_t{-1}}) {
        Options options;
        options.generateStrategy = static_cast<StrategyGeneration>(generate);
        options.reuseStatespace = true;
        // One model for every pair: dropping the kept graph starts the next pair afresh.
        GameSession session;
        session.loadXmlText(g.xml(), options);
        for (const auto& first : queries) {
            for (const auto& [query, want] : queries) {
                CheckerAccess::gameGraph(*session.checker).reset();
                EXPECT_EQ(verdict(session, first.first), first.second)
                    << first.first << ", generate " << int{generate} << ", seed " << seed << "\n"
                    << g.xml();
                EXPECT_EQ(verdict(session, query), want) << first.first << "; " << query << ", graph kept, generate "
                                                         << int{generate} << ", seed " << seed << "\n"
                                                         << g.xml();
            }
        }
    }
}

TEST(GameCheckerDifferentialTest, EveryPairOfObjectivesOnAKeptGraphAgreesWithTheRegionOracle)
{
    forSeeds(5, checkKeptPairs);
}

std::string observing(const std::vector<std::string>& observations)
{
    std::string text = "{";
    for (size_t i = 0; i < observations.size(); ++i) text += (i == 0 ? " " : ", ") + observations[i];
    return text + " } ";
}

// The number of observation sets the last partially observable query made.
size_t setsMade(const GameSession& session)
{
    const auto& strategy = CheckerAccess::poStrategy(*session.checker);
    return strategy != nullptr && strategy->setGraph != nullptr ? strategy->setGraph->size() : 0;
}

// The laws of partial observability on one game: seeing every location and region is seeing
// everything; an observation more never loses a won game; no observation wins a lost one;
// the order in which the observations are listed changes nothing. With two clocks the finest
// observations do not tell the order of the clocks' fractional parts, so seeing them all
// need not win what the fully observable controller wins, only never more.
void checkObservations(unsigned seed, int maxClocks = 1)
{
    std::mt19937 random(seed);
    const RegionGame g = RegionGame::random(random, maxClocks, 2);
    const std::string goal = g.goal();
    GameSession session;
    session.loadXmlText(g.xml());
    for (const bool safety : {false, true}) {
        const std::string objective = safety ? "control: A[] !" + goal : "control: A<> " + goal;
        const std::string full = expected(g.wins(safety ? Objective::SAFETY : Objective::REACH));
        const std::string where = objective + ", seed " + std::to_string(seed) + "\n" + g.xml();
        const std::string seenAll = verdict(session, observing(g.fullObservations()) + objective);
        if (g.clocks == 1) {
            EXPECT_EQ(seenAll, full) << "all observed: " << where;
        } else {
            EXPECT_FALSE(seenAll == "T" && full == "F") << "sees all there is to see, wins more: " << where;
        }

        std::vector<std::string> pool = g.someObservations();
        std::shuffle(pool.begin(), pool.end(), random);
        std::vector<std::string> seen;
        std::string before = verdict(session, observing(seen) + objective);
        EXPECT_FALSE(before == "T" && full == "F") << "sees nothing, wins more: " << where;
        for (size_t k = 0; k < 4 && k < pool.size(); ++k) {
            seen.push_back(pool[k]);
            const std::string after = verdict(session, observing(seen) + objective);
            EXPECT_FALSE(before == "T" && after == "F") << observing(seen) << where;
            EXPECT_FALSE(after == "T" && full == "F") << "sees less, wins more: " << observing(seen) << where;
            before = after;
        }
        // The same observations listed the other way round: the same verdict at the same
        // cost, the same number of sets.
        if (seen.size() > 1) {
            const size_t sets = setsMade(session);
            const std::vector<std::string> reversed(seen.rbegin(), seen.rend());
            EXPECT_EQ(verdict(session, observing(reversed) + objective), before)
                << "the order of " << observing(seen) << "matters: " << where;
            EXPECT_EQ(setsMade(session), sets) << "the order of " << observing(seen) << "changes the cost: " << where;
        }
    }
}

// Games on which the partially observable solver once broke a law, checked in every run:
// - wrong T: a commitment that met a forced edge of another action at a time-lock (20, 102),
//   an opponent move taken as forced at another process's time-lock (104), loops of moves
//   that time does not interrupt, landing inside a larger entry (243, 354, 678, 974), an
//   action waited for that its target's invariant never lets happen (738), and 155 and 162
//   of the long series;
// - the finest observations lost won games: a choice under which the play stays in its
//   observation, or waiting at a time-lock whose forced moves are safe, was taken for a loss
//   (15, 21, 41, 74, 93, 105, 109, 129, 142);
// - a wrong F that hung on the order of the observations: { x >= 2, x >= 1 } lost where
//   { x >= 1, x >= 2 } won, waiting taken to meet both at once at x = 2 (1453);
// - wrong T, seeing less won a lost reachability game: waiting for ever in a location without
//   invariant went unseen where the widened delay of x > 0 fell back onto x >= 0 (2711, 3599,
//   4641); a loop through a zone inside a larger entry went unfound (2192: a delay to x = 2,
//   the environment's reset, the forced a4 at x = 1, round again); an action seen enabled
//   when its set was first explored under every action was never waited for from the
//   valuations beyond, where it is never enabled (4076); a loop under an action explored in an
//   entry before the entry was taken to complement form went unfound, once a move forced at a
//   time-lock no longer counted as a standstill (555: a6 into L2, where the environment resets
//   x for ever).
// The finest observations do see everything the fully observable controller acts on: a
// time-lock of these games lies at an integer, where an observation x >= k or a location
// changes, so the controller chooses afresh there.
const std::vector<unsigned> FORMER_FAULTS = {15,  20,  21,  41,  74,  93,  102, 104,  105,  109,  129,  142,  155,
                                             162, 243, 354, 555, 678, 738, 974, 1453, 2192, 2711, 3599, 4076, 4641};

// The same of games of up to two clocks: a border of an observation cut from a widened zone
// held states entering late, on the face at 0 of a clock no guard reads (4105, 5538); an
// action enabled at the instant the observation changes, from an entry that cannot wait
// inside its own, was never waited for and counted as a poor choice (5063).
const std::vector<unsigned> FORMER_TWO_CLOCK_FAULTS = {4105, 5063, 5538};

// Games on which the solver still breaks a law, each with its reason: none of one clock
// (seeds 1 to 10,000).
const std::vector<unsigned> LAW_FAULTS = {};
// Of two clocks: none (seeds 1 to 5,900).
const std::vector<unsigned> TWO_CLOCK_LAW_FAULTS = {};

// The verdicts under partial observability against the oracle's, which plays the controller's
// commitments on the sets of states it cannot tell apart: seeing nothing, one, two and three
// observations, and all of those drawn from the locations and the clock bounds. With one
// clock, seeing those and the values of v is seeing everything: both oracles and the solver
// answer as the fully observable oracle does.
void checkObserving(const RegionGame& g, const std::vector<std::string>& pool, const std::string& name)
{
    const std::vector<std::vector<std::string>> sets = {
        {}, {pool[0]}, {pool[1], pool[2]}, {pool[3], pool[4], pool[5]}, pool};
    GameSession session;
    session.loadXmlText(g.xml());
    for (const Objective objective : {Objective::REACH, Objective::SAFETY}) {
        const std::string query =
            objective == Objective::REACH ? "control: A<> " + g.goal() : "control: A[] !" + g.goal();
        if (g.clocks == 1) {
            // Seeing every location, region and value of v is seeing everything. Without v the
            // controller of a game with one cannot tell its values apart: a move that changes
            // only v leaves it committed (seed 648 wins only by choosing afresh there).
            const std::vector<std::string> all = g.everything();
            EXPECT_EQ(g.winsObserving(objective, all), g.wins(objective))
                << "the oracles, " << observing(all) << query << ", " << name;
            EXPECT_EQ(verdict(session, observing(all) + query), expected(g.wins(objective)))
                << observing(all) << query << ", " << name << "\n"
                << g.xml();
        }
        for (const auto& seen : sets) {
            EXPECT_EQ(verdict(session, observing(seen) + query), expected(g.winsObserving(objective, seen)))
                << observing(seen) << query << ", " << name << "\n"
                << g.xml();
        }
    }
}

void checkObserving(unsigned seed, int maxClocks, Features features = {})
{
    std::mt19937 random(seed);
    const RegionGame g = RegionGame::random(random, maxClocks, features.broadcasts ? 3 : 2, features);
    std::vector<std::string> pool = g.someObservations();
    std::shuffle(pool.begin(), pool.end(), random);
    checkObserving(g, pool, "seed " + std::to_string(seed));
}

TEST(GameCheckerDifferentialTest, PartialObservationAgreesWithTheOracleOfCommitments)
{
    forSeeds(10, [](unsigned seed) {
        checkObserving(seed, 1);
        checkObserving(seed, 2);
    });
}

// The game without the edges into one location (never the initial one): nothing reaches it.
RegionGame withoutEntries(RegionGame g, int process, int location)
{
    std::vector<RegionGame::Edge> kept;
    for (const RegionGame::Edge& e : g.edges) {
        if (e.process != process || e.target != location || e.source == location) kept.push_back(e);
    }
    g.edges = kept;
    return g;
}

// Games that plain reachability settles, where no reachable state is in the goal (reachability
// and until are lost) or in the location to avoid (safety and weak until are won): the checker
// answers them without solving and keeps no strategy. Its verdicts must be the solver's alone,
// under every objective and observations drawn at random, and the oracle's of commitments
// under reachability and safety. Returns how many objectives the game settled.
int checkSettled(const RegionGame& g, std::mt19937& random, const std::string& name)
{
    GameSession session;
    session.loadXmlText(g.xml());
    GameSession alone;
    alone.loadXmlText(g.xml());
    CheckerAccess::settleByReachability(*alone.checker) = false;
    const bool goalReached = verdict(session, "E<> " + g.goal()) == "T";
    const bool avoidReached = verdict(session, "E<> " + g.avoid()) == "T";
    std::vector<std::string> pool = g.someObservations();
    std::shuffle(pool.begin(), pool.end(), random);
    const std::vector<std::vector<std::string>> sets = {{}, {pool[0]}, {pool[1], pool[2]}, pool};
    int settled = 0;
    for (const Objective objective : {Objective::REACH, Objective::SAFETY, Objective::UNTIL, Objective::WEAK}) {
        const bool avoids = objective == Objective::SAFETY || objective == Objective::WEAK;
        if (objective == Objective::WEAK ? avoidReached : goalReached) continue;
        ++settled;
        for (const auto& seen : sets) {
            const std::string query = observing(seen) + "control: " + g.formula(objective);
            const std::string where = query + ", " + name + "\n" + g.xml();
            const std::string answer = verdict(session, query);
            EXPECT_EQ(answer, expected(avoids)) << where;
            EXPECT_EQ(CheckerAccess::poStrategy(*session.checker), nullptr) << where;
            EXPECT_EQ(verdict(alone, query), answer) << "the solver alone, " << where;
            if (objective == Objective::REACH || objective == Objective::SAFETY) {
                EXPECT_EQ(expected(g.winsObserving(objective, seen)), answer) << "the oracle, " << where;
            }
        }
    }
    return settled;
}

TEST(GameCheckerDifferentialTest, GamesThatPlainReachabilitySettlesAgreeWithTheSolverAlone)
{
    int settled = 0;
    int cutGames = 0;
    forSeeds(8, [&](unsigned seed) {
        for (const bool rich : {false, true}) {
            Features features;
            features.channels = features.integers = features.urgency = rich;
            features.broadcasts = rich && seed % 2 == 1;
            std::mt19937 random(seed);
            const RegionGame g = RegionGame::random(random, 2, rich ? 3 : 2, features);
            const std::string name = "seed " + std::to_string(seed) + (rich ? " with channels and v" : "");
            settled += checkSettled(g, random, name);
            const RegionGame cut =
                withoutEntries(withoutEntries(g, g.goalProcess, g.goalLocation), g.avoidProcess, g.avoidLocation);
            settled += checkSettled(cut, random, name + " without entries");
            ++cutGames;
        }
    });
    // Every cut game is settled under all four objectives.
    EXPECT_GE(settled, 4 * cutGames);
}

// Games with urgent and committed locations, where no time passes and the edges leaving them
// are forced: every objective, and partial observability. Seed 76 answered T seeing little
// where the game is lost: where another process's urgency stops time, the opponent's move
// was taken to be forced, though its own location lets time pass.
TEST(GameCheckerDifferentialTest, UrgentLocationsAgreeWithTheRegionOracle)
{
    Features urgency;
    urgency.urgency = true;
    forSeeds(8, [&urgency](unsigned seed) {
        checkObjectives(seed, urgency);
        checkObserving(seed, 2, urgency);
    });
    checkObserving(76, 2, urgency);
}

// The only move synchronises P0 (receiving) and P1 (sending) from L0 to L1, all the
// opponent's or all the controller's; one of the two stops time at x = 2 (its invariant) or
// at once (urgent). The synchronisation was forced only where the sender stopped time (the
// random series met it at seeds 268, 746, 883 and 1104).
RegionGame forcedSynchronisation(bool onReceiver, bool urgent, bool controllable)
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.locations = {2, 2};
    g.channels = {RegionGame::Channel{}};
    g.invariant = {{{}, {}}, {{}, {}}};
    const size_t locked = onReceiver ? 0 : 1;
    if (urgent) {
        g.urgent = {{0, 0}, {0, 0}};
        g.urgent[locked][0] = RegionGame::URGENT;
    } else {
        g.invariant[locked][0].upper = 2;
    }
    g.edges = {Edge{.process = 0, .source = 0, .target = 1, .controllable = controllable, .channel = 0},
               Edge{.process = 1, .source = 0, .target = 1, .controllable = controllable, .channel = 0, .sends = true}};
    g.goalProcess = 1;
    g.goalLocation = 1;
    g.avoidProcess = 0;
    g.avoidLocation = 1;
    return g;
}

// Games of up to three processes with binary and broadcast channels, urgent or not, and an
// integer variable, with and without urgent and committed locations: every objective.
TEST(GameCheckerDifferentialTest, ChannelsAndIntegersAgreeWithTheRegionOracle)
{
    for (const bool urgent : {false, true}) {
        for (const bool onReceiver : {false, true}) {
            for (const bool controllable : {false, true}) {
                checkObjectives(forcedSynchronisation(onReceiver, urgent, controllable),
                                std::string(urgent ? "urgent " : "invariant ") + (onReceiver ? "receiver" : "sender") +
                                    (controllable ? ", the controller's" : ", the opponent's"));
            }
        }
    }
    forSeeds(15, [](unsigned seed) {
        Features features;
        features.channels = true;
        features.integers = true;
        features.urgency = seed % 2 == 0;
        checkObjectives(seed, features, 3);
    });
}

// The broadcasts of the issue reports, where a receiver whose guard holds must join and the
// sender alone may move only where every receiver it leaves out is barred. The sender-alone
// move lost the negated guards it carries when it was stepped back: a move was taken back
// into valuations where the receiver must join (wrong verdicts both ways).
std::vector<std::pair<std::string, RegionGame>> broadcastGames()
{
    using Edge = RegionGame::Edge;
    std::vector<std::pair<std::string, RegionGame>> games;
    {
        // P0 receives from x >= 1 into L1, where x <= 0 bars it: from x = 1 on the broadcast
        // is impossible, and at x = 2 the opponent is forced to the goal P1.L2; waiting wins.
        RegionGame g;
        g.locations = {2, 3};
        g.invariant = {{{}, {.clock = 0, .upper = 0}}, {{.clock = 0, .upper = 2}, {}, {}}};
        g.channels = {{.broadcast = true}};
        g.edges = {Edge{.process = 0, .source = 0, .target = 1, .guard = {.clock = 0, .lower = 1}, .channel = 0},
                   Edge{.process = 1, .source = 0, .target = 1, .channel = 0, .sends = true},
                   Edge{.process = 1, .source = 0, .target = 2, .controllable = false}};
        g.goalProcess = 1;
        g.goalLocation = 2;
        g.avoidProcess = 0;
        g.avoidLocation = 1;
        games.emplace_back("a receiver barred by its target's invariant", g);
    }
    {
        // P1 joins while x <= 0 and v <= 1, read before the updates; the opponent's broadcast
        // sets x = 0 and v = 2, which would bar P1 read after them. Every play reaches P1.L1 at
        // once.
        RegionGame g;
        g.locations = {2, 2, 3};
        g.values = 3;
        g.invariant = {{{}, {}}, {{}, {}}, {{}, {}, {}}};
        g.channels = {{.broadcast = true}};
        g.edges = {Edge{.process = 0, .source = 0, .target = 1, .channel = 0, .sends = true},
                   Edge{.process = 1,
                        .source = 0,
                        .target = 1,
                        .guard = {.clock = 0, .upper = 0},
                        .channel = 0,
                        .intGuard = RegionGame::IntGuard::AT_MOST,
                        .constant = 1},
                   Edge{.process = 2,
                        .source = 0,
                        .target = 2,
                        .resets = 1,
                        .controllable = false,
                        .channel = 0,
                        .sends = true,
                        .intUpdate = RegionGame::IntUpdate::SET,
                        .constant = 2}};
        g.goalProcess = 1;
        g.goalLocation = 1;
        g.avoidProcess = 2;
        g.avoidLocation = 1;
        games.emplace_back("a receiver's guard read on the source", g);
    }
    {
        // shared/cases/broadcast_receiver_blocked_safety.xml with one clock: P1 must send by
        // x = 1, the opponent brings it back to L0 at x <= 1, and at x = 1 P0 must join into the
        // bad L1.
        RegionGame g;
        g.locations = {3, 2};
        g.invariant = {{{}, {}, {}}, {{.clock = 0, .upper = 1}, {}}};
        g.channels = {{.broadcast = true}};
        g.edges = {Edge{.process = 0, .source = 0, .target = 1, .guard = {.clock = 0, .lower = 1}, .channel = 0},
                   Edge{.process = 1, .source = 0, .target = 1, .channel = 0, .sends = true},
                   Edge{.process = 1, .source = 1, .target = 0, .controllable = false}};
        g.goalProcess = 0;
        g.goalLocation = 1;
        g.avoidProcess = 1;
        g.avoidLocation = 1;
        games.emplace_back("broadcast_receiver_blocked_safety", g);
    }
    {
        // shared/cases/broadcast_receiver_blocked_3proc.xml: P0 may move to L1, from where it
        // must join at y >= 1 into L2 (x <= 1); P2 must join while in L0 (y <= 2), and the
        // opponent's move to the goal P2.L2 is forced at y = 2 unless the controller sends.
        RegionGame g;
        g.clocks = 2;
        g.locations = {3, 2, 3};
        g.invariant = {{{}, {}, {.clock = 0, .upper = 1}}, {{}, {}}, {{.clock = 1, .upper = 2}, {}, {}}};
        g.channels = {{.broadcast = true}};
        g.edges = {Edge{.process = 0, .source = 0, .target = 1},
                   Edge{.process = 0, .source = 1, .target = 2, .guard = {.clock = 1, .lower = 1}, .channel = 0},
                   Edge{.process = 1, .source = 0, .target = 1, .channel = 0, .sends = true},
                   Edge{.process = 2, .source = 0, .target = 1, .channel = 0},
                   Edge{.process = 2, .source = 0, .target = 2, .controllable = false}};
        g.goalProcess = 2;
        g.goalLocation = 2;
        g.avoidProcess = 0;
        g.avoidLocation = 1;
        games.emplace_back("broadcast_receiver_blocked_3proc", g);
    }
    return games;
}

// The strategy of every won game (reachability, safety, Büchi, until, weak until), saved in
// either store, keeps every play it allows inside the oracle's winning region. A play that
// reached the goal of reachability, until or weak until is over: the game is changed so that
// it stays there, and the oracle leaves the goal's states out.
void checkStrategies(const RegionGame& drawn, const std::string& name)
{
    for (const Objective objective :
         {Objective::REACH, Objective::SAFETY, Objective::BUCHI, Objective::UNTIL, Objective::WEAK}) {
        const bool overAtGoal =
            objective == Objective::REACH || objective == Objective::UNTIL || objective == Objective::WEAK;
        const RegionGame g = overAtGoal ? drawn.withAbsorbingGoal() : drawn;
        if (!g.wins(objective)) continue;
        const std::string outside = g.outsideWinning(objective);
        for (const int8_t store : {int8_t{0}, int8_t{1}}) {
            Options options;
            options.strategyStore = static_cast<StrategyStore>(store);
            GameSession session;
            session.loadXmlText(g.xml(), options);
            const std::string where =
                g.formula(objective) + ", store " + std::to_string(store) + ", " + name + "\n" + g.xml();
            ASSERT_EQ(verdict(session, "strategy S = control: " + g.formula(objective)), "T") << where;
            EXPECT_EQ(verdict(session, "E<> (" + outside + ") under S"), "F") << outside << "\n" << where;
        }
    }
}

void checkStrategies(unsigned seed, Features features, int maxProcesses)
{
    std::mt19937 random(seed);
    checkStrategies(RegionGame::random(random, 2, maxProcesses, features), "seed " + std::to_string(seed));
}

std::string regionName(const RegionGame::Region& r)
{
    std::string text = "region (";
    for (const int l : r.at) text += std::to_string(l) + " ";
    text += "v " + std::to_string(r.v) + ", x " + std::to_string(r.point[0]) + "/" + std::to_string(RegionGame::UNIT) +
            ", y " + std::to_string(r.point[1]) + "/" + std::to_string(RegionGame::UNIT) + ")";
    return text;
}

// Puts the region's discrete part into a state of the game's system.
void place(DiscreteState& state, const System& system, const RegionGame& g, const RegionGame::Region& r)
{
    for (size_t p = 0; p < g.locations.size(); ++p) {
        const Process& process = *system.layout().processes[p];
        state.setLocation(static_cast<uint32_t>(process.number), process.locations[static_cast<size_t>(r.at[p])]);
    }
    if (g.values > 0) state.setInt(0, r.v);
}

// The game's edges of a transition, sorted: a process's edges keep their order of the game's
// list in its template.
std::vector<int> gameEdges(const RegionGame& g, const Transition& transition)
{
    std::vector<int> found;
    for (Edge* const* e = transition.edges; e != nullptr && *e != nullptr; ++e) {
        const int process = (*e)->process->number;
        uint32_t place = 0;
        for (size_t k = 0; k < g.edges.size(); ++k) {
            if (g.edges[k].process != process) continue;
            if (place++ == (*e)->parts.front().number) found.push_back(static_cast<int>(k));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The cooperative strategy through its own operations, region by region over the regions a
// play under it reaches from cooperatively won regions where the play is not over (every move
// of the opponent, the controller's moves it allows, time where it lets time pass; a play
// that has lost, or met the goal, is not followed on): in each such region where the
// controller has something to choose (time passes, or it has a move) its records cover the
// region, a concrete state there gets a move or a wait
// (and no "only from winning states"), and every controllable move allowed there leads into
// the cooperative winning region.
template <class Map>
void checkCooperativePlay(zarn::RecordStrategy<Map>& strategy, System& system, const RegionGame& g, Objective objective,
                          bool overAtGoal, const std::string& where)
{
    const std::vector<RegionGame::Region> regions = g.cooperativeRegions(objective);
    const uint32_t dimension = static_cast<uint32_t>(system.layout().clocks.size());
    ASSERT_EQ(dimension, static_cast<uint32_t>(2 + g.clocks)) << where;
    const std::unique_ptr<SymbolicState, void (*)(SymbolicState*)> held(system.createInitialState(),
                                                                        [](SymbolicState* s) { s->release(); });
    SymbolicState& state = *held;
    const std::unique_ptr<ConcreteState> concrete = ConcreteState::createInitial(system);
    std::vector<char> seen(regions.size(), 0);
    std::vector<size_t> queue{0};
    seen[0] = 1;
    auto reach = [&](int target) {
        if (seen[static_cast<size_t>(target)] != 0) return;
        seen[static_cast<size_t>(target)] = 1;
        queue.push_back(static_cast<size_t>(target));
    };
    for (size_t next = 0; next < queue.size(); ++next) {
        const RegionGame::Region& r = regions[queue[next]];
        const dbm::fed_t zone = regionZone(r, g.clocks, dimension);
        place(state, system, g, r);
        if (!r.won || (overAtGoal && r.goal)) continue;
        // The moves the strategy allows at the region, and whether it has any entry there.
        std::vector<std::vector<int>> allowed;
        bool covered = false;
        dbm::fed_t within(dimension);  // the part of the region the strategy has entries for
        if (const auto* record = strategy.findRecord(state)) {
            std::vector<uint64_t> keys;
            record->winningMap.forEachEntry([&keys](uint64_t key, const dbm::fed_t&) { keys.push_back(key); });
            for (const uint64_t key : keys) {
                state.zone = zone;
                if (!strategy.restrictTransition(state, zarn::keyTransition(key))) continue;
                covered = true;
                within.addFed(state.zone);
                if (key != zarn::Strategy::WAIT) allowed.push_back(gameEdges(g, zarn::keyTransition(key)));
            }
        }
        if (r.later != RegionGame::NONE) {
            state.zone = zone;
            strategy.delay(state);
            if (state.zone.intersects(regionZone(regions[static_cast<size_t>(r.later)], g.clocks, dimension))) {
                reach(r.later);
            }
        }
        for (const RegionGame::Region::Step& move : r.moves) {
            std::vector<int> edges = move.edges;
            std::sort(edges.begin(), edges.end());
            const bool chosen = std::find(allowed.begin(), allowed.end(), edges) != allowed.end();
            if (!move.controllable || chosen) reach(move.target);
            if (move.controllable && chosen) {
                EXPECT_TRUE(regions[static_cast<size_t>(move.target)].won)
                    << "the move of edge " << edges.front() << " from " << regionName(r)
                    << " leaves the cooperative winning region, " << where;
            }
        }
        // Where time stands still and only the opponent moves, there is nothing to choose.
        if (r.later == RegionGame::NONE &&
            std::none_of(r.moves.begin(), r.moves.end(), [](const auto& move) { return move.controllable; })) {
            continue;
        }
        EXPECT_TRUE(covered) << "nothing to do in " << regionName(r) << ", " << where;

        if (!covered) continue;
        // The concrete state: the region's point, except where a clock is beyond TOP. There
        // the oracle's region leaves x - y free, and its point (that clock at TOP + 1) may be
        // one no play reaches, outside the zones the strategy was built on (seed 22: x - y <= 2
        // wherever L1 is reached, the point x = 5, y = 7/3); a valuation of the region inside
        // the strategy's entries stands for it instead. Elsewhere the point is exact, x - y on
        // an integer included, as far as doubles are: 14/6 - 8/6 is 1 + 2e-16.
        place(*concrete, system, g, r);
        double* values = concrete->getClockValues().first;
        const bool beyond = std::any_of(r.point.begin(), r.point.begin() + g.clocks,
                                        [](int value) { return value > RegionGame::TOP * RegionGame::UNIT; });
        if (beyond) {
            within.getValuation(values, dimension);
            values[1] = 0;
        }
        for (size_t c = 0; c < static_cast<size_t>(g.clocks); ++c) {
            if (!beyond) values[2 + c] = static_cast<double>(r.point[c]) / RegionGame::UNIT;
            values[1] = std::max(values[1], values[2 + c]);
        }
        double lower = 0;
        double upper = 0;
        try {
            bool moves = strategy.delayInterval(*concrete, nullptr, lower, upper);
            for (size_t p = 0; p < g.locations.size(); ++p) {
                const Process& process = *system.layout().processes[p];
                for (const auto& edge : process.outgoing[static_cast<size_t>(r.at[p])]) {
                    if (edge->controllable)
                        moves = strategy.delayInterval(*concrete, edge.get(), lower, upper) || moves;
                }
            }
            EXPECT_TRUE(moves) << "no move and no wait at the point of " << regionName(r) << ", " << where;
        } catch (const zarn::ReachedLosing& e) {
            ADD_FAILURE() << e.what() << " at the point of " << regionName(r) << ", " << where;
        }
        values[1] = 0;
    }
}

// The strategy of every cooperatively won game (reachability, until, safety, weak until),
// won only with the opponent's help or also alone, in either store, with some or all winning
// actions, played as one strategy: the moves won alone and the cooperative ones. Under it the
// goal of reachability and until is reached, and checkCooperativePlay holds. (Safety and weak
// until promise no infinite play: a time-lock where no move is forced is no loss, while E[]
// asks for a maximal path, which must take one of the moves there.) A play that reached the goal of
// reachability, until or weak until is over, as in checkStrategies. Counts the games won only
// cooperatively into cooperativeOnly.
void checkCooperativeStrategies(const RegionGame& drawn, const std::string& name, int& cooperativeOnly)
{
    for (const Objective objective : {Objective::REACH, Objective::UNTIL, Objective::SAFETY, Objective::WEAK}) {
        const bool overAtGoal = objective != Objective::SAFETY;
        const RegionGame g = overAtGoal ? drawn.withAbsorbingGoal() : drawn;
        if (!g.wins(objective, true)) continue;
        if (!g.wins(objective)) ++cooperativeOnly;
        const bool reaches = objective == Objective::REACH || objective == Objective::UNTIL;
        for (const int8_t store : {int8_t{0}, int8_t{1}}) {
            for (const int8_t generate : {int8_t{0}, int8_t{1}}) {
                Options options;
                options.strategyStore = static_cast<StrategyStore>(store);
                options.generateStrategy = static_cast<StrategyGeneration>(generate);
                GameSession session;
                session.loadXmlText(g.xml(), options);
                const std::string where = "E<> control: " + g.formula(objective) + ", store " + std::to_string(store) +
                                          ", generate " + std::to_string(generate) + ", " + name + "\n" + g.xml();
                ASSERT_EQ(verdict(session, "strategy S = E<> control: " + g.formula(objective)), "T") << where;
                if (reaches) EXPECT_EQ(verdict(session, "E<> " + g.goal() + " under S"), "T") << where;
                const auto strategy = session.checker->getStrategies().at("S");
                System& system = *session.checker->getSystem();
                if (store == 0) {
                    checkCooperativePlay(dynamic_cast<zarn::FedStrategy&>(*strategy), system, g, objective, overAtGoal,
                                         where);
                } else {
                    checkCooperativePlay(dynamic_cast<zarn::CDDStrategy&>(*strategy), system, g, objective, overAtGoal,
                                         where);
                }
            }
        }
    }
}

// The opponent leaves L0 (x <= 3) for L1, from where the controller alone reaches the goal
// L2 while x <= 1: won only with the opponent's help, and L1's move only in the result won
// alone.
RegionGame leftInTime()
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.locations = {3};
    g.invariant = {{{.clock = 0, .upper = 3}, {}, {}}};
    g.edges = {Edge{.process = 0, .source = 0, .target = 1, .controllable = false},
               Edge{.process = 0, .source = 1, .target = 2, .guard = {.clock = 0, .upper = 1}}};
    g.goalLocation = 2;
    g.avoidLocation = 1;
    return g;
}

// Seeds whose cooperative strategies, played, once had nothing to do where they had won
// alone (and so never reached the goal under the strategy), or at a point whose x - y is an
// integer only up to rounding (20, 22, 56), checked in every run.
const std::vector<unsigned> FORMER_COOPERATIVE_FAULTS = {20, 22, 56};

TEST(GameCheckerDifferentialTest, CooperativeStrategiesPlayTheirMovesWonAloneToo)
{
    int cooperativeOnly = 0;
    checkCooperativeStrategies(leftInTime(), "left in time", cooperativeOnly);
    auto check = [&cooperativeOnly](unsigned seed) {
        Features features;
        std::mt19937 plain(seed);
        checkCooperativeStrategies(RegionGame::random(plain, 2, 2, features), "seed " + std::to_string(seed),
                                   cooperativeOnly);
        features.channels = features.integers = features.urgency = features.broadcasts = true;
        std::mt19937 rich(seed);
        checkCooperativeStrategies(RegionGame::random(rich, 2, 3, features),
                                   "seed " + std::to_string(seed) + ", every feature", cooperativeOnly);
    };
    forSeeds(2, check);
    for (const unsigned seed : FORMER_COOPERATIVE_FAULTS) check(seed);
    EXPECT_GT(cooperativeOnly, 0) << "no game was won only cooperatively";
}

// Games whose strategies once led out of the winning region. From x >= 3 the opponent may
// loop in L0 for ever: the move to the goal was recorded over the whole of L0, losing states
// included, and waiting went on into them.
RegionGame loopingOpponent()
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.locations = {2};
    g.invariant = {{{}, {}}};
    // The loop first: its covered successor is linked before the goal's, which the backward
    // step then meets first.
    g.edges = {Edge{.process = 0, .source = 0, .target = 0, .guard = {.clock = 0, .lower = 3}, .controllable = false},
               Edge{.process = 0, .source = 0, .target = 1}};
    g.goalLocation = 1;
    return g;
}

// L0 must be left by x = 2 to L1, from where the controller returns in time; at x = 3 in L1
// the opponent reaches the bad L2. Waiting in L1 was cut only for valuations inside the
// strategy's region, and the symbolic search added valuations outside it (y apart from x).
RegionGame lateReturn()
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.clocks = 2;
    g.locations = {3};
    g.invariant = {{{.clock = 0, .upper = 2}, {}, {}}};
    g.edges = {Edge{.process = 0, .source = 0, .target = 1, .controllable = false},
               Edge{.process = 0, .source = 1, .target = 0, .guard = {.clock = 1, .lower = 3}},
               Edge{.process = 0, .source = 1, .target = 0},
               Edge{.process = 0, .source = 1, .target = 2, .guard = {.clock = 0, .lower = 3}, .controllable = false}};
    g.goalLocation = 2;
    return g;
}

// The reported games with the verdicts derived by hand (the oracle must give them too), every
// objective against the oracle, the strategies of the won ones, and the optimal times.
TEST(GameCheckerDifferentialTest, BroadcastsTakeEveryReceiverThatMustJoin)
{
    const std::vector<std::pair<bool, std::string>> right = {
        {true, "control_t*: A<> P1.L2"}, {true, "control_t*: A<> P1.L1"}, {false, ""}, {true, "control_t*: A<> P2.L2"}};
    const std::vector<Objective> objective = {Objective::REACH, Objective::REACH, Objective::SAFETY, Objective::REACH};
    // The optimal times: 2 (waiting for the forced move), 0, -, 2.
    const std::vector<int> time = {2, 0, -1, 2};
    const auto games = broadcastGames();
    for (size_t k = 0; k < games.size(); ++k) {
        const auto& [name, g] = games[k];
        ASSERT_EQ(g.wins(objective[k]), right[k].first) << "the oracle, " << name;
        checkObjectives(g, name);
        checkStrategies(g, name);
        if (time[k] < 0) continue;
        GameSession session;
        session.loadXmlText(g.xml());
        EXPECT_EQ(verdict(session, right[k].second), "T") << name;
        EXPECT_EQ(CheckerAccess::optimalTime(*session.checker), time[k]) << name;
    }
}

// A broadcast forced at a time-lock under partial observation: a controller committed to
// another action, or to waiting, still meets it, and a receiver whose guard holds there joins.
// The broadcast successor filter holds a move until the end of its batch: the forced move
// replayed under each commitment was lost, and waiting at the lock looked safe (the long
// series found it at seeds 192 and 689). P0 may send only at x = 1, where its invariant
// forces it, and P1 joins from x >= 1 into the bad L1: never safe. With P1's guard x >= 2 P0
// sends alone there: safe. The same with the opponent sending; and with P0 urgent and P1
// committed, where the broadcast happens at once and P1's guard x <= 2 holds.
TEST(GameCheckerDifferentialTest, ABroadcastForcedAtATimeLockHappensUnderEveryCommitment)
{
    using Edge = RegionGame::Edge;
    struct Case
    {
        const char* name;
        RegionGame::Bound guard;  // P1's
        bool controllable;        // P0's send
        bool urgent;              // P0 urgent and P1 committed, else P0's invariant x <= 1
        bool safe;
    };
    const Case cases[] = {
        {"forced at P0's invariant", {.clock = 0, .lower = 1}, true, false, false},
        {"the receiver's guard fails at the lock", {.clock = 0, .lower = 2}, true, false, true},
        {"the opponent's broadcast", {.clock = 0, .lower = 1}, false, false, false},
        {"urgent sender, committed receiver", {.clock = 0, .upper = 2}, true, true, false},
    };
    for (const Case& c : cases) {
        RegionGame g;
        g.locations = {2, 2};
        g.invariant = {{{}, {}}, {{}, {}}};
        if (c.urgent) {
            g.urgent = {{RegionGame::URGENT, 0}, {RegionGame::COMMITTED, 0}};
        } else {
            g.invariant[0][0].upper = 1;
        }
        g.channels = {{.broadcast = true}};
        g.edges = {Edge{.process = 0,
                        .source = 0,
                        .target = 1,
                        .guard = c.urgent ? RegionGame::Bound{} : RegionGame::Bound{.clock = 0, .lower = 1},
                        .controllable = c.controllable,
                        .channel = 0,
                        .sends = true},
                   Edge{.process = 1, .source = 0, .target = 1, .guard = c.guard, .channel = 0}};
        g.goalProcess = 1;
        g.goalLocation = 1;
        g.avoidProcess = 0;
        g.avoidLocation = 1;
        ASSERT_EQ(g.wins(Objective::SAFETY), c.safe) << "the oracle, " << c.name;
        ASSERT_EQ(g.winsObserving(Objective::SAFETY, {}), c.safe) << "the oracle seeing nothing, " << c.name;
        checkObserving(g, g.someObservations(), c.name);
    }
}

// A broadcast that is the opponent's while a receiver must join and the controller's once it
// may not (the long series found it at seed 4305). P0 must leave L0 by x = 3, to the bad L2
// (from x >= 2 while v <= 1) or by sending c0 while v == 0 (x = 0, v + 1); P1 joins from x <= 1
// (v + 1), an edge of the opponent. Up to x = 1 the send is the opponent's; the controller
// sends alone only after x = 1, which leaves v = 1 and the bad move forced at x = 3 again;
// waiting to x = 3 forces the same choice. Lost, however much the controller sees. Seeing
// x >= 1, the controller committed to the send at x = 1 waits for an action enabled only
// strictly later, and that waiting was lost: the commitment seemed to lead only to the
// opponent's piece at x = 1 (v = 2, safe), and the game looked won.
TEST(GameCheckerDifferentialTest, ABroadcastTheOpponentsWhileAReceiverMustJoinIsNotTheControllers)
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.values = 3;
    g.locations = {3, 2};
    g.invariant = {{{.clock = 0, .upper = 3}, {}, {}}, {{.clock = 0, .upper = 3}, {}}};
    g.channels = {{.broadcast = true}};
    g.edges = {Edge{.process = 0,
                    .source = 0,
                    .target = 2,
                    .guard = {.clock = 0, .lower = 2},
                    .intGuard = RegionGame::IntGuard::AT_MOST,
                    .constant = 1},
               Edge{.process = 0,
                    .source = 0,
                    .target = 0,
                    .resets = 1,
                    .channel = 0,
                    .sends = true,
                    .intGuard = RegionGame::IntGuard::EQUAL,
                    .intUpdate = RegionGame::IntUpdate::INCREMENT},
               Edge{.process = 1,
                    .source = 0,
                    .target = 1,
                    .guard = {.clock = 0, .upper = 1},
                    .controllable = false,
                    .channel = 0,
                    .intUpdate = RegionGame::IntUpdate::INCREMENT}};
    g.goalProcess = 0;
    g.goalLocation = 2;
    ASSERT_FALSE(g.wins(Objective::SAFETY)) << "the oracle";
    GameSession session;
    session.loadXmlText(g.xml());
    const std::vector<std::vector<std::string>> sets = {{},         {"v == 0"},           {"x >= 1"},
                                                        {"x >= 2"}, {"x >= 1", "v == 0"}, g.everything()};
    for (const auto& seen : sets) {
        ASSERT_FALSE(g.winsObserving(Objective::SAFETY, seen)) << "the oracle, " << observing(seen);
        EXPECT_EQ(verdict(session, observing(seen) + "control: A[] !P0.L2"), "F") << observing(seen);
    }
    checkObserving(g, g.someObservations(), "the reduced seed 4305");
}

// Waiting for a broadcast under partial observation: the action is enabled where the sender's
// guard holds, whether or not a receiver's does. P0 may send from x >= 1 into the goal, P1
// joins only from x >= 2, and at x = 2 the opponent may take P0 to L2. Committed to sending
// from the start the controller sends alone at x = 1 and wins, seeing anything; the
// receiver's guard was taken for the sender's, as if the action waited for x = 2.
TEST(GameCheckerDifferentialTest, ABroadcastWaitedForIsTakenWhereTheSenderAloneMayMove)
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.locations = {3, 2};
    g.invariant = {{{}, {}, {}}, {{}, {}}};
    g.channels = {{.broadcast = true}};
    g.edges = {
        Edge{.process = 0, .source = 0, .target = 1, .guard = {.clock = 0, .lower = 1}, .channel = 0, .sends = true},
        Edge{.process = 0, .source = 0, .target = 2, .guard = {.clock = 0, .lower = 2}, .controllable = false},
        Edge{.process = 1, .source = 0, .target = 1, .guard = {.clock = 0, .lower = 2}, .channel = 0}};
    g.goalProcess = 0;
    g.goalLocation = 1;
    g.avoidProcess = 1;
    g.avoidLocation = 1;
    ASSERT_TRUE(g.winsObserving(Objective::REACH, {})) << "the oracle";
    checkObserving(g, g.someObservations(), "a receiver joining late");
}

// Random games with a broadcast channel whose receivers' clock guards decide who must join,
// whose target invariants may bar them and whose senders' updates change what the guards
// read, with committed and urgent locations on every other seed: every objective, the
// strategies of the won ones, and partial observability.
void checkGuardedBroadcasts(unsigned seed)
{
    Features features;
    features.channels = seed % 3 == 0;
    features.integers = true;
    features.broadcasts = true;
    features.urgency = seed % 2 == 0;
    checkObjectives(seed, features, 3);
    checkStrategies(seed, features, 3);
    checkObserving(seed, 2, features);
}

// Games of the long series on which these once failed, checked in every run: a broadcast
// forced at a time-lock lost under partial observation, waiting there taken for safe (192: P0
// urgent and P2 committed; 689: at P0's and P2's invariants); the oracles disagreed where
// the controller does not see v (648); and a send the controller may make alone only after
// x = 1, from a set entered at x = 1, was not waited for (4305, reduced in
// ABroadcastTheOpponentsWhileAReceiverMustJoinIsNotTheControllers).
const std::vector<unsigned> FORMER_BROADCAST_FAULTS = {192, 648, 689, 4305};

// Games on which the solver still fails, each with its reason (seeds 1 to 9,000): none.
const std::vector<unsigned> BROADCAST_FAULTS = {};

TEST(GameCheckerDifferentialTest, GuardedBroadcastsAgreeWithTheRegionOracle)
{
    forSeeds(8, [](unsigned seed) {
        if (std::find(BROADCAST_FAULTS.begin(), BROADCAST_FAULTS.end(), seed) == BROADCAST_FAULTS.end()) {
            checkGuardedBroadcasts(seed);
        }
    });
    for (const unsigned seed : FORMER_BROADCAST_FAULTS) checkGuardedBroadcasts(seed);
}

TEST(GameCheckerDifferentialTest, DISABLED_GuardedBroadcastsOnKnownFaults)
{
    for (const unsigned seed : BROADCAST_FAULTS) checkGuardedBroadcasts(seed);
}

// The environment's P0 enters L1 (x >= 3) once x >= 3, and time is not bounded: the
// controller cannot keep P0 out of L1. Its one move takes P1 into L2, entered only at y >= 1
// (the lower bound applies on entry, before any delay), where the opponent loops. The face
// y = 1 of that lower bound was taken for a time-lock that forced the loop, so waiting there
// counted as safe, and the controller won from entering L2 at y = 1 (wrong T).
RegionGame lowerBoundTarget()
{
    using Edge = RegionGame::Edge;
    RegionGame g;
    g.clocks = 2;
    g.locations = {2, 3};
    g.invariant = {{{}, {.clock = 0, .lower = 3}}, {{}, {}, {.clock = 1, .lower = 1}}};
    g.edges = {Edge{.process = 0, .source = 0, .target = 1, .controllable = false},
               Edge{.process = 1, .source = 0, .target = 2},
               Edge{.process = 1, .source = 2, .target = 2, .controllable = false}};
    g.goalProcess = 0;
    g.goalLocation = 1;
    g.avoidProcess = 1;
    g.avoidLocation = 1;
    return g;
}

// Random games whose locations may be entered only at a lower bound (alone or under an upper
// one), on targets of both sides' edges, with clock copies, and urgent and committed locations
// on every other seed: every objective, and the strategies of the won ones, whose plays under
// "E<> ... under S" stay inside the oracle's winning region.
void checkLowerBounds(unsigned seed)
{
    Features features;
    features.urgency = seed % 2 == 0;
    features.lowerBounds = true;
    features.copies = true;
    checkObjectives(seed, features, 3);
    checkStrategies(seed, features, 3);
}

TEST(GameCheckerDifferentialTest, LowerBoundInvariantsAgreeWithTheRegionOracle)
{
    const RegionGame target = lowerBoundTarget();
    ASSERT_FALSE(target.wins(Objective::SAFETY));
    checkObjectives(target, "lower bound on a target");
    checkStrategies(target, "lower bound on a target");
    forSeeds(10, checkLowerBounds);
}

TEST(GameCheckerDifferentialTest, StrategiesKeepPlaysInTheOraclesWinningRegion)
{
    checkStrategies(loopingOpponent(), "looping opponent");
    checkStrategies(lateReturn(), "late return");
    forSeeds(12, [](unsigned seed) {
        Features features;
        checkStrategies(seed, features, 2);
        features.channels = features.integers = features.urgency = true;
        checkStrategies(seed, features, 3);
    });
}

// Wrong F the laws cannot see, seeing nothing: a move forced at a time-lock ended no waiting
// (20: committed to a0, the forced a1 at x = 2 and a2 at x = 3 lead on to the goal), and the
// edges of a process whose invariant does not stop time were taken to be forced too (67: a0
// of P0 at P1's time-lock, into a location where the opponent loops for ever).
TEST(GameCheckerDifferentialTest, PartialObservationAgreesWithTheOracleOnFormerFaults)
{
    for (const unsigned seed : {20u, 67u}) {
        checkObserving(seed, 1);
        checkObserving(seed, 2);
    }
}

bool listed(const std::vector<unsigned>& seeds, unsigned seed)
{
    return std::find(seeds.begin(), seeds.end(), seed) != seeds.end();
}

// The short run checks the games of seeds 1 to 12, a long one (TOLMAR_GAME_SEEDS) every seed
// of its range, the known faults left out; DISABLED_PartialObservationLawsOnKnownFaults shows
// those.
TEST(GameCheckerDifferentialTest, PartialObservationLaws)
{
    forSeeds(12, [](unsigned seed) {
        if (!listed(LAW_FAULTS, seed)) checkObservations(seed);
    });
}

TEST(GameCheckerDifferentialTest, PartialObservationLawsWithTwoClocks)
{
    forSeeds(6, [](unsigned seed) {
        if (!listed(TWO_CLOCK_LAW_FAULTS, seed)) checkObservations(seed, 2);
    });
}

TEST(GameCheckerDifferentialTest, PartialObservationLawsOnFormerFaults)
{
    for (const unsigned seed : FORMER_FAULTS) checkObservations(seed);
    for (const unsigned seed : FORMER_TWO_CLOCK_FAULTS) checkObservations(seed, 2);
}

TEST(GameCheckerDifferentialTest, DISABLED_PartialObservationLawsOnKnownFaults)
{
    for (const unsigned seed : LAW_FAULTS) checkObservations(seed);
    for (const unsigned seed : TWO_CLOCK_LAW_FAULTS) checkObservations(seed, 2);
}

}  // namespace
