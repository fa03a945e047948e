// The storage operations: each maps a vector kind to its encoder calls and its key map.
// Locations use the locations map; integer and meta vectors share the variables map.
#include "storage/simple_int_storage.h"

#include "model/discrete_state.h"
#include "storage/state_hash.h"
#include "storage/variable_compression.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

namespace storage {

template <typename Encoder>
SimpleIntStorage<Encoder>::SimpleIntStorage(std::shared_ptr<System> system)
    : system(system), coder(*system), decoded(coder.integerCount())
{
    epochOfMarks = table.epochPlace();
}

template <typename Encoder>
SimpleIntStorage<Encoder>::~SimpleIntStorage() = default;

template <typename Encoder>
StoreResult SimpleIntStorage<Encoder>::storeBlob(uint64_t count, const blob_t& blob, uint32_t key, bool lookupOnly,
                                                 KeyMap& map)
{
    if (count == 0) {
        return {0, true};
    }
    return table.store(blob, key, lookupOnly, map);
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::startHoldingLocationsInHandles()
{
    // Process count 0 keeps handle 0 for its empty vectors.
    if (!wordLocations && coder.processCount() != 0 && coder.locationsFitWord(63) && table.locations.empty()) {
        wordLocations = true;
    }
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::startHoldingIntegersInHandles()
{
    if (!wordIntegers && coder.integersMayFitWord() && table.variables.empty()) {
        wordIntegers = true;
    }
}

template <typename Encoder>
StoreResult SimpleIntStorage<Encoder>::storeLocations(const DiscreteState& state, uint32_t key, bool lookupOnly)
{
    if (wordLocations) {
        wordReferences += lookupOnly ? 0 : 1;
        return {VectorHandle::ofWord(coder.locationWord(state)).bits(), true};
    }
    return storeBlob(coder.processCount(), coder.encodeLocations(state), key, lookupOnly, table.locations);
}

template <typename Encoder>
const DiscreteState::InternedIntegers* SimpleIntStorage<Encoder>::interned(const DiscreteState& state)
{
    const DiscreteState::InternedIntegers& mark = state.internedIntegers;
    if (mark.epoch != table.epoch()) {
        return nullptr;
    }
    // The values were restored from this entry (or word) and have not been written since.
    assert(equalIntegersByValue(state, VectorHandle(mark.handle)));
    return &mark;
}

template <typename Encoder>
StoreResult SimpleIntStorage<Encoder>::storeIntegers(const DiscreteState& state, uint32_t key, bool lookupOnly)
{
    // Values restored from an entry and not written since: the entry is what the walk along
    // key's chain would find, as a chain holds one entry per vector.
    if (const DiscreteState::InternedIntegers* mark = interned(state); mark != nullptr && mark->key == key) {
        if (!lookupOnly) {
            retainIntegers(mark->handle);
        }
        return {mark->handle, true};
    }
    if (uint64_t word = 0; wordIntegers && coder.integerWord(state, word)) {
        wordReferences += lookupOnly ? 0 : 1;
        return {VectorHandle::ofWord(word).bits(), true};
    }
    if (Encoder::compressesIntegers && coder.metaCount() == 0 && coder.integerCount() != 0) {
        // Written values (no mark): most are stored already, and decoding an entry costs
        // less than compressing the values. Only a new vector is compressed.
        if (const uint64_t found = findDecoded(state, key); found != 0) {
            if (!lookupOnly) {
                table.retain(found);
            }
            return {found, true};
        }
    }
    return storeBlob(coder.integerCount(), coder.encodeIntegers(state), key, lookupOnly, table.variables);
}

template <typename Encoder>
uint64_t SimpleIntStorage<Encoder>::findDecoded(const DiscreteState& state, uint32_t key)
{
    const size_t count = coder.integerCount();
    const uint32_t* head = table.variables.find(key);
    if (head == nullptr) {
        return 0;
    }
    // Without meta vectors every entry of the chains is the one encoding of its integers:
    // equal values are the entry that a walk with the encoded values would find.
    assert(coder.metaCount() == 0);
    for (uint64_t h = *head; h != 0;) {
        const Entry& e = table.entry(h);
        decompressVariables(decoded.data(), e.blob, count);
        if (std::memcmp(decoded.data(), state.intValues.data(), 4 * count) == 0) {
            return h;
        }
        h = e.next;
    }
    return 0;
}

template <typename Encoder>
StoreResult SimpleIntStorage<Encoder>::storeMetas(const DiscreteState& state, uint32_t key, bool lookupOnly)
{
    return storeBlob(coder.metaCount(), coder.encodeMetas(state), key, lookupOnly, table.variables);
}

template <typename Encoder>
bool SimpleIntStorage<Encoder>::equalLocations(const DiscreteState& state, VectorHandle handle)
{
    if (handle.isNone()) {
        return coder.processCount() == 0;
    }
    if (handle.isWord()) {
        return coder.locationWord(state) == handle.word();
    }
    return coder.equalLocations(state, table.entry(handle.entry()).blob);
}

template <typename Encoder>
bool SimpleIntStorage<Encoder>::equalIntegers(const DiscreteState& state, VectorHandle handle)
{
    if (handle == 0) {
        return coder.integerCount() == 0;
    }
    if (const DiscreteState::InternedIntegers* mark = interned(state); mark != nullptr && mark->handle == handle) {
        return true;
    }
    return equalIntegersByValue(state, handle);
}

template <typename Encoder>
bool SimpleIntStorage<Encoder>::equalIntegersByValue(const DiscreteState& state, VectorHandle handle)
{
    if (handle.isWord()) {
        // A state whose values do not fit is not that vector.
        uint64_t word = 0;
        return coder.integerWord(state, word) && word == handle.word();
    }
    return table.entry(handle.entry()).blob == coder.encodeIntegers(state);
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::restoreLocations(DiscreteState& state, VectorHandle handle)
{
    if (handle.isWord()) {
        coder.decodeLocationWord(state, handle.word());
        return;
    }
    if (!handle.isNone()) {
        coder.decodeLocations(state, table.entry(handle.entry()).blob);
    }
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::restoreIntegers(DiscreteState& state, VectorHandle handle)
{
    if (handle.isNone()) {
        return;
    }
    if (handle.isWord()) {
        coder.decodeIntegerWord(state, handle.word());
        // The key a store of these values is asked under: their hash.
        state.internedIntegers = {table.epoch(), handle.bits(), integerHash(state)};
        return;
    }
    const Entry& e = table.entry(handle.entry());
    coder.decodeIntegers(state, e.blob);
    state.internedIntegers = {table.epoch(), handle.bits(), e.key};
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::restoreMetas(DiscreteState& state, VectorHandle handle)
{
    if (!handle.isNone()) {
        coder.decodeMetas(state, table.entry(handle.entry()).blob);
    }
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::restore(DiscreteState& state, VectorHandle locations, VectorHandle integers,
                                        VectorHandle metas)
{
    // Direct calls: one virtual call for the three.
    SimpleIntStorage::restoreLocations(state, locations);
    SimpleIntStorage::restoreIntegers(state, integers);
    SimpleIntStorage::restoreMetas(state, metas);
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::clear()
{
    table.clear();
    wordReferences = 0;
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::releaseEntry(VectorHandle handle, KeyMap& map)
{
    table.release(handle.bits(), map);
}

template <typename Encoder>
uint64_t SimpleIntStorage<Encoder>::references() const
{
    return table.referenceCount() + wordReferences;
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::prefetch(uint32_t locationKey, uint32_t integerKey)
{
    // Kinds held in their handles look up no key (integers that do not fit are rare).
    if (!wordLocations) {
        table.locations.prefetch(locationKey);
    }
    if (!wordIntegers) {
        table.variables.prefetch(integerKey);
    }
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::prefetchEntries(VectorHandle locations, VectorHandle integers, VectorHandle metas)
{
    for (const VectorHandle handle : {locations, integers, metas}) {
        if (!handle.isNone() && !handle.isWord()) {
            __builtin_prefetch(&table.entry(handle.entry()));
        }
    }
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::releaseLocations(VectorHandle handle)
{
    if (handle.isWord()) {
        assert(wordReferences > 0);
        --wordReferences;
        return;
    }
    releaseEntry(handle, table.locations);
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::releaseIntegers(VectorHandle handle)
{
    if (handle.isWord()) {
        assert(wordReferences > 0);
        --wordReferences;
        return;
    }
    releaseEntry(handle, table.variables);
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::releaseMetas(VectorHandle handle)
{
    releaseEntry(handle, table.variables);
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::retainLocations(VectorHandle handle)
{
    if (handle.isWord()) {
        ++wordReferences;
        return;
    }
    if (!handle.isNone()) {
        assert(table.entry(handle.entry()).refCount > 0 && "retaining an entry that is no longer live");
        table.retain(handle.entry());
    }
}

template <typename Encoder>
void SimpleIntStorage<Encoder>::retainIntegers(VectorHandle handle)
{
    retainLocations(handle);
}

template <typename Encoder>
bool SimpleIntStorage<Encoder>::isUniqueLocations(VectorHandle handle)
{
    assert(!handle.isWord() && "a vector held in its handle has no count");
    return table.entry(handle.entry()).refCount == 1;
}

template <typename Encoder>
bool SimpleIntStorage<Encoder>::isUniqueIntegers(VectorHandle handle)
{
    return isUniqueLocations(handle);
}

template <typename Encoder>
bool SimpleIntStorage<Encoder>::isUniqueMetas(VectorHandle handle)
{
    return isUniqueLocations(handle);
}

template class SimpleIntStorage<CopyEncoder>;
template class SimpleIntStorage<AlignedEncoder>;

}  // namespace storage
