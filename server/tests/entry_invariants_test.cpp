// Invariants hold on entry: a successor whose valuation breaks an invariant of its locations
// is not a state, even where a delay would lead into the invariant (x >= 1 entered with
// x = 0). Every symbolic engine keeps the rule, as the concrete simulator does: reachability,
// sup and inf, deadlocks, liveness and leads-to, and the game solver. The explorer law
// (explorer_laws_test.cpp) checks reachability against a brute-force oracle on random
// networks; the verdicts here are derived by hand on models where the rule decides them.
#include "server/tests/law_session.h"

#include <gtest/gtest.h>

#include <string>

namespace entry_invariants_test {
namespace {

using law_session::Answer;
using law_session::Session;

// A location with its invariant (none when empty).
std::string location(const std::string& id, const std::string& invariant = "")
{
    std::string text = "<location id=\"" + id + "\"><name>" + id + "</name>";
    if (!invariant.empty()) text += "<label kind=\"invariant\">" + invariant + "</label>";
    return text + "</location>";
}

// An edge with its guard and update (none when empty), uncontrollable when asked.
std::string edge(const std::string& source, const std::string& target, const std::string& guard = "",
                 const std::string& update = "", bool controllable = true)
{
    std::string text = std::string("<transition") + (controllable ? "" : " controllable=\"false\"") +
                       "><source ref=\"" + source + "\"/><target ref=\"" + target + "\"/>";
    if (!guard.empty()) text += "<label kind=\"guard\">" + guard + "</label>";
    if (!update.empty()) text += "<label kind=\"assignment\">" + update + "</label>";
    return text + "</transition>";
}

std::string model(const std::string& declarations, const std::string& templates, const std::string& system)
{
    return "<nta><declaration>" + declarations + "</declaration>" + templates + "<system>" + system + "</system></nta>";
}

// The initial location comes after the locations and before the edges.
std::string automaton(const std::string& name, const std::string& locations, const std::string& initial,
                      const std::string& edges)
{
    return "<template><name>" + name + "</name>" + locations + "<init ref=\"" + initial + "\"/>" + edges +
           "</template>";
}

// P resets x on its way into Req, whose invariant x >= 1 the reset breaks.
const std::string resetIntoLowerBound =
    model("clock x;",
          automaton("P", location("A") + location("Req", "x &gt;= 1") + location("Cs"), "A",
                    edge("A", "Req", "", "x = 0") + edge("Req", "Cs")),
          "system P;");

// P enters Req (1 <= x <= 3) only once x >= 1, and leaves it for Cs at x >= 2.
const std::string enteredAboveTheBound =
    model("clock x;",
          automaton("P", location("A") + location("Req", "x &gt;= 1 &amp;&amp; x &lt;= 3") + location("Cs"), "A",
                    edge("A", "Req", "x &gt;= 1") + edge("Req", "Cs", "x &gt;= 2")),
          "system P;");

// P waits in W (x >= 1) for good once n = 1; Q's reset of x would break W's invariant.
const std::string resetUnderAWaitingProcess =
    model("clock x; int[0,1] n;",
          automaton("P", location("A") + location("W", "x &gt;= 1"), "A", edge("A", "W", "x &gt;= 1", "n = 1")) +
              automaton("Q", location("I") + location("Bad"), "I", edge("I", "Bad", "n == 1", "x = 0")),
          "system P, Q;");

// Time cannot pass in A; the edge into Req (x >= 1) with x = 0 does not exist, so P must go to B.
const std::string mustLeaveForB =
    model("clock x;",
          automaton("P", location("A", "x &lt;= 0") + location("Req", "x &gt;= 1") + location("B"), "A",
                    edge("A", "Req", "", "x = 0") + edge("A", "B")),
          "system P;");

// The environment's edge into Req (x >= 1) with x = 0 does not exist; from Req it could reach Bad.
const std::string environmentIntoLowerBound =
    model("clock x;",
          automaton("P", location("A") + location("Req", "x &gt;= 1") + location("Bad") + location("Good"), "A",
                    edge("A", "Req", "", "x = 0", false) + edge("Req", "Bad", "", "", false) + edge("A", "Good")),
          "system P;");

struct Case
{
    const char* what;
    const std::string* xml;
    const char* query;
    char letter;
    const char* result;  // the result text of a sup or inf, or null
};

TEST(EntryInvariants, EveryEngineDropsSuccessorsThatBreakAnInvariantBeforeTimePasses)
{
    const Case cases[] = {
        {"reach the location entered below its bound", &resetIntoLowerBound, "E<> P.Req", 'F', nullptr},
        {"reach beyond it", &resetIntoLowerBound, "E<> P.Cs", 'F', nullptr},
        {"safety", &resetIntoLowerBound, "A[] !P.Cs", 'T', nullptr},
        {"the source is deadlocked", &resetIntoLowerBound, "E<> P.A && deadlock", 'T', nullptr},
        {"entered above the bound", &enteredAboveTheBound, "E<> P.Cs", 'T', nullptr},
        {"entered above the bound: inf", &enteredAboveTheBound, "inf{P.Req}: x", 'T', "1"},
        {"entered above the bound: sup", &enteredAboveTheBound, "sup{P.Req}: x", 'T', "3"},
        {"a reset under a waiting process", &resetUnderAWaitingProcess, "E<> Q.Bad", 'F', nullptr},
        {"the waiting process", &resetUnderAWaitingProcess, "E<> P.W", 'T', nullptr},
        {"liveness", &mustLeaveForB, "A<> P.B", 'T', nullptr},
        {"a path that avoids B for ever", &mustLeaveForB, "E[] !P.B", 'F', nullptr},
        {"leads-to", &mustLeaveForB, "P.A --> P.B", 'T', nullptr},
        {"a game the environment cannot spoil", &environmentIntoLowerBound, "control: A[] !P.Bad", 'T', nullptr},
    };
    for (const Case& c : cases) {
        Session session(*c.xml);
        ASSERT_TRUE(session.loaded()) << c.what << ": " << session.errors;
        const Answer answer = session.check(c.query);
        EXPECT_EQ(answer.letter, c.letter) << c.what << ": " << c.query << " " << answer.text;
        if (c.result != nullptr) EXPECT_EQ(answer.text, c.result) << c.what << ": " << c.query;
    }
}

}  // namespace
}  // namespace entry_invariants_test
