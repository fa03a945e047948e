// AlignedEncoder: the compact encoding of the discrete storage (the default). A location
// vector is packed into a bit string, process k taking just the bits its location count
// needs (1 location: 0 bits, 2: 1 bit, 3-4: 2 bits, 5-8: 3 bits, ...), least significant
// bit first; integer and meta vectors are compressed (variable_compression.h). A process
// with 16777216 or more locations makes every location vector a plain copy instead.
#pragma once

#include "model/location.h"
#include "storage/blob.h"
#include "storage/copy_encoder.h"

#include <bit>
#include <cstdint>
#include <vector>

class DiscreteState;
class System;

namespace storage {

class AlignedEncoder
{
public:
    // Raises Bug when a scratch blob would exceed the largest blob.
    explicit AlignedEncoder(System& system);

    uint64_t processCount() const { return copy.processCount(); }
    uint64_t integerCount() const { return integers; }
    uint64_t metaCount() const { return metas; }
    bool copiesLocations() const { return copyLocations; }

    // Views into the scratch blobs (or the state's own arrays), valid until the next
    // encoding of the same kind or until the state changes.
    blob_t encodeLocations(const DiscreteState& state);
    blob_t encodeIntegers(const DiscreteState& state);
    // encodeLocations(state) == stored, without writing the scratch blob.
    bool equalLocations(const DiscreteState& state, const blob_t& stored);
    blob_t encodeMetas(const DiscreteState& state);

    void decodeLocations(DiscreteState& state, const blob_t& blob) const;
    // Location vectors as words, where they fit in bitsLimit bits: locationWord gives the bits
    // that encodeLocations packs, and decodeLocationWord writes them back.
    bool locationsFitWord(uint64_t bitsLimit) const { return !copyLocations && locationBits <= bitsLimit; }
    uint64_t locationWord(const DiscreteState& state) const;
    void decodeLocationWord(DiscreteState& state, uint64_t word) const;
    // Integer vectors as words of at most 63 bits: value i in bits [i * b, (i + 1) * b) as
    // value + 2^(b - 1), for b = min(32, 63 / integerCount()). A vector fits when every value
    // lies in [-2^(b - 1), 2^(b - 1)): whether one does depends on its values alone.
    bool integersMayFitWord() const { return integerBits != 0; }
    // False when the state's integers do not fit; word is then not written.
    bool integerWord(const DiscreteState& state, uint64_t& word) const;
    void decodeIntegerWord(DiscreteState& state, uint64_t word) const;
    void decodeIntegers(DiscreteState& state, const blob_t& blob) const;
    void decodeMetas(DiscreteState& state, const blob_t& blob) const;
    // Integer vectors are compressed: decoding a stored one costs less than encoding the
    // state's.
    static constexpr bool compressesIntegers = true;

private:
    // Process k's field: its first bit and the mask of its width. A process of one location
    // takes no bits: mask 0 at bit 0, so that shifting its value 0 in or out changes nothing.
    struct Field
    {
        uint64_t begin;
        uint32_t mask;
    };
    uint64_t locationBytes() const { return (locationBits + 7) / 8; }

    CopyEncoder copy;
    std::vector<Field> fields;
    uint64_t locationBits = 0;
    // locationWord's terms: process k's location at address a adds (a >> strideShift) *
    // wordFactors[k], and the sum less wordOffset is the word (see the constructor).
    static constexpr unsigned strideShift = std::countr_zero(sizeof(Location));
    std::vector<uint64_t> wordFactors;
    uint64_t wordOffset = 0;
    uint64_t integers;
    uint64_t metas;
    // b of integerWord, 0 when no vector fits (no integers, or more than 63).
    uint32_t integerBits = 0;
    bool copyLocations = false;
    blob_t locationScratch;
    blob_t integerScratch;
    blob_t metaScratch;
};

}  // namespace storage
