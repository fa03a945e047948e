// zarn::CDDTable: the block with its slots, insertion with reduction by the union, growth,
// copy on write and release; conversions between federations and diagrams. A diagram that
// the package could not make (cdd_null, reported on standard error) is an error here: it
// must never be stored as if it were a set.
#include "games/cdd_table.h"

#include <cassert>
#include <new>

#include "base/exceptions.h"
#include "zones/cdd/fed_conversion.h"
#include "zones/cdd/store.h"

namespace zarn {

namespace {

const char FAILED[] = "The clock decision diagram package could not make a diagram.";

cdd_handle checked(cdd_handle diagram)
{
    if (diagram.isNull()) throw RuntimeException("%s", FAILED);
    return diagram;
}

}  // namespace

void ensureCddPackage(uint32_t clocks)
{
    cdd_init_quiet();
    const uint32_t known = cdd_clock_count();
    // The count covers the whole package, so only the shortfall is added: with 3 clocks known and
    // 5 asked for, 2 are added; with 5 known and 3 asked for, none.
    if (known < clocks) cdd_add_clocks(static_cast<int>(clocks - known));
}

dbm::fed_t cddToFederation(const cdd_handle& diagram, uint32_t dim)
{
    bool ok = false;
    dbm::fed_t fed = cdd_to_fed(diagram, dim, &ok);
    if (!ok) throw RuntimeException("%s", FAILED);
    return fed;
}

cdd_handle cddFromFederation(const dbm::fed_t& fed)
{
    return checked(cdd_from_fed(fed));
}

// --- the table -------------------------------------------------------------------------------

CDDTable* CDDTable::create(bool permissive, uint32_t dimension)
{
    auto* table = new CDDTable{1, cdd_handle::makeFalse(), dimension, permissive, {}};
    table->entries.reserve();
    return table;
}

void CDDTable::destroy(CDDTable* table) noexcept
{
    // The slots hold plain pointers, so the entries are deleted while the table can still be
    // walked.
    table->entries.forEach([](const CDDEntry* entry) { delete entry; });
    delete table;
}

const CDDEntry* CDDTable::find(uint64_t key) const
{
    CDDEntry* const* slot = entries.find(key, [key](const CDDEntry* entry) { return entry->key == key; });
    return slot != nullptr ? *slot : nullptr;
}

cdd_handle CDDTable::get(uint64_t key) const
{
    const CDDEntry* entry = find(key);
    // An entry's diagram is never false, because insertUnshared stores only what is left
    // non-empty; a false result therefore means that the key has no entry.
    return entry != nullptr ? entry->diagram : cdd_handle::makeFalse();
}

void CDDTable::insertUnshared(CDDTable* table, uint64_t key, cdd_handle& diagram)
{
    assert(table->owners == 1);
    // This must be computed before the union grows, or the diagram would cancel itself. With x <=
    // 3 already in the union, inserting x <= 5 under key 8 stores 3 < x <= 5, or all of x <= 5
    // when permissive. Without the flag, the first key to claim a valuation keeps it and entries
    // stay disjoint.
    cdd_handle kept = checked((table->permissive && key != 0 ? diagram : diagram - table->all).reduced());
    // Nothing left means that the diagram was empty or already inside the union, so the union
    // needs no update either.
    if (kept.isFalse()) return;
    table->all = checked((table->all | diagram).reduced());
    diagram = cdd_handle::makeFalse();
    CDDEntry** slot = table->entries.probe(key, [key](const CDDEntry* entry) { return entry->key == key; });
    if (*slot == nullptr) {
        table->entries.place(slot, key, new CDDEntry{key, std::move(kept)});
    } else {
        (*slot)->diagram = checked(((*slot)->diagram | kept).reduced());
    }
}

CDDTable* CDDTable::clone(CDDTable* table)
{
    auto* copy = new CDDTable{1, table->all, table->dimension, table->permissive, table->entries};
    // The copy's slots are the table's: each takes a copy of its entry, in place.
    copy->entries.forEach([](CDDEntry*& entry) { entry = new CDDEntry{*entry}; });
    // The count cannot reach zero here, since add clones only a table that has other owners.
    --table->owners;
    return copy;
}

// --- the handle ------------------------------------------------------------------------------

CDDTableHandle& CDDTableHandle::operator=(const CDDTableHandle& other) noexcept
{
    // Equal words cover self-assignment and two handles on one table; neither changes a count.
    if (word != other.word) {
        if (!other.isTagged()) ++other.table()->owners;
        release();
        word = other.word;
    }
    return *this;
}

void CDDTableHandle::release() noexcept
{
    if (isTagged()) return;
    CDDTable* t = table();
    // Built first because the dimension and the flag are read from the table, which destroy may
    // free.
    const CDDTableHandle absent(t->dimension, t->permissive);
    if (--t->owners == 0) CDDTable::destroy(t);
    word = absent.word;
}

void CDDTableHandle::add(uint64_t key, cdd_handle& diagram)
{
    cdd_init_quiet();
    // Checked before the handle is touched, so a failed diagram leaves its table as it was.
    diagram = checked(diagram.reduced());
    CDDTable* t = nullptr;
    if (isTagged()) {
        t = CDDTable::create(isPermissive(), getDimension());
    } else {
        t = table();
        if (t->owners != 1) t = CDDTable::clone(t);
    }
    // Set before inserting, which may throw: clone has already given up this handle's share of the
    // old table, and a new table needs an owner to free it.
    word = reinterpret_cast<uintptr_t>(t);
    CDDTable::insertUnshared(t, key, diagram);
}

void CDDTableHandle::addFederation(uint64_t key, dbm::fed_t& fed)
{
    ensureCddPackage(fed.getDimension());
    cdd_handle diagram = cddFromFederation(fed);
    fed.setEmpty();
    add(key, diagram);
}

cdd_handle CDDTableHandle::get(uint64_t key) const
{
    cdd_init_quiet();
    return isTagged() ? cdd_handle::makeFalse() : table()->get(key);
}

cdd_handle CDDTableHandle::getAll() const
{
    return isTagged() ? cdd_handle::makeFalse() : table()->all;
}

}  // namespace zarn
