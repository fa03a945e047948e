// Law 6 between the engines (engine_laws.h): a strategy that wins a safety game is played by
// the statistical engine, in both stores, on the random networks as games (with the shapes
// plays got wrong), with a process added whose game is decided at a bound, and on the
// networks with lower-bound invariants.
#include "server/tests/engine_laws.h"
#include "server/tests/engine_laws_play.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

namespace engine_laws {
namespace {

// Networks 1 to STRATEGIES_RUN for the strategies of won games (each solved and played in
// both stores): scripts/engine-laws runs the long series.
constexpr unsigned STRATEGIES_RUN = 10;
// Networks 1 to DECIDED_AT_A_BOUND_RUN for the games decided at a bound (each variant solved
// and played in both stores costs about 30 s under the sanitizers).
constexpr unsigned DECIDED_AT_A_BOUND_RUN = 3;

// The network with shapes that strategies' plays got wrong, each with even odds, drawn from
// the seed apart from the network's own draws: a channel made urgent (its edges then take no
// clock guard), so that an output enabled at once stops time; a sender on a channel that is
// not urgent whose location is made urgent, beside a receiver with a clock guard, so that the
// output is one transition where the receiver joins and another where it does not; and a
// self-loop out of a location whose invariant bounds a clock, guarded from below on that
// clock and resetting it, so that the move's window ends where the invariant does and is met
// there in floating point. L0 stays as it is (the runs' form makes it a plain location).
RandomNetwork withGameShapes(unsigned seed, RandomNetwork network)
{
    std::mt19937 random(seed * 104729u + 7u);
    const auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    const auto even = [&random] { return random() % 2 == 0; };
    if (even() && !network.channels.empty()) {
        const auto c = static_cast<int>(pick(network.channels.size()));
        network.channels[static_cast<size_t>(c)].urgent = true;
        for (RandomNetwork::Process& process : network.processes) {
            for (RandomNetwork::Edge& edge : process.edges) {
                if (edge.channel == c) edge.guard.clear();
            }
        }
    }
    if (even()) {
        std::vector<std::pair<size_t, size_t>> senders;  // process, edge
        for (size_t p = 0; p < network.processes.size(); ++p) {
            const RandomNetwork::Process& process = network.processes[p];
            for (size_t e = 0; e < process.edges.size(); ++e) {
                const RandomNetwork::Edge& edge = process.edges[e];
                if (edge.send && edge.channel >= 0 && edge.source != 0 &&
                    !network.channels[static_cast<size_t>(edge.channel)].urgent) {
                    senders.emplace_back(p, e);
                }
            }
        }
        if (!senders.empty()) {
            const auto [p, e] = senders[pick(senders.size())];
            const RandomNetwork::Edge sender = network.processes[p].edges[e];
            network.processes[p].locations[static_cast<size_t>(sender.source)].kind = RandomNetwork::Kind::URGENT;
            for (size_t q = 0; q < network.processes.size(); ++q) {
                for (RandomNetwork::Edge& edge : network.processes[q].edges) {
                    if (q != p && !edge.send && edge.channel == sender.channel && edge.guard.empty()) {
                        edge.guard.push_back({static_cast<int>(pick(network.clockNames.size())),
                                              RandomNetwork::Op::LESS, 1 + static_cast<int>(pick(RandomNetwork::K))});
                    }
                }
            }
        }
    }
    if (even()) {
        std::vector<std::pair<size_t, size_t>> bounded;  // process, location
        for (size_t p = 0; p < network.processes.size(); ++p) {
            const RandomNetwork::Process& process = network.processes[p];
            for (size_t l = 1; l < process.locations.size(); ++l) {
                if (process.locations[l].kind == RandomNetwork::Kind::NORMAL &&
                    !process.locations[l].invariant.empty()) {
                    bounded.emplace_back(p, l);
                }
            }
        }
        if (!bounded.empty()) {
            const auto [p, l] = bounded[pick(bounded.size())];
            const RandomNetwork::ClockBound end = network.processes[p].locations[l].invariant.front();
            RandomNetwork::Edge loop;
            loop.source = loop.target = static_cast<int>(l);
            loop.guard.push_back({end.clock, RandomNetwork::Op::AT_LEAST,
                                  static_cast<int>(pick(static_cast<size_t>(end.constant) + 1))});
            loop.clockSets.push_back({end.clock, 0});
            network.processes[p].edges.push_back(loop);
        }
    }
    return network;
}

// The network with a process T added whose game is decided at a bound, on clocks c0 and c1 of
// the network (one clock: both the same): T waits in L0 (c0 <= 2) and the controller resets c0
// by its loop. Touching (trivial false): the opponent moves to Bad (1 <= c1 <= 3) at c0 >= 2,
// so the winning region c0 < 2 meets c1 > 3 at the losing point c0 = 2, c1 = 3, which runs
// along c1 - c0 = 1 pass through. Trivial: Bad has no way in and every state wins; the loop
// needs c0 >= 2, beside a process U that loops at will by its rate, so that a play must not
// shrink U's delays towards T's move at the bound.
RandomNetwork withDecisionAtABound(unsigned seed, RandomNetwork network, bool trivial)
{
    std::mt19937 random(seed * 7877u + 3u);
    const auto clocks = static_cast<int>(network.clockNames.size());
    const int c0 = static_cast<int>(random() % static_cast<unsigned>(clocks));
    const int c1 = clocks > 1 ? (c0 + 1 + static_cast<int>(random() % static_cast<unsigned>(clocks - 1))) % clocks : c0;
    using Op = RandomNetwork::Op;
    RandomNetwork::Process t;
    t.name = "T";
    t.locations.resize(2);
    t.locations[0].invariant = {{c0, Op::AT_MOST, 2}};
    t.locations[1].invariant = {{c1, Op::AT_LEAST, 1}, {c1, Op::AT_MOST, 3}};
    RandomNetwork::Edge loop;
    loop.clockSets = {{c0, 0}};
    if (trivial) loop.guard = {{c0, Op::AT_LEAST, 2}};
    t.edges.push_back(loop);
    if (!trivial) {
        RandomNetwork::Edge lose;
        lose.target = 1;
        lose.guard = {{c0, Op::AT_LEAST, 2}};
        lose.controllable = false;
        t.edges.push_back(lose);
    } else {
        RandomNetwork::Process u;
        u.name = "U";
        u.locations.resize(1);
        u.edges.emplace_back();
        network.processes.push_back(u);
    }
    network.processes.push_back(t);
    return network;
}

// Law 6 on the game of T added to the network (withDecisionAtABound): avoid T.Bad.
std::vector<Violation> checkDecisionAtABound(unsigned seed, const RandomNetwork& drawn, bool trivial)
{
    if (drawn.spawns) return {};
    const RandomNetwork network = withDecisionAtABound(seed, asGame(seed, drawn), trivial);
    Game game;
    game.xml = network.xml(RUNS);
    game.bad = "T.L1";
    return playInBothStores(seed, game, network);
}

std::vector<Violation> checkStrategies(unsigned seed, const RandomNetwork& drawn, bool explored = false)
{
    // Games take neither spawned processes nor, in runs, priorities.
    if (drawn.spawns) return {};
    const RandomNetwork network = asGame(seed, withGameShapes(seed, drawn));
    Game game;
    game.xml = network.xml(RUNS);
    Session symbolic(game.xml);
    if (!symbolic.loaded()) {
        Violation v;
        v.law = 6;
        v.what = "the game does not load: " + symbolic.errors;
        return {v};
    }
    // What the strategy must avoid, drawn from the seed; and another location, which runs
    // under it may reach, as the goal of learning under it.
    const std::vector<std::string> reached = reachedLocations(network, symbolic);
    if (reached.empty()) return {};
    game.bad = reached[(seed * 31u) % reached.size()];
    const std::string other = reached[(seed * 17u + 1u) % reached.size()];
    if (other != game.bad) game.learnGoal = other;
    game.explored = explored;
    return playInBothStores(seed, game, network);
}

TEST(EngineLaws, WonStrategiesArePlayedAndAvoidWhatTheyAvoid)
{
    checkLaw(
        6, STRATEGIES_RUN, [](unsigned seed, const RandomNetwork& network) { return checkStrategies(seed, network); },
        [](const RandomNetwork& network) { return network.xml(RUNS); });
    printStrategyCoverage();
}

// Law 6 on games decided at a bound: winning regions that touch at a losing point, and games
// won trivially (what S avoids has no way in), beside the network's own processes.
TEST(EngineLaws, WonStrategiesWhereRegionsTouchOrEveryStateWins)
{
    for (const bool trivial : {false, true}) {
        checkLaw(
            6, DECIDED_AT_A_BOUND_RUN,
            [trivial](unsigned seed, const RandomNetwork& network) {
                return checkDecisionAtABound(seed, network, trivial);
            },
            [trivial](const RandomNetwork& network) { return withDecisionAtABound(1, network, trivial).xml(RUNS); });
    }
    printStrategyCoverage();
}

// Law 6 on the networks with lower-bound invariants (lowerBoundNetworkOfSeed): the solver's
// strategy must answer for every state the forward exploration reaches, however the lower
// bounds cut it.
TEST(EngineLaws, WonStrategiesUnderLowerBoundInvariantsAvoidWhatTheyAvoid)
{
    checkLaw(
        6, STRATEGIES_RUN,
        [](unsigned seed, const RandomNetwork& network) { return checkStrategies(seed, network, true); },
        [](const RandomNetwork& network) { return network.xml(RUNS); }, lowerBoundNetworkOfSeed);
    printStrategyCoverage();
}

}  // namespace
}  // namespace engine_laws
