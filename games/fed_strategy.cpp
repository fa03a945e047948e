// zarn::FedStrategy: recording entries, the delay and the delay windows of concrete states.
// Windows are answered by dbm::fed_t::delayWindow on the concrete clock values (reference
// clock first); 2e-6 time units is the tolerance of "already inside".
#include "games/fed_strategy.h"

#include <algorithm>
#include <cmath>

#include "model/concrete_state.h"
#include "model/symbolic_state.h"

namespace zarn {

namespace {

constexpr double TOLERANCE = 2e-6;

// Where the map takes the edge, in whichever of its transitions (a sender with different
// receivers: a broadcast joined by a receiver where its guard holds, alone where it does
// not). Each transition's zones lie where it is the one the edge makes, so their union is
// where the edge moves as the map says. False when no entry holds the edge.
bool entriesWithEdge(const dbm::fed_map_t& map, const Edge* edge, dbm::fed_t& zones)
{
    const dbm::fed_map_data_t* data = map.getData();
    if (data == nullptr) return false;
    bool found = false;
    for (uint64_t b = 0; b < data->bucketCount(); ++b) {
        const dbm::fed_map_entry* entry = data->buckets()[b];
        if (entry != nullptr && transitionHasEdge(entry->key, edge)) {
            zones.addFed(entry->fed);
            found = true;
        }
    }
    return found;
}

}  // namespace

FedStrategy::FedStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                         StrategyGeneration generateMode, bool buchi, GameObjective objective)
    : RecordStrategy(std::move(graph), std::move(system), allWinningActions, generateMode, buchi, std::move(objective),
                     '\t')
{
}

dbm::fed_t FedStrategy::winningUnion(const DiscreteState& state) const
{
    const StrategyRecord* record = findRecord(state);
    return record != nullptr ? record->winningMap.getAll() : dbm::fed_t(dimension());
}

// --- recording -------------------------------------------------------------------------------

void FedStrategy::addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                           StrategyPart part)
{
    if (zones.isEmpty()) return;
    dbm::fed_t adding = zones;
    if (swappedMode) {
        if (part != StrategyPart::WINNING) return;
        if (const StrategyRecord* before = saved.find(hash, handle1, handle2)) {
            if (!before->winningMap.isTagged()) {
                adding.subtractFed(before->winningMap.getAll());
                if (adding.isEmpty()) return;
            }
        }
    }
    StrategyRecord& record =
        recordFor(handle1, handle2, hash, dbm::fed_map_t(adding.getDimension(), allWinningActions));
    (part == StrategyPart::WINNING ? record.winningMap : record.counterMap).add(key, adding);
}

// --- following the strategy ------------------------------------------------------------------

void FedStrategy::delay(SymbolicState& state)
{
    // Where the strategy wins nowhere, it has nothing to say about time.
    const StrategyRecord* record = findRecord(state);
    if (record == nullptr || record->winningMap.isTagged()) {
        state.zone.delay();
        return;
    }
    state.zone = restrictDelay(state.zone, record->winningMap.getAll());
}

bool FedStrategy::delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper)
{
    const StrategyRecord* record = findRecord(state);
    if (record == nullptr) return false;
    if (edge == nullptr) {
        return waitingWindow(state, record->winningMap.getAll(), lower, upper);
    }
    dbm::fed_t entry(dimension());
    if (!winning) {
        return entriesWithEdge(record->counterMap, edge, entry) && delayWindow(state, entry, lower, upper);
    }
    if (!entriesWithEdge(record->winningMap, edge, entry) || entry.isEmpty()) return false;
    double enter = 0;
    double end = 0;
    if (!delayWindow(state, record->winningMap.getAll(), enter, end) || enter > TOLERANCE) {
        throw ReachedLosing("Strategies only work from winning states.");
    }
    // An entry the valuation never enters (it lies in the past) allows nothing: its window's
    // lower end would be infinite, which beyond a winning region without end reads as allowed.
    return delayWindow(state, entry, lower, upper) && lower <= end + TOLERANCE;
}

pipeline::ActionWindow FedStrategy::actionInterval(const ConcreteState& state, const Transition& transition)
{
    const StrategyRecord* record = findRecord(state);
    if (record == nullptr) return {};
    double enter = 0;
    double end = 0;
    if (!delayWindow(state, record->winningMap.getAll(), enter, end) || enter > TOLERANCE) return {};
    if (!transition.isControllable()) return {end, enter, end, true};
    const dbm::fed_t* entry = record->winningMap.find(actionKey(transition));
    double enterEntry = 0;
    double endEntry = 0;
    if (entry != nullptr && delayWindow(state, *entry, enterEntry, endEntry)) {
        const double stay = std::min(endEntry, end);
        return {stay, enterEntry, stay, true};
    }
    return {end, 1.0, 0.0, true};
}

}  // namespace zarn
