// Edge choice after the race: groups of enabled edges drawn uniformly, branch points resolved
// by their weights, receivers joining a sender, and a strategy's branch drawn again among
// the controllable branches. Statistical checks use 10^5 choices with margins of at least
// five standard deviations, so they hold for any seed.
#include "concrete/errors.h"
#include "concrete/tests/generator_fixture.h"
#include "concrete/tests/trace_generator_access.h"
#include "modeldoc/document.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <vector>

using namespace concrete_testing;
using Access = concrete_testing::TraceGeneratorAccess;

namespace {

constexpr int CHOICES = 100000;

class EdgeChoice : public ::testing::Test, protected GeneratorFixture
{
protected:
    // A branch edge P.A -> P.B of branch point 5 with the given weight.
    Edge& branch(std::shared_ptr<Expression> weight, bool controllable = false)
    {
        Edge& e = edge(nullptr, 0, 5);
        e.probability = std::move(weight);
        e.controllable = controllable;
        return e;
    }

    static std::shared_ptr<Expression> intWeight(int32_t w) { return model_testing::constant(w); }
    static std::shared_ptr<Expression> doubleWeight(double w) { return std::make_shared<DoubleConstant>(w); }

    // How often chooseEdge picks each edge over CHOICES choices for P.
    std::map<const Edge*, double> frequencies(TraceGenerator& g)
    {
        const base::EngineLife::Run begun = g.beginRun();
        Access::chosenProcess(g) = 0;
        std::map<const Edge*, double> counts;
        for (int i = 0; i < CHOICES; ++i) {
            counts[g.chooseEdge(state)] += 1.0 / CHOICES;
        }
        return counts;
    }
};

TEST_F(EdgeChoice, EnabledEdgesAreEquallyLikely)
{
    Edge& a = edge(nullptr);
    Edge& b = edge(nullptr);
    Edge& c = edge(nullptr);
    edge(xAtLeast(1));                                 // clock guard false
    edge(nullptr, -1);                                 // receives: never acts alone
    edge(nullptr).guard = model_testing::constant(0);  // integer guard false
    auto g = generator();
    auto f = frequencies(*g);
    EXPECT_EQ(f.size(), 3u);
    for (const Edge* e : {&a, &b, &c}) {
        EXPECT_NEAR(f[e], 1.0 / 3, 0.008);
    }
}

TEST_F(EdgeChoice, BranchPointsAreOneChoiceResolvedByTheirWeights)
{
    struct Case
    {
        const char* name;
        bool ordinaryBeside;
        std::shared_ptr<Expression> first, second;
        double pFirst, pSecond, pOrdinary;
    };
    for (const Case& c : {Case{"weights 1 and 3", false, intWeight(1), intWeight(3), 0.25, 0.75, 0},
                          Case{"beside an ordinary edge", true, intWeight(1), intWeight(3), 0.125, 0.375, 0.5},
                          Case{"double weight 0.5", false, doubleWeight(0.5), intWeight(1), 1.0 / 3, 2.0 / 3, 0},
                          Case{"weight 0 never taken", false, intWeight(0), intWeight(2), 0, 1, 0}}) {
        GeneratorFixture fixture;
        Edge& first = fixture.edge(nullptr, 0, 5);
        first.probability = c.first;
        Edge& second = fixture.edge(nullptr, 0, 5);
        second.probability = c.second;
        // A later edge of the branch point does not test its own clock guard: the first
        // edge's stands for all.
        second.constraintGuard = xAtLeast(1);
        Edge* ordinary = c.ordinaryBeside ? &fixture.edge(nullptr) : nullptr;
        auto g = fixture.generator();
        const base::EngineLife::Run begun = g->beginRun();
        Access::chosenProcess(*g) = 0;
        std::map<const Edge*, double> f;
        for (int i = 0; i < CHOICES; ++i) {
            f[g->chooseEdge(fixture.state)] += 1.0 / CHOICES;
        }
        EXPECT_NEAR(f[&first], c.pFirst, 0.008) << c.name;
        EXPECT_NEAR(f[&second], c.pSecond, 0.008) << c.name;
        if (ordinary != nullptr) {
            EXPECT_NEAR(f[ordinary], c.pOrdinary, 0.008) << c.name;
        }
    }
}

TEST_F(EdgeChoice, WeightsSummingToZeroAreLocatedAtTheLocation)
{
    for (const std::shared_ptr<Expression>& second : {intWeight(0), doubleWeight(-1)}) {
        GeneratorFixture f;
        f.h.a->position = QORL::position_t(70, 72);
        f.edge(nullptr, 0, 5).probability = intWeight(0);
        f.edge(nullptr, 0, 5).probability = second;
        auto g = f.generator();
        const base::EngineLife::Run begun = g->beginRun();
        Access::chosenProcess(*g) = 0;
        try {
            g->chooseEdge(f.state);
            FAIL() << "no error for weights summing to 0";
        } catch (const NonPositiveSumOfWeights& e) {
            EXPECT_STREQ(e.what(), "$Sum_of_branch_weights_must_be_greater_than_0");
            EXPECT_EQ(e.getPosition().start, 70u);
        }
    }
}

TEST_F(EdgeChoice, NoEnabledEdgeIsATimeLockUnlessTheStrategyMovesNow)
{
    Edge& e = edge(xAtLeast(1));
    auto g = generator();
    const base::EngineLife::Run begun = g->beginRun();
    Access::chosenProcess(*g) = 0;
    try {
        g->chooseEdge(state);
        FAIL() << "no time lock";
    } catch (const TimeLockError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Time-lock error:\nin P.A\nState:\n", 0), 0u) << error.what();
    }
    Access::move(*g) = {0.0, &e};
    EXPECT_EQ(g->chooseEdge(state), &e);
    Access::move(*g) = {1.0, &e};
    EXPECT_THROW(g->chooseEdge(state), TimeLockError);
}

TEST_F(EdgeChoice, ReceiversJoinTheSenderInSlotOrder)
{
    // P sends on the broadcast channel go (code 2); Q and R can receive, S cannot.
    Edge& send = edge(nullptr, 2);
    Edge& q = edgeOf(*h.q, h.c, h.c, nullptr, -2);
    Location* r = addProcess("R");
    Edge& rEdge = edgeOf(processOf(r), r, r, nullptr, -2);
    Location* s = addProcess("S");
    edgeOf(processOf(s), s, s, xAtLeast(1), -2);           // clock guard false
    Edge& sOnC = edgeOf(processOf(s), s, s, nullptr, -1);  // another channel
    auto g = generator();
    std::optional<base::EngineLife::Run> begun(g->beginRun());
    const std::vector<Edge*>& list = g->matchReceivers(state, &send);
    EXPECT_EQ(list, (std::vector<Edge*>{&send, &q, &rEdge, nullptr}));

    // The same on the binary channel c: every able receiver joins, whatever the kind. A
    // generator settles the edges it knows when it is made: a new one sees the new edges.
    Edge& sendC = edge(nullptr, 1);
    Edge& qC = edgeOf(*h.q, h.c, h.c, nullptr, -1);
    begun.reset();
    g = generator();
    begun.emplace(g->beginRun());
    const std::vector<Edge*>& binary = g->matchReceivers(state, &sendC);
    EXPECT_EQ(binary, (std::vector<Edge*>{&sendC, &qC, &sOnC, nullptr}));

    // An internal edge stands alone.
    Edge& internal = edge(nullptr);
    EXPECT_EQ(g->matchReceivers(state, &internal), (std::vector<Edge*>{&internal, nullptr}));
}

TEST_F(EdgeChoice, TwoEnabledInputsOfOneProcessAreRefused)
{
    Edge& send = edge(nullptr, 1);
    edgeOf(*h.q, h.c, h.c, nullptr, -1);
    Edge& second = edgeOf(*h.q, h.c, h.c, nullptr, -1);
    QORL::Document doc;
    second.syncSource = QORL::loadExpressionText("1 + 2", doc, true);
    ASSERT_FALSE(second.syncSource.empty());
    auto g = generator();
    const base::EngineLife::Run begun = g->beginRun();
    try {
        g->matchReceivers(state, &send);
        FAIL() << "no error for two inputs";
    } catch (const NonDeterministicInputs& e) {
        EXPECT_STREQ(e.what(), "$Non_deterministic_input_is_not_supported_by_SMC");
        EXPECT_EQ(e.getContext(), "1 + 2");
        EXPECT_EQ(e.getPosition().start, second.syncSource.getPosition().start);
        EXPECT_EQ(e.getPosition().end, second.syncSource.getPosition().end);
    }
}

TEST_F(EdgeChoice, StrategyMoveDrawsTheBranchAgainAmongControllableEdges)
{
    auto g = generator();
    EXPECT_EQ(g->strategyMove(state, 5).edge, nullptr);  // no strategy
    auto strategy = std::make_shared<FakeStrategy>();
    g->attachStrategy(strategy);
    StrategyMove none = g->strategyMove(state, 5);
    EXPECT_EQ(none.edge, nullptr);
    EXPECT_EQ(none.delay, 0.0);

    Edge& ordinary = edge(nullptr);
    strategy->edge = &ordinary;
    strategy->delay = 1.5;
    const StrategyMove plain = g->strategyMove(state, 5);
    EXPECT_EQ(plain.edge, &ordinary);
    EXPECT_EQ(plain.delay, 1.5);
    EXPECT_EQ(strategy->lastBound, 5.0);

    Edge& light = branch(intWeight(1), true);
    Edge& heavy = branch(doubleWeight(3), true);
    branch(intWeight(100), false);  // not the strategy's to take
    branch(intWeight(0), true);     // weight 0: left out
    strategy->edge = &light;
    std::map<const Edge*, double> f;
    for (int i = 0; i < CHOICES; ++i) {
        const StrategyMove m = g->strategyMove(state, 5);
        ASSERT_EQ(m.delay, 1.5);
        f[m.edge] += 1.0 / CHOICES;
    }
    EXPECT_EQ(f.size(), 2u);
    EXPECT_NEAR(f[&light], 0.25, 0.007);
    EXPECT_NEAR(f[&heavy], 0.75, 0.007);
}

TEST_F(EdgeChoice, AStrategysBranchPointWithoutPositiveWeightIsRefused)
{
    h.a->position = QORL::position_t(80, 81);
    Edge& zero = branch(intWeight(0), true);
    auto strategy = std::make_shared<FakeStrategy>();
    strategy->edge = &zero;
    auto g = generator();
    g->attachStrategy(strategy);
    try {
        g->strategyMove(state, std::numeric_limits<double>::infinity());
        FAIL() << "no error for a zero weight";
    } catch (const NonPositiveSumOfWeights& e) {
        EXPECT_EQ(e.getPosition().start, 80u);
    }
}

}  // namespace
