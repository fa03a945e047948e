// Edge compilation: select expansion, branch points and their parts, guards in both forms,
// synchronisations and their channel codes, action numbers, and the document errors edges
// record while they are built all the same.
#include "compiler_fixture.h"

#include "model/clock_expressions.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/index_ranges.h"
#include "model/location.h"
#include "model/process.h"
#include "model/program_expression.h"
#include "model/system.h"
#include "model/variable.h"
#include "zones/bound.h"

#include <tuple>
#include <typeinfo>

namespace {

using compiler_testing::CompilerTest;

class EdgeTest : public CompilerTest
{
protected:
    // The edges of the only process, as handed to it.
    const std::vector<std::shared_ptr<Edge>>& edges() const
    {
        return compiler->system->layout().processes.front()->pendingEdges;
    }

    static std::vector<Edge::Part> parts(const Edge& edge) { return {edge.parts.begin(), edge.parts.end()}; }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> messages;
        for (const auto& error : doc.errors) {
            messages.push_back(error.message);
        }
        return messages;
    }
};

TEST_F(EdgeTest, SelectsExpandWithTheFirstVariableFastest)
{
    loadModel("int n; process P() { state a; init a;\n"
              "  trans a -> a { select i : int[0,1], j : int[0,2]; assign n = i + 10 * j; }; } system P;");
    compileTwice();
    std::vector<std::vector<int32_t>> values;
    for (const std::shared_ptr<Edge>& edge : edges()) {
        ASSERT_EQ(parts(*edge).size(), 1U);
        values.push_back(parts(*edge).front().selectValues);
        EXPECT_EQ(edge->branchKey, 0);
    }
    EXPECT_EQ(values, (std::vector<std::vector<int32_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
}

// The instances of an edge with selects hold one compiled form of each label that no select
// value changes: a select over a million values must not hold a million copies of `x = 0`.
// The oracle is the same model compiled with no sharing at all (as for the compile-only dump,
// which gives every instance code of its own): each edge reads and writes the same cells,
// records the same texts and codes, and every object ends with the same position.
TEST_F(EdgeTest, InstancesOfAnEdgeShareTheLabelsNoSelectValueChanges)
{
    const std::string text =
        "clock x, y; int n; bool b; int a[3]; chan c; chan d[2];\n"
        "process P() { state s, t; init s;\n"
        "  trans s -> s { select i : int[0,2]; guard x >= 1 && i == n; sync c!; assign x = 0; },\n"
        "        s -> t { select j : int[0,1], k : int[0,1]; guard b && y > j; sync d[k]!; assign a[j] = k; },\n"
        "        t -> s { select m : int[0,2]; guard b; assign n = m; }; }\n"
        "process Q() { state s; init s; trans s -> s { sync c?; }, s -> s { select k : int[0,1]; sync d[k]?; }; }\n"
        "system P, Q;";
    loadModel(text);
    const std::shared_ptr<System> system = compileTwice();
    const std::vector<std::shared_ptr<Edge>> shared = system->layout().processes.front()->pendingEdges;
    ASSERT_EQ(shared.size(), 3U + 4U + 3U);

    // What the first document edge's three instances hold in common, and what each has alone.
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(shared[k]->assign, shared[0]->assign);
        EXPECT_EQ(shared[k]->sync, shared[0]->sync);
        EXPECT_EQ(shared[k]->probability, shared[0]->probability);
        EXPECT_EQ(shared[k]->constraintGuard, shared[0]->constraintGuard);
        EXPECT_NE(shared[k]->guard, shared[0]->guard);
        EXPECT_TRUE(shared[k]->assignSource == shared[0]->assignSource);
        EXPECT_FALSE(shared[k]->guardSource == shared[0]->guardSource);
    }
    // Every label of the second names a select value; the third's guard names none.
    EXPECT_NE(shared[4]->constraintGuard, shared[3]->constraintGuard);
    EXPECT_NE(shared[4]->assign, shared[3]->assign);
    EXPECT_NE(shared[5]->sync, shared[3]->sync);
    EXPECT_EQ(shared[8]->guard, shared[7]->guard);
    EXPECT_NE(shared[8]->assign, shared[7]->assign);

    QORL::Document twin;
    ASSERT_TRUE(QORL::loadModelText(text.c_str(), twin, true));
    Compiler unshared(twin);
    CompileOnlyRecords records;
    unshared.dumpRecords = &records;
    const std::shared_ptr<System> first = unshared.compile(0);
    const std::shared_ptr<System> expected =
        unshared.compile(static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size()));
    const std::vector<std::shared_ptr<Edge>>& own = expected->layout().processes.front()->pendingEdges;
    ASSERT_EQ(own.size(), shared.size());
    const auto sets = [](const Expression& e) {
        const auto* block = dynamic_cast<const ProgramExpression*>(&e);
        return block == nullptr ? std::vector<IndexRanges>{}
                                : std::vector<IndexRanges>{block->reads, block->writes, block->surelyWritten};
    };
    for (size_t k = 0; k < own.size(); ++k) {
        SCOPED_TRACE(k);
        const Edge& mine = *shared[k];
        const Edge& theirs = *own[k];
        for (const auto& [a, b] :
             {std::pair{&mine.guardSource, &theirs.guardSource}, std::pair{&mine.syncSource, &theirs.syncSource},
              std::pair{&mine.assignSource, &theirs.assignSource},
              std::pair{&mine.probabilitySource, &theirs.probabilitySource}}) {
            EXPECT_EQ(a->toString(), b->toString());
        }
        EXPECT_EQ(mine.syncCodes, theirs.syncCodes);
        EXPECT_EQ(mine.guardClocks, theirs.guardClocks);
        EXPECT_EQ(mine.plainGuard.plain, theirs.plainGuard.plain);
        EXPECT_EQ(mine.plainGuard.constraints.size(), theirs.plainGuard.constraints.size());
        const std::pair<const Expression*, const Expression*> labels[] = {
            {mine.guard.get(), theirs.guard.get()},
            {mine.constraintGuard.get(), theirs.constraintGuard.get()},
            {mine.assign.get(), theirs.assign.get()},
            {mine.sync.get(), theirs.sync.get()},
            {mine.probability.get(), theirs.probability.get()},
        };
        for (const auto& [a, b] : labels) {
            EXPECT_EQ(typeid(*a), typeid(*b));
            EXPECT_EQ(a->position, b->position);
            EXPECT_EQ(a->convex, b->convex);
            EXPECT_EQ(a->trivial, b->trivial);
            EXPECT_EQ(sets(*a), sets(*b));
        }
    }
    // The objects beyond one label (variables read alone, cached constants) keep the
    // positions the last compilation stamped on them.
    ASSERT_EQ(system->layout().variables.size(), expected->layout().variables.size());
    for (size_t v = 0; v < system->layout().variables.size(); ++v) {
        EXPECT_EQ(system->layout().variables[v]->position, expected->layout().variables[v]->position)
            << system->layout().variables[v]->getName();
    }
}

// An update resets for certain only what it assigns in its own comma list through no index
// that may vary: an element reached through a variable, a branch, a loop or a function may
// keep its value. Everything assigned is still among the writes.
TEST_F(EdgeTest, UpdatesKnowWhichClocksTheySurelyReset)
{
    struct Case
    {
        const char* update;
        std::vector<const char*> surely;
        std::vector<const char*> written;
    };
    const Case cases[] = {
        {"x = 0", {"x"}, {"x"}},
        {"c[1] = 0, x = 5", {"x", "c[1]"}, {"x", "c[1]"}},
        {"c[k] = 0", {}, {"c[0]", "c[1]"}},
        {"c[k] = c[1 - k]", {}, {"c[0]", "c[1]"}},
        {"c = d", {"c[0]", "c[1]"}, {"c[0]", "c[1]"}},
        {"k == 0 ? c[0] = 0 : x = 0", {}, {"x", "c[0]"}},
        {"all()", {}, {"c[0]", "c[1]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        const std::string text = std::string("clock x, c[2], d[2]; int[0,1] k;\n"
                                             "void all() { for (i : int[0,1]) c[i] = 0; }\n"
                                             "process P() { state a; init a; trans a -> a { assign ") +
                                 c.update + "; }; } system P;";
        QORL::Document model;
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), model, true))
            << (model.errors.empty() ? "" : model.errors.front().message);
        Compiler modelCompiler(model);
        const std::shared_ptr<System> system = modelCompiler.compile(0);
        const auto& compiled = system->layout().processes.front()->pendingEdges;
        ASSERT_EQ(compiled.size(), 1U);
        const auto* update = dynamic_cast<const ProgramExpression*>(compiled.front()->assign.get());
        ASSERT_NE(update, nullptr);
        const auto names = [&](const IndexRanges& cells) {
            std::vector<std::string> found;
            system->getClocks(intersection(cells, system->layout().clockIndices)).forEach([&](int32_t k) {
                found.push_back(system->getClock(static_cast<uint64_t>(k))->getName());
            });
            return found;
        };
        const auto expected = [](const std::vector<const char*>& list) {
            return std::vector<std::string>(list.begin(), list.end());
        };
        EXPECT_EQ(names(update->surelyWritten), expected(c.surely));
        EXPECT_EQ(names(update->writes), expected(c.written));
    }
}

TEST_F(EdgeTest, AnEmptySelectRangeGivesNoEdge)
{
    loadModel("const int E = 0; process P() { state a; init a;\n"
              "  trans a -> a { select i : int[1,E]; }, a -> a {}; } system P;");
    compileTwice();
    ASSERT_EQ(edges().size(), 1U);
    EXPECT_EQ(parts(*edges().front()).front().number, doc.templates.front().edges.back().nr);
}

TEST_F(EdgeTest, BranchPointsJoinEveryEnteringWithEveryLeavingInstance)
{
    loadModel("int n; chan c;\n"
              "process P() { state a, z; branchpoint bp; init a;\n"
              "  trans a -> bp { select i : int[0,1]; assign n = i; },\n"
              "        bp -> z { sync c!; assign n = n + 1; probability 1; },\n"
              "        bp -> a { probability 2; }; }\n"
              "system P;");
    compileTwice();
    const auto& documentEdges = doc.templates.front().edges;
    const auto entering = static_cast<uint32_t>(documentEdges[0].nr);
    const auto toZ = static_cast<uint32_t>(documentEdges[1].nr);
    const auto toA = static_cast<uint32_t>(documentEdges[2].nr);
    ASSERT_EQ(edges().size(), 4U);
    const std::vector<std::pair<int32_t, uint32_t>> expected{{0, toZ}, {0, toA}, {1, toZ}, {1, toA}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Edge& edge = *edges()[k];
        const std::vector<Edge::Part> list = parts(edge);
        ASSERT_EQ(list.size(), 2U);
        // The entering edge comes first.
        EXPECT_EQ(list[0].number, entering);
        EXPECT_EQ(list[0].selectValues, (std::vector<int32_t>{expected[k].first}));
        EXPECT_EQ(list[1].number, expected[k].second);
        EXPECT_TRUE(list[1].selectValues.empty());
        EXPECT_EQ(edge.branchKey, static_cast<int32_t>(entering) + 1);
    }
    // The leaving edge's synchronisation, probability and target; both updates, the entering one first.
    const Edge& first = *edges()[0];
    EXPECT_EQ(first.syncCodes, (IndexRanges{{1, 1}}));
    EXPECT_EQ(first.target->name, "z");
    EXPECT_EQ(first.probability->evaluate(globalEvaluationContext), 1);
    EXPECT_EQ(edges()[1]->probability->evaluate(globalEvaluationContext), 2);
    EXPECT_EQ(first.assignSource.getKind(), QORL::COMMA);
    EXPECT_TRUE(errors().empty());
}

TEST_F(EdgeTest, SynchronisationsOutOfBranchPointsAreModelErrors)
{
    loadModel("chan c, d;\n"
              "process P() { state a; branchpoint bp; init a;\n"
              "  trans a -> bp { sync d!; }, bp -> a { sync c?; probability 1; }; }\n"
              "system P;");
    compileTwice();
    // Recorded once over both compilations; the edge is built all the same.
    EXPECT_EQ(errors(), (std::vector<std::string>{"$Branch_out_synchronization_is_not_allowed",
                                                  "$Receiving_synchronization_is_not_allowed"}));
    ASSERT_EQ(edges().size(), 1U);
    EXPECT_EQ(edges().front()->syncCodes, (IndexRanges{{2, 2}}));
}

// A weight known when the model is compiled that is negative would count as 0 in every run;
// it is a model error at its label, once for each label that has one (an instance of a select
// too). A weight that depends on the state is left to the runs.
TEST_F(EdgeTest, NegativeBranchWeightsKnownAtCompileTimeAreModelErrors)
{
    loadModel("int n; const int W = -2;\n"
              "process P() { state a, z; branchpoint bp; init a;\n"
              "  trans a -> bp { }, bp -> a { probability 3; }, bp -> z { probability W; },\n"
              "        bp -> z { select i : int[0,2]; probability i - 1; }, bp -> a { probability n - 1; }; }\n"
              "system P;");
    compileTwice();
    EXPECT_EQ(errors(), (std::vector<std::string>{"A branch weight must not be negative",
                                                  "A branch weight must not be negative"}));
    // The edges are built all the same: one per leaving instance.
    EXPECT_EQ(edges().size(), 6U);
}

TEST_F(EdgeTest, GuardsKeepTheirClockConjunctsInConstraintForm)
{
    loadModel("clock x; int n;\n"
              "process P() { state a; init a;\n"
              "  trans a -> a { guard x < 1 && n > 0; }, a -> a { guard x < 1 || n > 0; }, a -> a { guard n > 0; }; }\n"
              "system P;");
    compileTwice();
    ASSERT_EQ(edges().size(), 3U);
    const Edge& conjunction = *edges()[0];
    EXPECT_NE(std::dynamic_pointer_cast<ClockExpr>(conjunction.constraintGuard), nullptr);
    EXPECT_EQ(conjunction.guardSource.toString(), "x < 1 && n > 0");
    // The disjunction is no conjunction of clock constraints: recorded, and built.
    const auto& documentEdges = doc.templates.front().edges;
    ASSERT_EQ(doc.errors.size(), 1U);
    EXPECT_EQ(doc.errors.front().message, "$Non_convex_clock_guard");
    EXPECT_EQ(doc.errors.front().position, documentEdges[1].guard.getPosition());
    EXPECT_NE(edges()[1]->guard, nullptr);
    // Without clocks the constraint form is true.
    EXPECT_EQ(edges()[2]->constraintGuard->evaluate(globalEvaluationContext), 1);
}

TEST_F(EdgeTest, GuardsAndInvariantsOfConstantClockConstraintsArePrecompiled)
{
    // Clocks as array elements of a process parameter and bounds from constants fold to
    // constants; a bound read from a variable or a disjunction keeps the evaluated path.
    loadModel("const int N = 2; typedef int[0,N-1] id_t; clock c[N]; int v;\n"
              "process P(const id_t pid) { clock x; state a { x <= 3 }, b { x <= v }, d { x <= N && c[pid] < 4 };\n"
              "  init a;\n"
              "  trans a -> a { guard x >= 2 && c[pid] < 5 && v == 0; }, a -> a { guard v == 0; },\n"
              "        a -> a { guard x <= v; }, a -> a { guard x < 1 || v > 0; }; }\n"
              "system P;");
    const std::shared_ptr<System> system = compileTwice();
    const Process& second = *system->layout().processes[1];
    const auto clock = [&](const std::string& name) {
        std::string names;
        for (const ClockVariable* candidate : system->layout().clocks) {
            if (candidate->getName() == name) {
                return static_cast<uint32_t>(candidate->number);
            }
            names += " " + candidate->getName();
        }
        ADD_FAILURE() << name << " not among" << names;
        return 0U;
    };
    const uint32_t x = clock("P(1).x");
    const uint32_t c1 = clock("c[1]");
    const auto raws = [](const PlainConstraints& plain) {
        std::vector<std::tuple<uint32_t, uint32_t, int32_t>> list;
        for (const dbm::clock_constraint_t& c : plain.constraints) {
            list.emplace_back(c.i, c.j, c.value);
        }
        return list;
    };
    using Raws = std::vector<std::tuple<uint32_t, uint32_t, int32_t>>;
    ASSERT_EQ(second.pendingEdges.size(), 4U);
    EXPECT_TRUE(second.pendingEdges[0]->plainGuard.plain);
    EXPECT_EQ(raws(second.pendingEdges[0]->plainGuard), (Raws{{0, x, dbm::boundLE(-2)}, {c1, 0, dbm::boundLS(5)}}));
    EXPECT_TRUE(second.pendingEdges[1]->plainGuard.plain) << "no clock: nothing to apply";
    EXPECT_TRUE(second.pendingEdges[1]->plainGuard.constraints.empty());
    EXPECT_FALSE(second.pendingEdges[2]->plainGuard.plain);
    EXPECT_FALSE(second.pendingEdges[3]->plainGuard.plain);
    ASSERT_EQ(second.locations.size(), 3U);
    EXPECT_EQ(raws(second.locations[0]->plainInvariant()), (Raws{{x, 0, dbm::boundLE(3)}}));
    EXPECT_FALSE(second.locations[1]->plainInvariant().plain);
    EXPECT_TRUE(second.locations[2]->plainInvariant().plain);
    EXPECT_EQ(raws(second.locations[2]->plainInvariant()), (Raws{{x, 0, dbm::boundLE(2)}, {c1, 0, dbm::boundLS(4)}}));
}

TEST_F(EdgeTest, ChannelCodesCoverEveryChannelTheExpressionMayName)
{
    loadModel("chan a, b, d; chan c[3];\n"
              "process P() { state s; init s;\n"
              "  trans s -> s { select i : int[0,2]; sync c[i]?; }, s -> s { select i : int[0,2]; sync c[i]!; },\n"
              "        s -> s {}; }\n"
              "system P;");
    compileTwice();
    ASSERT_EQ(edges().size(), 7U);
    // One edge per select value, each naming one channel; the analysis bounds it by the value.
    EXPECT_EQ(edges()[0]->syncCodes, (IndexRanges{{-4, -4}}));
    EXPECT_EQ(edges()[2]->syncCodes, (IndexRanges{{-6, -6}}));
    EXPECT_EQ(edges()[5]->syncCodes, (IndexRanges{{6, 6}}));
    EXPECT_EQ(edges()[2]->sync->evaluate(globalEvaluationContext), -6);
    // Without synchronisation: 0, no codes, the constant as its text.
    const Edge& silent = *edges()[6];
    EXPECT_TRUE(silent.syncCodes.empty());
    EXPECT_EQ(silent.sync->evaluate(globalEvaluationContext), 0);
    EXPECT_EQ(silent.syncSource.getKind(), QORL::CONSTANT);

    // Over a range of cells the set spans every channel.
    const Symbol& channels = global("c");
    const int32_t first = channels.getAbsoluteOffset();
    EXPECT_EQ(compiler->collectChannels({{first, first + 2}}, true), (IndexRanges{{-6, -4}}));
    EXPECT_EQ(compiler->collectChannels({{first, first + 2}}, false), (IndexRanges{{4, 6}}));
}

TEST_F(EdgeTest, ChannelCodesOfAVariableIndexSpanItsRange)
{
    loadModel("chan a, b, d; chan c[3]; int[0,2] i;\n"
              "process P() { state s; init s; trans s -> s { sync c[i]?; }, s -> s { sync c[i]!; }; }\n"
              "system P;");
    compileTwice();
    ASSERT_EQ(edges().size(), 2U);
    EXPECT_EQ(edges()[0]->syncCodes, (IndexRanges{{-6, -4}}));
    EXPECT_EQ(edges()[1]->syncCodes, (IndexRanges{{4, 6}}));
}

TEST_F(EdgeTest, ActionLabelsAreNumberedInOrderOfFirstUse)
{
    loadModel("process P() { state s; init s; trans s -> s {}, s -> s {}, s -> s {}, s -> s {}; } system P;");
    const char* const labels[] = {"a", "b", "a", ""};
    size_t k = 0;
    for (QORL::edge_t& edge : doc.templates.front().edges) {
        edge.actionName = labels[k++];
    }
    const std::shared_ptr<System> system = compileTwice();
    std::vector<int32_t> numbers;
    for (const std::shared_ptr<Edge>& edge : edges()) {
        numbers.push_back(edge->actionNumber);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 0, -2}));
    // The second compilation finds the labels numbered: the count stays the labels' plus one.
    EXPECT_EQ(system->layout().actionCount, 3);
    EXPECT_EQ(system->layout().actionNames, (std::vector<std::string>{"a", "b"}));
}

TEST_F(EdgeTest, SkipActionsAreNumberedAndMarked)
{
    loadModel("process P() { state s; init s; trans s -> s {}, s -> s {}, s -> s {}; } system P;");
    const char* const labels[] = {"SKIP", "a", "SKIP"};
    size_t k = 0;
    for (QORL::edge_t& edge : doc.templates.front().edges) {
        edge.actionName = labels[k++];
    }
    compileTwice();
    std::vector<std::pair<int32_t, bool>> actions;
    for (const std::shared_ptr<Edge>& edge : edges()) {
        actions.emplace_back(edge->actionNumber, edge->skipAction);
    }
    EXPECT_EQ(actions, (std::vector<std::pair<int32_t, bool>>{{0, true}, {1, false}, {0, true}}));
}

}  // namespace
