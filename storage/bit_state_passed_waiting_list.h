// CSSBitStateHashingPassedWaitingList: bit-state hashing. Only the waiting states live in the
// combined state store (nodes without payload, one colour); a state released as passed
// becomes one bit per zone in a table of 2^k bits, so memory stays bounded at the price of
// states that a hash collision hides (the search under-approximates).
//
// Waiting entries are not tested against the bits when they arrive: a state reached again
// after it passed is stored, forwarded and queued, and take skips it. There is no
// enumeration and no stored count; passed states exist only as bits.
#pragma once

#include "pipeline/cost.h"
#include "pipeline/passed_waiting_list.h"
#include "pipeline/telemetry.h"
#include "storage/bit_state_table.h"
#include "storage/css.h"
#include "storage/state_order.h"

#include <cstdint>
#include <memory>

namespace storage {

class CSSBitStateHashingPassedWaitingList : public pipeline::CompoundPassedWaitingList,
                                            public pipeline::AbstractTelemetryProvider,
                                            public pipeline::SymbolicStateReference
{
public:
    // What the order holds for a waiting entry: the zone's bit, the state's store flag and
    // trace index, and the entry.
    struct Element
    {
        uint32_t index = 0;
        int32_t storeFlag = 0;
        int32_t traceIndex = -1;
        CSS::Node* node = nullptr;
    };
    using Order = StateOrder<Element>;

    static std::unique_ptr<CSSBitStateHashingPassedWaitingList> create();
    ~CSSBitStateHashingPassedWaitingList() override;

    // Forwarded to the orders first. "verifier:COLOR_STATE_SET", "verifier:STATE_ORDER",
    // "verifier:PASSEDSIZE", "verifier:TELEMETRY", "verifier:MINCOST", "verifier:PRUNING".
    void setProperty(const char* key, const void* value) override;
    // Allocates the table when there is none.
    void init() override;

    // Stores the zones that no waiting entry covers, one entry each; false (the state
    // released) when nothing is new or the state is pruned.
    bool put(pipeline::Successor* successor) override;
    // The next waiting entry whose bit is clear; false when none is left.
    bool take(pipeline::SymbolicStateReference*& out) override;
    int64_t size() override;

    std::unique_ptr<pipeline::Source<pipeline::SymbolicStateReference*>> enumerate() override { return nullptr; }
    void clear() override;

    // The entry taken last, with the store flag and trace index it was stored with (a trace
    // built from a stale index would not be a run).
    void restore(SymbolicState& target) override;
    // Without discard the entry's bit is set; the entry leaves the store either way.
    void release(bool discard) override;

    // 1 waiting states ("Load"); other ids raise Bug.
    int64_t getTelemetry(int32_t id) override;

    const BitStateTable& getTable() const { return table; }

private:
    static constexpr size_t nodeBytes = sizeof(CSS::Node);

    bool pruned(const SymbolicState& state) const;
    void freeNode(CSS::Node* node) { css->getNodePool()->free(node, nodeBytes); }
    // Pops every element; held entries are let go, dead ones freed.
    void drainOrder();

    std::shared_ptr<CSS> css;
    BitStateTable table;
    Order* order = nullptr;  // one of elements
    Element current;
    int32_t costBound = pipeline::INFINITE_COST;
    pipeline::CostFunction pruningFunction = nullptr;
    uint32_t color = 0;
    CSS::ColorSet colors;
};

}  // namespace storage
