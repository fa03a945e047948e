// zarn::RecordStrategy, what the storage forms of game strategies share: one record per
// discrete state (zarn::StrategyRecordOf), chained per bucket of a table whose bucket is the
// low bits of the state's hash, holding a winning and a counter map from action key to zone
// set; an active and a saved table (exchanged by swapResults), and the table the plays of a
// cooperative strategy read, both results joined; dropping entries; the entry text; following
// the strategy zone by zone (restrictTransition). The map
// type is the storage form's: dbm::fed_map_t (games/fed_strategy.h) or zarn::CDDTableHandle
// (games/cdd_strategy.h). A map is "absent" while it holds nothing.
//
// What a Map offers: a copy that shares, release() (back to absent, keeping its flags),
// isTagged() (absent), forEachEntry(f(key, const dbm::fed_t&)) in slot order; joining two
// maps is written per form (addEntries, games/record_strategy.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "games/strategy.h"

namespace zarn {

template <class Map>
struct StrategyRecordOf
{
    StrategyRecordOf* next;
    uint32_t hash;
    uint64_t handle1;  // the locations' handle in the discrete storage
    uint64_t handle2;  // the integers' handle
    Map winningMap;
    Map counterMap;
};

template <class Map>
class RecordStrategy : public Strategy
{
public:
    using Record = StrategyRecordOf<Map>;

    // waitSeparator: what the text puts between "While you are in" and the zones.
    RecordStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                   StrategyGeneration generateMode, bool buchi, GameObjective objective, char waitSeparator);
    // Frees the records and gives their handles back to the discrete storage.
    ~RecordStrategy() override;

    void release(StrategyPart kept) override;
    void clear() override;
    void swapResults() override;
    // Fills the joined table: per discrete state the union of the saved and the active
    // winning maps. addEntry kept the two results' zones apart, so the union loses nothing
    // of either, whichever mode the maps are in.
    void joinResults() override;
    // Records bucket by bucket, each chain from its head; the winning maps when winning,
    // else the counter maps; every entry's zones merged by convex hull.
    void printEntries(std::ostream& os) override;
    // The state's zone within the winning entry of the transition, and of a reachability
    // strategy within setAsideZone of the moves (every winning entry but the wait's) too;
    // false (the zone unchanged) where neither allows it.
    bool restrictTransition(SymbolicState& state, const Transition& transition) override;

    // The record of the state's discrete part in the table the plays read: the joined one
    // once filled, else the active one; null when there is none.
    const Record* findRecord(const DiscreteState& state) const;
    // Records in the active table.
    uint64_t size() const { return active.count; }

protected:
    struct Table
    {
        Table();
        uint64_t count = 0;
        uint32_t mask = 255;
        uint32_t shift = 0;
        bool growable = true;
        std::unique_ptr<Record*[]> buckets;
        std::deque<Record> records;  // owns the records; addresses stay

        Record* find(uint32_t hash, uint64_t handle1, uint64_t handle2) const;
    };

    // The active record of the state (handles and hash), made with both maps set to absent
    // (and the handles referenced) when there is none.
    Record& recordFor(uint64_t handle1, uint64_t handle2, uint32_t hash, const Map& absent);
    // The zone dimension of the system.
    uint32_t dimension() const;
    // Whether the state's clock valuation (reference clock first) reaches zones by delaying;
    // the delay to enter them (0 when inside) and the delay up to which it stays inside.
    bool delayWindow(const ConcreteState& state, const dbm::fed_t& zones, double& enter, double& end) const;
    // How long the state may wait: the delays that keep its valuation inside region (the
    // winning region), from now until it first leaves; both forms play the same waits.
    bool waitingWindow(const ConcreteState& state, const dbm::fed_t& region, double& lower, double& upper) const;
    // The state's clock values as the model reads them (valuationAsRead), which the windows
    // are asked of. Valid until the next call.
    const double* playedValuation(const ConcreteState& state) const;

    Table active;
    Table saved;
    // Both results joined after a cooperative solve that exchanged the tables; it does not
    // move with swapResults, so printing leaves the plays as they were.
    Table joined;
    bool playsJoined = false;

private:
    // playedValuation's buffers: the values, and each clock's anchor and offset.
    mutable std::vector<double> played;
    mutable std::vector<std::pair<uint32_t, double>> anchors;

    bool matchesRecord(const DiscreteState& state, uint64_t handle1, uint64_t handle2) const;
    // A new record in the table holding the maps (shared), its handles referenced.
    Record& addRecord(Table& table, uint64_t handle1, uint64_t handle2, uint32_t hash, const Map& winningMap,
                      const Map& counterMap);
    void releaseHandles(Table& table);

    char waitSeparator;
};

}  // namespace zarn
