// Adopting a system's vectors.
#include "model/location_vector_table.h"

#include "model/system.h"

void LocationVectorTable::take(const System& owner, size_t width)
{
    keptAlive = owner.weak_from_this().lock();
    kept = &owner;
    slots = width;
    vectors = std::make_unique_for_overwrite<const Location*[]>(width << bits);
    // The new memory is uninitialised; with held at 0, find writes an entry before it ever
    // compares it.
    clear();
}
