// ChannelSets: per location, the urgent binary channels some outgoing edge may receive on
// and those it may send on. Channel c (its id minus 1) is bit c % 32 of word c / 32; both
// vectors have one length, the same for every location of a system. The tests are
// word-parallel and allocate nothing: they run in the per-state urgency checks. Write the
// sets through the members below only: they keep the summaries.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

class ChannelSets
{
public:
    std::vector<uint32_t> receives;
    std::vector<uint32_t> sends;

    ChannelSets() = default;
    // Room for channelCount channels, all clear.
    explicit ChannelSets(uint64_t channelCount);

    // c is checked against the length by assert only (debug builds).
    void addReceive(int32_t c)
    {
        receives[checkedWord(c)] |= bit(c);
        receiveSummary |= summaryBit(c);
    }
    void addSend(int32_t c)
    {
        sends[checkedWord(c)] |= bit(c);
        sendSummary |= summaryBit(c);
    }
    void removeReceive(int32_t c)
    {
        receives[checkedWord(c)] &= ~bit(c);
        receiveSummary = summary(receives);
    }
    void removeSend(int32_t c)
    {
        sends[checkedWord(c)] &= ~bit(c);
        sendSummary = summary(sends);
    }

    // Bit c % 64 set when some channel c' with c' % 64 == c % 64 is in the set: no bit in
    // common between a send summary and a receive summary means no channel in common
    // between the sets, in one word however many channels there are; 0 for an empty set.
    uint64_t sends64() const { return sendSummary; }
    uint64_t receives64() const { return receiveSummary; }

    // Some channel that one side sends on, the other receives on (either way round).
    bool canSynchroniseWith(const ChannelSets& other) const;
    bool any() const;

private:
    static size_t word(int32_t c) { return static_cast<uint32_t>(c) / 32; }
    size_t checkedWord(int32_t c) const
    {
        assert(c >= 0 && word(c) < receives.size() && receives.size() == sends.size());
        return word(c);
    }
    static uint32_t bit(int32_t c) { return 1u << (static_cast<uint32_t>(c) % 32); }
    static uint64_t summaryBit(int32_t c) { return uint64_t{1} << (static_cast<uint32_t>(c) % 64); }
    static uint64_t summary(const std::vector<uint32_t>& words);

    uint64_t receiveSummary = 0;
    uint64_t sendSummary = 0;
};
