// Bit packing of location vectors: process k's value is ORed, shifted by bitBegin(k) mod 8,
// into the little-endian 32-bit word at byte bitBegin(k) / 8. A width is at most 24 bits,
// so value and shift fit that word.
#include "storage/aligned_encoder.h"

#include "model/discrete_state.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"
#include "storage/variable_compression.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace storage {

namespace {

constexpr uint64_t copyThreshold = 16777216;
constexpr uint64_t largestBlob = 2147483647;

uint64_t locationWidth(uint64_t count)
{
    return count <= 1 ? 0 : static_cast<uint64_t>(std::bit_width(count - 1));
}

}  // namespace

AlignedEncoder::AlignedEncoder(const System& system)
    : copy(system), integers(storedIntegerCount(system)), metas(storedMetaCount(system))
{
    const uint64_t processes = copy.processCount();
    for (uint64_t k = 0; k < processes; ++k) {
        const uint64_t count = system.processes[k]->locations.size();
        if (count >= copyThreshold) {
            copyLocations = true;
            break;
        }
        const uint64_t width = locationWidth(count);
        fields.push_back({width == 0 ? 0 : locationBits, static_cast<uint32_t>((uint64_t{1} << width) - 1)});
        locationBits += width;
    }
    if (copyLocations) {
        fields.clear();
        locationBits = 0;
    }
    if (4 * processes > largestBlob) {
        throw Bug("Location vector could not fit into compressed node");
    }
    if (integerScratchSize(integers) > largestBlob) {
        throw Bug("State variables could not fit into compressed node");
    }
    if (metaScratchSize(metas) > largestBlob) {
        throw Bug("Meta variables could not fit into compressed node");
    }
    locationScratch = blob_t::zeroed(4 * processes);
    integerScratch = blob_t::zeroed(integerScratchSize(integers));
    metaScratch = blob_t::zeroed(metaScratchSize(metas));
}

blob_t AlignedEncoder::encodeLocations(const DiscreteState& state)
{
    if (copyLocations) {
        return copy.encodeLocations(state);
    }
    unsigned char* bytes = locationScratch.udata();
    const uint64_t length = locationBytes();
    if (length <= 8) {
        // One word: the scratch holds at least 8 bytes (inline, or 4 per process for two
        // processes or more).
        uint64_t word = 0;
        for (uint64_t k = 0; k < fields.size(); ++k) {
            word |= uint64_t{copy.locationValue(state, k)} << fields[k].begin;
        }
        std::memcpy(bytes, &word, 8);
        return locationScratch.prefix(length);
    }
    std::memset(bytes, 0, length);
    for (uint64_t k = 0; k < fields.size(); ++k) {
        const Field field = fields[k];
        const uint32_t value = copy.locationValue(state, k);
        assert((value & ~field.mask) == 0);
        uint32_t word;
        std::memcpy(&word, bytes + field.begin / 8, 4);
        word |= value << (field.begin % 8);
        std::memcpy(bytes + field.begin / 8, &word, 4);
    }
    return locationScratch.prefix(length);
}

bool AlignedEncoder::equalLocations(const DiscreteState& state, const blob_t& stored)
{
    if (copyLocations) {
        return copy.equalLocations(state, stored);
    }
    const uint64_t length = locationBytes();
    if (length > 8) {
        return stored == encodeLocations(state);
    }
    if (stored.size() != length) {
        return false;
    }
    // The word encodeLocations would write, compared on the stored bytes only (an inline
    // blob's 8 bytes may be read whatever its length).
    static_assert(blob_t::inlineCapacity == 8);
    uint64_t word = 0;
    for (uint64_t k = 0; k < fields.size(); ++k) {
        word |= uint64_t{copy.locationValue(state, k)} << fields[k].begin;
    }
    uint64_t storedWord;
    std::memcpy(&storedWord, stored.udata(), 8);
    const uint64_t mask = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
    return ((word ^ storedWord) & mask) == 0;
}

void AlignedEncoder::decodeLocations(DiscreteState& state, const blob_t& blob) const
{
    if (copyLocations) {
        copy.decodeLocations(state, blob);
        return;
    }
    const unsigned char* bytes = blob.udata();
    if (blob.size() <= blob_t::inlineCapacity) {
        // Inline bytes: the whole word may be read; bytes past the length are cut off.
        static_assert(blob_t::inlineCapacity == 8);
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        if (blob.size() < 8) {
            word &= (uint64_t{1} << (8 * blob.size())) - 1;
        }
        const Field* field = fields.data();
        Location** locations = state.locations.data();
        for (uint64_t k = 0; k < fields.size(); ++k) {
            locations[k] = copy.location(k, static_cast<uint32_t>((word >> field[k].begin) & field[k].mask));
        }
        return;
    }
    for (uint64_t k = 0; k < fields.size(); ++k) {
        const Field field = fields[k];
        const uint64_t first = field.begin / 8;
        uint32_t word = 0;
        if (first < blob.size()) {
            std::memcpy(&word, bytes + first, std::min<uint64_t>(4, blob.size() - first));
        }
        state.locations[k] = copy.location(k, (word >> (field.begin % 8)) & field.mask);
    }
}

blob_t AlignedEncoder::encodeIntegers(const DiscreteState& state)
{
    assert(state.intValues.size() >= integers);
    return integers == 0 ? blob_t() : compressVariables(state.intValues.data(), integers, integerScratch);
}

blob_t AlignedEncoder::encodeMetas(const DiscreteState& state)
{
    assert(state.metaValues.size() >= metas);
    return metas == 0 ? blob_t() : compressVariables(state.metaValues.data(), metas, metaScratch);
}

void AlignedEncoder::decodeIntegers(DiscreteState& state, const blob_t& blob) const
{
    assert(state.intValues.size() >= integers);
    decompressVariables(state.intValues.data(), blob, integers);
}

void AlignedEncoder::decodeMetas(DiscreteState& state, const blob_t& blob) const
{
    assert(state.metaValues.size() >= metas);
    decompressVariables(state.metaValues.data(), blob, metas);
}

}  // namespace storage
