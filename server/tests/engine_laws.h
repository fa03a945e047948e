// Laws that hold between the engines, on small random networks (tests/support/random_network.h),
// checked through the engine session's back ends as a client's requests reach them (states,
// transitions and replies pass through their JSON forms):
// 1. every transition the concrete simulator offers, sent back with a delay from its ranges
//    (each end and the middle, and where a clock comes within 5e-10 of an integer), and the
//    largest delay the state allows sent back alone, is
//    accepted and lands in a state that the symbolic checker reaches: "E<>" of its locations,
//    variables, the clocks' integer parts and the order of their fractional parts; where it
//    then offers nothing at all, that state is a deadlock the symbolic checker reaches too;
// 2. a location that "E<>" answers F for, on the model with strict bounds made non-strict
//    (statistical runs reach a strict bound within 1e-9 by design) and every channel a
//    broadcast one (runs take no other), is never reached by a statistical run, a simulate
//    trajectory or randomized exploration; and a run that stops at a time-lock or Zeno error
//    stops in a state the symbolic checker reaches;
// 3. "sup" bounds every value a simulate trajectory of that model shows;
// 4. laws 2 and 3 hold on the networks rewritten with every update made through functions with
//    reference parameters and a clock that one process's location stops (x' == 0), so that
//    steps change what other processes' bounds read without writing it themselves;
// 5. law 1 holds from an initial state whose global time is 2.5e8 (which no bound reads).
// 6. a strategy that wins a safety game ("control: A[] !bad", the network's edges split at
//    random between controller and opponent, or a process T added whose game is decided at a
//    bound: winning regions that touch at a losing point, or a game every state wins beside a
//    loop, in both strategy stores, store 1 stopping as Zeno behaviour nowhere store 0 plays
//    clean) is played by the
//    statistical engine: no run or simulate trajectory under it reaches bad, and a run stops
//    only at a time-lock or Zeno behaviour (by which a strategy may win) in a state the
//    symbolic checker reaches, or at an invariant that a transition of the environment
//    breaks (runs fire what the race chooses and stop there, with a strategy or without; the
//    solver counts such a transition as none); on hand-written games whose strategies cannot
//    win so, a time-lock only where the symbolic checker finds a deadlock. Played again, no
//    run stops at a time-lock where the strategy offers a move, nor as Zeno behaviour of the
//    strategy's own moves where its winning region and the model (no committed or urgent
//    location, no urgent synchronisation enabled) let time pass. Learning under it (the goal
//    another location the checker reaches, or bad, which no learning run may then reach)
//    stops at a time-lock only where the strategy offers no move, as Zeno behaviour only
//    where it lets no time pass or the environment may move, and at a broken invariant only
//    where the environment broke it. Judged by the strategy's zone form (what it allows a
//    zone to take), no run stops at a time-lock where the strategy allows a move the model
//    can take now, nor loops without time where the model lets none pass beside such a move
//    that the play never proposes; and every state a run under the strategy passes through,
//    its clocks read as the model and the strategy read them, lies in a region that
//    "E<> ... under S" reaches (runs let no time pass where the model lets none, and take no
//    move the strategy refuses). The games carry shapes plays got
//    wrong (withGameShapes): urgent outputs, guarded receivers of an urgent location's
//    output, loops whose window ends at an invariant's bound.
//    Law 6 holds too on the networks with lower-bound invariants (met on entry) and clock
//    copies added (RandomNetwork::withLowerBoundsAndCopies).
// 7. law 1 holds along walks that go on from the finish of an offered range (or the largest
//    delay) at every step, on the network and on it with every clock constant times 1e6.
// 8. on networks whose processes meet the ends of their invariants together (ties at one
//    bound, edges that open only past it or close before it: RandomNetwork::tiedAtBounds),
//    laws 2 and 3 hold, and a run stops at a time-lock only in a state where the symbolic
//    checker finds a deadlock: there nothing but the invariants stops time.
// 9. on the games with lower-bound invariants (RandomNetwork::withLowerBoundsAndCopies: targets
//    of the controller's and the opponent's edges that bound a clock from below), learning
//    without a strategy to follow, to reach a location that plain runs reach, stops at a
//    time-lock only where the symbolic checker finds a deadlock (where the model offers a
//    move, a learner has one to take), and finds a strategy whose runs reach that location
//    (where half of the plain runs reach it; a rarer goal the short training may miss): a
//    move the learner dropped because its target's bound was not met yet is a way to the
//    goal it never offers. (Learning under a won game's strategy on these games is law 6's.)
// A model that spawns is asked of the symbolic checker in its static form (D a process that
// waits in Idle until the spawn wakes it).
//
// KNOWN_FAULTS lists the faults that the laws find today and that are being mended, each with
// a repro network (the smallest, written by hand, where one was found): a violation it
// matches is counted, not failed. Every run checks each repro too, and fails once a repro no
// longer shows its fault, so that the entry is taken out when the fault is mended; MENDED
// keeps the networks of the faults mended since, on which every run checks that the law holds.
//
// TOLMAR_LAW_SEEDS sets how many networks each law draws and TOLMAR_LAW_FIRST_SEED the first
// seed; scripts/engine-laws runs a long series. TOLMAR_LAW_TRACE prints every query asked.
//
// This header holds what the laws share (engine_laws.cpp defines it): what a client sees of a
// concrete state, the region question to the symbolic checker, violations, and checkLaw with
// the known faults and the networks of the faults mended. engine_laws_play.h plays a won
// game's strategy (law 6 and the hand-written games); each law's test is a file of its own:
// engine_laws_offers_test.cpp (laws 1, 5, 7), engine_laws_runs_test.cpp (2, 3, 4, 8),
// engine_laws_strategies_test.cpp (6), engine_laws_learning_test.cpp (9) and
// engine_laws_games_test.cpp (the hand-written games).
#pragma once

#include "model/concrete_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "server/tests/concrete_json_testing.h"
#include "server/tests/law_session.h"
#include "tests/support/random_network.h"

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine_laws {

using law_session::Answer;
using law_session::numberFrom;
using law_session::Session;
using law_session::supValues;
using tolmar_test::RandomNetwork;

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// --- what a client sees of a concrete state ------------------------------------------------

using concrete_json_testing::written;

// The transition's JSON array.
std::string written(const Transition& transition);

std::string number(double value);

// "P0.L1->L2 a!" for every edge.
std::string describe(const System& system, const Transition& transition);

// The locations, variables and clock values of a state, by the names a query gives them
// (a spawned instance's as if it were the static process D).
struct Valuation
{
    std::vector<std::string> locations;  // "P0.L1"
    std::vector<std::pair<std::string, int>> ints;
    std::vector<std::pair<std::string, double>> clocks;
};

Valuation valuation(const RandomNetwork& network, const System& system, const ConcreteState& state);

// The valuation of a state as an error text prints it ("( P0.L0 P1.L1 ) n=0 #t(0)=0 x=0.5"),
// the names the network knows only.
Valuation printedValuation(const RandomNetwork& network, const std::string& text);

// The symbolic question whether the region of the valuation is reachable: every location and
// variable, every clock's integer part (or beyond the largest constant) and the order of the
// fractional parts of the clocks not beyond it; top: the largest constant of the model.
std::string regionQuery(const Valuation& v, long top = RandomNetwork::TOP);

// Whether the symbolic checker may reach the region: T, or M (found by an over-approximation,
// as a region that names clock differences may be); only F rules it out.
bool reachable(Session& symbolic, const std::string& region, std::map<std::string, bool>& known);

// --- violations and the networks the laws draw ------------------------------------------------

struct Violation
{
    enum Kind {
        REFUSED,      // an offered step is refused
        UNREACHED,    // an offered step lands where the symbolic checker never is
        STUCK,        // nothing is offered where the symbolic checker sees a move
        RUN_REACHED,  // a run, trajectory or exploration reaches a location never reached
        ABOVE_SUP,    // a trajectory shows a value above its sup
        ANSWER,       // a query answers what it may not (an error, no answer in time)
    };
    int law = 0;
    Kind kind = ANSWER;
    std::string what;
    std::string refusal;     // REFUSED: the error's text
    char letter = '?';       // ANSWER: the status letter
    std::string query;       // ANSWER: the query asked
    double delay = 0;        // law 1: the delay sent back
    double limit = 0;        // law 1: the largest delay the state it was sent from allows ("lim")
    bool nearBound = false;  // law 1: a clock ends the delay within 2e-9 below an integer
    bool drift = false;      // law 1: a clock lands within 2e-9 of where the delay took it, not on it
    bool committed = false;  // law 1: the state landed in has a process in a committed location
    bool spawned = false;    // law 1: an edge of a spawned instance was taken
};

// The random network the laws draw for seed.
RandomNetwork networkOfSeed(unsigned seed);

// The network tied at its invariants' ends that law 8 draws for seed.
RandomNetwork tiedNetworkOfSeed(unsigned seed);

// The network of seed with lower-bound invariants (met on entry, before any delay) on some
// locations, where edges of both sides enter, beside their upper bounds, urgency and clocks
// copied into others (laws 6 and 9).
RandomNetwork lowerBoundNetworkOfSeed(unsigned seed);

// Checks a law on the networks of the run, on the known faults' repros and on the networks of
// the faults mended: fails on every violation that is no known fault, counts the others, and
// fails for a known fault whose repro no longer shows it.
void checkLaw(int test, unsigned shortRunLength,
              const std::function<std::vector<Violation>(unsigned seed, const RandomNetwork&)>& law,
              const std::function<std::string(const RandomNetwork&)>& xml,
              const std::function<RandomNetwork(unsigned seed)>& draw = networkOfSeed);

// The form statistical runs and simulations follow (its static twin for the symbolic checker
// when it spawns), and the one randomized exploration follows.
inline const RandomNetwork::Form RUNS{.nonStrict = true, .broadcastOnly = true, .escapes = true, .priorities = false};
inline const RandomNetwork::Form RUNS_STATIC{
    .nonStrict = true, .staticSpawn = true, .broadcastOnly = true, .escapes = true, .priorities = false};
inline const RandomNetwork::Form EXPLORED{.nonStrict = true};

}  // namespace engine_laws
