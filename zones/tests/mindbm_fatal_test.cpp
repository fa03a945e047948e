// The zone library's one fatal error: an encoding of format 2 or 3, met by any operation on
// encodings, ends the process with status 2 and one line on standard error naming what the
// operation was doing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zones/mindbm.h"
#include "zones/mindbm_compare.h"
#include "zones/tests/dbm_testing.h"

namespace mindbm_fatal_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

std::string fatalLine(const std::string& purpose)
{
    return "\033[1;31m  fatal error: invalid encoded DBM to " + purpose + "\033[0;0m\n";
}

class MinDbmFatal : public ::testing::TestWithParam<uint32_t>
{
protected:
    // Dimension 4, format 2 or 3, with room behind the header as if it were a full copy.
    std::vector<uint32_t> encoding = std::vector<uint32_t>(16, 0);
    Dbm d = closedFrom(4, {{1, 0, le(3)}});
    Dbm buffer = Dbm(4);

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        encoding[0] = 4 | (GetParam() << 16);
    }
};

TEST_P(MinDbmFatal, Read)
{
    EXPECT_EXIT(dbm_min_read(buffer.data(), encoding.data()), ::testing::ExitedWithCode(2),
                ::testing::StrEq(fatalLine("read")));
}

TEST_P(MinDbmFatal, ConvexHullRead)
{
    Dbm scratch(4);
    EXPECT_EXIT(dbm_min_read_union(buffer.data(), 4, encoding.data(), scratch.data()), ::testing::ExitedWithCode(2),
                ::testing::StrEq(fatalLine("read")));
}

TEST_P(MinDbmFatal, Size)
{
    EXPECT_EXIT(dbm_min_size(encoding.data()), ::testing::ExitedWithCode(2),
                ::testing::StrEq(fatalLine("compute size of")));
}

TEST_P(MinDbmFatal, Relation)
{
    EXPECT_EXIT(dbm_min_relation(d.data(), 4, encoding.data(), buffer.data()), ::testing::ExitedWithCode(2),
                ::testing::StrEq(fatalLine("compute relation with")));
    EXPECT_EXIT(dbm_min_relation(d.data(), 4, encoding.data(), nullptr), ::testing::ExitedWithCode(2),
                ::testing::StrEq(fatalLine("compute relation with")));
}

TEST_P(MinDbmFatal, Equality)
{
    EXPECT_EXIT(dbm_min_equals(d.data(), 4, encoding.data()), ::testing::ExitedWithCode(2),
                ::testing::StrEq(fatalLine("compare with")));
    std::vector<uint32_t> graph(1, 0);
    size_t count = 0;
    EXPECT_EXIT(dbm_min_equals_graph(d.data(), 4, graph.data(), &count, encoding.data()), ::testing::ExitedWithCode(2),
                ::testing::StrEq(fatalLine("compare with")));
}

// The dimension is checked first: an encoding of another dimension is simply different.
TEST_P(MinDbmFatal, OtherDimensionIsNotFatal)
{
    const Dbm five(5);
    EXPECT_EQ(dbm_min_relation(five.data(), 5, encoding.data(), nullptr), relation_different);
    EXPECT_FALSE(dbm_min_equals(five.data(), 5, encoding.data()));
}

INSTANTIATE_TEST_SUITE_P(InvalidFormats, MinDbmFatal, ::testing::Values(2u, 3u));

}  // namespace
}  // namespace mindbm_fatal_test
