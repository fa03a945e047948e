// The sweep-line passed/waiting lists over one progress measure, the state's integer: buckets
// by progress, transient states deleted once the sweep line passes their bucket, states
// behind the sweep line kept persistent and taken in a later pass; and ProgressExpression.
#include "storage/sweep_line_passed_waiting_list.h"

#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "pipeline/keys.h"
#include "storage/progress_expression.h"
#include "storage/tests/list_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

using storage_testing::between;

// The state's first integer.
class FirstInteger : public TrivialExpression
{
public:
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return context.getSymbolicState()->intValues[0]; }
    std::ostream& print(std::ostream& os) const override { return os << "v0"; }
};

int32_t negatedValue(const SymbolicState& state)
{
    return -state.intValues[0];
}

class SweepLineTest : public ::testing::TestWithParam<bool>, public storage_testing::ListFixture
{
protected:
    std::unique_ptr<storage::CSSSweepLinePassedWaitingList> list;

    explicit SweepLineTest(bool hull = false) : ListFixture(GetParam())
    {
        system->compilerLayout().progressMeasures.emplace_back(nullptr, std::make_shared<FirstInteger>());
        if (hull) {
            list = storage::CHSweepLinePassedWaitingList::create();
        } else {
            list = storage::CSSSweepLinePassedWaitingList::create();
        }
        configure(*list);
    }

    bool put(SymbolicState* s)
    {
        pipeline::Successor x;
        x.state = s;
        return list->put(&x);
    }

    // A search from value `from` in which value v leads to the values successors(v), all
    // over one zone; answers the values in the order taken.
    std::vector<int32_t> search(int32_t from, const std::function<std::vector<int32_t>(int32_t)>& successors)
    {
        std::vector<int32_t> taken;
        put(state(from, {between(0, 1)}));
        SymbolicState* s = nullptr;
        while (takeAndRelease(*list, false, &s)) {
            const int32_t v = s->intValues[0];
            s->release();
            taken.push_back(v);
            for (const int32_t w : successors(v)) put(state(w, {between(0, 1)}));
        }
        return taken;
    }
};

TEST_P(SweepLineTest, ANeverDecreasingMeasureLeavesNothingBehind)
{
    const auto taken =
        search(0, [](int32_t v) { return v < 5 ? std::vector<int32_t>{v + 1} : std::vector<int32_t>{}; });
    EXPECT_EQ(taken, (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << "every bucket visited once";
    EXPECT_EQ(list->entryCount(), 0u);
    EXPECT_EQ(list->bucketCount(), 1u) << "only the first bucket";
    EXPECT_EQ(css->size(), 0u);
}

TEST_P(SweepLineTest, ARegressStateIsKeptAndTakenInTheSecondPass)
{
    // 0 -> 1 -> 2 -> 0: the last step regresses.
    const auto taken = search(0, [](int32_t v) { return std::vector<int32_t>{(v + 1) % 3}; });
    // The regress successor 0 lands behind the sweep line, persistent; the first pass ends
    // at 2, the second takes it; its own cycle then ends on it, covered.
    EXPECT_EQ(taken, (std::vector<int32_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(list->entryCount(), 1u) << "the persistent state survives the sweeps";
    EXPECT_EQ(list->bucketCount(), 2u) << "the first bucket and the persistent state's";
    EXPECT_EQ(list->size(), 0);
    EXPECT_EQ(list->getTelemetry(1), 1);
    EXPECT_EQ(list->getTelemetry(2), 0);
}

TEST_P(SweepLineTest, TakeOnEmptyBucketsAnswersFalse)
{
    pipeline::SymbolicStateReference* ref = nullptr;
    EXPECT_FALSE(list->take(ref));
    EXPECT_FALSE(list->take(ref));
    EXPECT_EQ(list->bucketCount(), 1u);
    try {
        list->getTelemetry(3);
        FAIL() << "id 3 answered";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unknown statistics ID");
    }
}

TEST_P(SweepLineTest, CoveredSuccessorsAreRefusedAndCoveringOnesTakeOverPersistence)
{
    ASSERT_TRUE(put(state(3, {between(0, 1)}, 11)));
    // Covered within the bucket: refused and released.
    SymbolicState* covered = state(3, {between(1, 1)});
    const size_t pooledBefore = pooled();
    EXPECT_FALSE(put(covered));
    EXPECT_EQ(pooled(), pooledBefore + 1);
    // Another progress value is another bucket: never compared.
    EXPECT_TRUE(put(state(4, {between(1, 1)})));
    EXPECT_EQ(list->size(), 2);

    // Move the sweep line to 4, then regress to 3: persistent.
    SymbolicState* s = nullptr;
    ASSERT_TRUE(takeAndRelease(*list, false, &s));
    EXPECT_EQ(s->traceIndex, 11);
    s->release();
    ASSERT_TRUE(takeAndRelease(*list, false));
    ASSERT_TRUE(put(state(3, {between(5, 6)})));
    EXPECT_EQ(list->entryCount(), 2u) << "the 4 passed, the persistent 3";
    // A successor covering the persistent entry replaces it and stays persistent: the sweep
    // past its bucket keeps it.
    ASSERT_TRUE(put(state(3, {between(5, 9)})));
    EXPECT_EQ(list->entryCount(), 2u);
    ASSERT_TRUE(takeAndRelease(*list, false, &s));
    EXPECT_EQ(s->intValues[0], 3);
    EXPECT_TRUE(s->zone.relation(dbm::fed_t(between(5, 9))) == dbm::relation_equal);
    s->release();
    EXPECT_FALSE(takeAndRelease(*list, false));
    EXPECT_EQ(list->entryCount(), 1u) << "the persistent 3 survives, the transient 4 went";
}

TEST_P(SweepLineTest, AnActiveCostBoundPrunesLaterSuccessors)
{
    pipeline::send(*list, pipeline::key::PRUNING, &negatedValue);
    ASSERT_TRUE(put(state(1, {between(0, 1)})));
    const int32_t bound = -5;
    pipeline::send(*list, pipeline::key::MINCOST, &bound);
    EXPECT_FALSE(put(state(5, {between(0, 1)}))) << "cost -5 is at the bound";
    EXPECT_TRUE(put(state(6, {between(0, 1)})));
    list->clear();
    EXPECT_TRUE(put(state(5, {between(0, 1)}))) << "clear drops the bound";
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, SweepLineTest, ::testing::Bool());

class HullSweepLineTest : public SweepLineTest
{
protected:
    HullSweepLineTest() : SweepLineTest(true) {}
};

TEST_P(HullSweepLineTest, ZonesOfAStateAndItsOverlapsBecomeOneHull)
{
    ASSERT_TRUE(put(state(2, {between(0, 1), between(3, 4)})));
    EXPECT_EQ(list->size(), 1);
    ASSERT_TRUE(put(state(2, {between(6, 7)})));
    EXPECT_EQ(list->entryCount(), 1u) << "joined with the stored hull";
    EXPECT_FALSE(put(state(2, {between(5, 5)})));
    SymbolicState* s = nullptr;
    ASSERT_TRUE(takeAndRelease(*list, false, &s));
    EXPECT_TRUE(s->zone.relation(dbm::fed_t(between(0, 7))) == dbm::relation_equal);
    s->release();
    EXPECT_FALSE(takeAndRelease(*list, false));
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, HullSweepLineTest, ::testing::Bool());

TEST_P(SweepLineTest, AGuardedMeasureIsMinusInfinityWhereTheGuardFails)
{
    auto measure = std::make_shared<FirstInteger>();
    storage::ProgressExpression open(std::make_shared<Constant>(1), measure);
    storage::ProgressExpression closed(std::make_shared<Constant>(0), measure);
    SymbolicState* s = state(7, {between(0, 1)});
    SymbolicEvalContext context(s);
    EXPECT_EQ(open.evaluate(context), 7);
    EXPECT_EQ(closed.evaluate(context), -1073741823);
    s->release();
    std::ostringstream text;
    open.print(text);
    EXPECT_EQ(text.str(), "Progress(1, v0)");
    EXPECT_TRUE(open.trivial);
    EXPECT_FALSE(open.clockConstraint);
}

}  // namespace
