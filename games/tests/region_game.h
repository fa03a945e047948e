// Small random timed games and a brute-force solver of our own over their regions, the
// oracle of the differential tests, fully observable or seeing only some observations.
//
// A game has one or two clocks (x, y), one or two processes P0, P1 without channels, closed
// integer guards and invariants with constants up to K, resets to 0, controllable and
// uncontrollable edges, cycles, and maybe urgent or committed locations. The oracle plays on
// regions, each kept as its canonical point: clock values in units of 1/D; a clock beyond
// TOP = K + 1 (the largest constant an observation may name) is TOP + 1; the fractional parts
// of the other clocks are 0 or even multiples of 1/D, one value per class of equal fractional
// parts, in the order of the classes. With D = 2 (clocks + 1) every region of two clocks has
// such a point, and adding 1/D to a point whose clock is at an integer lands inside the next
// region in time.
//
// The rules at one region along time (the same ones the solver applies to zones): a move of
// the opponent wins over one of the controller at the same region; a move is forced where its
// own source location is urgent or committed, or, where no such location stops time, where
// the invariant of that location stops it, and only when the mover has no better move there;
// where a location is committed, only the edges leaving committed locations move. A time-lock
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
    struct Edge
    {
        int process = 0;
        int source = 0;
        int target = 0;
        Bound guard;
        unsigned resets = 0;  // bit c: clock c := 0
        bool controllable = true;
    };

    int clocks = 1;
    std::vector<int> locations;                  // per process
    std::vector<std::vector<Bound>> invariant;   // per process and location; upper only
    std::vector<Edge> edges;
    static constexpr char URGENT = 1;
    static constexpr char COMMITTED = 2;
    std::vector<std::vector<char>> urgent;  // per process and location: 0 or one of those; empty: none
    int goalProcess = 0;  // the goal of reachability and Büchi, the bad location of safety
    int goalLocation = 0;

    // With urgency, some locations are urgent or committed (drawn after everything else, so a
    // seed gives the same game otherwise).
    static RegionGame random(std::mt19937& random, int maxClocks, int maxProcesses, bool urgency = false);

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
    std::string xml() const;
    // The finest observations a query may name: every location, and every integer part of
    // every clock (the instant a clock reaches an integer is not told apart from what follows).
    std::vector<std::string> fullObservations() const;
    // Observations to draw from: locations and single clock bounds.
    std::vector<std::string> someObservations() const;

    enum class Objective { REACH, SAFETY, BUCHI };
    // Whether the controller wins from the initial state; cooperative: every edge is the
    // controller's.
    bool wins(Objective objective, bool cooperative = false) const;
    // Whether a controller that sees only the observations (locations "Pp.Ll", clock bounds
    // "x >= k" and "x < k" with k <= TOP) wins, reachability or safety. It commits to one action
    // (or to none: waiting) until what it sees changes, which the goal always does, and chooses
    // from the set of states it cannot tell apart then. Committed, it takes the action at the
    // first region along time where the action is enabled; at a time-lock where the action is
    // not enabled the moves forced there are the opponent's to choose, and where none is forced
    // time stands still (no win and no loss); the opponent moves whenever it likes.
    bool winsObserving(Objective objective, const std::vector<std::string>& observations) const;

private:
    static constexpr int D = 2 * (2 + 1);
    using Point = std::array<int, 2>;  // in units of 1/D
    struct State
    {
        std::array<int, 2> at{};  // location per process
        Point point{};
        bool operator<(const State& other) const
        {
            return at != other.at ? at < other.at : point < other.point;
        }
    };
    struct Move
    {
        int target;
        bool controllable;
        bool atBound;  // the invariant of the edge's own source location stops time here
        int edge;      // its index among the edges: the action of a controllable one
    };
    struct Graph
    {
        std::vector<State> states;
        std::vector<int> later;     // the next region in time inside the invariant, or NONE
        std::vector<char> endless;  // time may pass for ever: the region is its own successor
        std::vector<std::vector<Move>> moves;
        std::vector<char> goal;
    };

    Point canonical(Point p) const;
    Point nextInTime(const Point& p) const;
    bool inside(const State& s) const;
    static bool holds(const Bound& b, const Point& p);
    Graph explore(bool cooperative) const;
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
    // The least set from which the controller forces a move into target or the set itself.
    static std::vector<char> attractor(const Graph& g, const std::vector<char>& target);
    struct Seen
    {
        int process = NONE;  // a location observed, or a clock bound
        int location = 0;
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

inline RegionGame RegionGame::random(std::mt19937& random, int maxClocks, int maxProcesses, bool urgency)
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
    for (size_t p = 0; urgency && p < g.locations.size(); ++p) {
        std::vector<char> urgent;
        for (int l = 0; l < g.locations[p]; ++l) {
            const int kind = pick(6);
            urgent.push_back(kind == 0 ? URGENT : kind == 1 ? COMMITTED : 0);
        }
        g.urgent.push_back(urgent);
    }
    return g;
}

inline std::string RegionGame::xml() const
{
    const char* names[] = {"x", "y"};
    auto bound = [&names](const Bound& b) {
        std::string text;
        if (b.lower != NONE) text = std::string(names[b.clock]) + " &gt;= " + std::to_string(b.lower);
        if (b.upper != NONE) {
            text += (text.empty() ? "" : " &amp;&amp; ") + std::string(names[b.clock]) + " &lt;= " +
                    std::to_string(b.upper);
        }
        return text;
    };
    std::ostringstream out;
    out << "<nta><declaration>clock x" << (clocks == 2 ? ", y" : "") << ";</declaration>";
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
                << "><source ref=\"p" << p
                << "l" << e.source << "\"/><target ref=\"p" << p << "l" << e.target << "\"/>";
            const std::string guard = bound(e.guard);
            if (!guard.empty()) out << "<label kind=\"guard\">" << guard << "</label>";
            std::string resets;
            for (int c = 0; c < clocks; ++c) {
                if ((e.resets & (1u << static_cast<unsigned>(c))) != 0) {
                    resets += (resets.empty() ? "" : ", ") + std::string(names[c]) + " = 0";
                }
            }
            if (!resets.empty()) out << "<label kind=\"assignment\">" << resets << "</label>";
            out << "</transition>";
        }
        out << "</template>";
    }
    out << "<system>system P0" << (locations.size() == 2 ? ", P1" : "") << ";</system></nta>";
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
        const bool beyond = later.point == s.point;
        const bool endless = !stopped && beyond;
        const int next = !stopped && !endless && inside(later) ? add(later) : NONE;
        std::vector<Move> moves;
        for (size_t k = 0; k < edges.size(); ++k) {
            const Edge& e = edges[k];
            if (s.at[static_cast<size_t>(e.process)] != e.source || !holds(e.guard, s.point)) continue;
            // Where a location is committed, only the edges leaving committed locations move.
            if (committed && !isCommitted(e.process, e.source)) continue;
            State t = s;
            t.at[static_cast<size_t>(e.process)] = e.target;
            for (int c = 0; c < clocks; ++c) {
                if ((e.resets & (1u << static_cast<unsigned>(c))) != 0) t.point[static_cast<size_t>(c)] = 0;
            }
            t.point = canonical(t.point);
            const Bound& own = invariant[static_cast<size_t>(e.process)][static_cast<size_t>(e.source)];
            if (inside(t)) {
                // Where an urgent location stops time, only its edges are forced, not those on
                // an invariant's face.
                const bool atBound = stopped ? isUrgent(e.process, e.source) : !beyond && !holds(own, later.point);
                moves.push_back({add(t), cooperative || e.controllable, atBound, static_cast<int>(k)});
            }
        }
        g.later.push_back(next);
        g.endless.push_back(endless ? 1 : 0);
        g.moves.push_back(moves);
        g.goal.push_back(s.at[static_cast<size_t>(goalProcess)] == goalLocation ? 1 : 0);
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

inline std::vector<char> RegionGame::attractor(const Graph& g, const std::vector<char>& target)
{
    const size_t n = g.states.size();
    std::vector<char> set(n, 0);
    std::vector<char> in = target;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t s = 0; s < n; ++s) {
            if (set[s] == 0 && attracts(g, in, static_cast<int>(s))) {
                set[s] = in[s] = 1;
                changed = true;
            }
        }
    }
    return set;
}

inline bool RegionGame::wins(Objective objective, bool cooperative) const
{
    const Graph g = explore(cooperative);
    const size_t n = g.states.size();
    switch (objective) {
    case Objective::REACH: return g.goal[0] != 0 || attractor(g, g.goal)[0] != 0;
    case Objective::SAFETY: {
        std::vector<char> lost = g.goal;
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t s = 0; s < n; ++s) {
                if (lost[s] == 0 && forced(g, lost, static_cast<int>(s))) {
                    lost[s] = 1;
                    changed = true;
                }
            }
        }
        return lost[0] == 0;
    }
    case Objective::BUCHI: {
        // Goal states from which the controller forces another goal state (after a move),
        // cut until they settle.
        std::vector<char> goal = g.goal;
        for (;;) {
            const std::vector<char> won = attractor(g, goal);
            std::vector<char> kept(n, 0);
            for (size_t s = 0; s < n; ++s) kept[s] = goal[s] != 0 && won[s] != 0 ? 1 : 0;
            if (kept == goal) return won[0] != 0;
            goal = kept;
        }
    }
    }
    return false;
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
