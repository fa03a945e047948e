// The run-time errors of concrete simulation: their texts, locations and the families the
// request loop and the statistical checkers catch them by.
#include "concrete/errors.h"

#include "concrete/tests/generator_fixture.h"
#include "modeldoc/document.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <string>

using namespace concrete_testing;

namespace {

// Tests a prefix only, because several messages end in a dump of the state that the tests do not
// pin down. A text shorter than the prefix compares unequal instead of throwing, since offset 0 is
// valid even in an empty string.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(ConcreteErrors, TimeLockNamesTheProcessAndItsLocationOnlyWhenGiven)
{
    GeneratorFixture f;
    // Index 0 is process P, which the fixture puts in A, hence the "in P.A" line; with -1 below,
    // that line is left out and "State:" follows the heading directly.
    const TimeLockError named(*f.h.system, f.state, 0);
    EXPECT_TRUE(startsWith(named.what(), "Time-lock error:\nin P.A\nState:\n")) << named.what();
    const TimeLockError anonymous(*f.h.system, f.state, -1);
    EXPECT_TRUE(startsWith(anonymous.what(), "Time-lock error:\nState:\n")) << anonymous.what();
}

TEST(ConcreteErrors, RunErrorsAreCaughtAsInvalidStatesAndRandomStepErrorsAreNot)
{
    GeneratorFixture f;
    // Handlers are tried in order, so "other: " also proves that the exception is not an
    // InvalidStateReachedError. An exception outside both families leaves the lambda and fails the
    // test; "none" means nothing was thrown.
    const auto family = [](auto thrower) {
        try {
            thrower();
        } catch (const InvalidStateReachedError& e) {
            return std::string("invalid state: ") + e.what();
        } catch (const std::logic_error& e) {
            return std::string("other: ") + e.what();
        }
        return std::string("none");
    };
    const std::string zeno = family([&] { throw ZenoError(f.state, 100000, 0.5); });
    EXPECT_TRUE(startsWith(zeno, "invalid state: Probably Zeno behavior (infinitely many discrete transitions in "
                                 "finite amount of time):\n"))
        << zeno;
    EXPECT_EQ(family([] { throw NoTransitionAvailableException("stuck"); }), "other: stuck");
}

TEST(ConcreteErrors, ModelFaultsAreLocatedEvaluationErrors)
{
    const ViolatedInvariantError invariant(QORL::position_t(3, 9));
    // EXPECT_STREQ compares the characters; EXPECT_EQ on what() would compare pointers.
    EXPECT_STREQ(invariant.what(), "Reached state with invalid invariant");
    EXPECT_EQ(invariant.getPosition().start, 3u);
    EXPECT_EQ(invariant.getPosition().end, 9u);
    // No index was passed to the constructor, so -1 stands for none.
    EXPECT_EQ(invariant.getIndex(), -1);

    const NonPositiveSumOfWeights weights(QORL::position_t(5, 6));
    EXPECT_STREQ(weights.what(), "$Sum_of_branch_weights_must_be_greater_than_0");
    EXPECT_EQ(weights.getContext(), "");

    const NonDeterministicInputs inputs(11, 14, "c?");
    EXPECT_STREQ(inputs.what(), "$Non_deterministic_input_is_not_supported_by_SMC");
    EXPECT_EQ(inputs.getPosition().start, 11u);
    EXPECT_EQ(inputs.getPosition().end, 14u);
    EXPECT_EQ(inputs.getContext(), "c?");

    const MissingInvariantAndRate missing(QORL::position_t(1, 2), "P.A");
    EXPECT_STREQ(missing.what(), "$Unspecified_delay_due_to_missing_invariant_and_exponential_rate");
    EXPECT_EQ(missing.getContext(), "P.A");
    const NegativeExponentialRate negative(QORL::position_t(1, 2), "Rate -1.000000 in P.A");
    EXPECT_STREQ(negative.what(), "$Exponential_rate_is_negative");
    EXPECT_EQ(negative.getIndex(), -1);
}

TEST(ConcreteErrors, SyncTextIsTauWithoutSynchronisation)
{
    GeneratorFixture f;
    Edge& silent = f.edge(nullptr);
    EXPECT_EQ(syncText(silent), "tau");

    QORL::Document doc;
    Edge& zero = f.edge(nullptr);
    zero.syncSource = QORL::loadExpressionText("0", doc, true);
    // An empty source also yields "tau", as the silent edge shows, so without this check a failed
    // load would let the next expectation pass without testing the zero expression.
    ASSERT_FALSE(zero.syncSource.empty());
    EXPECT_EQ(syncText(zero), "tau");

    Edge& sending = f.edge(nullptr, 1);
    sending.syncSource = QORL::loadExpressionText("1 + 2", doc, true);
    ASSERT_FALSE(sending.syncSource.empty());
    // The text is the expression as written, neither its value 3 nor anything taken from the
    // edge's sync code 1.
    EXPECT_EQ(syncText(sending), "1 + 2");
}

}  // namespace
