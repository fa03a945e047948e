// The default passed/waiting list over the combined state store.
#include "storage/css_passed_waiting_list.h"

#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"
#include "storage/internal/list_common.h"

#include <cassert>

namespace storage {

namespace {
using namespace list_common;

CSS::Node* nodeOfEntry(const CSSPassedWaitingList::Entry* entry)
{
    return CSS::nodeOf(entry);
}
}  // namespace

// Every stored entry of the list's colours in the store's walk order; the walk survives
// inserts into the store between two takes.
class CSSPassedWaitingList::Enum : public pipeline::Source<pipeline::SymbolicStateReference*>,
                                   public pipeline::SymbolicStateReference
{
public:
    Enum(CSS& css, const CSS::ColorSet& colors) : css(css), colors(colors) {}
    Enum(const Enum&) = delete;
    Enum& operator=(const Enum&) = delete;

    bool take(pipeline::SymbolicStateReference*& out) override
    {
        if (started) {
            css.next(cursor);
        } else {
            cursor = css.first(colors);
            started = true;
        }
        if (cursor.current == nullptr) return false;
        current = static_cast<Entry*>(cursor.current->payload());
        out = this;
        return true;
    }

    void restore(SymbolicState& target) override { restoreEntry(css, current, target); }
    void release(bool) override {}

private:
    CSS& css;
    CSS::ColorSet colors;  // the cursor points at it
    CSS::Cursor cursor{};
    bool started = false;
    Entry* current = nullptr;
};

std::unique_ptr<CSSPassedWaitingList> CSSPassedWaitingList::create()
{
    return std::make_unique<CSSPassedWaitingList>();
}

CSSPassedWaitingList::~CSSPassedWaitingList()
{
    clear();
    leaveStore();
}

void CSSPassedWaitingList::leaveStore()
{
    if (css != nullptr) {
        css->setHolder(waitingColor, nullptr);
        css->setHolder(droppedColor, nullptr);
    }
}

uint32_t CSSPassedWaitingList::sequenceOf(Entry* const& element)
{
    return isTombstone(element) ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(element) >> 1)
                                : nodeOfEntry(element)->sequence;
}

bool CSSPassedWaitingList::letGo(CSS::Node* node)
{
    auto* entry = static_cast<Entry*>(node->payload());
    if (node->color() == droppedColor) {
        dropped.erase(static_cast<uint32_t>(entry->storeFlag));
        return true;
    }
    if (order == nullptr) return false;
    Entry** place = order->locate(entry, &sequenceOf);
    if (place == nullptr || *place != entry) return false;
    *place = tombstone(node->sequence);
    return true;
}

void CSSPassedWaitingList::setProperty(const char* key, const void* value)
{
    using pipeline::received;
    pipeline::TelemetryCollector* telemetry = nullptr;
    if (auto* given = received(storage::key::COLOR_STATE_SET, key, value)) {
        if (css != nullptr && order != nullptr) clear();
        leaveStore();
        std::shared_ptr<CSS> store = given->shared_from_this();
        css = std::move(store);
        passedColor = css->newColor(sizeof(Entry));
        waitingColor = css->newColor(sizeof(Entry));
        droppedColor = css->newColor(sizeof(Entry));
        colors = CSS::ColorSet{passedColor, waitingColor};
        reachedColors = CSS::ColorSet{passedColor, waitingColor, droppedColor};
        css->setHolder(waitingColor, this);
        css->setHolder(droppedColor, this);
    } else if (const auto* code = received(pipeline::key::STATE_ORDER, key, value)) {
        if (css != nullptr && order != nullptr) clear();
        std::unique_ptr<Order> made = createStateOrder<Entry*>(*code);
        order = made.get();
        if (made != nullptr) elements.push_back(std::move(made));
    } else if (const auto* cost = received(pipeline::key::MINCOST, key, value)) {
        costBound = *cost;
        if (costBound <= maxActiveBound) sweepCountdown = sweepPeriod;
    } else if (auto* given = received(pipeline::key::SYSTEM, key, value)) {
        system = given;
    } else if (pipeline::TraceStore* traces = nullptr;
               pipeline::receive(pipeline::key::TRACESTORE, key, value, traces)) {
        tracing = traces != nullptr;
    } else if (pipeline::receive(pipeline::key::TELEMETRY, key, value, telemetry)) {
        setCollector(telemetry);
        if (collector != nullptr) {
            collector->add({1, this, telemetryGroup, telemetrySize, telemetryUnit, telemetryFlags});
            collector->add({2, this, telemetryGroup, telemetryLoad, telemetryUnit, telemetryFlags});
        }
    } else {
        pipeline::receive(pipeline::key::PRUNING, key, value, pruningFunction);
    }
    CompoundPassedWaitingList::setProperty(key, value);
}

bool CSSPassedWaitingList::pruned(const SymbolicState& state) const
{
    return list_common::pruned(pruningFunction, costBound, state);
}

bool CSSPassedWaitingList::put(pipeline::Successor* successor)
{
    assert(css != nullptr && order != nullptr);
    SymbolicState* state = successor->state;
    if (pruned(*state)) {
        state->release();
        return false;
    }
    const CSS::Key key =
        successor->discreteHashes ? CSS::makeKey(*state, *successor->discreteHashes) : CSS::makeKey(*state);
    // Comparing with large stored zones closes them, which an interrupt can abandon: the
    // state goes back to its pool.
    pipeline::StateHold hold(state);
    // Under state-space reduction an entry of store flag 0 is dropped once expanded. Covering
    // must not lose a state the reduction keeps: an entry that covers a zone of a kept state
    // is kept in its place, and a state that replaces a kept entry is kept too. Otherwise
    // what the dropped entry covered is explored again whenever it is reached again.
    uint32_t kept = state->storeMark != 0 ? keptBit : 0;
    // A state of store flag 0 may be one dropped lately, reached again: the entries dropped
    // lately cover it as passed entries would (and go when it covers them). One that covers
    // a zone of it when it is kept after all is passed again, as an entry of store flag 0
    // would stay when taken. (A kept state is not compared with them: the walk that passes
    // them again would follow the check of every kept state, 8% of the train gate's
    // instructions.)
    const bool dropping = kept == 0 && !dropped.empty();
    const CSS::ColorSet& seen = dropping ? reachedColors : colors;
    const bool covered = css->checkCovered(key, state->zone, seen, seen, seen, &kept);
    if (dropping && kept != 0) keepCoveringDropped(key);
    if (covered) return hold.drop();
    hold.keep();
    if (kept != 0) state->storeMark = 1;
    pushEachZone(*order, *state,
                 [&](const dbm::zone_t& zone) { return insertEntry(*css, key, zone, waitingColor, *state); });
    next->put(successor);
    return true;
}

bool CSSPassedWaitingList::take(pipeline::SymbolicStateReference*& out)
{
    assert(order != nullptr);
    // Counts down only while a bound is active, so that a search without one never wraps
    // the counter into a spurious sweep.
    if (sweepCountdown >= 0 && sweepCountdown-- == 0) sweep();
    while (order->pop(current)) {
        if (isTombstone(current)) continue;
        CSS::Node* node = nodeOfEntry(current);
        const uint32_t color = node->color();
        if (color == waitingColor) {
            // The search expands this entry before it takes the next: time for what the next
            // takes to arrive, in two steps. The node after next loads now; the next one,
            // loaded at the take before, names its entries, its zone and, when it is to be
            // discarded, its chain.
            if (Entry* const* ahead = order->peek(1); ahead != nullptr && !isTombstone(*ahead)) {
                __builtin_prefetch(nodeOfEntry(*ahead));
            }
            if (Entry* const* following = order->peek(0); following != nullptr && !isTombstone(*following)) {
                const CSS::Node* coming = nodeOfEntry(*following);
                if (coming->color() == waitingColor) {
                    css->prefetchStored(coming);
                    if ((*following)->storeFlag == 0) {
                        css->prefetchChain(coming);
                    }
                }
            }
            if (current->storeFlag == 0) {
                // Its chain's bucket was asked for at the take before: the removal after its
                // expansion reads the chain from the first node, which loads meanwhile.
                css->prefetchChainHead(node);
            }
            out = this;
            return true;
        }
        if (color != 0) {
            node->colorWord &= ~CSS::heldBit;
        } else {
            freeEntry(current);
        }
    }
    current = nullptr;
    return false;
}

int64_t CSSPassedWaitingList::size()
{
    return css != nullptr ? static_cast<int64_t>(css->getColorCounters()[waitingColor]) : 0;
}

uint64_t CSSPassedWaitingList::storedCount()
{
    if (css == nullptr) return 0;
    const std::vector<uint32_t>& counters = css->getColorCounters();
    return uint64_t{counters[passedColor]} + counters[waitingColor];
}

std::unique_ptr<pipeline::Source<pipeline::SymbolicStateReference*>> CSSPassedWaitingList::enumerate()
{
    assert(css != nullptr);
    // A search over the lists of the one before starts from what they store: it expands the
    // committed states of its stored states again (the expansion filter), and the entries
    // the search before dropped must not cover them in its stead.
    forgetAllDropped();
    return std::make_unique<Enum>(*css, colors);
}

void CSSPassedWaitingList::clear()
{
    if (css != nullptr && order != nullptr) {
        Entry* entry = nullptr;
        while (order->pop(entry)) {
            if (isTombstone(entry)) continue;
            CSS::Node* node = nodeOfEntry(entry);
            if (node->color() != 0) {
                node->colorWord &= ~CSS::heldBit;
            } else {
                freeEntry(entry);
            }
        }
        forgetAllDropped();
        css->recolor(colors, 0);
    }
    current = nullptr;
    sweepCountdown = -1;
    costBound = NO_BOUND;
}

void CSSPassedWaitingList::restoreEntry(CSS& css, const Entry* entry, SymbolicState& target)
{
    css.restore(entry, target);
    target.traceIndex = entry->traceIndex;
    target.storeMark = entry->storeFlag != 0 || (CSS::nodeOf(entry)->colorWord & keptBit) != 0 ? 1 : 0;
}

void CSSPassedWaitingList::restore(SymbolicState& target)
{
    assert(current != nullptr);
    restoreEntry(*css, current, target);
}

void CSSPassedWaitingList::release(bool discard)
{
    assert(current != nullptr);
    CSS::Node* node = nodeOfEntry(current);
    // The entries the list stores besides this one, which counts among them while it waits
    // (a larger successor may have removed it meanwhile).
    const bool waiting = node->color() == waitingColor;
    const uint64_t others = waiting ? storedCount() - 1 : 0;
    if (discard && remembersDropped && tracing && current->storeFlag == 0 && (node->colorWord & keptBit) == 0 &&
        others != 0) {
        keepDropped(current, others);
    } else if (discard) {
        // No longer in the order: the store frees it.
        node->colorWord &= ~CSS::heldBit;
        css->setColor(node, 0);
    } else {
        css->dropMetas(current);
        css->setColor(node, passedColor);
        node->colorWord &= ~CSS::heldBit;
    }
    current = nullptr;
}

int64_t CSSPassedWaitingList::getTelemetry(int32_t id)
{
    switch (id) {
    case 1: return static_cast<int64_t>(storedCount());
    case 2: return size();
    default: throw Bug("Unknown statistics ID");
    }
}

CSSPassedWaitingList::Entry* CSSPassedWaitingList::insertEntry(CSS& css, const CSS::Key& key, const dbm::zone_t& zone,
                                                               uint32_t color, const SymbolicState& state)
{
    auto* node = static_cast<CSS::Node*>(css.getNodePool()->allocate(nodeBytes));
    css.insert(key, zone, color, node);
    auto* entry = static_cast<Entry*>(node->payload());
    entry->traceIndex = state.traceIndex;
    entry->storeFlag = state.storeMark;
    if (state.storeMark != 0) node->colorWord |= keptBit;
    return entry;
}

void CSSPassedWaitingList::freeEntry(CSS& css, Entry* entry)
{
    css.getNodePool()->free(nodeOfEntry(entry), nodeBytes);
}

void CSSPassedWaitingList::keepDropped(Entry* entry, uint64_t room)
{
    CSS::Node* node = nodeOfEntry(entry);
    css->dropMetas(entry);
    // Still held: the ring refers to it, and a removal lets go of it there (letGo). Its store
    // flag, 0, is read no more: it keeps the entry's place in the ring.
    css->setColor(node, droppedColor);
    entry->storeFlag =
        static_cast<int32_t>(dropped.push(entry, room, [this](Entry* oldest) { forgetDropped(oldest); }));
}

void CSSPassedWaitingList::forgetDropped(Entry* entry)
{
    if (entry == nullptr) {
        // A larger state removed it meanwhile.
        return;
    }
    CSS::Node* node = nodeOfEntry(entry);
    assert((node->colorWord & keptBit) == 0 && "a dropped entry that covers a kept state is passed at once");
    node->colorWord &= ~CSS::heldBit;
    css->setColor(node, 0);
}

void CSSPassedWaitingList::forgetAllDropped()
{
    while (!dropped.empty()) {
        forgetDropped(dropped.pop());
    }
}

void CSSPassedWaitingList::keepCoveringDropped(const CSS::Key& key)
{
    // Only the check just made spreads the bit, and only to entries of its discrete part.
    const CSS::ColorSet only{droppedColor};
    for (CSS::Cursor cursor = css->find(key, only); cursor.current != nullptr;) {
        CSS::Node* node = cursor.current;
        css->nextSameDiscrete(cursor);
        if ((node->colorWord & keptBit) == 0) continue;
        auto* entry = static_cast<Entry*>(node->payload());
        dropped.erase(static_cast<uint32_t>(entry->storeFlag));
        entry->storeFlag = 0;
        node->colorWord &= ~CSS::heldBit;
        css->setColor(node, passedColor);
    }
}

void CSSPassedWaitingList::sweep()
{
    SymbolicState* scratch = SymbolicState::allocate(*system);
    const CSS::ColorSet every;
    CSS::Cursor cursor = css->first(every);
    while (CSS::Node* node = cursor.current) {
        // Moves on first: the node may leave the store below.
        css->next(cursor);
        css->restore(node->payload(), *scratch);
        if (pruned(*scratch)) css->setColor(node, 0);
    }
    scratch->release();
}

}  // namespace storage
