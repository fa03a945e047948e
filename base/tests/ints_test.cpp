// Tests of the 32-bit integer array helpers.
#include "base/ints.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IntsTest, FillWritesEveryElementOfTheRangeOnly)
{
    std::vector<int32_t> v(6, 7);
    // The end pointer is exclusive: elements 1 to 4 are written, and the sevens on either side
    // reveal a write outside the range.
    base::fillInts(v.data() + 1, v.data() + 5, -3);
    EXPECT_EQ(v, (std::vector<int32_t>{7, -3, -3, -3, -3, 7}));

    base::fillInts(v.data() + 2, v.data() + 2, 99);  // empty range
    EXPECT_EQ(v[2], -3);

    std::vector<uint32_t> u(3, 0);
    base::fillInts(u.data(), u.data() + 3, 0x7ffffffeu);
    EXPECT_EQ(u, (std::vector<uint32_t>(3, 0x7ffffffeu)));
}

TEST(IntsTest, DifferIsTheOrOfXors)
{
    const int32_t same[] = {1, 1, 1, 1};
    EXPECT_EQ(base::intsDiffer(same, 4, 1), 0u);
    // With no elements nothing can differ, so the result is 0 for any value.
    EXPECT_EQ(base::intsDiffer(same, 0, 5), 0u);

    const int32_t mixed[] = {1, 1, 3, 1, -1};
    // The count stops before the 3 at index 2.
    EXPECT_EQ(base::intsDiffer(mixed, 2, 1), 0u);
    EXPECT_EQ(base::intsDiffer(mixed, 3, 1), 2u);  // 3 ^ 1
    // -1 enters as its bit pattern 0xffffffff; xor 1 gives 0xfffffffe, which already contains the
    // 2.
    EXPECT_EQ(base::intsDiffer(mixed, 5, 1), 2u | (0xffffffffu ^ 1u));

    const uint32_t u[] = {5, 5, 4};
    EXPECT_EQ(base::intsDiffer(u, 2, 5u), 0u);
    EXPECT_EQ(base::intsDiffer(u, 3, 5u), 1u);
}

TEST(IntsTest, EqualHandlesIdentityNullAndContent)
{
    const int32_t a[] = {1, 2, 3};
    const int32_t b[] = {1, 2, 3};
    const int32_t c[] = {1, 2, 4};
    EXPECT_TRUE(base::intsEqual(a, a, 3));
    EXPECT_TRUE(base::intsEqual(a, b, 3));
    EXPECT_FALSE(base::intsEqual(a, c, 3));
    // The arrays differ only at index 2, beyond this count.
    EXPECT_TRUE(base::intsEqual(a, c, 2));
    EXPECT_TRUE(base::intsEqual(a, c, 0));
    // Two nulls are the same pointer and count as equal before any element is read. The cast gives
    // the call its element type.
    EXPECT_TRUE(base::intsEqual(static_cast<const int32_t*>(nullptr), nullptr, 3));
    EXPECT_FALSE(base::intsEqual(a, nullptr, 0));  // null loses even with count 0
    EXPECT_FALSE(base::intsEqual(nullptr, a, 3));

    const uint32_t ua[] = {9, 8};
    const uint32_t ub[] = {9, 8};
    EXPECT_TRUE(base::intsEqual(ua, ub, 2));
}

}  // namespace
