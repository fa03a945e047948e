// ChannelLibrary: the channel table of a system (a base of System). Channel ids count
// from 1; a synchronisation evaluates to the id when sending, minus the id when
// receiving, 0 without synchronisation, so code k names entry |k| - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ChannelLibrary
{
public:
    struct Channel {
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
};
