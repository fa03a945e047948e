// ChannelSets: per location, the urgent binary channels some outgoing edge may receive on
// and those it may send on. Channel c (its id minus 1) is bit c % 32 of word c / 32; both
// vectors have one length, the same for every location of a system. The tests are
// word-parallel and allocate nothing: they run in the per-state urgency checks.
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
    void addReceive(int32_t c) { receives[checkedWord(c)] |= bit(c); }
    void addSend(int32_t c) { sends[checkedWord(c)] |= bit(c); }
    void removeReceive(int32_t c) { receives[checkedWord(c)] &= ~bit(c); }
    void removeSend(int32_t c) { sends[checkedWord(c)] &= ~bit(c); }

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
};
