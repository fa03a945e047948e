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

// The inverse of an odd number modulo 2^64 (Newton's iteration doubles the correct low bits:
// 3, 6, 12, 24, 48, 96).
uint64_t inverseOfOdd(uint64_t odd)
{
    assert(odd % 2 == 1);
    uint64_t inverse = odd;
    for (int i = 0; i < 5; ++i) {
        inverse *= 2 - odd * inverse;
    }
    assert(inverse * odd == 1);
    return inverse;
}

}  // namespace

AlignedEncoder::AlignedEncoder(System& system)
    : copy(system), integers(storedIntegerCount(system)), metas(storedMetaCount(system))
{
    const uint64_t processes = copy.processCount();
    for (uint64_t k = 0; k < processes; ++k) {
        const uint64_t count = system.layout().processes[k]->locations.size();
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
    // A location's value in its process is its distance from the process's first location
    // in the location table: (a - first) / size for a location of size = odd * 2^shift bytes
    // at address a. Both addresses are multiples of 2^shift apart, so that distance is
    // ((a >> shift) - (first >> shift)) * inverse(odd) modulo 2^64, exactly, and shifted
    // into its field it is a product with inverse(odd) << begin. The fields do not overlap:
    // their sum is the word. A process of one location has factor 0.
    const uint64_t inverse = inverseOfOdd(sizeof(Location) >> strideShift);
    for (uint64_t k = 0; k < fields.size() && locationBits <= 64; ++k) {
        const uint64_t factor = fields[k].mask == 0 ? 0 : inverse << fields[k].begin;
        wordFactors.push_back(factor);
        wordOffset += (reinterpret_cast<uintptr_t>(copy.location(k, 0)) >> strideShift) * factor;
    }
    if (integers != 0 && integers <= 63) {
        integerBits = static_cast<uint32_t>(std::min<uint64_t>(32, 63 / integers));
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

uint64_t AlignedEncoder::locationWord(const DiscreteState& state) const
{
    assert(locationsFitWord(64) && state.locations.size() >= fields.size());
    // Four instructions a process instead of a subtraction, a division and a shift by a
    // loaded count (see the constructor).
    Location* const* locations = state.locations.data();
    const uint64_t* factors = wordFactors.data();
    const auto term = [&](uint64_t k) {
        return (reinterpret_cast<uintptr_t>(locations[k]) >> strideShift) * factors[k];
    };
    const uint64_t count = fields.size();
    // Two processes a round: half the loop's own instructions.
    uint64_t sum = 0;
    uint64_t k = 0;
    for (; k + 2 <= count; k += 2) {
        sum += term(k) + term(k + 1);
    }
    if (k < count) {
        sum += term(k);
    }
    const uint64_t word = sum - wordOffset;
#ifndef NDEBUG
    uint64_t fieldByField = 0;
    for (uint64_t k = 0; k < fields.size(); ++k) {
        fieldByField |= uint64_t{copy.locationValue(state, k)} << fields[k].begin;
    }
    assert(word == fieldByField);
#endif
    return word;
}

blob_t AlignedEncoder::encodeLocations(const DiscreteState& state)
{
    if (copyLocations) {
        return copy.encodeLocations(state);
    }
    const uint64_t length = locationBytes();
    if (length <= 8) {
        return blob_t::ofWord(locationWord(state), length);
    }
    unsigned char* bytes = locationScratch.udata();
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
    const uint64_t word = locationWord(state);
    uint64_t storedWord;
    std::memcpy(&storedWord, stored.udata(), 8);
    const uint64_t mask = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
    return ((word ^ storedWord) & mask) == 0;
}

void AlignedEncoder::decodeLocationWord(DiscreteState& state, uint64_t word) const
{
    assert(locationsFitWord(64) && state.locations.size() >= fields.size());
    const Field* field = fields.data();
    Location** locations = state.locations.data();
    const auto decode = [&](uint64_t k) {
        locations[k] = copy.location(k, static_cast<uint32_t>((word >> field[k].begin) & field[k].mask));
    };
    // Two processes a round, as locationWord.
    const uint64_t count = fields.size();
    uint64_t k = 0;
    for (; k + 2 <= count; k += 2) {
        decode(k);
        decode(k + 1);
    }
    if (k < count) {
        decode(k);
    }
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
        decodeLocationWord(state, word);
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

bool AlignedEncoder::integerWord(const DiscreteState& state, uint64_t& word) const
{
    assert(integerBits != 0 && state.intValues.size() >= integers);
    const int32_t* values = state.intValues.data();
    const uint32_t bits = integerBits;
    const uint64_t bias = uint64_t{1} << (bits - 1);
    uint64_t packed = 0;
    // Every biased value ORed: a bit above b when some value does not fit.
    uint64_t any = 0;
    // From the last value down, each shifted in by the same count.
    for (uint64_t i = integers; i-- > 0;) {
        const uint64_t biased = static_cast<uint64_t>(int64_t{values[i]}) + bias;
        any |= biased;
        packed = (packed << bits) | biased;
    }
    if ((any >> bits) != 0) {
        return false;
    }
    word = packed;
    return true;
}

void AlignedEncoder::decodeIntegerWord(DiscreteState& state, uint64_t word) const
{
    assert(integerBits != 0 && state.intValues.size() >= integers);
    int32_t* values = state.intValues.data();
    // Locals: a store of a value might otherwise change the members, which the loop would
    // read again.
    const uint32_t bits = integerBits;
    const uint64_t count = integers;
    const uint64_t bias = uint64_t{1} << (bits - 1);
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    for (uint64_t i = 0; i < count; ++i) {
        values[i] = static_cast<int32_t>(static_cast<uint32_t>((word & mask) - bias));
        word >>= bits;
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
