// What the query builders need to know of the compiled model's channels.
//
// The compiled `System` lies in a subsystem that the query builders do not link; the model
// checker that makes a builder hands it this view of the System's channel table (an adapter
// over the System). A builder made without one skips the channel check.
#pragma once

class ChannelTable
{
public:
    virtual ~ChannelTable() = default;

    /// Whether every channel of the model is a broadcast channel (true for a model without
    /// channels). Statistical and learning queries need it: their runs do not wait for a
    /// handshake partner.
    virtual bool allChannelsBroadcast() const = 0;
};
