// ChannelLibrary: the channel table of a system (a base of System). Channel ids count
// from 1; a synchronisation evaluates to the id when sending, minus the id when
// receiving, 0 without synchronisation, so code k names entry |k| - 1.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ChannelLibrary
{
public:
    struct Channel
    {
        int32_t id;
        bool urgent;
        bool broadcast;
        std::string name;
    };

    std::vector<Channel> channels;
    uint64_t urgentCount = 0;

    void clear();
    // Appends a channel and returns its id (the channel count before, plus 1).
    int32_t addChannel(bool urgent, bool broadcast, std::string name);
    size_t size() const { return channels.size(); }

    // The table position of the channel that a non-zero sync code names: |code| - 1.
    static uint64_t positionOfCode(int32_t code)
    {
        return static_cast<uint64_t>(code < 0 ? -int64_t{code} : int64_t{code}) - 1;
    }
    // The channel a non-zero sync code names; codes come from compiled code and are
    // checked in debug builds only.
    const Channel& channelOfCode(int32_t code) const
    {
        assert(code != 0 && positionOfCode(code) < channels.size() && "a sync code names a channel");
        return channels[positionOfCode(code)];
    }
};
