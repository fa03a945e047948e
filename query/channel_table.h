// What the query builders need to know of the compiled model's channels.
//
// The compiled `System` lies in a subsystem that the query builders do not link; the model
// checker that makes a builder hands it this view of the System's channel table (an adapter
// over the System). A builder made without one skips the channel check.
#pragma once

#include <string>

class ChannelTable
{
public:
    virtual ~ChannelTable() = default;

    /// The name of the model's first channel that is not a broadcast channel (an element of
    /// an array as "c[1]"); empty when every one is, or there is none. Statistical and
    /// learning queries need every channel broadcast: their runs do not wait for a handshake
    /// partner.
    virtual std::string firstHandshakeChannel() const = 0;
};
