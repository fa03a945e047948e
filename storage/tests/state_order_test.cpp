// The waiting orders: removal order of each kind, priority buckets, sizes and clones.
#include "storage/state_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/symbolic_state.h"
#include "pipeline/keys.h"
#include "storage/tests/storage_system.h"

namespace {

using storage::StateOrder;

// The priority of a state is its first integer.
int32_t firstInteger(const SymbolicState& state)
{
    return state.intValues[0];
}

class StateOrderTest : public ::testing::Test
{
protected:
    std::shared_ptr<System> system = storage_testing::makeSystem({2}, 1, 0);
    SymbolicState* state = SymbolicState::allocate(*system);
    ~StateOrderTest() override { state->release(); }

    void push(StateOrder<char>& order, int32_t priority, char element)
    {
        state->intValues[0] = priority;
        order.push(state, element);
    }

    // Pops every element; each must be the one peek showed just before.
    static std::string drain(StateOrder<char>& order)
    {
        std::string out;
        char c = 0;
        for (;;) {
            const char* next = order.peek();
            const char shown = next == nullptr ? 0 : *next;
            if (!order.pop(c)) break;
            EXPECT_NE(next, nullptr);
            EXPECT_EQ(c, shown);
            out += c;
        }
        EXPECT_EQ(order.peek(), nullptr);
        return out;
    }
};

TEST_F(StateOrderTest, EachKindRemovesInItsOrder)
{
    struct Case
    {
        pipeline::StateOrderCode code;
        std::vector<int32_t> priorities;
        std::string expected;
    };
    using pipeline::StateOrderCode;
    const Case cases[] = {
        {StateOrderCode::QUEUE, {0, 0, 0}, "abc"},
        {StateOrderCode::STACK, {0, 0, 0}, "cba"},
        {StateOrderCode::PRIORITY, {5, -1, 5, 0}, "bdca"},  // equal priorities: the newest first
    };
    for (const Case& c : cases) {
        auto order = storage::createStateOrder<char>(c.code);
        ASSERT_NE(order, nullptr);
        pipeline::send(*order, pipeline::key::PRIORITYFUNCTION, &firstInteger);
        char element = 'a';
        for (int32_t p : c.priorities) push(*order, p, element++);
        EXPECT_EQ(order->size(), c.priorities.size());
        EXPECT_EQ(drain(*order), c.expected) << "order " << static_cast<int32_t>(c.code);
        EXPECT_EQ(order->size(), 0u);
    }
    // A code no sender has.
    EXPECT_EQ(storage::createStateOrder<char>(static_cast<StateOrderCode>(3)), nullptr);
}

TEST_F(StateOrderTest, PopOnEmptyLeavesTheOutParameter)
{
    using pipeline::StateOrderCode;
    for (StateOrderCode code : {StateOrderCode::QUEUE, StateOrderCode::STACK, StateOrderCode::PRIORITY}) {
        auto order = storage::createStateOrder<char>(code);
        char out = 'z';
        EXPECT_FALSE(order->pop(out));
        EXPECT_EQ(out, 'z');
    }
}

// The ring of the queue wraps and grows while elements wait; the order must not change.
// Up to 11,175 wait: the ring passes from the heap to mappings of its own (16 KiB).
TEST_F(StateOrderTest, QueueKeepsItsOrderAcrossWrapAndGrowth)
{
    storage::QueueOrder<int> queue;
    int nextIn = 0;
    int nextOut = 0;
    for (int round = 0; round < 150; ++round) {
        for (int i = 0; i < round * 3; ++i) queue.push(state, nextIn++);
        for (int i = 0; i < round * 2; ++i) {
            ASSERT_NE(queue.peek(), nullptr);
            ASSERT_EQ(*queue.peek(), nextOut);
            int out = -1;
            ASSERT_TRUE(queue.pop(out));
            ASSERT_EQ(out, nextOut++);
        }
        ASSERT_EQ(queue.size(), static_cast<uint64_t>(nextIn - nextOut));
    }
}

TEST_F(StateOrderTest, PriorityBucketsComeAndGoAndClonesStartEmpty)
{
    storage::PriorityOrder<char> order;
    pipeline::send(order, pipeline::key::PRIORITYFUNCTION, &firstInteger);
    push(order, 2, 'a');
    push(order, 1, 'b');
    char out = 0;
    ASSERT_TRUE(order.pop(out));
    EXPECT_EQ(out, 'b');
    // Bucket 1 was erased; a new one takes its place ahead of 2.
    push(order, 1, 'c');
    EXPECT_EQ(drain(order), "ca");

    push(order, 7, 'd');
    auto clone = order.clone();
    auto* priorityClone = dynamic_cast<storage::PriorityOrder<char>*>(clone.get());
    ASSERT_NE(priorityClone, nullptr);
    EXPECT_EQ(clone->size(), 0u);
    EXPECT_FALSE(priorityClone->hasPriorityFunction());
    EXPECT_EQ(order.size(), 1u);
}

}  // namespace
