// The handle: the references it holds through copies, assignments, moves and releases.
#include <gtest/gtest.h>

#include <utility>

#include "zones/cdd/cdd.h"
#include "zones/cdd/tests/cdd_testing.h"

using namespace cdd_testing;
using dbm::testing::le;

// Follows the reference count of one node through the life of several handles. The inner block
// matters: its end destroys copy and moved, which takes the count from 3 back to 1.
TEST(CddHandle, HoldsOneReferenceWhilePointingAtANode)
{
    useClocks(2);
    const Dbm zoneA = dbm::testing::closedFrom(2, {{1, 0, le(4)}, {0, 1, le(-1)}});
    const Dbm zoneB = dbm::testing::closedFrom(2, {{1, 0, le(9)}, {0, 1, le(-7)}});
    cdd_handle a = cdd_handle::fromDbm(zoneA.data(), 2);
    const cdd_value va = a.value();
    EXPECT_EQ(cdd_node_refcount(va), 1u);
    {
        const cdd_handle copy = a;  // copyFrom
        EXPECT_EQ(cdd_node_refcount(va), 2u);
        cdd_handle b = cdd_handle::fromDbm(zoneB.data(), 2);
        const cdd_value vb = b.value();
        b = a;  // assign: releases b's node, references a's
        EXPECT_EQ(cdd_node_refcount(va), 3u);
        EXPECT_EQ(cdd_node_refcount(vb), 0u);
        b = a;  // same value: nothing
        EXPECT_EQ(cdd_node_refcount(va), 3u);
        // A move hands the reference over, so the count stays at 3, now held by a, copy and moved.
        cdd_handle moved = std::move(b);
        EXPECT_TRUE(b.isNull());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
        EXPECT_EQ(cdd_node_refcount(va), 3u);
    }
    EXPECT_EQ(cdd_node_refcount(va), 1u);
    a.release();
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(cdd_node_refcount(va), 0u);
    a.release();  // a null handle releases nothing
}

TEST(CddHandle, AssigningADescendantKeepsItAlive)
{
    useClocks(3);
    const Dbm zone = dbm::testing::closedFrom(3, {{1, 0, le(4)}, {2, 0, le(3)}, {0, 2, le(-1)}});
    cdd_handle root = cdd_handle::fromDbm(zone.data(), 3);
    // Entry 1 is the second interval of the root. The mark of the root is passed on to the child,
    // so that the value denotes the right set when used alone.
    const cdd_value child = cdd_node_entry(root.value(), 1).child ^ (root.value() & 1u);
    ASSERT_FALSE(cdd_is_terminal(child));
    // The temporary handle references the child before root lets go of its old node. In the
    // opposite order the child could lose its last reference.
    root = cdd_handle::fromNode(child);
    EXPECT_EQ(root.value(), child);
    EXPECT_EQ(cdd_node_refcount(child), 1u);
    EXPECT_EQ(canonicalViolation(root.value()), "");
}

TEST(CddHandle, NullHandlesStayNull)
{
    const cdd_handle none;
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(none.isFalse() || none.isTrue());
    EXPECT_TRUE(cdd_handle::fromNode(cdd_null).isNull());
    const cdd_handle copy = none;
    EXPECT_TRUE(copy.isNull());
    // Null wins even where the other operand alone would settle the result, as with a union with
    // cdd_true or a difference taken from cdd_false.
    EXPECT_TRUE((none | cdd_handle::makeTrue()).isNull());
    EXPECT_TRUE((cdd_handle::makeFalse() - none).isNull());
    EXPECT_TRUE((!none).isNull());
}
