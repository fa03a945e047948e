// Position index: appending line records and finding the record that covers a position.
#include "modeldoc/position_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "modeldoc/position.h"

using namespace QORL;

namespace {

void expectLogicError(auto&& action, const char* text)
{
    try {
        action();
        FAIL() << "expected std::logic_error " << text;
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

}  // namespace

TEST(PositionIndex, FindsTheLastRecordAtOrBefore)
{
    position_index_t index;
    index.add(0, 0, 1, "/nta/declaration");
    index.add(10, 10, 2, "/nta/declaration");
    index.add(25, 0, 1, "/nta/template[1]/declaration");
    EXPECT_EQ(index.find(9).line, 1u);
    EXPECT_EQ(index.find(10).line, 2u);
    EXPECT_EQ(index.find(10).position, 10u);
    EXPECT_EQ(index.find(1000).path, "/nta/template[1]/declaration");
    EXPECT_EQ(index.find(position_t::UNKNOWN_POSITION).position, 25u);
}

// Paths are kept end to end in one buffer: each record must get back exactly its own path, also
// for an empty path, for paths that are prefixes of their neighbours and for a path that returns
// after another text.
TEST(PositionIndex, EveryRecordKeepsItsOwnPath)
{
    const std::vector<std::string> paths{"/nta/declaration",
                                         "/nta/declaration",
                                         "",
                                         "/nta/template[1]",
                                         "/nta/template[1]/declaration",
                                         "/nta/template[1]",
                                         "",
                                         "",
                                         "/nta/declaration"};
    position_index_t index;
    for (std::uint32_t i = 0; i < paths.size(); ++i) index.add(i * 10, 0, i + 1, paths[i]);
    for (std::uint32_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(index.find(i * 10 + 5).path, paths[i]) << i;
        EXPECT_EQ(index.find(i * 10 + 5).line, i + 1) << i;
    }
}

TEST(PositionIndex, PositionBeforeAllRecordsFindsTheFirst)
{
    position_index_t index;
    index.add(5, 0, 1, "a");
    index.add(10, 5, 2, "a");
    EXPECT_EQ(index.find(3).position, 5u);
    EXPECT_EQ(index.find(0).position, 5u);
}

// Property: against a linear scan over many records with repeated positions.
TEST(PositionIndex, AgreesWithLinearScan)
{
    position_index_t index;
    std::vector<std::uint32_t> positions;
    std::uint32_t p = 3;
    for (std::uint32_t i = 0; i < 200; ++i) {
        p += (i * 7) % 5;  // steps of 0..4, so equal neighbours occur
        positions.push_back(p);
        index.add(p, i, i + 1, "t");
    }
    for (std::uint32_t q = 0; q < p + 10; ++q) {
        std::size_t expected = 0;
        for (std::size_t i = 0; i < positions.size(); ++i)
            if (positions[i] <= q) expected = i;
        EXPECT_EQ(index.find(q).line, expected + 1) << q;
    }
}

TEST(PositionIndex, RejectsDecreasingPositionsAndKeepsRecords)
{
    position_index_t index;
    index.add(10, 0, 1, "a");
    index.add(10, 0, 2, "a");  // equal is fine
    expectLogicError([&] { index.add(9, 0, 3, "a"); }, "Positions must be monotonically increasing");
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.find(100).line, 2u);
}

TEST(PositionIndex, EmptyIndexCannotFind)
{
    position_index_t index;
    expectLogicError([&] { index.find(0); }, "No positions have been added");
}

TEST(Position, UnknownPosition)
{
    position_t p;
    EXPECT_TRUE(p.isUnknown());
    EXPECT_EQ(p.start, 0x7fffffffu);
    EXPECT_EQ(p.end, 0x7fffffffu);
    EXPECT_FALSE(position_t(0, 4).isUnknown());
}
