// zarn::POZarnStateStorage: every symbolic state of a game under partial observability
// stored once, as a reference-counted entry (zarn::POStoredState) that the observation sets,
// the passed/waiting list and the set builder hold. The discrete vectors go to a discrete
// storage of kind 1 made for the system when "verifier:SYSTEM" arrives (the system must be
// set before the first state is stored); the zone to a zone storage of kind 1 over the
// storage's own allocator. States hold a single zone.
//
// The entry hash chains the integer vector to the locations' numbers (games/game_hash.h). Two
// states are the same entry when their locations and integers are the same handles and
// their zones are equal; meta variables and the partition number (the state's poCounter,
// its observation) are kept but never compared.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "base/hash_table.h"
#include "pipeline/stage.h"
#include "zones/constraint.h"
#include "zones/fed.h"
#include "zones/zone.h"

class SymbolicState;
class System;

namespace storage {
class DiscreteStorage;
class ZoneStorage;
}  // namespace storage

namespace zarn {

// Filed in the storage under a hash of its discrete part and zone, as most zones of one
// discrete part differ.
struct POStoredState : base::HashTable::Node
{
    int32_t partition = 0;
    uint64_t locations = 0;
    uint64_t integers = 0;
    uint64_t metas = 0;
    const void* zone = nullptr;  // null for the dimension-1 zone
    uint32_t discreteHash = 0;   // poStateHash
    uint32_t zoneHash = 0;       // poZoneHash
    int32_t references = 1;
};

class POZarnStateStorage : public virtual pipeline::Connectable, public std::enable_shared_from_this<POZarnStateStorage>
{
public:
    POZarnStateStorage();
    // Frees the entries still stored, with their handles.
    ~POZarnStateStorage() override;
    POZarnStateStorage(const POZarnStateStorage&) = delete;
    POZarnStateStorage& operator=(const POZarnStateStorage&) = delete;

    // "verifier:SYSTEM": the system (the discrete storage is made the first time); other
    // keys are ignored.
    void setProperty(const char* key, const void* value) override;

    // A new entry (no search) with one reference.
    virtual POStoredState* insert(const SymbolicState& state);
    // A state from the system's pool holding the entry; the caller owns it.
    virtual SymbolicState* restore(const POStoredState* entry);
    // One reference less; the last one frees the entry and its handles.
    virtual void release(POStoredState* entry);
    // The entry equal to the state, the newest first; null when none (nothing is stored).
    virtual POStoredState* find(const SymbolicState& state);
    // find with one more reference, or insert.
    virtual POStoredState* findOrInsert(const SymbolicState& state);
    // Of the state to the entry: 0 when the discrete parts differ, else the zone relation.
    virtual dbm::relation_t relation(const SymbolicState& state, const POStoredState* entry);
    virtual bool sameDiscrete(const POStoredState* a, const POStoredState* b);
    // The state's locations and integer variables are the entry's (nothing is stored).
    bool sameDiscrete(const SymbolicState& state, const POStoredState* entry);
    // The handles of a state's locations and integer variables, looked up once (nothing is
    // stored) for comparisons with many entries; known is false when either is not stored,
    // so no entry has them.
    struct DiscreteKey
    {
        uint64_t locations = 0;
        uint64_t integers = 0;
        bool known = false;
        bool matches(const POStoredState* entry) const
        {
            return known && locations == entry->locations && integers == entry->integers;
        }
    };
    DiscreteKey discreteKey(const SymbolicState& state);
    // relation, the state's discrete part given by its key.
    dbm::relation_t relation(const DiscreteKey& key, const SymbolicState& state, const POStoredState* entry);
    virtual dbm::relation_t zoneRelation(const SymbolicState& state, const POStoredState* entry);
    virtual dbm::relation_t entryZoneRelation(const POStoredState* a, const POStoredState* b);
    // Of the n x n raw bounds to the entry's zone.
    virtual dbm::relation_t rawZoneRelation(const int32_t* raws, uint32_t n, const POStoredState* entry);
    virtual int32_t getPartition(const POStoredState* entry) { return entry->partition; }
    // Writes the entry's zone into zone; nothing for a null entry.
    virtual void restoreZone(dbm::zone_t& zone, const POStoredState* entry);
    virtual uint32_t getHash(const POStoredState* entry) { return entry->discreteHash; }
    // A hash of the states of one discrete part (the group is not empty, its states share
    // their discrete part) that depends only on the valuations they hold, not on how they
    // are cut into zones: the discrete hash mixed with the hash of the convex hull, which is
    // one closed zone for one set of valuations.
    uint32_t groupHash(const std::list<POStoredState*>& group);
    // The union of the entries' zones, of the dimension given (the list may be empty).
    template <class Entries>
    dbm::fed_t federation(const Entries& entries, uint32_t dimension)
    {
        dbm::fed_t union_(dimension);
        for (const POStoredState* entry : entries) {
            dbm::zone_t zone(dimension);
            restoreZone(zone, entry);
            dbm::fed_t single(zone);
            union_.moveAppend(single);
        }
        return union_;
    }
    // The hash of the discrete part (getHash), with one more reference.
    virtual uint32_t acquire(POStoredState* entry);
    virtual void addRef(POStoredState* entry) { ++entry->references; }

    size_t size() const { return entries.size(); }

    base::HashTable entries;
    std::shared_ptr<storage::DiscreteStorage> discreteStorage;
    std::shared_ptr<storage::ZoneStorage> zoneStorage;
    System* system = nullptr;

private:
    // The state's zone relative to a stored zone.
    dbm::relation_t storedRelation(const SymbolicState& state, const void* zone);
    void freeEntry(POStoredState* entry);
};

// The entry hash of a state (locations and integer variables).
uint32_t poStateHash(const SymbolicState& state);
// The hash of a state's only zone.
uint32_t poZoneHash(const SymbolicState& state);

}  // namespace zarn
