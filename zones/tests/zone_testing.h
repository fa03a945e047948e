// Test support for zone handles: a clock accessor over a list of names, zone handles built
// from readable constraints, and a look into the blocks and the intern table.
#pragma once

#include <string>
#include <vector>

#include "zones/clock_accessor.h"
#include "zones/intern_table.h"
#include "zones/tests/dbm_testing.h"
#include "zones/zone.h"
#include "zones/zone_pool.h"

namespace dbm::testing {

// Names clocks from a list; index 0 is the reference clock.
class NamedClocks : public ClockAccessor
{
public:
    explicit NamedClocks(std::vector<std::string> clockNames) : names(std::move(clockNames)) {}
    const std::string& getClockName(uint32_t index) const override { return names.at(index); }

private:
    std::vector<std::string> names;
};

// The zone of the constraints in a new private block; the empty form when they contradict.
inline zone_t zoneOf(uint32_t n, const std::vector<clock_constraint_t>& constraints)
{
    const Dbm d = closedFrom(n, constraints);
    return isEmptyDbm(d) ? zone_t(n) : zone_t(d.data(), n);
}

inline zone_t zoneOf(const Dbm& d)
{
    return isEmptyDbm(d) ? zone_t(d.n) : zone_t(d.data(), d.n);
}

// The bounds of a non-empty handle as an owning matrix.
inline Dbm boundsOf(const zone_t& z)
{
    Dbm d(z.getDimension());
    std::copy(z.getRaws(), z.getRaws() + d.b.size(), d.b.begin());
    return d;
}

inline uint32_t refCountOf(const zone_t& z)
{
    return z.getData()->refCount;
}

// True when block lies in the chain of its bucket in the intern table.
inline bool inInternTable(const zone_data_t* block)
{
    const zone_intern_table& table = dbm_intern_table_get();
    const uint32_t n = block->dimension();
    const uint32_t hash = dbm_intern_hash(block->bounds(), n);
    for (const zone_data_t* e = table.buckets[dbm_intern_bucket(hash)]; e != nullptr; e = e->next) {
        if (e == block) {
            return true;
        }
    }
    return false;
}

}  // namespace dbm::testing
