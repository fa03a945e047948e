// The partial-observability state storage: entries, their hashes, lookups and releases.
#include "games/po_state_storage.h"

#include <cassert>

#include "base/data_allocator.h"
#include "games/game_hash.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"
#include "storage/zone_storage.h"

namespace zarn {

namespace {

// Zone storage kind 1: full copies on int16.
constexpr storage::ZoneStorageKind zoneKind = storage::ZoneStorageKind::copyInt16;
// Discrete parts in the aligned encoding, whatever the options say.
constexpr DiscreteCompression discreteCompression = DiscreteCompression::COMPRESSED;

// The assertion is the only check, so callers must pass a state holding exactly one zone; with
// none, begin() would have nothing to dereference. The reference points into the state and lives
// no longer than its zone does.
const dbm::zone_t& onlyZone(const SymbolicState& state)
{
    assert(state.zone.size() == 1);
    return *state.zone.begin();
}

// insert files an entry under this value and find recomputes it to pick the bucket, so both must
// mix the same two hashes in the same order, or equal states would be missed.
uint32_t storedHash(uint32_t discreteHash, uint32_t zoneHash)
{
    return storage::lookup2Mix(discreteHash, zoneHash, 3);
}

}  // namespace

uint32_t poStateHash(const SymbolicState& state)
{
    return gameNodeHash(state);
}

uint32_t poZoneHash(const SymbolicState& state)
{
    return gameZoneHash(onlyZone(state));
}

// The zone storage exists from the start, while the discrete storage can only be made once
// setProperty has received the system.
POZarnStateStorage::POZarnStateStorage()
    : zoneStorage(storage::createZoneStorage(std::make_shared<base::DataAllocator>(), 0, zoneKind))
{
}

POZarnStateStorage::~POZarnStateStorage()
{
    // Entries outlive their holders only when a holder forgot them; their handles go back
    // all the same, so that the sub-storages end empty.
    for (size_t i = 0; i < entries.bucketCount(); ++i) {
        base::HashTable::Node* link = entries.takeBucket(i);
        while (link != nullptr) {
            auto* entry = static_cast<POStoredState*>(link);
            // The successor is read before freeEntry deletes the node that holds the link.
            link = link->next;
            freeEntry(entry);
        }
    }
    entries.clear();
}

void POZarnStateStorage::setProperty(const char* key, const void* value)
{
    if (pipeline::receive(pipeline::key::SYSTEM, key, value, system)) {
        // Made once only: the handles kept in entries belong to this storage, so replacing it
        // would leave them without meaning.
        if (!discreteStorage && system != nullptr) {
            // shared_from_this requires the system to be owned by a shared_ptr already; the member
            // itself is a plain pointer.
            discreteStorage = storage::createDiscreteStorage(system->shared_from_this(), discreteCompression);
        }
    }
}

POStoredState* POZarnStateStorage::insert(const SymbolicState& state)
{
    assert(discreteStorage && "the system is set before the first state is stored");
    const dbm::zone_t& zone = onlyZone(state);
    auto* entry = new POStoredState;
    // The last argument false stores the vector when it is missing, unlike the lookups in find and
    // discreteKey. Each of the three handles taken here is given back once, in freeEntry.
    entry->integers = discreteStorage->storeIntegers(state, storage::integerHash(state), false).handle.bits();
    entry->metas = discreteStorage->storeMetas(state, storage::metaHash(state), false).handle.bits();
    entry->locations = discreteStorage->storeLocations(state, storage::locationHash(state), false).handle.bits();
    entry->zoneHash = gameZoneHash(zone);
    // With dimension 1 or less nothing goes to the zone storage and the handle stays null, but
    // zoneHash is still set, because find hashes such states the same way.
    entry->zone = zone.getDimension() <= 1 ? nullptr : zoneStorage->store(zone, entry->zoneHash);
    entry->partition = state.poCounter;
    entry->references = 1;
    // Kept apart from the combined hash because getHash, acquire and groupHash need a value that
    // does not change with the zone.
    entry->discreteHash = gameNodeHash(state);
    entry->hash = storedHash(entry->discreteHash, entry->zoneHash);
    entries.insert(entry);
    return entry;
}

// Rebuilds the state from the handles, including the metas and the partition that lookups ignore.
// The entry keeps its handles and its reference count.
SymbolicState* POZarnStateStorage::restore(const POStoredState* entry)
{
    SymbolicState* state = SymbolicState::allocate(*system);
    discreteStorage->restoreLocations(*state, entry->locations);
    discreteStorage->restoreIntegers(*state, entry->integers);
    discreteStorage->restoreMetas(*state, entry->metas);
    dbm::zone_t zone(static_cast<uint32_t>(system->layout().clocks.size()));
    zoneStorage->restore(zone, entry->zone);
    state->zone.setZone(zone);
    state->poCounter = entry->partition;
    return state;
}

uint32_t POZarnStateStorage::groupHash(const std::list<POStoredState*>& group)
{
    assert(!group.empty());
    const POStoredState* first = group.front();
    const auto n = static_cast<uint32_t>(system->layout().clocks.size());
    dbm::fed_t valuations(n);
    for (const POStoredState* entry : group) {
        dbm::zone_t zone(n);
        zoneStorage->restore(zone, entry->zone);
        dbm::fed_t one(zone);
        // Each zone is wrapped in a federation of its own so that it can be moved into the union.
        valuations.moveAppend(one);
    }
    valuations.convexHull();
    // An empty federation has no first zone to hash, so a number made from the dimension stands
    // in: 7 for n = 3.
    const uint32_t hull = valuations.isEmpty() ? 2 * n + 1 : gameZoneHash(*valuations.begin());
    // Multiplying by an odd constant modulo 2^32 maps different hull hashes to different values,
    // so this step adds no collisions. Taking the discrete hash from the first entry is enough
    // because the group shares it.
    return first->discreteHash ^ (hull * 0x9E3779B1u);
}

void POZarnStateStorage::release(POStoredState* entry)
{
    assert(entry->references > 0);
    if (--entry->references == 0) {
        // The entry must leave the table before freeEntry deletes it, or the bucket chain would
        // run through freed memory.
        entries.remove(entry);
        freeEntry(entry);
    }
}

// Expects an entry that is already out of the table: release removes it first, and the destructor
// takes whole buckets.
void POZarnStateStorage::freeEntry(POStoredState* entry)
{
    discreteStorage->releaseIntegers(entry->integers);
    discreteStorage->releaseMetas(entry->metas);
    discreteStorage->releaseLocations(entry->locations);
    zoneStorage->release(entry->zone);
    delete entry;
}

POStoredState* POZarnStateStorage::find(const SymbolicState& state)
{
    // Without a discrete storage no insert has taken place, so there is nothing to find.
    if (!discreteStorage) {
        return nullptr;
    }
    const storage::StoreResult locations = discreteStorage->storeLocations(state, storage::locationHash(state), true);
    const storage::StoreResult integers = discreteStorage->storeIntegers(state, storage::integerHash(state), true);
    // A vector the storage does not know cannot belong to an entry, so the search ends before any
    // zone is hashed or compared.
    if (!locations.found || !integers.found) {
        return nullptr;
    }
    const uint32_t hash = storedHash(gameNodeHash(state), poZoneHash(state));
    for (base::HashTable::Node* link = entries.bucket(entries.bucketOf(hash)); link != nullptr; link = link->next) {
        auto* entry = static_cast<POStoredState*>(link);
        // The hash only filters, since different states may share it; the handles and the zone
        // decide. The zone relation comes last, so it is computed only for entries whose discrete
        // part already agrees.
        if (entry->hash == hash && entry->locations == locations.handle.bits() &&
            entry->integers == integers.handle.bits() && storedRelation(state, entry->zone) == dbm::relation_equal) {
            return entry;
        }
    }
    return nullptr;
}

// Either way the caller owes one release: a hit raises the count, say from 1 to 2, and a new entry
// starts at 1.
POStoredState* POZarnStateStorage::findOrInsert(const SymbolicState& state)
{
    if (POStoredState* entry = find(state)) {
        ++entry->references;
        return entry;
    }
    return insert(state);
}

dbm::relation_t POZarnStateStorage::relation(const SymbolicState& state, const POStoredState* entry)
{
    return relation(discreteKey(state), state, entry);
}

// Zones are comparable only within one discrete part, so a mismatch, or a key that is not known,
// answers different without touching the zone storage.
dbm::relation_t POZarnStateStorage::relation(const DiscreteKey& key, const SymbolicState& state,
                                             const POStoredState* entry)
{
    if (!key.matches(entry)) {
        return dbm::relation_different;
    }
    return storedRelation(state, entry->zone);
}

bool POZarnStateStorage::sameDiscrete(const SymbolicState& state, const POStoredState* entry)
{
    return discreteKey(state).matches(entry);
}

POZarnStateStorage::DiscreteKey POZarnStateStorage::discreteKey(const SymbolicState& state)
{
    DiscreteKey key;
    if (!discreteStorage) {
        return key;
    }
    const storage::StoreResult locations = discreteStorage->storeLocations(state, storage::locationHash(state), true);
    if (!locations.found) {
        return key;
    }
    const storage::StoreResult integers = discreteStorage->storeIntegers(state, storage::integerHash(state), true);
    // The handles are copied even when the integers were not found; that does no harm because
    // matches tests known first.
    key.locations = locations.handle.bits();
    key.integers = integers.handle.bits();
    key.known = integers.found;
    return key;
}

// Comparing handles is enough because both entries took theirs from the same discrete storage, the
// same equality find relies on.
bool POZarnStateStorage::sameDiscrete(const POStoredState* a, const POStoredState* b)
{
    return a->locations == b->locations && a->integers == b->integers;
}

// The discrete parts are not compared here; callers that need them equal use relation or
// sameDiscrete.
dbm::relation_t POZarnStateStorage::zoneRelation(const SymbolicState& state, const POStoredState* entry)
{
    return storedRelation(state, entry->zone);
}

dbm::relation_t POZarnStateStorage::entryZoneRelation(const POStoredState* a, const POStoredState* b)
{
    return zoneStorage->relationStored(a->zone, b->zone);
}

dbm::relation_t POZarnStateStorage::rawZoneRelation(const int32_t* raws, uint32_t n, const POStoredState* entry)
{
    return zoneStorage->relation(dbm::zone_t(raws, n), entry->zone);
}

// For a null entry the zone keeps what it held, so the caller should pass one with a meaningful
// value and the right dimension.
void POZarnStateStorage::restoreZone(dbm::zone_t& zone, const POStoredState* entry)
{
    if (entry != nullptr) {
        zoneStorage->restore(zone, entry->zone);
    }
}

// The reference taken here needs its own release, as after findOrInsert.
uint32_t POZarnStateStorage::acquire(POStoredState* entry)
{
    ++entry->references;
    return entry->discreteHash;
}

dbm::relation_t POZarnStateStorage::storedRelation(const SymbolicState& state, const void* zone)
{
    return zoneStorage->relation(onlyZone(state), zone);
}

}  // namespace zarn
