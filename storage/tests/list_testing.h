// What the tests of the passed and passed/waiting lists share: a system of one process with
// three locations, one integer and the clock x (clock 2), a combined state store over it
// (compact zones or not), states over given zones of x, and a sink that records and
// releases what a list forwards.
#pragma once

#include "base/data_allocator.h"
#include "model/symbolic_state.h"
#include "pipeline/keys.h"
#include "pipeline/passed_waiting_list.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "storage/css.h"
#include "storage/discrete_storage.h"
#include "storage/tests/storage_system.h"
#include "zones/tests/zone_testing.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace storage_testing {

// x (clock 2) in [lo, hi].
inline dbm::zone_t between(int32_t lo, int32_t hi)
{
    return dbm::testing::zoneOf(3, {{2, 0, dbm::testing::le(hi)}, {0, 2, dbm::testing::le(-lo)}});
}

// Records the zone count of every successor forwarded, then releases its state.
class Forwarded : public pipeline::Sink<pipeline::Successor>
{
public:
    std::vector<uint64_t> zoneCounts;
    std::vector<dbm::fed_t> zones;
    bool put(pipeline::Successor* x) override
    {
        zoneCounts.push_back(x->state->zone.size());
        zones.push_back(x->state->zone);
        x->state->release();
        return true;
    }
};

class ListFixture
{
public:
    std::shared_ptr<System> system = makeClockedSystem();
    std::shared_ptr<storage::CSS> css;
    Forwarded forwarded;

    explicit ListFixture(bool compact)
        : css(std::make_shared<storage::CSS>(system, compact, std::make_shared<base::DataAllocator>(),
                                             storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED)))
    {
    }

    static std::shared_ptr<System> makeClockedSystem()
    {
        auto s = makeSystem({3}, 1, 0);
        s->setClockLimit(0);
        for (const char* name : {"#t(0)", "#time", "x"}) s->makeClockVariable(name, false, false, 0.0);
        return s;
    }

    // Gives the list a queue order, the store and the system, connects it to `forwarded` and
    // initialises it.
    void configure(pipeline::PassedWaitingList& list)
    {
        const pipeline::StateOrderCode queue = pipeline::StateOrderCode::QUEUE;
        pipeline::send(list, pipeline::key::STATE_ORDER, &queue);
        pipeline::send(list, storage::key::COLOR_STATE_SET, css.get());
        pipeline::send(list, pipeline::key::SYSTEM, system.get());
        list.connect(&forwarded);
        list.init();
    }

    // A state in location `location` with value v over the given zones.
    SymbolicState* state(int32_t v, const std::vector<dbm::zone_t>& zones, int32_t traceIndex = -1, int32_t mark = 1,
                         uint32_t location = 0)
    {
        SymbolicState* s = SymbolicState::allocate(*system);
        setLocations(*s, *system, {location});
        s->intValues[0] = v;
        s->zone.setEmpty();
        for (const dbm::zone_t& z : zones) s->zone.addZone(z);
        s->traceIndex = traceIndex;
        s->storeMark = mark;
        return s;
    }

    // States back in the system's pool.
    size_t pooled() const { return system->pooledStates().size(); }

    // Takes the next entry, restores it (into *restored when given, which the caller then
    // releases) and releases the reference; false when take finds none.
    bool takeAndRelease(pipeline::Buffer<pipeline::Successor, pipeline::SymbolicStateReference*>& list, bool discard,
                        SymbolicState** restored = nullptr)
    {
        pipeline::SymbolicStateReference* ref = nullptr;
        if (!list.take(ref)) return false;
        SymbolicState* s = SymbolicState::allocate(*system);
        ref->restore(*s);
        ref->release(discard);
        if (restored != nullptr) {
            *restored = s;
        } else {
            s->release();
        }
        return true;
    }
};

}  // namespace storage_testing
