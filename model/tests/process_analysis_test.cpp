// The per-process analysis of what locations and edges read and write (process-local
// locations, non-local updates, clock sets) and the location-dependent extrapolation
// bounds propagated backwards along the edges.
#include "clock_testing.h"
#include "edge_testing.h"
#include "system_fixture.h"

#include "model/read_write_visitor.h"
#include "model/system.h"

#include <gtest/gtest.h>

namespace {

using Ranges = ExpressionAnalyser::indexrange_t;
using model_testing::constant;
using model_testing::makeEdge;

// Stands for a compiled update: reports the variable and clock indices it writes (every
// run, so its clocks are reset for certain) and the clocks it reads.
class WritesExpression : public TrivialExpression
{
public:
    Ranges variables;
    Ranges clocks;
    Ranges clocksRead;

    WritesExpression(Ranges variables, Ranges clocks, Ranges clocksRead = {})
        : variables(std::move(variables)), clocks(std::move(clocks)), clocksRead(std::move(clocksRead))
    {
    }

    void accept(ExpressionVisitor& visitor) override
    {
        if (auto* rw = dynamic_cast<ReadWriteVisitor*>(&visitor)) {
            uniteRanges(rw->variablesWritten, variables);
            uniteRanges(rw->clocksWritten, clocks);
            uniteRanges(rw->clocksReset, clocks);
            uniteRanges(rw->clocksRead, clocksRead);
        }
    }
    int32_t evaluate(EvaluationContext&) override { return 1; }
    std::ostream& print(std::ostream& os) const override { return os << "writes"; }
};

// Clocks #t(0) (0), x (1), y (2); a global int g (3) and P's own int n (4); process P with
// `count` locations l0.. (l0 initial), x and n its own.
class ProcessAnalysisTest : public ::testing::Test
{
protected:
    void build(int count)
    {
        system->setClockLimit(0);
        system->makeClockVariable("#t(0)", false, false, 0.0);
        system->makeClockVariable("x", false, false, 0.0);
        system->makeClockVariable("y", false, false, 0.0);
        g = system->makeStateVariable("g", 0, 10, 0, false);
        n = system->makeStateVariable("n", 0, 10, 0, false);
        system->reserveLocations(static_cast<uint64_t>(count));
        process = std::make_shared<Process>("P", "T", static_cast<size_t>(count));
        system->addProcess(process, false);
        for (int i = 0; i < count; ++i) {
            model_testing::addLocation(*system, *process, i, ("l" + std::to_string(i)).c_str());
        }
        process->initialLocation = process->locations[0];
        process->localVariables = Ranges{{n->index, n->index}};
        process->localClocks = Ranges{{1, 1}};
    }

    Location* at(int i) { return process->locations[static_cast<size_t>(i)]; }

    std::shared_ptr<Edge> edge(int from, int to, std::shared_ptr<Expression> guard = nullptr)
    {
        auto e = makeEdge(at(from), at(to), 0, std::move(guard));
        pending.push_back(e);
        return e;
    }

    void analyse()
    {
        process->setEdges(std::move(pending));
        pending.clear();
        process->analyseReadWrite(*system, false);
    }

    // clock <= bound (clock number and variable index coincide here).
    static std::shared_ptr<ClockExpr> upperBound(int32_t clock, int32_t bound)
    {
        return std::make_shared<ClockExpr>(std::vector<ClockConstraint>{
            ClockConstraint(constant(clock), constant(0), constant(bound), false, {{clock, clock}}, {},
                            ClockConstraint::BoundRange{bound, bound}, {{clock, clock}})});
    }

    std::shared_ptr<System> system = std::make_shared<System>();
    std::shared_ptr<Process> process;
    std::shared_ptr<Variable> g;
    std::shared_ptr<Variable> n;
    std::vector<std::shared_ptr<Edge>> pending;
};

TEST_F(ProcessAnalysisTest, ProcessLocalLocationsAndUpdates)
{
    build(4);
    at(1)->addRate(constant(1), constant(2));
    at(2)->setInvariant(upperBound(2, 4), QORL::expression_t());
    at(3)->setInvariant(upperBound(1, 4), QORL::expression_t());
    auto global = edge(0, 1);
    global->setAssign(std::make_shared<WritesExpression>(Ranges{{g->index, g->index}}, Ranges{}), QORL::expression_t());
    auto own = edge(3, 0, upperBound(1, 3));
    own->setAssign(std::make_shared<WritesExpression>(Ranges{{n->index, n->index}}, Ranges{{1, 1}}),
                   QORL::expression_t());
    auto foreign = edge(0, 2, upperBound(2, 1));
    analyse();

    EXPECT_FALSE(at(1)->processLocal) << "a rate";
    EXPECT_FALSE(at(2)->processLocal) << "an invariant on a clock of another process";
    EXPECT_TRUE(at(3)->processLocal);
    EXPECT_EQ(at(3)->invariantClocks, (Ranges{{1, 1}}));
    EXPECT_FALSE(at(0)->processLocal) << "an edge guard on a clock of another process";

    EXPECT_TRUE(global->nonLocalUpdate);
    EXPECT_FALSE(own->nonLocalUpdate);
    EXPECT_EQ(own->guardClocks, (Ranges{{1, 1}}));
    EXPECT_EQ(foreign->guardClocks, (Ranges{{2, 2}}));
    EXPECT_TRUE(global->guardClocks.empty());
}

TEST_F(ProcessAnalysisTest, ClockDependentRates)
{
    build(1);
    at(0)->addRate(constant(2), upperBound(1, 1));
    at(0)->addRate(constant(1), constant(3));
    analyse();
    EXPECT_EQ(at(0)->clockDependentRates, (Ranges{{2, 2}}));
}

TEST_F(ProcessAnalysisTest, UpperBoundsFlowBackUnlessReset)
{
    // l0 -> l1 -> l2 -> l3, listed so that one pass cannot carry l3's bound to l0; l4 -> l3
    // resets y.
    build(5);
    at(3)->setInvariant(upperBound(2, 6), QORL::expression_t());
    edge(0, 1);
    edge(1, 2);
    edge(2, 3);
    auto reset = edge(4, 3);
    reset->setAssign(std::make_shared<WritesExpression>(Ranges{}, Ranges{{2, 2}}), QORL::expression_t());
    analyse();

    ExtrapolationInfo global;
    global.updateUpper(1, 10);
    process->computeLocationBounds(*system, global);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(i)->extrapolation.upper, (std::map<uint32_t, int32_t>{{0, 0}, {1, 10}, {2, 6}}));
    }
    EXPECT_EQ(at(4)->extrapolation.upper, (std::map<uint32_t, int32_t>{{0, 0}, {1, 10}}));
}

TEST_F(ProcessAnalysisTest, CopiedClockTakesOverTheBoundOfItsCopy)
{
    // l0 -> l1 does y := x; l1 needs y <= 6, so l0 needs x up to 6 but nothing of y.
    build(2);
    at(1)->setInvariant(upperBound(2, 6), QORL::expression_t());
    auto copy = edge(0, 1);
    copy->setAssign(std::make_shared<WritesExpression>(Ranges{}, Ranges{{2, 2}}, Ranges{{1, 1}}), QORL::expression_t());
    analyse();
    system->compilerFeatures().copiesClocks = true;
    process->computeLocationBounds(*system, ExtrapolationInfo());
    EXPECT_EQ(at(0)->extrapolation.upper, (std::map<uint32_t, int32_t>{{0, 0}, {1, 6}}));
}

}  // namespace
