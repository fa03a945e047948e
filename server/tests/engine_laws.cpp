// What the laws between the engines share: see engine_laws.h.
#include "server/tests/engine_laws.h"

#include "model/concrete_eval_context.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/variable.h"
#include "server/json_writer.h"
#include "server/transition_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace engine_laws {
namespace {

// Two clock values whose difference is this close to an integer have equal fractional parts:
// far below the 1e-9 by which a strict bound is approached, far above rounding.
constexpr double SAME = 1e-11;
// Near clock values of millions rounding alone moves a value by more: SAME, or a relative 1e-13.
double sameNear(double value)
{
    // Up to a value of 100 the fixed SAME decides, since 1e-13 * 100 is exactly 1e-11. At a clock
    // value of 1e6 the tolerance has grown to 1e-7.
    return std::max(SAME, 1e-13 * std::fabs(value));
}

// An entry both describes a fault and recognises it: network builds the repro that checkLaw runs,
// and matches sorts a violation under the entry. checkLaw tallies by the entry's address, so the
// list must stay put while a law runs.
struct KnownFault
{
    // Printed in the summary of a run, and used to name the repro when its check fails.
    const char* fault;
    // Whether a mend is under way, or the fault is new (found by these laws).
    const char* status;
    // Text for the reader only; checkLaw runs what network builds, so the two have to be kept in
    // step by hand.
    const char* repro;
    // The test that shows the fault (1 the offers, 2 the runs).
    int shownBy;
    // The repro as a network: the law checks it in every run, and fails once it no longer
    // shows the fault.
    std::function<RandomNetwork()> network;
    // knownFault takes the first entry that matches, so a narrow matcher has to stand before a
    // broad one that would also accept its violations.
    std::function<bool(const RandomNetwork&, const Violation&)> matches;
};

// --- hand-written networks ------------------------------------------------------------------

// The pieces of a network written by hand, in the generator's own terms.
namespace build {

using Op = RandomNetwork::Op;
using Kind = RandomNetwork::Kind;

// The clock is an index into the names given to network(): with clocks {"x", "y"}, bound(1,
// Op::AT_MOST, 2) means y <= 2.
RandomNetwork::ClockBound bound(int clock, Op op, int constant)
{
    return {clock, op, constant};
}

// Called without arguments this gives a plain location without an invariant. Edges refer to a
// location by its position in its process's list.
RandomNetwork::Location location(std::vector<RandomNetwork::ClockBound> invariant = {}, Kind kind = Kind::NORMAL)
{
    return {kind, std::move(invariant)};
}

// An edge with its clock guard and the clocks it sets.
RandomNetwork::Edge edge(int source, int target, std::vector<RandomNetwork::ClockBound> guard = {},
                         std::vector<RandomNetwork::ClockSet> sets = {})
{
    // Channel, spawn and integer updates keep their defaults here. sync() adds the channel; the
    // rest is set on the finished edge by the entry that needs it.
    RandomNetwork::Edge e;
    e.source = source;
    e.target = target;
    e.guard = std::move(guard);
    e.clockSets = std::move(sets);
    return e;
}

// The edge comes in by value, so one edge can serve as the base of several synchronisations. The
// channel is an index into the list given to network(): with a and b declared in that order,
// sync(edge(0, 2), 1, true) is b!.
RandomNetwork::Edge sync(RandomNetwork::Edge e, int channel, bool send)
{
    e.channel = channel;
    e.send = send;
    return e;
}

// Sources and targets of the edges count into the locations given here, so edge(0, 1) leads from
// the first location to the second. The first one is the L0 of the descriptions below.
RandomNetwork::Process process(const std::string& name, std::vector<RandomNetwork::Location> locations,
                               std::vector<RandomNetwork::Edge> edges)
{
    return {name, std::move(locations), std::move(edges)};
}

// A channel is written as its name, then whether it is broadcast, then whether it is urgent: {"a",
// false, true} is an urgent binary channel. Priorities, integers and spawning have no parameter;
// an entry sets them on the returned network.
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

// Hand-written networks of faults the laws found and that are mended: every run checks them
// with the law that found them, which must hold on them.
struct Mended
{
    // Becomes part of the name under which checkLaw reports a failure, so it should tell a reader
    // which behaviour has come back.
    const char* fault;
    // Compared with the test number given to checkLaw, so an entry runs only in the test that
    // passes this same number.
    int law;
    // A function rather than a finished network: the network is built only when the entry's own
    // law runs, not while the program starts up.
    std::function<RandomNetwork()> network;
};

// The entries drawn by seed depend on the generator's sequence of draws. If the generator changes,
// seeds 10 and 2247 give other networks and these two entries no longer check what their text
// says.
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
         // Sets y to 3 while P1 sits under y <= 2. P1 takes no part in the edge, so the breach
         // shows only if the invariants of the other processes are checked after the update as
         // well.
         const RandomNetwork::Edge set = edge(0, 1, {}, {{1, 3}});
         return network({"x", "y"}, {},
                        {process("P0", {location(), location()}, {set}),
                         process("P1", {location({bound(1, Op::AT_MOST, 2)}, Kind::URGENT)}, {})});
     }},
    {"sup of a clock that is never reset gave no answer: clock x, y, z; urgent broadcast chan c; P: L0 "
     "-c!-> L1, L1 (invariant z <= 2 && x <= 2) -> L0 with update x = 0, z = 0: sup: y",
     2,
     [] {
         using namespace build;
         // Resets x and z but not y. The urgent send lets no time pass in L0, and L1 lets at most
         // 2 pass, so y gains up to 2 in each round and has no upper bound.
         const RandomNetwork::Edge back = edge(1, 0, {}, {{0, 0}, {2, 0}});
         return network({"x", "y", "z"}, {{"c", true, true}},
                        {process("P0", {location(), location({bound(2, Op::AT_MOST, 2), bound(0, Op::AT_MOST, 2)})},
                                 {sync(edge(0, 1), 0, true), back})});
     }},
    {"a strict bound offered up to 1e-9 before it was judged broken there: clock x; P: L0 (invariant "
     "x < 1) -> L1",
     1,
     [] {
         using namespace build;
         // Time may bring x as near to 1 as one likes but not onto 1, so the end of the offered
         // range has to be a value at which x < 1 still counts as true.
         return network({"x"}, {}, {process("P0", {location({bound(0, Op::LESS, 1)}), location()}, {edge(0, 1)})});
     }},
    {"a strict bound reached at the end of an offer left a state with no move: P: L0 -> L1 (urgent) "
     "-> L2; Q: L0 (invariant x < 1)",
     1,
     [] {
         using namespace build;
         // P0's first edge leads into an urgent location, where no time can pass. If the delay
         // before it ended on x == 1, P1's invariant would be broken and the edge to L2 could not
         // follow.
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
         // Once taken, the loop needs some time to pass before y > 0 holds again. However late it
         // fires, x must therefore still have room below 4.
         const RandomNetwork::Edge loop = edge(0, 0, {bound(1, Op::MORE, 0)}, {{1, 0}});
         return network({"x", "y"}, {}, {process("P0", {location({bound(0, Op::LESS, 4)})}, {loop})});
     }},
    {"target invariants checked edge by edge, before the other edges' updates: P: L0 -> L1 with "
     "update x = 4; Q: L0 (invariant x <= 3)",
     1,
     [] {
         using namespace build;
         // P0 sets the clock that P1's invariant reads. Only the state after all updates tells
         // that the step is impossible: x is 4 there and P1 demands x <= 3.
         const RandomNetwork::Edge set = edge(0, 1, {}, {{0, 4}});
         return network({"x"}, {},
                        {process("P0", {location(), location()}, {set}),
                         process("P1", {location({bound(0, Op::AT_MOST, 3)})}, {})});
     }},
    {"priorities ignored by the concrete simulator: broadcast chan a, b; chan priority a < b; P: L0 "
     "(invariant x <= 2) -a!-> L1, L0 -b!-> L2; Q receives either",
     1,
     [] {
         using namespace build;
         // Both sends leave L0 without a guard, so they are enabled together and nothing but the
         // priority chooses between them.
         RandomNetwork n =
             network({"x"}, {{"a", true, false}, {"b", true, false}},
                     {process("P0", {location({bound(0, Op::AT_MOST, 2)}), location(), location()},
                              {sync(edge(0, 1), 0, true), sync(edge(0, 2), 1, true)}),
                      process("P1", {location()}, {sync(edge(0, 0), 0, false), sync(edge(0, 0), 1, false)})});
         // Ranks b above a, so a! must not be offered while b! can be taken.
         n.channelPriority = "a < b";
         return n;
     }},
    {"an urgent synchronisation whose target invariant fails no longer stopped time: clock x, y; "
     "urgent chan a; P: L0 (invariant x <= 1) -a!-> L0 with update x = 3; Q: L0 -a?-> L0, L0 -> L1 "
     "with update y = 0",
     1,
     [] {
         using namespace build;
         // The send sets x to 3 and returns to a location that demands x <= 1, so it cannot be
         // completed. Being urgent and enabled, it still holds time, and only P1's reset edge can
         // be taken.
         const RandomNetwork::Edge send = sync(edge(0, 0, {}, {{0, 3}}), 0, true);
         const RandomNetwork::Edge reset = edge(0, 1, {}, {{1, 0}});
         return network({"x", "y"}, {{"a", false, true}},
                        {process("P0", {location({bound(0, Op::AT_MOST, 1)})}, {send}),
                         process("P1", {location(), location()}, {sync(edge(0, 0), 0, false), reset})});
     }},
    {"a sender's binary pairs ended at the first receiver the committed rule forbids: chan a; P: L0 "
     "-a!-> L1; Q: L0 -a?-> L1; R: L0 (committed) -a?-> L1",
     1,
     [] {
         using namespace build;
         // P2 is committed, so the next step must involve it, and P0 may pair only with P2. P1
         // stands before P2 on purpose: a search through the receivers meets the forbidden one
         // first and has to go on.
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
         // The last clock name is the spawned instance's own once spawns is set; printedValuation
         // relies on that position. So w has to stay behind x.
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
         // The guard opens at 3 but the invariant ends at 2, so P0 cannot move by itself. P1 can:
         // at x == 2 its loop sets the shared clock to 0 and both processes go on, so the run must
         // not stop there.
         const RandomNetwork::Edge late = edge(0, 1, {bound(0, Op::AT_LEAST, 3)});
         const RandomNetwork::Edge beat = edge(0, 0, {bound(0, Op::AT_LEAST, 2)}, {{0, 0}});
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
         // No edge sets a clock, so y and z stay equal throughout. If meeting z == 1 within
         // rounding moved z onto 1 and left y a little below, the state would be one that the
         // model does not have.
         const RandomNetwork::Edge met = edge(1, 0, {bound(1, Op::EQUAL, 1)});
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
         // All four locations share x <= 3, so no time can pass once x is 3, wherever the
         // processes are.
         const auto bounded = [] { return location({bound(0, Op::AT_MOST, 3)}); };
         // Fires at x == 3, where the invariants hold time, and sets y to 0. Until some edge sets
         // x again, y must therefore still read 0; a y of 2e-9 means that time passed after the
         // edge.
         const RandomNetwork::Edge enter = edge(0, 1, {bound(0, Op::EQUAL, 3)}, {{1, 0}});
         const RandomNetwork::Edge stay = edge(1, 1, {bound(0, Op::EQUAL, 3)});
         const RandomNetwork::Edge start = edge(0, 1, {bound(0, Op::AT_MOST, 2)}, {{0, 0}, {1, 0}});
         const RandomNetwork::Edge back = edge(1, 0, {bound(1, Op::AT_LEAST, 2)}, {{0, 0}});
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
    // With an empty list every violation comes back as null, and checkLaw then fails on it.
    for (const KnownFault& fault : KNOWN_FAULTS) {
        if (fault.matches(network, v)) return &fault;
    }
    return nullptr;
}

}  // namespace

// The transition's JSON array.
std::string written(const Transition& transition)
{
    // The writer emits a field inside an object, so the array is cut out of the text. From
    // {"edges":[1]} the first colon, at position 8, and the length 13 give three characters from
    // position 9: [1]. This needs the array to be followed by nothing but the closing brace.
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
    // Uses the number format of the server's replies, so a value turned into text here looks as it
    // would in a reply.
    std::ostringstream out;
    set_reply_number_format(out);
    write_double(out, value);
    return out.str();
}

// "P0.L1->L2 a!" for every edge.
std::string describe(const System& system, const Transition& transition)
{
    std::string text;
    // The edge array has no count; a null pointer ends it.
    for (Edge* const* e = transition.edges; *e != nullptr; ++e) {
        const Edge& edge = **e;
        // Slots past the static processes belong to spawned instances, which all go by the name D,
        // as in the static form of the model.
        const size_t slot = static_cast<size_t>(edge.source->processNumber);
        const std::string process =
            slot < system.layout().processes.size() ? system.layout().processes[slot]->name : "D";
        text += (text.empty() ? "" : ", ") + process + "." + edge.source->name + "->" + edge.target->name;
        if (!edge.syncSource.empty()) text += " " + edge.syncSource.toString();
    }
    return text.empty() ? "a delay" : text;
}

Valuation valuation(const RandomNetwork& network, const System& system, const ConcreteState& state)
{
    // Integers and clocks are matched by name against the system's layout, in the order of the
    // network's own lists, so the result does not depend on how the system orders its variables.
    Valuation v;
    const size_t statics = network.processes.size();
    for (size_t k = 0; k < statics; ++k) {
        v.locations.push_back(network.processes[k].name + "." + state.locations[k]->name);
    }
    // The context takes a pointer to a mutable state; here it serves only to read the integer
    // variables.
    ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
    for (const std::string& name : network.intNames) {
        for (Variable* variable : system.layout().intVariables) {
            if (variable->getName() == name) v.ints.emplace_back(name, variable->getValue(context));
        }
    }
    const double* values = state.getClockValuesConst().first;
    const size_t count = state.getClockValuesConst().second;
    for (int c = 0; c < network.globalClocks(); ++c) {
        for (const ClockVariable* clock : system.layout().clocks) {
            if (clock->getName() == network.clockNames[static_cast<size_t>(c)]) {
                v.clocks.emplace_back(clock->getName(), values[static_cast<size_t>(clock->number)]);
            }
        }
    }
    if (network.spawns) {
        // Stands when no instance is alive, and agrees with the static form, where D waits in Idle
        // until the spawn.
        std::string at = "D.Idle";
        for (size_t slot = statics; slot < state.locations.size(); ++slot) {
            const Location* location = state.locations[slot];
            // An empty slot: no instance lives there, so it has neither a location nor a clock to
            // report.
            if (location == nullptr) continue;
            at = "D." + location->name;
            // The instance's own clock: the dynamic clock of its process.
            const Process& process = *system.dynamicParts().processes[slot - statics];
            // The dynamic processes are counted from zero while the state's slots begin with the
            // static ones, hence the subtraction: with two static processes, slot 2 is dynamic
            // process 0.
            system.getClocks(process.localClocks).forEach([&](int32_t clock) {
                if (static_cast<size_t>(clock) < count) v.clocks.emplace_back("D.w", values[clock]);
            });
        }
        v.locations.push_back(at);
    }
    return v;
}

Valuation printedValuation(const RandomNetwork& network, const std::string& text)
{
    Valuation v;
    const size_t open = text.find("( ");
    const size_t close = text.find(" )", open);
    // A text that holds no state gives an empty valuation, from which regionQuery would build an
    // empty question; a caller has to check for that.
    if (open == std::string::npos || close == std::string::npos) return v;
    std::istringstream locations(text.substr(open + 2, close - open - 2));
    std::string location;
    bool spawned = false;
    while (locations >> location) {
        // Drops whatever stands between the D and the dot, so D(1).L1 becomes D.L1. A static
        // process whose name begins with D would be taken for the instance too.
        if (location.rfind("D", 0) == 0) {
            spawned = true;
            v.locations.push_back("D" + location.substr(location.find('.')));
        } else {
            v.locations.push_back(location);
        }
    }
    // The printed text lists no location for an instance that does not exist, so the waiting one
    // is added, just as valuation() does.
    if (network.spawns && !spawned) v.locations.push_back("D.Idle");
    const std::string values = text.substr(close + 2);
    // A name, with parentheses and one dotted part allowed, then a number that may have an
    // exponent. In "#t(0)=0 x=0.5" it finds t(0) and x; t(0) is dropped below unless the network
    // knows that name.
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
            // In a network that spawns, the last clock belongs to the instance and is reported
            // under D, the same name that valuation() gives it.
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

std::string regionQuery(const Valuation& v, long top)
{
    // For example, x = 1.25 and y = 0.5, both below top, give x > 1 && x < 2 && y > 0 && y < 1 &&
    // x - y < 1: the fraction 0.25 is smaller than 0.5, so the difference lies below that of the
    // whole parts, 1 - 0.
    std::string q;
    auto add = [&q](const std::string& term) { q += (q.empty() ? "" : " && ") + term; };
    for (const std::string& location : v.locations) add(location);
    for (const auto& [name, value] : v.ints) add(name + " == " + std::to_string(value));
    // A clock that is not beyond top, split so that its fraction can be compared with those of the
    // others.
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
        // Past the largest constant no bound of the model tells two values apart, so the clock
        // gets neither a whole part nor a place in the order of fractions. A value within the
        // tolerance of top still counts as top itself.
        if (value > static_cast<double>(top) + same) {
            add(name + " > " + std::to_string(top));
            continue;
        }
        // The tolerance is added before rounding down so that a value just under an integer counts
        // as that integer: 2 - 1e-12 gives whole 2 and a fraction of -1e-12, which the test below
        // turns into x == 2.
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
            // A clock that sits on an integer is already fixed by its equality, and the other
            // clock's open interval then settles the order, so a difference would add nothing.
            if (a.fraction == 0 || b.fraction == 0) continue;
            const std::string difference = a.name + " - " + b.name;
            const std::string wholes = std::to_string(a.whole - b.whole);
            // Fractions this close count as equal, by the wider of the two tolerances: x = 1.5 and
            // y = 0.5 give x - y == 1.
            if (std::fabs(a.fraction - b.fraction) < std::max(a.same, b.same)) {
                add(difference + " == " + wholes);
            } else {
                add(difference + (a.fraction < b.fraction ? " < " : " > ") + wholes);
            }
        }
    }
    return q;
}

bool reachable(Session& symbolic, const std::string& region, std::map<std::string, bool>& known)
{
    // Answers are kept by the text of the region alone, so one map may serve only one model;
    // shared between networks it would return another model's answer.
    const auto found = known.find(region);
    if (found != known.end()) return found->second;
    // Any letter but F counts as reachable, so a law reports a state only where the checker has
    // ruled it out.
    const bool yes = symbolic.check("E<> " + region).letter != 'F';
    known.emplace(region, yes);
    return yes;
}

RandomNetwork networkOfSeed(unsigned seed)
{
    // The generator starts afresh from the seed, so a failure that names a network can be repeated
    // from its number alone.
    std::mt19937 random(seed);
    return RandomNetwork::random(random);
}

RandomNetwork tiedNetworkOfSeed(unsigned seed)
{
    std::mt19937 random(seed);
    return RandomNetwork::tiedAtBounds(random);
}

RandomNetwork lowerBoundNetworkOfSeed(unsigned seed)
{
    // The additions come from a second stream, apart from the one that draws the network, so the
    // base is exactly networkOfSeed(seed). For seed 1 the second stream starts from 104736; large
    // seeds wrap around, as unsigned arithmetic does.
    std::mt19937 random(seed * 104729u + 7u);
    return networkOfSeed(seed).withLowerBoundsAndCopies(random);
}

// fails for a known fault whose repro no longer shows it.
void checkLaw(int test, unsigned shortRunLength,
              const std::function<std::vector<Violation>(unsigned seed, const RandomNetwork&)>& law,
              const std::function<std::string(const RandomNetwork&)>& xml,
              const std::function<RandomNetwork(unsigned seed)>& draw)
{
    // These two numbers steer only the random networks: first 1 and count 50 draw seeds 1 to 50.
    // The repros and the mended networks run whatever the numbers are.
    const unsigned first = numberFrom("TOLMAR_LAW_FIRST_SEED", 1);
    const unsigned count = numberFrom("TOLMAR_LAW_SEEDS", shortRunLength);
    // The networks each known fault showed in, by name.
    std::map<const KnownFault*, std::set<std::string>> seen;
    // Checks one network (its walks drawn from seed); repro: the known fault it must show.
    auto check = [&](unsigned seed, const RandomNetwork& network, const std::string& name, const KnownFault* repro) {
        // Gathers every unexplained violation of the network, so that a single failure shows them
        // all beside the model's XML.
        std::string unknown;
        bool shown = false;
        for (const Violation& v : law(seed, network)) {
            if (const KnownFault* fault = knownFault(network, v)) {
                seen[fault].insert(name);
                // Set only by the very entry whose repro this is; another known fault showing on
                // the same network does not count for it.
                shown = shown || fault == repro;
            } else {
                unknown += "  law " + std::to_string(v.law) + ": " + v.what + "\n";
            }
        }
        // An expectation rather than an assertion, so a failing network does not keep the later
        // ones from being checked.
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
    // These pass no repro, so nothing has to show on them, and a violation fails the test unless a
    // known fault explains it. Their walks use seed 1, which makes them the same in each run.
    for (const Mended& mended : MENDED) {
        if (mended.law == test)
            check(1, mended.network(), "the network of the mended fault \"" + std::string(mended.fault) + "\"",
                  nullptr);
    }
    for (unsigned seed = first; seed < first + count; ++seed) {
        check(seed, draw(seed), "network " + std::to_string(seed), nullptr);
    }
    // Goes through the list rather than the map, whose order follows addresses, so the summary
    // keeps the order of the entries.
    for (const KnownFault& fault : KNOWN_FAULTS) {
        const auto found = seen.find(&fault);
        if (found == seen.end()) continue;
        std::string networks;
        for (const std::string& name : found->second) {
            // Names are added whole while the list is shorter than 60 characters, so the last one
            // may carry it past that length; the total printed before it still counts every
            // network.
            if (networks.size() < 60) networks += (networks.empty() ? "" : ", ") + name;
        }
        std::cout << "known fault (" << fault.status << ") in " << found->second.size() << " networks (" << networks
                  << (networks.size() < 60 ? "" : ", ...") << "): " << fault.fault << "\n";
    }
}

}  // namespace engine_laws
