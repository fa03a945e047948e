// Tests of the engine's exception family: message formatting and truncation, and
// the ownership of SuccessorException's two extra texts.
#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// These assertions fix the inheritance at compile time, while the tests below check the behaviour
// at run time. A RuntimeException is also a TolmarException and a std::exception, and
// SuccessorException sits one level deeper, under RuntimeException. The first tests cover message
// text through what(); the SuccessorException tests then follow its state and name texts through
// construction, copy, assignment, move and throw.
static_assert(std::is_base_of_v<std::exception, TolmarException>);
static_assert(std::is_base_of_v<TolmarException, RuntimeException>);
static_assert(std::is_base_of_v<TolmarException, InvalidOptionsException>);
static_assert(std::is_base_of_v<TolmarException, InterruptedException>);
static_assert(std::is_base_of_v<RuntimeException, SuccessorException>);

TEST(ExceptionsTest, FormatsLikePrintf)
{
    EXPECT_STREQ(RuntimeException("Invalid theta+delta = %g", 1.5).what(), "Invalid theta+delta = 1.5");
    EXPECT_STREQ(InvalidOptionsException("bad option %s=%d", "x", 3).what(), "bad option x=3");
    EXPECT_STREQ(InterruptedException("%s", "Interrupted by the user").what(), "Interrupted by the user");
}

TEST(ExceptionsTest, LongMessagesAreCutTo255Characters)
{
    // 300 characters exceed the limit by 45, so what() must return just the first 255. For
    // SuccessorException the cut applies to its third argument, the message.
    const std::string text(300, 'a');
    const std::string cut(255, 'a');
    EXPECT_EQ(std::string(RuntimeException("%s", text.c_str()).what()), cut);
    EXPECT_EQ(std::string(InterruptedException("%s", text.c_str()).what()), cut);
    EXPECT_EQ(std::string(SuccessorException("s", "n", text.c_str()).what()), cut);
    // Exactly 255 characters fit whole.
    EXPECT_EQ(std::string(RuntimeException("%s", cut.c_str()).what()), cut);
}

TEST(ExceptionsTest, CaughtAsStdExceptionThroughWhat)
{
    try {
        throw RuntimeException("Model Checker requested when not initialized");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Model Checker requested when not initialized");
    }
    try {
        // Caught through a base two levels up, so what() has to reach the message without the
        // handler knowing the derived type.
        throw SuccessorException("state", "chan", "$Combinatorial_explosion_caused_overflow");
    } catch (const TolmarException& e) {
        EXPECT_STREQ(e.what(), "$Combinatorial_explosion_caused_overflow");
    }
}

TEST(SuccessorExceptionTest, WhatIsTheMessageAloneAndUnformatted)
{
    // The percent signs show that the message is not used as a format: formatting would turn %%
    // into a single % and make %d read an argument that was never passed.
    const SuccessorException e("(L0, x=1)", "ch", "$Combinatorial_explosion %d%%");
    EXPECT_STREQ(e.what(), "$Combinatorial_explosion %d%%");
    EXPECT_STREQ(e.getState(), "(L0, x=1)");
    EXPECT_STREQ(e.getName(), "ch");
}

TEST(SuccessorExceptionTest, OwnsCopiesOfItsTexts)
{
    std::string state = "state text";
    std::string name = "name text";
    const SuccessorException e(state.c_str(), name.c_str(), "m");
    EXPECT_NE(e.getState(), state.c_str());
    // If e had kept the callers' pointers, changing the source strings could show up in its texts.
    state.assign("overwritten");
    name.assign("overwritten");
    EXPECT_STREQ(e.getState(), "state text");
    EXPECT_STREQ(e.getName(), "name text");
}

// A copy must own texts of its own: destroying both objects frees each text once
// (AddressSanitizer reports a double free otherwise).
TEST(SuccessorExceptionTest, CopiesDeepCopyTheTexts)
{
    auto original = std::make_unique<SuccessorException>("s0", "n0", "msg");
    SuccessorException copy(*original);
    EXPECT_NE(copy.getState(), original->getState());
    EXPECT_NE(copy.getName(), original->getName());
    // Destroying the original first means that a copy sharing its pointers would read freed memory
    // in the checks that follow.
    original.reset();
    EXPECT_STREQ(copy.getState(), "s0");
    EXPECT_STREQ(copy.getName(), "n0");
    EXPECT_STREQ(copy.what(), "msg");

    SuccessorException assigned("s1", "n1", "other");
    // The target already holds "s1" and "n1", so assignment has to replace existing texts, not
    // just fill empty members.
    assigned = copy;
    EXPECT_STREQ(assigned.getState(), "s0");
    EXPECT_STREQ(assigned.what(), "msg");
    EXPECT_NE(assigned.getState(), copy.getState());

    const SuccessorException& itself = assigned;
    // An assignment that freed its own texts before copying from the source would read freed
    // memory here.
    assigned = itself;  // self-assignment keeps the texts
    EXPECT_STREQ(assigned.getName(), "n0");

    SuccessorException moved(std::move(assigned));
    EXPECT_STREQ(moved.getState(), "s0");
    // The moved-from object must hold a null state, so that its destructor cannot free the text
    // now held by moved.
    EXPECT_EQ(assigned.getState(), nullptr);
}

TEST(SuccessorExceptionTest, SurvivesThrowAndCatchByValue)
{
    try {
        SuccessorException local("state", "name", "message");
        throw local;  // the thrown object is a copy of local
    } catch (const SuccessorException& thrown) {
        const SuccessorException e = thrown;  // handlers that keep a copy
        EXPECT_STREQ(e.getState(), "state");
        EXPECT_STREQ(e.getName(), "name");
        // The exception_ptr keeps the exception alive for the rethrow, and the inner handler must
        // still find its texts intact.
        std::exception_ptr p = std::current_exception();
        try {
            std::rethrow_exception(p);
        } catch (const SuccessorException& again) {
            EXPECT_STREQ(again.getName(), "name");
        }
    }
}

TEST(SuccessorExceptionTest, NullTextsStayNullThroughCopies)
{
    // A null message reads as an empty string, but null state and name stay null, so copying has
    // to handle null pointers instead of measuring their length.
    const SuccessorException e(nullptr, nullptr, nullptr);
    EXPECT_STREQ(e.what(), "");
    const SuccessorException copy(e);
    EXPECT_EQ(copy.getState(), nullptr);
    EXPECT_EQ(copy.getName(), nullptr);
}

}  // namespace
