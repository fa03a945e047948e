// Typed property keys: a value reaches the receiver only under the key's own address, with
// the type the key names; a key of another type does not compile.
#include "pipeline/keys.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pipeline/cost.h"
#include "pipeline/stage.h"

namespace {

using pipeline::Key;
namespace key = pipeline::key;

// A stage that keeps what it receives through the typed helpers.
struct Receiver : pipeline::Connectable
{
    const int32_t* minCost = nullptr;
    std::string* feedback = nullptr;
    const char* stopReason = "unset";
    bool stopped = false;
    pipeline::CostFunction pruning = nullptr;
    int calls = 0;

    void setProperty(const char* k, const void* value) override
    {
        ++calls;
        if (auto* cost = pipeline::received(key::MINCOST, k, value)) {
            minCost = cost;
        } else if (auto* text = pipeline::received(key::FEEDBACK, k, value)) {
            feedback = text;
        } else if (pipeline::receive(key::STOP, k, value, stopReason)) {
            stopped = true;
        } else {
            pipeline::receive(key::PRUNING, k, value, pruning);
        }
    }
};

int32_t seven(const SymbolicState&)
{
    return 7;
}

TEST(Keys, AValueArrivesOnlyUnderItsOwnKey)
{
    Receiver stage;
    const int32_t cost = 42;
    pipeline::send(stage, key::MINCOST, cost);
    ASSERT_EQ(stage.minCost, &cost);

    // The same text at another address is not the key, nor is another key.
    static const char copy[] = "verifier:MINCOST";
    ASSERT_EQ(std::strcmp(copy, key::MINCOST.name), 0);
    ASSERT_NE(static_cast<const char*>(copy), key::MINCOST.name);
    const int32_t other = 7;
    stage.setProperty(copy, &other);
    const pipeline::StateOrderCode order = pipeline::StateOrderCode::STACK;
    pipeline::send(stage, key::STATE_ORDER, order);
    EXPECT_EQ(stage.minCost, &cost);
    EXPECT_EQ(pipeline::received(key::MINCOST, copy, &other), nullptr);
    EXPECT_EQ(pipeline::received(key::MINCOST, key::STATE_ORDER.name, &other), nullptr);
    EXPECT_EQ(stage.calls, 3);

    // A changeable value stays changeable on the way.
    std::string message;
    pipeline::send(stage, key::FEEDBACK, message);
    ASSERT_EQ(stage.feedback, &message);
    *stage.feedback = "filled";
    EXPECT_EQ(message, "filled");
}

TEST(Keys, ANullValueIsToldApartFromAnotherKey)
{
    Receiver stage;
    pipeline::send(stage, key::STOP, "Interrupted by the user");
    EXPECT_TRUE(stage.stopped);
    EXPECT_STREQ(stage.stopReason, "Interrupted by the user");

    Receiver quiet;
    pipeline::send(quiet, key::STOP, nullptr);
    EXPECT_TRUE(quiet.stopped);
    EXPECT_EQ(quiet.stopReason, nullptr);

    // A function travels as its address and comes back callable.
    pipeline::send(stage, key::PRUNING, &seven);
    ASSERT_EQ(stage.pruning, &seven);
    pipeline::send(stage, key::PRUNING, nullptr);
    EXPECT_EQ(stage.pruning, nullptr);
    EXPECT_EQ(pipeline::received(key::PRUNING, key::PRUNING.name, reinterpret_cast<const void*>(&seven)), &seven);
}

// A value of another type than the key's does not compile (checked here, not at run time).
template <class K, class V>
concept Sendable = requires(Receiver& stage, K k, V&& v)
{
    pipeline::send(stage, k, static_cast<V&&>(v));
};

static_assert(Sendable<Key<const int32_t>, const int32_t*>);
static_assert(Sendable<Key<const int32_t>, int32_t*>);
static_assert(Sendable<Key<const int32_t>, const int32_t&>);
static_assert(Sendable<Key<const char>, const char*>);
static_assert(Sendable<Key<std::string>, std::string&>);
static_assert(!Sendable<Key<const int32_t>, const bool*>);
static_assert(!Sendable<Key<const int32_t>, const uint32_t*>);
static_assert(!Sendable<Key<const char>, const bool*>);
// A key whose receivers may change the value refuses a read-only one, and a temporary.
static_assert(!Sendable<Key<std::string>, const std::string*>);
static_assert(!Sendable<Key<std::string>, const std::string&>);
static_assert(!Sendable<Key<const int32_t>, int32_t&&>);
static_assert(!Sendable<Key<key::CostFunctionType>, int32_t (*)(SymbolicState&)>);
static_assert(std::is_same_v<decltype(pipeline::received(key::PRUNING, nullptr, nullptr)), pipeline::CostFunction>);

}  // namespace
