// What expressions read and write: clock and variable classification, the stop-at-first
// mode of usesClocks, double clock comparisons, location tests and their processes.
#include "clock_testing.h"
#include "system_fixture.h"

#include "model/clock_expressions.h"
#include "model/clock_value_expressions.h"
#include "model/increment_variable.h"
#include "model/read_write_visitor.h"

#include <gtest/gtest.h>

namespace {

using Ranges = ExpressionAnalyser::indexrange_t;
using model_testing::constant;

struct ReadWriteTest : ::testing::Test
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    ReadWriteVisitor visitor{*h.system};

    std::shared_ptr<Variable> variableAt(int32_t index) { return h.system->sharedVariableAt(index); }
    Ranges single(int32_t i) { return Ranges{{i, i}}; }
    // x - #t(0) <= v, reading x and v.
    std::shared_ptr<ClockExpr> clockVersusV()
    {
        const int32_t x = h.x->index;
        return std::make_shared<ClockExpr>(std::vector<ClockConstraint>{
            ClockConstraint(constant(2), constant(0), variableAt(h.v->index), false, {{2, 2}}, {{0, 0}},
                            ClockConstraint::BoundRange{0, 10}, Ranges{{x, x}, {h.v->index, h.v->index}})});
    }
    // x - #t(0) <= v as a double comparison.
    std::shared_ptr<DoubleClockExpr> doubleVersusV(std::shared_ptr<Expression> left)
    {
        return std::make_shared<DoubleClockExpr>(std::move(left), constant(0), variableAt(h.v->index), false, false);
    }
};

TEST_F(ReadWriteTest, UsesClocksOnConstantAndClockGuard)
{
    EXPECT_FALSE(visitor.usesClocks(*constant(4)));
    EXPECT_TRUE(visitor.usesClocks(*clockVersusV()));
    EXPECT_EQ(visitor.clocksRead, single(h.x->index));
    EXPECT_EQ(visitor.variablesRead, single(h.v->index));
    EXPECT_TRUE(visitor.variablesWritten.empty());
}

TEST_F(ReadWriteTest, DoubleClockComparisonStopsOnlyInStopAtFirstMode)
{
    // Stop-at-first: the clock is found first, the bound v is not visited.
    EXPECT_TRUE(visitor.usesClocks(*doubleVersusV(constant(2))));
    EXPECT_TRUE(visitor.variablesRead.empty());
    // The flag stays for direct visits after usesClocks.
    doubleVersusV(constant(2))->accept(visitor);
    EXPECT_TRUE(visitor.variablesRead.empty());

    const Ranges clocks = visitor.collectClocks(*doubleVersusV(constant(2)));
    EXPECT_EQ(clocks, single(h.x->index));
    EXPECT_EQ(visitor.variablesRead, single(h.v->index));
}

// A side given by an index that may vary may name every clock the index reaches: all of
// them are read, also by the negated comparison; the bound is visited as well.
TEST_F(ReadWriteTest, IndexedClocksContributeEveryClockTheyMayName)
{
    auto indexed = std::make_shared<Product>(constant(1), variableAt(h.v->index));
    std::shared_ptr<DoubleClockExpr> compared = doubleVersusV(indexed);
    EXPECT_FALSE(visitor.usesClocks(*compared));
    EXPECT_EQ(visitor.variablesRead, single(h.v->index));
    compared->sideClocks = single(h.x->index);
    EXPECT_TRUE(visitor.usesClocks(*compared));
    EXPECT_EQ(visitor.collectClocks(*compared), single(h.x->index));
    EXPECT_EQ(visitor.variablesRead, single(h.v->index));
    EXPECT_EQ(visitor.collectClocks(*negation(compared)), single(h.x->index));
}

TEST_F(ReadWriteTest, AddedIndicesMergeIntoRanges)
{
    // v, b[1], b[0]: indices 3, 5, 4.
    ASSERT_EQ(h.v->index, 3);
    ASSERT_EQ(h.b[1]->index, 5);
    h.v->accept(visitor);
    h.b[1]->accept(visitor);
    h.b[0]->accept(visitor);
    EXPECT_EQ(visitor.variablesRead, (Ranges{{3, 5}}));
}

TEST_F(ReadWriteTest, IncrementedVariableIsReadNotWritten)
{
    IncrementVariable increment(variableAt(h.m->index));
    increment.accept(visitor);
    EXPECT_EQ(visitor.variablesRead, single(h.m->index));
    EXPECT_TRUE(visitor.variablesWritten.empty());
}

// Counts the clock comparisons it meets.
struct CountingVisitor : ReadWriteVisitor
{
    using ReadWriteVisitor::ReadWriteVisitor;
    int comparisons = 0;
    void visitClockExpr(ClockExpr& e) override
    {
        ++comparisons;
        ReadWriteVisitor::visitClockExpr(e);
    }
};

TEST_F(ReadWriteTest, DeepConnectivesVisitEachOperandOnce)
{
    // "c || c && c || ..." 64 connectives deep, as a long disjunction in a query compiles:
    // a visit that went over both operands at every level again would take 2^64 steps.
    std::shared_ptr<Expression> e = clockVersusV();
    for (int k = 0; k < 64; ++k) {
        if (k % 2 == 0) {
            e = std::make_shared<OrExpr>(e, clockVersusV());
        } else {
            e = std::make_shared<AndExpr>(clockVersusV(), e);
        }
    }
    CountingVisitor counting(*h.system);
    const Ranges clocks = counting.collectClocks(*e);
    EXPECT_EQ(counting.comparisons, 65);
    EXPECT_EQ(clocks, single(h.x->index));
    EXPECT_EQ(counting.variablesRead, single(h.v->index));
}

TEST_F(ReadWriteTest, ClockSupVisitsValueAndRecordsItsClocks)
{
    ClockSupExpr sup(variableAt(h.v->index), Ranges{{2, 2}});
    sup.accept(visitor);
    EXPECT_EQ(visitor.clocksRead, single(h.x->index));
    EXPECT_EQ(visitor.variablesRead, single(h.v->index));
}

TEST_F(ReadWriteTest, LocationTestsGiveProcessesComputedOnce)
{
    const Ranges& locationVariables = h.system->layout().locationIndices;
    ASSERT_EQ(locationVariables.size(), 3u);
    const int32_t first = locationVariables.ranges.front().low;
    // The location variables of A (process P) and C (process Q), the second through a
    // clock constraint's read set.
    auto test = std::make_shared<AndExpr>(
        variableAt(first), std::make_shared<ClockExpr>(std::vector<ClockConstraint>{
                               ClockConstraint(constant(2), constant(0), constant(1), false, {{2, 2}}, {{0, 0}},
                                               ClockConstraint::BoundRange{1, 1}, Ranges{{first + 2, first + 2}})}));
    test->accept(visitor);
    EXPECT_EQ(visitor.locations, (Ranges{{static_cast<int32_t>(h.a->id), static_cast<int32_t>(h.a->id)},
                                         {static_cast<int32_t>(h.c->id), static_cast<int32_t>(h.c->id)}}));
    EXPECT_EQ(visitor.getLocationProcesses(), (Ranges{{0, 1}}));

    // Known processes are not recomputed until clear.
    visitor.locations = single(static_cast<int32_t>(h.c->id));
    EXPECT_EQ(visitor.getLocationProcesses(), (Ranges{{0, 1}}));
    visitor.clear();
    variableAt(first + 2)->accept(visitor);
    EXPECT_EQ(visitor.getLocationProcesses(), single(1));
}

// An index that the location set holds for a variable that is not a location variable (a
// process that is gone) tests no location.
TEST_F(ReadWriteTest, ALocationIndexOfAnotherKindTestsNoLocation)
{
    const int32_t v = h.v->index;
    System::insertIndexRange(h.system->compilerLayout().locationIndices, v, v);
    const auto past = static_cast<int32_t>(h.system->layout().variables.size() + 5);
    System::insertIndexRange(h.system->compilerLayout().locationIndices, past, past);
    std::make_shared<ClockExpr>(
        std::vector<ClockConstraint>{ClockConstraint(constant(2), constant(0), constant(1), false, {{2, 2}}, {{0, 0}},
                                                     ClockConstraint::BoundRange{1, 1}, Ranges{{v, v}, {past, past}})})
        ->accept(visitor);
    EXPECT_TRUE(visitor.locations.empty());
    EXPECT_EQ(visitor.variablesRead, single(v));
}

}  // namespace
