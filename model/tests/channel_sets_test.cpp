// Channel bit sets: sizing, the word-parallel synchronisation test and the 64-bit summaries.
#include "model/channel_sets.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

TEST(ChannelSetsTest, Sizing)
{
    struct Case
    {
        uint64_t channels;
        size_t words;
    };
    // A word holds 32 channels and the count is rounded up, so 32 channels fit in one word and 33
    // need a second.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {32, 1}, {33, 2}, {64, 2}}) {
        ChannelSets sets(c.channels);
        EXPECT_EQ(sets.receives.size(), c.words) << c.channels;
        EXPECT_EQ(sets.sends.size(), c.words) << c.channels;
        EXPECT_FALSE(sets.any());
    }
    ChannelSets empty(0);
    // With no words there is nothing to intersect, so even a set tested against itself finds no
    // partner.
    EXPECT_FALSE(empty.canSynchroniseWith(empty));
}

TEST(ChannelSetsTest, ChannelsFallIntoTheirWords)
{
    ChannelSets sets(33);
    // Channel 31 is the top bit of word 0, and channel 32 is the lowest bit of word 1, so the pair
    // straddles the word boundary.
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
    // Asked from both sides, because the answer must not depend on which set holds the receiver.
    EXPECT_TRUE(receiver.canSynchroniseWith(sender));
    EXPECT_TRUE(sender.canSynchroniseWith(receiver));
    // Both sets contain channel 5, but only as senders; sharing a channel is not enough.
    EXPECT_FALSE(sender.canSynchroniseWith(otherSender));

    ChannelSets late(40);
    // Channel 36 is bit 4 of the second word, so a test that stopped after the first word would
    // miss this match.
    late.addReceive(36);
    sender.addSend(36);
    EXPECT_TRUE(late.canSynchroniseWith(sender));
    EXPECT_FALSE(late.canSynchroniseWith(receiver));
}

// Random adds and removes on 300 channels against the sets kept aside: each summary has bit
// c % 64 for the members c, whatever was removed before.
TEST(ChannelSetsTest, SummariesFoldTheMembers)
{
    // The fixed seed makes a build repeat the same steps on each run, so the round and step
    // printed on failure can be reproduced.
    std::mt19937 random(64);
    for (int round = 0; round < 50; ++round) {
        ChannelSets sets(300);
        std::set<int32_t> sends;
        std::set<int32_t> receives;
        for (int step = 0; step < 40; ++step) {
            // Few channels, so that removes meet members and members share summary bits.
            const int32_t c = static_cast<int32_t>(random() % 5 * 64 + random() % 3);
            // The channel is one of 15, from 0 to 258, and 0, 64, 128, 192 and 256 all share
            // summary bit 0.
            switch (random() % 4) {
            case 0:
                sets.addSend(c);
                sends.insert(c);
                break;
            case 1:
                sets.addReceive(c);
                receives.insert(c);
                break;
            case 2:
                // The channel may not be a member, in which case neither side changes. If 64 is
                // removed while 0 remains, summary bit 0 has to stay set, so a removal cannot
                // simply clear the bit.
                sets.removeSend(c);
                sends.erase(c);
                break;
            default:
                sets.removeReceive(c);
                receives.erase(c);
                break;
            }
            const auto fold = [](const std::set<int32_t>& members) {
                uint64_t folded = 0;
                for (const int32_t m : members) {
                    // Members 1 and 65 both give bit 1. The 64-bit one is needed because shifting
                    // a 32-bit int by 32 or more is undefined.
                    folded |= uint64_t{1} << (m % 64);
                }
                return folded;
            };
            // Checked after each step and fatal, so the first diverging operation is the one
            // reported.
            ASSERT_EQ(sets.sends64(), fold(sends)) << "round " << round << " step " << step;
            ASSERT_EQ(sets.receives64(), fold(receives)) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
