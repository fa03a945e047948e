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
#include "base/random_generator.h"
#include "checker/model_checker.h"
#include "concrete/errors.h"
#include "concrete/timed_transition.h"
#include "concrete/trace_generator.h"
#include "games/strategy.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "modeldoc/document.h"
#include "pipeline/simulation_job.h"
#include "pipeline/strategy_interface.h"
#include "server/concrete_simulation.h"
#include "server/concrete_simulation_json.h"
#include "server/concrete_state_json.h"
#include "server/engine_session.h"
#include "server/json_reader.h"
#include "server/json_writer.h"
#include "server/progress.h"
#include "server/tests/concrete_json_testing.h"
#include "server/tests/law_session.h"
#include "server/transition_json.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"
#include "tests/support/random_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

using law_session::Answer;
using law_session::numberFrom;
using law_session::Session;
using law_session::supValues;
using tolmar_test::RandomNetwork;

constexpr double infinity = std::numeric_limits<double>::infinity();
// Two clock values whose difference is this close to an integer have equal fractional parts:
// far below the 1e-9 by which a strict bound is approached, far above rounding.
constexpr double SAME = 1e-11;
// Near clock values of millions rounding alone moves a value by more: SAME, or a relative 1e-13.
double sameNear(double value)
{
    return std::max(SAME, 1e-13 * std::fabs(value));
}
// The short runs: networks 1 to OFFERS_RUN for the concrete simulator's offers, 1 to RUNS_RUN
// for the statistical runs (each network costs several times more there).
constexpr unsigned OFFERS_RUN = 30;
constexpr unsigned RUNS_RUN = 10;
// Networks 1 to STRATEGIES_RUN for the strategies of won games (each solved and played in
// both stores): scripts/engine-laws runs the long series.
constexpr unsigned STRATEGIES_RUN = 10;
// Networks 1 to DECIDED_AT_A_BOUND_RUN for the games decided at a bound (each variant solved
// and played in both stores costs about 30 s under the sanitizers).
constexpr unsigned DECIDED_AT_A_BOUND_RUN = 3;
// Networks 1 to TIES_RUN of the networks tied at their invariants' ends.
constexpr unsigned TIES_RUN = 10;

// --- what a client sees of a concrete state ------------------------------------------------

using concrete_json_testing::written;

// The transition's JSON array.
std::string written(const Transition& transition)
{
    std::ostringstream out;
    json_writer writer(out);
    writer.open_object();
    write_transition_field(writer, "edges", transition);
    writer.close_object();
    const std::string text = out.str();
    const size_t colon = text.find(':');
    return text.substr(colon + 1, text.size() - colon - 2);
}

std::string number(double value)
{
    std::ostringstream out;
    set_reply_number_format(out);
    write_double(out, value);
    return out.str();
}

// "P0.L1->L2 a!" for every edge.
std::string describe(const System& system, const Transition& transition)
{
    std::string text;
    for (Edge* const* e = transition.edges; *e != nullptr; ++e) {
        const Edge& edge = **e;
        const size_t slot = static_cast<size_t>(edge.source->processNumber);
        const std::string process = slot < system.processes.size() ? system.processes[slot]->name : "D";
        text += (text.empty() ? "" : ", ") + process + "." + edge.source->name + "->" + edge.target->name;
        if (!edge.syncSource.empty()) text += " " + edge.syncSource.toString();
    }
    return text.empty() ? "a delay" : text;
}

// The locations, variables and clock values of a state, by the names a query gives them
// (a spawned instance's as if it were the static process D).
struct Valuation
{
    std::vector<std::string> locations;  // "P0.L1"
    std::vector<std::pair<std::string, int>> ints;
    std::vector<std::pair<std::string, double>> clocks;
};

Valuation valuation(const RandomNetwork& network, const System& system, const ConcreteState& state)
{
    Valuation v;
    const size_t statics = network.processes.size();
    for (size_t k = 0; k < statics; ++k) {
        v.locations.push_back(network.processes[k].name + "." + state.locations[k]->name);
    }
    ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
    for (const std::string& name : network.intNames) {
        for (Variable* variable : system.intVariables) {
            if (variable->getName() == name) v.ints.emplace_back(name, variable->getValue(context));
        }
    }
    const double* values = state.getClockValuesConst().first;
    const size_t count = state.getClockValuesConst().second;
    for (int c = 0; c < network.globalClocks(); ++c) {
        for (const ClockVariable* clock : system.clocks) {
            if (clock->getName() == network.clockNames[static_cast<size_t>(c)]) {
                v.clocks.emplace_back(clock->getName(), values[static_cast<size_t>(clock->number)]);
            }
        }
    }
    if (network.spawns) {
        std::string at = "D.Idle";
        for (size_t slot = statics; slot < state.locations.size(); ++slot) {
            const Location* location = state.locations[slot];
            if (location == nullptr) continue;
            at = "D." + location->name;
            // The instance's own clock: the dynamic clock of its process.
            const Process& process = *system.dynamicProcesses[slot - statics];
            system.getClocks(process.localClocks).forEach([&](int32_t clock) {
                if (static_cast<size_t>(clock) < count) v.clocks.emplace_back("D.w", values[clock]);
            });
        }
        v.locations.push_back(at);
    }
    return v;
}

// The valuation of a state as an error text prints it ("( P0.L0 P1.L1 ) n=0 #t(0)=0 x=0.5"),
// the names the network knows only.
Valuation printedValuation(const RandomNetwork& network, const std::string& text)
{
    Valuation v;
    const size_t open = text.find("( ");
    const size_t close = text.find(" )", open);
    if (open == std::string::npos || close == std::string::npos) return v;
    std::istringstream locations(text.substr(open + 2, close - open - 2));
    std::string location;
    bool spawned = false;
    while (locations >> location) {
        if (location.rfind("D", 0) == 0) {
            spawned = true;
            v.locations.push_back("D" + location.substr(location.find('.')));
        } else {
            v.locations.push_back(location);
        }
    }
    if (network.spawns && !spawned) v.locations.push_back("D.Idle");
    const std::string values = text.substr(close + 2);
    const std::regex pair(R"(([A-Za-z_][\w()]*(?:\.\w+)?)=(-?[0-9.eE+-]+))");
    for (auto it = std::sregex_iterator(values.begin(), values.end(), pair); it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1];
        const double value = std::strtod((*it)[2].str().c_str(), nullptr);
        if (name.rfind("D", 0) == 0 && name.find('.') != std::string::npos) name = "D" + name.substr(name.find('.'));
        for (const std::string& known : network.intNames) {
            if (name == known) v.ints.emplace_back(name, static_cast<int>(value));
        }
        for (size_t c = 0; c < network.clockNames.size(); ++c) {
            const std::string& clock = network.clockNames[c];
            if (network.spawns && c + 1 == network.clockNames.size()) {
                // The spawned instance's own clock, by itself or after its process's name.
                if (name == clock || name == "D." + clock) v.clocks.emplace_back("D." + clock, value);
            } else if (name == clock) {
                v.clocks.emplace_back(name, value);
            }
        }
    }
    return v;
}

// The symbolic question whether the region of the valuation is reachable: every location and
// variable, every clock's integer part (or beyond the largest constant) and the order of the
// fractional parts of the clocks not beyond it; top: the largest constant of the model.
std::string regionQuery(const Valuation& v, long top = RandomNetwork::TOP)
{
    std::string q;
    auto add = [&q](const std::string& term) { q += (q.empty() ? "" : " && ") + term; };
    for (const std::string& location : v.locations) add(location);
    for (const auto& [name, value] : v.ints) add(name + " == " + std::to_string(value));
    struct Part
    {
        std::string name;
        long whole;
        double fraction;
        double same;
    };
    std::vector<Part> parts;
    for (const auto& [name, value] : v.clocks) {
        const double same = sameNear(value);
        if (value > static_cast<double>(top) + same) {
            add(name + " > " + std::to_string(top));
            continue;
        }
        const long whole = std::lround(std::floor(value + same));
        double fraction = value - static_cast<double>(whole);
        if (fraction < same) {
            fraction = 0;
            add(name + " == " + std::to_string(whole));
        } else {
            add(name + " > " + std::to_string(whole) + " && " + name + " < " + std::to_string(whole + 1));
        }
        parts.push_back({name, whole, fraction, same});
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t j = i + 1; j < parts.size(); ++j) {
            const Part& a = parts[i];
            const Part& b = parts[j];
            if (a.fraction == 0 || b.fraction == 0) continue;
            const std::string difference = a.name + " - " + b.name;
            const std::string wholes = std::to_string(a.whole - b.whole);
            if (std::fabs(a.fraction - b.fraction) < std::max(a.same, b.same)) {
                add(difference + " == " + wholes);
            } else {
                add(difference + (a.fraction < b.fraction ? " < " : " > ") + wholes);
            }
        }
    }
    return q;
}

// Whether the symbolic checker may reach the region: T, or M (found by an over-approximation,
// as a region that names clock differences may be); only F rules it out.
bool reachable(Session& symbolic, const std::string& region, std::map<std::string, bool>& known)
{
    const auto found = known.find(region);
    if (found != known.end()) return found->second;
    const bool yes = symbolic.check("E<> " + region).letter != 'F';
    known.emplace(region, yes);
    return yes;
}

// --- violations and the known faults --------------------------------------------------------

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

struct KnownFault
{
    const char* fault;
    // Whether a mend is under way, or the fault is new (found by these laws).
    const char* status;
    const char* repro;
    // The test that shows the fault (1 the offers, 2 the runs).
    int shownBy;
    // The repro as a network: the law checks it in every run, and fails once it no longer
    // shows the fault.
    std::function<RandomNetwork()> network;
    std::function<bool(const RandomNetwork&, const Violation&)> matches;
};

// --- hand-written networks ------------------------------------------------------------------

// The pieces of a network written by hand, in the generator's own terms.
namespace build {

using Op = RandomNetwork::Op;
using Kind = RandomNetwork::Kind;

RandomNetwork::ClockBound bound(int clock, Op op, int constant)
{
    return {clock, op, constant};
}

RandomNetwork::Location location(std::vector<RandomNetwork::ClockBound> invariant = {}, Kind kind = Kind::NORMAL)
{
    return {kind, std::move(invariant)};
}

RandomNetwork::Edge edge(int source, int target)
{
    RandomNetwork::Edge e;
    e.source = source;
    e.target = target;
    return e;
}

RandomNetwork::Edge sync(RandomNetwork::Edge e, int channel, bool send)
{
    e.channel = channel;
    e.send = send;
    return e;
}

RandomNetwork::Process process(const std::string& name, std::vector<RandomNetwork::Location> locations,
                               std::vector<RandomNetwork::Edge> edges)
{
    return {name, std::move(locations), std::move(edges)};
}

RandomNetwork network(std::vector<std::string> clocks, std::vector<RandomNetwork::Channel> channels,
                      std::vector<RandomNetwork::Process> processes)
{
    RandomNetwork n;
    n.clockNames = std::move(clocks);
    n.channels = std::move(channels);
    n.processes = std::move(processes);
    return n;
}

}  // namespace build

// The random network the laws draw for seed.
RandomNetwork networkOfSeed(unsigned seed)
{
    std::mt19937 random(seed);
    return RandomNetwork::random(random);
}

// The network tied at its invariants' ends that law 8 draws for seed.
RandomNetwork tiedNetworkOfSeed(unsigned seed)
{
    std::mt19937 random(seed);
    return RandomNetwork::tiedAtBounds(random);
}

// Hand-written networks of faults the laws found and that are mended: every run checks them
// with the law that found them, which must hold on them.
struct Mended
{
    const char* fault;
    int law;
    std::function<RandomNetwork()> network;
};

const std::vector<Mended> MENDED = {
    {"sup of a clock that grows without bound was decided only after the law's time limit: network 10 of the "
     "random networks, sup: y searched a million zones (17 s in a release build) and then answered that it could "
     "not decide whether y grows without bound",
     2, [] { return networkOfSeed(10); }},
    {"sup of a clock in a model where a clock stops gave no answer: network 2247 of the random networks, "
     "rewritten with a stopped clock (x' == 0 in P0.L1), sup: x, y, z searched a million zones (33 s in a "
     "release build) and answered that it could not decide whether x grows, though time passes for ever from "
     "the initial state with every clock running",
     4, [] { return networkOfSeed(2247); }},
    {"the invariant of an urgent location over another process's clock was not checked after that process set "
     "the clock, so runs and randomized exploration went on where no step leads: clock x, y; P: L0 -> L1 with "
     "update y = 3; Q: L0 (urgent, invariant y <= 2)",
     2,
     [] {
         using namespace build;
         RandomNetwork::Edge set = edge(0, 1);
         set.clockSets = {{1, 3}};
         return network({"x", "y"}, {},
                        {process("P0", {location(), location()}, {set}),
                         process("P1", {location({bound(1, Op::AT_MOST, 2)}, Kind::URGENT)}, {})});
     }},
    {"sup of a clock that is never reset gave no answer: clock x, y, z; urgent broadcast chan c; P: L0 "
     "-c!-> L1, L1 (invariant z <= 2 && x <= 2) -> L0 with update x = 0, z = 0: sup: y",
     2,
     [] {
         using namespace build;
         RandomNetwork::Edge back = edge(1, 0);
         back.clockSets = {{0, 0}, {2, 0}};
         return network({"x", "y", "z"}, {{"c", true, true}},
                        {process("P0", {location(), location({bound(2, Op::AT_MOST, 2), bound(0, Op::AT_MOST, 2)})},
                                 {sync(edge(0, 1), 0, true), back})});
     }},
    {"a strict bound offered up to 1e-9 before it was judged broken there: clock x; P: L0 (invariant "
     "x < 1) -> L1",
     1,
     [] {
         using namespace build;
         return network({"x"}, {}, {process("P0", {location({bound(0, Op::LESS, 1)}), location()}, {edge(0, 1)})});
     }},
    {"a strict bound reached at the end of an offer left a state with no move: P: L0 -> L1 (urgent) "
     "-> L2; Q: L0 (invariant x < 1)",
     1,
     [] {
         using namespace build;
         return network({"x"}, {},
                        {process("P0", {location(), location({}, Kind::URGENT), location()}, {edge(0, 1), edge(1, 2)}),
                         process("P1", {location({bound(0, Op::LESS, 1)})}, {})});
     }},
    {"a move fired at the finish of its offered range (x = 3.999999984 under x < 4) landed where nothing "
     "was offered and no time could pass, though a move needing time was there: clock x, y; P: L0 (invariant "
     "x < 4) with a self-loop guarded y > 0 that sets y = 0",
     7,
     [] {
         using namespace build;
         RandomNetwork::Edge loop = edge(0, 0);
         loop.guard = {bound(1, Op::MORE, 0)};
         loop.clockSets = {{1, 0}};
         return network({"x", "y"}, {}, {process("P0", {location({bound(0, Op::LESS, 4)})}, {loop})});
     }},
    {"target invariants checked edge by edge, before the other edges' updates: P: L0 -> L1 with "
     "update x = 4; Q: L0 (invariant x <= 3)",
     1,
     [] {
         using namespace build;
         RandomNetwork::Edge set = edge(0, 1);
         set.clockSets = {{0, 4}};
         return network({"x"}, {},
                        {process("P0", {location(), location()}, {set}),
                         process("P1", {location({bound(0, Op::AT_MOST, 3)})}, {})});
     }},
    {"priorities ignored by the concrete simulator: broadcast chan a, b; chan priority a < b; P: L0 "
     "(invariant x <= 2) -a!-> L1, L0 -b!-> L2; Q receives either",
     1,
     [] {
         using namespace build;
         RandomNetwork n =
             network({"x"}, {{"a", true, false}, {"b", true, false}},
                     {process("P0", {location({bound(0, Op::AT_MOST, 2)}), location(), location()},
                              {sync(edge(0, 1), 0, true), sync(edge(0, 2), 1, true)}),
                      process("P1", {location()}, {sync(edge(0, 0), 0, false), sync(edge(0, 0), 1, false)})});
         n.channelPriority = "a < b";
         return n;
     }},
    {"an urgent synchronisation whose target invariant fails no longer stopped time: clock x, y; "
     "urgent chan a; P: L0 (invariant x <= 1) -a!-> L0 with update x = 3; Q: L0 -a?-> L0, L0 -> L1 "
     "with update y = 0",
     1,
     [] {
         using namespace build;
         RandomNetwork::Edge send = sync(edge(0, 0), 0, true);
         send.clockSets = {{0, 3}};
         RandomNetwork::Edge reset = edge(0, 1);
         reset.clockSets = {{1, 0}};
         return network({"x", "y"}, {{"a", false, true}},
                        {process("P0", {location({bound(0, Op::AT_MOST, 1)})}, {send}),
                         process("P1", {location(), location()}, {sync(edge(0, 0), 0, false), reset})});
     }},
    {"a sender's binary pairs ended at the first receiver the committed rule forbids: chan a; P: L0 "
     "-a!-> L1; Q: L0 -a?-> L1; R: L0 (committed) -a?-> L1",
     1,
     [] {
         using namespace build;
         return network({"x"}, {{"a", false, false}},
                        {process("P0", {location(), location()}, {sync(edge(0, 1), 0, true)}),
                         process("P1", {location(), location()}, {sync(edge(0, 1), 0, false)}),
                         process("P2", {location({}, Kind::COMMITTED), location()}, {sync(edge(0, 1), 0, false)})});
     }},
    {"a spawned instance's variables were lost in the JSON form of a concrete state: clock x; int[0,3] "
     "n; dynamic D(int arg); P: L0 -> L1 with update spawn D(1); D: L0 -> L1 with update n = arg",
     1,
     [] {
         using namespace build;
         RandomNetwork n = network({"x", "w"}, {}, {process("P0", {location(), location()}, {edge(0, 1)})});
         n.intNames = {"n", "live", "Da"};
         n.spawns = true;
         n.processes[0].edges[0].spawn = true;
         RandomNetwork::Edge copy = edge(0, 1);
         copy.intUpdates = {{0, false, 0}};
         n.spawned = process("D", {location(), location()}, {copy});
         return n;
     }},
    {"a process whose only edge opens past its invariant's end won the race tied there and stopped "
     "every run with a time-lock in it, though the other could move: clock x; P: L0 (invariant x <= 2) "
     "-> L1 with guard x >= 3; Q: L0 (invariant x <= 2) with a self-loop guarded x >= 2 that sets x = 0",
     8,
     [] {
         using namespace build;
         RandomNetwork::Edge late = edge(0, 1);
         late.guard = {bound(0, Op::AT_LEAST, 3)};
         RandomNetwork::Edge beat = edge(0, 0);
         beat.guard = {bound(0, Op::AT_LEAST, 2)};
         beat.clockSets = {{0, 0}};
         return network({"x"}, {},
                        {process("P0", {location({bound(0, Op::AT_MOST, 2)}), location()}, {late}),
                         process("P1", {location({bound(0, Op::AT_MOST, 2)})}, {beat})});
     }},
    {"a guard met within rounding put its clock on the bound and left a clock of the same value behind: "
     "runs stopped, Zeno, where z = 1 > y: clock y, z; urgent broadcast chan a; P: L0 -a!-> L1, L1 "
     "(invariant z <= 1) -> L0 with guard z == 1, L1 -> L0",
     8,
     [] {
         using namespace build;
         RandomNetwork::Edge met = edge(1, 0);
         met.guard = {bound(1, Op::EQUAL, 1)};
         return network({"y", "z"}, {{"a", true, true}},
                        {process("P0", {location(), location({bound(1, Op::AT_MOST, 1)})},
                                 {sync(edge(0, 1), 0, true), met, edge(1, 0)})});
     }},
    {"an edge whose guard x == 3 the state met only within its rounding (x = 3 - 2e-9, after ever shorter "
     "delays) was taken before its event time, so that time passed after it: runs stopped, Zeno, at x = 3 "
     "with y = 2e-9 though the edge set y = 0: clock x, y; every location with invariant x <= 3; P: L0 -> L1 "
     "with guard x == 3 that sets y = 0, L0 -> L0, L1 -> L1 with guard x == 3; Q: L0 -> L1 with guard "
     "x <= 2 that sets x = 0, y = 0, L1 -> L0 with guard y >= 2 that sets x = 0",
     8,
     [] {
         using namespace build;
         const auto bounded = [] { return location({bound(0, Op::AT_MOST, 3)}); };
         RandomNetwork::Edge enter = edge(0, 1);
         enter.guard = {bound(0, Op::EQUAL, 3)};
         enter.clockSets = {{1, 0}};
         RandomNetwork::Edge stay = edge(1, 1);
         stay.guard = {bound(0, Op::EQUAL, 3)};
         RandomNetwork::Edge start = edge(0, 1);
         start.guard = {bound(0, Op::AT_MOST, 2)};
         start.clockSets = {{0, 0}, {1, 0}};
         RandomNetwork::Edge back = edge(1, 0);
         back.guard = {bound(1, Op::AT_LEAST, 2)};
         back.clockSets = {{0, 0}};
         return network({"x", "y"}, {},
                        {process("P0", {bounded(), bounded()}, {enter, edge(0, 0), stay}),
                         process("P1", {bounded(), bounded()}, {start, back})});
     }},
};

// The faults the laws find today, each being mended; take an entry out when its mend lands.
const std::vector<KnownFault> KNOWN_FAULTS = {};

// Which known fault a violation is, or null.
const KnownFault* knownFault(const RandomNetwork& network, const Violation& v)
{
    for (const KnownFault& fault : KNOWN_FAULTS) {
        if (fault.matches(network, v)) return &fault;
    }
    return nullptr;
}

// Checks a law on the networks of the run, on the known faults' repros and on the networks of
// the faults mended: fails on every violation that is no known fault, counts the others, and
// fails for a known fault whose repro no longer shows it.
void checkLaw(int test, unsigned shortRunLength,
              const std::function<std::vector<Violation>(unsigned seed, const RandomNetwork&)>& law,
              const std::function<std::string(const RandomNetwork&)>& xml,
              const std::function<RandomNetwork(unsigned seed)>& draw = networkOfSeed)
{
    const unsigned first = numberFrom("TOLMAR_LAW_FIRST_SEED", 1);
    const unsigned count = numberFrom("TOLMAR_LAW_SEEDS", shortRunLength);
    // The networks each known fault showed in, by name.
    std::map<const KnownFault*, std::set<std::string>> seen;
    // Checks one network (its walks drawn from seed); repro: the known fault it must show.
    auto check = [&](unsigned seed, const RandomNetwork& network, const std::string& name, const KnownFault* repro) {
        std::string unknown;
        bool shown = false;
        for (const Violation& v : law(seed, network)) {
            if (const KnownFault* fault = knownFault(network, v)) {
                seen[fault].insert(name);
                shown = shown || fault == repro;
            } else {
                unknown += "  law " + std::to_string(v.law) + ": " + v.what + "\n";
            }
        }
        EXPECT_TRUE(unknown.empty()) << name << ": " << xml(network) << "\n" << unknown;
        if (repro != nullptr) {
            EXPECT_TRUE(shown) << "the known fault \"" << repro->fault
                               << "\" no longer shows on its repro: take it out "
                               << "of KNOWN_FAULTS, so that the law holds it";
        }
    };
    for (const KnownFault& fault : KNOWN_FAULTS) {
        if (fault.shownBy == test)
            check(1, fault.network(), "the repro of \"" + std::string(fault.fault) + "\"", &fault);
    }
    for (const Mended& mended : MENDED) {
        if (mended.law == test)
            check(1, mended.network(), "the network of the mended fault \"" + std::string(mended.fault) + "\"",
                  nullptr);
    }
    for (unsigned seed = first; seed < first + count; ++seed) {
        check(seed, draw(seed), "network " + std::to_string(seed), nullptr);
    }
    for (const KnownFault& fault : KNOWN_FAULTS) {
        const auto found = seen.find(&fault);
        if (found == seen.end()) continue;
        std::string networks;
        for (const std::string& name : found->second) {
            if (networks.size() < 60) networks += (networks.empty() ? "" : ", ") + name;
        }
        std::cout << "known fault (" << fault.status << ") in " << found->second.size() << " networks (" << networks
                  << (networks.size() < 60 ? "" : ", ...") << "): " << fault.fault << "\n";
    }
}

// --- law 1: the concrete simulator's offers ----------------------------------------------------

// A walk of `depth` steps from the initial state; at every state each offered transition is
// sent back at the ends and the middle of each of its ranges, and the largest delay the state
// allows is sent back with no edge; the walk goes on along one of the steps that were accepted
// and landed where the symbolic checker reaches, at random, or along one taken at the finish
// of a range (or the largest delay) where the walk chains finishes: each landing then lies as
// near a strict bound as the offers go, and must still offer the moves that need time.
class OfferWalk
{
public:
    // unit: the scale of the network's constants (RandomNetwork::Form::scale).
    OfferWalk(const RandomNetwork& network, Session& model, Session& symbolic, std::mt19937& random, long unit = 1)
        : network(network), model(model), symbolic(symbolic), random(random), unit(unit)
    {
    }

    std::vector<Violation> violations;

    // startTime: the global time of the initial state, which no bound reads.
    void walk(int depth, double horizon, double startTime = 0, bool chainFinishes = false)
    {
        std::unique_ptr<ConcreteState> state;
        try {
            state = model.session.initial_concrete_state();
        } catch (const std::exception& e) {
            Violation v;
            v.law = 1;
            v.what = std::string("no initial state: ") + e.what();
            violations.push_back(v);
            return;
        }
        state->getClockValues().first[1] = startTime;
        Step here = send(written(*state), {}, 0.0, Transition(no_edges), horizon);
        for (int k = 0; k < depth && here.ok; ++k) {
            std::vector<Step> taken;
            std::vector<size_t> atFinish;
            for (const Offer& offer : here.offers) {
                for (const double delay : delays(offer.ranges, here.valuation)) {
                    Step next = send(here.state, here, delay, offer.transition, horizon);
                    if (!next.ok) continue;
                    for (const auto& range : offer.ranges) {
                        if (delay == range.second && range.second > range.first) atFinish.push_back(taken.size());
                    }
                    taken.push_back(std::move(next));
                }
            }
            // Time alone, as far as the state lets it pass.
            const double longest = std::isfinite(here.maxDelay) ? here.maxDelay : 2.5 * static_cast<double>(unit);
            Step waited = send(here.state, here, longest, Transition(no_edges), horizon);
            if (waited.ok) {
                if (longest > 0) atFinish.push_back(taken.size());
                taken.push_back(std::move(waited));
            }
            if (taken.empty()) return;
            const size_t next =
                chainFinishes && !atFinish.empty() ? atFinish[random() % atFinish.size()] : random() % taken.size();
            here = std::move(taken[next]);
        }
    }

private:
    struct Offer
    {
        Transition transition{no_edges};
        std::vector<std::pair<double, double>> ranges;
    };
    struct Step
    {
        bool ok = false;
        std::string state;  // as the reply writes it
        Valuation valuation;
        std::vector<Offer> offers;
        double maxDelay = 0;
        double limit = 0;  // the state's "lim"
    };

    // The ends and the middle of each range, and where inside it each clock of the state
    // first comes within 5e-10 of an integer, below it and above: a bound met there within
    // rounding must neither move a clock off the others nor judge a guard otherwise than the
    // offer did.
    std::vector<double> delays(const std::vector<std::pair<double, double>>& ranges, const Valuation& from) const
    {
        std::vector<double> result;
        for (const auto& [start, finish] : ranges) {
            result.push_back(start);
            const double last = std::isfinite(finish) ? finish : start + 1.5 * static_cast<double>(unit);
            if (!std::isfinite(finish)) {
                result.push_back(last);
            } else if (finish > start) {
                result.push_back(start + (finish - start) / 2);
                result.push_back(finish);
            }
            // Clock values of millions round these points onto the integer itself.
            if (unit > 1) continue;
            for (const auto& [name, value] : from.clocks) {
                const double whole = std::floor(value + start) + 1;
                for (const double near : {whole - 5e-10 - value, whole + 5e-10 - value}) {
                    if (near > start && near < last) result.push_back(near);
                }
            }
        }
        return result;
    }

    // A clock of the state ends the delay within 2e-9 below an integer.
    static bool nearBound(const Valuation& from, double delay)
    {
        for (const auto& [name, value] : from.clocks) {
            const double reached = value + delay;
            const double below = std::ceil(reached) - reached;
            if (below > 0 && below <= 2e-9) return true;
        }
        return false;
    }

    // A clock of the state landed in is within 2e-9 of, but not at, the value the delay took it
    // to from the state it was sent from.
    static bool drifts(const Valuation& from, const Valuation& to, double delay)
    {
        for (const auto& [name, value] : to.clocks) {
            for (const auto& [before, old] : from.clocks) {
                const double moved = std::fabs(value - (old + delay));
                if (name == before && moved > 0 && moved <= 2e-9) return true;
            }
        }
        return false;
    }

    // The request from the state (written as text) to let the delay pass and take the edges:
    // the reply's state and offers, checked.
    Step send(const std::string& stateText, const Step& from, double delay, const Transition& edges, double horizon)
    {
        Step step;
        Violation v;
        v.law = 1;
        v.delay = delay;
        v.limit = from.limit;
        v.nearBound = nearBound(from.valuation, delay);
        for (Edge* const* e = edges.edges; *e != nullptr; ++e) {
            v.spawned = v.spawned || static_cast<size_t>((*e)->source->processNumber) >= network.processes.size();
        }
        const std::string what = describe(model.system(), edges) + " at " + number(delay) + " from " + stateText;
        const std::string request = "{\"state\":" + stateText + ",\"delay\":" + number(delay) +
                                    ",\"edges\":" + written(edges) + ",\"interval\":" + number(horizon) + "}";
        try {
            System& system = model.system();
            std::istringstream in(request);
            json_reader reader(in);
            successor_args args;
            args.state = std::make_unique<ConcreteState>(system);
            reader.expect('{');
            reader.set_first();
            read_successor_args(args, reader);
            reader.expect('}');
            const ConcreteSuccessors successors =
                concrete_successor(system, model.session.strategy(), model.session.current_options(), args);
            const std::string reply = written(successors);
            for (const TimedTransition& t : successors.transitions) {
                Offer offer;
                offer.transition = t.transition;
                for (const DelayRange& r : t.ranges) offer.ranges.emplace_back(r.start, r.finish);
                step.offers.push_back(offer);
            }
            step.maxDelay = successors.maxDelay;
            // The reply's state, read back as the client will send it.
            const size_t start = reply.find("\"state\":") + 8;
            step.state = reply.substr(start, reply.find(",\"transitions\":") - start);
            step.limit = std::strtod(step.state.c_str() + step.state.find("\"lim\":{\"max\":") + 13, nullptr);
            std::istringstream again(step.state);
            json_reader stateReader(again);
            ConcreteState reached(system);
            stateReader.expect('{');
            stateReader.set_first();
            read_concrete_state(reached, stateReader);
            step.valuation = valuation(network, system, reached);
            v.drift = drifts(from.valuation, step.valuation, delay);
            v.committed = reached.hasCommitted();
        } catch (const std::exception& e) {
            v.kind = Violation::REFUSED;
            v.refusal = e.what();
            v.what = what + " is refused: " + e.what();
            violations.push_back(v);
            return step;
        }
        const std::string region = regionQuery(step.valuation, RandomNetwork::TOP * unit);
        if (!reachable(symbolic, region, regions)) {
            v.kind = Violation::UNREACHED;
            v.what =
                what + " lands in " + step.state + ", where the symbolic checker never is: E<> " + region + " is F";
            violations.push_back(v);
            return step;
        }
        // Nothing offered, at any delay (or none may pass): a deadlock the symbolic checker
        // reaches there too.
        if (step.offers.empty() && (step.maxDelay == 0 || std::isinf(horizon)) &&
            !reachable(symbolic, region + " && deadlock", regions)) {
            v.kind = Violation::STUCK;
            v.what = what + " lands in " + step.state + ", where nothing is offered" +
                     (step.maxDelay == 0 ? " and no time may pass" : "") + ", but E<> " + region + " && deadlock is F";
            violations.push_back(v);
            return step;
        }
        step.ok = true;
        return step;
    }

    const RandomNetwork& network;
    Session& model;
    Session& symbolic;
    std::mt19937& random;
    const long unit;
    std::map<std::string, bool> regions;
};

// How the offers of a network are walked: its constants' scale, and whether the walk chains
// the finishes of the offered ranges.
struct OfferWalks
{
    long scale = 1;
    bool chainFinishes = false;
};

std::vector<Violation> checkOffers(unsigned seed, const RandomNetwork& network, double startTime = 0,
                                   OfferWalks how = {})
{
    const RandomNetwork::Form form{.scale = how.scale};
    Session model(network.xml(form));
    std::unique_ptr<Session> twin;
    if (network.spawns) twin = std::make_unique<Session>(network.xml({.staticSpawn = true, .scale = how.scale}));
    Session& symbolic = twin ? *twin : model;
    if (!model.loaded() || !symbolic.loaded()) {
        Violation v;
        v.what = "the model does not load: " + model.errors + symbolic.errors;
        return {v};
    }
    std::mt19937 random(seed);
    OfferWalk walk(network, model, symbolic, random, how.scale);
    const double unit = static_cast<double>(how.scale);
    walk.walk(6, random() % 3 == 0 ? 5.0 * unit : infinity, startTime, how.chainFinishes);
    return walk.violations;
}

TEST(EngineLaws, OffersAreAcceptedAndLandWhereTheCheckerReaches)
{
    checkLaw(
        1, OFFERS_RUN, [](unsigned seed, const RandomNetwork& network) { return checkOffers(seed, network); },
        [](const RandomNetwork& network) { return network.xml(); });
}

// Law 5: law 1 late in a long run: the margin an offer keeps inside a strict bound follows the
// clocks the bound reads, so a global time of 2.5e8 changes no offer (it once swallowed them).
TEST(EngineLaws, OffersLateInALongRunAreAcceptedAndLandWhereTheCheckerReaches)
{
    checkLaw(
        5, OFFERS_RUN / 2,
        [](unsigned seed, const RandomNetwork& network) { return checkOffers(seed, network, 2.5e8); },
        [](const RandomNetwork& network) { return network.xml(); });
}

// Law 7: law 1 along walks that chain the finishes of the offered ranges (each landing as near
// a strict bound as the offers go, which must still offer the moves that need time), on the
// network as drawn and on the same network with every clock constant a million times larger
// (clock values and horizons of millions, where the margins grow with the values).
TEST(EngineLaws, OffersChainedAtTheirFinishesAreAcceptedAndLeaveAMove)
{
    checkLaw(
        7, OFFERS_RUN / 2,
        [](unsigned seed, const RandomNetwork& network) {
            std::vector<Violation> found = checkOffers(seed, network, 0, {.chainFinishes = true});
            for (Violation& v : checkOffers(seed, network, 0, {.scale = 1000000, .chainFinishes = true})) {
                v.what = "at constants times 1e6: " + v.what;
                found.push_back(std::move(v));
            }
            return found;
        },
        [](const RandomNetwork& network) { return network.xml(); });
}

// --- laws 2 and 3: runs ---------------------------------------------------------------------

// The form statistical runs and simulations follow (its static twin for the symbolic checker
// when it spawns), and the one randomized exploration follows.
const RandomNetwork::Form RUNS{.nonStrict = true, .broadcastOnly = true, .escapes = true, .priorities = false};
const RandomNetwork::Form RUNS_STATIC{
    .nonStrict = true, .staticSpawn = true, .broadcastOnly = true, .escapes = true, .priorities = false};
const RandomNetwork::Form EXPLORED{.nonStrict = true};

struct RunBudget
{
    int simulations = 10;      // simulate trajectories
    double bound = 20;         // the time bound of every run
    double exploration = 0.3;  // seconds of randomized exploration
};

// What the runs of one test checked, printed at its end: how often each engine answered in
// full, and how often it stopped at an error (whose state was checked when it named one).
struct RunCoverage
{
    unsigned simulated = 0, estimated = 0, explored = 0, stopped = 0, stoppedStates = 0, withTarget = 0;
};
RunCoverage coverage;

// A model text rewritten before the laws read it; the identity when empty.
using Rewrite = std::function<std::string(const std::string&)>;

class RunLaws
{
public:
    // form: the form the runs follow (RUNS unless a test draws networks of its own kind);
    // deadlocksOnly: a run may stop at a time-lock only where the symbolic checker finds a
    // deadlock (on networks where nothing else stops time).
    RunLaws(unsigned seed, const RandomNetwork& network, const Rewrite& rewrite = {},
            const RandomNetwork::Form& form = RUNS, bool deadlocksOnly = false)
        : seed(seed),
          network(network),
          runs(rewritten(network.xml(form), rewrite)),
          rewrites(bool(rewrite)),
          deadlocksOnly(deadlocksOnly)
    {
        if (network.spawns) twin = std::make_unique<Session>(rewritten(network.xml(RUNS_STATIC), rewrite));
    }

    std::vector<Violation> check(const RunBudget& budget)
    {
        Session& symbolic = twin ? *twin : runs;
        if (!runs.loaded() || !symbolic.loaded()) {
            fail(0, Violation::ANSWER, "the model does not load: " + runs.errors + symbolic.errors);
            return violations;
        }
        never = unreachableLocations(symbolic, true);
        for (const std::string& location : never) target += (target.empty() ? "" : " || ") + location;
        // Clocks apart: a sup of one may not end.
        bounded = network.intNames;
        std::vector<std::string> clocks;
        for (int c = 0; c < network.globalClocks(); ++c) clocks.push_back(network.clockNames[static_cast<size_t>(c)]);
        bounded.insert(bounded.end(), clocks.begin(), clocks.end());
        const std::vector<double> clockSup = supremum(symbolic, clocks, 5);
        sup.insert(sup.end(), clockSup.begin(), clockSup.end());
        bound = std::to_string(static_cast<int>(budget.bound));
        simulate(budget.simulations);
        if (!target.empty()) {
            ++coverage.withTarget;
            estimate();
        }
        // Randomized exploration takes no model that spawns.
        if (!network.spawns) explore(budget.exploration);
        return violations;
    }

private:
    static std::string rewritten(const std::string& xml, const Rewrite& rewrite)
    {
        return rewrite ? rewrite(xml) : xml;
    }

    void fail(int law, Violation::Kind kind, const std::string& what, char letter = '?', const std::string& query = "")
    {
        Violation v;
        v.law = law;
        v.kind = kind;
        v.what = what;
        v.letter = letter;
        v.query = query;
        violations.push_back(v);
    }

    // The values of "sup" of the expressions, checked within the time; infinity for each when
    // it does not answer.
    std::vector<double> supremum(Session& symbolic, const std::vector<std::string>& expressions, double seconds)
    {
        std::string query = "sup: ";
        for (size_t k = 0; k < expressions.size(); ++k) query += (k == 0 ? "" : ", ") + expressions[k];
        const Answer answer = symbolic.check(query, seconds);
        // A rewritten network stops a clock, which the checker over-approximates: its sup (M)
        // still bounds every value from above.
        const bool answered = answer.letter == 'T' || (rewrites && answer.letter == 'M');
        std::vector<double> values;
        if (answered) values = supValues(answer);
        if (!answered || values.size() != expressions.size()) {
            fail(3, Violation::ANSWER, query + " answers " + answer.letter + " " + answer.text, answer.letter, query);
            values.assign(expressions.size(), infinity);
        }
        return values;
    }

    // The locations "E<>" answers F for; every location of the static processes into
    // `locations`, and (with `integers`) the sup of every integer into `sup`. One sup of the
    // locations (1 where one is reached) finds the candidates, which "E<>" then answers each.
    std::set<std::string> unreachableLocations(Session& symbolic, bool integers)
    {
        locations.clear();
        for (const RandomNetwork::Process& process : network.processes) {
            for (size_t l = 0; l < process.locations.size(); ++l) {
                locations.push_back(process.name + ".L" + std::to_string(l));
            }
        }
        std::vector<std::string> asked = locations;
        if (integers) asked.insert(asked.end(), network.intNames.begin(), network.intNames.end());
        const std::vector<double> values = supremum(symbolic, asked, 60);
        std::set<std::string> result;
        std::string any;
        for (size_t k = 0; k < locations.size(); ++k) {
            if (values[k] == 0) any += (any.empty() ? "" : " || ") + locations[k];
        }
        const Answer answer = any.empty() ? Answer{} : symbolic.check("E<> " + any);
        for (size_t k = 0; k < locations.size() && !any.empty(); ++k) {
            if (values[k] != 0) continue;
            if (answer.letter == 'F') {
                result.insert(locations[k]);
                continue;
            }
            const std::string query = "E<> " + locations[k];
            const Answer alone = symbolic.check(query);
            if (alone.letter == 'F') {
                result.insert(locations[k]);
            } else {
                fail(2, Violation::ANSWER,
                     query + " answers " + alone.letter + " " + alone.text + " where sup answers 0", alone.letter,
                     query);
            }
        }
        if (integers) sup.assign(values.begin() + static_cast<std::ptrdiff_t>(locations.size()), values.end());
        return result;
    }

    // A statistical query stopped by an error reached nothing more; a time-lock or Zeno error
    // names the state where its run stopped, which the symbolic checker must reach. Statistical
    // runs refuse priorities; other errors (an invariant that a target breaks) are refusals.
    bool stopped(const Answer& answer, const std::string& query)
    {
        if (answer.letter != 'E' && answer.letter != 'L') return false;
        ++coverage.stopped;
        if (std::getenv("TOLMAR_LAW_TRACE") != nullptr)
            std::cerr << "STOPPED " << answer.text.substr(0, 60) << std::endl;
        const size_t state = answer.text.find("State:");
        if (state != std::string::npos) {
            ++coverage.stoppedStates;
            Session& symbolic = twin ? *twin : runs;
            const std::string region = regionQuery(printedValuation(network, answer.text.substr(state)));
            if (!reachable(symbolic, region, regions)) {
                fail(2, Violation::RUN_REACHED,
                     query + " stops in a state where the symbolic checker never is (E<> " + region +
                         " is F): " + answer.text);
            } else if (deadlocksOnly && answer.text.rfind("Time-lock error", 0) == 0 &&
                       !reachable(symbolic, region + " && deadlock", regions)) {
                fail(2, Violation::RUN_REACHED,
                     query + " stops at a time-lock where the symbolic checker finds a move (E<> " + region +
                         " && deadlock is F): " + answer.text);
            }
        } else if (answer.text.find("Priorities are not supported") != std::string::npos) {
            if (!network.hasPriorities())
                fail(2, Violation::ANSWER, query + " answers " + answer.text, answer.letter, query);
        } else if (answer.letter == 'L') {
            fail(2, Violation::ANSWER, query + " gives no answer in time", answer.letter, query);
        }
        return true;
    }

    // Simulate trajectories: no point in a location never reached, no value above its sup.
    void simulate(int runsWanted)
    {
        std::vector<std::string> observed = locations;
        observed.insert(observed.end(), bounded.begin(), bounded.end());
        std::string query = "simulate[<=" + bound + "; " + std::to_string(runsWanted) + "]{";
        for (size_t k = 0; k < observed.size(); ++k) query += (k == 0 ? "" : ", ") + observed[k];
        query += "}";
        base::RandomGenerator::setSeedCounter(seed);
        const Answer answer = runs.check(query);
        if (stopped(answer, query)) return;
        ++coverage.simulated;
        const auto& result = std::get<protocol::SMCResult>(answer.result);
        std::set<std::string> shown;
        for (const protocol::Plot& plot : result.plots) {
            const auto* simulation = std::get_if<protocol::SimulationPlot>(&plot);
            if (simulation == nullptr) continue;
            for (const ObservedSeries& series : simulation->simulation->series) {
                const auto at = std::find(observed.begin(), observed.end(), series.name);
                if (at == observed.end()) continue;
                shown.insert(series.name);
                const size_t k = static_cast<size_t>(at - observed.begin());
                const bool location = k < locations.size();
                const double limit = location ? (never.count(series.name) != 0 ? 0.0 : 1.0)
                                              : sup[k - locations.size()] + 1e-9 * (1 + sup[k - locations.size()]);
                for (size_t r = 0; r < series.runs.size(); ++r) {
                    for (const auto& [time, value] : series.runs[r].points) {
                        if (value <= limit) continue;
                        fail(location ? 2 : 3, location ? Violation::RUN_REACHED : Violation::ABOVE_SUP,
                             "run " + std::to_string(r) + " of " + query + " shows " + series.name + " = " +
                                 number(value) + " at time " + number(time) +
                                 (location ? ", a location never reached" : ", above its sup"));
                        break;
                    }
                }
            }
        }
        if (shown.size() != observed.size()) fail(2, Violation::ANSWER, query + " leaves out some of its values");
    }

    // A probability estimate: no run reaches a location never reached.
    void estimate()
    {
        const std::string query = "Pr[<=" + bound + "](<> (" + target + "))";
        base::RandomGenerator::setSeedCounter(seed);
        const Answer answer = runs.check(query);
        if (stopped(answer, query)) return;
        ++coverage.estimated;
        const auto& result = std::get<protocol::SMCResult>(answer.result);
        if (result.interval.estimate > 0) {
            fail(2, Violation::RUN_REACHED,
                 query + " answers " + answer.text + ": some run reaches a location never reached");
        }
    }

    // Randomized exploration walks until its time is up; it never finds a location never
    // reached (on its own form, which keeps the network's priorities and channels).
    void explore(double seconds)
    {
        Session symbolic(network.xml(EXPLORED));
        std::string unreached;
        for (const std::string& location : unreachableLocations(symbolic, false)) {
            unreached += (unreached.empty() ? "" : " || ") + location;
        }
        if (unreached.empty()) return;
        Session explored(network.xml(EXPLORED), "--exploration 1 --rdepth 64 --rtimeout 1");
        base::RandomGenerator::setSeedCounter(seed);
        const std::string query = "E<> " + unreached;
        const Answer answer = explored.check(query, seconds);
        if (answer.letter != 'E') ++coverage.explored;
        if (answer.letter == 'T' || answer.letter == 'M') {
            fail(2, Violation::RUN_REACHED,
                 "randomized exploration answers " + std::string(1, answer.letter) + " to " + query);
        } else if (answer.letter == 'E') {
            stopped(answer, query);
        }
    }

    unsigned seed;
    const RandomNetwork& network;
    Session runs;
    // The model was rewritten (withReferencesAndAStopwatch): the checker over-approximates it.
    bool rewrites;
    bool deadlocksOnly;
    std::unique_ptr<Session> twin;
    std::vector<Violation> violations;
    std::vector<std::string> locations;
    std::set<std::string> never;
    std::string target;
    std::vector<std::string> bounded;
    std::vector<double> sup;
    std::string bound;
    std::map<std::string, bool> regions;
};

TEST(EngineLaws, RunsReachNothingTheCheckerRulesOutAndStayBelowSup)
{
    checkLaw(
        2, RUNS_RUN,
        [](unsigned seed, const RandomNetwork& network) { return RunLaws(seed, network).check(RunBudget{}); },
        [](const RandomNetwork& network) { return network.xml(RUNS); });
    std::cout << "simulations " << coverage.simulated << ", locations never reached in " << coverage.withTarget
              << " networks: estimates " << coverage.estimated << ", explorations " << coverage.explored
              << "; stopped by errors " << coverage.stopped << " times, " << coverage.stoppedStates
              << " of them in a state checked\n";
}

// The form law 8 runs its networks in: every channel a broadcast one, no escapes (which would
// let a process leave before its invariant's end).
const RandomNetwork::Form TIED{.nonStrict = true, .broadcastOnly = true, .priorities = false};

TEST(EngineLaws, RunsTiedAtInvariantEndsStopAtTimeLocksOnlyInDeadlocks)
{
    coverage = {};
    checkLaw(
        8, TIES_RUN,
        [](unsigned seed, const RandomNetwork& network) {
            return RunLaws(seed, network, {}, TIED, true).check(RunBudget{});
        },
        [](const RandomNetwork& network) { return network.xml(TIED); }, tiedNetworkOfSeed);
    std::cout << "tied networks: simulations " << coverage.simulated << ", estimates " << coverage.estimated
              << "; stopped by errors " << coverage.stopped << " times, " << coverage.stoppedStates
              << " of them in a state checked\n";
}

// The network with every update written through functions with reference parameters (an
// integer's new value by put, a clock's by restart), and its first clock stopped in L1 of P0
// (x' == 0), a location the other processes' invariants and guards do not know of: a step
// into or out of L1 changes the rate at which their bounds on x come, whatever its update.
// The symbolic checker over-approximates stopped clocks, so what it rules out stays ruled out.
std::string withReferencesAndAStopwatch(const std::string& xml)
{
    std::string out = xml;
    const std::string functions = " void put(int[0," + std::to_string(RandomNetwork::RANGE - 1) +
                                  "] &amp;r, int v) { r = v; } void restart(clock &amp;c, int v) { c = v; }";
    out.insert(out.find("</declaration>"), functions);
    const std::regex assignment(R"(^(\w+) = (.*)$)");
    const std::string open = "<label kind=\"assignment\">";
    for (size_t at = out.find(open); at != std::string::npos; at = out.find(open, at)) {
        at += open.size();
        const size_t end = out.find("</label>", at);
        std::string text;
        std::istringstream parts(out.substr(at, end - at));
        for (std::string part; std::getline(parts, part, ',');) {
            part.erase(0, part.find_first_not_of(' '));
            std::smatch m;
            if (std::regex_match(part, m, assignment)) {
                const std::string name = m[1];
                const bool clock = name.size() == 1 && std::string("xyzw").find(name) != std::string::npos;
                part = (clock ? "restart(" : "put(") + name + ", " + m[2].str() + ")";
            }
            text += (text.empty() ? "" : ", ") + part;
        }
        out.replace(at, end - at, text);
    }
    const std::string l1 = "<name>L1</name>";
    const size_t p0 = out.find("<template><name>P0</name>");
    const size_t name = out.find(l1, p0);
    if (p0 != std::string::npos && name != std::string::npos) {
        const size_t after = name + l1.size();
        const std::string invariant = "<label kind=\"invariant\">";
        if (out.compare(after, invariant.size(), invariant) == 0) {
            out.insert(out.find("</label>", after), " &amp;&amp; x' == 0");
        } else {
            out.insert(after, invariant + "x' == 0</label>");
        }
    }
    return out;
}

TEST(EngineLaws, RunsThroughReferenceUpdatesAndAStoppedClockKeepTheLaws)
{
    // Law 4: laws 2 and 3 on the rewritten networks (the known faults' repros are not rewritten).
    checkLaw(
        4, RUNS_RUN,
        [](unsigned seed, const RandomNetwork& network) {
            return RunLaws(seed, network, withReferencesAndAStopwatch).check(RunBudget{});
        },
        [](const RandomNetwork& network) { return withReferencesAndAStopwatch(network.xml(RUNS)); });
}

// --- law 6: strategies of won games ----------------------------------------------------------

// What the strategy laws checked, printed at the end of each test.
struct StrategyCoverage
{
    // refused: stops at an invariant that the environment's transition broke; judged: stops
    // found again by playing the runs again and judged against the strategy.
    unsigned games = 0, won = 0, explored = 0, estimated = 0, simulated = 0, stopped = 0, refused = 0, judged = 0;
    // Learnings under S, those that stopped at an error, those that ran out of time and those
    // whose learned strategies all missed a goal their training runs reached.
    unsigned learned = 0, learningStopped = 0, learningOutOfTime = 0, learningMissedGoal = 0;
    // Runs and simulations under S that ran out of time.
    unsigned playsOutOfTime = 0;
};
StrategyCoverage strategyCoverage;

// A game to solve and play: the network in its form, the states to avoid and, where a
// strategy must also get somewhere, the goal with the time to reach it and the least
// probability of reaching it.
struct Game
{
    std::string xml;
    std::string bad;
    std::string goal;
    int goalBound = 0;
    double goalAtLeast = 0;
    // A run may stop at a time-lock only where the model has no way out either: the strategy
    // cannot win by stopping time.
    bool lockOnlyAtDeadlock = false;
    // The goal of learning under the strategy: this, else the goal, else bad (then no
    // learning run may reach it; unreached, it leaves nothing learned, and the learner only
    // chooses greedily).
    std::string learnGoal;
    // The objective S wins, when not A[] !(bad).
    std::string control;
    // The symbolic exploration under the strategy is asked too: "E<> bad under S" is F.
    bool explored = false;
};

// Learning under a won game's strategy kept short: a few small batches and evaluations.
const std::string LEARNING_OPTIONS =
    " --good-runs 10 --total-runs 20 --eval-runs 10 --max-iterations 2 --reset-no-better 1 --max-reset-learning 1";

// A learning whose training runs reached the goal but whose learned strategies all missed it.
const std::string LEARNING_MISSED_GOAL = "Learning found no strategy that reaches the goal";

class StrategyPlay
{
public:
    // names: a network with the game's clock and variable names, to read an error's state.
    StrategyPlay(unsigned seed, const Game& game, const RandomNetwork& names, int store)
        : seed(seed),
          game(game),
          network(names),
          store(std::to_string(store)),
          model(game.xml, "--strategy-store " + this->store + LEARNING_OPTIONS)
    {
    }

    // Queries that stopped as Zeno behaviour.
    unsigned zenoStops = 0;

    std::vector<Violation> check()
    {
        if (!model.loaded()) {
            fail(Violation::ANSWER, "the game does not load: " + model.errors);
            return violations;
        }
        ++strategyCoverage.games;
        const Answer solved = model.check(solveQuery(), 20);
        // A game the solver refuses, loses or does not decide in time leaves nothing to play.
        if (solved.letter != 'T') return violations;
        ++strategyCoverage.won;
        if (game.explored) explore();
        estimate();
        simulate();
        if (!game.goal.empty()) reach();
        learn();
        staysWhereTheCheckerReaches();
        return violations;
    }

private:
    // The query that solves the game into S.
    std::string solveQuery() const
    {
        return "strategy S = control: " + (game.control.empty() ? "A[] !(" + game.bad + ")" : game.control);
    }

    void fail(Violation::Kind kind, const std::string& what, char letter = '?', const std::string& query = "")
    {
        Violation v;
        v.law = 6;
        v.kind = kind;
        v.what = "store " + store + ": " + what;
        v.letter = letter;
        v.query = query;
        violations.push_back(v);
    }

    // Checks a stopped query: true when it stopped (at an error), failing unless the error
    // is a time-lock or Zeno behaviour in a state the symbolic checker reaches, and for a
    // time-lock in a game that demands it, a state it finds deadlocked. A strategy may win a
    // safety game by stopping time (a time-lock or a Zeno loop of its own), so a time-lock
    // beside an enabled edge is no fault by itself.
    bool stopped(const Answer& answer, const std::string& query)
    {
        if (answer.letter != 'E' && answer.letter != 'L') return false;
        // Runs that approach a strict bound by ever shorter delays until the Zeno test stops
        // them may run out of time on a loaded machine: nothing to judge.
        if (answer.letter == 'L') {
            ++strategyCoverage.playsOutOfTime;
            return true;
        }
        ++strategyCoverage.stopped;
        if (answer.text == "Reached state with invalid invariant") {
            refused(query);
            return true;
        }
        const size_t state = answer.text.find("State:");
        const bool timeLock = answer.text.rfind("Time-lock error", 0) == 0;
        const bool zeno = answer.text.rfind("Probably Zeno behavior", 0) == 0;
        zenoStops += zeno ? 1 : 0;
        if (state == std::string::npos || !(timeLock || zeno)) {
            fail(Violation::ANSWER, query + " answers " + answer.text, answer.letter, query);
            return true;
        }
        judgeStops(query);
        const std::string region = regionQuery(printedValuation(network, answer.text.substr(state)));
        const std::string asked = timeLock && game.lockOnlyAtDeadlock ? region + " && deadlock" : region;
        if (!reachable(model, asked, regions)) {
            fail(Violation::ANSWER,
                 query + " stops where the symbolic checker finds " +
                     (asked != region ? "no deadlock (E<> " : "no state (E<> ") + asked + " is F): " + answer.text,
                 answer.letter, query);
        }
        return true;
    }

    // A run stopped at an invariant its last transition broke. Runs fire what the race
    // chooses without looking at the invariants of the targets, and stop there: an edge of
    // the environment whose target's invariant fails (one the solver counts as no move) ends
    // a run under a strategy as it ends a run without one, and is the model's refusal. A
    // strategy's own move (every edge of it controllable) always lands where it wins, where
    // the invariants hold. The runs are played again until one breaks an invariant, to see
    // whose transition broke it.
    void refused(const std::string& query)
    {
        const std::vector<const Edge*> breaker = invariantBreaker();
        std::string edges;
        bool environment = false;
        for (const Edge* edge : breaker) {
            edges += (edges.empty() ? "" : ", ") + edge->process->name + "." + edge->source->name + "->" +
                     edge->target->name + (edge->controllable ? "" : " (the environment's)");
            environment = environment || !edge->controllable;
        }
        if (breaker.empty()) {
            fail(Violation::ANSWER,
                 query + " stops at an invariant that no run played again under S breaks: Reached state with "
                         "invalid invariant",
                 'E', query);
        } else if (!environment) {
            fail(Violation::ANSWER,
                 query + " stops at an invariant that a move of S breaks (" + edges +
                     "): Reached state with invalid invariant",
                 'E', query);
        } else {
            ++strategyCoverage.refused;
        }
    }

    // Plays up to 300 runs of 20 time units under S again, up to the first that stops at a
    // time-lock or as Zeno behaviour, and judges that stop against S in the state it stops
    // in (a Zeno run costs 100000 steps): at a time-lock S must offer no move now; as Zeno
    // behaviour S must not let time pass there for longer than the Zeno test's measure (the
    // discretization step) where the model lets time pass, unless the environment alone made
    // the transitions (none of the last 1000 was every edge controllable): a strategy may win
    // by stopping time, but not where it could let time pass or move.
    void judgeStops(const std::string& query)
    {
        // Counts the strategy's transitions among the last ones fired.
        class RecentMoves : public BoundedRunController<TimeBound>
        {
        public:
            std::vector<bool> own;
            explicit RecentMoves(const System& system) : BoundedRunController<TimeBound>(system, nullptr, {1, 20}) {}
            void recordTransition(ConcreteState& state, const Transition& transition)
            {
                if (own.size() == 1000) own.erase(own.begin());
                own.push_back(transition.isControllable());
                BoundedRunController<TimeBound>::recordTransition(state, transition);
            }
        };
        System& system = model.system();
        const std::shared_ptr<pipeline::StrategyInterface> strategy =
            model.session.model_checker().getStrategies().at("S");
        base::RandomGenerator::setSeedCounter(seed);
        TraceGenerator generator(system, &model.session.current_options());
        generator.attachStrategy(strategy);
        const std::unique_ptr<ConcreteState> initial = model.session.initial_concrete_state();
        const double measure = model.session.current_options().discretization;
        for (int run = 0; run < 300; ++run) {
            RecentMoves controller(system);
            std::string fault;
            try {
                smc::simulate(generator, *initial, controller);
                continue;
            } catch (const TimeLockError& e) {
                ++strategyCoverage.judged;
                const ConcreteState& at = *generator.latestRunState();
                if (const Edge* move = offeredMove(*strategy, at)) {
                    fault = "a time-lock where S offers " + move->process->name + "." + move->source->name + "->" +
                            move->target->name + ": " + e.what();
                } else if (const std::vector<Transition> allowed = allowedNow(*strategy, at); !allowed.empty()) {
                    fault = "a time-lock where S allows " + describe(system, allowed.front()) + " now: " + e.what();
                }
            } catch (const ZenoError& e) {
                ++strategyCoverage.judged;
                // Where a committed or urgent location or an enabled urgent synchronisation
                // stops time, the model loops without time, whatever S's window says. The
                // state's own test is the model's (the symbolic simulator's and a state's
                // delay limit's); the run's event sampler under test decides urgency apart.
                ConcreteState at(*generator.latestRunState());
                double lower = 0;
                double upper = 0;
                const bool own = std::find(controller.own.begin(), controller.own.end(), true) != controller.own.end();
                if (own && at.canDelay(nullptr) && strategy->delayInterval(at, nullptr, lower, upper) &&
                    lower <= 2e-6 && upper > measure) {
                    fault =
                        "Zeno behaviour of S's moves where S lets " + number(upper) + " time units pass: " + e.what();
                } else if (!at.canDelay(nullptr)) {
                    // No time passes here: the loop is the play's choice among what S allows
                    // now, and every such move must be one the play may take.
                    if (const std::optional<Transition> never = neverProposed(*strategy, at)) {
                        fault = "Zeno behaviour where S allows " + describe(system, *never) +
                                " now, which its play never proposes: " + e.what();
                    }
                }
            } catch (const InvalidStateReachedError&) {
                continue;
            } catch (const ViolatedInvariantError&) {
                // Broken invariants: refused judges them.
                continue;
            }
            if (!fault.empty()) {
                fail(Violation::ANSWER, query + " (run " + std::to_string(run) + " played again) stops at " + fault,
                     'E', query);
            }
            return;
        }
    }

    // The moves of the state that the model can take now (the concrete simulator's offers at
    // delay 0) made of controllable edges only, and that S's zone form allows at the state's
    // valuation (restrictTransition on the smallest zone with integer bounds around it).
    std::vector<Transition> allowedNow(pipeline::StrategyInterface& strategy, const ConcreteState& state)
    {
        System& system = model.system();
        std::vector<Transition> allowed;
        ConcreteSuccessors offers;
        try {
            TraceGenerator offering(system, &model.session.current_options());
            offers = offering.enumerateTransitions(system, state, 0);
        } catch (const std::exception&) {
            return allowed;
        }
        const auto dimension = static_cast<uint32_t>(system.clocks.size());
        for (const TimedTransition& offer : offers.transitions) {
            const Transition move = offer.transition;
            if (offer.ranges.empty() || offer.ranges.front().start > 1e-9 || !move.isControllable()) continue;
            SymbolicState* at = SymbolicState::allocate(system);
            static_cast<DiscreteState&>(*at) = static_cast<const DiscreteState&>(state);
            at->zone = zarn::Strategy::pointZone(state.getClockValuesConst().first, dimension);
            if (strategy.restrictTransition(*at, move)) allowed.push_back(move);
            at->release();
        }
        return allowed;
    }

    // A move S allows now (allowedNow) whose acting edge its play proposes in none of 200
    // asks; none when there is none.
    std::optional<Transition> neverProposed(pipeline::StrategyInterface& strategy, const ConcreteState& state)
    {
        std::set<const Edge*> proposed;
        for (int ask = 0; ask < 200; ++ask) proposed.insert(strategy.nextMove(state, infinity).first);
        for (const Transition& move : allowedNow(strategy, state)) {
            if (proposed.count(move.edges[0]) == 0) return move;
        }
        return std::nullopt;
    }

    // Plays 10 runs of 20 time units under S and asks the symbolic checker, for the region of
    // every state they pass through (after each delay and each transition; 40 regions at the
    // most), whether "E<> region under S" reaches it. A run stopped by an error ends the runs:
    // the queries judge those. The checker asked is the federation store's, in both stores:
    // the decision-diagram store's exploration lets time pass only inside its wait entries,
    // while both stores' plays wait over the whole winning region.
    void staysWhereTheCheckerReaches()
    {
        class Visited : public BoundedRunController<TimeBound>
        {
        public:
            std::function<void(const ConcreteState&)> visit;
            explicit Visited(const System& system) : BoundedRunController<TimeBound>(system, nullptr, {1, 20}) {}
            bool afterDelay(ConcreteState& state, uint64_t process, double d)
            {
                visit(state);
                return BoundedRunController<TimeBound>::afterDelay(state, process, d);
            }
            bool onTransition(ConcreteState& state, const Transition& transition)
            {
                visit(state);
                return BoundedRunController<TimeBound>::onTransition(state, transition);
            }
        };
        System& system = model.system();
        base::RandomGenerator::setSeedCounter(seed);
        TraceGenerator generator(system, &model.session.current_options());
        generator.attachStrategy(model.session.model_checker().getStrategies().at("S"));
        const std::unique_ptr<ConcreteState> initial = model.session.initial_concrete_state();
        std::vector<std::string> visited;
        Visited controller(system);
        controller.visit = [&](const ConcreteState& state) {
            const std::string region = regionQuery(valuationOf(system, state), STRATEGY_TOP);
            if (visited.size() < 40 && std::find(visited.begin(), visited.end(), region) == visited.end()) {
                visited.push_back(region);
            }
        };
        for (int run = 0; run < 10 && visited.size() < 40; ++run) {
            try {
                smc::simulate(generator, *initial, controller);
            } catch (const std::exception&) {
                // Stops: the queries judge them.
                break;
            }
        }
        std::unique_ptr<Session> federations;
        if (store != "0") {
            federations = std::make_unique<Session>(game.xml, "--strategy-store 0");
            if (federations->check(solveQuery(), 20).letter != 'T') return;
        }
        Session& checker = federations ? *federations : model;
        for (const std::string& region : visited) {
            if (!reachable(checker, region + " under S", regions)) {
                fail(Violation::RUN_REACHED, "a run under S passes through " + region +
                                                 ", which the checker under S never reaches (E<> ... under S is F)");
                return;
            }
        }
    }

    // The locations, integers and clocks of a state by the system's own names, the clocks
    // whose names begin with '#' left out, and read as the model and the plays read them
    // (zarn::Strategy::valuationAsRead): a clock within rounding of an integer lies on it. A
    // run holds the values it reached, which may miss a bound by rounding: a loop of S drawn
    // short of another process's move at P1.x0 == 5 brings the clocks towards 5 by delays too
    // short to put them on it, until S reads x0 = 5 and takes the move at 5 - 2e-10, which
    // the guard x0 >= 5 reads as met too. Read finer, the run would put P1 past its move at
    // x0 < 5, where neither the model nor S put it.
    static Valuation valuationOf(const System& system, const ConcreteState& state)
    {
        Valuation v;
        for (size_t k = 0; k < system.processes.size(); ++k) {
            v.locations.push_back(system.processes[k]->name + "." + state.locations[k]->name);
        }
        ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
        for (Variable* variable : system.intVariables) {
            v.ints.emplace_back(variable->getName(), variable->getValue(context));
        }
        const auto [values, count] = state.getClockValuesConst();
        std::vector<double> read;
        std::vector<std::pair<uint32_t, double>> anchors;
        zarn::Strategy::valuationAsRead(values, count, static_cast<uint32_t>(system.clocks.size()), read, anchors);
        for (const ClockVariable* clock : system.clocks) {
            if (clock->getName().rfind('#', 0) != 0) {
                v.clocks.emplace_back(clock->getName(), read[static_cast<size_t>(clock->number)]);
            }
        }
        return v;
    }

    // Above the largest constant of every game the law plays.
    static constexpr long STRATEGY_TOP = 6;

    // A controllable edge that S takes now in the state (its window opens within 2e-6 and
    // its guard holds), other than a receiving one; null when none.
    const Edge* offeredMove(pipeline::StrategyInterface& strategy, const ConcreteState& state)
    {
        return enabledEdge(state, true, [&](Edge& edge) {
            double lower = 0;
            double upper = 0;
            try {
                return strategy.delayInterval(state, &edge, lower, upper) && lower <= 2e-6;
            } catch (const std::exception&) {
                // Outside the winning region: S offers nothing there.
                return false;
            }
        });
    }

    // The first edge of the controller (or of the environment) other than a receiving one
    // whose guard holds now in the state and that accept takes; null when none.
    const Edge* enabledEdge(const ConcreteState& state, bool controllable, const std::function<bool(Edge&)>& accept)
    {
        const System& system = model.system();
        ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
        for (size_t slot = 0; slot < state.locations.size() && slot < system.processes.size(); ++slot) {
            const Location* location = state.locations[slot];
            if (location == nullptr) continue;
            for (const std::shared_ptr<Edge>& edge :
                 system.processes[slot]->outgoing.at(static_cast<size_t>(location->number))) {
                if (edge->controllable != controllable || (edge->sync != nullptr && edge->sync->evaluate(context) < 0))
                    continue;
                if (!edge->evaluateGuard(context) || !edge->evaluateConstraintGuard(context)) continue;
                if (accept(*edge)) return edge.get();
            }
        }
        return nullptr;
    }

    // The transition whose target breaks an invariant in one of up to 2000 runs of 20 time
    // units under S; empty when none does.
    std::vector<const Edge*> invariantBreaker()
    {
        // Keeps the edges of the transition about to be fired.
        class LastTransition : public BoundedRunController<TimeBound>
        {
        public:
            std::vector<const Edge*> edges;
            explicit LastTransition(const System& system) : BoundedRunController<TimeBound>(system, nullptr, {1, 20}) {}
            void recordTransition(ConcreteState& state, const Transition& transition)
            {
                edges.assign(transition.edges, transition.edges + transition.size() - 1);
                BoundedRunController<TimeBound>::recordTransition(state, transition);
            }
        };
        System& system = model.system();
        base::RandomGenerator::setSeedCounter(seed);
        TraceGenerator generator(system, &model.session.current_options());
        generator.attachStrategy(model.session.model_checker().getStrategies().at("S"));
        const std::unique_ptr<ConcreteState> initial = model.session.initial_concrete_state();
        LastTransition controller(system);
        for (int run = 0; run < 2000; ++run) {
            try {
                smc::simulate(generator, *initial, controller);
            } catch (const ViolatedInvariantError&) {
                return controller.edges;
            } catch (const InvalidStateReachedError&) {
                // A time-lock or Zeno run: the queries judge those.
            }
        }
        return {};
    }

    // The statistical answer to the query asked from the seed; null when it stopped.
    const protocol::SMCResult* played(const std::string& query, Answer& answer)
    {
        base::RandomGenerator::setSeedCounter(seed);
        answer = model.check(query);
        if (stopped(answer, query)) return nullptr;
        return &std::get<protocol::SMCResult>(answer.result);
    }

    void explore()
    {
        const std::string query = "E<> (" + game.bad + ") under S";
        const Answer answer = model.check(query, 20);
        if (answer.letter == 'L') return;
        ++strategyCoverage.explored;
        if (answer.letter != 'F') {
            fail(Violation::ANSWER,
                 query + " answers " + answer.letter + " " + answer.text +
                     ": the exploration under S reaches what S avoids",
                 answer.letter, query);
        }
    }

    void estimate()
    {
        const std::string query = "Pr[<=20](<> (" + game.bad + ")) under S";
        Answer answer;
        const protocol::SMCResult* result = played(query, answer);
        if (result == nullptr) return;
        ++strategyCoverage.estimated;
        if (result->interval.estimate > 0) {
            fail(Violation::RUN_REACHED, query + " answers " + answer.text + ": a run under S reaches what S avoids");
        }
    }

    void simulate()
    {
        const std::string query = "simulate[<=20; 10]{" + game.bad + "} under S";
        Answer answer;
        const protocol::SMCResult* result = played(query, answer);
        if (result == nullptr) return;
        ++strategyCoverage.simulated;
        for (const protocol::Plot& plot : result->plots) {
            const auto* simulation = std::get_if<protocol::SimulationPlot>(&plot);
            if (simulation == nullptr) continue;
            for (const ObservedSeries& series : simulation->simulation->series) {
                for (size_t r = 0; r < series.runs.size(); ++r) {
                    for (const auto& [time, value] : series.runs[r].points) {
                        if (value <= 0) continue;
                        fail(Violation::RUN_REACHED, "run " + std::to_string(r) + " of " + query + " reaches " +
                                                         game.bad + " at time " + number(time));
                        break;
                    }
                }
            }
        }
    }

    void reach()
    {
        const std::string query = "Pr[<=" + std::to_string(game.goalBound) + "](<> " + game.goal + ") under S";
        Answer answer;
        const protocol::SMCResult* result = played(query, answer);
        if (result == nullptr) return;
        // The interval must hold the least probability, within its width of 0.05.
        if (result->interval.upper < game.goalAtLeast || result->interval.lower < game.goalAtLeast - 0.05) {
            fail(Violation::ANSWER, query + " answers " + answer.text + ", below " + number(game.goalAtLeast));
        }
    }

    // Learning under S (its goal the game's learnGoal or goal; else what S avoids, which no
    // learning run may reach: the answer is F): the learner chooses among the moves of S
    // that runs may take, so learning stops at a time-lock only where S offers no move, as
    // Zeno behaviour only where S lets no time pass or the environment may move, and at a
    // broken invariant only where the environment's transition broke it.
    void learn()
    {
        const std::string goal = !game.learnGoal.empty() ? game.learnGoal : !game.goal.empty() ? game.goal : game.bad;
        const std::string query =
            "strategy L = minE(" + network.clockNames.front() + ") [<=10] {} -> {} : <> (" + goal + ") under S";
        base::RandomGenerator::setSeedCounter(seed);
        const Answer answer = model.check(query, 120);
        ++strategyCoverage.learned;
        if (answer.letter == 'F' || (answer.letter == 'T' && goal != game.bad)) return;
        // A learning whose runs take 100000 steps at one instant before the Zeno test stops
        // them may run out of time on a loaded machine: nothing to judge.
        if (answer.letter == 'L') {
            ++strategyCoverage.learningOutOfTime;
            return;
        }
        if (answer.letter == 'T') {
            fail(Violation::RUN_REACHED, query + " answers T: a learning run under S reaches what S avoids");
            return;
        }
        // The query gives the learner no features, so every state is one key to it: a move that
        // pays in some states (a wait for the opponent to reset the objective's clock) outranks
        // the goal's edge in all of them, and learning from the runs that reach the goal alone
        // cannot see that its own runs then never do. Saying so is its answer, no fault of S;
        // where the goal is what S avoids, a training run reached it, and that is one.
        if (answer.letter == 'E' && goal != game.bad && answer.text.rfind(LEARNING_MISSED_GOAL, 0) == 0) {
            ++strategyCoverage.learningMissedGoal;
            return;
        }
        ++strategyCoverage.learningStopped;
        if (answer.text == "Reached state with invalid invariant") {
            refused(query);
            return;
        }
        const bool timeLock = answer.text.rfind("Time-lock error", 0) == 0;
        const bool zeno = answer.text.rfind("Probably Zeno behavior", 0) == 0;
        if (!timeLock && !zeno) {
            fail(Violation::ANSWER, query + " answers " + answer.letter + " " + answer.text, answer.letter, query);
            return;
        }
        const std::unique_ptr<ConcreteState> at = stateOf(printedValuation(network, answer.text));
        if (at == nullptr) {
            fail(Violation::ANSWER, query + " stops in a state the law cannot read: " + answer.text, answer.letter,
                 query);
            return;
        }
        pipeline::StrategyInterface& strategy = *model.session.model_checker().getStrategies().at("S");
        if (timeLock) {
            if (const Edge* move = offeredMove(strategy, *at)) {
                fail(Violation::ANSWER,
                     query + " stops at a time-lock where S offers " + move->process->name + "." + move->source->name +
                         "->" + move->target->name + ": " + answer.text,
                     answer.letter, query);
            }
            return;
        }
        // Zeno behaviour of the environment's transitions (one of its edges may be taken now)
        // is the model's, whatever the learner does.
        if (environmentMayMove(*at)) return;
        double lower = 0;
        double upper = 0;
        const double measure = model.session.current_options().discretization;
        try {
            if (at->canDelay(nullptr) && strategy.delayInterval(*at, nullptr, lower, upper) && lower <= 2e-6 &&
                upper > measure) {
                fail(Violation::ANSWER,
                     query + " stops as Zeno behaviour where S lets " + number(upper) +
                         " time units pass: " + answer.text,
                     answer.letter, query);
            }
        } catch (const std::exception&) {
            // Outside the winning region: S offers nothing there.
        }
    }

    // Whether an edge of the environment other than a receiving one may be taken now in the
    // state.
    bool environmentMayMove(const ConcreteState& state)
    {
        return enabledEdge(state, false, [](Edge&) { return true; }) != nullptr;
    }

    // The concrete state of a valuation that an error printed: the initial state with its
    // locations, variables and clocks set; null when a name is not the network's.
    std::unique_ptr<ConcreteState> stateOf(const Valuation& v)
    {
        System& system = model.system();
        std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
        if (v.locations.size() != system.processes.size()) return nullptr;
        for (size_t p = 0; p < system.processes.size(); ++p) {
            const std::string& named = v.locations[p];
            const Process& process = *system.processes[p];
            const Location* found = nullptr;
            for (const Location* location : process.locations) {
                if (location != nullptr && named == process.name + "." + location->name) found = location;
            }
            if (found == nullptr) return nullptr;
            state->setLocation(static_cast<uint32_t>(p), const_cast<Location*>(found));
        }
        ConcreteEvalContext context(state.get());
        for (const auto& [name, value] : v.ints) {
            for (Variable* variable : system.intVariables) {
                if (variable->getName() == name) variable->setValue(context, value);
            }
        }
        double* values = state->getClockValues().first;
        for (const auto& [name, value] : v.clocks) {
            for (const ClockVariable* clock : system.clocks) {
                if (clock->getName() == name) values[static_cast<size_t>(clock->number)] = value;
            }
        }
        return state;
    }

    unsigned seed;
    const Game& game;
    const RandomNetwork& network;
    std::string store;
    Session model;
    std::map<std::string, bool> regions;
    std::vector<Violation> violations;
};

// Both stores play the game alike: neither breaks law 6, and the decision diagrams' runs stop
// as Zeno behaviour nowhere the federations' play clean.
std::vector<Violation> playInBothStores(unsigned seed, const Game& game, const RandomNetwork& names)
{
    std::vector<Violation> all;
    unsigned zeno[2] = {0, 0};
    for (const int store : {0, 1}) {
        StrategyPlay play(seed, game, names, store);
        const std::vector<Violation> found = play.check();
        zeno[store] = play.zenoStops;
        all.insert(all.end(), found.begin(), found.end());
    }
    if (zeno[1] > 0 && zeno[0] == 0) {
        Violation v;
        v.law = 6;
        v.kind = Violation::ANSWER;
        v.what = "store 1: " + std::to_string(zeno[1]) +
                 " queries under S stop as Zeno behaviour where store 0 plays every one clean";
        all.push_back(v);
    }
    if (!all.empty()) all.front().what += "\n  the game: " + game.xml;
    return all;
}

// The network as a game: each edge the opponent's with even odds, drawn from the seed apart
// from the network's own draws.
RandomNetwork asGame(unsigned seed, RandomNetwork network)
{
    std::mt19937 random(seed * 7919u + 13u);
    for (RandomNetwork::Process& process : network.processes) {
        for (RandomNetwork::Edge& edge : process.edges) edge.controllable = random() % 2 == 0;
    }
    return network;
}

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

// The locations other than the initial ones that the symbolic checker reaches.
std::vector<std::string> reachedLocations(const RandomNetwork& network, Session& symbolic)
{
    std::vector<std::string> candidates;
    for (const RandomNetwork::Process& process : network.processes) {
        for (size_t l = 1; l < process.locations.size(); ++l) {
            const std::string location = process.name + ".L" + std::to_string(l);
            if (symbolic.check("E<> " + location, 10).letter == 'T') candidates.push_back(location);
        }
    }
    return candidates;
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

void printStrategyCoverage()
{
    std::cout << "games " << strategyCoverage.games << ", won " << strategyCoverage.won << ": explorations "
              << strategyCoverage.explored << ", estimates " << strategyCoverage.estimated << ", simulations "
              << strategyCoverage.simulated << "; stopped by errors " << strategyCoverage.stopped << " times, "
              << strategyCoverage.refused << " of them at an invariant the environment broke; "
              << strategyCoverage.judged << " stops played again and judged against the strategy; "
              << strategyCoverage.learned << " learnings under it, " << strategyCoverage.learningStopped
              << " of them stopped by errors, " << strategyCoverage.learningOutOfTime << " out of time, "
              << strategyCoverage.learningMissedGoal << " whose learned strategies missed the goal; "
              << strategyCoverage.playsOutOfTime << " runs or simulations under S out of time\n";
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

// Law 6 on the networks with lower-bound invariants (met on entry, before any delay) on some
// locations, where edges of both sides enter, beside their upper bounds, urgency and
// clocks copied into others: the solver's strategy must answer for every state the forward
// exploration reaches, however the lower bounds cut it.
RandomNetwork lowerBoundNetworkOfSeed(unsigned seed)
{
    std::mt19937 random(seed * 104729u + 7u);
    return networkOfSeed(seed).withLowerBoundsAndCopies(random);
}

TEST(EngineLaws, WonStrategiesUnderLowerBoundInvariantsAvoidWhatTheyAvoid)
{
    checkLaw(
        6, STRATEGIES_RUN,
        [](unsigned seed, const RandomNetwork& network) { return checkStrategies(seed, network, true); },
        [](const RandomNetwork& network) { return network.xml(RUNS); }, lowerBoundNetworkOfSeed);
    printStrategyCoverage();
}

// --- law 9: learning on games with lower-bound targets ---------------------------------------

// What law 9 checked, printed at the end of the test.
struct LearningCoverage
{
    // goals: locations plain runs reach that were learned for; stopped: learnings stopped by
    // a time-lock or Zeno behaviour; outOfTime: learnings without an answer in time; missed:
    // learnings that found no strategy for a goal plain runs reach in fewer than half of
    // their runs (the short training may not meet it); played: learned strategies whose runs
    // were estimated.
    unsigned games = 0, goals = 0, learned = 0, stopped = 0, zeno = 0, outOfTime = 0, missed = 0, played = 0;
};
LearningCoverage learningCoverage;

// Networks 1 to LEARNING_RUN for law 9: scripts/engine-laws runs the long series.
constexpr unsigned LEARNING_RUN = 20;

// The runs of a statistical answer that reached its goal ("(k/n runs) Pr(...)"); -1 unread.
long reachedRuns(const Answer& answer)
{
    const auto* statistical = std::get_if<protocol::SMCResult>(&answer.result);
    if (statistical == nullptr) return -1;
    const std::string& message = statistical->message;
    const size_t open = message.find('(');
    if (open == std::string::npos || message.find('/', open) == std::string::npos) return -1;
    return std::strtol(message.c_str() + open + 1, nullptr, 10);
}

// The message of a statistical answer.
std::string statisticalMessage(const Answer& answer)
{
    const auto* statistical = std::get_if<protocol::SMCResult>(&answer.result);
    return statistical == nullptr ? "" : statistical->message;
}

std::vector<Violation> checkLearning(unsigned seed, const RandomNetwork& drawn)
{
    std::vector<Violation> violations;
    const auto fail = [&](const std::string& what, const Answer& answer, const std::string& query) {
        Violation v;
        v.law = 9;
        v.kind = Violation::ANSWER;
        v.what = what;
        v.letter = answer.letter;
        v.query = query;
        violations.push_back(v);
    };
    if (drawn.spawns) return violations;
    const RandomNetwork network = asGame(seed, drawn);
    const std::string xml = network.xml(RUNS);
    Session symbolic(xml);
    if (!symbolic.loaded()) return violations;
    Session model(xml, LEARNING_OPTIONS);
    const std::vector<std::string> reached = reachedLocations(network, symbolic);
    if (reached.empty()) return violations;
    ++learningCoverage.games;
    std::map<std::string, bool> regions;
    const std::string goal = reached[(seed * 17u + 1u) % reached.size()];
    base::RandomGenerator::setSeedCounter(seed);
    const std::string plain = "Pr[<=10; 200](<> " + goal + ")";
    const Answer runs = model.check(plain, 30);
    // Runs stopped by errors are law 2's; a goal plain runs do not reach leaves nothing owed.
    if (runs.letter == 'E' || runs.letter == 'L' || reachedRuns(runs) <= 0) return violations;
    ++learningCoverage.goals;
    // A goal that half of the plain runs reach is met by the exploring learner's short
    // training too; a rarer one it may miss by chance, and then finds no strategy.
    const bool common = reachedRuns(runs) >= 100;
    const auto missed = [&](const std::string& what, const Answer& answer, const std::string& asked) {
        if (common) {
            fail(what, answer, asked);
        } else {
            ++learningCoverage.missed;
        }
    };
    const std::string query = "strategy L = maxPr [<=10] : <> " + goal;
    base::RandomGenerator::setSeedCounter(seed);
    const Answer learned = model.check(query, 120);
    ++learningCoverage.learned;
    if (learned.letter == 'L') {
        ++learningCoverage.outOfTime;
        return violations;
    }
    if (learned.letter == 'E') {
        if (learned.text.rfind(LEARNING_MISSED_GOAL, 0) == 0) {
            missed(query + " answers " + learned.text + ", where " + plain + " reaches it in " +
                       std::to_string(reachedRuns(runs)) + " runs",
                   learned, query);
            return violations;
        }
        const size_t state = learned.text.find("State:");
        const bool timeLock = learned.text.rfind("Time-lock error", 0) == 0;
        const bool zeno = learned.text.rfind("Probably Zeno behavior", 0) == 0;
        if (state == std::string::npos || !(timeLock || zeno)) {
            fail(query + " answers " + learned.text, learned, query);
            return violations;
        }
        ++learningCoverage.stopped;
        const std::string region = regionQuery(printedValuation(network, learned.text.substr(state)));
        if (zeno) {
            ++learningCoverage.zeno;
            if (!reachable(symbolic, region, regions))
                fail(query + " stops where the symbolic checker never is (E<> " + region + " is F): " + learned.text,
                     learned, query);
        } else if (!reachable(symbolic, region + " && deadlock", regions)) {
            fail(query + " stops at a time-lock where the symbolic checker finds a move (E<> " + region +
                     " && deadlock is F): " + learned.text,
                 learned, query);
        }
        return violations;
    }
    if (learned.letter != 'T') {
        missed(query + " answers " + learned.letter + " " + learned.text + ", where " + plain + " reaches it in " +
                   std::to_string(reachedRuns(runs)) + " runs",
               learned, query);
        return violations;
    }
    const std::string under = "Pr[<=10; 200](<> " + goal + ") under L";
    base::RandomGenerator::setSeedCounter(seed);
    const Answer played = model.check(under, 60);
    ++learningCoverage.played;
    if (played.letter == 'L') return violations;
    if (played.letter == 'E') {
        fail(under + " answers " + played.text, played, under);
    } else if (reachedRuns(played) <= 0) {
        fail(under + " reaches it in no run (" + statisticalMessage(played) + "), where " + plain + " reaches it in " +
                 std::to_string(reachedRuns(runs)) + " runs",
             played, under);
    }
    return violations;
}

TEST(EngineLaws, LearningOnLowerBoundTargetsReachesWhatRunsReach)
{
    learningCoverage = {};
    checkLaw(
        9, LEARNING_RUN, [](unsigned seed, const RandomNetwork& network) { return checkLearning(seed, network); },
        [](const RandomNetwork& network) { return network.xml(RUNS); }, lowerBoundNetworkOfSeed);
    std::cout << "learning games " << learningCoverage.games << ": goals plain runs reach " << learningCoverage.goals
              << ", learnings " << learningCoverage.learned << ", stopped by errors " << learningCoverage.stopped
              << " (" << learningCoverage.zeno << " as Zeno behaviour), out of time " << learningCoverage.outOfTime
              << ", without a strategy for a rarer goal " << learningCoverage.missed << ", learned strategies played "
              << learningCoverage.played << "\n";
}

// The clock and integer names of a hand-written game: the learning query's objective is the
// first clock, and states an error prints are read by them.
struct GameNames
{
    std::vector<std::string> clocks = {"x", "y"};
    std::vector<std::string> ints = {"v"};
};

// Hand-written games whose strategies the engine could not play, each with what its
// strategy must avoid (and reach); every store plays each with a seed from 1 to 3.
struct StrategyRow
{
    const char* fault;
    Game game;
    GameNames names;
};

// The names of the games written as random networks with local clocks (P0.x0 beside g0).
const GameNames CASE_NAMES = {{"g0", "P0.x0", "P1.x0", "P2.x0"}, {"v0"}};

// A model of one clock x with the declarations, the templates and the system line.
std::string gameXml(const std::string& declarations, const std::string& templates, const std::string& system)
{
    return "<nta><declaration>clock x; " + declarations + "</declaration>" + templates + "<system>" + system +
           "</system></nta>";
}

// A template with its locations and transitions.
std::string templateXml(const std::string& name, const std::string& body)
{
    return "<template><name>" + name + "</name>" + body + "</template>";
}

std::string decision(const std::string& kind, bool rate)
{
    return gameXml("",
                   templateXml("T", "<location id=\"d\"><name>D</name>" +
                                        std::string(rate ? "<label kind=\"exponentialrate\">1</label>" : "") + "<" +
                                        kind + "/></location>" + R"(
<location id="g"><name>Good</name><label kind="exponentialrate">1</label></location>
<location id="b"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="d"/>
<transition><source ref="d"/><target ref="g"/></transition>
<transition><source ref="d"/><target ref="b"/></transition>)"),
                   "P = T(); system P;");
}

// P: L0 (x <= 4) -> L1 (urgent, x <= 1) at x <= 1, from where the strategy takes Good, not
// Bad; the opponent E may move whenever time passes.
std::string stillDecision()
{
    return gameXml("",
                   templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 4</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="g"><name>Good</name><label kind="exponentialrate">1</label></location>
<location id="b"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="guard">x &lt;= 1</label></transition>
<transition><source ref="l1"/><target ref="g"/></transition>
<transition><source ref="l1"/><target ref="b"/></transition>)") +
                       templateXml("TE", R"(
<location id="e0"><name>E0</name><label kind="exponentialrate">1</label></location>
<location id="e1"><name>E1</name><label kind="exponentialrate">1</label></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="e1"/></transition>)"),
                   "P = T(); E = TE(); system P, E;");
}

// S: L0 (rate 1) sends on the channel to L1 (rate 1) with the update; R: L0 (rate 1) receives
// it with the guard labels to the location r1 given, controllable or the opponent's. Clocks x, y.
std::string broadcastGame(const std::string& declaration, const std::string& channel, const std::string& update,
                          const std::string& target, const std::string& guard, bool receiverControllable)
{
    const std::string rate = R"(<label kind="exponentialrate">1</label>)";
    return gameXml(
        "clock y; " + declaration,
        templateXml("TS", R"(<location id="l0"><name>L0</name>)" + rate +
                              R"(</location><location id="l1"><name>L1</name>)" + rate +
                              R"(</location><init ref="l0"/><transition><source ref="l0"/><target ref="l1"/>)"
                              R"(<label kind="synchronisation">)" +
                              channel + R"(!</label><label kind="assignment">)" + update + "</label></transition>") +
            templateXml("TR", R"(<location id="l0"><name>L0</name>)" + rate + "</location>" + target +
                                  R"(<init ref="l0"/><transition)" +
                                  (receiverControllable ? "" : R"( controllable="false")") +
                                  R"(><source ref="l0"/><target ref="r1"/>)" + guard +
                                  R"(<label kind="synchronisation">)" + channel + "?</label></transition>"),
        "S = TS(); R = TR(); system S, R;");
}

// P0: L0 (rate 1) -> target (rate 1); P2: L0 (with label) -b!-> L1 on an urgent broadcast
// channel, enabled at once, or (guarded) once P0's move has set v = 1.
std::string urgentOutput(const std::string& target, const std::string& label, bool guarded = false)
{
    const std::string rate = R"(<label kind="exponentialrate">1</label>)";
    return gameXml(
        guarded ? "urgent broadcast chan b; int v = 0;" : "urgent broadcast chan b;",
        templateXml("T0", R"(<location id="l0"><name>L0</name>)" + rate + R"(</location><location id="t"><name>)" +
                              target + "</name>" + rate +
                              R"(</location><init ref="l0"/><transition><source ref="l0"/><target ref="t"/>)" +
                              (guarded ? R"(<label kind="assignment">v = 1</label>)" : "") + "</transition>") +
            templateXml("T2", R"(<location id="l0"><name>L0</name>)" + label +
                                  R"(</location><location id="l1"><name>L1</name>)" + rate +
                                  R"(</location><init ref="l0"/><transition><source ref="l0"/><target ref="l1"/>)" +
                                  (guarded ? R"(<label kind="guard">v == 1</label>)" : "") +
                                  R"(<label kind="synchronisation">b!</label></transition>)"),
        "P0 = T0(); P2 = T2(); system P0, P2;");
}

// P1: L0 (rate 1) -> L1 (urgent, x <= 1); from L1 the opponent's edge to the given location
// (l0: back to L0, l2: on to L2) and the controller's back to L0 at x >= 1 with x = 0.
std::string onlyTheOpponentMoves(const std::string& opponentTarget)
{
    return gameXml("",
                   templateXml("T1", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="l2"><name>L2</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition controllable="false"><source ref="l1"/><target ref=")" +
                                         opponentTarget + R"("/></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="guard">x &gt;= 1</label><label kind="assignment">x = 0</label></transition>)"),
                   "P1 = T1(); system P1;");
}

const std::vector<StrategyRow> STRATEGY_ROWS = {
    {"store 1's runs reached P0.L1: the decision diagrams cut P0's winning region along g0 - x0 = -5, and a "
     "run 1e-14 off the cut lay outside both halves, where the play offered no move",
     {R"(<nta><declaration>clock g0;
int[0,3] v0 = 3;
broadcast chan b0;
broadcast chan b1;</declaration><template><name>P0</name><declaration>clock x0;</declaration><location id="p0l0"><name>L0</name><label kind="invariant">g0 &lt;= 2</label><label kind="exponentialrate">3</label></location><location id="p0l1"><name>L1</name><label kind="invariant">x0 &gt;= 3 &amp;&amp; x0 &lt;= 7</label><label kind="exponentialrate">4 : 2</label></location><init ref="p0l0"/><transition controllable="false"><source ref="p0l0"/><target ref="p0l1"/><label kind="guard">g0 &gt;= 2</label></transition><transition><source ref="p0l0"/><target ref="p0l0"/><label kind="assignment">v0 = 0, g0 = 0</label></transition></template><template><name>P1</name><declaration>clock x0;</declaration><location id="p1l0"><name>L0</name><label kind="invariant">x0 &lt;= 5</label><label kind="exponentialrate">1</label></location><location id="p1l1"><name>L1</name><label kind="invariant">x0 &gt;= 2</label><label kind="exponentialrate">3</label></location><init ref="p1l0"/><transition><source ref="p1l0"/><target ref="p1l1"/><label kind="guard">x0 &gt;= 5</label></transition><transition controllable="false"><source ref="p1l1"/><target ref="p1l1"/><label kind="guard">g0 &gt; 1</label></transition><transition controllable="false"><source ref="p1l1"/><target ref="p1l0"/></transition></template><system>system P0, P1;</system></nta>)",
      "P0.L1", "", 0, 0, false},
     CASE_NAMES},
    {"a game won in every state: store 1's runs stopped as Zeno behaviour, P0's loop drawn ever shorter before "
     "P2's move at g0 = 3; store 0 refused a state whose clocks the model had put on a bound",
     {R"(<nta><declaration>clock g0;
int[0,3] v0 = 1;
broadcast chan b0;
broadcast chan b1;</declaration><template><name>P0</name><declaration>clock x0;</declaration><location id="p0l0"><name>L0</name><label kind="exponentialrate">1</label></location><location id="p0l1"><name>L1</name><urgent/></location><location id="p0l2"><name>L2</name><label kind="exponentialrate">2</label></location><location id="p0l3"><name>L3</name><label kind="invariant">x0 &gt;= 3 &amp;&amp; x0 &lt;= 5</label><label kind="exponentialrate">3</label></location><init ref="p0l0"/><transition><source ref="p0l0"/><target ref="p0l3"/></transition><transition><source ref="p0l0"/><target ref="p0l0"/></transition><transition><source ref="p0l3"/><target ref="p0l0"/></transition></template><template><name>P1</name><declaration>clock x0;</declaration><location id="p1l0"><name>L0</name><label kind="exponentialrate">1</label></location><location id="p1l1"><name>L1</name><committed/></location><location id="p1l2"><name>L2</name><label kind="invariant">x0 &lt;= 6</label><label kind="exponentialrate">3</label></location><location id="p1l3"><name>L3</name><label kind="invariant">x0 &gt;= 3</label><label kind="exponentialrate">3</label></location><init ref="p1l0"/><transition><source ref="p1l0"/><target ref="p1l3"/></transition></template><template><name>P2</name><declaration>clock x0;</declaration><location id="p2l0"><name>L0</name><label kind="invariant">g0 &lt;= 3</label><label kind="exponentialrate">1</label></location><location id="p2l1"><name>L1</name><label kind="exponentialrate">3</label></location><init ref="p2l0"/><transition><source ref="p2l0"/><target ref="p2l0"/><label kind="guard">g0 &gt;= 3</label><label kind="assignment">g0 = 0</label></transition></template><system>system P0, P1, P2;</system></nta>)",
      "P1.L1", "", 0, 0, false},
     CASE_NAMES},
    {"the play crashed when every window of the strategy's edges was empty: P0: L0 (rate 1) -> L1 (x <= 4) "
     "controllable with guard x <= 0, L1 -> L0 the opponent's",
     {gameXml("", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 4</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="guard">x &lt;= 0</label><label kind="assignment">x = 0</label></transition>
<transition controllable="false"><source ref="l1"/><target ref="l0"/><label kind="assignment">x = 0</label></transition>)"),
              "P0 = T(); system P0;"),
      "P0.L0 && x < 0", "", 0, 0, true}},
    {"the play crashed in an urgent location without a way out: P: L0 (rate 1) -> L1 (urgent, x <= 1); Bad",
     {gameXml("", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>)"),
              "P = T(); system P;"),
      "P.Bad", "", 0, 0, true}},
    {"a strategy's wait was drawn in a committed location without rate",
     {decision("committed", false), "P.Bad", "P.Good", 1, 0.95, true}},
    {"a strategy's wait was drawn in a committed location with a rate",
     {decision("committed", true), "P.Bad", "P.Good", 1, 0.95, true}},
    {"a strategy's wait was drawn in an urgent location",
     {decision("urgent", false), "P.Bad", "P.Good", 1, 0.95, true}},
    {"a controllable output that an uncontrollable edge receives belonged to nobody: S: L0 (x <= 2) -b!-> Goal; "
     "R: L0 (x <= 2) -b?-> L1, the opponent's",
     {gameXml("broadcast chan b;",
              templateXml("TS", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="g"><name>Goal</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="g"/><label kind="synchronisation">b!</label></transition>)") +
                  templateXml("TR", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="l1"><name>L1</name></location><init ref="l0"/>
<transition controllable="false"><source ref="l0"/><target ref="l1"/><label kind="synchronisation">b?</label></transition>)"),
              "S = TS(); R = TR(); system S, R;"),
      "S.L0 && x > 2", "S.Goal", 5, 0.95, true}},
    {"a run under a strategy outran its own event times: the strategy's move came after an invariant's end "
     "and won the race against it",
     {gameXml("int[0,2] v = 0; broadcast chan b;",
              templateXml("P0T", R"(
<location id="P0_0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="P0_1"><name>L1</name><label kind="exponentialrate">1</label></location>
<location id="P0_2"><name>L2</name><urgent/></location><init ref="P0_0"/>
<transition action="a0"><source ref="P0_0"/><target ref="P0_1"/><label kind="guard">x &gt;= 4</label><label kind="synchronisation">b!</label><label kind="assignment">x = 0, v = 0</label></transition>
<transition controllable="false"><source ref="P0_1"/><target ref="P0_2"/><label kind="guard">x &gt;= 2</label></transition>
<transition action="a1"><source ref="P0_1"/><target ref="P0_1"/><label kind="synchronisation">b?</label><label kind="assignment">x = 0</label></transition>)") +
                  templateXml("P1T", R"(
<location id="P1_0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="P1_1"><name>L1</name><label kind="invariant">x &lt;= 3</label></location>
<location id="P1_2"><name>L2</name><label kind="invariant">x &lt;= 1</label></location><init ref="P1_0"/>
<transition action="a2"><source ref="P1_0"/><target ref="P1_1"/><label kind="guard">x &gt;= 1 &amp;&amp; x &lt;= 3</label></transition>
<transition action="a3"><source ref="P1_1"/><target ref="P1_1"/><label kind="guard">x &gt;= 1 &amp;&amp; v &lt;= 1</label><label kind="synchronisation">b!</label></transition>
<transition action="a4"><source ref="P1_2"/><target ref="P1_2"/><label kind="guard">x &gt;= 1</label><label kind="assignment">x = 0</label></transition>
<transition action="a5"><source ref="P1_0"/><target ref="P1_2"/><label kind="assignment">x = 0</label></transition>
<transition action="a6"><source ref="P1_0"/><target ref="P1_0"/><label kind="guard">x &gt;= 4</label><label kind="assignment">x = 0, v = 1</label></transition>
<transition action="a7"><source ref="P1_2"/><target ref="P1_0"/><label kind="guard">x &gt;= 4</label></transition>)"),
              "P0 = P0T(); P1 = P1T(); system P0, P1;"),
      "P0.L1 || P0.L2", "", 0, 0, false}},
    {"runs under the strategy reached what it avoids: a controllable output that a receiver whose guard holds "
     "joins takes the receiver into bad (the solver stepped broadcasts back without the receivers they must "
     "take along): S: L0 (rate 1) -b!-> L1 with y = 0; R: L0 -b?-> Bad with guard y >= 2",
     {broadcastGame("broadcast chan b;", "b", "y = 0",
                    R"(<location id="r1"><name>Bad</name><label kind="exponentialrate">1</label></location>)",
                    R"(<label kind="guard">y &gt;= 2</label>)", true),
      "R.Bad", "", 0, 0, false}},
    // The solver counts a transition into a broken invariant as none; a run fires it and
    // stops with "Reached state with invalid invariant", under a strategy or without one.
    {"the law took a run that the environment's edge stopped at a broken invariant for a fault of the "
     "strategy: P: L0 (rate 1) -> L1 (x <= 1) the opponent's, L0 -> Bad",
     {gameXml("", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition controllable="false"><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l0"/><target ref="bad"/></transition>)"),
              "P = T(); system P;"),
      "P.Bad", "", 0, 0, false}},
    {"the law took a run that a controllable output, received by the opponent's edge, stopped at a broken "
     "invariant for a fault of the strategy: S: L0 (rate 1) -c!-> L1 with y = 2; R: L0 -c?-> L1 (y <= 0), "
     "the opponent's",
     {broadcastGame("urgent broadcast chan c;", "c", "y = 2",
                    R"(<location id="r1"><name>L1</name><label kind="invariant">y &lt;= 0</label></location>)", "",
                    false),
      "R.L1", "", 0, 0, false}},
    {"a run stopped at a time-lock beside the strategy's move: asked again after time had passed, where its "
     "move due now had won the race, the strategy chose a later move, and the race run again took the won "
     "move's time for its process's own event, due now: P: L0 (rate 1) -b!-> L1 on an urgent channel, L0 -> L0 "
     "at x >= 1, L1 -> L0",
     {gameXml("urgent broadcast chan b;", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="synchronisation">b!</label></transition>
<transition><source ref="l0"/><target ref="l0"/><label kind="guard">x &gt;= 1</label></transition>
<transition><source ref="l1"/><target ref="l0"/></transition>)"),
              "P = T(); system P;"),
      "P.L0 && x < 0", "", 0, 0, true}},
    {"a run stopped at a time-lock where the strategy could move: the controller's output, the opponent's while "
     "the opponent's edge could receive it, kept the time drawn over that edge's window after the opponent went "
     "elsewhere, and its process came due with nothing to take (network 704): C: L0 (rate 1) -a!-> L0; "
     "E: L0 (rate 1) -a?-> L0 at x >= 1, L0 -> L1 (rate 1), the opponent's",
     {gameXml("broadcast chan a;",
              templateXml("TC", R"(
<location id="c0"><name>L0</name><label kind="exponentialrate">1</label></location><init ref="c0"/>
<transition><source ref="c0"/><target ref="c0"/><label kind="synchronisation">a!</label></transition>)") +
                  templateXml("TE", R"(
<location id="e0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="e1"><name>L1</name><label kind="exponentialrate">1</label></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="e0"/><label kind="guard">x &gt;= 1</label><label kind="synchronisation">a?</label></transition>
<transition controllable="false"><source ref="e0"/><target ref="e1"/></transition>)"),
              "C = TC(); E = TE(); system C, E;"),
      "C.L0 && x < 0", "", 0, 0, true}},
    {"the decision-diagram store waited from x = 0 towards its wait entry (4 <= x) through 3 < x < 4, where the "
     "opponent moves into Bad: C: L0 (rate 1) -> L1 (x <= 3) -> L0 at x >= 3 with x = 0; E: L0 -> Bad at 3 < x < 4, "
     "the opponent's",
     {gameXml("",
              templateXml("TC", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 3</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="guard">x &gt;= 3</label><label kind="assignment">x = 0</label></transition>)") +
                  templateXml("TE", R"(
<location id="e0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="bad"/><label kind="guard">x &gt; 3 &amp;&amp; x &lt; 4</label></transition>)"),
              "C = TC(); E = TE(); system C, E;"),
      "E.Bad", "", 0, 0, true}},
    {"the federation store stopped at a time-lock beside its move: a location with a receiving edge that no one "
     "can fire counted as one that only receives, and the wait ran to the invariant's bound: C: L0 (rate 1) -> L1 "
     "(rate 1), L1 -b?-> L2, L1 -> L0 with x = 0; T: L0 (x <= 1)",
     {gameXml(
          "broadcast chan b;",
          templateXml("TC", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="exponentialrate">1</label></location>
<location id="l2"><name>L2</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l1"/><target ref="l2"/><label kind="synchronisation">b?</label></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="assignment">x = 0</label></transition>)") +
              templateXml(
                  "TT",
                  R"(<location id="t0"><name>L0</name><label kind="invariant">x &lt;= 1</label></location><init ref="t0"/>)"),
          "C = TC(); T = TT(); system C, T;"),
      "C.L2", "", 0, 0, true}},
    {"the decision-diagram store, which has no wait entry here, took a self-loop under 1 < x < 3 after ever "
     "shorter delays (Zeno behaviour) where waiting is as safe: P: L0 (rate 1) -> L0 at 1 < x < 3; Q: Q0 -> Q1 "
     "(committed) -> Q2 -> Q2",
     {gameXml("",
              templateXml("TP", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l0"/><label kind="guard">x &gt; 1 &amp;&amp; x &lt; 3</label></transition>)") +
                  templateXml("TQ", R"(
<location id="q0"><name>Q0</name><label kind="exponentialrate">1</label></location>
<location id="q1"><name>Q1</name><committed/></location>
<location id="q2"><name>Q2</name><label kind="exponentialrate">1</label></location><init ref="q0"/>
<transition><source ref="q0"/><target ref="q1"/></transition><transition><source ref="q1"/><target ref="q2"/></transition>
<transition><source ref="q2"/><target ref="q2"/></transition>)"),
              "P = TP(); Q = TQ(); system P, Q;"),
      "P.Bad", "", 0, 0, true}},
    // The model loops without time here, whatever S's window says: S moves at once while E
    // sits in its urgent location, and the runs stop in E.L0, where only E's enabled urgent
    // broadcast stops time.
    {"the law took the environment's zero-time loop, through an urgent broadcast and an urgent location, for "
     "Zeno behaviour of the strategy, whose window lets time pass: P: L0 (rate 1) -> L0, L0 -> Bad; E: L0 (rate 1) "
     "-b!-> L1 (urgent) -> L0, the opponent's, on an urgent broadcast channel",
     {gameXml("urgent broadcast chan b;",
              templateXml("TP", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l0"/></transition>
<transition><source ref="l0"/><target ref="bad"/></transition>)") +
                  templateXml("TE", R"(
<location id="e0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="e1"><name>L1</name><urgent/></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="e1"/><label kind="synchronisation">b!</label></transition>
<transition controllable="false"><source ref="e1"/><target ref="e0"/></transition>)"),
              "P = TP(); E = TE(); system P, E;"),
      "P.Bad", "", 0, 0, false}},
    {"learning under the strategy of a reachability game listed the wait that its zone allows in an urgent "
     "location, and handed the run the strategy's edge after a delay time cannot take there: a time-lock beside "
     "that edge: P: L0 (x <= 4) -> L1 (urgent, x <= 1) at x <= 1, L1 -> Good, L1 -> Bad; an opponent elsewhere",
     {stillDecision(), "P.Bad", "P.Good", 2, 0.95, false, "", "A<> P.Good"}},
    {"the play waited a drawn delay before its move, an output on an urgent channel enabled at once: runs let "
     "time pass in P2.L0 where the checker under the strategy finds none: P0: L0 (rate 1) -> Bad; P2: L0 (rate 1) "
     "-b!-> L1 on an urgent broadcast channel",
     {urgentOutput("Bad", "<label kind=\"exponentialrate\">1</label>"), "P0.Bad", "", 0, 0, true}},
    {"after its goal P0.L1 a reachability strategy only waited while P2's urgent output, the controller's, was "
     "enabled: runs let time pass there; then, proposing nothing, it stopped them at a time-lock the model does "
     "not have, where a run without a strategy takes the output at once",
     {urgentOutput("L1", "<label kind=\"invariant\">x &lt;= 4</label>"), "P2.L0 && x >= 1", "", 0, 0, true, "",
      "A<> P0.L1", true}},
    {"after its goal P0.L1 (its move sets v = 1) the runs take P2's urgent output, guarded v == 1, at once, where "
     "the checker under the reachability strategy refused every controllable edge the strategy has no entry for: "
     "runs passed through P2.L1, which \"E<> ... under S\" never reached",
     {urgentOutput("L1", "<label kind=\"invariant\">x &lt;= 4</label>", true), "P0.L0 && P2.L1", "", 0, 0, true, "",
      "A<> P0.L1", true}},
    {"the decision-diagram store offered P's loop only until its federation's first member ended (x = 1) and "
     "runs stopped at a time-lock at the bound x = 5 beside the loop: P: L (x <= 5) -> L at x >= 2 with x = 0; "
     "Q: Q0 -> Q1 the opponent's, Q1 -> Q0 at y >= 1 with v = 2",
     {gameXml("clock y; int[0,3] v = 3;",
              templateXml("TP", R"(
<location id="l"><name>L</name><label kind="invariant">x &lt;= 5</label><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l"/>
<transition><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 2</label><label kind="assignment">x = 0</label></transition>)") +
                  templateXml("TQ", R"(
<location id="q0"><name>Q0</name><label kind="exponentialrate">1</label></location>
<location id="q1"><name>Q1</name><label kind="exponentialrate">3</label></location><init ref="q0"/>
<transition controllable="false"><source ref="q0"/><target ref="q1"/></transition>
<transition><source ref="q1"/><target ref="q0"/><label kind="guard">y &gt;= 1</label><label kind="assignment">v = 2</label></transition>)"),
              "P = TP(); Q = TQ(); system P, Q;"),
      "P.Bad", "", 0, 0, true}},
    {"an output from an urgent location that a receiver guarded y < 5 joins was played by the window of its "
     "transition without the receiver (5 <= y): the play looped round P0's edge without time (Zeno behaviour): "
     "P0: L0 (rate 1) -> L0, L0 -> Bad; P1: L0 (rate 1) -> U (urgent) -b!-> L0; R: R0 -b?-> R1 at y < 5",
     {gameXml("clock y; broadcast chan b;",
              templateXml("T0", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l0"/></transition>)") +
                  templateXml("T1", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="u"><name>U</name><urgent/></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="u"/></transition>
<transition><source ref="u"/><target ref="l0"/><label kind="synchronisation">b!</label></transition>)") +
                  templateXml("TR", R"(
<location id="r0"><name>R0</name><label kind="exponentialrate">1</label></location>
<location id="r1"><name>R1</name><label kind="exponentialrate">1</label></location><init ref="r0"/>
<transition><source ref="r0"/><target ref="r1"/><label kind="guard">y &lt; 5</label><label kind="synchronisation">b?</label></transition>)"),
              "P0 = T0(); P1 = T1(); R = TR(); system P0, P1, R;"),
      "P0.Bad", "", 0, 0, true}},
    {"the federation store refused a state it wins where only the opponent can move (P1 in the urgent L1 at "
     "x < 1, where the controller's way back needs x >= 1): \"Strategies only work from winning states.\"; "
     "Büchi objective A[] A<> P1.L0",
     {onlyTheOpponentMoves("l0"), "P1.L2", "", 0, 0, true, "", "A[] A<> P1.L0"}},
    {"the same state under the reachability objective A<> P1.L2, where the opponent's move reaches the goal",
     {onlyTheOpponentMoves("l2"), "P1.L0 && x >= 2", "P1.L2", 10, 0.95, true, "", "A<> P1.L2"}},
};

// One case per row: together the rows play for minutes under the sanitizers, and the test's
// shards share the cases out.
class HandWrittenGame : public ::testing::TestWithParam<size_t>
{
public:
    static void TearDownTestSuite() { printStrategyCoverage(); }
};

TEST_P(HandWrittenGame, StrategiesArePlayed)
{
    const size_t r = GetParam();
    const StrategyRow& row = STRATEGY_ROWS[r];
    RandomNetwork names;
    names.clockNames = row.names.clocks;
    names.intNames = row.names.ints;
    // The short run plays each row with one of the seeds 1 to 3 in turn; a long run
    // (TOLMAR_LAW_SEEDS set, as scripts/engine-laws sets it) plays each with all three.
    const bool everySeed = std::getenv("TOLMAR_LAW_SEEDS") != nullptr;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        if (!everySeed && seed != 1 + r % 3) continue;
        std::string found;
        for (const Violation& v : playInBothStores(seed, row.game, names)) found += "  " + v.what + "\n";
        EXPECT_TRUE(found.empty()) << row.fault << ", seed " << seed << ":\n" << found;
    }
}

INSTANTIATE_TEST_SUITE_P(EngineLaws, HandWrittenGame, ::testing::Range<size_t>(0, STRATEGY_ROWS.size()));

}  // namespace
