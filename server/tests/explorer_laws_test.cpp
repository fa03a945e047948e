// The law between the symbolic checker and the brute-force explorer
// (tests/support/brute_force_explorer.h) on small random networks of the whole modelling
// language (tests/support/full_network.h): "E<>" of every location and of some locations with
// integer values, "A[]" of such states, "A[] not deadlock", "E<> deadlock", and sup and inf
// of the integers and the clocks answer as the explorer does, under every extrapolation
// (0-4), both zone representations (DBM and compact DBM), both exhaustive search orders
// (breadth and depth first) and every state-space reduction level. The checker is asked
// through the engine session, as a client's query reaches it. A query that does not answer
// within its time (the checker without extrapolation need not end), answers "maybe", or is a
// deadlock query the checker refuses on guarded broadcast receivers, is counted, not failed.
//
// mendedFaults() holds the faults this law found before they were mended (a reset through a
// variable index, the committed rule on broadcast pieces, "deadlock" in a conjunction, a sup
// that hid a run-time error, lower-bound invariants applied only after the delay), each with
// its small repro network and the query that showed it: every run checks that they stay
// mended under every configuration.
//
// TOLMAR_LAW_SEEDS sets how many networks are drawn and TOLMAR_LAW_FIRST_SEED the first seed;
// scripts/explorer-laws runs a long series, each network under every configuration
// (TOLMAR_LAW_EVERY_CONFIGURATION). TOLMAR_LAW_TRACE prints every query asked.
#include "model/system.h"
#include "server/tests/law_session.h"
#include "tests/support/brute_force_explorer.h"
#include "tests/support/full_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using law_session::Answer;
using law_session::numberFrom;
using law_session::Session;
using law_session::supValues;
using tolmar_test::BruteForceExplorer;
using tolmar_test::FullNetwork;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr unsigned SHORT_RUN = 10;
// The time a query may take before it counts as undecided.
constexpr double QUERY_SECONDS = 3;

// The features of the random draw. A switch turned off keeps a fault that is being mended out
// of the draw; every feature is drawn today.
FullNetwork::Features drawn()
{
    FullNetwork::Features features;
    return features;
}
// The law asks "E<> L && deadlock" too: "deadlock" must not depend on the conjuncts before it.
constexpr bool DEADLOCK_IN_CONJUNCTIONS = true;

struct Configuration
{
    int extrapolation;
    int representation;
    int order;
    int reduction;
    std::string options() const
    {
        return "--extrapolation " + std::to_string(extrapolation) + " --state-representation " +
               std::to_string(representation) + " --search-order " + std::to_string(order) +
               " --statespace-consumption " + std::to_string(reduction);
    }
};

// The state-space reduction levels (0-3) take turns, so that each level meets every
// extrapolation and both orders.
std::vector<Configuration> configurations()
{
    std::vector<Configuration> all;
    for (int extrapolation = 0; extrapolation <= 4; ++extrapolation) {
        for (int representation = 0; representation <= 1; ++representation) {
            for (int order = 0; order <= 1; ++order) {
                all.push_back({extrapolation, representation, order, static_cast<int>(all.size() % 4)});
            }
        }
    }
    return all;
}

// A set of states: every location, integer and clock value named (a clock value on the
// canonical point, which for an integer value is that value), and maybe deadlocked.
struct Condition
{
    std::vector<std::string> locations;                 // "P0.L1"
    std::vector<std::pair<std::string, int>> integers;  // n == 2
    std::vector<std::pair<std::string, int>> clocks;    // y == 0
    bool deadlock = false;
    bool deadlockFirst = false;

    std::string text() const
    {
        std::vector<std::string> terms;
        if (deadlock && deadlockFirst) terms.push_back("deadlock");
        for (const std::string& l : locations) terms.push_back(l);
        for (const auto& [name, value] : integers) terms.push_back(name + " == " + std::to_string(value));
        for (const auto& [name, value] : clocks) terms.push_back(name + " == " + std::to_string(value));
        if (deadlock && !deadlockFirst) terms.push_back("deadlock");
        std::string text;
        for (const std::string& t : terms) text += (text.empty() ? "" : " && ") + t;
        return text.empty() ? "true" : text;
    }

    bool holds(BruteForceExplorer& explorer, size_t state) const
    {
        const std::vector<std::string> at = explorer.locationNames(state);
        for (const std::string& l : locations) {
            if (std::find(at.begin(), at.end(), l) == at.end()) return false;
        }
        for (const auto& [name, value] : integers) {
            if (explorer.integer(state, name) != value) return false;
        }
        for (const auto& [name, value] : clocks) {
            if (!explorer.clockIs(state, name, value)) return false;
        }
        return !deadlock || explorer.deadlocked(state);
    }
};

// A query the explorer answers.
struct Query
{
    enum Kind { REACH, ALWAYS_NOT, SUP, INF };
    Kind kind = REACH;
    Condition condition;
    std::vector<std::string> names;  // SUP, INF: what is bounded
    bool clocks = false;             // SUP: the names are clocks

    std::string text() const
    {
        switch (kind) {
        case REACH: return "E<> " + condition.text();
        case ALWAYS_NOT: return "A[] not (" + condition.text() + ")";
        case SUP:
        case INF: {
            std::string text = kind == SUP ? "sup" : "inf";
            if (condition.text() != "true") text += "{" + condition.text() + "}";
            text += ": ";
            for (size_t k = 0; k < names.size(); ++k) text += (k == 0 ? "" : ", ") + names[k];
            return text;
        }
        }
        return "";
    }
};

// The explorer's answer: a letter and, for sup and inf, the values.
struct Expected
{
    char letter = '?';
    std::vector<double> values;
};

std::string shown(const Expected& e)
{
    std::string text(1, e.letter);
    for (const double v : e.values)
        text += " " + (std::isinf(v) ? std::string("inf") : std::to_string(static_cast<long>(v)));
    return text;
}

Expected expected(BruteForceExplorer& explorer, bool runtimeError, const Query& query)
{
    Expected e;
    if (runtimeError) {
        e.letter = 'E';
        return e;
    }
    bool any = false;
    std::vector<double> values(query.names.size(), query.kind == Query::INF ? infinity : -infinity);
    for (size_t s = 0; s < explorer.states.size(); ++s) {
        if (!query.condition.holds(explorer, s)) continue;
        any = true;
        for (size_t k = 0; k < query.names.size(); ++k) {
            const std::string& name = query.names[k];
            const double value = query.clocks ? explorer.clockSup(s, name) : explorer.integer(s, name);
            values[k] = query.kind == Query::INF ? std::min(values[k], value) : std::max(values[k], value);
        }
    }
    if (query.kind == Query::REACH) e.letter = any ? 'T' : 'F';
    if (query.kind == Query::ALWAYS_NOT) e.letter = any ? 'F' : 'T';
    if (query.kind == Query::SUP || query.kind == Query::INF) {
        e.letter = 'T';
        e.values = values;
    }
    return e;
}

// Whether the checker's answer is the explorer's. A clock beyond the largest constant is all
// the explorer knows of it (its sup is infinite unless time stops there, when it is the
// reached value, which may be finite): any sup above the largest constant agrees.
bool agrees(const Answer& answer, const Expected& e, bool clocks, int largestConstant)
{
    if (answer.letter != e.letter) return false;
    if (e.values.empty()) return true;
    const std::vector<double> values = supValues(answer);
    if (values.size() != e.values.size()) return false;
    for (size_t k = 0; k < values.size(); ++k) {
        const bool beyond = clocks && std::isinf(e.values[k]) && values[k] > largestConstant;
        if (values[k] != e.values[k] && !beyond) return false;
    }
    return true;
}

// The queries of the law on a network the explorer has explored.
std::vector<Query> lawQueries(const FullNetwork& network, BruteForceExplorer& explorer, std::mt19937& random)
{
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    std::vector<Query> queries;
    std::vector<std::string> locations;
    for (int p = 0; p < network.processes; ++p) {
        for (int l = 0; l < network.locations[static_cast<size_t>(p)]; ++l) {
            locations.push_back("P" + std::to_string(p) + ".L" + std::to_string(l));
            Query q;
            q.condition.locations = {locations.back()};
            queries.push_back(q);
        }
    }
    // States of the explorer's and others, by a location and an integer value.
    for (int k = 0; k < 4; ++k) {
        Query q;
        const size_t i = pick(network.integers.size());
        q.condition.integers = {
            {network.integers[i], static_cast<int>(pick(static_cast<size_t>(network.integerTop[i]) + 1))}};
        if (k % 2 == 0) q.condition.locations = {locations[pick(locations.size())]};
        if (k >= 2) q.kind = Query::ALWAYS_NOT;
        queries.push_back(q);
    }
    {
        Query q;
        q.kind = Query::ALWAYS_NOT;
        q.condition.deadlock = true;
        queries.push_back(q);
        q.kind = Query::REACH;
        queries.push_back(q);
        if (DEADLOCK_IN_CONJUNCTIONS) {
            q.condition.locations = {locations[pick(locations.size())]};
            queries.push_back(q);
        }
    }
    for (const Query::Kind kind : {Query::SUP, Query::INF}) {
        Query q;
        q.kind = kind;
        q.names = network.integers;
        queries.push_back(q);
    }
    {
        Query q;
        q.kind = Query::SUP;
        q.names = network.clocks;
        q.clocks = true;
        queries.push_back(q);
        // The sup in a location the explorer reaches.
        const std::vector<std::string> at = explorer.locationNames(pick(explorer.states.size()));
        q.condition.locations = {at[pick(at.size())]};
        queries.push_back(q);
        q.clocks = false;
        q.names = {network.integers[pick(network.integers.size())]};
        queries.push_back(q);
    }
    return queries;
}

// What one network showed: the disagreements, and the queries that did not answer in time.
struct Outcome
{
    std::string disagreements;
    unsigned undecided = 0;
    unsigned asked = 0;
    bool skipped = false;  // the explorer's limit was reached
};

// The law on one network: the explorer explores it, then every configuration answers the queries.
Outcome checkNetwork(const std::string& xml, int largestConstant,
                     const std::function<std::vector<Query>(BruteForceExplorer&)>& queries,
                     const std::vector<Configuration>& configs)
{
    Outcome outcome;
    Session model(xml);
    if (!model.loaded()) {
        outcome.disagreements = "the model does not load: " + model.errors;
        return outcome;
    }
    BruteForceExplorer explorer(model.system(), largestConstant);
    const bool explored = explorer.explore();
    if (!explored && explorer.limitReached) {
        outcome.skipped = true;
        return outcome;
    }
    const bool runtimeError = !explored;
    const std::vector<Query> asked = queries(explorer);
    std::vector<Expected> answers;
    for (const Query& q : asked) answers.push_back(expected(explorer, runtimeError, q));
    for (const Configuration& config : configs) {
        Session checker(xml, config.options());
        for (size_t k = 0; k < asked.size(); ++k) {
            const std::string text = asked[k].text();
            const Answer answer = checker.check(text, QUERY_SECONDS);
            ++outcome.asked;
            // Out of time, "maybe" where the extrapolation keeps no exact answer (the lower
            // and upper bounds keep no deadlocks or sups), or a query the checker refuses.
            // Deadlocks are refused in models whose broadcast receivers are guarded, and a forced
            // lower/upper extrapolation where priorities or guarded receivers make it inexact.
            const bool refused =
                answer.letter == 'E' &&
                ((asked[k].condition.deadlock &&
                  answer.text.find("Cannot_handle_deadlock_predicate") != std::string::npos) ||
                 answer.text.find("$Lower_upper_extrapolation_is_used_with_priorities") != std::string::npos);
            const bool maybe = (answer.letter == 'M' || answer.letter == 'N') && answers[k].letter != 'E';
            if (answer.letter == 'L' || maybe || refused) {
                ++outcome.undecided;
                continue;
            }
            if (agrees(answer, answers[k], asked[k].clocks, largestConstant)) continue;
            outcome.disagreements +=
                "  " + config.options() + ": " + text + " answers " + answer.letter + " " + answer.text +
                (answer.message.empty() ? "" : " (" + answer.message.substr(0, 80) + ")") + ", the explorer " +
                shown(answers[k]) + (runtimeError ? " (" + explorer.error + ")" : "") + "\n";
        }
    }
    return outcome;
}

// A fault the law finds today, being mended: its repro network and the query that shows it.
struct KnownFault
{
    const char* fault;
    const char* xml;
    int largestConstant;
    Query query;
};

std::string nta(const std::string& declarations, const std::string& templates, const std::string& system)
{
    return "<nta><declaration>" + declarations + "</declaration>" + templates + "<system>" + system + "</system></nta>";
}

// A template: its locations ("name" or "name!c" committed), the initial one first, and its
// edges as "source target guard sync update" separated by '|'.
std::string automaton(const std::string& name, const std::vector<std::string>& locations,
                      const std::vector<std::vector<std::string>>& edges)
{
    std::string text = "<template><name>" + name + "</name>";
    for (const std::string& l : locations) {
        const bool committed = l.size() > 2 && l.substr(l.size() - 2) == "!c";
        const std::string id = committed ? l.substr(0, l.size() - 2) : l;
        text += "<location id=\"" + name + id + "\"><name>" + id + "</name>" + (committed ? "<committed/>" : "") +
                "</location>";
    }
    const std::string first = locations[0].substr(0, locations[0].find('!'));
    text += "<init ref=\"" + name + first + "\"/>";
    for (const std::vector<std::string>& e : edges) {
        text += "<transition><source ref=\"" + name + e[0] + "\"/><target ref=\"" + name + e[1] + "\"/>";
        const char* kinds[] = {"guard", "synchronisation", "assignment"};
        for (size_t k = 2; k < e.size(); ++k) {
            if (!e[k].empty()) text += "<label kind=\"" + std::string(kinds[k - 2]) + "\">" + e[k] + "</label>";
        }
        text += "</transition>";
    }
    return text + "</template>";
}

Condition at(std::vector<std::string> locations)
{
    Condition c;
    c.locations = std::move(locations);
    return c;
}

Query reach(Condition c)
{
    Query q;
    q.condition = std::move(c);
    return q;
}

const std::vector<KnownFault>& mendedFaults()
{
    static const std::vector<KnownFault> faults = [] {
        std::vector<KnownFault> list;
        static const std::string arrayReset =
            nta("clock c[2]; int[0,1] k;",
                automaton("P", {"B", "C", "Bad"},
                          {{"B", "C", "c[0] &gt;= 5", "", "c[k] = 0"}, {"C", "Bad", "c[1] &lt; 5"}}),
                "system P;");
        list.push_back({"a reset through a variable index is taken as a reset of every element (c[k] = 0)",
                        arrayReset.c_str(), 5, reach(at({"P.Bad"}))});
        static const std::string committedBroadcast = nta(
            "clock x; broadcast chan b; int[0,1] v;",
            automaton("P0", {"L0", "L1!c", "L2"}, {{"L0", "L1", "", "", "v = 1"}, {"L1", "L2", "x &gt;= 1", "b?"}}) +
                automaton("P1", {"L0", "L1"}, {{"L0", "L1", "v == 1", "b!"}}),
            "system P0, P1;");
        list.push_back({"a committed process is bypassed by a broadcast whose receiver's clock guard fails",
                        committedBroadcast.c_str(), 1, reach(at({"P1.L1", "P0.L1"}))});
        static const std::string loop =
            nta("clock y;", automaton("Q", {"L0"}, {{"L0", "L0", "y &gt; 0", "", "y = 0"}}), "system Q;");
        Condition deadlocked;
        deadlocked.clocks = {{"y", 0}};
        deadlocked.deadlock = true;
        list.push_back({"\"deadlock\" in a conjunction is judged on the zone cut by the conjuncts before it",
                        loop.c_str(), 1, reach(deadlocked)});
        static const std::string overflow = nta(
            "clock t; int[0,3] c;",
            "<template><name>P</name><location id=\"P0\"><name>L0</name><label kind=\"invariant\">t &lt;= "
            "1</label></location><init ref=\"P0\"/><transition><source ref=\"P0\"/><target ref=\"P0\"/><label "
            "kind=\"guard\">t == 1</label><label kind=\"assignment\">c = c + 1, t = 0</label></transition></template>",
            "system P;");
        Query sup;
        sup.kind = Query::SUP;
        sup.names = {"c"};
        list.push_back({"sup hides a run-time error", overflow.c_str(), 1, sup});
        // P enters Req (x >= 1) with x = 0; Q resets x while P waits in W (x >= 1).
        static const std::string enteredBelow =
            nta("clock x;",
                "<template><name>P</name><location id=\"PA\"><name>A</name></location><location id=\"PReq\"><name>Req"
                "</name><label kind=\"invariant\">x &gt;= 1</label></location><location id=\"PCs\"><name>Cs</name>"
                "</location><init ref=\"PA\"/><transition><source ref=\"PA\"/><target ref=\"PReq\"/><label "
                "kind=\"assignment\">x = 0</label></transition><transition><source ref=\"PReq\"/><target ref=\"PCs\"/>"
                "</transition></template>",
                "system P;");
        list.push_back({"an edge into a lower-bound invariant its successor breaks is taken, the delay leading "
                        "into the invariant",
                        enteredBelow.c_str(), 1, reach(at({"P.Cs"}))});
        static const std::string resetBelow =
            nta("clock x; int[0,1] n;",
                "<template><name>P</name><location id=\"PA\"><name>A</name></location><location id=\"PW\"><name>W"
                "</name><label kind=\"invariant\">x &gt;= 1</label></location><init ref=\"PA\"/><transition><source "
                "ref=\"PA\"/><target ref=\"PW\"/><label kind=\"guard\">x &gt;= 1</label><label "
                "kind=\"assignment\">n = 1</label></transition></template>" +
                    automaton("Q", {"I", "Bad"}, {{"I", "Bad", "n == 1", "", "x = 0"}}),
                "system P, Q;");
        list.push_back({"a reset that breaks the lower-bound invariant of a process that stays is taken",
                        resetBelow.c_str(), 1, reach(at({"Q.Bad"}))});
        return list;
    }();
    return faults;
}

TEST(ExplorerLaws, MendedFaultsStayMendedOnTheirRepros)
{
    for (const KnownFault& fault : mendedFaults()) {
        const Outcome outcome = checkNetwork(
            fault.xml, fault.largestConstant, [&fault](BruteForceExplorer&) { return std::vector<Query>{fault.query}; },
            configurations());
        EXPECT_TRUE(outcome.disagreements.empty()) << "\"" << fault.fault << "\" is back:\n" << outcome.disagreements;
    }
}

TEST(ExplorerLaws, CheckerAgreesWithTheExplorerOnRandomNetworks)
{
    const unsigned first = numberFrom("TOLMAR_LAW_FIRST_SEED", 1);
    const unsigned count = numberFrom("TOLMAR_LAW_SEEDS", SHORT_RUN);
    const std::vector<Configuration> all = configurations();
    // The short run asks each network under a fifth of the configurations, in turn, so that
    // five networks together meet them all; the long run asks every network under each.
    const bool every = std::getenv("TOLMAR_LAW_EVERY_CONFIGURATION") != nullptr;
    unsigned checked = 0, skipped = 0, undecided = 0, asked = 0;
    for (unsigned seed = first; seed < first + count; ++seed) {
        std::mt19937 random(seed);
        const FullNetwork network = FullNetwork::random(random, drawn());
        std::vector<Configuration> configs;
        for (size_t k = 0; k < all.size(); ++k) {
            if (every || (k + seed) % 5 == 0) configs.push_back(all[k]);
        }
        const Outcome outcome = checkNetwork(
            network.xml, FullNetwork::K,
            [&](BruteForceExplorer& explorer) { return lawQueries(network, explorer, random); }, configs);
        checked += outcome.skipped ? 0 : 1;
        skipped += outcome.skipped ? 1 : 0;
        undecided += outcome.undecided;
        asked += outcome.asked;
        EXPECT_TRUE(outcome.disagreements.empty()) << "network " << seed << ": " << network.xml << "\n"
                                                   << outcome.disagreements;
    }
    std::cout << "networks checked " << checked << ", skipped (too many states) " << skipped << "; queries " << asked
              << ", undecided (out of time, maybe or refused) " << undecided << "\n";
}

}  // namespace
