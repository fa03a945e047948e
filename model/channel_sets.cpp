// Word-parallel tests over two channel bit sets.
#include "model/channel_sets.h"

// Sizes the two bit sets and tests them a word at a time; the size rounds up, so 33 channels take
// two words.
ChannelSets::ChannelSets(uint64_t channelCount)
    : receives((channelCount + 31) / 32, 0u), sends((channelCount + 31) / 32, 0u)
{
}

namespace {

bool shareBit(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // A word that one set lacks can share no bit.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t w = 0; w < n; ++w) {
        if ((a[w] & b[w]) != 0) {
            return true;
        }
    }
    return false;
}

bool anyBit(const std::vector<uint32_t>& words)
{
    for (uint32_t w : words) {
        if (w != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Removal needs this full rebuild, since another channel may share the cleared summary bit.
// Channel 70, bit 6 of word 2, folds to bit 6.
uint64_t ChannelSets::summary(const std::vector<uint32_t>& words)
{
    uint64_t folded = 0;
    for (size_t w = 0; w < words.size(); ++w) {
        folded |= uint64_t{words[w]} << (w % 2 * 32);
    }
    return folded;
}

bool ChannelSets::canSynchroniseWith(const ChannelSets& other) const
{
    return shareBit(receives, other.sends) || shareBit(sends, other.receives);
}

bool ChannelSets::any() const
{
    return anyBit(receives) || anyBit(sends);
}
