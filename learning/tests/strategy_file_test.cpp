// The strategy file of learned strategies: the frame byte for byte on compiled models (the
// choice model under Q-learning, two processes with receiving and uncontrollable edges), the
// action numbers of representatives, the regressor objects of all eight types (parsed back
// as JSON), the printers of trees and tables, the precision that the table printer leaves
// behind, and escaped texts that parse back equal.
#include "learning/strategy_file.h"

#include "checker/tests/compiled_model.h"
#include "learning/learning_strategy.h"
#include "learning/tests/choice_model.h"
#include "learning/tests/json_testing.h"
#include "learning/tests/learning_test_support.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"
#include "tests/support/paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace strategy_file_test {
namespace {

using checker_testing::CompiledModel;
using learning::actionOf;
using learning::ActionNumbers;
using learning::LearningStrategy;
using learning::StateKey;
using learning_test::defaultOptions;
using learning_test::JsonValue;
using learning_test::key;
using learning_test::parseJson;

using QSimple = kavlin::QLearning<kavlin::SimpleRegressor>;
using QTree = kavlin::QLearning<kavlin::RefinementTree>;

constexpr double infinity = std::numeric_limits<double>::infinity();

std::string tabs(int n)
{
    return std::string(static_cast<size_t>(n), '\t');
}

// Each call writes to a fresh stream, which starts at the default precision of 6 digits. The test
// of keys written after a table depends on that for its first key.
std::string written(learning::AbstractLearningStrategy& strategy)
{
    std::ostringstream os;
    strategy.write(os);
    return os.str();
}

// Gives the entries alone, without the braces around them, so callers that parse the text wrap it
// in { and } first.
template <class T>
std::string regressorsOf(LearningStrategy<T>& strategy, const ActionNumbers& actions)
{
    std::ostringstream os;
    strategy.writeRegressors(os, actions);
    return os.str();
}

// A Q- or M-learning sample from the key to no successor: the action's value.
template <class T>
void learn(LearningStrategy<T>& strategy, const StateKey& from, const Edge* action, double value)
{
    strategy.addSample({.from = from, .value = value, .action = actionOf(action)}, &defaultOptions());
}

// The indices are the process's place in the layout and the edge's place in that process, counted
// from 0. The pointer is borrowed: the process's shared pointer keeps the edge alive.
Edge* edgeOf(const System& system, size_t process, size_t edge)
{
    return system.layout().processes[process]->edges[edge].get();
}

TEST(StrategyFileTest, QLearningOnTheChoiceModelIsWrittenExactly)
{
    // The second argument tells CompiledModel how to read the first: true for the path of a model
    // file, false for the model's XML text itself.
    CompiledModel m(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true);
    LearningStrategy<QSimple> s(m.system.get(), nullptr, true);
    s.setStateVariables({m.formula("cost")}, {"cost"});
    s.setPointVariables({}, {});
    learn(s, key({0}), edgeOf(*m.system, 0, 0), 1.0);
    learn(s, key({0}), edgeOf(*m.system, 0, 1), 10.0);

    EXPECT_EQ(written(s), learning_test::choiceStrategyFile(true));
}

// The choice model with P's two edges copied into one block of memory, in index order or
// against it, so that the edges' addresses (the actions' identities) ascend with their
// indices or descend. Everything else is the compiled model's.
class LaidOutChoice
{
public:
    CompiledModel m{tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true};

    // Copies both edges into the block, then redirects the process's edge list and its outgoing
    // lists to the copies. This has to happen before a strategy is built or an action's identity
    // is taken, since identities follow the addresses.
    explicit LaidOutChoice(bool reversed)
    {
        Process& p = *m.system->layout().processes[0];
        EXPECT_EQ(p.edges.size(), 2u);
        // Holding the compiled edges here also keeps the old pointers valid for the comparisons
        // that patch the outgoing lists below.
        old = p.edges;
        block = std::make_shared<std::vector<Edge>>();
        block->reserve(2);
        for (size_t k = 0; k < 2; ++k) {
            // When reversed, slot 0 receives edge 1 and slot 1 receives edge 0. Otherwise the
            // slots follow the indices.
            block->push_back(*old[reversed ? 1 - k : k]);
            // The copy brings along the compiled edge's pointer, which could still name an edge at
            // an old address, so it is cleared.
            block->back().representative = nullptr;
        }
        // Addresses are taken only once both copies are in the block, because a vector that grows
        // may move its elements.
        for (size_t k = 0; k < 2; ++k) {
            // The aliasing constructor points at one edge but shares ownership of the whole block,
            // so the block lives as long as either pointer does. The slot formula undoes the one
            // above: reversed, index 0 takes slot 1, which holds the copy of old edge 0.
            p.edges[k] = std::shared_ptr<Edge>(block, &(*block)[reversed ? 1 - k : k]);
        }
        // The outgoing lists point at the same edges as the edge list. Were they left alone, one
        // edge would be known under two addresses and so under two identities. Pointers to
        // anything else stay as they are.
        for (auto& out : p.outgoing) {
            for (auto& e : out) {
                e = e == old[0] ? p.edges[0] : e == old[1] ? p.edges[1] : e;
            }
        }
        // Both edges now lie in one array, so comparing their addresses is well defined. Without
        // this check the layout tests could pass while both layouts were in the same order.
        EXPECT_EQ(edgeOf(*m.system, 0, 0) > edgeOf(*m.system, 0, 1), reversed);
    }

    Edge* edge(size_t k) const { return edgeOf(*m.system, 0, k); }

private:
    // The compiled edges, alive for whatever else still points at them.
    std::vector<std::shared_ptr<Edge>> old;
    std::shared_ptr<std::vector<Edge>> block;
};

// What each type writes after learning, at cost 0, 10 for edge 1, then 1 for edge 0 and 4
// for waiting (the counting clouds: those counts).
template <class T>
std::string learnedOn(LaidOutChoice&& c)
{
    LearningStrategy<T> s(c.m.system.get(), nullptr, true);
    s.setStateVariables({c.m.formula("cost")}, {"cost"});
    s.setPointVariables({}, {});
    // Edge 1 comes first and waiting last, so the order of teaching matches neither the numbers
    // nor the order expected in the file. A writer that kept insertion order would be noticed.
    const std::vector<std::pair<const Edge*, double>> taught{{c.edge(1), 10.0}, {c.edge(0), 1.0}, {nullptr, 4.0}};
    // Types derived from NaiveCloud have their counts put in directly. The others learn through
    // samples, where each action is seen once and its value is the one given.
    if constexpr (std::is_base_of_v<learning::NaiveCloud, T>) {
        auto& counts = s.regressorOf(key({0})).counts;
        for (const auto& [e, v] : taught) {
            counts.emplace_back(actionOf(e), v);
        }
        // Looked up by binary search over identities.
        std::sort(counts.begin(), counts.end());
    } else {
        for (const auto& [e, v] : taught) {
            learn(s, key({0}), e, v);
        }
    }
    return written(s);
}

// Teaches the same values under both memory layouts and requires identical text. Equal texts could
// still share a wrong order, so the order of the action keys is checked separately.
template <class T>
void checkLayoutFree(const char* name)
{
    SCOPED_TRACE(name);
    const std::string inOrder = learnedOn<T>(LaidOutChoice(false));
    EXPECT_EQ(learnedOn<T>(LaidOutChoice(true)), inOrder);
    // Only the key (0) was taught, so the first entry is the sole one. With two edges numbered 0
    // and 1, waiting has the number 2.
    const JsonValue regressor = parseJson(inOrder)["regressors"].items.at(0)["regressor"];
    // Waiting first, as its identity, 0, always sorted; then the edges by number.
    EXPECT_EQ(regressor.keys, (std::vector<std::string>{"2", "0", "1"}));
}

TEST(StrategyFileTest, ActionsAreWrittenByNumberWhereverTheEdgesLieInMemory)
{
    checkLayoutFree<learning::NaiveCloud>("naive");
    checkLayoutFree<learning::SplitCloud>("split");
    checkLayoutFree<QSimple>("Q simple");
    checkLayoutFree<QTree>("Q tree");
    checkLayoutFree<kavlin::SimpleMLearning>("M simple");
    checkLayoutFree<kavlin::MLearning>("M");

    // The choice file itself, against the addresses' order.
    LaidOutChoice reversed(true);
    LearningStrategy<QSimple> s(reversed.m.system.get(), nullptr, true);
    s.setStateVariables({reversed.m.formula("cost")}, {"cost"});
    s.setPointVariables({}, {});
    // The samples match those of the exact test on the compiled model, but here edge 0 lies at the
    // higher address. The expected file is the same.
    learn(s, key({0}), reversed.edge(0), 1.0);
    learn(s, key({0}), reversed.edge(1), 10.0);
    EXPECT_EQ(written(s), learning_test::choiceStrategyFile(true));
}

// P: an uncontrollable send on c, then a controllable edge; Q: a controllable receive on c,
// then a controllable edge.
const char* const TWO_PROCESSES =
    "<nta><declaration>chan c; int n;</declaration>"
    "<template><name>P</name><location id=\"a\"><name>A</name></location>"
    "<location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
    "<transition controllable=\"false\"><source ref=\"a\"/><target ref=\"b\"/>"
    "<label kind=\"synchronisation\">c!</label></transition>"
    "<transition><source ref=\"a\"/><target ref=\"b\"/><label kind=\"guard\">n &lt; 2</label></transition>"
    "</template>"
    "<template><name>Q</name><location id=\"c\"><name>C</name></location><init ref=\"c\"/>"
    "<transition><source ref=\"c\"/><target ref=\"c\"/><label kind=\"synchronisation\">c?</label></transition>"
    "<transition><source ref=\"c\"/><target ref=\"c\"/><label kind=\"assignment\">n = 1</label></transition>"
    "</template><system>system P, Q;</system></nta>";

TEST(StrategyFileTest, OnlyControllableNonReceivingEdgesAreActionsAndNothingLearnedWritesNoRegressor)
{
    CompiledModel m(TWO_PROCESSES, false);
    LearningStrategy<learning::NaiveCloud> s(m.system.get(), nullptr, false);
    s.setStateVariables({}, {});
    s.setPointVariables({}, {});
    // Of the four edges, P's first is uncontrollable and Q's first receives, so P's second edge
    // becomes 0 and Q's second becomes 1. Waiting takes the next number, 2. A missing guard or
    // assignment prints as 1 and a missing synchronisation as tau, and the empty lists still get
    // their brackets.
    EXPECT_EQ(written(s), "{\"version\":1.0,\"type\":\"state->regressor\",\"representation\":\"map\",\"actions\":{\n"
                          "\t\t\"0\":\"P.A->P.B { n < 2, tau, 1 }\",\n"
                          "\t\t\"1\":\"Q.C->Q.C { 1, tau, n := 1 }\",\n"
                          "\t\t\"2\":\"WAIT\"\n"
                          "\t},\"statevars\":[\n"
                          "\t],\"pointvars\":[\n"
                          "\t],\"locationnames\":{\n"
                          "\t\t\"P.location\":{\n"
                          "\t\t\t\"0\":\"A\",\n"
                          "\t\t\t\"1\":\"B\"\n"
                          "\t\t},\n"
                          "\t\t\"Q.location\":{\n"
                          "\t\t\t\"0\":\"C\"\n"
                          "\t\t}\n"
                          "\t},\"regressors\":{\n"
                          "\t}\n"
                          "}");
}

// P: "go" on an uncontrollable edge first, then on two controllable ones, an unlabeled
// controllable edge and an unlabeled uncontrollable one; Q: "hop" on two controllable edges.
const char* const LABELLED =
    "<nta><template><name>P</name><location id=\"a\"><name>A</name></location>"
    "<location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
    "<transition controllable=\"false\" action=\"go\"><source ref=\"a\"/><target ref=\"b\"/></transition>"
    "<transition action=\"go\"><source ref=\"a\"/><target ref=\"b\"/></transition>"
    "<transition action=\"go\"><source ref=\"b\"/><target ref=\"a\"/></transition>"
    "<transition><source ref=\"a\"/><target ref=\"a\"/></transition>"
    "<transition controllable=\"false\"><source ref=\"b\"/><target ref=\"b\"/></transition>"
    "</template>"
    "<template><name>Q</name><location id=\"c\"><name>C</name></location><init ref=\"c\"/>"
    "<transition action=\"hop\"><source ref=\"c\"/><target ref=\"c\"/></transition>"
    "<transition action=\"hop\"><source ref=\"c\"/><target ref=\"c\"/></transition>"
    "</template><system>system P, Q;</system></nta>";

TEST(StrategyFileTest, RepresentativesTakeTheNumberOfTheFirstListedEdgeTheyStandFor)
{
    CompiledModel m(LABELLED, false);
    const System& system = *m.system;
    const std::vector<Edge*> listed = learning::fileActionEdges(system);
    // Five of the seven edges are listed: P loses its uncontrollable edges 0 and 4. The numbers
    // are positions in this list, so they run on from P's last listed edge, 2, to Q's first, 3.
    ASSERT_EQ(listed, (std::vector<Edge*>{edgeOf(system, 0, 1), edgeOf(system, 0, 2), edgeOf(system, 0, 3),
                                          edgeOf(system, 1, 0), edgeOf(system, 1, 1)}));
    // The representative of "go" is an edge that is not itself listed, while that of "hop" is.
    // These checks make sure the model really offers both cases before the numbers are compared.
    ASSERT_EQ(Edge::actionRepresentative(edgeOf(system, 0, 1)), edgeOf(system, 0, 0));
    ASSERT_EQ(Edge::actionRepresentative(edgeOf(system, 1, 1)), edgeOf(system, 1, 0));
    // The map holds more actions than the file lists: five listed edges, one unlisted
    // representative and waiting. The representative shares the number 0 with P's edge 1, and
    // waiting gets 5, the length of the list.
    const ActionNumbers expected{
        {actionOf(edgeOf(system, 0, 0)), 0},  // the uncontrollable "go": its first listed edge's
        {actionOf(edgeOf(system, 0, 1)), 0},
        {actionOf(edgeOf(system, 0, 2)), 1},
        {actionOf(edgeOf(system, 0, 3)), 2},
        {actionOf(edgeOf(system, 1, 0)), 3},  // a listed representative keeps its own number
        {actionOf(edgeOf(system, 1, 1)), 4},
        {actionOf(nullptr), 5},
    };
    EXPECT_EQ(learning::numberActions(listed), expected);
}

// Each regressor type writes a learned representative under its listed edge's number and
// refuses an action the file has no number for (an unlabeled uncontrollable edge).
template <class T>
void checkRegressorActions(void (*teach)(LearningStrategy<T>&, const Edge*))
{
    CompiledModel m(LABELLED, false);
    const ActionNumbers actions = learning::numberActions(learning::fileActionEdges(*m.system));
    LearningStrategy<T> s(m.system.get(), nullptr, false);
    s.setStateVariables({}, {});
    // Edge 0 is the uncontrollable representative of "go", so the regressor holds an identity that
    // is not among the listed edges and must be written as 0.
    teach(s, edgeOf(*m.system, 0, 0));
    const JsonValue entries = parseJson("{" + regressorsOf(s, actions) + "}");
    ASSERT_EQ(entries.items.size(), 1u);
    const JsonValue& regressor = entries.items[0]["regressor"];
    ASSERT_EQ(regressor.keys, std::vector<std::string>{"0"});

    // The second action goes to the same key, so the regressor now holds one action with a number
    // and one without. The map has no entry for P's edge 4, and writing must throw rather than
    // invent a number.
    teach(s, edgeOf(*m.system, 0, 4));
    EXPECT_THROW(regressorsOf(s, actions), Bug);
}

TEST(StrategyFileTest, RegressorsWriteRepresentativesByNumberAndRefuseUnknownActions)
{
    // The type is spelled out because it cannot be deduced from a lambda. Once it is known, a
    // lambda without captures converts to the function pointer. The clouds take a count directly,
    // the other types a sample.
    checkRegressorActions<learning::NaiveCloud>([](LearningStrategy<learning::NaiveCloud>& s, const Edge* e) {
        s.regressorOf(key({1})).counts.emplace_back(actionOf(e), 2.0);
    });
    checkRegressorActions<learning::SplitCloud>([](LearningStrategy<learning::SplitCloud>& s, const Edge* e) {
        s.regressorOf(key({1})).counts.emplace_back(actionOf(e), 2.0);
    });
    checkRegressorActions<QSimple>([](LearningStrategy<QSimple>& s, const Edge* e) { learn(s, key({1}), e, 3.0); });
    // The library's printers number an unknown action 0 themselves: the writer still refuses it.
    checkRegressorActions<QTree>([](LearningStrategy<QTree>& s, const Edge* e) { learn(s, key({1}), e, 3.0); });
    checkRegressorActions<kavlin::MLearning>(
        [](LearningStrategy<kavlin::MLearning>& s, const Edge* e) { learn(s, key({1}), e, 3.0); });
}

TEST(StrategyFileTest, TiesAreBrokenByWaitingThenProcessThenEdgeOrderNotByAddress)
{
    // With the reversed layout the second edge has the lower address, so an order by address would
    // fail the checks there, while the in-order layout alone could not tell the two orders apart.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        const LaidOutChoice c(reversed);
        const uint64_t wait = actionOf(nullptr);
        const uint64_t first = actionOf(c.edge(0));
        const uint64_t second = actionOf(c.edge(1));
        EXPECT_TRUE(learning::actionBefore(wait, first));
        EXPECT_TRUE(learning::actionBefore(first, second));
        EXPECT_FALSE(learning::actionBefore(second, first));
        // The order is strict: an action does not come before itself, as sorting with it requires.
        EXPECT_FALSE(learning::actionBefore(first, first));
        EXPECT_FALSE(learning::actionBefore(second, wait));
    }
    CompiledModel m(LABELLED, false);
    // Q's first edge after all of P's.
    EXPECT_TRUE(learning::actionBefore(actionOf(edgeOf(*m.system, 0, 4)), actionOf(edgeOf(*m.system, 1, 0))));
    // The process is compared before the edge: P's edge 4 precedes Q's edge 0 although its index
    // is larger.
    EXPECT_FALSE(learning::actionBefore(actionOf(edgeOf(*m.system, 1, 0)), actionOf(edgeOf(*m.system, 0, 4))));
}

// One row of the table below: how to produce a type's text and the header fields expected in it.
// The function is called with true for a minimising strategy and with false for a maximising one.
struct RegressorCase
{
    const char* name;
    std::string (*write)(bool minimize);
    const char* type;
    const char* representation;
    // The minimise flag written for a minimising strategy.
    const char* minimize;
    // Whether the regressor is the fixed error object.
    bool error;
};

// Two keys, (1) and (2), met and nothing learned.
template <class T>
std::string twoKeys(bool minimize)
{
    CompiledModel m(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true);
    LearningStrategy<T> s(m.system.get(), nullptr, minimize);
    s.setStateVariables({}, {});
    // Asking for a key's regressor is enough to create it, so both keys must appear in the output
    // although no sample was added.
    s.regressorOf(key({1}));
    s.regressorOf(key({2}));
    return regressorsOf(s, learning::numberActions(learning::fileActionEdges(*m.system)));
}

TEST(StrategyFileTest, EveryTypeWritesItsHeaderAndRegressorForEveryKey)
{
    // The clouds are laid out by point and then action, and write the minimise flag as 0 even when
    // minimising. The Q- and M-learning types go by action and then point, and write 1.
    const std::vector<RegressorCase> cases = {
        {"covariance", twoKeys<learning::CovarianceCloud>, "point->act->val", "covariance", "0", true},
        {"logistic", twoKeys<learning::LogisticRegressionCloud>, "point->act->val", "logistic", "0", true},
        {"naive", twoKeys<learning::NaiveCloud>, "point->act->val", "simpletree", "0", false},
        {"split", twoKeys<learning::SplitCloud>, "point->act->val", "simpletree", "0", false},
        {"Q simple", twoKeys<QSimple>, "act->point->val", "simpletree", "1", false},
        {"Q tree", twoKeys<QTree>, "act->point->val", "simpletree", "1", false},
        {"M simple", twoKeys<kavlin::SimpleMLearning>, "act->point->val", "simpletree", "1", false},
        {"M", twoKeys<kavlin::MLearning>, "act->point->val", "simpletree", "1", false},
    };
    for (const RegressorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.write(true);
        // The text starts with the quote that closes the key, so that a key such as "(1) can be
        // put in front of it in the search below.
        const std::string header = std::string("\":\n\t\t\t{\"type\":\"") + c.type + "\",\"representation\":\"" +
                                   c.representation + "\",\"minimize\":" + c.minimize + ",\"regressor\":\n";
        // A regressor that has learned nothing is still an object: an opening and a closing brace
        // on lines of their own, with no entry between them.
        const std::string body = c.error ? "\t\t\t\t{\"error\":\"Strategy does not support printing\"}\n\t\t\t}"
                                         : "\t\t\t\t{\n\t\t\t\t}\n\t\t\t}";
        for (const char* k : {"\n\t\t\"(1)", "\n\t\t\"(2)"}) {
            EXPECT_NE(text.find(k + header + body), std::string::npos) << text;
        }
        const JsonValue entries = parseJson("{" + text + "}");
        // The comparison ignores order, so the test does not depend on which of the two keys is
        // written first.
        EXPECT_THAT(entries.keys, ::testing::UnorderedElementsAre("(1)", "(2)"));
        for (const JsonValue& entry : entries.items) {
            EXPECT_EQ(entry["minimize"].text, c.minimize);
        }
        // A maximising strategy writes 0, whatever its type.
        EXPECT_NE(c.write(false).find("\"minimize\":0,"), std::string::npos);
    }
}

TEST(StrategyFileTest, ATreeWritesItsLevelsTwoTabsDeeperAndHighOpensItsLine)
{
    // The first map gives each identity its index in the count arrays passed to split, the second
    // its number in the file. Here they agree: 11 is 0 and 22 is 1.
    const learning::ActionNumbering numbering{{11, 0}, {22, 1}};
    const ActionNumbers actions{{11, 0}, {22, 1}};
    learning::SplitCloud root;
    std::ostringstream leaf;
    root.print(leaf, 4, actions);
    EXPECT_EQ(leaf.str(), tabs(4) + "{\n" + tabs(4) + "}");

    // Printed leaves show each count plus one: the high counts 4 and 6 come out as 5 and 7. The
    // low counts 1 and 0 do not show, because that child is split again below.
    const uint64_t lowCounts[] = {1, 0};
    const uint64_t highCounts[] = {4, 6};
    // The split turns the root from a leaf into an inner node on variable 0 with bound 1.5 and
    // hands back its two children.
    auto [low, high] = root.split(0, numbering, lowCounts, highCounts, 1.5);
    const uint64_t zeros[] = {0, 0};
    const uint64_t some[] = {2, 3};
    // Splitting the low child makes the tree uneven: its leaves lie two levels below the root, at
    // 8 tabs, while the high leaf lies at 6. The counts 0, 0 and 2, 3 print as 1, 1 and 3, 4.
    low->split(1, numbering, zeros, some, 0.25);
    const auto leafOf = [](int t, const char* a, const char* b) {
        return tabs(t) + "{\n" + tabs(t + 1) + "\"0\":" + a + ",\n" + tabs(t + 1) + "\"1\":" + b + "\n" + tabs(t) + "}";
    };
    std::ostringstream tree;
    root.print(tree, 4, actions);
    // The root's brace is at 4 tabs, its "low" and "high" at 5, and the child nodes at 6. The
    // comma stands before "high", not after the low subtree.
    EXPECT_EQ(tree.str(), tabs(4) + "{\"var\":0,\"bound\":1.5,\n" + tabs(5) + "\"low\":\n" + tabs(6) +
                              "{\"var\":1,\"bound\":0.25,\n" + tabs(7) + "\"low\":\n" + leafOf(8, "1", "1") + "\n" +
                              tabs(7) + ",\"high\":\n" + leafOf(8, "3", "4") + "\n" + tabs(6) + "}\n" + tabs(5) +
                              ",\"high\":\n" + leafOf(6, "5", "7") + "\n" + tabs(4) + "}");
    EXPECT_NO_THROW(parseJson(tree.str()));
}

TEST(StrategyFileTest, TheTablePrinterQuotesInfForEveryValueThatIsNotFiniteAndKeeps16Digits)
{
    kavlin::SimpleRegressor table;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // JSON has no literal for infinity or NaN, so these values are written as a quoted string. The
    // sign is lost: minus infinity also prints as "inf".
    const double means[] = {infinity, -infinity, nan, 2.0 / 3.0};
    ActionNumbers actions;
    for (uint64_t a = 0; a < 4; ++a) {
        table.entries.push_back({a + 1, kavlin::qvar_t{means[a], 1.0, 0.0}, 1});
        // The numbers run against the identities: identity 1 gets 3 and identity 4 gets 0. The
        // last mean, 2/3, is therefore printed first and plus infinity last.
        actions.emplace(a + 1, 3 - a);
    }
    std::ostringstream os;
    table.print(os, 4, actions);
    const std::string line = ",\n" + tabs(4);
    // By number, against the identities' order.
    EXPECT_EQ(os.str(), tabs(4) + "{\n" + tabs(4) + "\"0\" : 0.6666666666666666" + line + "\"1\" : \"inf\"" + line +
                            "\"2\" : \"inf\"" + line + "\"3\" : \"inf\"\n" + tabs(4) + "}");
    // The printer does not restore the stream's precision, so whatever is written next also gets
    // 16 digits.
    EXPECT_EQ(os.precision(), 16);
}

TEST(StrategyFileTest, KeysWrittenAfterATableHave16DigitsAndTheFirstHas6)
{
    CompiledModel m(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true);
    LearningStrategy<QSimple> s(m.system.get(), nullptr, true);
    s.setStateVariables({m.formula("cost")}, {"cost"});
    // Key and value are swapped between the two samples: key 1/3 has the value 2/3 and key 2/3 has
    // 1/3. Each entry can thus be recognised by its value as well as by its key.
    learn(s, key({1.0 / 3.0}), edgeOf(*m.system, 0, 0), 2.0 / 3.0);
    learn(s, key({2.0 / 3.0}), edgeOf(*m.system, 0, 1), 1.0 / 3.0);

    const JsonValue file = parseJson(written(s));
    const JsonValue& entries = file["regressors"];
    ASSERT_EQ(entries.keys.size(), 2u);
    // Either key may come first, so the test finds out which one did. The first is written at 6
    // digits, such as 0.333333. Its table then raises the precision, and the second key comes out
    // with 16, such as 0.6666666666666666.
    const bool thirdFirst = entries.keys[0] == "(0.333333)";
    EXPECT_EQ(entries.keys[0], thirdFirst ? "(0.333333)" : "(0.666667)");
    EXPECT_EQ(entries.keys[1], thirdFirst ? "(0.6666666666666666)" : "(0.3333333333333333)");
    for (size_t i = 0; i < 2; ++i) {
        // True for the entry of key 1/3, whichever place it has: at index 0 when it came first, at
        // index 1 otherwise.
        const bool third = (i == 0) == thirdFirst;
        EXPECT_EQ(entries.items[i]["regressor"].items.at(0).text, third ? "0.6666666666666666" : "0.3333333333333333");
    }
}

TEST(StrategyFileTest, EscapedTextsParseBackEqual)
{
    struct Case
    {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"P.S->P.G { x < 2, tau, y := 1 }", "P.S->P.G { x < 2, tau, y := 1 }"},
        {"say(\"hi\")", "say(\\\"hi\\\")"},
        {"a\\b", "a\\\\b"},
        {"one\ntwo\r\tthree", "one\\ntwo\\r\\tthree"},
        {std::string("\b\f\x01\x1f", 4), "\\b\\f\\u0001\\u001f"},
        {"caf\xc3\xa9 \x7f/", "caf\xc3\xa9 \x7f/"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        learning::writeJsonEscaped(os, c.text);
        EXPECT_EQ(os.str(), c.escaped);
        // Reading the text back guards against an expected string that is itself wrong: the
        // escaped form must also mean the original to a parser.
        EXPECT_EQ(parseJson("\"" + os.str() + "\"").text, c.text);
    }
}

TEST(StrategyFileTest, NamesWithQuotesBackslashesAndLineBreaksParseBackEqual)
{
    CompiledModel m(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true);
    LearningStrategy<QSimple> s(m.system.get(), nullptr, false);
    // As characters this is a["i\j"] followed by a line break, so one name needs three kinds of
    // escape.
    const std::string name = "a[\"i\\j\"]\n";
    s.setStateVariables({m.formula("cost")}, {name});
    s.setPointVariables({m.formula("cost")}, {"tab\there"});

    const JsonValue file = parseJson(written(s));
    // The edge's own text is the reference here, so the check holds for whatever guard and
    // assignment the model gives that edge.
    EXPECT_EQ(file["actions"]["1"].text, edgeOf(*m.system, 0, 1)->toString(0));
    EXPECT_EQ(file["statevars"].items.at(0).text, name);
    EXPECT_EQ(file["pointvars"].items.at(0).text, "tab\there");
}

// Accepts a few characters, then fails as a full disk does.
class FullBuffer : public std::streambuf
{
protected:
    // No buffer area is ever set up, so each character written ends up here. Sixteen are accepted,
    // and the seventeenth returns end of file, which tells the stream that the write failed.
    int_type overflow(int_type c) override
    {
        if (accepted >= 16) {
            return traits_type::eof();
        }
        ++accepted;
        // Returning the character itself could be taken for failure if it equalled the end-of-file
        // value. The traits function replaces that one value with another.
        return traits_type::not_eof(c);
    }

private:
    int accepted = 0;
};

TEST(StrategyFileTest, AFailedWriteLeavesTheStreamFailedForTheCaller)
{
    CompiledModel m(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true);
    LearningStrategy<QSimple> s(m.system.get(), nullptr, false);
    s.setStateVariables({}, {});
    learn(s, key({1}), edgeOf(*m.system, 0, 0), 1.0);
    FullBuffer buffer;
    std::ostream os(&buffer);
    s.write(os);
    // The file is longer than 16 characters, so the buffer gives out partway. The write must
    // return without throwing, and the stream's state is how the caller learns of the failure.
    EXPECT_TRUE(os.bad());
}

}  // namespace
}  // namespace strategy_file_test
