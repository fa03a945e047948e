// Sup and inf of clocks against a brute force over integer time. Every constraint of the
// models below is non-strict, so every zone bound is a whole number that a reachable
// valuation attains, and the valuations reachable with whole delays have the same sup and
// inf: the brute force steps every whole valuation with clocks up to a cap and reports a
// value beyond the cap as unbounded (the finite values of the table stay far below it).
// The table holds clocks the model never bounds (the answer must end, "∞"), values above
// every constant of the model (a chain of resets), conditions over clock differences (a sup
// over some states never exceeds the sup over all), conditions never met, a clock that grows
// without end only where the condition cannot hold, and a cycle where time cannot pass.
#include "checker/model_checker.h"

#include "checker/tests/model_checker_fixture.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sup_inf_bounds_test {
namespace {

using checker::ModelChecker;
using checker_testing::ModelCheckTest;

// x_i - x_j <= c over clock numbers (0 the reference clock, then the model's clocks in order).
struct Bound
{
    int i;
    int j;
    int c;
};

struct Edge
{
    int process;
    int from;
    int to;
    std::vector<Bound> guard;
    std::vector<int> resets;
};

struct Net
{
    std::vector<std::string> clocks;  // clock 1, 2, ...
    // Per process, per location: the invariant.
    std::vector<std::vector<std::vector<Bound>>> invariants;
    std::vector<Edge> edges;
};

struct Query
{
    bool sup;
    int clock;
    std::vector<Bound> condition;
    // A location the condition asks for: {process, location}; none when process is -1.
    int process = -1;
    int location = -1;
};

std::string boundText(const Net& net, const Bound& b)
{
    const auto name = [&](int k) { return net.clocks[static_cast<size_t>(k - 1)]; };
    if (b.j == 0) return name(b.i) + " <= " + std::to_string(b.c);
    if (b.i == 0) return name(b.j) + " >= " + std::to_string(-b.c);
    return name(b.i) + " - " + name(b.j) + " <= " + std::to_string(b.c);
}

std::string conjunction(const Net& net, const std::vector<Bound>& bounds)
{
    std::string text;
    for (const Bound& b : bounds) text += (text.empty() ? "" : " && ") + boundText(net, b);
    return text;
}

std::string modelText(const Net& net)
{
    std::string text = "clock ";
    for (size_t k = 0; k < net.clocks.size(); ++k) text += (k == 0 ? "" : ", ") + net.clocks[k];
    text += ";\n";
    std::string system = "system ";
    for (size_t p = 0; p < net.invariants.size(); ++p) {
        const std::string name = "P" + std::to_string(p);
        text += "process " + name + "() { state ";
        for (size_t l = 0; l < net.invariants[p].size(); ++l) {
            text += (l == 0 ? "" : ", ") + std::string("l") + std::to_string(l);
            if (!net.invariants[p][l].empty()) text += " { " + conjunction(net, net.invariants[p][l]) + " }";
        }
        text += "; init l0;";
        std::string transitions;
        for (const Edge& e : net.edges) {
            if (e.process != static_cast<int>(p)) continue;
            transitions += std::string(transitions.empty() ? " trans " : ", ") + "l" + std::to_string(e.from) +
                           " -> l" + std::to_string(e.to) + " {";
            if (!e.guard.empty()) transitions += " guard " + conjunction(net, e.guard) + ";";
            std::string assign;
            for (const int r : e.resets)
                assign += (assign.empty() ? "" : ", ") + net.clocks[static_cast<size_t>(r - 1)] + " = 0";
            if (!assign.empty()) transitions += " assign " + assign + ";";
            transitions += " }";
        }
        text += transitions + (transitions.empty() ? "" : ";") + " }\n";
        system += (p == 0 ? "" : ", ") + name;
    }
    return text + system + ";";
}

std::string queryText(const Net& net, const Query& q)
{
    std::string condition = conjunction(net, q.condition);
    if (q.process >= 0) {
        condition += (condition.empty() ? "" : " && ") + std::string("P") + std::to_string(q.process) + ".l" +
                     std::to_string(q.location);
    }
    return std::string(q.sup ? "sup" : "inf") + (condition.empty() ? "" : "{" + condition + "}") + ": " +
           net.clocks[static_cast<size_t>(q.clock - 1)];
}

// The answer as the result text writes it: a number, "∞" or "???". clamp (for models without
// differences of clocks, whose constants are all below the cap): a clock above the cap is
// held at cap + 1, where every constraint sees it as it sees any value above the cap, so
// the states beyond the cap are explored as well.
std::string bruteForce(const Net& net, const Query& q, bool clamp = false)
{
    constexpr int cap = 40;
    const size_t processes = net.invariants.size();
    const size_t clocks = net.clocks.size() + 1;
    // A state: the locations, then the clock values (entry 0 the reference clock, 0).
    using State = std::vector<int>;
    const auto holds = [&](const State& s, const std::vector<Bound>& bounds) {
        return std::all_of(bounds.begin(), bounds.end(), [&](const Bound& b) {
            return s[processes + static_cast<size_t>(b.i)] - s[processes + static_cast<size_t>(b.j)] <= b.c;
        });
    };
    const auto invariants = [&](const State& s) {
        for (size_t p = 0; p < processes; ++p) {
            if (!holds(s, net.invariants[p][static_cast<size_t>(s[p])])) return false;
        }
        return true;
    };
    std::set<State> seen;
    std::deque<State> pending;
    std::optional<int> best;
    bool beyond = false;
    const auto visit = [&](const State& s) {
        if (!invariants(s)) return;
        const bool condition =
            holds(s, q.condition) && (q.process < 0 || s[static_cast<size_t>(q.process)] == q.location);
        const int value = s[processes + static_cast<size_t>(q.clock)];
        if (clamp) beyond = beyond || (condition && value > cap);
        if (!clamp && std::any_of(s.begin() + static_cast<long>(processes), s.end(), [](int v) { return v > cap; })) {
            beyond = beyond || (condition && value > cap);
            return;
        }
        if (!seen.insert(s).second) return;
        if (condition && value <= cap) best = !best ? value : (q.sup ? std::max(*best, value) : std::min(*best, value));
        pending.push_back(s);
    };
    visit(State(processes + clocks, 0));
    while (!pending.empty()) {
        const State s = pending.front();
        pending.pop_front();
        State later = s;
        for (size_t k = processes + 1; k < later.size(); ++k)
            later[k] = clamp ? std::min(later[k] + 1, cap + 1) : later[k] + 1;
        visit(later);
        for (const Edge& e : net.edges) {
            if (s[static_cast<size_t>(e.process)] != e.from || !holds(s, e.guard)) continue;
            State next = s;
            next[static_cast<size_t>(e.process)] = e.to;
            for (const int r : e.resets) next[processes + static_cast<size_t>(r)] = 0;
            visit(next);
        }
    }
    if (q.sup && beyond) return "\u221e";
    return best ? std::to_string(*best) : "???";
}

// The value the checker's message gives: the first item after "sup: " or "inf: ".
std::string checkerAnswer(const std::string& message)
{
    const size_t start = message.find(": ") + 2;
    return message.substr(start, message.find(':', start) - start);
}

// Two processes. P0 runs round l0 -> l1 -> l0 for ever, a unit or two each, its x reset on
// every step (x <= 2 everywhere); P1 leaves l0 (y <= 5) once y >= 3 and enters l2 only while
// y <= 4; y is never reset. Over P0's l1, y grows without end (P1 waits in l1 or l2 while P0
// runs round), though time never passes for ever in l1; over P1's l0, y stays at most 5
// however long P0 runs.
Net roundsNet()
{
    return Net{{"x", "y"},
               {{{{1, 0, 2}}, {{1, 0, 2}}}, {{{2, 0, 5}}, {}, {}}},
               {{0, 0, 1, {{0, 1, -1}}, {1}},
                {0, 1, 0, {{0, 1, -1}}, {1}},
                {1, 0, 1, {{0, 2, -3}}, {}},
                {1, 1, 2, {{2, 0, 4}}, {}}}};
}

struct Answer
{
    const char* query;
    const char* message;
};

// A model, a query and its answer, derived by hand.
struct HandCase
{
    const char* model;
    const char* query;
    const char* answer;
};

class SupInfBoundsTest : public ModelCheckTest
{
protected:
    // Each query of the network against the brute force (clocks held above its cap), counting
    // the answers "∞" and the others.
    void expectBruteForce(const Net& net, const std::vector<Query>& queries, int& unbounded, int& bounded)
    {
        const std::string model = modelText(net);
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(model.c_str(), document, true)) << model;
        ModelChecker checker(document, options);
        checker.load();
        for (const Query& q : queries) {
            const std::string text = queryText(net, q);
            checker.modelCheck(checker_testing::parsedJob(document, text));
            const std::string expected = bruteForce(net, q, true);
            EXPECT_EQ(expected, checkerAnswer(checker.getMessage())) << model << "\n" << text;
            (expected == "\u221e" ? unbounded : bounded) += 1;
        }
    }

    // Each case's answer, on a checker of its own model.
    void expectHandAnswers(const std::vector<HandCase>& cases)
    {
        for (const HandCase& c : cases) {
            QORL::Document document;
            ASSERT_TRUE(QORL::loadModelText(c.model, document, true)) << c.model;
            ModelChecker checker(document, options);
            checker.load();
            checker.modelCheck(checker_testing::parsedJob(document, c.query));
            EXPECT_EQ(checkerAnswer(checker.getMessage()), c.answer) << c.model << "\n" << c.query;
        }
    }

    // Checks each query of the model's checker: its result text and its status.
    static void expectAnswers(ModelChecker& checker, QORL::Document& model, const std::vector<Answer>& answers,
                              Verdict status)
    {
        for (const Answer& a : answers) {
            auto query = checker_testing::parsedJob(model, a.query);
            const auto start = std::chrono::steady_clock::now();
            checker.modelCheck(query);
            // Far above the time of the search (a fraction of a second here), far below that
            // of a graph grown to its budget.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << a.query;
            EXPECT_EQ(checker.getMessage(), a.message) << a.query;
            EXPECT_EQ(query->status, status) << a.query;
        }
    }
};

TEST_F(SupInfBoundsTest, SupAndInfOfClocksAgreeWithABruteForceOverWholeTimeAndEnd)
{
    // Clocks: 1 is x, 2 is y.
    const Bound yAtMost3{2, 0, 3};
    // One location, y <= 3, y reset at will: x grows without end.
    const Net resetting{{"x", "y"}, {{{yAtMost3}}}, {{0, 0, 0, {}, {2}}}};
    // P0 holds x <= 4 (or 3); P1 resets x whenever y - x <= 2 (or 3): afterwards y - x <= 6
    // and y <= 10 (9 with the second pair). P0's l1 is never reached.
    const auto diagonal = [](int xBound, int gap) {
        return Net{{"x", "y"}, {{{{1, 0, xBound}}, {}}, {{}}}, {{1, 0, 0, {{2, 1, gap}}, {1}}}};
    };
    // y runs to 5 twice, reset in between: x reaches 10, twice every constant.
    const Net chain{{"x", "y"}, {{{{2, 0, 5}}, {{2, 0, 5}}}}, {{0, 0, 1, {{0, 2, -5}}, {2}}}};
    // x grows without end in l0 (y <= 2, reset after 1), but l1 is entered only while x <= 3
    // and lets 2 more units pass: over l1, x stays at most 5.
    const Net escape{
        {"x", "y"}, {{{{2, 0, 2}}, {{2, 0, 2}}}}, {{0, 0, 0, {{0, 2, -1}}, {2}}, {0, 0, 1, {{1, 0, 3}}, {2}}}};
    // Two runs of y to 4 take x to 8, then a loop where no time passes (y <= 0): x stays 8.
    const Net zeno{{"x", "y"},
                   {{{{2, 0, 4}}, {{2, 0, 4}}, {{2, 0, 0}}}},
                   {{0, 0, 1, {{0, 2, -4}}, {2}}, {0, 1, 2, {{0, 2, -4}}, {2}}, {0, 2, 2, {}, {}}}};

    const Net rounds = roundsNet();
    // As rounds, with P1 held in l1 by y <= 6 and l2 left out: y never passes 6, though P0 has
    // its cycle where time passes.
    const Net held{{"x", "y"},
                   {{{{1, 0, 2}}, {{1, 0, 2}}}, {{{2, 0, 5}}, {{2, 0, 6}}}},
                   {{0, 0, 1, {{0, 1, -1}}, {1}}, {0, 1, 0, {{0, 1, -1}}, {1}}, {1, 0, 1, {{0, 2, -3}}, {}}}};

    const struct
    {
        Net net;
        std::vector<Query> queries;
    } cases[] = {
        {resetting,
         {{true, 1, {}}, {true, 2, {}}, {true, 1, {{0, 2, -2}}}, {false, 1, {{0, 1, -7}, {2, 0, 1}}}, {false, 2, {}}}},
        {diagonal(4, 2),
         {{true, 2, {}},
          {true, 1, {}},
          {true, 2, {{1, 2, -1}}},
          {true, 2, {{1, 2, -6}}},
          {true, 2, {{1, 2, -2}}},
          {true, 2, {{2, 1, 1}}},
          {true, 2, {}, 0, 1},
          {false, 2, {{1, 2, -3}}}}},
        {diagonal(3, 3),
         {{true, 2, {}},
          {true, 2, {{1, 2, -1}}},
          {true, 2, {{1, 2, -3}}},
          {true, 2, {{1, 2, -5}}},
          {true, 2, {{1, 2, -6}}},
          {false, 1, {{1, 2, -4}}}}},
        {chain, {{true, 1, {}}, {true, 1, {}, 0, 1}, {false, 1, {}, 0, 1}, {true, 2, {}}}},
        {escape, {{true, 1, {}}, {true, 1, {}, 0, 1}, {false, 1, {{0, 2, -2}}, 0, 1}}},
        {zeno, {{true, 1, {}}, {true, 1, {}, 0, 2}, {false, 1, {}, 0, 2}}},
        {rounds,
         {{true, 2, {}, 0, 1},
          {true, 1, {}, 0, 1},
          {true, 2, {}, 1, 0},
          {true, 2, {}, 1, 2},
          {true, 2, {{1, 0, 1}}, 0, 1},
          {false, 2, {}, 1, 2},
          {false, 2, {}, 0, 1}}},
        {held, {{true, 2, {}}, {true, 2, {}, 0, 1}, {true, 2, {}, 1, 0}, {true, 1, {}, 1, 1}, {false, 2, {}, 1, 1}}},
    };
    for (const auto& c : cases) {
        const std::string model = modelText(c.net);
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(model.c_str(), document, true)) << model;
        ModelChecker checker(document, options);
        checker.load();
        for (const Query& q : c.queries) {
            const std::string text = queryText(c.net, q);
            auto query = checker_testing::parsedJob(document, text);
            const auto start = std::chrono::steady_clock::now();
            checker.modelCheck(query);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << text;
            EXPECT_EQ(bruteForce(c.net, q), checkerAnswer(checker.getMessage())) << model << "\n" << text;
        }
    }
}

// Two processes of two or three locations over the clocks x and y, with closed bounds up to
// 4 in invariants and guards and random resets.
Net randomNet(std::mt19937& random)
{
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Net net{{"x", "y"}, {}, {}};
    for (int p = 0; p < 2; ++p) {
        const int locations = draw(2, 3);
        std::vector<std::vector<Bound>> invariants(static_cast<size_t>(locations));
        for (auto& invariant : invariants) {
            if (draw(0, 1) == 1) invariant.push_back({draw(1, 2), 0, draw(1, 4)});
        }
        net.invariants.push_back(invariants);
        for (int e = draw(2, 3); e > 0; --e) {
            Edge edge{p, draw(0, locations - 1), draw(0, locations - 1), {}, {}};
            const int clock = draw(1, 2);
            const int constant = draw(0, 4);
            if (draw(0, 2) == 0) edge.guard.push_back({clock, 0, constant});
            if (draw(0, 2) != 0) edge.guard.push_back({0, clock, -constant});
            for (int r = 1; r <= 2; ++r) {
                if (draw(0, 2) == 0) edge.resets.push_back(r);
            }
            net.edges.push_back(edge);
        }
    }
    return net;
}

// Random networks of two processes over two clocks, with closed bounds up to 4, against the
// brute force: the sup and inf of each clock, over all states and over a location. With at
// most six locations, a path that repeats none lasts at most 6 * 4 time units, so a finite
// value stays far below the cap, and one above it is "∞".
TEST_F(SupInfBoundsTest, RandomNetworksAgreeWithTheBruteForce)
{
    std::mt19937 random(135);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int n = 0; n < 30; ++n) {
        const Net net = randomNet(random);
        const std::string model = modelText(net);
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(model.c_str(), document, true)) << model;
        ModelChecker checker(document, options);
        checker.load();
        for (int clock = 1; clock <= 2; ++clock) {
            const int process = draw(0, 1);
            const int location = draw(0, static_cast<int>(net.invariants[static_cast<size_t>(process)].size()) - 1);
            for (const Query& q : {Query{true, clock, {}}, Query{true, clock, {}, process, location},
                                   Query{false, clock, {}, process, location}}) {
                const std::string text = queryText(net, q);
                checker.modelCheck(checker_testing::parsedJob(document, text));
                EXPECT_EQ(bruteForce(net, q, true), checkerAnswer(checker.getMessage())) << model << "\n" << text;
            }
        }
    }
}

// A clock that only time moves (t: the model names it nowhere) against the brute force: its
// sup is "∞" exactly where the states of the condition are reached at times without bound,
// through cycles that let time pass while other clocks are reset; a time-lock, a cycle where
// no time passes and an invariant that holds a location keep it finite.
TEST_F(SupInfBoundsTest, AClockOnlyTimeMovesAgreesWithTheBruteForce)
{
    const auto timed = [](Net net) {
        net.clocks.push_back("t");
        return net;
    };
    // y <= 3 and no reset: time stops at 3.
    const Net timeLock{{"x", "y"}, {{{{2, 0, 3}}}}, {}};
    // y reset at will under y <= 3: time passes for ever.
    const Net resetting{{"x", "y"}, {{{{2, 0, 3}}}}, {{0, 0, 0, {}, {2}}}};
    // Two runs of y to 4, then a loop where no time passes (y <= 0): time stops at 8.
    const Net zeno{{"x", "y"},
                   {{{{2, 0, 4}}, {{2, 0, 4}}, {{2, 0, 0}}}},
                   {{0, 0, 1, {{0, 2, -4}}, {2}}, {0, 1, 2, {{0, 2, -4}}, {2}}, {0, 2, 2, {}, {}}}};
    // l0 lets time pass for ever (y <= 2, reset after 1); l1 is entered while x <= 3 (x never
    // reset) and holds for 2 more units (its own y <= 2): over l1, t stays at most 5.
    const Net escape{
        {"x", "y"}, {{{{2, 0, 2}}, {{2, 0, 2}}}}, {{0, 0, 0, {{0, 2, -1}}, {2}}, {0, 0, 1, {{1, 0, 3}}, {2}}}};
    const Net rounds = roundsNet();
    const struct
    {
        Net net;
        std::vector<Query> queries;
    } cases[] = {
        {timed(timeLock), {{true, 3, {}}, {true, 3, {{2, 0, 1}}}}},
        {timed(resetting), {{true, 3, {}}, {true, 3, {{2, 0, 1}}}, {true, 3, {{0, 1, -5}}}}},
        {timed(zeno), {{true, 3, {}}, {true, 3, {}, 0, 1}, {true, 3, {}, 0, 2}}},
        {timed(escape), {{true, 3, {}}, {true, 3, {}, 0, 1}, {true, 3, {}, 0, 0}}},
        {timed(rounds), {{true, 3, {}, 0, 1}, {true, 3, {}, 1, 0}, {true, 3, {}, 1, 2}, {true, 3, {{2, 0, 4}}}}},
    };
    for (const auto& c : cases) {
        const std::string model = modelText(c.net);
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(model.c_str(), document, true)) << model;
        ModelChecker checker(document, options);
        checker.load();
        for (const Query& q : c.queries) {
            const std::string text = queryText(c.net, q);
            auto query = checker_testing::parsedJob(document, text);
            checker.modelCheck(query);
            EXPECT_EQ(bruteForce(c.net, q), checkerAnswer(checker.getMessage())) << model << "\n" << text;
        }
    }
}

// Sup of a clock x that only time moves, each value derived by hand, on models where time
// stops (a committed or urgent location left by no delay, an urgent channel always enabled)
// and on models where x does not count (reset, stopped, held by an invariant, named by the
// condition): those go through the search that bounds the clock, and none is "∞". Where only
// resets of another clock let time pass for ever, across clock arrays indexed by variables,
// clocks set and copied through reference parameters and a select (and an unreachable
// location whose invariant bounds the copy), the answer "∞" comes at once: it used to take
// the search for an unbounded clock to its budget of a million zones and give up.
TEST_F(SupInfBoundsTest, AClockOnlyTimeMovesIsDecidedAtOnce)
{
    expectHandAnswers({
        {"clock x, y; process P() { state a { y <= 2 }, b; commit b; init a;\n"
         "  trans a -> b { guard y >= 1; }, b -> b {}; } system P;",
         "sup: x", "2"},
        {"clock x, y; process P() { state a { y <= 2 }, b; urgent b; init a;\n"
         "  trans a -> b { guard y >= 1; }, b -> b {}; } system P;",
         "sup{P.b}: x", "2"},
        {"clock x; urgent chan u; process P() { state a; init a; trans a -> a { sync u!; }; }\n"
         "process Q() { state a; init a; trans a -> a { sync u?; }; } system P, Q;",
         "sup: x", "0"},
        {"clock x, y; process P() { state a { y <= 2 }; init a; trans a -> a { guard y >= 1; assign y = 0; }; }\n"
         "system P;",
         "sup: x", "\u221e"},
        {"clock x, y; process P() { state a { y <= 2 }; init a;\n"
         "  trans a -> a { guard y >= 1; assign y = 0, x = 0; }; } system P;",
         "sup: x", "2"},
        {"clock x, y; process P() { state a { y <= 2 }, b { x <= 5 }; init a;\n"
         "  trans a -> a { guard y >= 1; assign y = 0; }, a -> b {}; } system P;",
         "sup{P.b}: x", "5"},
        {"clock x, y; process P() { state a { y <= 2 && x' == 0 }; init a;\n"
         "  trans a -> a { guard y >= 1; assign y = 0; }; } system P;",
         "sup: x", "0"},
        {"clock x, y; process P() { state a { y <= 2 }; init a; trans a -> a { guard y >= 1; assign y = 0; }; }\n"
         "system P;",
         "sup{x <= 7}: x", "7"},
        {"clock x, y; clock c[2];\n"
         "int[0,3] n = 1, m = 1; int[0,3] a[3] = {0, 3, 3};\n"
         "int[0,3] g(int q) { return (q + 1) % 4; }\n"
         "void set(clock &r, int q) { r = q; }\n"
         "void copy(clock &to, clock &from) { to = from; }\n"
         "process P() { state L0, L1 { c[0] <= 1 }; init L0;\n"
         "  trans L1 -> L1 { assign a[0] = n; }, L0 -> L1 { assign copy(y, c[n % 2]); }; }\n"
         "process R() { state L0 { c[m % 2] <= 3 }, L1 { y <= 3 }; init L0;\n"
         "  trans L0 -> L0 { select i : int[0,2]; assign n = g(1), set(c[i % 2], 0); }; }\n"
         "system P, R;",
         "sup: x", "\u221e"},
    });
}

// The random networks above with a third clock t that only time moves, against the brute
// force: its sup over all states, over a location, and over states where y is at most 1.
// Time passes for ever, or stops at a time-lock or in a cycle where no time passes, as the
// draw falls.
TEST_F(SupInfBoundsTest, RandomNetworksWithAClockOnlyTimeMovesAgreeWithTheBruteForce)
{
    std::mt19937 random(246);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int unbounded = 0;
    int bounded = 0;
    for (int n = 0; n < 40; ++n) {
        Net net = randomNet(random);
        net.clocks.push_back("t");
        const int process = draw(0, 1);
        const int location = draw(0, static_cast<int>(net.invariants[static_cast<size_t>(process)].size()) - 1);
        expectBruteForce(net, {Query{true, 3, {}}, Query{true, 3, {}, process, location}, Query{true, 3, {{2, 0, 1}}}},
                         unbounded, bounded);
    }
    // The draw meets both answers.
    EXPECT_GT(unbounded, 10);
    EXPECT_GT(bounded, 10);
}

// Two processes of two or three locations over the clocks x, y and z, every location bounding
// time by an invariant on x or y, closed bounds up to 4 and random resets; z is reset only when
// resetsZ.
Net roundCycleNet(std::mt19937& random, bool resetsZ)
{
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Net net{{"x", "y", "z"}, {}, {}};
    for (int p = 0; p < 2; ++p) {
        const int locations = draw(2, 3);
        std::vector<std::vector<Bound>> invariants(static_cast<size_t>(locations));
        for (auto& invariant : invariants) invariant.push_back({draw(1, 2), 0, draw(1, 4)});
        net.invariants.push_back(invariants);
        for (int e = draw(2, 4); e > 0; --e) {
            Edge edge{p, draw(0, locations - 1), draw(0, locations - 1), {}, {}};
            const int clock = draw(1, 3);
            if (draw(0, 2) != 0) edge.guard.push_back({0, clock, -draw(0, 4)});
            if (draw(0, 3) == 0) edge.guard.push_back({clock, 0, draw(1, 4)});
            for (int r = 1; r <= (resetsZ ? 3 : 2); ++r) {
                if (draw(0, 1) == 0) edge.resets.push_back(r);
            }
            net.edges.push_back(edge);
        }
    }
    return net;
}

// Random networks where every location bounds time by an invariant on x or y, so that no
// valuation lets time pass for ever with every clock above every constant: a clock grows
// without bound only round cycles that reset the others, which the depth-first search finds
// as pumps (a path back to a zone holding the one it left), long before the breadth-first
// graph closes them. z is reset on some edges of some networks, and on none of others. Against
// the brute force: the sup of each clock over all states and over a location; the draw meets
// both answers.
TEST_F(SupInfBoundsTest, ClocksGrowingRoundCyclesThatResetTheOthersAgreeWithTheBruteForce)
{
    std::mt19937 random(357);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int unbounded = 0;
    int bounded = 0;
    for (int n = 0; n < 24; ++n) {
        const Net net = roundCycleNet(random, n % 3 == 0);
        const int process = draw(0, 1);
        const int location = draw(0, static_cast<int>(net.invariants[static_cast<size_t>(process)].size()) - 1);
        std::vector<Query> queries;
        for (int clock = 1; clock <= 3; ++clock) {
            queries.push_back(Query{true, clock, {}});
            queries.push_back(Query{true, clock, {}, process, location});
        }
        expectBruteForce(net, queries, unbounded, bounded);
    }
    EXPECT_GT(unbounded, 10);
    EXPECT_GT(bounded, 10);
}

// The network with every constant multiplied by factor, and an answer of the small network
// as the scaled one gives it: time scales with the constants, so a finite sup or inf scales
// and "∞" and "???" stay.
Net scaled(Net net, int factor)
{
    for (auto& process : net.invariants) {
        for (auto& invariant : process) {
            for (Bound& b : invariant) b.c *= factor;
        }
    }
    for (Edge& e : net.edges) {
        for (Bound& b : e.guard) b.c *= factor;
    }
    return net;
}

std::string scaledAnswer(const std::string& answer, int factor)
{
    if (answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos) return answer;
    return std::to_string(std::stoll(answer) * factor);
}

// The random networks of both kinds above with every constant a thousand times larger: the
// search for a pump over the clock's own zones enumerates differences up to the constants,
// the graph that keeps of the clock only that it passed every constant does not. The answers
// are those of the brute force over the small network, scaled.
TEST_F(SupInfBoundsTest, NetworksWithConstantsAThousandTimesLargerAgreeWithTheScaledBruteForce)
{
    constexpr int factor = 1000;
    std::mt19937 random(579);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int unbounded = 0;
    int bounded = 0;
    for (int n = 0; n < 24; ++n) {
        const Net net = n % 2 == 0 ? randomNet(random) : roundCycleNet(random, n % 3 == 0);
        const Net large = scaled(net, factor);
        const std::string model = modelText(large);
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(model.c_str(), document, true)) << model;
        ModelChecker checker(document, options);
        checker.load();
        const int process = draw(0, 1);
        const int location = draw(0, static_cast<int>(net.invariants[static_cast<size_t>(process)].size()) - 1);
        for (int clock = 1; clock <= static_cast<int>(net.clocks.size()); ++clock) {
            for (const Query& q : {Query{true, clock, {}}, Query{true, clock, {}, process, location},
                                   Query{false, clock, {}, process, location}}) {
                const std::string text = queryText(large, q);
                checker.modelCheck(checker_testing::parsedJob(document, text));
                const std::string expected = bruteForce(net, q, true);
                EXPECT_EQ(scaledAnswer(expected, factor), checkerAnswer(checker.getMessage())) << model << "\n" << text;
                if (q.sup) (expected == "\u221e" ? unbounded : bounded) += 1;
            }
        }
    }
    // The draw meets both answers.
    EXPECT_GT(unbounded, 10);
    EXPECT_GT(bounded, 10);
}

// A network of the scaled draw whose third clock z only time moves: its sup over all states,
// with constants a thousand times larger, searched a million zones and gave up; the graph that
// keeps of z only that it passed every constant answers as the brute force over the small
// network, scaled. P1 resets x and y round l0 for ever.
TEST_F(SupInfBoundsTest, AClockOnlyTimeMovesWithLargeConstantsAgreesWithTheScaledBruteForce)
{
    const Net net{{"x", "y", "z"},
                  {{{{2, 0, 4}}, {{2, 0, 1}}, {{1, 0, 1}}}, {{{2, 0, 4}}, {{2, 0, 4}}}},
                  {{0, 0, 1, {{0, 2, -1}}, {1, 2}},
                   {0, 2, 2, {{0, 2, -1}, {2, 0, 2}}, {2}},
                   {0, 1, 2, {{0, 2, -3}, {2, 0, 2}}, {1, 2}},
                   {0, 1, 1, {{1, 0, 2}}, {2}},
                   {1, 0, 0, {{0, 2, -2}}, {1, 2}},
                   {1, 0, 1, {{0, 1, -3}}, {1, 2}}}};
    const Net large = scaled(net, 1000);
    const std::string model = modelText(large);
    QORL::Document document;
    ASSERT_TRUE(QORL::loadModelText(model.c_str(), document, true)) << model;
    ModelChecker checker(document, options);
    checker.load();
    for (const Query& q : {Query{true, 3, {}}, Query{true, 3, {}, 1, 1}, Query{true, 3, {}, 0, 2}}) {
        const std::string text = queryText(large, q);
        checker.modelCheck(checker_testing::parsedJob(document, text));
        EXPECT_EQ(scaledAnswer(bruteForce(net, q, true), 1000), checkerAnswer(checker.getMessage())) << text;
    }
}

// Cycles that reset a clock x after it passed a unit show time passing without a watch of
// it; those that may not let time pass must not. K = 1000 and each answer derived by hand.
// c is set to 5K on entering a, where y <= 4K holds and y is never reset: from the entry at
// time 0, c reaches 9K there. The loops of a reset x after a guard x >= 0 (taken at once, time
// passing or not), or after x >= 1 where another loop sets x to 2K (so x >= 1 comes with no
// time passed): neither grows c past 9K. Where x >= K guards the reset and a lets time pass,
// c grows without bound; states of b, reached only by resetting c, keep c at most K; where c
// stops in a, it stays at 5K.
TEST_F(SupInfBoundsTest, CyclesResettingAClockAfterAUnitShowTimePassing)
{
    expectHandAnswers({
        {R"(const int K = 1000; clock x, y, c;
process P() { state s, a { y <= 4 * K }; init s;
  trans s -> a { assign c = 5 * K; }, a -> a { guard x >= 0; assign x = 0; }; }
system P;)",
         "sup{P.a}: c", "9000"},
        {R"(const int K = 1000; clock x, y, c;
process P() { state s, a { y <= 4 * K }; init s;
  trans s -> a { assign c = 5 * K; }, a -> a { assign x = 2 * K; }, a -> a { guard x >= 1; assign x = 0; }; }
system P;)",
         "sup{P.a}: c", "9000"},
        {R"(const int K = 1000; clock x, c;
process P() { state a { x <= 2 * K }, b { c <= K }; init a;
  trans a -> a { guard x >= K; assign x = 0; }, a -> b { assign c = 0; }; }
system P;)",
         "sup{P.a}: c", "\u221e"},
        {R"(const int K = 1000; clock x, c;
process P() { state a { x <= 2 * K }, b { c <= K }; init a;
  trans a -> a { guard x >= K; assign x = 0; }, a -> b { assign c = 0; }; }
system P;)",
         "sup{P.b}: c", "1000"},
        {R"(const int K = 1000; clock x, y, c;
process P() { state s { y <= K }, a { x <= 2 * K && c' == 0 }; init s;
  trans s -> a { assign c = 5 * K; }, a -> a { guard x >= K; assign x = 0; }; }
system P;)",
         "sup{P.a}: c", "5000"},
    });
}

// A network of the whole language (clock arrays indexed by variables, clocks set through
// reference parameters, a select, a struct, a broadcast with a guarded receiver, an urgent
// location) with its constants multiplied by K: c[0] grows round cycles that reset c[1] and set
// x. Each answer at K = 1000 is the answer at K = 1 scaled, and the plain search (another
// engine) agrees: a finite sup is reached and never passed, an unbounded clock passes twenty
// times every constant.
TEST_F(SupInfBoundsTest, AWholeLanguageNetworkScalesWithItsConstants)
{
    const auto modelFor = [](int k) {
        return "const int K = " + std::to_string(k) + R"(;
clock x, y; clock c[2];
int[0,3] v0 = 3;
typedef struct { int[0,3] f; bool b; } S;
S s = {0, false};
broadcast chan b;
void rst(clock &r, int q) { r = q; }
process P0() {
  state L0 { c[v0 % 2] <= 2 * K }, L1;
  init L0;
  trans L0 -> L1 { assign c[s.f % 2] = 0; },
        L1 -> L0 { assign v0 = 2; },
        L0 -> L0 { assign x = K; };
}
process P1() {
  state L0;
  init L0;
  trans L0 -> L0 { select i : int[0,1]; assign rst(c[1], i * 0); },
        L0 -> L0 { guard y >= 3 * K; sync b!; assign y = 0; };
}
process P2() {
  state L0 { x <= 2 * K }, L1, L3 { c[v0 % 2] <= 3 * K };
  urgent L1;
  init L0;
  trans L0 -> L3 { }, L3 -> L1 { guard c[s.f % 2] <= 0; assign rst(c[0], 0); },
        L3 -> L3 { guard y >= K; sync b?; assign s.b = true; };
}
system P0, P1, P2;
)";
    };
    const char* queries[] = {"sup: c[0]",
                             "sup: c[1]",
                             "sup: x",
                             "sup: y",
                             "sup{P2.L0}: x",
                             "sup{P0.L0 && v0 == 3}: c[1]",
                             "sup{P2.L3 && s.b}: y",
                             "sup{P2.L1}: c[0]",
                             "inf{P2.L3}: x"};
    const auto answers = [&](int k) {
        const std::string text = modelFor(k);
        QORL::Document document;
        EXPECT_TRUE(QORL::loadModelText(text.c_str(), document, true)) << text;
        ModelChecker checker(document, options);
        checker.load();
        std::vector<std::string> found;
        for (const char* q : queries) {
            checker.modelCheck(checker_testing::parsedJob(document, q));
            found.push_back(checkerAnswer(checker.getMessage()));
        }
        return found;
    };
    const std::vector<std::string> small = answers(1);
    const std::vector<std::string> large = answers(1000);
    ASSERT_EQ(small.size(), std::size(queries));
    ASSERT_EQ(large.size(), std::size(queries));
    const std::string text = modelFor(1000);
    QORL::Document document;
    ASSERT_TRUE(QORL::loadModelText(text.c_str(), document, true));
    ModelChecker checker(document, options);
    checker.load();
    int unbounded = 0;
    for (size_t i = 0; i < std::size(queries); ++i) {
        EXPECT_EQ(scaledAnswer(small[i], 1000), large[i]) << queries[i];
        const std::string query = queries[i];
        if (query.rfind("sup", 0) != 0) continue;
        // The condition and the clock of the query, for the plain search.
        const size_t colon = query.find(": ");
        const std::string clock = query.substr(colon + 2);
        const size_t open = query.find('{');
        const std::string condition =
            open == std::string::npos ? "true" : query.substr(open + 1, query.find('}') - open - 1);
        const auto reaches = [&](const std::string& bound) {
            const auto job = checker_testing::parsedJob(document, "E<> (" + condition + ") && " + clock + bound);
            checker.modelCheck(job);
            return job->status == Verdict::SATISFIED;
        };
        if (large[i] == "\u221e") {
            ++unbounded;
            EXPECT_TRUE(reaches(" > 20000")) << query;
        } else {
            EXPECT_TRUE(reaches(" >= " + large[i])) << query;
            EXPECT_FALSE(reaches(" > " + large[i])) << query;
        }
    }
    // Both kinds of answer are met.
    EXPECT_GT(unbounded, 1);
    EXPECT_LT(unbounded, static_cast<int>(std::size(queries)) - 1);
}

// A random network of the whole language (tests/models/sup_pumped_clocks.xml: clock arrays
// indexed by variables, clocks set and copied through reference parameters and a select,
// urgent locations, broadcasts) whose clocks y, c[0] and c[1] grow only round cycles that
// reset the others: the search for an unbounded clock used to give up after a million zones.
// Each sup is decided, and the plain search (another engine) agrees: x never passes 3, the
// others pass ten times every constant of the model. c[0] is copied from c[0] or c[1] on one
// edge: a copy of itself leaves it growing.
TEST_F(SupInfBoundsTest, ClocksThatGrowOnlyRoundCyclesResettingTheOthersAreDecided)
{
    QORL::Document document;
    loadModelFile("tests/models/sup_pumped_clocks.xml", document);
    ModelChecker checker(document, options);
    checker.load();
    const struct
    {
        const char* clock;
        const char* answer;
    } cases[] = {{"x", "3"}, {"y", "\u221e"}, {"c[0]", "\u221e"}, {"c[1]", "\u221e"}};
    for (const auto& c : cases) {
        checker.modelCheck(checker_testing::parsedJob(document, std::string("sup: ") + c.clock));
        EXPECT_EQ(checkerAnswer(checker.getMessage()), c.answer) << c.clock;
        const auto beyond = checker_testing::parsedJob(document, std::string("E<> ") + c.clock + " > 12");
        checker.modelCheck(beyond);
        EXPECT_EQ(beyond->status, std::string(c.answer) == "3" ? Verdict::NOT_SATISFIED : Verdict::SATISFIED)
            << c.clock;
    }
}

// A clock set back each round to the value of a variable grows no further than that value and
// a unit, whatever the value: never one of the values the search for a pump tries the updates
// on (no constant of the model tells them), so a reset that happens to give the clock the
// value it had is still a change. Each value from 0 to 16 in turn, and the brute force's
// counterpart: the plain search never finds c above the value and a unit.
TEST_F(SupInfBoundsTest, AClockSetToAVariableEachRoundIsBoundedWhateverItsValue)
{
    for (int v = 0; v <= 16; ++v) {
        const std::string text = "clock x, c; int v = " + std::to_string(v) + R"(;
process P() {
  state L { x <= 1 };
  init L;
  trans L -> L { guard x >= 1; assign x = 0, c = v; };
}
system P;
)";
        QORL::Document document;
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), document, true));
        ModelChecker checker(document, options);
        checker.load();
        checker.modelCheck(checker_testing::parsedJob(document, "sup: c"));
        EXPECT_EQ(checkerAnswer(checker.getMessage()), std::to_string(v + 1)) << v;
        const auto beyond = checker_testing::parsedJob(document, "E<> c > " + std::to_string(v + 1));
        checker.modelCheck(beyond);
        EXPECT_EQ(beyond->status, Verdict::NOT_SATISFIED) << v;
    }
}

// The same with constants no guard compares with: set to 30 at every round (sup 31), and set
// to 30 on entering a location from one where time passes for ever (every clock as large as
// one likes there, the set clock 30 and a unit at most in L1 all the same).
TEST_F(SupInfBoundsTest, AClockSetToALargeConstantIsBounded)
{
    expectHandAnswers({
        {R"(clock x, c;
process P() {
  state L { x <= 1 };
  init L;
  trans L -> L { guard x >= 1; assign x = 0, c = 30; };
}
system P;
)",
         "sup: c", "31"},
        {R"(clock x, c;
process P() {
  state L0, L1 { x <= 1 };
  init L0;
  trans L0 -> L1 { guard x >= 2; assign x = 0, c = 30; }, L1 -> L0 { };
}
system P;
)",
         "sup{P.L1}: c", "31"},
    });
}

// The issue's own numbers, each known by hand: the brute force above must agree with them.
TEST_F(SupInfBoundsTest, TheBruteForceKnowsTheHandDerivedValues)
{
    const Net rounds = roundsNet();
    EXPECT_EQ("\u221e", bruteForce(rounds, {true, 2, {}, 0, 1}));
    EXPECT_EQ("2", bruteForce(rounds, {true, 1, {}, 0, 1}));
    EXPECT_EQ("5", bruteForce(rounds, {true, 2, {}, 1, 0}));
    EXPECT_EQ("3", bruteForce(rounds, {false, 2, {}, 1, 2}));
    const Net diagonal{{"x", "y"}, {{{{1, 0, 4}}, {}}, {{}}}, {{1, 0, 0, {{2, 1, 2}}, {1}}}};
    EXPECT_EQ("10", bruteForce(diagonal, {true, 2, {}}));
    EXPECT_EQ("10", bruteForce(diagonal, {true, 2, {{1, 2, -1}}}));
    EXPECT_EQ("???", bruteForce(diagonal, {true, 2, {}, 0, 1}));
    const Net resetting{{"x", "y"}, {{{{2, 0, 3}}}}, {{0, 0, 0, {}, {2}}}};
    EXPECT_EQ("\u221e", bruteForce(resetting, {true, 1, {}}));
    EXPECT_EQ("3", bruteForce(resetting, {true, 2, {}}));
}

// Fischer's protocol with three processes (k = 2), each answer derived by hand: a process may
// stay in A for ever, so while P(1) runs round A, req, wait, cs (each round longer than k), the
// clock of P(2), never reset, grows without end over P(1)'s req, though time never passes for
// ever in req; in req a process's own clock stays at most k; cs is entered with x > k and may be
// held for ever.
TEST_F(SupInfBoundsTest, FischerThreeAnswersAtTheSpeedOfItsSearch)
{
    std::ifstream file(tolmar_test::sourcePath("tests/models/fischer.xml"));
    std::stringstream read;
    read << file.rdbuf();
    std::string text = read.str();
    const std::string six = "const int N = 6;";
    text.replace(text.find(six), six.size(), "const int N = 3;");
    QORL::Document model;
    ASSERT_EQ(QORL::loadXmlModelBuffer(text.c_str(), model, true, {}), 0);
    ModelChecker checker(model, options);
    checker.load();
    expectAnswers(checker, model,
                  {
                      {"sup{P(1).req}: P(2).x", "sup: \u221e:\nP[2].x < \u221e\n"},
                      {"sup: P(2).x", "sup: \u221e:\nP[2].x < \u221e\n"},
                      {"sup{P(1).req}: P(1).x, P(3).x", "sup: 2, \u221e:\nP[1].x <= 2\nP[3].x < \u221e\n"},
                      {"sup{P(1).req && P(2).req && P(3).req}: P(2).x", "sup: 2:\nP[2].x <= 2\n"},
                      {"sup{P(1).cs}: P(1).x, P(2).x", "sup: \u221e, \u221e:\nP[1].x < \u221e\nP[2].x < \u221e\n"},
                      {"inf{P(1).cs}: P(1).x", "inf: 2:\nP[1].x > 2\n"},
                      {"sup{P(1).wait && id == 1}: P(1).x", "sup: \u221e:\nP[1].x < \u221e\n"},
                  },
                  Verdict::SATISFIED);
}

// A stopped clock does not grow, however long time passes: x runs while y counts to 3 four
// times (x reaches 12, three times the model's constant), then stops for ever in L4, where y
// runs on without bound. The answers are derived by hand; stopwatches make the verdict "maybe".
TEST_F(SupInfBoundsTest, AStoppedClockGrowsOnlyWhileItRuns)
{
    loadText(R"(
clock x, y;
process P() {
  state L0 { y <= 3 }, L1 { y <= 3 }, L2 { y <= 3 }, L3 { y <= 3 }, L4 { x' == 0 };
  init L0;
  trans L0 -> L1 { guard y == 3; assign y = 0; },
        L1 -> L2 { guard y == 3; assign y = 0; },
        L2 -> L3 { guard y == 3; assign y = 0; },
        L3 -> L4 { guard y == 3; };
}
system P;
)");
    ModelChecker checker(doc, options);
    checker.load();
    expectAnswers(checker, doc,
                  {
                      {"sup: x", "sup: 12:\nx <= 12\n"},
                      {"sup{P.L4}: x, y", "sup: 12, \u221e:\nx <= 12\ny < \u221e\n"},
                      {"sup{P.L2}: x", "sup: 9:\nx <= 9\n"},
                  },
                  Verdict::MAYBE_SATISFIED);
}

}  // namespace
}  // namespace sup_inf_bounds_test
