// The sweep-line passed/waiting lists: for models with progress measures (integer expressions
// over the discrete state that as a rule do not decrease). States are grouped into buckets by
// their progress vector; the search works through the buckets in increasing order (the sweep
// line), and once a bucket has no waiting state left its passed states are deleted. A state
// that lands behind the sweep line (reached by a regress transition) is kept for good
// (persistent colour) and explored in a later pass.
//
// Each bucket has a waiting order cloned from the list's prototype and two colours of the
// combined state store: transient and persistent. Entries are CSS nodes with the payload of
// CSSPassedWaitingList::Entry (trace index, store flag). There is no cost sweep, no
// enumeration and no stored count. CHSweepLinePassedWaitingList stores one zone per state,
// the convex hull of its zones and of the stored zones it overlaps.
#pragma once

#include "pipeline/cost.h"
#include "pipeline/passed_waiting_list.h"
#include "pipeline/telemetry.h"
#include "storage/css.h"
#include "storage/css_passed_waiting_list.h"
#include "storage/state_order.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class Expression;

namespace storage {

class CSSSweepLinePassedWaitingList : public pipeline::PassedWaitingList,
                                      public pipeline::AbstractTelemetryProvider,
                                      public pipeline::SymbolicStateReference
{
public:
    using Entry = CSSPassedWaitingList::Entry;
    using Order = StateOrder<Entry*>;

    static std::unique_ptr<CSSSweepLinePassedWaitingList> create();
    CSSSweepLinePassedWaitingList() = default;
    ~CSSSweepLinePassedWaitingList() override;

    // Forwarded to every order first (the orders take "verifier:PRIORITYFUNCTION", which
    // orders made later get too). "verifier:SYSTEM" (the progress measures),
    // "verifier:COLOR_STATE_SET", "verifier:STATE_ORDER" (the prototype order),
    // "verifier:TELEMETRY", "verifier:MINCOST", "verifier:PRUNING".
    void setProperty(const char* key, const void* value) override;
    // Both clear: one bucket at the minimum progress vector, nothing stored.
    void init() override;
    void finish() override;

    // Stores the zones of the successor's state that no entry of its bucket covers (behind
    // the sweep line, or taking over a persistent entry: persistent) and passes it on; false
    // (the state released) when nothing is new or the state is pruned.
    bool put(pipeline::Successor* successor) override;
    // The next waiting entry from the sweep line on, then in a second pass from the first
    // bucket; false when neither finds one.
    bool take(pipeline::SymbolicStateReference*& out) override;
    // Waiting entries: the sizes of the buckets' orders.
    int64_t size() override;

    std::unique_ptr<pipeline::Source<pipeline::SymbolicStateReference*>> enumerate() override { return nullptr; }
    void clear() override;

    void restore(SymbolicState& target) override;
    // With discard a transient entry of the sweep line's bucket is deleted; other entries stay
    // passed.
    void release(bool discard) override;

    // 1 stored entries ("Size"), 2 waiting entries ("Load"); other ids raise Bug.
    int64_t getTelemetry(int32_t id) override;

    size_t bucketCount() const { return buckets.size(); }
    // Entries stored in every bucket, both colours.
    uint64_t entryCount() const;

protected:
    // Stores the state as put does; with hull, as one zone joined with the stored zones it
    // overlaps.
    bool putState(pipeline::Successor* successor, bool hull);

private:
    struct Bucket
    {
        std::vector<int32_t> vector;
        std::unique_ptr<Order> order;
        uint32_t transient = 0;
        uint32_t persistent = 0;
        CSS::ColorSet colors;
    };
    using Buckets = std::list<Bucket>;

    bool pruned(const SymbolicState& state) const;
    // The progress vector of the state into `progress`.
    void computeProgress(const SymbolicState& state);
    // The bucket of `progress`, made when there is none.
    Buckets::iterator bucketOfProgress();
    Buckets::iterator newBucket(Buckets::iterator before, const std::vector<int32_t>& vector);
    // Pops entries from the sweep line on; false at the end of the list.
    bool advance(pipeline::SymbolicStateReference*& out);
    // Empties and deletes every bucket.
    void dropBuckets();

    Entry* current = nullptr;
    std::unique_ptr<Order> prototype;
    pipeline::CostFunction priorityFunction = nullptr;  // as "verifier:PRIORITYFUNCTION" gave it
    std::shared_ptr<CSS> css;
    std::vector<std::shared_ptr<Expression>> measures;
    Buckets buckets;
    Buckets::iterator sweepLine = buckets.end();
    int32_t costBound = pipeline::INFINITE_COST;
    pipeline::CostFunction pruningFunction = nullptr;
    std::vector<int32_t> progress;  // scratch
};

class CHSweepLinePassedWaitingList : public CSSSweepLinePassedWaitingList
{
public:
    static std::unique_ptr<CHSweepLinePassedWaitingList> create();

    // As the exact list, but the state becomes the convex hull of its zones and of every
    // stored zone of its bucket that neither covers nor is covered by it.
    bool put(pipeline::Successor* successor) override { return putState(successor, true); }
};

}  // namespace storage
