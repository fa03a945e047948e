// Small random networks of timed automata for the tests that check one engine against another:
// two to four processes over one to three shared clocks and up to two bounded integers,
// binary, broadcast and urgent channels, committed and urgent locations, strict and
// non-strict clock bounds in guards and invariants, clocks set to constants, and maybe
// channel or process priorities and a template whose instances are spawned and exit; on
// request, lower-bound invariants and clocks set to another clock's value.
//
// A network is drawn from a seed and written as a model document (xml), in one of a few forms
// (NetworkForm): with every strict bound made non-strict (the model a statistical run follows,
// since runs reach a strict bound within 1e-9), with every channel a broadcast one (statistical
// runs take no other), without priorities (which they refuse), with escape edges out of the
// locations that stop time (fewer runs end at a time-lock), and, when it spawns, with its
// spawned template as one more static process that waits in a location Idle until a broadcast
// on spawn_D wakes it and goes back there when the instance would exit: a model the symbolic
// checker accepts, with the same behaviour, for models the symbolic checker refuses; and with
// every clock constant multiplied (large clock values at the same regions). Its
// locations are L0, L1, ... in processes P0, P1, ... (and D).
//
// A second kind (tiedAtBounds) draws networks whose processes all meet the ends of their
// invariants at once, with edges that open only past that end: ties of the race at a bound.
//
// Every drawn model loads without errors and stays inside its integer ranges; two receiving
// edges of one location never share a channel, which statistical runs would refuse as
// non-deterministic input once it is a broadcast one.
#pragma once

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tolmar_test {

// How a network is written.
struct NetworkForm
{
    bool nonStrict = false;      // every strict bound made non-strict
    bool staticSpawn = false;    // D as a static process woken by spawn_D (when it spawns)
    bool broadcastOnly = false;  // every channel a broadcast one, as statistical runs need
    // L0 of every static process a plain location without invariant, and every location that
    // bounds time (by an invariant, as urgent or committed) left for L0 by an edge of its own:
    // fewer runs end at a time-lock or in a Zeno cycle.
    bool escapes = false;
    bool priorities = true;  // the network's priorities, if any
    // Every clock constant (bounds and values set) times this: the same network with large
    // clock values, whose regions are this many times as long.
    long scale = 1;
};

class RandomNetwork
{
public:
    static constexpr int K = 3;        // the largest constant of a guard or an invariant
    static constexpr int TOP = K + 1;  // the largest constant of the model (clocks are set up to it)
    static constexpr int RANGE = 4;    // integers hold 0 .. RANGE - 1

    enum class Op { LESS, AT_MOST, AT_LEAST, MORE, EQUAL };
    struct ClockBound
    {
        int clock = 0;  // index into clockNames
        Op op = Op::AT_MOST;
        int constant = 0;
    };
    enum class IntTest { EQUAL, DIFFERENT, BELOW };
    struct IntGuard
    {
        int variable = -1;  // none when negative
        IntTest test = IntTest::EQUAL;
        int constant = 0;
    };
    struct ClockSet
    {
        int clock = 0;
        int value = 0;
        int from = -1;  // the clock whose value it takes (withLowerBoundsAndCopies), or none
    };
    struct IntUpdate
    {
        int variable = 0;
        bool increment = false;  // n = (n + 1) % RANGE, else n = constant
        int constant = 0;
    };
    struct Channel
    {
        std::string name;
        bool broadcast = false;
        bool urgent = false;
    };
    enum class Kind { NORMAL, URGENT, COMMITTED };
    struct Location
    {
        Kind kind = Kind::NORMAL;
        // Upper bounds only, but where withLowerBoundsAndCopies adds lower ones.
        std::vector<ClockBound> invariant;
    };
    struct Edge
    {
        int source = 0;
        int target = 0;
        std::vector<ClockBound> guard;
        IntGuard intGuard;
        int channel = -1;  // none when negative
        bool send = false;
        std::vector<ClockSet> clockSets;
        std::vector<IntUpdate> intUpdates;
        bool spawn = false;  // spawns D when live == 0 (an edge of a static process)
        bool exit = false;   // the instance ends (D only)
        // A game's edges: the controller's, or the opponent's when false. Never drawn by
        // random: a test sets it on a drawn network.
        bool controllable = true;
    };
    struct Process
    {
        std::string name;
        std::vector<Location> locations;
        std::vector<Edge> edges;
    };

    std::vector<std::string> clockNames;  // global clocks, then D's local clock "w" when it spawns
    std::vector<std::string> intNames;    // global integers, then "live" and "Da" when it spawns
    std::vector<Channel> channels;
    std::vector<Process> processes;  // the static ones
    bool spawns = false;
    Process spawned;  // the template D(int arg), when it spawns
    // "a < b" for chan priority, empty when none; processPriority: the system line orders its
    // processes by priority.
    std::string channelPriority;
    bool processPriority = false;

    bool hasPriorities() const { return !channelPriority.empty() || processPriority; }
    // Clocks of the static processes: those the region of a state names in every form.
    int globalClocks() const { return static_cast<int>(clockNames.size()) - (spawns ? 1 : 0); }

    static RandomNetwork random(std::mt19937& random);
    // The same network with lower-bound invariants (x >= k, which a valuation must meet as it
    // enters, before any delay) added to some locations other than the initial ones, beside
    // their upper bounds, and, with two clocks or more, some edges setting a clock to another
    // clock's value: drawn from random, apart from the network's own draws.
    RandomNetwork withLowerBoundsAndCopies(std::mt19937& random) const;
    // A network whose processes meet the ends of their invariants together (below).
    static RandomNetwork tiedAtBounds(std::mt19937& random);

    using Form = NetworkForm;
    std::string xml(Form form = {}) const;

private:
    static std::string bound(const ClockBound& b, const std::vector<std::string>& clocks, Form form);
    std::string edgeXml(const Process& p, const Edge& e, const std::string& prefix, Form form) const;
    std::string templateXml(const Process& p, bool isSpawned, Form form) const;
};

inline RandomNetwork RandomNetwork::random(std::mt19937& random)
{
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto chance = [&pick](int percent) { return pick(100) < percent; };
    RandomNetwork n;
    const char* clocks[] = {"x", "y", "z"};
    const int clockCount = 1 + pick(3);
    for (int c = 0; c < clockCount; ++c) n.clockNames.push_back(clocks[c]);
    const char* ints[] = {"n", "m"};
    const int intCount = pick(3);
    for (int i = 0; i < intCount; ++i) n.intNames.push_back(ints[i]);
    // Channels: a binary and a broadcast one, each urgent or not, maybe a second binary one.
    n.channels.push_back({"a", false, chance(30)});
    n.channels.push_back({"b", true, chance(30)});
    if (chance(50)) n.channels.push_back({"c", false, chance(30)});
    const int processCount = 2 + pick(3);
    n.spawns = chance(20);
    if (!n.spawns && chance(25)) {
        // Two channels in some order, or one against the internal moves.
        const int first = pick(static_cast<int>(n.channels.size()));
        const int second =
            (first + 1 + pick(static_cast<int>(n.channels.size()) - 1)) % static_cast<int>(n.channels.size());
        const std::string other = chance(30) ? "default" : n.channels[static_cast<size_t>(second)].name;
        const std::string low = n.channels[static_cast<size_t>(first)].name;
        n.channelPriority = chance(50) ? low + " < " + other : other + " < " + low;
    }
    if (!n.spawns && n.channelPriority.empty() && chance(15)) n.processPriority = true;

    const int allClocks = clockCount + (n.spawns ? 1 : 0);
    auto clockBound = [&](int clockLimit, bool upperOnly) {
        ClockBound b;
        b.clock = pick(clockLimit);
        const int kind = upperOnly ? pick(2) : pick(5);
        b.op = static_cast<Op>(kind);
        b.constant = pick(K + 1);
        // x < 0 and x > K... are fine as guards; an invariant x < 0 is never true.
        if (upperOnly && b.op == Op::LESS && b.constant == 0) b.constant = 1;
        return b;
    };
    // A location; the initial one holds its invariant at 0 whatever it is.
    auto location = [&](int clockLimit) {
        Location l;
        const int kind = pick(10);
        l.kind = kind == 0 ? Kind::URGENT : kind == 1 ? Kind::COMMITTED : Kind::NORMAL;
        const int bounds = pick(3) == 0 ? 0 : 1 + (chance(20) ? 1 : 0);
        for (int k = 0; k < bounds; ++k) l.invariant.push_back(clockBound(clockLimit, true));
        return l;
    };
    // An edge of a process over clocks [0, clockLimit); receivers[l] the channels a receiving
    // edge of location l already listens on.
    auto edge = [&](Process& p, int clockLimit, std::vector<std::vector<int>>& receivers) {
        Edge e;
        const int locations = static_cast<int>(p.locations.size());
        e.source = pick(locations);
        e.target = pick(locations);
        if (chance(60)) {
            e.channel = pick(static_cast<int>(n.channels.size()));
            e.send = chance(50);
            std::vector<int>& heard = receivers[static_cast<size_t>(e.source)];
            // Every channel, since a form may make them all broadcast ones.
            if (!e.send) {
                bool taken = false;
                for (int c : heard) taken = taken || c == e.channel;
                if (taken) {
                    e.send = true;
                } else {
                    heard.push_back(e.channel);
                }
            }
        }
        const bool urgentChannel = e.channel >= 0 && n.channels[static_cast<size_t>(e.channel)].urgent;
        // Urgent channels take no clock guard.
        if (!urgentChannel) {
            const int bounds = pick(3);
            for (int k = 0; k < bounds; ++k) e.guard.push_back(clockBound(clockLimit, false));
        }
        if (intCount > 0 && chance(30)) {
            e.intGuard.variable = pick(intCount);
            e.intGuard.test = static_cast<IntTest>(pick(3));
            e.intGuard.constant = pick(RANGE);
        }
        for (int c = 0; c < clockLimit; ++c) {
            if (chance(25)) e.clockSets.push_back({c, chance(80) ? 0 : 1 + pick(TOP)});
        }
        for (int i = 0; i < intCount; ++i) {
            if (chance(30)) e.intUpdates.push_back({i, chance(50), pick(RANGE)});
        }
        return e;
    };

    for (int k = 0; k < processCount; ++k) {
        Process p;
        p.name = "P" + std::to_string(k);
        const int locations = 2 + pick(3);
        for (int l = 0; l < locations; ++l) p.locations.push_back(location(clockCount));
        std::vector<std::vector<int>> receivers(static_cast<size_t>(locations));
        const int edges = 2 + pick(2 * locations);
        for (int j = 0; j < edges; ++j) p.edges.push_back(edge(p, clockCount, receivers));
        n.processes.push_back(p);
    }
    if (n.spawns) {
        n.clockNames.push_back("w");
        n.intNames.push_back("live");
        n.intNames.push_back("Da");
        // One edge of a static process without a channel spawns.
        Process& spawner = n.processes[static_cast<size_t>(pick(processCount))];
        Edge& e = spawner.edges[static_cast<size_t>(pick(static_cast<int>(spawner.edges.size())))];
        e.channel = -1;
        e.spawn = true;
        Process& d = n.spawned;
        d.name = "D";
        const int locations = 2 + pick(2);
        // D's invariants and guards name its own clock w (the last one) or a shared clock.
        for (int l = 0; l < locations; ++l) d.locations.push_back(location(allClocks));
        std::vector<std::vector<int>> receivers(static_cast<size_t>(locations));
        const int edges = 1 + pick(2 * locations);
        for (int j = 0; j < edges; ++j) d.edges.push_back(edge(d, allClocks, receivers));
        // The instance ends from some location; its update may read the argument. It never
        // enters the edge's target: the target is its source, whose invariant holds as it leaves.
        Edge end = edge(d, allClocks, receivers);
        end.exit = true;
        end.target = end.source;
        end.channel = -1;
        end.clockSets.clear();
        d.edges.push_back(end);
    }
    return n;
}

inline RandomNetwork RandomNetwork::withLowerBoundsAndCopies(std::mt19937& random) const
{
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    RandomNetwork n = *this;
    const int clocks = globalClocks();
    for (Process& p : n.processes) {
        for (size_t l = 1; l < p.locations.size(); ++l) {
            if (pick(5) >= 2) continue;
            p.locations[l].invariant.push_back({pick(clocks), Op::AT_LEAST, 1 + pick(K)});
        }
        for (Edge& e : p.edges) {
            if (clocks < 2 || pick(4) != 0) continue;
            const int to = pick(clocks);
            e.clockSets.push_back({to, 0, (to + 1 + pick(clocks - 1)) % clocks});
        }
    }
    return n;
}

// Every location bounds time by x <= E, one end E for the whole network, so that the processes
// meet it together: each is due at E at the latest, and where none that is due there can move,
// none can move at all (no time may pass and nothing is enabled: a deadlock). Edges open at or
// before E (some resetting x, or x and y together, which keeps them equal) or only past it
// (dead late edges: a guard from E + 1 on, or one that closed before E); x == E meets the end
// exactly. A second clock y, reset with x or on its own, is read by some guards; a broadcast
// channel b joins some edges. No urgent or committed locations and no exponential rates: a
// process stops only where its own invariant ends.
inline RandomNetwork RandomNetwork::tiedAtBounds(std::mt19937& random)
{
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto chance = [&pick](int percent) { return pick(100) < percent; };
    RandomNetwork n;
    n.clockNames = {"x", "y"};
    n.channels.push_back({"b", true, false});
    const int end = 1 + pick(K);
    const int processCount = 2 + pick(3);
    for (int k = 0; k < processCount; ++k) {
        Process p;
        p.name = "P" + std::to_string(k);
        const int locations = 1 + pick(3);
        for (int l = 0; l < locations; ++l) p.locations.push_back({Kind::NORMAL, {{0, Op::AT_MOST, end}}});
        bool heard = false;  // one receiving edge per process at most (its locations may share one)
        for (int l = 0; l < locations; ++l) {
            const int edges = 1 + pick(3);
            for (int j = 0; j < edges; ++j) {
                Edge e;
                e.source = l;
                e.target = pick(locations);
                const int shape = pick(6);
                if (shape == 0) {
                    e.guard.push_back({0, Op::AT_LEAST, end + 1});  // past the end: never
                } else if (shape == 1) {
                    e.guard.push_back({0, Op::AT_MOST, pick(end)});  // closes before the end
                } else if (shape == 2) {
                    e.guard.push_back({0, Op::EQUAL, end});
                } else if (shape == 3) {
                    e.guard.push_back({0, Op::AT_LEAST, pick(end + 1)});
                } else if (shape == 4) {
                    e.guard.push_back({1, chance(50) ? Op::AT_LEAST : Op::AT_MOST, pick(end + 2)});
                }
                if (chance(50)) {
                    e.clockSets.push_back({0, 0});
                    if (chance(50)) e.clockSets.push_back({1, 0});
                } else if (chance(15)) {
                    e.clockSets.push_back({1, 0});
                }
                if (chance(25)) {
                    e.channel = 0;
                    e.send = heard || chance(60);
                    heard = heard || !e.send;
                }
                p.edges.push_back(e);
            }
        }
        n.processes.push_back(p);
    }
    return n;
}

inline std::string RandomNetwork::bound(const ClockBound& b, const std::vector<std::string>& clocks, Form form)
{
    const bool nonStrict = form.nonStrict;
    const char* ops[] = {" &lt; ", " &lt;= ", " &gt;= ", " &gt; ", " == "};
    Op op = b.op;
    if (nonStrict && op == Op::LESS) op = Op::AT_MOST;
    if (nonStrict && op == Op::MORE) op = Op::AT_LEAST;
    return clocks[static_cast<size_t>(b.clock)] + ops[static_cast<int>(op)] + std::to_string(b.constant * form.scale);
}

inline std::string RandomNetwork::edgeXml(const Process& p, const Edge& e, const std::string& prefix, Form form) const
{
    const std::vector<std::string>& clocks = clockNames;
    std::ostringstream out;
    const bool woken = form.staticSpawn && e.spawn;
    out << "<transition" << (e.controllable ? "" : " controllable=\"false\"") << "><source ref=\"" << prefix << e.source
        << "\"/><target ref=\"" << prefix
        << (e.exit && form.staticSpawn ? std::string("idle") : std::to_string(e.target)) << "\"/>";
    std::string guard;
    for (const ClockBound& b : e.guard) {
        guard += (guard.empty() ? "" : " &amp;&amp; ") + bound(b, clocks, form);
    }
    if (e.intGuard.variable >= 0) {
        const char* tests[] = {" == ", " != ", " &lt; "};
        guard += (guard.empty() ? "" : " &amp;&amp; ") + intNames[static_cast<size_t>(e.intGuard.variable)] +
                 tests[static_cast<int>(e.intGuard.test)] + std::to_string(e.intGuard.constant);
    }
    if (e.spawn) guard += std::string(guard.empty() ? "" : " &amp;&amp; ") + "live == 0";
    if (!guard.empty()) out << "<label kind=\"guard\">" << guard << "</label>";
    if (e.channel >= 0) {
        out << "<label kind=\"synchronisation\">" << channels[static_cast<size_t>(e.channel)].name
            << (e.send ? "!" : "?") << "</label>";
    } else if (woken) {
        out << "<label kind=\"synchronisation\">spawn_D!</label>";
    }
    std::vector<std::string> updates;
    for (const ClockSet& s : e.clockSets) {
        updates.push_back(clocks[static_cast<size_t>(s.clock)] + " = " +
                          (s.from >= 0 ? clocks[static_cast<size_t>(s.from)] : std::to_string(s.value * form.scale)));
    }
    const std::string argument = form.staticSpawn ? "Da" : "arg";
    for (const IntUpdate& u : e.intUpdates) {
        const std::string& name = intNames[static_cast<size_t>(u.variable)];
        // Inside D an update may set a variable to the instance's argument.
        const std::string value =
            &p == &spawned && u.constant == 0 && !u.increment ? argument : std::to_string(u.constant);
        updates.push_back(u.increment ? name + " = (" + name + " + 1) % " + std::to_string(RANGE)
                                      : name + " = " + value);
    }
    if (e.spawn) {
        const std::string argumentValue = std::to_string((e.source + e.target) % RANGE);
        updates.push_back("live = 1");
        updates.push_back("Da = " + argumentValue);
        if (!form.staticSpawn) updates.push_back("spawn D(" + argumentValue + ")");
    }
    if (e.exit) {
        updates.push_back("live = 0");
        if (!form.staticSpawn) updates.push_back("exit()");
    }
    if (!updates.empty()) {
        std::string text;
        for (const std::string& u : updates) text += (text.empty() ? "" : ", ") + u;
        out << "<label kind=\"assignment\">" << text << "</label>";
    }
    out << "</transition>";
    return out.str();
}

inline std::string RandomNetwork::templateXml(const Process& p, bool isSpawned, Form form) const
{
    std::ostringstream out;
    const std::string prefix = p.name + "_";
    out << "<template><name>" << p.name << "</name>";
    if (isSpawned && !form.staticSpawn) out << "<parameter>int arg</parameter>";
    out << "<declaration>" << (isSpawned ? "clock w;" : "") << "</declaration>";
    // Locations that bound time and may be left for L0 by an escape edge.
    std::vector<size_t> bounding;
    for (size_t l = 0; l < p.locations.size(); ++l) {
        Location loc = p.locations[l];
        if (form.escapes && !isSpawned) {
            if (l == 0) loc = Location{};
            if (!loc.invariant.empty() || loc.kind != Kind::NORMAL) bounding.push_back(l);
        }
        out << "<location id=\"" << prefix << l << "\"><name>L" << l << "</name>";
        std::string invariant;
        for (const ClockBound& b : loc.invariant) {
            invariant += (invariant.empty() ? "" : " &amp;&amp; ") + bound(b, clockNames, form);
        }
        if (!invariant.empty()) out << "<label kind=\"invariant\">" << invariant << "</label>";
        // Statistical runs leave a location without an upper bound (none, or lower bounds
        // only) at an exponential rate.
        const bool upperBound = std::any_of(loc.invariant.begin(), loc.invariant.end(), [](const ClockBound& b) {
            return b.op == Op::LESS || b.op == Op::AT_MOST || b.op == Op::EQUAL;
        });
        if (!upperBound) out << "<label kind=\"exponentialrate\">1</label>";
        if (loc.kind == Kind::COMMITTED) out << "<committed/>";
        if (loc.kind == Kind::URGENT) out << "<urgent/>";
        out << "</location>";
    }
    if (isSpawned && form.staticSpawn) {
        out << "<location id=\"" << prefix << "idle\"><name>Idle</name>"
            << "<label kind=\"exponentialrate\">1</label></location>";
        out << "<init ref=\"" << prefix << "idle\"/>";
    } else {
        out << "<init ref=\"" << prefix << "0\"/>";
    }
    for (const Edge& e : p.edges) out << edgeXml(p, e, prefix, form);
    for (const size_t l : bounding) {
        out << "<transition><source ref=\"" << prefix << l << "\"/><target ref=\"" << prefix << "0\"/></transition>";
    }
    if (isSpawned && form.staticSpawn) {
        // Woken as the instance would be created: its clock at 0, in its initial location.
        out << "<transition><source ref=\"" << prefix << "idle\"/><target ref=\"" << prefix
            << "0\"/><label kind=\"synchronisation\">spawn_D?</label>"
            << "<label kind=\"assignment\">w = 0</label></transition>";
    }
    out << "</template>";
    return out.str();
}

inline std::string RandomNetwork::xml(Form form) const
{
    std::ostringstream out;
    out << "<nta><declaration>clock ";
    for (int c = 0; c < globalClocks(); ++c) out << (c > 0 ? ", " : "") << clockNames[static_cast<size_t>(c)];
    out << ";";
    for (const std::string& name : intNames) out << " int[0," << RANGE - 1 << "] " << name << ";";
    for (const Channel& c : channels) {
        out << " " << (c.urgent ? "urgent " : "") << (c.broadcast || form.broadcastOnly ? "broadcast " : "") << "chan "
            << c.name << ";";
    }
    if (spawns) out << (form.staticSpawn ? " broadcast chan spawn_D;" : " dynamic D(int arg);");
    if (!channelPriority.empty() && form.priorities) {
        std::string text = channelPriority;
        for (size_t k = text.find('<'); k != std::string::npos; k = text.find('<', k)) text.replace(k, 1, "&lt;");
        out << " chan priority " << text << ";";
    }
    out << "</declaration>";
    for (const Process& p : processes) out << templateXml(p, false, form);
    if (spawns) out << templateXml(spawned, true, form);
    out << "<system>system ";
    for (size_t k = 0; k < processes.size(); ++k) {
        out << (k == 0 ? "" : processPriority && form.priorities && k == 1 ? " &lt; " : ", ") << processes[k].name;
    }
    if (spawns && form.staticSpawn) out << ", D";
    out << ";</system></nta>";
    return out.str();
}

}  // namespace tolmar_test
