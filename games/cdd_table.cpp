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

CDDTable* makeTable(uint64_t slots, uint64_t count, bool permissive, uint32_t dimension, const cdd_handle& all)
{
    void* memory = ::operator new(sizeof(CDDTable) + slots * sizeof(CDDEntry*));
    auto* table = ::new (memory) CDDTable{1, all, count, static_cast<uint32_t>(slots - 1), dimension, permissive};
    for (uint64_t s = 0; s < slots; ++s) table->slots()[s] = nullptr;
    return table;
}

void freeTable(CDDTable* table) noexcept
{
    table->~CDDTable();
    ::operator delete(table);
}

// The slot holding key's entry, or the null slot where it would go.
CDDEntry** slotOf(CDDTable* table, uint64_t key)
{
    uint64_t s = key & table->mask;
    while (table->slots()[s] != nullptr && table->slots()[s]->key != key) s = (s + 1) & table->mask;
    return &table->slots()[s];
}

}  // namespace

void ensureCddPackage(uint32_t clocks)
{
    cdd_init_quiet();
    const uint32_t known = cdd_clock_count();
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
    return makeTable(2, 0, permissive, dimension, cdd_handle::makeFalse());
}

void CDDTable::destroy(CDDTable* table) noexcept
{
    for (uint64_t s = 0; s < table->slotCount(); ++s) delete table->slots()[s];
    freeTable(table);
}

const CDDEntry* CDDTable::find(uint64_t key) const
{
    return *slotOf(const_cast<CDDTable*>(this), key);
}

cdd_handle CDDTable::get(uint64_t key) const
{
    const CDDEntry* entry = find(key);
    return entry != nullptr ? entry->diagram : cdd_handle::makeFalse();
}

bool CDDTable::insertUnshared(CDDTable* table, uint64_t key, cdd_handle& diagram)
{
    assert(table->owners == 1);
    cdd_handle kept = checked((table->permissive && key != 0 ? diagram : diagram - table->all).reduced());
    if (kept.isFalse()) return false;
    table->all = checked((table->all | diagram).reduced());
    diagram = cdd_handle::makeFalse();
    CDDEntry** slot = slotOf(table, key);
    if (*slot == nullptr) {
        *slot = new CDDEntry{key, std::move(kept)};
        ++table->count;
    } else {
        (*slot)->diagram = checked(((*slot)->diagram | kept).reduced());
    }
    return table->count * 4 > uint64_t{table->mask} * 3 + 3;
}

CDDTable* CDDTable::grow(CDDTable* table)
{
    CDDTable* bigger = makeTable(2 * table->slotCount(), table->count, table->permissive, table->dimension, table->all);
    for (uint64_t s = 0; s < table->slotCount(); ++s) {
        if (CDDEntry* entry = table->slots()[s]) *slotOf(bigger, entry->key) = entry;
    }
    freeTable(table);
    return bigger;
}

CDDTable* CDDTable::clone(CDDTable* table)
{
    CDDTable* copy = makeTable(table->slotCount(), table->count, table->permissive, table->dimension, table->all);
    for (uint64_t s = 0; s < table->slotCount(); ++s) {
        if (const CDDEntry* entry = table->slots()[s]) copy->slots()[s] = new CDDEntry{*entry};
    }
    --table->owners;
    return copy;
}

dbm::fed_t CDDTable::entryFederation(uint64_t slot) const
{
    const CDDEntry* entry = slots()[slot];
    return entry != nullptr ? cddToFederation(entry->diagram, dimension) : dbm::fed_t(dimension);
}

// --- the handle ------------------------------------------------------------------------------

CDDTableHandle& CDDTableHandle::operator=(const CDDTableHandle& other) noexcept
{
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
    const CDDTableHandle absent(t->dimension, t->permissive);
    if (--t->owners == 0) CDDTable::destroy(t);
    word = absent.word;
}

void CDDTableHandle::add(uint64_t key, cdd_handle& diagram)
{
    cdd_init_quiet();
    diagram = checked(diagram.reduced());
    CDDTable* t = nullptr;
    if (isTagged()) {
        t = CDDTable::create(isPermissive(), getDimension());
    } else {
        t = table();
        if (t->owners != 1) t = CDDTable::clone(t);
    }
    word = reinterpret_cast<uintptr_t>(t);
    if (CDDTable::insertUnshared(t, key, diagram)) word = reinterpret_cast<uintptr_t>(CDDTable::grow(t));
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
