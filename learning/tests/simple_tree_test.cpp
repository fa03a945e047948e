// Imported strategies: the tree read from a strategy file (actions, values by key, point
// trees, the minimise flag, the regressors written back as read, malformed files refused
// with their position), the strategy's ties between the file's actions and the model's
// edges, and its moves (weights, ties drawn evenly, the greedy fallback, the symbolic
// restriction), with every learning operation refused.
#include "learning/simple_tree.h"
#include "learning/simple_tree_strategy.h"

#include "learning/kavlin/learners.h"

#include "base/options.h"
#include "checker/tests/compiled_model.h"
#include "learning/run_filters.h"
#include "learning/tests/choice_model.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace simple_tree_test {
namespace {

using learning::CandidateMove;
using learning::CandidateMoves;
using learning::SimpleTree;
using learning::SimpleTreeStrategy;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr uint32_t NO_ACTION = 4294967295u;

SimpleTree parse(const std::string& text)
{
    std::istringstream in(text);
    return SimpleTree::parse(in, false, false, 0.0);
}

// A strategy file with the given actions, variables and regressors (the entries of the
// "regressors" object).
std::string file(const std::string& actions, const std::string& states, const std::string& points,
                 const std::string& regressors)
{
    return "{\"version\":1.0,\"type\":\"state->regressor\",\"representation\":\"map\",\"actions\":{" + actions +
           "},\"statevars\":[" + states + "],\"pointvars\":[" + points + "],\"locationnames\":{},\"regressors\":{" +
           regressors + "\n\t}\n}";
}

std::string print(const SimpleTree& tree)
{
    std::ostringstream os;
    tree.print_c(os, "");
    return os.str();
}

TEST(SimpleTreeTest, TheChoiceStrategyFileIsReadAndWrittenBack)
{
    const SimpleTree tree = parse(learning_test::choiceStrategyFile(false));
    SimpleTree copy = tree;
    EXPECT_EQ(copy.actions(),
              (std::vector<std::string>{"P.S->P.G { 1, tau, cost := 1 }", "P.S->P.G { 1, tau, cost := 10 }", "WAIT"}));
    EXPECT_EQ(copy.stateVariables(), std::vector<std::string>{"cost"});
    EXPECT_TRUE(copy.pointVariables().empty());
    EXPECT_TRUE(copy.minimize);
    const double zero[] = {0.0};
    const double minusZero[] = {-0.0};
    const double five[] = {5.0};
    EXPECT_EQ(copy.value(zero, nullptr, 0), 1.0);
    EXPECT_EQ(copy.value(minusZero, nullptr, 1), 10.0);
    // No entry for waiting, a number past the actions, an unmatched edge, an unknown key.
    for (const auto& [key, action] :
         std::vector<std::pair<const double*, uint32_t>>{{zero, 2}, {zero, 3}, {zero, NO_ACTION}, {five, 0}}) {
        EXPECT_TRUE(std::isnan(copy.value(key, nullptr, action))) << *key << " " << action;
    }
    // The frame writes what follows "\"regressors\":{" up to the closing "\n\t}".
    const std::string text = learning_test::choiceStrategyFile(false);
    const std::string head = "\"regressors\":{";
    const std::size_t from = text.find(head) + head.size();
    EXPECT_EQ(print(copy), text.substr(from, text.size() - from - std::string("\n\t}\n}").size()));
}

// A strategy learned without state variables keys its one state by the constant 1, and so
// does its file; "()" names the same state.
TEST(SimpleTreeTest, WithoutStateVariablesTheKeyIsOne)
{
    const std::string entry = "{\"type\":\"act->point->val\",\"minimize\":1,\"regressor\":{\"0\":2.5,\"1\":7}}";
    for (const char* key : {"(1)", "()"}) {
        const SimpleTree tree =
            parse(file("\"0\":\"a\",\"1\":\"WAIT\"", "", "", "\"" + std::string(key) + "\":" + entry));
        EXPECT_TRUE(tree.stateVariables().empty());
        // What a strategy without state variables looks its key up with.
        const double one[] = {1.0};
        EXPECT_EQ(tree.value(one, nullptr, 0), 2.5) << key;
        EXPECT_EQ(tree.value(one, nullptr, 1), 7.0) << key;
        EXPECT_EQ(print(tree), "\"" + std::string(key) + "\":" + entry) << key;
    }
}

TEST(SimpleTreeTest, PointTreesErrorObjectsAndTextsAreRead)
{
    const std::string actions = "\"0\":\"P.A->P.B { x \\u003e 1, tau, s := \\\"q\\\\\\\" }\",\"1\":\"WAIT\"";
    const std::string regressors =
        "\n\t\t\"(1,2)\":\n\t\t\t{\"type\":\"point->act->val\",\"representation\":\"simpletree\",\"minimize\":0,"
        "\"regressor\":\n\t\t\t\t{\"var\":1,\"bound\":2.5,\n\t\t\t\t\t\"low\":\n\t\t\t\t\t\t{\"0\":3,\"1\":4}\n"
        "\t\t\t\t\t,\"high\":\n\t\t\t\t\t\t{\"var\":0,\"bound\":0,\"low\":{\"1\":7},\"high\":{\"0\":8}}\n\t\t\t\t}\n\t\t\t},"
        "\n\t\t\"(3,4)\":{\"type\":\"point->act->val\",\"minimize\":1,\"regressor\":{\"error\":\"Strategy does not support "
        "printing\"}},"
        "\n\t\t\"(5,6)\":{\"type\":\"act->point->val\",\"minimize\":1,\"regressor\":{\"0\":\"inf\",\"1\":-2.5e3}}";
    SimpleTree tree = parse(file(actions, "\"a\",\"b\"", "\"x\",\"y\"", regressors));
    EXPECT_EQ(tree.actions()[0], "P.A->P.B { x > 1, tau, s := \"q\\\" }");
    // The first regressor decides.
    EXPECT_FALSE(tree.minimize);
    const double key[] = {1, 2};
    struct Case
    {
        double x, y;
        uint32_t action;
        double value;  // NaN: none
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, 2.4, 0, 3}, {0, 2.4, 1, 4}, {-1, 2.5, 1, 7}, {-1, 2.5, 0, none}, {0, 9, 0, 8}, {0, 9, 1, none},
    };
    for (const Case& c : cases) {
        const double point[] = {c.x, c.y};
        const double v = tree.value(key, point, c.action);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << c.x << " " << c.y << " " << c.action;
        } else {
            EXPECT_EQ(v, c.value) << c.x << " " << c.y << " " << c.action;
        }
    }
    const double error[] = {3, 4};
    const double table[] = {5, 6};
    const double point[] = {0, 0};
    EXPECT_TRUE(std::isnan(tree.value(error, point, 0)));
    EXPECT_TRUE(std::isnan(tree.value(table, point, 0)));
    EXPECT_EQ(tree.value(table, point, 1), -2500);
    EXPECT_EQ(print(tree), regressors);

    // Without regressors nothing minimises and nothing has a value.
    const SimpleTree empty = parse(file("\"0\":\"WAIT\"", "", "", ""));
    EXPECT_FALSE(empty.minimize);
    EXPECT_EQ(print(empty), "");
    EXPECT_TRUE(std::isnan(empty.value(nullptr, nullptr, 0)));
}

// What a point-space learner writes is read back with the learner's own values: its
// per-action trees (and a plain value for an action that never split) give at every point
// what its lookup gives.
TEST(SimpleTreeTest, TheLearnersPointTreesAreReadBack)
{
    kavlin::RefinementTree learner;
    const kavlin::propts_t options;
    for (int k = 1; k <= 2000; ++k) {
        const double point[] = {std::fmod(k * 0.618034, 1.0) * 10.0, std::fmod(k * 0.754878, 1.0) * 10.0};
        learner.update(100, point, 2, point[0] + (point[1] < 5.0 ? 0.0 : 20.0), 0.0, options);
        learner.update(200, point, 2, 3.0, 0.0, options);
    }
    std::map<uint64_t, uint64_t> numbers{{100, 0}, {200, 1}};
    std::ostringstream body;
    learner.print(body, 4, numbers);
    ASSERT_NE(body.str().find("\"var\""), std::string::npos) << body.str();
    const std::string regressors = "\n\t\t\"(1)\":\n\t\t\t{\"type\":\"act->point->val\",\"representation\":"
                                   "\"simpletree\",\"minimize\":1,\"regressor\":\n" +
                                   body.str() + "\n\t\t\t}";
    const SimpleTree tree = parse(file("\"0\":\"a\",\"1\":\"b\"", "\"k\"", "\"x\",\"y\"", regressors));
    EXPECT_TRUE(tree.minimize);
    const double key[] = {1};
    for (double x = 0.1; x < 10.0; x += 0.7) {
        for (double y = 0.2; y < 10.0; y += 1.3) {
            const double point[] = {x, y};
            EXPECT_NEAR(tree.value(key, point, 0), learner.lookup(100, point, 2).mean, 1e-9) << x << " " << y;
            EXPECT_EQ(tree.value(key, point, 1), 3.0);
        }
    }
    EXPECT_TRUE(std::isnan(tree.value(key, key, 2)));
    EXPECT_EQ(print(tree), regressors);
}

TEST(SimpleTreeTest, AMalformedFileIsRefusedWithItsPosition)
{
    const std::string entry = "{\"type\":\"act->point->val\",\"minimize\":1,\"regressor\":{\"0\":1}}";
    struct Case
    {
        std::string text;
        // Where the error is (the first place the text stands), on the one line of the file.
        std::string at;
        std::string what;
    };
    const std::string one = "\"(1)\":" + entry;
    const Case cases[] = {
        {"{\"actions\":{}}", "{\"actions\"", "no \"statevars\""},
        {"[1, 2]", "[", "the strategy is no object"},
        {"{\"actions\":{\"x\":\"WAIT\"}}", "\"WAIT\"", "\"x\" is no action number"},
        {"{\"actions\":[]}", "[", "\"actions\" has the wrong kind"},
        {"{\"actions\":{\"0\":\"WA", "\"WA", "unterminated string"},
        {"{\"actions\":{\"0\":\"\\q\"}}", "\\q", "unknown escape \\q"},
        {"{\"actions\":{\"0\":\"WAIT\"}} x", "x", "text after the strategy"},
        {file("\"0\":\"WAIT\"", "\"c\"", "", "\"(1,2)\":" + entry), "{\"type",
         "\"(1,2)\" does not give every state variable"},
        {file("\"0\":\"WAIT\"", "", "", "\"(2)\":" + entry), "{\"type", "\"(2)\" does not give every state variable"},
        {file("\"0\":\"WAIT\"", "", "", one + ",\"()\":" + entry), entry + "\n", "the key \"()\" stands twice"},
        {file("\"0\":\"WAIT\"", "\"c\"", "", "\"1\":" + entry), "{\"type", "\"1\" is no key"},
        {file("\"0\":\"WAIT\"", "\"c\"", "", one + ",\"(1.0)\":" + entry), entry + "\n",
         "the key \"(1.0)\" stands twice"},
        {file("\"0\":\"WAIT\"", "", "\"x\"", "\"()\":{\"regressor\":{\"var\":1,\"bound\":0,\"low\":{},\"high\":{}}}"),
         "1,", "no point variable has this number"},
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"regressor\":{\"0\":[1]}}"), "[1]", "a number or \"inf\" expected"},
        // Values of the wrong type or meaning.
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"regressor\":{\"0\":\"one\"}}"), "\"one\"",
         "a number or \"inf\" expected"},
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"minimize\":2,\"regressor\":{\"0\":1}}"), "2,",
         "\"minimize\" must be 0 or 1"},
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"minimize\":\"yes\",\"regressor\":{\"0\":1}}"), "\"yes\"",
         "\"minimize\" must be 0 or 1"},
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"type\":\"act->val\",\"regressor\":{\"0\":1}}"), "\"act->val\"",
         "\"type\" has a value this reader does not know"},
        {"{\"version\":2.0,\"actions\":{}}", "2.0", "\"version\" must be 1.0"},
        {"{\"version\":\"1.0\",\"actions\":{}}", "\"1.0\"", "\"version\" must be 1.0"},
        {"{\"type\":\"state->action\",\"actions\":{}}", "\"state->action\"",
         "\"type\" has a value this reader does not know"},
        {"{\"representation\":\"tree\",\"actions\":{}}", "\"tree\"",
         "\"representation\" has a value this reader does not know"},
        // Damage that an earlier reader took without a word.
        {file("\"0\":\"A\",\"1\":\"WAIT\"", "", "", "\"()\":{\"regressor\":{\"0\":1,\"7\":2.5}}"), "2.5",
         "action 7 is not one of the file's \"actions\""},
        {file("\"0\":\"A\",\"2\":\"WAIT\"", "", "", "\"()\":{\"regressor\":{\"1\":2.5}}"), "2.5",
         "action 1 is not one of the file's \"actions\""},
        {file(
             "\"0\":\"WAIT\"", "", "",
             "\"()\":{\"type\":\"act->point->val\",\"regressor\":{\"3\":{\"var\":0,\"bound\":1,\"low\":1,\"high\":2}}}"),
         "{\"var\"", "action 3 is not one of the file's \"actions\""},
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"representation\":\"forest\",\"regressor\":{\"0\":1}}"), "\"forest\"",
         "\"representation\" has a value this reader does not know"},
        {"{\"version\":1e999,\"actions\":{}}", "1e999", "the number 1e999 is out of range"},
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"regressor\":{\"0\":-2e400}}"), "-2e400",
         "the number -2e400 is out of range"},
        {"{\"actions\":{\"0\":\"WAIT\"},\"actions\":{}}", "\"actions\":{}}", "the member \"actions\" stands twice"},
        // Half a surrogate pair, escaped or as the bytes that would encode it, stands for no
        // character; bytes cut from a sequence neither.
        {"{\"actions\":{\"0\":\"W\\uD800\"}}", "\\uD800", "a lone surrogate"},
        {"{\"actions\":{\"0\":\"W\\uDC00\\uD800\"}}", "\\uDC00", "a lone surrogate"},
        {"{\"actions\":{\"0\":\"W\\uD800x\"}}", "\\uD800", "a lone surrogate"},
        {"{\"actions\":{\"0\":\"W\xED\xA0\x80\"}}", "\xED", "bytes that are not UTF-8"},
        {"{\"actions\":{\"0\":\"\xC3\"}}", "\xC3", "bytes that are not UTF-8"},
        // Numbers that would read as another number: past the largest double, or so small
        // that they read as 0, in a value and in a key.
        {file("\"0\":\"WAIT\"", "", "", "\"()\":{\"regressor\":{\"0\":1e-400}}"), "1e-400",
         "the number 1e-400 is out of range"},
        {file("\"0\":\"WAIT\"", "\"c\"", "", "\"(1e999)\":" + entry), "{\"type",
         "the number 1e999 of the key \"(1e999)\" is out of range"},
        {file("\"0\":\"WAIT\"", "\"c\",\"d\"", "", "\"(1,-4e-999)\":" + entry), "{\"type",
         "the number -4e-999 of the key \"(1,-4e-999)\" is out of range"},
        {file("\"0\":\"A\",\"1\":\"WAIT\"", "", "", "\"()\":{\"regressor\":{\"0\":1,\"1\":2,\"0\":3}}"), "\"0\":3",
         "the member \"0\" stands twice"},
    };
    // On later lines.
    EXPECT_THROW(parse(""), std::runtime_error);
    try {
        parse("{\"actions\":{\"0\":\"WAIT\"}\n  \"statevars\"");
        ADD_FAILURE() << "a missing comma taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "line 2, column 3: '}' expected");
    }
    for (const Case& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const std::runtime_error& e) {
            const std::size_t at = c.text.find(c.at);
            EXPECT_EQ(e.what(), "line 1, column " + std::to_string(at + 1) + ": " + c.what) << c.text;
        }
    }
}

// The tree reads its variables by position: a file whose variables are not those the query
// maps, in the query's order, is refused at the name, not read with its values swapped.
TEST(SimpleTreeTest, TheVariablesMustBeThoseTheQueryMaps)
{
    const std::string text = file("\"0\":\"WAIT\"", "\"cost\",\"n\"", "\"x\"", "");
    const std::vector<std::string> states{"cost", "n"};
    const std::vector<std::string> swapped{"n", "cost"};
    const std::vector<std::string> points{"x"};
    const std::vector<std::string> otherPoints{"P.x"};
    const auto refusal = [&](const std::vector<std::string>& s, const std::vector<std::string>& p) -> std::string {
        std::istringstream in(text);
        try {
            SimpleTree::parse(in, false, false, 0.0, 10, &s, &p);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ("", refusal(states, points));
    const auto at = [&](const std::string& piece) { return "line 1, column " + std::to_string(text.find(piece) + 1); };
    EXPECT_EQ(at("\"cost\"") + ": state variable \"cost\" is not the query's (\"n\" stands there)",
              refusal(swapped, points));
    EXPECT_EQ(at("\"x\"") + ": point variable \"x\" is not the query's (\"P.x\" stands there)",
              refusal(states, otherPoints));
}

TEST(SimpleTreeTest, ActionNumbersAreBoundedByTheLimitGiven)
{
    // The actions are held by number: a file must not make the reader hold a hundred million.
    const struct
    {
        uint64_t limit;
        const char* actions;
        const char* what;  // null: read
    } cases[] = {
        {3, "\"2\":\"WAIT\"", nullptr},
        {3, "\"0\":\"A\",\"3\":\"WAIT\"", "action 3 is not one of the model's 3 actions (0 to 2)"},
        {3, "\"100000000\":\"WAIT\"", "action 100000000 is not one of the model's 3 actions (0 to 2)"},
        {std::numeric_limits<uint32_t>::max(), "\"4294967295\":\"WAIT\"", "too large an action number"},
    };
    for (const auto& c : cases) {
        std::istringstream in(file(c.actions, "", "", ""));
        try {
            SimpleTree tree = SimpleTree::parse(in, false, false, 0.0, c.limit);
            EXPECT_EQ(c.what, nullptr) << c.actions;
            EXPECT_EQ(tree.actions().size(), 3u) << c.actions;
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.what, nullptr) << c.actions << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
    }
}

// The choice model with a strategy loaded from a file over the state variable cost.
struct Imported
{
    checker_testing::CompiledModel model;
    std::shared_ptr<SimpleTreeStrategy> strategy;
    std::unique_ptr<ConcreteState> state;

    explicit Imported(const std::string& text, const std::string& modelFile = learning_test::CHOICE_MODEL_FILE)
        : model(tolmar_test::sourcePath(modelFile), true)
    {
        std::istringstream in(text);
        strategy = learning::loadSimpleTreeStrategy(model.system.get(), in, {model.formula("cost")}, {}, {"cost"}, {});
        state = ConcreteState::createInitial(*model.system);
    }

    Edge* edge(size_t k) const { return model.system->layout().processes[0]->edges[k].get(); }
    // The candidates: the two edges, and waiting when asked, each of weight 1.
    CandidateMoves moves(bool wait) const
    {
        CandidateMoves out;
        if (wait) out.moves.push_back(CandidateMove{0.0, nullptr, 1.0, 0, 0.0, 0});
        out.moves.push_back(CandidateMove{0.0, edge(0), 1.0, 0, 0.0, 0});
        out.moves.push_back(CandidateMove{0.0, edge(1), 1.0, 0, 0.0, 0});
        return out;
    }
};

TEST(SimpleTreeStrategyTest, PredictWeighsByTheFileAndAlwaysAnswersNaN)
{
    Imported m(learning_test::choiceStrategyFile(true));
    // One candidate: nothing is looked up or counted.
    CandidateMoves one;
    one.moves.push_back(CandidateMove{0.0, m.edge(1), 1.0, 0, 0.0, 0});
    EXPECT_TRUE(std::isnan(m.strategy->predict(one, *m.state, infinity)));
    EXPECT_EQ(m.strategy->predictionCount, 0u);
    EXPECT_EQ(one.moves[0].weight, 1.0);

    // Waiting has an action of the file but no value in it: the worst weight for a cost.
    CandidateMoves three = m.moves(true);
    EXPECT_TRUE(std::isnan(m.strategy->predict(three, *m.state, infinity)));
    EXPECT_EQ(m.strategy->predictionCount, 1u);
    EXPECT_EQ(three.moves[0].weight, infinity);
    EXPECT_EQ(three.moves[0].visits, 0u);
    EXPECT_EQ(three.moves[1].weight, 1.0);
    EXPECT_EQ(three.moves[1].visits, 1u);
    EXPECT_EQ(three.moves[2].weight, 10.0);
    // The cheap edge is chosen.
    EXPECT_EQ(m.strategy->choose(three, infinity, 0.0).first, m.edge(0));
    EXPECT_EQ(m.strategy->lastChoice.edge, m.edge(0));

    // Imported strategies ignore the flag.
    m.strategy->setDeterministic(true);
    EXPECT_FALSE(m.strategy->deterministic);
    m.strategy->predict(three, *m.state, infinity);
    EXPECT_EQ(m.strategy->predictionCount, 2u);
}

TEST(SimpleTreeStrategyTest, TiesAreDrawnEvenlyAndABestWaitFallsBackToTheGreedyChoice)
{
    Imported m(learning_test::choiceStrategyFile(true));
    const CandidateMoves tied = m.moves(false);
    int first = 0;
    constexpr int draws = 10000;
    for (int i = 0; i < draws; ++i) {
        const Edge* chosen = m.strategy->choose(tied, infinity, 0.0).first;
        ASSERT_TRUE(chosen == m.edge(0) || chosen == m.edge(1));
        if (chosen == m.edge(0)) ++first;
    }
    EXPECT_NEAR(static_cast<double>(first) / draws, 0.5, 0.02);

    // Waiting ties with an edge of equal weight and visits: the greedy rule prefers the edge.
    CandidateMoves waitFirst;
    waitFirst.moves.push_back(CandidateMove{0.0, nullptr, 1.0, 1, 0.0, 0});
    waitFirst.moves.push_back(CandidateMove{0.0, m.edge(1), 1.0, 1, 0.0, 0});
    for (int i = 0; i < 100; ++i) {
        m.strategy->waited = false;
        EXPECT_EQ(m.strategy->choose(waitFirst, infinity, 0.0).first, m.edge(1));
        EXPECT_EQ(m.strategy->lastChoice.edge, m.edge(1));
        EXPECT_FALSE(m.strategy->waited);
    }
    // A cost is minimised: where waiting costs least it is kept, not traded for the dearest
    // edge; an edge as cheap as waiting is still preferred.
    ASSERT_TRUE(m.strategy->minimize);
    for (const double cheap : {10.0, 0.5}) {
        CandidateMoves waitBest;
        waitBest.moves.push_back(CandidateMove{0.0, nullptr, 0.5, 1, 0.0, 0});
        waitBest.moves.push_back(CandidateMove{0.0, m.edge(0), cheap, 1, 0.0, 0});
        waitBest.moves.push_back(CandidateMove{0.0, m.edge(1), 10.0, 1, 0.0, 0});
        m.strategy->waited = false;
        const Edge* chosen = m.strategy->choose(waitBest, infinity, 0.0).first;
        EXPECT_EQ(chosen, cheap == 0.5 ? m.edge(0) : nullptr) << cheap;
        EXPECT_EQ(m.strategy->waited, chosen == nullptr) << cheap;
    }
    // No candidate, or one.
    EXPECT_EQ(m.strategy->choose(CandidateMoves{}, infinity, 0.0), (std::pair<Edge*, double>{nullptr, 0.0}));
    CandidateMoves one;
    one.moves.push_back(CandidateMove{2.5, m.edge(1), 0.0, 0, 0.0, 0});
    EXPECT_EQ(m.strategy->choose(one, infinity, 0.0), (std::pair<Edge*, double>{m.edge(1), 2.5}));
}

TEST(SimpleTreeStrategyTest, LearningOperationsAreRefused)
{
    Imported m(learning_test::choiceStrategyFile(true));
    SimpleTreeStrategy& s = *m.strategy;
    const learning::StateKey key;
    learning::HeapFilter filter;
    const std::vector<std::pair<std::string, std::function<void()>>> stubs = {
        {"forget not supported for imported strategy", [&] { s.forget(); }},
        {"copy not supported for imported strategy", [&] { s.copy(); }},
        {"addSample not supported for imported strategy",
         [&] { s.addSample({.from = key, .to = key, .fromPoint = key, .toPoint = key}, nullptr); }},
        {"addOnlineSample not supported for imported strategy",
         [&] { s.addOnlineSample({.from = key, .to = key, .fromPoint = key, .toPoint = key}, nullptr); }},
        {"updateDistribution not supported for imported strategy", [&] { s.updateDistribution(); }},
        {"updateDistribution not supported for imported strategy", [&] { s.updateDistribution(key, filter); }},
        {"Element access not supported for imported strategy", [&] { s[key]; }},
    };
    for (const auto& [text, call] : stubs) {
        try {
            call();
            ADD_FAILURE() << "no Bug: " << text;
        } catch (const Bug& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
}

TEST(SimpleTreeStrategyTest, ActionsAreTiedToEdgesByTheirText)
{
    const std::string cheap = "P.S->P.G { 1, tau, cost := 1 }";
    const std::string dear = "P.S->P.G { 1, tau, cost := 10 }";
    // The values of the actions a file names (an action it does not name is refused).
    const auto entry = [](const std::string& actions) {
        return "\"(0)\":{\"type\":\"act->point->val\",\"minimize\":1,\"regressor\":{\"0\":1,\"1\":10" +
               std::string(actions.find("\"2\":") != std::string::npos ? ",\"2\":3" : "") + "}}";
    };
    struct Case
    {
        std::string actions;
        std::vector<uint64_t> positions;  // cheap edge, dear edge, waiting (none: all bits)
        std::string errors;
    };
    const uint64_t none = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        // A text standing twice, and "WAIT" twice: the first of each. The file's action
        // numbers stay below the model's three actions.
        {"\"0\":\"" + cheap + "\",\"1\":\"" + dear + "\",\"2\":\"" + cheap + "\"", {0, 1, none}, ""},
        {"\"0\":\"WAIT\",\"1\":\"" + dear + "\",\"2\":\"WAIT\"", {none, 1, 0}, "Could not match \"" + cheap + "\"\n"},
        // An edge named by no action, and a file without "WAIT"; an action naming no edge.
        {"\"0\":\"Q.A->Q.B { 1, tau, 1 }\",\"1\":\"" + dear + "\"",
         {none, 1, none},
         "Could not match \"" + cheap + "\"\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Imported m(file(c.actions, "\"cost\"", "", entry(c.actions)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.actions;
        const auto at = [&](const Edge* e) {
            const auto found = m.strategy->actionIndex.find(learning::actionOf(e));
            return found == m.strategy->actionIndex.end() ? none : found->second;
        };
        EXPECT_EQ((std::vector<uint64_t>{at(m.edge(0)), at(m.edge(1)), at(nullptr)}), c.positions) << c.actions;

        // Moves without an action of the file have no value: the worst weight, visits 0.
        CandidateMoves moves = m.moves(true);
        m.strategy->predict(moves, *m.state, infinity);
        const std::vector<double> values{1, 10, 3};
        for (size_t i = 0; i < moves.moves.size(); ++i) {
            const uint64_t position = c.positions[(i + 2) % 3];
            EXPECT_EQ(moves.moves[i].weight, position == none ? infinity : values[position]) << i << " " << c.actions;
        }
    }
}

TEST(SimpleTreeStrategyTest, ValuesStandUnderTheRepresentativesOfActions)
{
    // P's edges: an uncontrollable one on action a, then controllable ones on a and on b.
    // The file lists the two controllable edges; the learners keep a's value under the
    // uncontrollable representative, which takes the number of the first listed edge on a.
    const char* const model =
        "<nta><declaration>int cost;</declaration><template><name>P</name>"
        "<location id=\"s\"><name>S</name></location><location id=\"g\"><name>G</name></location><init ref=\"s\"/>"
        "<transition controllable=\"false\" action=\"a\"><source ref=\"s\"/><target ref=\"g\"/>"
        "<label kind=\"guard\">cost &gt; 5</label></transition>"
        "<transition action=\"a\"><source ref=\"s\"/><target ref=\"g\"/>"
        "<label kind=\"assignment\">cost = 1</label></transition>"
        "<transition action=\"b\"><source ref=\"s\"/><target ref=\"g\"/>"
        "<label kind=\"assignment\">cost = 10</label></transition>"
        "</template><system>system P;</system></nta>";
    checker_testing::CompiledModel m(model, false);
    Edge* const hidden = m.system->layout().processes[0]->edges[0].get();
    Edge* const onA = m.system->layout().processes[0]->edges[1].get();
    Edge* const onB = m.system->layout().processes[0]->edges[2].get();
    ASSERT_EQ(Edge::actionRepresentative(onA), hidden);
    std::ostringstream a;
    onA->print(a, 0);
    std::ostringstream b;
    onB->print(b, 0);
    std::istringstream in(
        file("\"0\":\"" + a.str() + "\",\"1\":\"" + b.str() + "\",\"2\":\"WAIT\"", "\"cost\"", "",
             "\"(0)\":{\"type\":\"act->point->val\",\"minimize\":1,\"regressor\":{\"0\":1,\"1\":10}}"));
    const auto strategy = learning::loadSimpleTreeStrategy(m.system.get(), in, {m.formula("cost")}, {}, {"cost"}, {});
    EXPECT_EQ(strategy->actionIndex.at(learning::actionOf(hidden)), 0u);

    const auto state = ConcreteState::createInitial(*m.system);
    CandidateMoves moves;
    moves.moves.push_back(CandidateMove{0.0, onA, 0.0, 0, 0.0, 0});
    moves.moves.push_back(CandidateMove{0.0, onB, 0.0, 0, 0.0, 0});
    strategy->predict(moves, *state, infinity);
    EXPECT_EQ(moves.moves[0].weight, 1.0);
    EXPECT_EQ(moves.moves[1].weight, 10.0);
    EXPECT_EQ(strategy->choose(moves, infinity, 0.0).first, onA);
}

TEST(SimpleTreeStrategyTest, TheQueryMustMapTheFilesVariables)
{
    checker_testing::CompiledModel m(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true);
    std::istringstream in(learning_test::choiceStrategyFile(true));
    try {
        learning::loadSimpleTreeStrategy(m.system.get(), in, {m.formula("cost"), m.formula("cost")}, {},
                                         {"cost", "cost"}, {});
        ADD_FAILURE() << "two state variables taken for one";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The strategy file has 1 state variables and 0 point variables, the query maps 2 and 0");
    }
}

}  // namespace
}  // namespace simple_tree_test
