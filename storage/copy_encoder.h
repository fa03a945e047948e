// CopyEncoder: the plain encoding of the discrete storage. A location vector becomes one
// unsigned 32-bit number per static process: the distance of its current location from
// the process's first location in the system's location table (a process's locations
// stand there consecutively). Integer and meta vectors are their int32 bytes as they lie
// in memory. Encoding for a lookup writes into a scratch blob and allocates nothing.
#pragma once

#include "model/discrete_state.h"
#include "model/location.h"
#include "storage/blob.h"

#include <cassert>
#include <cstdint>
#include <vector>

class System;

namespace storage {

class CopyEncoder
{
public:
    // The system's locations, which decoding hands out as the states' location pointers.
    explicit CopyEncoder(System& system);

    uint64_t processCount() const { return processes; }
    uint64_t integerCount() const { return integerBytes / 4; }
    uint64_t metaCount() const { return metaBytes / 4; }

    // Views valid until the next encoding of the same kind or until the state changes.
    blob_t encodeLocations(const DiscreteState& state);
    blob_t encodeIntegers(const DiscreteState& state) const;
    // encodeLocations(state) == stored, without writing the scratch blob.
    bool equalLocations(const DiscreteState& state, const blob_t& stored) const;
    blob_t encodeMetas(const DiscreteState& state) const;

    void decodeLocations(DiscreteState& state, const blob_t& blob) const;
    void decodeIntegers(DiscreteState& state, const blob_t& blob) const;
    void decodeMetas(DiscreteState& state, const blob_t& blob) const;

    // Vectors held in words, as AlignedEncoder answers them: the copy encoding fits no vector
    // in a word, so the storage asks for no word and decodes none.
    bool locationsFitWord(uint64_t /*bitsLimit*/) const { return false; }
    bool integersMayFitWord() const { return false; }
    bool integerWord(const DiscreteState& /*state*/, uint64_t& /*word*/) const { return false; }
    uint64_t locationWord(const DiscreteState& /*state*/) const
    {
        assert(!"the copy encoding has no location words");
        return 0;
    }
    void decodeLocationWord(DiscreteState& /*state*/, uint64_t /*word*/) const
    {
        assert(!"the copy encoding has no location words");
    }
    void decodeIntegerWord(DiscreteState& /*state*/, uint64_t /*word*/) const
    {
        assert(!"the copy encoding has no integer words");
    }
    // Whether integer vectors are compressed, so that decoding a stored one costs less than
    // encoding the state's: here they are their bytes, and an encoding is a view.
    static constexpr bool compressesIntegers = false;

    // The number of process k's current location within its process, and back.
    uint32_t locationValue(const DiscreteState& state, uint64_t k) const
    {
        assert(state.locations[k] != nullptr && state.locations[k] >= firstLocations[k]);
        return static_cast<uint32_t>(state.locations[k] - firstLocations[k]);
    }
    Location* location(uint64_t k, uint32_t value) const { return firstLocations[k] + value; }

private:
    uint64_t processes;
    uint64_t integerBytes;
    uint64_t metaBytes;
    // Entry k: the first location of process k in the system's location table.
    std::vector<Location*> firstLocations;
    blob_t locationScratch;
};

// The counts the storages encode: static processes, integer slots and meta slots.
uint64_t storedProcessCount(const System& system);
uint64_t storedIntegerCount(const System& system);
uint64_t storedMetaCount(const System& system);

}  // namespace storage
