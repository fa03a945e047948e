// Small random timed games and a brute-force solver of our own over their regions, the
// oracle of the differential tests, fully observable or seeing only some observations.
//
// A game has one or two clocks (x, y), one to three processes P0, P1, P2, closed integer
// guards and invariants with constants up to K, resets to 0, controllable and uncontrollable
// edges, cycles, and, when asked: urgent or committed locations; binary and broadcast
// channels, urgent or not (and broadcasts whose receivers' clock guards decide who must join);
// an integer variable v with guards and updates; lower-bound invariants (x >= k, alone or with
// an upper bound), which a valuation must meet as it enters the location, before any delay;
// a clock copied into the other (x = y). The oracle plays on
// regions, each kept as its canonical point: clock values in units of 1/D; a clock beyond
// TOP = K + 1 (the largest constant an observation may name) is TOP + 1; the fractional parts
// of the other clocks are 0 or even multiples of 1/D, one value per class of equal fractional
// parts, in the order of the classes. With D = 2 (clocks + 1) every region of two clocks has
// such a point, and adding 1/D to a point whose clock is at an integer lands inside the next
// region in time.
//
// A move is one edge, or a synchronisation: a sender with one receiver of another process
// (binary), or with one enabled receiver of every other process that has one (broadcast);
// the sender's updates run first, then the receivers' in process order. It is the
// controller's when all its edges are. Where a location is committed, only moves with an edge
// leaving a committed location happen. Time stands still in an urgent or committed location
// and while a synchronisation on an urgent channel is enabled.
//
// The rules at one region along time (the same ones the solver applies to zones): a move of
// the opponent wins over one of the controller at the same region; a move is forced where the
// source location of one of its edges is urgent or committed, or it synchronises on an urgent
// channel, or, where nothing of that stops time, where the invariant of one of its edges'
// source locations stops it, and only when the mover has no better move there. A time-lock
// without forced moves is no win and no loss.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace games_testing {

class RegionGame
{
public:
    static constexpr int K = 3;        // the largest constant of a guard or an invariant
    static constexpr int TOP = K + 1;  // the largest an observation may name
    static constexpr int NONE = -1;

    struct Bound
    {
        int clock = 0;
        int lower = NONE;  // clock >= lower
        int upper = NONE;  // clock <= upper
    };
    // v == k, v != k or v <= k; v := k or v := (v + 1) % values.
    enum class IntGuard : char { NONE, EQUAL, DIFFERENT, AT_MOST };
    enum class IntUpdate : char { NONE, SET, INCREMENT };
    struct Edge
    {
        int process = 0;
        int source = 0;
        int target = 0;
        Bound guard;
        unsigned resets = 0;  // bit c: clock c := 0
        int copy = NONE;      // clock copy := the other clock, before the resets
        bool controllable = true;
        int channel = NONE;  // an index into channels
        bool sends = false;
        IntGuard intGuard = IntGuard::NONE;
        IntUpdate intUpdate = IntUpdate::NONE;
        int constant = 0;  // of the integer guard and of v := k
    };
    struct Channel
    {
        bool broadcast = false;
        bool urgent = false;
    };
    // What a random game may hold beyond clocks, invariants and edges; each is drawn after
    // everything before it, so a seed gives the same game otherwise.
    struct Features
    {
        bool urgency = false;   // urgent and committed locations
        bool channels = false;  // synchronisations
        bool integers = false;  // the variable v
        // A broadcast channel more, not urgent, on about half the edges: its receivers
        // guarded by clock bounds and entering locations whose invariants may bar them, so
        // that where a receiver must join the broadcast may be impossible, and its senders
        // resetting clocks (and, with v, setting it) that those guards read.
        bool broadcasts = false;
        // Lower-bound invariants on locations other than the initial one (where edges of
        // either side enter), some with an upper bound too.
        bool lowerBounds = false;
        // With two clocks, some edges copy one clock into the other.
        bool copies = false;
    };

    int clocks = 1;
    std::vector<int> locations;                 // per process
    std::vector<std::vector<Bound>> invariant;  // per process and location
    std::vector<Edge> edges;
    static constexpr char URGENT = 1;
    static constexpr char COMMITTED = 2;
    std::vector<std::vector<char>> urgent;  // per process and location: 0 or one of those; empty: none
    std::vector<Channel> channels;          // c0, c1, ...
    int values = 0;                         // v ranges over 0 .. values - 1; 0: no v
    int goalProcess = 0;                    // the goal of reachability and Büchi, the bad location of safety
    int goalLocation = 0;
    // The location to avoid of until and weak until objectives, that of Büchi with a side
    // condition: location 1 of the process after the goal's (of the goal's own when alone).
    int avoidProcess = 0;
    int avoidLocation = 0;

    static RegionGame random(std::mt19937& random, int maxClocks, int maxProcesses, Features features);
    static RegionGame random(std::mt19937& random, int maxClocks, int maxProcesses)
    {
        return RegionGame::random(random, maxClocks, maxProcesses, Features());
    }
    // The same game with the edges that leave the goal location removed: every play that
    // reaches the goal stays there.
    RegionGame withAbsorbingGoal() const;

    // Urgent or committed: no time passes there.
    bool isUrgent(int process, int location) const
    {
        return !urgent.empty() && urgent[static_cast<size_t>(process)][static_cast<size_t>(location)] != 0;
    }
    bool isCommitted(int process, int location) const
    {
        return !urgent.empty() && urgent[static_cast<size_t>(process)][static_cast<size_t>(location)] == COMMITTED;
    }
    std::string goal() const { return "P" + std::to_string(goalProcess) + ".L" + std::to_string(goalLocation); }
    std::string avoid() const { return "P" + std::to_string(avoidProcess) + ".L" + std::to_string(avoidLocation); }
    std::string xml() const;
    // The finest observations a query may name: every location, and every integer part of
    // every clock (the instant a clock reaches an integer is not told apart from what follows).
    std::vector<std::string> fullObservations() const;
    // Those and every value of v: all there is to see.
    std::vector<std::string> everything() const;
    // Observations to draw from: locations and single clock bounds.
    std::vector<std::string> someObservations() const;

    // Reachability of the goal, safety (never the goal), Büchi (the goal infinitely often),
    // until (the goal, never the avoided location on the way, not even at the goal), weak
    // until (never the avoided location before the goal), Büchi never in the avoided location.
    enum class Objective { REACH, SAFETY, BUCHI, UNTIL, WEAK, BUCHI_AVOID };
    // The query of the objective, without "control: ".
    std::string formula(Objective objective) const;
    // Whether the controller wins from the initial state; cooperative: every edge is the
    // controller's.
    bool wins(Objective objective, bool cooperative = false) const;
    // A state formula of the reachable states outside the controller's winning region, "false"
    // when there are none. For reachability, until and weak until the play is over at the
    // goal: states in the goal location are left out.
    std::string outsideWinning(Objective objective) const;
    // Whether a controller that sees only the observations (locations "Pp.Ll", values "v == k",
    // clock bounds "x >= k" and "x < k" with k <= TOP) wins, reachability or safety. It commits to one action
    // (or to none: waiting) until what it sees changes, which the goal always does, and chooses
    // from the set of states it cannot tell apart then. Committed, it takes the action at the
    // first region along time where the action is enabled; at a time-lock where the action is
    // not enabled the moves forced there are the opponent's to choose, and where none is forced
    // time stands still (no win and no loss); the opponent moves whenever it likes.
    bool winsObserving(Objective objective, const std::vector<std::string>& observations) const;

    // A region point's clock values count in units of 1/UNIT.
    static constexpr int UNIT = 2 * (2 + 1);
    // A reachable region: its discrete part, its canonical point (in units of 1/UNIT),
    // whether the cooperative game of the objective wins from it, the next region in time
    // (NONE where time stands still or leaves the invariant, the region itself where time
    // passes for ever) and its moves, each with its edges (sender first), whose it is
    // against the opponent, and where it leads. Indices are into the list; the first is the
    // initial region.
    struct Region
    {
        struct Step
        {
            std::vector<int> edges;
            bool controllable;
            int target;
        };
        std::array<int, 3> at;
        int v;
        std::array<int, 2> point;
        bool won;
        bool goal;
        int later;
        std::vector<Step> moves;
    };
    // The reachable regions, won where the controller wins alone (or, cooperative, with
    // every edge its own).
    std::vector<Region> reachableRegions(Objective objective, bool cooperative) const;
    std::vector<Region> cooperativeRegions(Objective objective) const { return reachableRegions(objective, true); }

private:
    static constexpr int D = UNIT;
    using Point = std::array<int, 2>;  // in units of 1/D
    struct State
    {
        std::array<int, 3> at{};  // location per process
        int v = 0;
        Point point{};
        bool operator<(const State& other) const
        {
            if (at != other.at) return at < other.at;
            return v != other.v ? v < other.v : point < other.point;
        }
    };
    struct Move
    {
        int target;
        bool controllable;
        bool atBound;            // forced where time stops: see the rules above
        int edge;                // the index of its first edge: the action of a controllable one
        std::vector<int> edges;  // sender first, receivers in process order
    };
    struct Graph
    {
        std::vector<State> states;
        std::vector<int> later;     // the next region in time inside the invariant, or NONE
        std::vector<char> endless;  // time may pass for ever: the region is its own successor
        std::vector<std::vector<Move>> moves;
        std::vector<char> goal;
        std::vector<char> avoided;  // in the avoided location
    };

    Point canonical(Point p) const;
    Point nextInTime(const Point& p) const;
    bool inside(const State& s) const;
    static bool holds(const Bound& b, const Point& p);
    bool enabled(const Edge& e, const State& s) const;
    // The moves of s as lists of edge indices, sender first, receivers in process order.
    std::vector<std::vector<int>> transitions(const State& s) const;
    Graph explore(bool cooperative) const;
    // Per state of the graph, whether the controller wins from it.
    std::vector<char> winning(const Graph& g, Objective objective) const;
    std::string regionText(const Point& p) const;
    // A clock's region: its integer value, the interval between two, or beyond TOP.
    static std::string clockText(int clock, int value);
    static int clockClass(int value);
    // Where the moves at region j lead, into `in` or out of it, and which of them are forced.
    struct Sides
    {
        bool controllerIn = false, controllerOut = false, opponentIn = false, opponentOut = false;
        bool controllerInForced = false, controllerOutForced = false;
        bool opponentInForced = false, opponentOutForced = false;
    };
    static Sides sides(const Graph& g, const std::vector<char>& in, int j);
    // Reachability along time from s: the first region where the opponent can leave `in`
    // (or the controller is forced out) loses, the first where the controller can enter `in`
    // (or the opponent is forced in) wins.
    static bool attracts(const Graph& g, const std::vector<char>& in, int s);
    // Safety along time from s, `lost` the losing states.
    static bool forced(const Graph& g, const std::vector<char>& lost, int s);
    // The least set from which the controller forces a move into target or the set itself,
    // never from a state of `barred`.
    static std::vector<char> attractor(const Graph& g, const std::vector<char>& target,
                                       const std::vector<char>& barred);
    // The states from which the opponent forces a state of `lost`, never from a state of
    // `safe`, `lost` included.
    static std::vector<char> trap(const Graph& g, std::vector<char> lost, const std::vector<char>& safe);
    struct Seen
    {
        int process = NONE;  // a location observed, a value of v, or a clock bound
        int location = 0;
        int value = NONE;
        int clock = 0;
        int atLeast = NONE;
        int below = NONE;
    };
    static Seen parseObservation(const std::string& text);
    static bool sees(const Seen& o, const State& s);
    // Committed to the edge `action` (NONE: to none) from the states `from`, which the
    // controller sees alike (`seen`, per state): whether every play inside the observation is
    // good (reachability: it leaves or reaches the goal; safety: it never reaches the bad
    // location), and into `exits`, by observation, the states where the plays leave it.
    static bool committedPlay(const Graph& g, const std::vector<unsigned>& seen, const std::vector<int>& from,
                              int action, Objective objective, std::map<unsigned, std::set<int>>& exits);
};

inline RegionGame RegionGame::random(std::mt19937& random, int maxClocks, int maxProcesses, Features features)
{
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    RegionGame g;
    g.clocks = 1 + pick(maxClocks);
    const int processes = 1 + pick(maxProcesses);
    for (int p = 0; p < processes; ++p) {
        g.locations.push_back(processes == 1 ? 3 + pick(2) : 2 + pick(2));
        std::vector<Bound> inv;
        for (int l = 0; l < g.locations.back(); ++l) {
            Bound b;
            b.clock = pick(g.clocks);
            if (pick(2) == 0) b.upper = pick(K + 1);
            inv.push_back(b);
        }
        g.invariant.push_back(inv);
    }
    g.goalProcess = pick(processes);
    g.goalLocation = g.locations[static_cast<size_t>(g.goalProcess)] - 1;
    const int count = 2 + pick(4 + 2 * processes);
    for (int k = 0; k < count; ++k) {
        Edge e;
        e.process = pick(processes);
        const int n = g.locations[static_cast<size_t>(e.process)];
        e.source = pick(n);
        e.target = pick(n);
        e.guard.clock = pick(g.clocks);
        const int kind = pick(4);
        if (kind == 1 || kind == 3) e.guard.lower = pick(K + 1);
        if (kind == 2 || kind == 3) e.guard.upper = pick(K + 1);
        e.resets = pick(3) == 0 ? (1u << static_cast<unsigned>(pick(g.clocks))) : 0u;
        e.controllable = pick(3) != 0;
        g.edges.push_back(e);
    }
    for (size_t p = 0; features.urgency && p < g.locations.size(); ++p) {
        std::vector<char> urgent;
        for (int l = 0; l < g.locations[p]; ++l) {
            const int kind = pick(6);
            urgent.push_back(kind == 0 ? URGENT : kind == 1 ? COMMITTED : 0);
        }
        g.urgent.push_back(urgent);
    }
    if (features.channels) {
        for (int c = 1 + pick(2); c > 0; --c) {
            const int kind = pick(4);
            g.channels.push_back({kind % 2 == 1, kind >= 2});
        }
        for (Edge& e : g.edges) {
            if (pick(3) == 0) continue;
            e.channel = pick(static_cast<int>(g.channels.size()));
            e.sends = pick(2) == 0;
            // Clock guards have no place on an urgent channel.
            if (g.channels[static_cast<size_t>(e.channel)].urgent) e.guard = Bound{};
        }
    }
    if (features.integers) {
        g.values = 2 + pick(2);
        for (Edge& e : g.edges) {
            e.intGuard = static_cast<IntGuard>(pick(4));
            e.intUpdate = static_cast<IntUpdate>(pick(3));
            e.constant = pick(g.values);
        }
    }
    if (features.broadcasts) {
        const int b = static_cast<int>(g.channels.size());
        g.channels.push_back({true, false});
        for (Edge& e : g.edges) {
            if (pick(2) == 0) continue;
            e.channel = b;
            e.sends = pick(3) == 0;
            if (e.sends) {
                if (pick(2) == 0) e.resets |= 1u << static_cast<unsigned>(pick(g.clocks));
                if (g.values > 0 && pick(2) == 0) {
                    e.intUpdate = IntUpdate::SET;
                    e.constant = pick(g.values);
                }
                continue;
            }
            if (e.guard.lower == NONE && e.guard.upper == NONE) {
                e.guard.clock = pick(g.clocks);
                e.guard.lower = 1 + pick(K);
            }
            Bound& entered = g.invariant[static_cast<size_t>(e.process)][static_cast<size_t>(e.target)];
            if (entered.upper == NONE && pick(2) == 0) {
                entered.clock = pick(g.clocks);
                entered.upper = pick(K + 1);
            }
        }
    }
    if (features.lowerBounds) {
        // Entered only at x >= k: the entering valuation must meet it, time does not bring
        // it there. A bound on the edges' targets first, so that both sides meet them.
        for (const Edge& e : g.edges) {
            if (e.target == 0 || pick(2) == 0) continue;
            Bound& b = g.invariant[static_cast<size_t>(e.process)][static_cast<size_t>(e.target)];
            if (b.lower != NONE) continue;
            if (b.upper == NONE) b.clock = pick(g.clocks);
            b.lower = 1 + pick(K);
            // Below its upper bound, or the location could never be entered.
            if (b.upper != NONE && b.lower > b.upper) b.lower = b.upper;
        }
    }
    if (features.copies && g.clocks == 2) {
        for (Edge& e : g.edges) {
            if (pick(3) == 0) e.copy = pick(2);
        }
    }
    // Location 1 is never the initial one, nor the goal (the last of a process of three or
    // more when alone).
    g.avoidProcess = (g.goalProcess + 1) % processes;
    g.avoidLocation = 1;
    return g;
}

inline RegionGame RegionGame::withAbsorbingGoal() const
{
    RegionGame g = *this;
    g.edges.clear();
    for (const Edge& e : edges) {
        if (e.process != goalProcess || e.source != goalLocation) g.edges.push_back(e);
    }
    return g;
}

inline std::string RegionGame::formula(Objective objective) const
{
    switch (objective) {
    case Objective::REACH: return "A<> " + goal();
    case Objective::SAFETY: return "A[] !" + goal();
    case Objective::BUCHI: return "A[] A<> " + goal();
    case Objective::UNTIL: return "A[ !" + avoid() + " U " + goal() + " ]";
    case Objective::WEAK: return "A[ !" + avoid() + " W " + goal() + " ]";
    case Objective::BUCHI_AVOID: return "A[] (!" + avoid() + " && A<> " + goal() + ")";
    }
    return "";
}

inline std::string RegionGame::xml() const
{
    const char* names[] = {"x", "y"};
    auto bound = [&names](const Bound& b) {
        std::string text;
        if (b.lower != NONE) text = std::string(names[b.clock]) + " &gt;= " + std::to_string(b.lower);
        if (b.upper != NONE) {
            text += (text.empty() ? "" : " &amp;&amp; ") + std::string(names[b.clock]) +
                    " &lt;= " + std::to_string(b.upper);
        }
        return text;
    };
    std::ostringstream out;
    out << "<nta><declaration>clock x" << (clocks == 2 ? ", y" : "") << ";";
    if (values > 0) out << " int[0," << values - 1 << "] v;";
    for (size_t c = 0; c < channels.size(); ++c) {
        out << (channels[c].urgent ? " urgent" : "") << (channels[c].broadcast ? " broadcast" : "") << " chan c" << c
            << ";";
    }
    out << "</declaration>";
    for (size_t p = 0; p < locations.size(); ++p) {
        out << "<template><name>P" << p << "</name>";
        for (int l = 0; l < locations[p]; ++l) {
            out << "<location id=\"p" << p << "l" << l << "\"><name>L" << l << "</name>";
            const std::string inv = bound(invariant[p][static_cast<size_t>(l)]);
            if (!inv.empty()) out << "<label kind=\"invariant\">" << inv << "</label>";
            if (isCommitted(static_cast<int>(p), l)) {
                out << "<committed/>";
            } else if (isUrgent(static_cast<int>(p), l)) {
                out << "<urgent/>";
            }
            out << "</location>";
        }
        out << "<init ref=\"p" << p << "l0\"/>";
        for (size_t k = 0; k < edges.size(); ++k) {
            const Edge& e = edges[k];
            if (e.process != static_cast<int>(p)) continue;
            // Each controllable edge is an action of its own: under partial observability the
            // controller chooses actions, and one shared by two edges would leave the choice
            // between them to the opponent.
            out << "<transition"
                << (e.controllable ? " action=\"a" + std::to_string(k) + "\"" : " controllable=\"false\"")
                << "><source ref=\"p" << p << "l" << e.source << "\"/><target ref=\"p" << p << "l" << e.target
                << "\"/>";
            std::string guard = bound(e.guard);
            const std::string constant = std::to_string(e.constant);
            const char* tests[] = {"", "v == ", "v != ", "v &lt;= "};
            if (e.intGuard != IntGuard::NONE) {
                guard +=
                    (guard.empty() ? "" : " &amp;&amp; ") + std::string(tests[static_cast<int>(e.intGuard)]) + constant;
            }
            if (!guard.empty()) out << "<label kind=\"guard\">" << guard << "</label>";
            if (e.channel != NONE) {
                out << "<label kind=\"synchronisation\">c" << e.channel << (e.sends ? "!" : "?") << "</label>";
            }
            std::string resets;
            if (e.copy != NONE) resets = std::string(names[e.copy]) + " = " + names[1 - e.copy];
            for (int c = 0; c < clocks; ++c) {
                if ((e.resets & (1u << static_cast<unsigned>(c))) != 0) {
                    resets += (resets.empty() ? "" : ", ") + std::string(names[c]) + " = 0";
                }
            }
            if (e.intUpdate == IntUpdate::SET) resets += (resets.empty() ? "v = " : ", v = ") + constant;
            if (e.intUpdate == IntUpdate::INCREMENT) {
                resets += (resets.empty() ? "" : ", ") + std::string("v = (v + 1) % ") + std::to_string(values);
            }
            if (!resets.empty()) out << "<label kind=\"assignment\">" << resets << "</label>";
            out << "</transition>";
        }
        out << "</template>";
    }
    out << "<system>system P0";
    for (size_t p = 1; p < locations.size(); ++p) out << ", P" << p;
    out << ";</system></nta>";
    return out.str();
}

inline std::vector<std::string> RegionGame::fullObservations() const
{
    std::vector<std::string> all;
    for (size_t p = 0; p < locations.size(); ++p) {
        for (int l = 0; l + 1 < locations[p]; ++l) all.push_back("P" + std::to_string(p) + ".L" + std::to_string(l));
    }
    // Observations of clocks are weak lower bounds (or their strict complements).
    const char* names[] = {"x", "y"};
    for (int c = 0; c < clocks; ++c) {
        for (int k = 1; k <= TOP; ++k) all.push_back(std::string(names[c]) + " >= " + std::to_string(k));
    }
    return all;
}

inline std::vector<std::string> RegionGame::everything() const
{
    std::vector<std::string> all = fullObservations();
    for (int k = 0; k + 1 < values; ++k) all.push_back("v == " + std::to_string(k));
    return all;
}

inline std::vector<std::string> RegionGame::someObservations() const
{
    std::vector<std::string> some = fullObservations();
    some.push_back("x < 2");
    return some;
}

inline bool RegionGame::holds(const Bound& b, const Point& p)
{
    const int v = p[static_cast<size_t>(b.clock)];
    if (b.lower != NONE && v < b.lower * D) return false;
    if (b.upper != NONE && v > b.upper * D) return false;
    return true;
}

inline RegionGame::Point RegionGame::canonical(Point p) const
{
    // Classes of equal fractional parts among the clocks not beyond TOP, in increasing order.
    std::vector<int> fractions;
    for (int c = 0; c < clocks; ++c) {
        if (p[static_cast<size_t>(c)] > TOP * D) {
            p[static_cast<size_t>(c)] = (TOP + 1) * D;
            continue;
        }
        fractions.push_back(p[static_cast<size_t>(c)] % D);
    }
    std::vector<int> classes = fractions;
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    for (int c = 0; c < clocks; ++c) {
        int& v = p[static_cast<size_t>(c)];
        if (v > TOP * D) continue;
        const int f = v % D;
        int rank = static_cast<int>(std::lower_bound(classes.begin(), classes.end(), f) - classes.begin());
        if (classes.front() != 0) ++rank;  // no clock at an integer: the first class is open
        v = v - f + 2 * rank;
    }
    return p;
}

inline RegionGame::Point RegionGame::nextInTime(const Point& p) const
{
    bool atInteger = false;
    int largest = 0;
    for (int c = 0; c < clocks; ++c) {
        const int v = p[static_cast<size_t>(c)];
        if (v > TOP * D) continue;
        atInteger = atInteger || v % D == 0;
        largest = std::max(largest, v % D);
    }
    const int delay = atInteger ? 1 : D - largest;
    Point q = p;
    for (int c = 0; c < clocks; ++c) q[static_cast<size_t>(c)] += delay;
    return canonical(q);
}

inline bool RegionGame::inside(const State& s) const
{
    for (size_t p = 0; p < locations.size(); ++p) {
        if (!holds(invariant[p][static_cast<size_t>(s.at[p])], s.point)) return false;
    }
    return true;
}

inline bool RegionGame::enabled(const Edge& e, const State& s) const
{
    if (s.at[static_cast<size_t>(e.process)] != e.source || !holds(e.guard, s.point)) return false;
    switch (e.intGuard) {
    case IntGuard::NONE: return true;
    case IntGuard::EQUAL: return s.v == e.constant;
    case IntGuard::DIFFERENT: return s.v != e.constant;
    case IntGuard::AT_MOST: return s.v <= e.constant;
    }
    return false;
}

inline std::vector<std::vector<int>> RegionGame::transitions(const State& s) const
{
    std::vector<std::vector<int>> all;
    const int n = static_cast<int>(edges.size());
    for (int k = 0; k < n; ++k) {
        const Edge& e = edges[static_cast<size_t>(k)];
        if (!enabled(e, s)) continue;
        if (e.channel == NONE) {
            all.push_back({k});
            continue;
        }
        if (!e.sends) continue;
        std::vector<std::vector<int>> receivers(locations.size());
        for (int r = 0; r < n; ++r) {
            const Edge& q = edges[static_cast<size_t>(r)];
            if (q.channel == e.channel && !q.sends && q.process != e.process && enabled(q, s)) {
                receivers[static_cast<size_t>(q.process)].push_back(r);
            }
        }
        if (!channels[static_cast<size_t>(e.channel)].broadcast) {
            for (const std::vector<int>& ofProcess : receivers) {
                for (const int r : ofProcess) all.push_back({k, r});
            }
            continue;
        }
        // One receiver of every process that has one, each combination a move of its own.
        std::vector<std::vector<int>> combinations{{k}};
        for (const std::vector<int>& ofProcess : receivers) {
            if (ofProcess.empty()) continue;
            std::vector<std::vector<int>> longer;
            for (const std::vector<int>& c : combinations) {
                for (const int r : ofProcess) {
                    longer.push_back(c);
                    longer.back().push_back(r);
                }
            }
            combinations.swap(longer);
        }
        all.insert(all.end(), combinations.begin(), combinations.end());
    }
    return all;
}

inline RegionGame::Graph RegionGame::explore(bool cooperative) const
{
    Graph g;
    std::map<State, int> index;
    auto add = [&](const State& s) {
        auto [it, fresh] = index.emplace(s, static_cast<int>(g.states.size()));
        if (fresh) g.states.push_back(s);
        return it->second;
    };
    add(State{});
    for (size_t i = 0; i < g.states.size(); ++i) {
        const State s = g.states[i];
        State later = s;
        later.point = nextInTime(s.point);
        // No time passes in an urgent location: the edges leaving it are forced.
        bool stopped = false;
        bool committed = false;
        for (size_t p = 0; p < locations.size(); ++p) {
            stopped = stopped || isUrgent(static_cast<int>(p), s.at[p]);
            committed = committed || isCommitted(static_cast<int>(p), s.at[p]);
        }
        std::vector<std::vector<int>> moving = transitions(s);
        for (const std::vector<int>& t : moving) {
            const Edge& first = edges[static_cast<size_t>(t.front())];
            stopped = stopped || (first.channel != NONE && channels[static_cast<size_t>(first.channel)].urgent);
        }
        const bool beyond = later.point == s.point;
        const bool endless = !stopped && beyond;
        const int next = !stopped && !endless && inside(later) ? add(later) : NONE;
        std::vector<Move> moves;
        for (const std::vector<int>& t : moving) {
            State target = s;
            bool controllable = true;
            bool fromCommitted = false;
            bool stops = false;    // an edge's source location stops time itself
            bool bounded = false;  // an edge's source invariant stops time here
            for (const int k : t) {
                const Edge& e = edges[static_cast<size_t>(k)];
                target.at[static_cast<size_t>(e.process)] = e.target;
                if (e.copy != NONE) {
                    target.point[static_cast<size_t>(e.copy)] = target.point[static_cast<size_t>(1 - e.copy)];
                }
                for (int c = 0; c < clocks; ++c) {
                    if ((e.resets & (1u << static_cast<unsigned>(c))) != 0) target.point[static_cast<size_t>(c)] = 0;
                }
                if (e.intUpdate == IntUpdate::SET) target.v = e.constant;
                if (e.intUpdate == IntUpdate::INCREMENT) target.v = (target.v + 1) % values;
                controllable = controllable && e.controllable;
                fromCommitted = fromCommitted || isCommitted(e.process, e.source);
                stops = stops || isUrgent(e.process, e.source);
                const Bound& own = invariant[static_cast<size_t>(e.process)][static_cast<size_t>(e.source)];
                bounded = bounded || !holds(own, later.point);
            }
            // Where a location is committed, only the moves leaving committed locations happen.
            if (committed && !fromCommitted) continue;
            target.point = canonical(target.point);
            if (!inside(target)) continue;
            const Edge& first = edges[static_cast<size_t>(t.front())];
            const bool urgentChannel = first.channel != NONE && channels[static_cast<size_t>(first.channel)].urgent;
            // Where urgency stops time, only the moves it concerns are forced, not those on an
            // invariant's face.
            const bool atBound = stopped ? stops || urgentChannel : !beyond && bounded;
            moves.push_back({add(target), cooperative || controllable, atBound, t.front(), t});
        }
        g.later.push_back(next);
        g.endless.push_back(endless ? 1 : 0);
        g.moves.push_back(moves);
        g.goal.push_back(s.at[static_cast<size_t>(goalProcess)] == goalLocation ? 1 : 0);
        g.avoided.push_back(s.at[static_cast<size_t>(avoidProcess)] == avoidLocation ? 1 : 0);
    }
    return g;
}

inline RegionGame::Sides RegionGame::sides(const Graph& g, const std::vector<char>& in, int j)
{
    Sides m;
    for (const Move& move : g.moves[static_cast<size_t>(j)]) {
        const bool into = in[static_cast<size_t>(move.target)] != 0;
        (move.controllable ? (into ? m.controllerIn : m.controllerOut) : (into ? m.opponentIn : m.opponentOut)) = true;
        if (move.atBound) {
            (move.controllable ? (into ? m.controllerInForced : m.controllerOutForced)
                               : (into ? m.opponentInForced : m.opponentOutForced)) = true;
        }
    }
    return m;
}

inline bool RegionGame::attracts(const Graph& g, const std::vector<char>& in, int s)
{
    for (int j = s; j != NONE;) {
        const Sides m = sides(g, in, j);
        if (m.opponentOut || (m.controllerOutForced && !m.controllerIn)) return false;
        if (m.controllerIn || m.opponentInForced) return true;
        if (g.endless[static_cast<size_t>(j)] != 0) return false;
        j = g.later[static_cast<size_t>(j)];
    }
    return false;
}

inline bool RegionGame::forced(const Graph& g, const std::vector<char>& lost, int s)
{
    for (int j = s; j != NONE;) {
        const Sides m = sides(g, lost, j);
        if (m.opponentIn || (m.controllerInForced && !m.controllerOut)) return true;
        if (m.controllerOut || m.opponentOutForced) return false;
        if (g.endless[static_cast<size_t>(j)] != 0) return false;
        j = g.later[static_cast<size_t>(j)];
    }
    return false;
}

inline std::vector<char> RegionGame::attractor(const Graph& g, const std::vector<char>& target,
                                               const std::vector<char>& barred)
{
    const size_t n = g.states.size();
    std::vector<char> set(n, 0);
    std::vector<char> in = target;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t s = 0; s < n; ++s) {
            if (set[s] == 0 && barred[s] == 0 && attracts(g, in, static_cast<int>(s))) {
                set[s] = in[s] = 1;
                changed = true;
            }
        }
    }
    return set;
}

inline std::vector<char> RegionGame::trap(const Graph& g, std::vector<char> lost, const std::vector<char>& safe)
{
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t s = 0; s < lost.size(); ++s) {
            if (lost[s] == 0 && safe[s] == 0 && forced(g, lost, static_cast<int>(s))) {
                lost[s] = 1;
                changed = true;
            }
        }
    }
    return lost;
}

inline std::vector<char> RegionGame::winning(const Graph& g, Objective objective) const
{
    const size_t n = g.states.size();
    const std::vector<char> none(n, 0);
    // The goal where it is not avoided (the avoided location loses, goal or not).
    std::vector<char> goodGoal(n, 0);
    for (size_t s = 0; s < n; ++s) goodGoal[s] = g.goal[s] != 0 && g.avoided[s] == 0 ? 1 : 0;
    std::vector<char> won(n, 0);
    switch (objective) {
    case Objective::REACH: {
        won = attractor(g, g.goal, none);
        for (size_t s = 0; s < n; ++s) won[s] = won[s] != 0 || g.goal[s] != 0 ? 1 : 0;
        return won;
    }
    case Objective::UNTIL: {
        won = attractor(g, goodGoal, g.avoided);
        for (size_t s = 0; s < n; ++s) won[s] = won[s] != 0 || goodGoal[s] != 0 ? 1 : 0;
        return won;
    }
    case Objective::SAFETY:
    case Objective::WEAK: {
        const bool weak = objective == Objective::WEAK;
        const std::vector<char> lost = trap(g, weak ? g.avoided : g.goal, weak ? goodGoal : none);
        for (size_t s = 0; s < n; ++s) won[s] = lost[s] == 0 ? 1 : 0;
        return won;
    }
    case Objective::BUCHI:
    case Objective::BUCHI_AVOID: {
        // Goal states from which the controller forces another goal state (after a move),
        // cut until they settle; with a side condition, never through the avoided location.
        const std::vector<char>& barred = objective == Objective::BUCHI ? none : g.avoided;
        std::vector<char> goal = objective == Objective::BUCHI ? g.goal : goodGoal;
        for (;;) {
            won = attractor(g, goal, barred);
            std::vector<char> kept(n, 0);
            for (size_t s = 0; s < n; ++s) kept[s] = goal[s] != 0 && won[s] != 0 ? 1 : 0;
            if (kept == goal) return won;
            goal = kept;
        }
    }
    }
    return won;
}

inline bool RegionGame::wins(Objective objective, bool cooperative) const
{
    return winning(explore(cooperative), objective)[0] != 0;
}

inline std::vector<RegionGame::Region> RegionGame::reachableRegions(Objective objective, bool cooperative) const
{
    // Both graphs hold the same regions in the same order: only whose the moves are differs.
    const Graph g = explore(false);
    const std::vector<char> won = winning(cooperative ? explore(true) : g, objective);
    std::vector<Region> regions;
    for (size_t s = 0; s < g.states.size(); ++s) {
        Region& r = regions.emplace_back();
        r.at = g.states[s].at;
        r.v = g.states[s].v;
        r.point = g.states[s].point;
        r.won = won[s] != 0;
        r.goal = g.goal[s] != 0;
        r.later = g.endless[s] != 0 ? static_cast<int>(s) : g.later[s];
        for (const Move& move : g.moves[s]) r.moves.push_back({move.edges, move.controllable, move.target});
    }
    return regions;
}

inline std::string RegionGame::clockText(int clock, int value)
{
    const std::string name = clock == 0 ? "x" : "y";
    if (value > TOP * D) return name + " > " + std::to_string(TOP);
    if (value % D == 0) return name + " == " + std::to_string(value / D);
    return name + " > " + std::to_string(value / D) + " && " + name + " < " + std::to_string(value / D + 1);
}

inline int RegionGame::clockClass(int value)
{
    return value > TOP * D ? 2 * (TOP + 1) : 2 * (value / D) + (value % D != 0 ? 1 : 0);
}

inline std::string RegionGame::regionText(const Point& p) const
{
    std::string text;
    for (int c = 0; c < clocks; ++c) text += (c == 0 ? "" : " && ") + clockText(c, p[static_cast<size_t>(c)]);
    // The order of the fractional parts of two clocks inside their unit squares.
    if (clocks == 2 && p[0] <= TOP * D && p[1] <= TOP * D && p[0] % D != 0 && p[1] % D != 0) {
        const std::string difference = std::to_string(p[0] / D - p[1] / D);
        const char* relation = p[0] % D == p[1] % D ? " == " : p[0] % D < p[1] % D ? " < " : " > ";
        text += " && x - y" + std::string(relation) + difference;
    }
    return text;
}

inline std::string RegionGame::outsideWinning(Objective objective) const
{
    const Graph g = explore(false);
    const std::vector<char> won = winning(g, objective);
    const bool overAtGoal =
        objective == Objective::REACH || objective == Objective::UNTIL || objective == Objective::WEAK;
    // The reachable regions per discrete part, each outside or not.
    std::map<std::pair<std::array<int, 3>, int>, std::vector<std::pair<Point, bool>>> parts;
    for (size_t s = 0; s < g.states.size(); ++s) {
        if (overAtGoal && g.goal[s] != 0) continue;
        const State& state = g.states[s];
        parts[{state.at, state.v}].emplace_back(state.point, won[s] == 0);
    }
    std::string text;
    for (const auto& [discrete, regions] : parts) {
        if (std::none_of(regions.begin(), regions.end(), [](const auto& r) { return r.second; })) continue;
        std::string part;
        for (size_t p = 0; p < locations.size(); ++p) {
            part += (p == 0 ? "" : " && ") + std::string("P") + std::to_string(p) + ".L" +
                    std::to_string(discrete.first[p]);
        }
        if (values > 0) part += " && v == " + std::to_string(discrete.second);
        // The plainest text that tells the outside regions from the others: none at all, one
        // clock's values, or whole regions. A clock left out is left to the search's
        // abstraction, which may then add valuations a strategy must not let through.
        std::string any;
        if (std::all_of(regions.begin(), regions.end(), [](const auto& r) { return r.second; })) {
            any = "true";
        }
        for (int c = 0; any.empty() && c < clocks; ++c) {
            std::map<int, std::pair<bool, bool>> classes;  // outside, inside
            for (const auto& [point, out] : regions) {
                auto& seen = classes[clockClass(point[static_cast<size_t>(c)])];
                (out ? seen.first : seen.second) = true;
            }
            if (std::any_of(classes.begin(), classes.end(),
                            [](const auto& k) { return k.second.first && k.second.second; })) {
                continue;
            }
            for (const auto& [point, out] : regions) {
                if (!out) continue;
                const std::string one = "(" + clockText(c, point[static_cast<size_t>(c)]) + ")";
                if (any.find(one) == std::string::npos) any += (any.empty() ? "" : " || ") + one;
            }
        }
        if (any.empty()) {
            for (const auto& [point, out] : regions) {
                if (out) any += (any.empty() ? "" : " || ") + ("(" + regionText(point) + ")");
            }
        }
        text += (text.empty() ? "" : " || ") + ("(" + part + " && (" + any + "))");
    }
    return text.empty() ? "false" : text;
}

inline RegionGame::Seen RegionGame::parseObservation(const std::string& text)
{
    Seen o;
    int a = 0;
    int b = 0;
    char name = 0;
    if (std::sscanf(text.c_str(), "P%d.L%d", &a, &b) == 2) {
        o.process = a;
        o.location = b;
        return o;
    }
    if (std::sscanf(text.c_str(), "v == %d", &a) == 1) {
        o.value = a;
        return o;
    }
    char op[3] = {};
    if (std::sscanf(text.c_str(), "%c %2s %d", &name, op, &a) != 3 || (name != 'x' && name != 'y') || a > TOP) {
        throw std::invalid_argument("the region oracle does not read the observation " + text);
    }
    o.clock = name == 'x' ? 0 : 1;
    if (std::string(op) == ">=") {
        o.atLeast = a;
    } else if (std::string(op) == "<") {
        o.below = a;
    } else {
        throw std::invalid_argument("the region oracle does not read the observation " + text);
    }
    return o;
}

inline bool RegionGame::sees(const Seen& o, const State& s)
{
    if (o.process != NONE) return s.at[static_cast<size_t>(o.process)] == o.location;
    if (o.value != NONE) return s.v == o.value;
    const int v = s.point[static_cast<size_t>(o.clock)];
    return o.atLeast != NONE ? v >= o.atLeast * D : v < o.below * D;
}

inline bool RegionGame::committedPlay(const Graph& g, const std::vector<unsigned>& seen, const std::vector<int>& from,
                                      int action, Objective objective, std::map<unsigned, std::set<int>>& exits)
{
    const unsigned here = seen[static_cast<size_t>(from.front())];
    // The states of this observation the play reaches, each with where the play goes from it
    // before the controller may choose again and whether it may also stay there for ever.
    std::map<int, std::pair<std::vector<int>, bool>> local;
    std::vector<int> stack(from.begin(), from.end());
    bool bad = false;
    while (!stack.empty()) {
        const int s = stack.back();
        stack.pop_back();
        if (local.count(s) != 0) continue;
        std::vector<int> targets;
        bool stands = false;
        for (int j = s;;) {
            const auto& moves = g.moves[static_cast<size_t>(j)];
            bool taken = false;
            for (const Move& move : moves) {
                if (!move.controllable || move.edge == action) targets.push_back(move.target);
                taken = taken || (move.controllable && move.edge == action);
            }
            if (taken) break;
            if (g.endless[static_cast<size_t>(j)] != 0) {
                stands = true;
                break;
            }
            const int next = g.later[static_cast<size_t>(j)];
            if (next != NONE) {
                if (seen[static_cast<size_t>(next)] != here) {
                    // Time alone changes what the controller sees: it chooses again there.
                    exits[seen[static_cast<size_t>(next)]].insert(next);
                    break;
                }
                j = next;
                continue;
            }
            // A time-lock: a move forced here must happen, the controller's at the opponent's
            // choice; without one, time stands still.
            bool forcedMove = false;
            for (const Move& move : moves) {
                if (!move.atBound) continue;
                forcedMove = true;
                if (move.controllable) targets.push_back(move.target);
            }
            stands = !forcedMove;
            break;
        }
        std::vector<int> inside;
        for (const int t : targets) {
            if (g.goal[static_cast<size_t>(t)] != 0) {
                bad = bad || objective == Objective::SAFETY;
            } else if (seen[static_cast<size_t>(t)] != here) {
                exits[seen[static_cast<size_t>(t)]].insert(t);
            } else {
                inside.push_back(t);
                stack.push_back(t);
            }
        }
        local[s] = {std::move(inside), stands};
    }
    if (objective == Objective::SAFETY) return !bad;
    // Reachability: every play leaves the observation or reaches the goal, the least set of
    // states from which it does.
    std::set<int> good;
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [s, step] : local) {
            if (good.count(s) != 0 || step.second) continue;
            if (std::all_of(step.first.begin(), step.first.end(), [&good](int t) { return good.count(t) != 0; })) {
                good.insert(s);
                changed = true;
            }
        }
    }
    return std::all_of(from.begin(), from.end(), [&good](int s) { return good.count(s) != 0; });
}

inline bool RegionGame::winsObserving(Objective objective, const std::vector<std::string>& observations) const
{
    const Graph g = explore(false);
    if (g.goal[0] != 0) return objective == Objective::REACH;
    std::vector<Seen> list;
    for (const std::string& text : observations) list.push_back(parseObservation(text));
    std::vector<unsigned> seen;
    for (const State& s : g.states) {
        unsigned bits = 0;
        for (size_t i = 0; i < list.size(); ++i) bits |= sees(list[i], s) ? 1u << i : 0u;
        seen.push_back(bits);
    }
    std::vector<int> commitments{NONE};
    for (size_t k = 0; k < edges.size(); ++k) {
        if (edges[k].controllable) commitments.push_back(static_cast<int>(k));
    }
    // The sets of states the controller cannot tell apart when its observation changes, from
    // the initial one on; per set and commitment, whether the play inside the observation is
    // good and the sets it leads to.
    std::vector<std::vector<int>> beliefs{{0}};
    std::map<std::vector<int>, int> index{{{0}, 0}};
    std::vector<std::vector<std::pair<bool, std::vector<int>>>> choices;
    for (size_t b = 0; b < beliefs.size(); ++b) {
        choices.emplace_back();
        for (const int action : commitments) {
            std::map<unsigned, std::set<int>> exits;
            const bool good = committedPlay(g, seen, beliefs[b], action, objective, exits);
            std::vector<int> next;
            for (const auto& [bits, states] : exits) {
                std::vector<int> belief(states.begin(), states.end());
                auto [it, fresh] = index.emplace(belief, static_cast<int>(beliefs.size()));
                if (fresh) beliefs.push_back(belief);
                next.push_back(it->second);
            }
            choices[b].emplace_back(good, std::move(next));
        }
    }
    // Reachability: the least set of beliefs with a commitment that leads only into it;
    // safety: the greatest.
    const bool reach = objective == Objective::REACH;
    std::vector<char> won(beliefs.size(), reach ? 0 : 1);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = 0; b < beliefs.size(); ++b) {
            if ((won[b] != 0) == reach) continue;
            bool some = false;
            for (const auto& [good, next] : choices[b]) {
                some = some || (good && std::all_of(next.begin(), next.end(),
                                                    [&won](int c) { return won[static_cast<size_t>(c)] != 0; }));
            }
            if (some == reach) {
                won[b] = reach ? 1 : 0;
                changed = true;
            }
        }
    }
    return won[0] != 0;
}

}  // namespace games_testing
