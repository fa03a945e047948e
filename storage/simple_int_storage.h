// SimpleIntStorage<Encoder>: the discrete storage over an EntryTable. The encoder turns a
// vector into a blob (a view into its scratch or into the state) and back; a store or an
// equality test encodes once and walks one chain, allocating nothing unless it creates an
// entry. Instantiated for CopyEncoder and AlignedEncoder.
//
// Restoring an integer vector marks the state with the entry (DiscreteState::internedIntegers):
// while the values are not written and no integer or meta entry is freed, storing them under
// the same key retains that entry, and comparing them with it answers at once, with no
// encoding and no walk.
#pragma once

#include "model/discrete_state.h"
#include "storage/aligned_encoder.h"
#include "storage/copy_encoder.h"
#include "storage/discrete_storage.h"
#include "storage/entry_table.h"
#include "storage/vector_handle.h"

#include <memory>
#include <vector>

namespace storage {

template <typename Encoder>
class SimpleIntStorage final : public DiscreteStorage
{
public:
    explicit SimpleIntStorage(std::shared_ptr<System> system);
    ~SimpleIntStorage() override;

    void restoreLocations(DiscreteState& state, VectorHandle handle) override;
    StoreResult storeLocations(const DiscreteState& state, uint32_t key, bool lookupOnly) override;
    bool equalLocations(const DiscreteState& state, VectorHandle handle) override;
    void restoreIntegers(DiscreteState& state, VectorHandle handle) override;
    void restoreMetas(DiscreteState& state, VectorHandle handle) override;
    StoreResult storeIntegers(const DiscreteState& state, uint32_t key, bool lookupOnly) override;
    StoreResult storeMetas(const DiscreteState& state, uint32_t key, bool lookupOnly) override;
    bool equalIntegers(const DiscreteState& state, VectorHandle handle) override;
    void restore(DiscreteState& state, VectorHandle locations, VectorHandle integers, VectorHandle metas) override;
    void clear() override;
    void releaseLocations(VectorHandle handle) override;
    void releaseIntegers(VectorHandle handle) override;
    void releaseMetas(VectorHandle handle) override;
    void retainLocations(VectorHandle handle) override;
    void retainIntegers(VectorHandle handle) override;
    bool isUniqueLocations(VectorHandle handle) override;
    bool isUniqueIntegers(VectorHandle handle) override;
    bool isUniqueMetas(VectorHandle handle) override;
    void releaseEntry(VectorHandle handle, KeyMap& map) override;
    uint64_t references() const override;
    void prefetch(uint32_t locationKey, uint32_t integerKey) override;
    void prefetchEntries(VectorHandle locations, VectorHandle integers, VectorHandle metas) override;
    void startHoldingLocationsInHandles() override;
    void startHoldingIntegersInHandles() override;
    bool holdsLocationsInHandles() const override { return wordLocations; }
    bool holdsIntegersInHandles() const override { return wordIntegers; }

    const Encoder& encoder() const { return coder; }

private:
    // The state's mark when it names an entry of this storage that holds the state's
    // integers; null otherwise.
    const DiscreteState::InternedIntegers* interned(const DiscreteState& state);
    // The live entry under key whose integers are the state's, found by decoding the
    // entries of key's chain (no encoding of the state); 0 when none is. Only for the
    // aligned encoding of a system with integers and without meta variables.
    uint64_t findDecoded(const DiscreteState& state, uint32_t key);
    // (0, true) when the system has no values of the blob's kind (count 0).
    StoreResult storeBlob(uint64_t count, const blob_t& blob, uint32_t key, bool lookupOnly, KeyMap& map);

    // Whether the live integer vector handle (an entry or a word) holds the state's values,
    // found by its encoding, not by the state's mark.
    bool equalIntegersByValue(const DiscreteState& state, VectorHandle handle);

    std::shared_ptr<System> system;
    Encoder coder;
    EntryTable table;
    // Whether location and integer handles are the vectors (where they fit), and the
    // references held to such handles (stores and retains less releases), which references()
    // counts with the table's.
    bool wordLocations = false;
    bool wordIntegers = false;
    uint64_t wordReferences = 0;
    // Where findDecoded decodes an entry: integerCount values.
    std::vector<int32_t> decoded;
};

extern template class SimpleIntStorage<CopyEncoder>;
extern template class SimpleIntStorage<AlignedEncoder>;

}  // namespace storage
