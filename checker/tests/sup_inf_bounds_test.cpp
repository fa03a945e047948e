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

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// The answer as the result text writes it: a number, "∞" or "???".
std::string bruteForce(const Net& net, const Query& q)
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
        if (std::any_of(s.begin() + static_cast<long>(processes), s.end(), [](int v) { return v > cap; })) {
            beyond = beyond || (condition && value > cap);
            return;
        }
        if (!seen.insert(s).second) return;
        if (condition) best = !best ? value : (q.sup ? std::max(*best, value) : std::min(*best, value));
        pending.push_back(s);
    };
    visit(State(processes + clocks, 0));
    while (!pending.empty()) {
        const State s = pending.front();
        pending.pop_front();
        State later = s;
        for (size_t k = processes + 1; k < later.size(); ++k) ++later[k];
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

class SupInfBoundsTest : public ModelCheckTest
{};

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

// The issue's own numbers, each known by hand: the brute force above must agree with them.
TEST_F(SupInfBoundsTest, TheBruteForceKnowsTheHandDerivedValues)
{
    const Net diagonal{{"x", "y"}, {{{{1, 0, 4}}, {}}, {{}}}, {{1, 0, 0, {{2, 1, 2}}, {1}}}};
    EXPECT_EQ("10", bruteForce(diagonal, {true, 2, {}}));
    EXPECT_EQ("10", bruteForce(diagonal, {true, 2, {{1, 2, -1}}}));
    EXPECT_EQ("???", bruteForce(diagonal, {true, 2, {}, 0, 1}));
    const Net resetting{{"x", "y"}, {{{{2, 0, 3}}}}, {{0, 0, 0, {}, {2}}}};
    EXPECT_EQ("\u221e", bruteForce(resetting, {true, 1, {}}));
    EXPECT_EQ("3", bruteForce(resetting, {true, 2, {}}));
}

}  // namespace
