// Edges: the edge text (from parsed guard, synchronisation and update), guard evaluation
// faults located at the guard, and the lookup of an edge from a client's parts.
#include "edge_testing.h"
#include "system_fixture.h"

#include "model/evaluation_context.h"
#include "model/system.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using model_testing::makeEdge;

// Process P with locations a and b of a document declaring x, c and v.
class EdgeTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The document has to be loaded first, since parse() resolves x, c and v against its
        // declarations. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(
            QORL::loadModelText("clock x; chan c; int v; process P() { state a, b; init a; } system P;", doc, true));
        system->reserveLocations(2);
        system->addProcess(process, false);
        a = model_testing::addLocation(*system, *process, 0, "a");
        b = model_testing::addLocation(*system, *process, 1, "b");
        edge = makeEdge(a, b, 0);
        edge->setProcess(process.get());
        // The edge text is made from these parsed sources. makeEdge has given the edge a constant
        // 1 as guard and update for evaluation, and neither shows up in the expected strings.
        edge->guardSource = parse("x > 2");
        edge->assignSource = parse("x = 0");
    }

    QORL::expression_t parse(const char* text)
    {
        QORL::expression_t e = QORL::loadExpressionText(text, doc, true);
        // Not fatal: the failing text is reported and the empty expression is still returned, so
        // the test goes on with it.
        EXPECT_FALSE(e.empty()) << text;
        return e;
    }

    // Members are destroyed in reverse order, so the edge with its parsed expressions goes before
    // the document they were parsed against.
    QORL::Document doc;
    std::shared_ptr<System> system = std::make_shared<System>();
    std::shared_ptr<Process> process = std::make_shared<Process>("P", "P", 2);
    Location* a = nullptr;
    Location* b = nullptr;
    std::shared_ptr<Edge> edge;
};

TEST_F(EdgeTextTest, GuardSyncAndUpdate)
{
    // Direction 1 is the sending side and prints as "c!".
    edge->syncSource = QORL::expression_t::createSync(parse("c"), 1, QORL::position_t());
    EXPECT_EQ(edge->toString(0), "P.a->P.b { x > 2, c!, x := 0 }");
    // The argument is a number of tabs, written before the edge and once more before the guard
    // inside the braces. That second indent is part of the expected text.
    EXPECT_EQ(edge->toString(2), "\t\tP.a->P.b { \t\tx > 2, c!, x := 0 }");
    std::ostringstream text;
    // print returns the stream it was given, so output can be chained after it.
    edge->print(text, 1) << "|";
    EXPECT_EQ(text.str(), "\tP.a->P.b { \tx > 2, c!, x := 0 }|");
}

TEST_F(EdgeTextTest, NoSynchronisationIsTau)
{
    EXPECT_EQ(edge->toString(0), "P.a->P.b { x > 2, tau, x := 0 }");
    // A constant as synchronisation reads the same as an empty one: both give "tau".
    edge->syncSource = QORL::expression_t::createConstant(0, QORL::position_t());
    EXPECT_EQ(edge->toString(0), "P.a->P.b { x > 2, tau, x := 0 }");
    edge->guardSource = QORL::expression_t();
    edge->assignSource = QORL::expression_t();
    // Empty parts leave their separators behind, hence the comma right after the brace and the two
    // spaces at the end.
    EXPECT_EQ(edge->toString(0), "P.a->P.b { , tau,  }");
}

TEST(EdgeGuardTest, FaultsPointAtTheGuard)
{
    auto h = model_testing::buildHandBuiltSystem();
    auto guard = std::make_shared<model_testing::FailingExpression>();
    // The expression throws with its own position (3, 4), while the guard is placed at (10, 20).
    // The fault must arrive with the guard's position, and with its message, context "x" and index
    // 7 unchanged.
    guard->position = QORL::position_t(10, 20);
    auto edge = makeEdge(h.a, h.bLocation, 0, guard);
    DiscreteState state(*h.system);
    EvaluationContext context(&state, nullptr);
    // makeEdge stores the same expression as both forms of the guard, so either way of evaluating
    // it meets the fault.
    for (bool constraintForm : {false, true}) {
        try {
            constraintForm ? edge->evaluateConstraintGuard(context) : edge->evaluateGuard(context);
            ADD_FAILURE() << "no fault raised";
        } catch (const CannotEvaluateExpression& fault) {
            EXPECT_STREQ(fault.what(), "Division by zero");
            EXPECT_EQ(fault.getPosition().start, 10u);
            EXPECT_EQ(fault.getPosition().end, 20u);
            EXPECT_EQ(fault.getContext(), "x");
            EXPECT_EQ(fault.getIndex(), 7);
        }
    }
    // Any nonzero value counts as true, negative ones included: -3 holds and 0 does not.
    auto holds = makeEdge(h.a, h.bLocation, 0, std::make_shared<Constant>(-3));
    auto fails = makeEdge(h.a, h.bLocation, 0, std::make_shared<Constant>(0));
    EXPECT_TRUE(holds->evaluateGuard(context));
    EXPECT_FALSE(fails->evaluateGuard(context));
}

// Process P (slot 0) has an ordinary edge 0, a branch edge of parts 3 and 5, and two
// instances of edge 4 with select values [1, 2] and [1, 2, 0]; a dynamic process D
// (slot 2) has edge 0.
class FindByPartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plain = edgeOf(*h.p, {{0, {}}});
        branch = edgeOf(*h.p, {{3, {}}, {5, {}}});
        select12 = edgeOf(*h.p, {{4, {1, 2}}});
        select120 = edgeOf(*h.p, {{4, {1, 2, 0}}});
        // The system already has processes in slots 0 and 1, so this dynamic one is reached as
        // slot 2, behind the static ones.
        auto dynamic = std::make_shared<Process>("D", "T", 1);
        h.system->addProcess(dynamic, true);
        // Like the edges from edgeOf, this one has parts and a place in its process's list but no
        // guard, synchronisation or locations, so the lookup has to manage with the parts alone.
        dynamicEdge = std::make_shared<Edge>();
        dynamicEdge->parts.push_front(Edge::Part{0, {}});
        dynamic->edges.push_back(dynamicEdge);
    }

    std::shared_ptr<Edge> edgeOf(Process& process, std::vector<Edge::Part> parts)
    {
        auto edge = std::make_shared<Edge>();
        // Parts can only be pushed at the front, so they are added from the last to the first. For
        // {3, 5} this pushes 5, then 3, and the list reads 3, 5 as the caller wrote it.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            edge->parts.push_front(*it);
        }
        process.edges.push_back(edge);
        return edge;
    }

    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    std::shared_ptr<Edge> plain, branch, select12, select120, dynamicEdge;
};

TEST_F(FindByPartsTest, MatchesWhateverTheOrderOfParts)
{
    struct Case
    {
        const char* name;
        std::vector<Edge::ProtocolPart> parts;
        std::shared_ptr<Edge> expected;
    };
    // In the reversed branch the second part names process 1, yet the edge of process 0 is found,
    // so a later part's process does not stop the match. The values [1, 2] are the start of [1, 2,
    // 0]; each list must find its own instance, so the length counts as well as the values.
    const std::vector<Case> cases = {
        {"plain", {{0, 0, {}}}, plain},
        {"branch in order", {{0, 3, {}}, {0, 5, {}}}, branch},
        {"branch reversed", {{0, 5, {}}, {1, 3, {}}}, branch},
        {"select [1, 2]", {{0, 4, {1, 2}}}, select12},
        {"select [1, 2, 0]", {{0, 4, {1, 2, 0}}}, select120},
        {"dynamic process", {{2, 0, {}}}, dynamicEdge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Edge::findByParts(c.parts, *h.system), c.expected) << c.name;
    }
}

TEST_F(FindByPartsTest, InvalidDescriptionsAreRefused)
{
    // These are near misses. [1] is only the start of both select lists, part 3 is one of the two
    // parts of the branch, and slot 3 is the first one past the processes 0 to 2. An empty list
    // has no part to take a process from.
    const std::vector<std::pair<const char*, std::vector<Edge::ProtocolPart>>> cases = {
        {"unknown edge number", {{0, 9, {}}}},
        {"select values of no instance", {{0, 4, {1}}}},
        {"half a branch", {{0, 3, {}}}},
        {"empty list", {}},
        {"process beyond the lists", {{3, 0, {}}}},
        {"negative process", {{-1, 0, {}}}},
    };
    for (const auto& [name, parts] : cases) {
        try {
            Edge::findByParts(parts, *h.system);
            // Reached only when the lookup returns. An exception of a type outside
            // std::logic_error is not caught here and fails the test as well.
            ADD_FAILURE() << name << ": no error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Invalid edge received") << name;
        }
    }
}

// Labels number from 0 ("a" here), so an edge of the first label must still find the
// first edge of that label; an unlabelled edge stands for itself.
TEST(ActionRepresentativeTest, FirstEdgeOfTheSameLabelStandsForTheAction)
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    const int32_t none = -2;
    const int32_t labelA = 0;
    const int32_t labelB = 1;
    std::vector<std::shared_ptr<Edge>> e;
    for (const int32_t action : {none, labelA, labelB, labelA}) {
        e.push_back(model_testing::makeEdge(h.a, h.bLocation, 0));
        e.back()->actionNumber = action;
        e.back()->setProcess(h.p.get());
        h.p->edges.push_back(e.back());
    }
    // The two edges of label A differ in controllability, yet the first still stands for the last:
    // the label alone decides.
    e[1]->controllable = false;
    e[2]->controllable = true;
    e[3]->controllable = true;

    const std::vector<Edge*> expected = {e[0].get(), e[1].get(), e[2].get(), e[1].get()};
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(Edge::actionRepresentative(e[i].get()), expected[i]) << "edge " << i;
        // Asking again must give the same edge, so an earlier answer may not change a later one.
        EXPECT_EQ(Edge::actionRepresentative(e[i].get()), expected[i]) << "edge " << i << ", asked again";
    }
    // A null edge is allowed and gives null back.
    EXPECT_EQ(Edge::actionRepresentative(nullptr), nullptr);
}

// Transitions without an action share "SKIP" and its number, yet each is an action of its own.
TEST(ActionRepresentativeTest, SkipEdgesStandForThemselves)
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    std::vector<std::shared_ptr<Edge>> e;
    for (int i = 0; i < 2; ++i) {
        e.push_back(model_testing::makeEdge(h.a, h.bLocation, 0));
        e.back()->actionNumber = 0;
        // Both edges have number 0 in the same process. By number alone the second would be
        // represented by the first, as with label A above; this flag keeps them apart.
        e.back()->skipAction = true;
        e.back()->setProcess(h.p.get());
        h.p->edges.push_back(e.back());
    }
    EXPECT_EQ(Edge::actionRepresentative(e[0].get()), e[0].get());
    EXPECT_EQ(Edge::actionRepresentative(e[1].get()), e[1].get());
}

}  // namespace
