// zarn::RecordStrategy: the record tables of the game strategies, dropping and exchanging
// results, and the entry text, for both storage forms (instantiated at the end).
#include "games/record_strategy.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/chained_table_growth.h"
#include "games/cdd_table.h"
#include "games/state_set.h"
#include "model/concrete_state.h"
#include "model/location.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/system_clock_accessor.h"
#include "storage/discrete_storage.h"
#include "zones/fed_map.h"

namespace zarn {

namespace {

// The table stops doubling at 2^26 buckets.
constexpr uint32_t LARGEST_MASK = 0x3ffffff;

// Adds every entry of from to into, each under its key.
void addEntries(dbm::fed_map_t& into, const dbm::fed_map_t& from)
{
    // Each entry is copied before the add, so the table being read is not what add gets to work
    // on.
    from.forEachEntry([&into](uint64_t key, const dbm::fed_t& zones) {
        dbm::fed_t adding = zones;
        into.add(key, adding);
    });
}

// A handle without a table stands for no entries, so joining from it leaves the target as it was.
void addEntries(CDDTableHandle& into, const CDDTableHandle& from)
{
    const CDDTable* table = from.getData();
    if (table == nullptr) return;
    table->forEach([&into](const CDDEntry& entry) {
        cdd_handle adding = entry.diagram;
        into.add(entry.key, adding);
    });
}

// The zones of every entry of the map but the wait's: the moves a strategy makes.
dbm::fed_t movesOf(const dbm::fed_map_t& map, uint32_t dimension)
{
    dbm::fed_t moves(dimension);
    const dbm::fed_map_data_t* data = map.getData();
    // A map may have no data at all and a slot may be null; both are passed over, so a map holding
    // just the wait yields an empty federation of the given dimension.
    for (uint64_t b = 0; data != nullptr && b < data->bucketCount(); ++b) {
        const dbm::fed_map_entry* move = data->buckets()[b];
        if (move != nullptr && move->key != Strategy::WAIT) moves.addFed(move->fed);
    }
    return moves;
}

// The same over the diagrams: their union, converted once.
dbm::fed_t movesOf(const CDDTableHandle& map, uint32_t dimension)
{
    const CDDTable* table = map.getData();
    if (table == nullptr) return dbm::fed_t(dimension);
    // False is the neutral start for the union. Joining the diagrams first means one conversion
    // for the whole record rather than one per move.
    cdd_handle diagram = cdd_handle::makeFalse();
    table->forEach([&](const CDDEntry& move) {
        if (move.key != Strategy::WAIT) diagram = diagram | move.diagram;
    });
    return cddToFederation(diagram, dimension);
}

// Adds the zones of the map's entry of key to zones; nothing when it has none.
void addEntryZones(dbm::fed_t& zones, const dbm::fed_map_t& map, uint64_t key, uint32_t)
{
    // The dimension goes unnamed because these zones are already a federation; the parameter stays
    // so that restrictTransition can call either overload in the same way.
    if (const dbm::fed_t* entry = map.find(key)) zones.addFed(*entry);
}

void addEntryZones(dbm::fed_t& zones, const CDDTableHandle& map, uint64_t key, uint32_t dimension)
{
    const CDDTable* table = map.getData();
    const CDDEntry* entry = table != nullptr ? table->find(key) : nullptr;
    if (entry != nullptr) zones.addFed(cddToFederation(entry->diagram, dimension));
}

}  // namespace

// 256 buckets match the initial mask of 255. make_unique zeroes the array, and the chain walks
// rely on those nulls to end.
template <class Map>
RecordStrategy<Map>::Table::Table() : buckets(std::make_unique<Record*[]>(size_t{255} + 1))
{
}

template <class Map>
typename RecordStrategy<Map>::Record* RecordStrategy<Map>::Table::find(uint32_t hash, uint64_t handle1,
                                                                       uint64_t handle2) const
{
    // Records of different hashes share a bucket: with mask 255, hashes 0x105 and 0x205 both land
    // in bucket 5. The full hash is therefore compared before the handles.
    for (Record* r = buckets[hash & mask]; r != nullptr; r = r->next) {
        if (r->hash == hash && r->handle1 == handle1 && r->handle2 == handle2) return r;
    }
    return nullptr;
}

template <class Map>
RecordStrategy<Map>::RecordStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system,
                                    bool allWinningActions, StrategyGeneration generateMode, bool buchi,
                                    GameObjective objective, char waitSeparator)
    : Strategy(std::move(graph), std::move(system), allWinningActions, generateMode, buchi, std::move(objective)),
      waitSeparator(waitSeparator)
{
}

template <class Map>
RecordStrategy<Map>::~RecordStrategy()
{
    releaseHandles(active);
    releaseHandles(saved);
    releaseHandles(joined);
}

// Gives back one reference per record for each handle. Buckets and count are left alone and the
// buckets still point at the destroyed records, so the table must be replaced or destroyed before
// it is used again.
template <class Map>
void RecordStrategy<Map>::releaseHandles(Table& table)
{
    for (Record& record : table.records) {
        record.winningMap.release();
        record.counterMap.release();
        discreteStorage->releaseIntegers(record.handle2);
        discreteStorage->releaseLocations(record.handle1);
    }
    table.records.clear();
}

template <class Map>
uint32_t RecordStrategy<Map>::dimension() const
{
    return static_cast<uint32_t>(system->layout().clocks.size());
}

template <class Map>
bool RecordStrategy<Map>::delayWindow(const ConcreteState& state, const dbm::fed_t& zones, double& enter,
                                      double& end) const
{
    return zones.delayWindow(playedValuation(state), dimension(), &enter, &end, nullptr, nullptr, nullptr, nullptr);
}

// Turns the valuation into a point zone, lets restrictDelay cut its delays to the region, and asks
// delayWindow about the result instead of about the region itself.
template <class Map>
bool RecordStrategy<Map>::waitingWindow(const ConcreteState& state, const dbm::fed_t& region, double& lower,
                                        double& upper) const
{
    const dbm::fed_t allowed = restrictDelay(pointZone(playedValuation(state), dimension()), region);
    return delayWindow(state, allowed, lower, upper);
}

// The result points into a mutable member buffer, so even const queries on one strategy overwrite
// each other's values and must not run concurrently.
template <class Map>
const double* RecordStrategy<Map>::playedValuation(const ConcreteState& state) const
{
    const auto [values, count] = state.getClockValuesConst();
    valuationAsRead(values, count, dimension(), played, anchors);
    return played.data();
}

template <class Map>
bool RecordStrategy<Map>::matchesRecord(const DiscreteState& state, uint64_t handle1, uint64_t handle2) const
{
    return discreteStorage->equalLocations(state, handle1) && discreteStorage->equalIntegers(state, handle2);
}

// Looks the state up by content, since a state being played carries no storage handles. This finds
// a record only if the hash given to recordFor was the one discreteHash computes for the same
// state.
template <class Map>
const typename RecordStrategy<Map>::Record* RecordStrategy<Map>::findRecord(const DiscreteState& state) const
{
    const uint32_t hash = discreteHash(state);
    const Table& table = playsJoined ? joined : active;
    for (const Record* r = table.buckets[hash & table.mask]; r != nullptr; r = r->next) {
        if (r->hash == hash && matchesRecord(state, r->handle1, r->handle2)) return r;
    }
    return nullptr;
}

// Searches the active table alone, so after swapResults the same state can get a second record
// next to the one in the saved table.
template <class Map>
typename RecordStrategy<Map>::Record& RecordStrategy<Map>::recordFor(uint64_t handle1, uint64_t handle2, uint32_t hash,
                                                                     const Map& absent)
{
    if (Record* record = active.find(hash, handle1, handle2)) return *record;
    return addRecord(active, handle1, handle2, hash, absent, absent);
}

template <class Map>
typename RecordStrategy<Map>::Record& RecordStrategy<Map>::addRecord(Table& table, uint64_t handle1, uint64_t handle2,
                                                                     uint32_t hash, const Map& winningMap,
                                                                     const Map& counterMap)
{
    // Every record holds its own references, whichever table it is in, so the joined table can be
    // released without touching the handles of the other two.
    discreteStorage->retainLocations(handle1);
    discreteStorage->retainIntegers(handle2);
    // The new record takes the old head as its successor before head is overwritten. The deque
    // keeps element addresses on emplace_back, which is what lets chains hold plain pointers.
    Record*& head = table.buckets[hash & table.mask];
    Record& record = table.records.emplace_back(Record{head, hash, handle1, handle2, winningMap, counterMap});
    head = &record;
    ++table.count;
    // With shift 0 and mask 255 the table grows when the 256th record arrives, as 255 < 256.
    // Growth relinks buckets and not records, so the returned reference stays good, but head must
    // not be used after it.
    if ((table.mask >> table.shift) < table.count && table.growable) {
        base::growChainedTable(table.buckets, table.mask);
        table.growable = table.mask < LARGEST_MASK;
    }
    return record;
}

// Drops the map that is not kept, in the active table only. The records and their handles remain,
// so size() does not change.
template <class Map>
void RecordStrategy<Map>::release(StrategyPart kept)
{
    for (Record& record : active.records) {
        (kept == StrategyPart::WINNING ? record.counterMap : record.winningMap).release();
    }
}

template <class Map>
void RecordStrategy<Map>::clear()
{
    for (Record& record : active.records) {
        record.winningMap.release();
        record.counterMap.release();
    }
}

// The mode flips on each call, so two calls restore it, while swappedOnce stays set. Exchanging
// the tables moves the deques' storage without moving records, so the bucket pointers remain
// valid.
template <class Map>
void RecordStrategy<Map>::swapResults()
{
    swappedOnce = true;
    swappedMode = !swappedMode;
    std::swap(active, saved);
}

template <class Map>
void RecordStrategy<Map>::joinResults()
{
    // A fresh table must follow the release, because the old buckets would lead find to destroyed
    // records.
    releaseHandles(joined);
    joined = Table();
    // Saved goes first, so a state found in both tables keeps the saved counter map and only its
    // winning maps are united. Three saved and two active records with one state in common give
    // four joined ones.
    for (const Table* table : {&saved, &active}) {
        for (const Record& record : table->records) {
            if (Record* both = joined.find(record.hash, record.handle1, record.handle2)) {
                addEntries(both->winningMap, record.winningMap);
            } else {
                addRecord(joined, record.handle1, record.handle2, record.hash, record.winningMap, record.counterMap);
            }
        }
    }
    playsJoined = true;
}

template <class Map>
void RecordStrategy<Map>::printEntries(std::ostream& os)
{
    // The scratch state goes back to the pool also when a conversion throws.
    const std::unique_ptr<SymbolicState, void (*)(SymbolicState*)> held(SymbolicState::allocate(*system),
                                                                        [](SymbolicState* s) { s->release(); });
    SymbolicState* scratch = held.get();
    // Records lie in hash order and a record's keys in address order, both of which change
    // from run to run: the text lists states by their locations' numbers and then their
    // integers, and a state's moves by keyBefore.
    struct Block
    {
        std::vector<int64_t> state;
        std::string text;
    };
    std::vector<Block> blocks;
    std::vector<std::pair<uint64_t, dbm::fed_t>> moves;
    for (const Record& record : active.records) {
        const Map& map = winning ? record.winningMap : record.counterMap;
        if (map.isTagged()) continue;
        moves.clear();
        // Entries with empty zones are left out, and a record left with no moves prints no state
        // heading.
        map.forEachEntry([&](uint64_t key, const dbm::fed_t& zones) {
            if (!zones.isEmpty()) moves.emplace_back(key, zones);
        });
        if (moves.empty()) continue;
        std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return keyBefore(a.first, b.first); });
        // The one scratch state is refilled for each record, so everything taken from it must be
        // copied into the block before the next round.
        stateSet->restoreHandles(record.handle1, record.handle2, *scratch);
        const SystemClockAccessor clocks(*system, scratch);
        Block& block = blocks.emplace_back();
        for (const Location* location : scratch->locations) block.state.push_back(location->number);
        block.state.insert(block.state.end(), scratch->intValues.begin(), scratch->intValues.end());
        std::ostringstream text;
        text << "\nState: ";
        scratch->printDiscrete(text);
        for (auto& [key, merged] : moves) {
            // makeUnique detaches this copy before the merge, so that printing does not alter the
            // zones the strategy plays from.
            merged.makeUnique()->mergeByHull(merged.getDimension(), 0, 2);
            // The wait key stands for no transition, so it is handled before keyTransition is
            // asked.
            if (key == WAIT) {
                text << "While you are in" << waitSeparator << merged.toString(clocks) << ", wait.\n";
                continue;
            }
            const Transition transition = keyTransition(key);
            // In swapped mode the moves that are not controllable are set in blue by terminal
            // escape codes, which end up in the text wherever it is written.
            const bool blue = swappedMode && !transition.isControllable();
            if (blue) text << "\x1b[0;34m";
            text << "When you are in " << merged.toString(clocks) << ", take transition " << transition;
            if (blue) text << "\x1b[0;0m";
        }
        block.text = std::move(text).str();
    }
    // The text breaks ties between equal state vectors, so the output does not depend on the order
    // of records in the table.
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& a, const Block& b) { return std::tie(a.state, a.text) < std::tie(b.state, b.text); });
    for (const Block& block : blocks) os << block.text;
}

template <class Map>
bool RecordStrategy<Map>::restrictTransition(SymbolicState& state, const Transition& transition)
{
    // The allowed zones are a union: what setAsideZone makes of the moves, plus the transition's
    // own entry. A state without a record still goes through setAsideZone, with an empty
    // federation as its moves.
    const Record* record = findRecord(state);
    dbm::fed_t allowed =
        setAsideZone(state, record != nullptr ? movesOf(record->winningMap, dimension()) : dbm::fed_t(dimension()));
    if (record != nullptr) addEntryZones(allowed, record->winningMap, actionKey(transition), dimension());
    if (allowed.isEmpty()) return false;
    state.zone.intersectFed(allowed);
    return !state.zone.isEmpty();
}

// The member definitions live in this source file, so just these two forms can be linked. Another
// map type needs its own line here and its own overloads of addEntries, movesOf and addEntryZones.
template class RecordStrategy<dbm::fed_map_t>;
template class RecordStrategy<CDDTableHandle>;

}  // namespace zarn
