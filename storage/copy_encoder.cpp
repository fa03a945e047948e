// The copy encoding: 4 bytes per process for locations, the raw int32 arrays for variables.
#include "storage/copy_encoder.h"

#include "model/discrete_state.h"
#include "model/location.h"
#include "model/system.h"

#include <cassert>
#include <cstring>
#include <span>

namespace storage {

// Turns the discrete part of a state into byte blobs and back. Locations are written to a scratch
// blob as offsets from their process's first location, which the constructor finds once in the
// system's table. Integers and metas are viewed where they lie in the state. Decoding reverses
// this and needs state vectors that already have their full size.
uint64_t storedProcessCount(const System& system)
{
    return system.layout().processes.size();
}

uint64_t storedIntegerCount(const System& system)
{
    return system.layout().intSlots + system.dynamicParts().intSlots;
}

uint64_t storedMetaCount(const System& system)
{
    return system.layout().metaSlots;
}

CopyEncoder::CopyEncoder(System& system)
    : processes(storedProcessCount(system)),
      integerBytes(4 * storedIntegerCount(system)),
      metaBytes(4 * storedMetaCount(system)),
      firstLocations(processes, nullptr),
      locationScratch(blob_t::zeroed(4 * processes))
{
    // The table's in-place locations are grouped by process; the first of each group
    // starts its process.
    const std::span<Location> table = system.inPlaceLocations();
    for (size_t i = 0; i < table.size(); ++i) {
        const int32_t process = table[i].processNumber;
        // A group starts where the process number changes: numbers 0, 0, 1, 1 record entries 0 and
        // 2. Numbers that are negative or past the static processes have no slot in firstLocations
        // and are skipped.
        if ((i == 0 || table[i - 1].processNumber != process) && process >= 0 &&
            static_cast<uint64_t>(process) < processes) {
            firstLocations[static_cast<size_t>(process)] = &table[i];
        }
    }
}

blob_t CopyEncoder::encodeLocations(const DiscreteState& state)
{
    assert(state.locations.size() >= processes);
    unsigned char* bytes = locationScratch.udata();
    for (uint64_t k = 0; k < processes; ++k) {
        const uint32_t value = locationValue(state, k);
        std::memcpy(bytes + 4 * k, &value, 4);
    }
    // With 8-byte pointers, two processes fit inline and are copied; from three on the result
    // borrows the scratch buffer, which the next call overwrites.
    return locationScratch.prefix(4 * processes);
}

bool CopyEncoder::equalLocations(const DiscreteState& state, const blob_t& stored) const
{
    assert(state.locations.size() >= processes);
    // Checked first because the loop reads 4 bytes per process from stored.
    if (stored.size() != 4 * processes) {
        return false;
    }
    const unsigned char* bytes = stored.udata();
    for (uint64_t k = 0; k < processes; ++k) {
        uint32_t value;
        std::memcpy(&value, bytes + 4 * k, 4);
        if (value != locationValue(state, k)) {
            return false;
        }
    }
    return true;
}

void CopyEncoder::decodeLocations(DiscreteState& state, const blob_t& blob) const
{
    assert(blob.size() == 4 * processes && state.locations.size() >= processes);
    const unsigned char* bytes = blob.udata();
    for (uint64_t k = 0; k < processes; ++k) {
        uint32_t value;
        std::memcpy(&value, bytes + 4 * k, 4);
        // The offset is added as it is, so the blob must come from encodeLocations for the same
        // system.
        state.locations[k] = location(k, value);
    }
}

blob_t CopyEncoder::encodeIntegers(const DiscreteState& state) const
{
    assert(state.intValues.size() * 4 >= integerBytes);
    return blob_t::view(state.intValues.data(), integerBytes);
}

blob_t CopyEncoder::encodeMetas(const DiscreteState& state) const
{
    assert(state.metaValues.size() * 4 >= metaBytes);
    return blob_t::view(state.metaValues.data(), metaBytes);
}

void CopyEncoder::decodeIntegers(DiscreteState& state, const blob_t& blob) const
{
    assert(blob.size() == integerBytes && state.intValues.size() * 4 >= integerBytes);
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (integerBytes != 0) {
        std::memcpy(state.intValues.data(), blob.data(), integerBytes);
    }
}

void CopyEncoder::decodeMetas(DiscreteState& state, const blob_t& blob) const
{
    assert(blob.size() == metaBytes && state.metaValues.size() * 4 >= metaBytes);
    if (metaBytes != 0) {
        // Slots past metaBytes, if the vector is longer, keep their values.
        std::memcpy(state.metaValues.data(), blob.data(), metaBytes);
    }
}

}  // namespace storage
