// The bit-state hashing passed/waiting list.
#include "storage/bit_state_passed_waiting_list.h"

#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "pipeline/keys.h"
#include "storage/internal/list_common.h"

#include <cassert>

namespace storage {

namespace {
using namespace list_common;
}  // namespace

// Holds waiting zones as coloured nodes in a shared css and remembers explored ones only as bits
// in a table. A state that is neither pruned nor covered is split into zones, each getting a node
// and an element in the order; take pops elements until one is still coloured and its bit is
// clear. The taken element stays in current, where restore reads it and release marks it explored
// and frees its node. The state set, the order and init must come before put and take.
std::unique_ptr<CSSBitStateHashingPassedWaitingList> CSSBitStateHashingPassedWaitingList::create()
{
    return std::make_unique<CSSBitStateHashingPassedWaitingList>();
}

CSSBitStateHashingPassedWaitingList::~CSSBitStateHashingPassedWaitingList()
{
    clear();
}

void CSSBitStateHashingPassedWaitingList::setProperty(const char* key, const void* value)
{
    CompoundPassedWaitingList::setProperty(key, value);
    using pipeline::received;
    pipeline::TelemetryCollector* telemetry = nullptr;
    if (auto* given = received(storage::key::COLOR_STATE_SET, key, value)) {
        // The waiting nodes belong to the old css, so they must be drained and given up before the
        // pointer changes.
        if (css != nullptr && order != nullptr) clear();
        css = given->shared_from_this();
        color = css->newColor();
        colors = CSS::ColorSet{color};
    } else if (const auto* code = received(pipeline::key::STATE_ORDER, key, value)) {
        if (css != nullptr && order != nullptr) clear();
        std::unique_ptr<Order> made = createStateOrder<Element>(*code);
        order = made.get();
        // The vector takes ownership, while order stays a plain pointer to the same object.
        if (made != nullptr) elements.push_back(std::move(made));
    } else if (const auto* bits = received(pipeline::key::PASSEDSIZE, key, value)) {
        table.resize(*bits);
    } else if (pipeline::receive(pipeline::key::TELEMETRY, key, value, telemetry)) {
        setCollector(telemetry);
        if (collector != nullptr)
            collector->add({1, this, telemetryGroup, telemetryLoad, telemetryUnit, telemetryFlags});
    } else if (const auto* cost = received(pipeline::key::MINCOST, key, value)) {
        costBound = *cost;
    } else {
        pipeline::receive(pipeline::key::PRUNING, key, value, pruningFunction);
    }
}

void CSSBitStateHashingPassedWaitingList::init()
{
    CompoundPassedWaitingList::init();
    table.allocate();
}

bool CSSBitStateHashingPassedWaitingList::pruned(const SymbolicState& state) const
{
    return list_common::pruned(pruningFunction, costBound, state);
}

bool CSSBitStateHashingPassedWaitingList::put(pipeline::Successor* successor)
{
    assert(css != nullptr && order != nullptr && table.allocated());
    SymbolicState* state = successor->state;
    if (pruned(*state)) {
        state->release();
        return false;
    }
    const CSS::Key key = CSS::makeKey(*state);
    // Coverage is tested against this list's own colour only, so other users of the shared css do
    // not hide a state.
    if (css->checkCovered(key, state->zone, colors, colors, colors)) {
        state->release();
        return false;
    }
    // The seed depends on the state, not on a single zone, so one computation serves the whole
    // loop.
    const uint32_t seed = BitStateTable::seedOf(*state);
    pushEachZone(*order, *state, [&](const dbm::zone_t& zone) {
        auto* node = static_cast<CSS::Node*>(css->getNodePool()->allocate(nodeBytes));
        css->insert(key, zone, color, node);
        return Element{table.indexOf(BitStateTable::zoneHash(zone, seed)), state->storeMark, state->traceIndex, node};
    });
    next->put(successor);
    return true;
}

bool CSSBitStateHashingPassedWaitingList::take(pipeline::SymbolicStateReference*& out)
{
    assert(order != nullptr && table.allocated());
    while (order->pop(current)) {
        const uint32_t nodeColor = current.node->color();
        // A node without colour is no longer a waiting entry, so it is freed below. Zones that
        // hash to the same index share a bit: once one is explored, the others count as explored
        // too.
        if (nodeColor == color && !table.test(current.index)) {
            out = this;
            return true;
        }
        if (nodeColor != 0) {
            // Explored before (its bit is set): it stays a waiting entry that still covers
            // new successors, but it is never taken.
            current.node->colorWord &= ~CSS::heldBit;
        } else {
            freeNode(current.node);
        }
    }
    current = Element{};
    return false;
}

// Counts nodes of this list's colour, including those that take passed over because their bit was
// set.
int64_t CSSBitStateHashingPassedWaitingList::size()
{
    return css != nullptr ? static_cast<int64_t>(css->getColorCounters()[color]) : 0;
}

// Empties the order without exploring anything. Nodes still coloured stay in the css and merely
// lose their held bit; the others have no further owner and are freed.
void CSSBitStateHashingPassedWaitingList::drainOrder()
{
    Element element;
    while (order->pop(element)) {
        if (element.node->color() != 0) {
            element.node->colorWord &= ~CSS::heldBit;
        } else {
            freeNode(element.node);
        }
    }
}

void CSSBitStateHashingPassedWaitingList::clear()
{
    if (css != nullptr && order != nullptr) {
        drainOrder();
        // Runs after the draining, which decides by colour which nodes to free.
        css->recolor(colors, 0);
    }
    current = Element{};
    table.zero();
    costBound = pipeline::INFINITE_COST;
}

void CSSBitStateHashingPassedWaitingList::restore(SymbolicState& target)
{
    assert(current.node != nullptr);
    css->restore(current.node->payload(), target);
    target.storeMark = current.storeFlag;
    target.traceIndex = current.traceIndex;
}

void CSSBitStateHashingPassedWaitingList::release(bool discard)
{
    assert(current.node != nullptr);
    // The bit is set here and not in put, since take would otherwise skip the zone as explored. A
    // discarded zone leaves its bit as it was and can be taken again if it returns.
    if (!discard) table.set(current.index);
    css->setColor(current.node, 0);
    freeNode(current.node);
    current = Element{};
}

int64_t CSSBitStateHashingPassedWaitingList::getTelemetry(int32_t id)
{
    // The id matches the one registered with the collector in setProperty.
    if (id == 1) return size();
    throw Bug("Unknown statistics ID");
}

}  // namespace storage
