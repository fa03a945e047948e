// Stepping back through a transition: resets undone last first, then the recorded guard
// and invariant constraints; the state itself stays unchanged, also with simultaneous
// updates.
#include "model/symbolic_state.h"

#include "model/clock_expressions.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "model/transition.h"

#include <gtest/gtest.h>

using namespace model_testing;

namespace {

class StepBackTest : public ::testing::TestWithParam<bool>
{
protected:
    SymbolicFixture f;
    static constexpr uint32_t X = SymbolicFixture::X;
    static constexpr uint32_t Y = SymbolicFixture::Y;
    std::shared_ptr<Edge> edge = makeEdge(f.h.a, f.h.bLocation, 0);
    Edge* edges[2] = {edge.get(), nullptr};

    void SetUp() override { f.system().setSimultaneousUpdates(GetParam()); }

    // Steps back from federation through the edge with the given update (none when null).
    dbm::fed_t stepBack(dbm::fed_t federation, std::shared_ptr<Expression> update = nullptr,
                        Expression* extra = nullptr)
    {
        edge->setAssign(std::move(update), QORL::expression_t());
        StateHandle state(f.state(fedOf(4, {le(X, 0, 100)})));
        const dbm::fed_t before = state->zone;
        state->intValues[0] = 3;
        state->stepBack(Transition(edges), federation, extra);
        EXPECT_TRUE(state->zone.sameAs(before));
        EXPECT_EQ(state->intValues[0], 3);
        return federation;
    }
};

TEST_P(StepBackTest, ResetToAValueFreesTheClock)
{
    const dbm::fed_t result = stepBack(fedOf(4, {le(X, 0, 0), le(0, X, 0), le(Y, 0, 5), le(0, Y, -5)}),
                                       std::make_shared<ResetExpression>(X, 0));
    EXPECT_EQ(result.relation(fedOf(4, {le(Y, 0, 5), le(0, Y, -5)})), dbm::relation_equal);
}

TEST_P(StepBackTest, GuardAndInvariantsRestrictThePredecessors)
{
    edge->setGuard(constant(1), clockExpr({term(0, X, -3, false)}), QORL::expression_t());
    f.h.a->setInvariant(clockExpr({term(X, 0, 8, false)}), QORL::expression_t());
    const auto extra = clockExpr({term(Y, 0, 9, true)});
    const dbm::fed_t result = stepBack(fedOf(4, {le(X, 0, 0), le(0, X, 0), le(Y, 0, 5), le(0, Y, -5)}),
                                       std::make_shared<ResetExpression>(X, 0), extra.get());
    EXPECT_EQ(result.relation(fedOf(4, {le(Y, 0, 5), le(0, Y, -5), le(0, X, -3), le(X, 0, 8)})), dbm::relation_equal);
}

// A broadcast piece that leaves out a receiver with the guard 1 <= x <= 2 holds where
// x < 1 || x > 2: recorded as constraints, the two sides would make an empty conjunction.
// The condition is judged on the valuations before the reset of y.
TEST_P(StepBackTest, AnExtraDisjunctionKeepsBothSides)
{
    const auto extra = std::make_shared<OrExpr>(clockExpr({term(X, 0, 1, true)}), clockExpr({term(0, X, -2, true)}));
    const dbm::fed_t result =
        stepBack(fedOf(4, {le(Y, 0, 0), le(0, Y, 0)}), std::make_shared<ResetExpression>(Y, 0), extra.get());
    dbm::fed_t expected = fedOf(4, {lt(X, 0, 1)});
    expected.addFed(fedOf(4, {lt(0, X, -2)}));
    EXPECT_EQ(result.exactRelation(expected), dbm::relation_equal);
}

TEST_P(StepBackTest, CopyingAClockRestrictsToEqualityFirst)
{
    // After y := x, y <= 3 held; before it, x <= 3 did and y was anything.
    const dbm::fed_t result = stepBack(fedOf(4, {le(Y, 0, 3)}), std::make_shared<ResetExpression>(Y, 0, X));
    EXPECT_EQ(result.relation(fedOf(4, {le(X, 0, 3)})), dbm::relation_equal);
}

TEST_P(StepBackTest, CopyingAClockOntoItselfKeepsItsBounds)
{
    // x := x changes nothing: the predecessors are the successors, x >= 3 included (freeing x
    // let a strategy move where x < 3 into an invariant x >= 3). After it, a reset of y and a
    // copy of x are undone as usual.
    const dbm::fed_t after = fedOf(4, {le(0, X, -3), le(X, 0, 7), le(Y, X, 0), le(X, Y, 0)});
    const std::shared_ptr<Expression> self = std::make_shared<ResetExpression>(X, 0, X);
    EXPECT_EQ(stepBack(after, self).exactRelation(after), dbm::relation_equal);
    const auto selfThenCopy = std::make_shared<CommaExpression>(self, std::make_shared<ResetExpression>(Y, 0, X));
    EXPECT_EQ(stepBack(after, selfThenCopy).exactRelation(fedOf(4, {le(0, X, -3), le(X, 0, 7)})), dbm::relation_equal);
    const auto resetThenSelf = std::make_shared<CommaExpression>(std::make_shared<ResetExpression>(X, 0), self);
    EXPECT_EQ(stepBack(fedOf(4, {le(X, 0, 0), le(0, X, 0)}), resetThenSelf).exactRelation(fedOf(4, {})),
              dbm::relation_equal);
    EXPECT_TRUE(stepBack(after, resetThenSelf).isEmpty());
}

TEST_P(StepBackTest, ResetsAreUndoneLastFirst)
{
    // x := 2; y := x leaves x == y == 2; undoing y := x first, then x := 2, frees both.
    auto update = std::make_shared<CommaExpression>(std::make_shared<ResetExpression>(X, 2),
                                                    std::make_shared<ResetExpression>(Y, 0, X));
    const dbm::fed_t after = fedOf(4, {le(X, 0, 2), le(0, X, -2), le(Y, 0, 2), le(0, Y, -2)});
    EXPECT_EQ(stepBack(after, update).relation(fedOf(4, {})), dbm::relation_equal);
}

TEST_P(StepBackTest, NoConstraintsNoResetsLeaveTheFederation)
{
    const dbm::fed_t after = fedOf(4, {le(X, Y, 1), le(Y, 0, 6)});
    EXPECT_EQ(stepBack(after, std::make_shared<CopyIntExpression>(0, 0, 1)).relation(after), dbm::relation_equal);
}

INSTANTIATE_TEST_SUITE_P(BothUpdateModes, StepBackTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Simultaneous") : std::string("Sequential");
                         });

}  // namespace
