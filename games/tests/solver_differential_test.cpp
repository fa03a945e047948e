// The solver against a brute-force oracle on random one-clock games: the oracle plays on the
// points x in {0, 0.5, ..., 3, 3.5} of each location (each point stands for its region, 3.5
// for x > 3) and iterates the winning conditions to a fixpoint.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "games/tests/solver_fixture.h"

namespace {

constexpr int POINTS = 8;  // x = i / 2 for i in 0..7; 7 stands for x > 3
constexpr int NONE = -1;

struct RandomEdge
{
    int source;
    int target;
    int lower;  // x >= lower, or NONE
    int upper;  // x <= upper, or NONE
    bool reset;
    bool controllable;
};

struct RandomGame
{
    int locations;
    std::vector<int> invariant;  // x <= c, or NONE
    std::vector<RandomEdge> edges;

    // The last location is the goal of reachability and the bad one of safety.
    int target() const { return locations - 1; }

    static bool le(int point, int bound) { return bound == NONE || (point < 7 && point <= 2 * bound); }
    static bool ge(int point, int bound) { return bound == NONE || point >= 2 * bound; }
    bool inside(int location, int point) const { return le(point, invariant[location]); }
    // The point after the edge when it is enabled at the point, else NONE.
    int take(const RandomEdge& e, int point) const
    {
        if (!inside(e.source, point) || !ge(point, e.lower) || !le(point, e.upper)) return NONE;
        const int after = e.reset ? 0 : point;
        return inside(e.target, after) ? after : NONE;
    }

    std::string xml() const
    {
        std::ostringstream out;
        out << "<nta><declaration>clock x;</declaration><template><name>P</name>";
        for (int l = 0; l < locations; ++l) {
            out << "<location id=\"id" << l << "\"><name>L" << l << "</name>";
            if (invariant[l] != NONE) out << "<label kind=\"invariant\">x &lt;= " << invariant[l] << "</label>";
            out << "</location>";
        }
        out << "<init ref=\"id0\"/>";
        for (const RandomEdge& e : edges) {
            out << "<transition" << (e.controllable ? "" : " controllable=\"false\"") << "><source ref=\"id" << e.source
                << "\"/><target ref=\"id" << e.target << "\"/>";
            std::string guard;
            if (e.lower != NONE) guard = "x &gt;= " + std::to_string(e.lower);
            if (e.upper != NONE) guard += (guard.empty() ? "" : " &amp;&amp; ") + ("x &lt;= " + std::to_string(e.upper));
            if (!guard.empty()) out << "<label kind=\"guard\">" << guard << "</label>";
            if (e.reset) out << "<label kind=\"assignment\">x = 0</label>";
            out << "</transition>";
        }
        out << "</template><system>system P;</system></nta>";
        return out.str();
    }

    // The oracle: does the controller win from (L0, x = 0)? Reachability: the least set of
    // winning points; safety: the complement of the least set of losing points.
    bool oracle(bool safety) const
    {
        std::vector<std::vector<bool>> set(locations, std::vector<bool>(POINTS, false));
        for (int i = 0; i < POINTS; ++i) set[target()][i] = inside(target(), i);
        for (bool changed = true; changed;) {
            changed = false;
            for (int l = 0; l < locations; ++l) {
                if (l == target()) continue;
                for (int i = 0; i < POINTS; ++i) {
                    if (!inside(l, i) || set[l][i]) continue;
                    if (safety ? loses(set, l, i) : wins(set, l, i)) {
                        set[l][i] = true;
                        changed = true;
                    }
                }
            }
        }
        return safety != set[0][0];
    }

    // What the moves at one point lead into: into the set or out of it, by the controller or
    // the opponent.
    struct Moves
    {
        bool controllerIn = false, controllerOut = false, opponentIn = false, opponentOut = false;
        bool boundary = false;  // the invariant holds with equality: time may not pass
    };
    Moves moves(const std::vector<std::vector<bool>>& set, int l, int j) const
    {
        Moves m;
        m.boundary = j + 1 < POINTS && !inside(l, j + 1);
        for (const RandomEdge& e : edges) {
            if (e.source != l) continue;
            const int after = take(e, j);
            if (after == NONE) continue;
            const bool in = set[e.target][after];
            (e.controllable ? (in ? m.controllerIn : m.controllerOut) : (in ? m.opponentIn : m.opponentOut)) = true;
        }
        return m;
    }

    // Reachability, W the winning points: a point is good when the controller moves into W,
    // or at the invariant's bound the opponent does; bad when the opponent moves out of W,
    // or at the bound the controller can only move out of it. Winning: time reaches a good
    // point that is not bad without passing a bad one.
    bool wins(const std::vector<std::vector<bool>>& w, int l, int i) const
    {
        for (int j = i; j < POINTS && inside(l, j); ++j) {
            const Moves m = moves(w, l, j);
            const bool bad = m.opponentOut || (m.boundary && m.controllerOut && !m.controllerIn);
            const bool good = m.controllerIn || (m.boundary && m.opponentIn);
            if (bad) return false;
            if (good) return true;
        }
        return false;
    }

    // Safety, L the losing points: a point loses when the opponent moves into L, or at the
    // bound the controller can only move into it; it escapes, unless it loses, when the
    // controller moves out of L, or at the bound the opponent does. Losing: time reaches a
    // losing point without passing an escape.
    bool loses(const std::vector<std::vector<bool>>& lost, int l, int i) const
    {
        for (int j = i; j < POINTS && inside(l, j); ++j) {
            const Moves m = moves(lost, l, j);
            const bool lose = m.opponentIn || (m.boundary && m.controllerIn && !m.controllerOut);
            const bool escape = m.controllerOut || (m.boundary && m.opponentOut);
            if (lose) return true;
            if (escape) return false;
        }
        return false;
    }
};

RandomGame randomGame(std::mt19937& random)
{
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    RandomGame g;
    g.locations = 3 + pick(2);
    for (int l = 0; l < g.locations; ++l) g.invariant.push_back(pick(2) == 0 ? pick(4) : NONE);
    const int edges = 2 + pick(5);
    for (int k = 0; k < edges; ++k) {
        RandomEdge e{pick(g.locations - 1), pick(g.locations), NONE, NONE, pick(3) == 0, pick(3) != 0};
        const int kind = pick(4);
        if (kind == 1 || kind == 3) e.lower = pick(4);
        if (kind == 2 || kind == 3) e.upper = pick(4);
        g.edges.push_back(e);
    }
    return g;
}

// Seed s picks the game and one of the 16 solver variants: search priority s % 4, compact
// zones for (s / 4) % 2, depth-first orders for (s / 8) % 2.
void check(unsigned seed, bool safety)
{
    std::mt19937 random(seed);
    const RandomGame g = randomGame(random);
    const std::string target = "P.L" + std::to_string(g.target());
    const int variant = static_cast<int>(seed % 16);
    games_testing::Game game(safety ? target : "false", safety ? "false" : target, variant % 4, g.xml(), false,
                             (variant / 4) % 2 == 1);
    auto filter = game.solver(safety, true, false, nullptr, static_cast<uint8_t>(variant / 8));
    EXPECT_EQ(g.oracle(safety), game.solve(*filter))
        << (safety ? "safety" : "reachability") << " seed " << seed << " variant " << variant << "\n"
        << g.xml();
}

TEST(ZarnFilterDifferentialTest, ReachabilityAgreesWithThePointOracle)
{
    for (unsigned seed = 1; seed <= 1000; ++seed) check(seed, false);
}

TEST(ZarnFilterDifferentialTest, SafetyAgreesWithThePointOracle)
{
    for (unsigned seed = 1; seed <= 1000; ++seed) check(seed, true);
}

}  // namespace
