// zarn::CDDTable, the action map of a decision-diagram strategy: action key to clock decision
// diagram (zones/cdd), with the union of every diagram inserted kept beside. The entries lie
// in an OpenTable (base/open_table.h) of entry pointers, homed at key & mask, never removed,
// doubled when more than three quarters of the slots are in use: the order of the entries
// (forEach) follows from the order of the inserts alone. Shared between handles by an owners
// count and copied before a write. Every diagram kept is reduced, so an empty set is
// cdd_false.
//
// zarn::CDDTableHandle is the one-word handle a strategy record holds: while absent the
// tagged word (dimension << 2) | (permissive << 1) | 1, else the table's address. Zone sets
// come back as federations of the table's dimension, the strategy's own: the package's clock
// count only grows (a model with more clocks may have run before).
//
// Keys are 64 bits: an action key is an interned transition's address >> 2.
#pragma once

#include <cstdint>

#include "base/open_table.h"
#include "zones/cdd/handle.h"
#include "zones/fed.h"

namespace zarn {

// Starts the decision-diagram package when it is not running (no reports of collections or
// rehashes) and adds clocks until it knows at least clocks (the reference clock counts).
// The package is never stopped here.
void ensureCddPackage(uint32_t clocks);
// The federation of dimension dim of a diagram's valuations (disjoint zones).
dbm::fed_t cddToFederation(const cdd_handle& diagram, uint32_t dim);
// The reduced diagram of the federation's valuations; the package must know its clocks.
cdd_handle cddFromFederation(const dbm::fed_t& fed);

struct CDDEntry
{
    uint64_t key;
    cdd_handle diagram;
};

struct CDDTable
{
    struct Slots
    {
        using Slot = CDDEntry*;  // owned; null: vacant
        static constexpr base::TableShape shape{base::Spread::low, 2, {3, 4}, base::Deletion::none};

        static bool isVacant(const CDDEntry* slot) { return slot == nullptr; }
        static uint64_t hashOf(const CDDEntry* slot) { return slot->key; }
    };

    // Handles sharing the table; 1 when unshared.
    int32_t owners;
    // The union of every diagram inserted (before its reduction by the table).
    cdd_handle all;
    uint32_t dimension;
    // Actions other than waiting keep their whole diagram (every winning action kept).
    bool permissive;
    base::OpenTable<Slots> entries;

    // An empty table, owners 1, the union false.
    static CDDTable* create(bool permissive, uint32_t dimension);
    // Releases every diagram and frees the table.
    static void destroy(CDDTable* table) noexcept;
    // The entry under key, or null.
    const CDDEntry* find(uint64_t key) const;
    // The diagram under key, or cdd_false.
    cdd_handle get(uint64_t key) const;
    // Inserts into an unshared table: the diagram reduced by the union (unless permissive
    // and key is not 0) joins the key's entry; nothing changes when that leaves nothing.
    // diagram becomes false.
    static void insertUnshared(CDDTable* table, uint64_t key, cdd_handle& diagram);
    // An unshared copy sharing the diagrams; the old table loses one owner.
    static CDDTable* clone(CDDTable* table);
    // Entries.
    size_t size() const { return entries.size(); }
    // f(entry) for every entry, in slot order.
    template <class F>
    void forEach(F&& f) const
    {
        entries.forEach([&f](const CDDEntry* entry) { f(*entry); });
    }
};

class CDDTableHandle
{
public:
    explicit CDDTableHandle(uint32_t dimension = 1, bool permissive = false) noexcept
        : word((uintptr_t{dimension} << 2) | (permissive ? 2u : 0u) | 1u)
    {
    }
    CDDTableHandle(const CDDTableHandle& other) noexcept : word(other.word)
    {
        if (!isTagged()) ++table()->owners;
    }
    CDDTableHandle& operator=(const CDDTableHandle& other) noexcept;
    ~CDDTableHandle() { release(); }

    // Copy-on-write insertion (CDDTable::insertUnshared); diagram becomes false.
    void add(uint64_t key, cdd_handle& diagram);
    // The same for a federation, converted first; fed is left empty.
    void addFederation(uint64_t key, dbm::fed_t& fed);
    // Drops this handle's share and becomes absent again (same dimension and flag).
    void release() noexcept;

    bool isTagged() const { return (word & 1) != 0; }
    // The table, null while absent.
    const CDDTable* getData() const { return isTagged() ? nullptr : table(); }
    uint32_t getDimension() const { return isTagged() ? static_cast<uint32_t>(word >> 2) : table()->dimension; }
    bool isPermissive() const { return isTagged() ? (word & 2) != 0 : table()->permissive; }
    // The diagram under key, cdd_false when none.
    cdd_handle get(uint64_t key) const;
    // The union of every diagram inserted; cdd_false while absent.
    cdd_handle getAll() const;
    // Calls f(key, federation) for every entry in slot order.
    template <class F>
    void forEachEntry(F&& f) const
    {
        if (isTagged()) return;
        const CDDTable* t = table();
        t->forEach([&](const CDDEntry& e) { f(e.key, cddToFederation(e.diagram, t->dimension)); });
    }

private:
    CDDTable* table() const { return reinterpret_cast<CDDTable*>(word); }

    uintptr_t word;
};

}  // namespace zarn
