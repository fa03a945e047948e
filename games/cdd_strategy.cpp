// zarn::CDDStrategy: recording entries as diagrams, and the delay and the delay windows of
// concrete states, each over federations converted from the diagrams.
#include "games/cdd_strategy.h"

#include <stdexcept>

#include "model/concrete_state.h"
#include "model/symbolic_state.h"

namespace zarn {

namespace {

// How far outside a window a valuation still counts as inside: the federation form's measure.
constexpr double WINDOW_TOLERANCE = 2e-6;

}  // namespace

CDDStrategy::CDDStrategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
                         StrategyGeneration generateMode, bool buchi, GameObjective objective)
    : RecordStrategy(std::move(graph), std::move(system), allWinningActions, generateMode, buchi, std::move(objective),
                     ' ')
{
}

void CDDStrategy::addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                           StrategyPart part)
{
    if (zones.isEmpty()) return;
    ensureCddPackage(dimension());
    cdd_handle adding = cddFromFederation(zones);
    if (swappedMode) {
        if (part != StrategyPart::WINNING) return;
        if (const Record* before = saved.find(hash, handle1, handle2)) {
            adding = (adding - before->winningMap.getAll()).reduced();
            if (adding.isFalse()) return;
        }
    }
    Record& record = recordFor(handle1, handle2, hash, CDDTableHandle(zones.getDimension(), allWinningActions));
    (part == StrategyPart::WINNING ? record.winningMap : record.counterMap).add(key, adding);
}

void CDDStrategy::delay(SymbolicState& state)
{
    const Record* record = findRecord(state);
    // Where the strategy wins nowhere (after a reachability goal), it has nothing to say
    // about time, as in the federation form and in the runs, which let it pass there.
    if (record == nullptr || record->winningMap.isTagged()) {
        state.zone.delay();
        return;
    }
    // Time passes over the whole winning region, as the concrete play waits (delayInterval)
    // and as the federation form explores: read from the wait entry alone, the exploration
    // never let time pass before a move that the runs take after a wait.
    state.zone = restrictDelay(state.zone, cddToFederation(record->winningMap.getAll(), dimension()));
}

bool CDDStrategy::delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper)
{
    const Record* record = findRecord(state);
    if (record == nullptr) return false;
    // The play waits as the federation form does, over the whole winning region: a wait
    // read from the wait entry alone would pass through valuations where the strategy has
    // no entry to valuations where it waits (x <= 3 moving, 4 <= x waiting: from x = 0 it
    // waited past 3), and where no entry waits it would never wait at all, so that a move
    // under a strict bound was taken after ever shorter delays.
    if (edge == nullptr && winning) {
        const dbm::fed_t region = record->winningMap.isTagged()
                                      ? dbm::fed_t(dimension())
                                      : cddToFederation(record->winningMap.getAll(), dimension());
        return waitingWindow(state, region, lower, upper);
    }
    const CDDTable* map = (winning ? record->winningMap : record->counterMap).getData();
    if (map == nullptr) return false;
    // Where the map takes the edge, in whichever of its transitions (a sender with different
    // receivers: a broadcast joined by a receiver where its guard holds, alone where it does
    // not), as the federation form reads it.
    cdd_handle zones = cdd_handle::makeFalse();
    bool found = false;
    map->forEach([&](const CDDEntry& entry) {
        if (transitionHasEdge(entry.key, edge)) {
            zones = zones | entry.diagram;
            found = true;
        }
    });
    if (!found || !delayWindow(state, cddToFederation(zones, dimension()), lower, upper)) return false;
    if (!winning || edge == nullptr) return true;
    // A move is offered only while the valuation stays in the winning region, as the
    // federation form judges it: one that opens after the valuation has left the region
    // would be reached through valuations where the strategy has nothing to say.
    double enter = 0;
    double end = 0;
    return delayWindow(state, cddToFederation(record->winningMap.getAll(), dimension()), enter, end) &&
           enter <= WINDOW_TOLERANCE && lower <= end + WINDOW_TOLERANCE;
}

pipeline::ActionWindow CDDStrategy::actionInterval(const ConcreteState&, const Transition&)
{
    throw std::logic_error("CDDStrategies does not yet support concrete simulator");
}

}  // namespace zarn
