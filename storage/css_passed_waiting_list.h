// CSSPassedWaitingList, the default passed/waiting list: passed and waiting states are
// entries of the combined state store (CSS), told apart by two colours of their own, and a
// waiting order hands the waiting entries out.
//
// An entry is one CSS node per zone with an 8-byte payload (trace index, store flag); the
// list, its order and its references hold an entry by its payload's address. A waiting
// entry that is covered or pruned before its turn goes back to the pool at once: its place
// in the order (found by its insertion number, in which the entries were pushed) keeps a
// tombstone that the take passes over. Where the order cannot find it (a priority order),
// it only turns dead (colour 0, still held) and is freed when the order pops it. Breadth
// first, a waiting list covers many of its entries: the critical region of 6 processes held
// 20,000 dead entries, 1.3 MiB, at its widest.
#pragma once

#include "pipeline/cost.h"
#include "pipeline/passed_waiting_list.h"
#include "pipeline/telemetry.h"
#include "storage/css.h"
#include "storage/recent_drops.h"
#include "storage/state_order.h"

#include <cstdint>
#include <memory>

class System;

namespace pipeline {
class FilterConfiguration;
}

namespace storage {

class CSSPassedWaitingList : public pipeline::CompoundPassedWaitingList,
                             public pipeline::AbstractTelemetryProvider,
                             public pipeline::SymbolicStateReference,
                             private CSS::NodeHolder
{
public:
    struct Entry
    {
        int32_t traceIndex;
        int32_t storeFlag;
    };
    using Order = StateOrder<Entry*>;

    static constexpr int32_t NO_BOUND = pipeline::INFINITE_COST;
    static constexpr int32_t sweepPeriod = 1000;

    // A list without store or order; "verifier:STATE_ORDER" and "verifier:COLOR_STATE_SET"
    // must come before it is used.
    static std::unique_ptr<CSSPassedWaitingList> create();

    CSSPassedWaitingList() = default;
    ~CSSPassedWaitingList() override;

    void setProperty(const char* key, const void* value) override;

    // Stores the zones of the successor's state that no stored entry covers, one waiting
    // entry each, and passes the successor, reduced to them, on; false (the state released)
    // when nothing was new or the state is pruned.
    bool put(pipeline::Successor* successor) override;
    // The next waiting entry, as this list's own reference face; false when none is left.
    bool take(pipeline::SymbolicStateReference*& out) override;
    int64_t size() override;

    std::unique_ptr<pipeline::Source<pipeline::SymbolicStateReference*>> enumerate() override;
    void clear() override;
    uint64_t storedCount() override;

    // The entry taken last.
    void restore(SymbolicState& target) override;
    void release(bool discard) override;

    // 1 stored states, 2 waiting states; other ids raise Bug.
    int64_t getTelemetry(int32_t id) override;

    uint32_t getWaitingColor() const { return waitingColor; }
    // The store the list keeps its entries in; null before "verifier:COLOR_STATE_SET".
    const CSS* getStore() const { return css.get(); }

    // Entries as every list over CSS nodes with this payload keeps them (the sweep-line
    // lists too). A new entry of the key's state holding zone, in colour: held, with the
    // state's trace index and store flag.
    static Entry* insertEntry(CSS& css, const CSS::Key& key, const dbm::zone_t& zone, uint32_t color,
                              const SymbolicState& state);
    // Restores entry into target, with its trace index and store flag.
    static void restoreEntry(CSS& css, const Entry* entry, SymbolicState& target);
    // Gives a dead entry's node back to the store's pool.
    static void freeEntry(CSS& css, Entry* entry);

protected:
    static constexpr size_t nodeBytes = sizeof(CSS::Node) + sizeof(Entry);
    // A list bit of the entry's node: the entry stays as a passed entry once taken. Set for
    // store flag 1, and spread by covering (see put).
    static constexpr uint32_t keptBit = 1u << 30;

    void freeEntry(Entry* entry) { freeEntry(*css, entry); }

    // Whether put compares states of store flag 0 with the entries dropped lately (the
    // convex-hull list, which merges states otherwise, does not). Only while a trace is
    // kept ("verifier:TRACESTORE" not null): each state expanded again adds its successors'
    // steps to the trace store, which outweighs the entries kept (the queue train gate of 4
    // trains depth first: 235 MB without them, 131 MB with them, 126 MB without reduction).
    // Without a trace the kept entries cost more than the expansions they save (6 trains
    // breadth first: 332 MiB with them, 213 without them, 316 without reduction).
    bool remembersDropped = true;
    bool tracing = false;

private:
    class Enum;

    // A waiting entry in the order: its tombstone takes its place (CSS::NodeHolder).
    bool letGo(CSS::Node* node) override;
    // What the order holds in the place of an entry that went: the entry's insertion number,
    // odd, where entries are addresses (even).
    static Entry* tombstone(uint32_t sequence)
    {
        return reinterpret_cast<Entry*>((static_cast<uintptr_t>(sequence) << 1) | 1);
    }
    static bool isTombstone(const Entry* element) { return (reinterpret_cast<uintptr_t>(element) & 1) != 0; }
    // The insertion number of an entry or tombstone: the order of the pushes, one apart where
    // only this list inserts.
    static uint32_t sequenceOf(Entry* const& element);
    // Stops holding nodes of the store's waiting colour.
    void leaveStore();

    bool pruned(const SymbolicState& state) const;
    void sweep();
    // Keeps a taken entry of store flag 0, expanded now, among the entries dropped lately
    // (RecentDrops: the oldest of them leave while room or more are kept).
    void keepDropped(Entry* entry, uint64_t room);
    // An entry dropped lately leaves the store.
    void forgetDropped(Entry* entry);
    void forgetAllDropped();
    // The entries dropped lately of the key's discrete part that covered a zone of a kept
    // state in the check just made (one that removed a kept entry: covering spread the kept
    // bit to them) become passed entries, as a waiting entry would once taken: what they
    // covered must stay stored, for a later search over the same lists.
    void keepCoveringDropped(const CSS::Key& key);

protected:
    std::shared_ptr<CSS> css;
    Order* order = nullptr;  // one of elements
    Entry* current = nullptr;
    CSS::ColorSet colors;
    uint32_t passedColor = 0;
    uint32_t waitingColor = 0;
    // The entries dropped lately: a state of store flag 0 is dropped once expanded, and
    // another stored state often leads to the same one again (a committed location entered
    // from states that differ in a value the step overwrites). Kept a while in a colour of
    // their own, they cover such a state when it comes again, as the passed list would
    // without reduction, and the search does not expand it a second time. The ring holds at
    // most as many as the list stores (the oldest leave), so that the reduction's lists stay
    // within twice its stored entries. Held entries; one that a larger state removed
    // meanwhile is dead in the ring.
    uint32_t droppedColor = 0;
    CSS::ColorSet reachedColors;  // colors and droppedColor
    RecentDrops<Entry*> dropped;
    System* system = nullptr;
    pipeline::CostFunction pruningFunction = nullptr;
    int32_t sweepCountdown = -1;
    int32_t costBound = NO_BOUND;
};

}  // namespace storage
