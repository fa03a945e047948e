// The channel table: ids are dense from 1.
#include "model/channel_library.h"

// Empties and fills the channel table, keeping urgentCount in step with its urgent entries.
void ChannelLibrary::clear()
{
    channels.clear();
    urgentCount = 0;
}

int32_t ChannelLibrary::addChannel(bool urgent, bool broadcast, std::string name)
{
    // Computed before the push, so the first channel gets 1.
    const auto id = static_cast<int32_t>(channels.size() + 1);
    channels.push_back(Channel{id, urgent, broadcast, std::move(name)});
    if (urgent) {
        ++urgentCount;
    }
    return id;
}
