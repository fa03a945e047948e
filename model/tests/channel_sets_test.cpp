// Channel bit sets: sizing and the word-parallel synchronisation test.
#include "model/channel_sets.h"

#include <gtest/gtest.h>

namespace {

TEST(ChannelSetsTest, Sizing)
{
    struct Case
    {
        uint64_t channels;
        size_t words;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}}) {
        ChannelSets sets(c.channels);
        EXPECT_EQ(sets.receives.size(), c.words) << c.channels;
        EXPECT_EQ(sets.sends.size(), c.words) << c.channels;
        EXPECT_FALSE(sets.any());
    }
    ChannelSets empty(0);
    EXPECT_FALSE(empty.canSynchroniseWith(empty));
}

TEST(ChannelSetsTest, ChannelsFallIntoTheirWords)
{
    ChannelSets sets(33);
    sets.addSend(31);
    sets.addReceive(32);
    EXPECT_EQ(sets.sends, (std::vector<uint32_t>{0x80000000u, 0}));
    EXPECT_EQ(sets.receives, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(sets.any());
    sets.removeSend(31);
    sets.removeReceive(32);
    EXPECT_FALSE(sets.any());
}

TEST(ChannelSetsTest, SynchronisationNeedsASenderAndAReceiver)
{
    ChannelSets receiver(40);
    ChannelSets sender(40);
    ChannelSets otherSender(40);
    receiver.addReceive(5);
    sender.addSend(5);
    otherSender.addSend(5);
    EXPECT_TRUE(receiver.canSynchroniseWith(sender));
    EXPECT_TRUE(sender.canSynchroniseWith(receiver));
    EXPECT_FALSE(sender.canSynchroniseWith(otherSender));

    ChannelSets late(40);
    late.addReceive(36);
    sender.addSend(36);
    EXPECT_TRUE(late.canSynchroniseWith(sender));
    EXPECT_FALSE(late.canSynchroniseWith(receiver));
}

}  // namespace
