// An output on an urgent channel whose guard holds stops time, whether or not it can be taken:
// where its firing (with the receivers that must join it) breaks an invariant, the checker
// takes it nowhere and lets no time pass. Runs must agree: they reach nothing the checker rules
// out, and stop with a time-lock only in a state the checker finds deadlocked.
#include "base/random_generator.h"
#include "server/result_records.h"
#include "server/tests/law_session.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace urgent_refusal_test {
namespace {

using law_session::Answer;
using law_session::Session;

// A location of process's template, its id the process's name and its own (P's L0 is PL0).
std::string named(const std::string& process, const std::string& name, const std::string& invariant = "")
{
    std::string text = "<location id=\"" + process + name + "\"><name>" + name + "</name>";
    if (!invariant.empty()) text += "<label kind=\"invariant\">" + invariant + "</label>";
    return text + "<label kind=\"exponentialrate\">1</label></location>";
}

std::string edge(const std::string& source, const std::string& target, const std::string& sync,
                 const std::string& guard = "", const std::string& update = "")
{
    std::string text = "<transition><source ref=\"" + source + "\"/><target ref=\"" + target + "\"/>";
    if (!guard.empty()) text += "<label kind=\"guard\">" + guard + "</label>";
    if (!sync.empty()) text += "<label kind=\"synchronisation\">" + sync + "</label>";
    if (!update.empty()) text += "<label kind=\"assignment\">" + update + "</label>";
    return text + "</transition>";
}

// The first location is the initial one.
std::string automaton(const std::string& name, const std::vector<std::string>& locations,
                      const std::vector<std::string>& edges)
{
    std::string text = "<template><name>" + name + "</name>";
    for (const std::string& l : locations) text += l;
    text += "<init ref=\"" + name + "L0\"/>";
    for (const std::string& e : edges) text += e;
    return text + "</template>";
}

struct Case
{
    std::string name;
    std::string xml;
    // What the checker rules out.
    std::string target;
};

std::string model(const std::string& declarations, const std::vector<std::string>& templates, const std::string& system)
{
    std::string text = "<nta><declaration>" + declarations + "</declaration>";
    for (const std::string& t : templates) text += t;
    return text + "<system>" + system + "</system></nta>";
}

// Q's receiving edge into L1, whose invariant the firing breaks; P sends on a without a guard.
// (Runs take broadcast channels only.)
std::vector<Case> cases()
{
    const std::string sender = automaton("P", {named("P", "L0")}, {edge("PL0", "PL0", "a!")});
    const auto receiver = [](const std::string& invariant, const std::string& guard = "") {
        return automaton("Q", {named("Q", "L0"), named("Q", "L1", invariant)},
                         {edge("QL0", "QL1", "a?", guard), edge("QL1", "QL0", "")});
    };
    // P sends only after x >= 2, in L1; it must have left L0 by x <= 3.
    const std::string lateSender = automaton("P", {named("P", "L0", "x &lt;= 3"), named("P", "L1")},
                                             {edge("PL0", "PL1", "", "x &gt;= 2"), edge("PL1", "PL1", "a!")});
    // n == 0 until P resets it, which it does only with its output.
    const std::string guardedSender = automaton("P", {named("P", "L0"), named("P", "L1", "y &lt;= 2")},
                                                {edge("PL0", "PL1", "", "x &lt;= 0", "y = 0"),
                                                 edge("PL0", "PL0", "a!", "", "y = 1, n = 3"), edge("PL1", "PL0", "")});
    return {
        {"BroadcastIntoALowerBound",
         model("clock x, y; urgent broadcast chan a;", {sender, receiver("y &gt;= 2")}, "system P, Q;"), "x &gt; 1"},
        {"BroadcastIntoAnUpperBound",
         model("clock x, y; urgent broadcast chan a;", {lateSender, receiver("y &lt;= 1")}, "system P, Q;"),
         "P.L1 &amp;&amp; x &gt; 3"},
        // The output breaks R's invariant, which does not take part.
        {"BroadcastBreakingABystander",
         model("clock x, y; int n; urgent broadcast chan a;",
               {automaton("P", {named("P", "L0")}, {edge("PL0", "PL0", "a!", "", "n = 1")}), receiver(""),
                automaton("R", {named("R", "L0", "n &lt; 1")}, {})},
               "system P, Q, R;"),
         "x &gt; 1"},
        // Q joins only while n < 1; P's other edge lets it move at x == 0 alone.
        {"GuardedReceiver",
         model("clock x, y; int[0,3] n; urgent broadcast chan a;", {guardedSender, receiver("y &gt;= 2", "n &lt; 1")},
               "system P, Q;"),
         "P.L0 &amp;&amp; Q.L0 &amp;&amp; n == 0 &amp;&amp; x &gt; 6 &amp;&amp; y &gt; 6"},
    };
}

// The locations of the state a time-lock message prints ("State:\n( P.L0 Q.L0 ) ..."), as a
// conjunction.
std::string lockedLocations(const std::string& message)
{
    const size_t open = message.find("( ", message.find("State:"));
    const size_t close = message.find(" )", open);
    if (open == std::string::npos || close == std::string::npos) return "";
    std::string inside = message.substr(open + 2, close - open - 2);
    std::string out;
    size_t start = 0;
    while (start < inside.size()) {
        size_t end = inside.find(' ', start);
        if (end == std::string::npos) end = inside.size();
        out += (out.empty() ? "" : " && ") + inside.substr(start, end - start);
        start = end + 1;
    }
    return out;
}

std::string unescaped(std::string text)
{
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

TEST(UrgentRefusal, RunsReachNothingTheCheckerRulesOutAndLockOnlyInDeadlocks)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Session checker(c.xml);
        ASSERT_TRUE(checker.loaded()) << checker.errors;
        const std::string target = unescaped(c.target);
        ASSERT_EQ(checker.check("E<> " + target).letter, 'F');
        Session runs(c.xml);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            base::RandomGenerator::setSeedCounter(seed);
            const Answer answer = runs.check("Pr[<=20](<> " + target + ")");
            if (answer.letter == 'E') {
                // A time-lock: the checker finds a deadlock in the locations it names.
                ASSERT_EQ(answer.text.rfind("Time-lock error", 0), 0u) << answer.text;
                const std::string locations = lockedLocations(answer.text);
                ASSERT_FALSE(locations.empty()) << answer.text;
                // The deadlock predicate is not handled with guarded broadcast receivers: there
                // the locked locations must at least be reachable.
                const Answer deadlocked = checker.check("E<> deadlock && " + locations);
                EXPECT_EQ(deadlocked.letter == 'E' ? checker.check("E<> " + locations).letter : deadlocked.letter, 'T')
                    << answer.text;
                continue;
            }
            const auto* result = std::get_if<protocol::SMCResult>(&answer.result);
            ASSERT_NE(result, nullptr) << answer.letter << " " << answer.text;
            EXPECT_EQ(result->interval.estimate, 0) << "seed " << seed << ": " << answer.text;
        }
    }
}

}  // namespace
}  // namespace urgent_refusal_test
