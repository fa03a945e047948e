// zarn::CDDStrategy: recording entries as diagrams, following the strategy zone by zone and
// the delay windows of concrete states, each over federations converted from the diagrams.
#include "games/cdd_strategy.h"

#include <stdexcept>

#include "model/concrete_state.h"
#include "model/symbolic_state.h"

namespace zarn {

CDDStrategy::CDDStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                         StrategyGeneration generateMode, bool buchi)
    : RecordStrategy(std::move(graph), std::move(system), allWinningActions, generateMode, buchi, ' ')
{
}

void CDDStrategy::addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                           bool winningKind)
{
    if (zones.isEmpty()) return;
    ensureCddPackage(dimension());
    cdd_handle adding = cddFromFederation(zones);
    if (swappedMode) {
        if (!winningKind) return;
        if (const Record* before = saved.find(hash, handle1, handle2)) {
            adding = (adding - before->winningMap.getAll()).reduced();
            if (adding.isFalse()) return;
        }
    }
    Record& record = recordFor(handle1, handle2, hash, CDDTableHandle(zones.getDimension(), allWinningActions));
    (winningKind ? record.winningMap : record.counterMap).add(key, adding);
}

void CDDStrategy::delay(SymbolicState& state)
{
    const Record* record = findRecord(state);
    if (record == nullptr) return;
    const CDDEntry* wait = record->winningMap.getData() != nullptr ? record->winningMap.getData()->find(WAIT) : nullptr;
    if (wait == nullptr) return;
    // Time passes only over the winning region and stops where the play leaves the waiting
    // part; the instant it leaves it belongs to the play when the region holds it (column 0:
    // x < c becomes x <= c), so that a move there is taken.
    const dbm::fed_t region = cddToFederation(record->winningMap.getAll(), dimension());
    dbm::fed_t waiting = restrictDelay(state.zone, region);
    waiting.intersectFed(cddToFederation(wait->diagram, dimension()));
    waiting.weakenLower(0);
    waiting.intersectFed(region);
    state.zone.addFed(waiting);
}

bool CDDStrategy::restrictTransition(SymbolicState& state, const Transition& transition)
{
    const Record* record = findRecord(state);
    const CDDTable* map = record != nullptr ? record->winningMap.getData() : nullptr;
    const CDDEntry* entry = map != nullptr ? map->find(actionKey(transition)) : nullptr;
    if (entry == nullptr) return false;
    state.zone.intersectFed(cddToFederation(entry->diagram, dimension()));
    return !state.zone.isEmpty();
}

bool CDDStrategy::delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper)
{
    const Record* record = findRecord(state);
    if (record == nullptr) return false;
    const CDDTable* map = (winning ? record->winningMap : record->counterMap).getData();
    if (map == nullptr) return false;
    for (uint64_t s = 0; s < map->slotCount(); ++s) {
        const CDDEntry* entry = map->slots()[s];
        if (entry != nullptr && transitionHasEdge(entry->key, edge)) {
            return delayWindow(state, map->entryFederation(s), lower, upper);
        }
    }
    return false;
}

pipeline::ActionWindow CDDStrategy::actionInterval(const ConcreteState&, const Transition&)
{
    throw std::logic_error("CDDStrategies does not yet support concrete simulator");
}

}  // namespace zarn
