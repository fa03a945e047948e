// DiscreteStorage: shared, reference-counted storage of the discrete parts of stored
// states. A stored state keeps three 64-bit handles (location, integer and meta vector; what
// their bits name is vector_handle.h's VectorHandle); each distinct vector content is stored
// once. Handle 0 means "no entry": it is what storing a kind the system does not have yields,
// and restoring, releasing or retaining it does nothing. Keys are 32-bit hashes chosen by the
// caller; vectors of one key are chained. Integer and meta vectors share one key map, so equal
// bytes under one key share one entry. Meta vectors never tell states apart, so they have no
// equality test.
#pragma once

#include "base/option_codes.h"
#include "storage/key_map.h"
#include "storage/vector_handle.h"

#include <cstdint>
#include <memory>

class DiscreteState;
class System;

namespace storage {

// What a store answers: the vector's handle, and whether the vector was there already (false
// when the store created the entry, or, for a lookup-only store, when nothing matched: the
// handle is then not to be used).
struct StoreResult
{
    StoreResult(VectorHandle h, bool wasFound) : handle(h), found(wasFound) {}

    VectorHandle handle;
    bool found;

    friend bool operator==(const StoreResult&, const StoreResult&) = default;
};

class DiscreteStorage : public std::enable_shared_from_this<DiscreteStorage>
{
public:
    virtual ~DiscreteStorage() = default;

    virtual void restoreLocations(DiscreteState& state, VectorHandle handle) = 0;
    virtual StoreResult storeLocations(const DiscreteState& state, uint32_t key, bool lookupOnly) = 0;
    virtual bool equalLocations(const DiscreteState& state, VectorHandle handle) = 0;
    virtual void restoreIntegers(DiscreteState& state, VectorHandle handle) = 0;
    virtual void restoreMetas(DiscreteState& state, VectorHandle handle) = 0;
    virtual StoreResult storeIntegers(const DiscreteState& state, uint32_t key, bool lookupOnly) = 0;
    virtual StoreResult storeMetas(const DiscreteState& state, uint32_t key, bool lookupOnly) = 0;
    virtual bool equalIntegers(const DiscreteState& state, VectorHandle handle) = 0;
    // The three restores above in one call, as a stored state needs them.
    virtual void restore(DiscreteState& state, VectorHandle locations, VectorHandle integers, VectorHandle metas) = 0;
    // Drops every entry (and the references to handles that are vectors); the next store
    // that makes an entry answers handle 1.
    virtual void clear() = 0;
    virtual void releaseLocations(VectorHandle handle) = 0;
    virtual void releaseIntegers(VectorHandle handle) = 0;
    virtual void releaseMetas(VectorHandle handle) = 0;
    // One more reference to a live entry (checked by assert only, in debug builds).
    virtual void retainLocations(VectorHandle handle) = 0;
    virtual void retainIntegers(VectorHandle handle) = 0;
    // Whether a live entry has exactly one reference.
    virtual bool isUniqueLocations(VectorHandle handle) = 0;
    virtual bool isUniqueIntegers(VectorHandle handle) = 0;
    virtual bool isUniqueMetas(VectorHandle handle) = 0;
    // An extension point: nothing overrides or calls it.
    virtual void hook() {}
    // Drops one reference to the entry handle of map; the last one frees it, and when
    // both maps are then empty the storage is cleared.
    virtual void releaseEntry(VectorHandle handle, KeyMap& map) = 0;
    // The references the live entries hold, in all: one for every store that found or made
    // an entry (not lookup-only) and every retain, less one for every release. A holder of
    // that many references holds them all, and may clear the storage instead of releasing
    // them one by one.
    virtual uint64_t references() const = 0;
    // Switches to location handles that are the vectors themselves where they fit in 63 bits
    // (VectorHandle::ofWord, never an entry's handle): storing, comparing and restoring
    // locations then read no entry and no key. For a holder that never asks whether a
    // lookup-only store of locations found its vector (any vector is "found") nor
    // isUniqueLocations. Only a storage that holds no location vector switches, and only where
    // the vectors fit; otherwise handles stay entries, which serve the holder as well
    // (holdsLocationsInHandles tells which).
    virtual void startHoldingLocationsInHandles() {}
    // Switches the same way for integer vectors, each of which is its own handle where its
    // values fit a word (not every vector need fit: the others keep entries), for a holder
    // that never asks a lookup-only store of integers whether it found them nor
    // isUniqueIntegers; only while no integer or meta vector is stored. Restoring such a
    // vector marks the state with the integer hash of state_hash.h as its key.
    virtual void startHoldingIntegersInHandles() {}
    // Whether location (integer) handles are the vectors where they fit, since a switch above.
    virtual bool holdsLocationsInHandles() const { return false; }
    virtual bool holdsIntegersInHandles() const { return false; }
    // A hint that a store or lookup of these keys' location and integer vectors follows:
    // the storage may start loading what they need. Changes nothing.
    virtual void prefetch(uint32_t /*locationKey*/, uint32_t /*integerKey*/) {}
    // A hint that these live entries (0: none) are restored soon. Changes nothing.
    virtual void prefetchEntries(VectorHandle /*locations*/, VectorHandle /*integers*/, VectorHandle /*metas*/) {}

    // The current epoch of the marks that restoring integers leaves in a state
    // (DiscreteState::internedIntegers), null when the storage leaves none: a state whose mark
    // carries it holds the integers of the marked entry, stored under the mark's key, so
    // that the key needs no pass over the values.
    const uint64_t* markEpoch() const { return epochOfMarks; }

protected:
    const uint64_t* epochOfMarks = nullptr;
};

// The discrete representation of the options record chooses the encoding: RAW_COPY the copy
// encoding; COMPRESSED, and a code outside the list, the aligned encoding.
std::shared_ptr<DiscreteStorage> createDiscreteStorage(std::shared_ptr<System> system, DiscreteCompression compression);

// "HashMap + Copy integers" for RAW_COPY, "HashMap + Compress integers" else.
const char* discreteStorageName(DiscreteCompression compression);

}  // namespace storage
