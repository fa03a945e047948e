// zarn::FedStrategy: the record tables, recording and dropping entries, following the strategy
// zone by zone, the delay windows of concrete states, and the entry text. Windows are
// answered by dbm::fed_t::delayWindow on the concrete clock values (reference clock first);
// 2e-6 time units is the tolerance of "already inside".
#include "games/fed_strategy.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "base/chained_table_growth.h"
#include "games/state_set.h"
#include "model/concrete_state.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/system_clock_accessor.h"
#include "storage/discrete_storage.h"

namespace zarn {

namespace {

constexpr double TOLERANCE = 2e-6;
// The table stops doubling at 2^26 buckets.
constexpr uint32_t LARGEST_MASK = 0x3ffffff;

// The first entry (bucket order) of the map whose transition holds the edge; null when none.
const dbm::fed_t* firstEntryWithEdge(const dbm::fed_map_t& map, const Edge* edge)
{
    const dbm::fed_map_data_t* data = map.getData();
    if (data == nullptr) return nullptr;
    for (uint64_t b = 0; b < data->bucketCount(); ++b) {
        const dbm::fed_map_entry* entry = data->buckets()[b];
        if (entry != nullptr && transitionHasEdge(entry->key, edge)) return &entry->fed;
    }
    return nullptr;
}

// The concrete clock values and their count (the system's clock table).
struct Valuation
{
    const double* values;
    uint32_t count;
    Valuation(const ConcreteState& state, const System& system)
        : values(state.getClockValuesConst().first), count(static_cast<uint32_t>(system.clocks.size()))
    {
    }
    // Whether the valuation enters fed by delaying; the delay to enter and the end of the stay.
    bool window(const dbm::fed_t& fed, double& enter, double& end) const
    {
        return fed.delayWindow(values, count, &enter, &end, nullptr, nullptr, nullptr, nullptr);
    }
};

}  // namespace

FedStrategy::Table::Table() : buckets(std::make_unique<StrategyRecord*[]>(size_t{255} + 1)) {}

StrategyRecord* FedStrategy::Table::find(uint32_t hash, uint64_t handle1, uint64_t handle2) const
{
    for (StrategyRecord* r = buckets[hash & mask]; r != nullptr; r = r->next) {
        if (r->hash == hash && r->handle1 == handle1 && r->handle2 == handle2) return r;
    }
    return nullptr;
}

FedStrategy::FedStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                         uint8_t generateMode, bool buchi)
    : Strategy(std::move(graph), std::move(system), allWinningActions, generateMode, buchi)
{
}

FedStrategy::~FedStrategy()
{
    releaseHandles(active);
    releaseHandles(saved);
}

void FedStrategy::releaseHandles(Table& table)
{
    for (StrategyRecord& record : table.records) {
        record.winningMap.release();
        record.counterMap.release();
        discreteStorage->releaseIntegers(record.handle2);
        discreteStorage->releaseLocations(record.handle1);
    }
    table.records.clear();
}

uint32_t FedStrategy::dimension() const
{
    return static_cast<uint32_t>(system->clocks.size());
}

bool FedStrategy::matchesRecord(const DiscreteState& state, uint64_t handle1, uint64_t handle2) const
{
    return discreteStorage->equalLocations(state, handle1) && discreteStorage->equalIntegers(state, handle2);
}

const StrategyRecord* FedStrategy::findRecord(const DiscreteState& state) const
{
    const uint32_t hash = discreteHash(state);
    for (const StrategyRecord* r = active.buckets[hash & active.mask]; r != nullptr; r = r->next) {
        if (r->hash == hash && matchesRecord(state, r->handle1, r->handle2)) return r;
    }
    return nullptr;
}

dbm::fed_t FedStrategy::winningUnion(const DiscreteState& state) const
{
    const StrategyRecord* record = findRecord(state);
    return record != nullptr ? record->winningMap.getAll() : dbm::fed_t(dimension());
}

// --- recording -------------------------------------------------------------------------------

void FedStrategy::addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                           bool winningKind)
{
    if (zones.isEmpty()) return;
    dbm::fed_t adding = zones;
    if (swappedMode) {
        if (!winningKind) return;
        if (const StrategyRecord* before = saved.find(hash, handle1, handle2)) {
            if (!before->winningMap.isTagged()) {
                adding.subtractFed(before->winningMap.getAll());
                if (adding.isEmpty()) return;
            }
        }
    }
    StrategyRecord* record = active.find(hash, handle1, handle2);
    if (record == nullptr) {
        discreteStorage->retainLocations(handle1);
        discreteStorage->retainIntegers(handle2);
        const dbm::fed_map_t empty(adding.getDimension(), allWinningActions);
        StrategyRecord*& head = active.buckets[hash & active.mask];
        record = &active.records.emplace_back(StrategyRecord{head, hash, handle1, handle2, empty, empty});
        head = record;
        ++active.count;
        if ((active.mask >> active.shift) < active.count && active.growable) {
            base::growChainedTable(active.buckets, active.mask);
            active.growable = active.mask < LARGEST_MASK;
        }
    }
    (winningKind ? record->winningMap : record->counterMap).add(key, adding);
}

void FedStrategy::release(int kind)
{
    for (StrategyRecord& record : active.records) {
        (kind == 0 ? record.counterMap : record.winningMap).release();
    }
}

void FedStrategy::clear()
{
    for (StrategyRecord& record : active.records) {
        record.winningMap.release();
        record.counterMap.release();
    }
}

void FedStrategy::swapResults()
{
    swappedOnce = true;
    swappedMode = !swappedMode;
    std::swap(active, saved);
}

// --- following the strategy ------------------------------------------------------------------

dbm::fed_t FedStrategy::restrictDelay(const dbm::fed_t& zones, const dbm::fed_t& region)
{
    dbm::fed_t result(zones.getDimension());
    for (const dbm::zone_t& member : zones) {
        const dbm::fed_t z(member);
        // Where the time successors of the region's part of z have left the region again.
        dbm::fed_t left = z;
        left.intersectFed(region);
        left.delay();
        left.subtractFed(region);
        left.subtractFed(z);
        left.delay();
        dbm::fed_t allowed = z;
        allowed.delay();
        allowed.subtractFed(left);
        result.moveAppendAfter(allowed);
    }
    return result;
}

dbm::fed_t FedStrategy::pointZone(const double* values, uint32_t n)
{
    dbm::fed_t point(n);
    point.setInit();
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            if (i == j) continue;
            const double difference = values[i] - values[j];
            const double bound = std::ceil(difference);
            const auto c = static_cast<int64_t>(bound);
            point.constrain(i, j, bound == difference ? dbm::boundLE(c) : dbm::boundLS(c));
        }
    }
    return point;
}

void FedStrategy::delay(SymbolicState& state)
{
    state.zone = restrictDelay(state.zone, winningUnion(state));
}

bool FedStrategy::restrictTransition(SymbolicState& state, const Transition& transition)
{
    const StrategyRecord* record = findRecord(state);
    if (record == nullptr) return false;
    const dbm::fed_t* entry = record->winningMap.find(actionKey(transition));
    if (entry == nullptr) return false;
    state.zone.intersectFed(*entry);
    return !state.zone.isEmpty();
}

bool FedStrategy::delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper)
{
    const StrategyRecord* record = findRecord(state);
    if (record == nullptr) return false;
    const Valuation valuation(state, *system);
    if (edge == nullptr) {
        const dbm::fed_t allowed =
            restrictDelay(pointZone(valuation.values, valuation.count), record->winningMap.getAll());
        return valuation.window(allowed, lower, upper);
    }
    if (!winning) {
        const dbm::fed_t* entry = firstEntryWithEdge(record->counterMap, edge);
        return entry != nullptr && valuation.window(*entry, lower, upper);
    }
    const dbm::fed_t* entry = firstEntryWithEdge(record->winningMap, edge);
    if (entry == nullptr || entry->isEmpty()) return false;
    double enter = 0;
    double end = 0;
    if (!valuation.window(record->winningMap.getAll(), enter, end) || enter > TOLERANCE) {
        throw ReachedLosing("Strategies only work from winning states.");
    }
    valuation.window(*entry, lower, upper);
    return lower <= end + TOLERANCE;
}

pipeline::ActionWindow FedStrategy::actionInterval(const ConcreteState& state, const Transition& transition)
{
    const StrategyRecord* record = findRecord(state);
    if (record == nullptr) return {};
    const Valuation valuation(state, *system);
    double enter = 0;
    double end = 0;
    if (!valuation.window(record->winningMap.getAll(), enter, end) || enter > TOLERANCE) return {};
    if (!transition.isControllable()) return {end, enter, end, true};
    const dbm::fed_t* entry = record->winningMap.find(actionKey(transition));
    double enterEntry = 0;
    double endEntry = 0;
    if (entry != nullptr && valuation.window(*entry, enterEntry, endEntry)) {
        const double stay = std::min(endEntry, end);
        return {stay, enterEntry, stay, true};
    }
    return {end, 1.0, 0.0, true};
}

// --- text ------------------------------------------------------------------------------------

void FedStrategy::printEntries(std::ostream& os)
{
    SymbolicState* scratch = SymbolicState::allocate(*system);
    for (uint64_t b = 0; b <= active.mask; ++b) {
        for (const StrategyRecord* record = active.buckets[b]; record != nullptr; record = record->next) {
            const dbm::fed_map_data_t* map = (winning ? record->winningMap : record->counterMap).getData();
            if (map == nullptr) continue;
            stateSet->restoreHandles(record->handle1, record->handle2, *scratch);
            const SystemClockAccessor clocks(*system, scratch);
            bool first = true;
            for (uint64_t slot = 0; slot < map->bucketCount(); ++slot) {
                const dbm::fed_map_entry* entry = map->buckets()[slot];
                if (entry == nullptr || entry->fed.isEmpty()) continue;
                dbm::fed_t merged = entry->fed;
                merged.makeUnique()->mergeByHull(merged.getDimension(), 0, 2);
                if (first) {
                    os << "\nState: ";
                    scratch->printDiscrete(os);
                    first = false;
                }
                if (entry->key == WAIT) {
                    os << "While you are in\t" << merged.toString(clocks) << ", wait.\n";
                    continue;
                }
                const Transition transition = keyTransition(entry->key);
                const bool blue = swappedMode && !transition.isControllable();
                if (blue) os << "\x1b[0;34m";
                os << "When you are in " << merged.toString(clocks) << ", take transition " << transition;
                if (blue) os << "\x1b[0;0m";
            }
        }
    }
    scratch->release();
}

}  // namespace zarn
