// Symbolic evaluation contexts: their refusals, the constraint recorder and the buffering
// context of simultaneous updates.
#include "model/symbolic_eval_context.h"

#include "model/exceptions.h"
#include "model/modest_context.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "model/transition.h"

#include <gtest/gtest.h>

#include <functional>

using namespace model_testing;

namespace {

// Members are built in declaration order, so f has to stand before s, whose initialiser calls
// f.state. Each test starts with a state whose zone has dimension 4 and allows x up to 5.
class SymbolicContextTest : public ::testing::Test
{
protected:
    SymbolicFixture f;
    static constexpr uint32_t X = SymbolicFixture::X;
    static constexpr uint32_t Y = SymbolicFixture::Y;
    StateHandle s{f.state(fedOf(4, {le(X, 0, 5)}))};
};

TEST_F(SymbolicContextTest, DoubleBoundsAreRefusedWithTheConstraintText)
{
    SymbolicEvalContext context(s.get());
    for (const bool strict : {true, false}) {
        // The fourth argument picks the operator. The loop covers both, since the expected texts
        // differ in spacing as well: "<2.5" when strict but "<= 2.5" when not.
        DoubleClockExpr guard(constant(X), constant(Y), std::make_shared<DoubleConstant>(2.5), strict, false);
        guard.position = QORL::position_t(4, 9);
        try {
            guard.evaluate(context);
            FAIL();
        } catch (const SymbolicEvaluationError& e) {
            // The message has two lines. It is cut at the first newline, so the heading and the
            // constraint text are checked apart.
            const std::string text = e.what();
            EXPECT_EQ(text.substr(text.find('\n') + 1),
                      strict ? "SymbolicState: x - y <2.5" : "SymbolicState: x - y <= 2.5");
            EXPECT_EQ(text.substr(0, text.find('\n')),
                      "When using symbolic methods you cannot use doubles in clock-guards or clock-invariants. ");
            // The position is the one stored on the guard itself, so the error points at the guard
            // even though the context was never told about a position.
            EXPECT_EQ(e.getPosition(), QORL::position_t(4, 9));
            EXPECT_EQ(e.getContext(), "");
            EXPECT_EQ(e.getIndex(), -1);
        }
    }
}

TEST_F(SymbolicContextTest, RealValuedOperationsAreRefusedNamingTheirVariable)
{
    SymbolicEvalContext context(s.get());
    // Each call is wrapped in a function so that it runs, and throws, inside the try block below
    // and not while the table is being built.
    struct Case
    {
        std::function<void()> run;
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        {[&] { context.assignValueDouble(X, nullptr, 2.0); },
         "When using symbolic methods double variables cannot be assigned to non-hybrid clocks:\nclock x cannot store double value.",
         "x"},
        {[&] { context.getClockValue(Y, nullptr); },
         "When using symbolic methods clock cannot be read as double value:\nclock y cannot be read as double", "y"},
        {[&] { context.getDouble(0, nullptr); },
         "When using symbolic methods you cannot get state-doubles. \nSymbolicState: variable: d", "d"},
        {[&] { context.setDouble(0, nullptr, 1.0); },
         "When using symbolic methods you cannot set state-doubles. \nSymbolicState: variable: d", "d"},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            // ADD_FAILURE lets the loop go on to the remaining cases, whereas FAIL would leave the
            // test at the first one that does not throw.
            ADD_FAILURE() << c.message;
        } catch (const SymbolicEvaluationError& e) {
            EXPECT_EQ(e.what(), std::string(c.message));
            EXPECT_EQ(e.getContext(), c.text);
            EXPECT_EQ(e.getIndex(), -1);
        }
    }
}

TEST_F(SymbolicContextTest, DoublesToHybridClocksAreDropped)
{
    // Hybrid clocks are numbered down from the limit, so with 5 they start at 4. That lies outside
    // a zone of dimension 4, whose indices run from 0 to 3.
    f.system().setClockLimit(5);
    ClockVariable* h = static_cast<ClockVariable*>(f.system().makeClockVariable("h", false, true, 0.0).get());
    StateHandle t(f.state(fedOf(4, {le(X, 0, 5)})));
    const dbm::fed_t before = t->zone;
    SymbolicEvalContext context(t.get());
    // The assignment reports success although nothing is stored. The same kind of write to the
    // ordinary clock x throws.
    EXPECT_TRUE(h->setDoubleValue(context, nullptr, 2.0));
    EXPECT_TRUE(t->zone.sameAs(before));
}

TEST_F(SymbolicContextTest, ZoneOperationsGoToTheState)
{
    SymbolicEvalContext context(s.get());
    EXPECT_EQ(context.getSymbolicState(), s.get());
    EXPECT_TRUE(clockExpr({term(X, 0, 3, false)})->evaluate(context));
    // x > 3 is gone from the zone.
    EXPECT_FALSE(context.satisfies(0, X, dbm::boundLS(-3)));
    // The zone now spans x from 0 to 3, yet asking for x >= 3 succeeds: satisfies asks whether
    // some point of the zone meets the bound, not whether all do. It also shows that the upper
    // bound kept the value 3 itself.
    EXPECT_TRUE(context.satisfies(0, X, dbm::boundLE(-3)));
    // This sets y to x plus 0. Afterwards no point has y - x < 0, which is what the next check
    // asks.
    ResetExpression(Y, 0, X).evaluate(context);
    EXPECT_FALSE(context.satisfies(Y, X, dbm::boundLS(0)));
}

TEST_F(SymbolicContextTest, RecorderCollectsConstraintsAndTouchesNothing)
{
    std::vector<dbm::clock_constraint_t> out;
    // The recorder writes into the caller's vector through the pointer, so out must outlive it.
    ConstraintRecorderContext recorder(s.get(), &out);
    const dbm::fed_t before = s->zone;
    EXPECT_TRUE(clockExpr({term(X, 0, 3, false), term(0, Y, -1, true)})->evaluate(recorder));
    ResetExpression(X, 0).evaluate(recorder);
    ResetExpression(X, 0, Y).evaluate(recorder);
    // The zone allows x up to 5 and would meet x <= 10, so the refusal is the recorder's own
    // answer and not read from the zone.
    EXPECT_FALSE(recorder.satisfies(X, 0, dbm::boundLE(10)));
    EXPECT_FALSE(recorder.satisfiesDouble(X, 0, true, 1073741823.0));
    EXPECT_TRUE(s->zone.sameAs(before));
    // Constraints appear in the order they were evaluated. The two resets and the two queries
    // above leave no entry.
    EXPECT_EQ(out, (std::vector<dbm::clock_constraint_t>{le(X, 0, 3), lt(0, Y, -1)}));
}

// A receiver's invariant stops time as well as the sender's: both are recorded.
TEST_F(SymbolicContextTest, TransitionConstraintsAreTheSourceInvariantsOfEveryEdge)
{
    f.h.a->setInvariant(clockExpr({term(X, 0, 4, false)}), QORL::expression_t());
    f.h.c->setInvariant(clockExpr({term(Y, 0, 7, false)}), QORL::expression_t());
    auto send = makeEdge(f.h.a, f.h.a, 1);
    auto receive = makeEdge(f.h.c, f.h.c, -1);
    // The null pointer closes the list of edges. The sender comes first, and the recorded
    // invariants follow that order.
    Edge* edges[] = {send.get(), receive.get(), nullptr};
    std::vector<dbm::clock_constraint_t> out;
    recordTransitionConstraints(*s, out, Transition(edges));
    EXPECT_EQ(out, (std::vector<dbm::clock_constraint_t>{le(X, 0, 4), le(Y, 0, 7)}));
}

TEST_F(SymbolicContextTest, ModestContextBuffersIntegersUntilCommit)
{
    System& system = f.system();
    SymbolicEvalContext inner(s.get());
    s->intValues[0] = 2;
    std::vector<int32_t> buffer(system.layout().intSlots);
    // The buffer belongs to the caller and covers every static integer slot here, so no integer
    // write can reach the state before commit.
    ModestContext modest(inner, buffer.data(), system.layout().intSlots);
    modest.setInt(0, 7);
    EXPECT_EQ(s->intValues[0], 2);
    // A read through the context already sees the buffered 7 while the state still holds 2. Only
    // commit copies the value over.
    EXPECT_EQ(modest.getInt(0), 7);
    EXPECT_EQ(modest.getSymbolicState(), s.get());
    modest.commit();
    EXPECT_EQ(s->intValues[0], 7);
}

TEST_F(SymbolicContextTest, ModestContextSendsSlotsPastTheBufferToTheWrappedContext)
{
    // Only the first slot is buffered: a dynamic variable's slot lies past it.
    SymbolicEvalContext inner(s.get());
    int32_t buffer[1] = {};
    ModestContext modest(inner, buffer, 1);
    // With a buffer of length 1 only slot 0 is held back. Slot 1 is written through at once, so
    // the state shows 5 without any commit.
    modest.setInt(1, 5);
    EXPECT_EQ(s->intValues[1], 5);
    EXPECT_EQ(modest.getInt(1), 5);
    EXPECT_EQ(buffer[0], s->intValues[0]);
}

// Doubles are the wrapped context's too: a symbolic one refuses them during simultaneous
// updates as well.
TEST_F(SymbolicContextTest, ModestContextForwardsDoubles)
{
    SymbolicEvalContext inner(s.get());
    int32_t buffer[1] = {};
    ModestContext modest(inner, buffer, 1);
    EXPECT_THROW(modest.setDouble(0, nullptr, 2.5), SymbolicEvaluationError);
    EXPECT_THROW(modest.getDouble(0, nullptr), SymbolicEvaluationError);
}

TEST_F(SymbolicContextTest, ModestContextForwardsClockOperations)
{
    // StepBackContext notes resets and constraints instead of applying them, so its lists reveal
    // exactly what ModestContext passed on.
    StepBackContext stepBack(s.get());
    int32_t buffer[2] = {};
    ModestContext modest(stepBack, buffer, 2);
    const dbm::fed_t before = s->zone;
    ResetExpression(X, 0).evaluate(modest);
    ResetExpression(Y, 0, X).evaluate(modest);
    clockExpr({term(X, 0, 1, true)})->evaluate(modest);
    EXPECT_TRUE(s->zone.sameAs(before));
    // A reset to a number is noted as clock and value, a copy from another clock as clock and
    // negated source: y taking x becomes {Y, -X}. X is unsigned, so it must be cast before the
    // minus or it would wrap round.
    EXPECT_EQ(stepBack.resets, (std::vector<std::pair<int32_t, int32_t>>{{X, 0}, {Y, -static_cast<int32_t>(X)}}));
    EXPECT_EQ(stepBack.constraints, std::vector<dbm::clock_constraint_t>{lt(X, 0, 1)});
}

}  // namespace
