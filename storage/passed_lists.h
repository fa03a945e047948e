// The passed lists of the liveness searches (the filter form of a passed set): an exact one
// over the combined state store, one that keeps a single convex hull per discrete part, and
// one that keeps only the bits of bit-state hashing. Entries of the store-based lists are CSS
// nodes without payload, of the list's one colour, never held once stored.
#pragma once

#include "pipeline/passed_list.h"
#include "storage/bit_state_table.h"
#include "storage/css.h"

#include <memory>

namespace storage {

class CSSPassedList : public pipeline::PassedList
{
public:
    static std::unique_ptr<pipeline::PassedList> create();
    ~CSSPassedList() override;

    // "verifier:COLOR_STATE_SET": clears, then takes the store and a fresh colour of it.
    void setProperty(const char* key, const void* value) override;
    // Drops the zones that stored entries cover; false (the state released) when none is
    // left, else the successor goes on.
    bool put(pipeline::Successor* successor) override;
    // Stores the zones no entry covers; entries a zone covers are deleted.
    void store(SymbolicState* state) override;
    void clear() override;

    uint64_t storedCount() const;

protected:
    // Stores one zone of the key's state as an entry.
    void insert(const CSS::Key& key, const dbm::zone_t& zone);

    std::shared_ptr<CSS> css;
    CSS::ColorSet colors;
    uint32_t color = 0;
};

// One entry per discrete part: the convex hull of every zone stored with it.
class CHPassedList : public CSSPassedList
{
public:
    static std::unique_ptr<pipeline::PassedList> create();

    // A successor the hull covers is dropped; one that overlaps it goes on as the hull of
    // both. The store does not change.
    bool put(pipeline::Successor* successor) override;
    // The state's hull joined with the stored hull replaces it.
    void store(SymbolicState* state) override;
};

// Passed states as bits; "verifier:PASSEDSIZE" sizes the table, init allocates it.
class BitStatePassedList : public pipeline::PassedList
{
public:
    static std::unique_ptr<pipeline::PassedList> create();

    void setProperty(const char* key, const void* value) override;
    void init() override;
    // Drops the zones whose bits are set; sets none.
    bool put(pipeline::Successor* successor) override;
    // Sets the bit of every zone of the state.
    void store(SymbolicState* state) override;
    void clear() override;

    const BitStateTable& getTable() const { return table; }

private:
    BitStateTable table;
};

}  // namespace storage
