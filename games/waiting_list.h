// zarn::WaitingList, the game solver's pending work: waiting keys (games/game_node.h) that
// name a node and say whether it waits for forward exploration (kind 1) or backward
// propagation (any other kind). The list's order is the solver's search strategy.
//
// Queue discipline: take removes at the back of a queue; put inserts at the front when the
// key's kind is breadth-first and at the back when it is depth-first.
//
// Two families:
// - graph-aware lists (GeneralWaitingList: single, double, alternate) route keys of
//   NODE_URGENT nodes to two urgent queues that come first, hand every key they drop back
//   to the game graph, sweep keys of nodes that left the graph, and purge backward work;
// - set lists (SetWaitingList: single, double, alternate) only order keys.
// Keys are stored by value in pooled entries: put and take allocate nothing once warm.
#pragma once

#include <cstdint>
#include <memory>

#include "games/game_node.h"
#include "games/internal/key_queue.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/stage.h"
#include "pipeline/telemetry.h"

namespace zarn {

class ZarnStateSet;

class WaitingList : public pipeline::Buffer<waitingkey_t, waitingkey_t>
{
public:
    // Drops the pending backward work.
    virtual void purge() = 0;
};

class GeneralWaitingList : public WaitingList, public pipeline::AbstractTelemetryProvider, public internal::QueueRoles
{
public:
    GeneralWaitingList(const GeneralWaitingList&) = delete;
    GeneralWaitingList& operator=(const GeneralWaitingList&) = delete;
    // Frees the remaining entries without telling the game graph.
    ~GeneralWaitingList() override = default;

    // Empties every queue, releasing each key to the game graph once.
    void finish() override;
    // "zarn:ZARNSTATESET", "verifier:TELEMETRY" and the search-order keys; nothing is
    // forwarded.
    void setProperty(const char* key, const void* value) override;
    // Queues a copy of the key, then sweeps keys of nodes that left the graph when those
    // outnumber a quarter of the queued keys. Always true. Needs "zarn:ZARNSTATESET".
    bool put(waitingkey_t* key) override;
    int64_t size() override { return static_cast<int64_t>(count); }
    // The next key, copy-assigned into out; false (out unchanged) when all queues are
    // empty. The key is not released: the taker gives it back to the graph.
    bool take(waitingkey_t& out) override;
    // Statistic 2: the size. Bug "Unknown statistics ID" for any other id.
    int64_t getTelemetry(int32_t id) override;

    uint64_t count = 0;
    ZarnStateSet* stateSet = nullptr;  // not owned
    bool forwardBreadthFirst = true;
    bool backwardBreadthFirst = false;
    internal::KeyQueue urgentForward;
    internal::KeyQueue urgentBackward;
    // forwardQueue, backwardQueue, firstQueue and secondQueue: internal::QueueRoles.

protected:
    GeneralWaitingList() = default;

    // The single list's purge, and the double lists' on their backward queue: keeps only
    // forward keys of stored nodes in backwardQueue, then drops all of urgentBackward.
    void purgeBackwardWork();
    // Whether "zarn:ZARNDEFAULTSEARCH" sets the orders (and the two search-order keys are
    // ignored).
    virtual bool automaticOrder() const { return false; }

private:
    void release(const waitingkey_t& key);
    uint64_t dropUnstored(internal::KeyQueue& queue);
    void drain(internal::KeyQueue& queue);

    internal::KeyPool pool;
};

// One queue for both kinds.
class SingleWaitingList : public GeneralWaitingList
{
public:
    explicit SingleWaitingList(bool automatic);

    // Priority 0: the orders come from "zarn:ZARNDEFAULTSEARCH".
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration* configuration);
    // Priority 1: the orders come from the two search-order keys.
    static std::unique_ptr<pipeline::Connectable> createMixed(pipeline::FilterConfiguration* configuration);

    void purge() override;

    const bool automatic;

protected:
    bool automaticOrder() const override { return automatic; }

private:
    internal::KeyQueue queue;
};

// A forward and a backward queue, one of them looked at first.
class DoubleWaitingList : public GeneralWaitingList
{
public:
    explicit DoubleWaitingList(bool forwardFirst);

    // Priority 2: every forward key before any backward key.
    static std::unique_ptr<pipeline::Connectable> createForwardFirst(pipeline::FilterConfiguration* configuration);
    // Priority 3: every backward key before any forward key.
    static std::unique_ptr<pipeline::Connectable> createBackwardFirst(pipeline::FilterConfiguration* configuration);

    // Drops the backward queue and the urgent backward queue; forward keys stay.
    void purge() override;

private:
    internal::KeyQueue forward;
    internal::KeyQueue backward;
};

// Forward and backward keys in turn, beginning with a forward key: every take first swaps
// the two queues when the second one holds keys.
class AlternateWaitingList : public DoubleWaitingList
{
public:
    AlternateWaitingList();

    // Priority 4.
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration* configuration);

    bool take(waitingkey_t& out) override;
};

// The partial-observability solver's lists: the same queue discipline without a game
// graph, urgent queues, sweeps or flag changes; purge and finish keep every key.
class SetWaitingList : public WaitingList, public pipeline::AbstractTelemetryProvider, public internal::QueueRoles
{
public:
    SetWaitingList(const SetWaitingList&) = delete;
    SetWaitingList& operator=(const SetWaitingList&) = delete;
    ~SetWaitingList() override = default;

    // "verifier:TELEMETRY" and the search-order keys.
    void setProperty(const char* key, const void* value) override;
    bool put(waitingkey_t* key) override;
    int64_t size() override { return static_cast<int64_t>(count); }
    void purge() override {}
    bool take(waitingkey_t& out) override;
    // Statistic 2: count. Bug "Unknown statistics ID" for any other id.
    int64_t getTelemetry(int32_t id) override;

    uint64_t count = 0;
    bool forwardBreadthFirst = true;
    bool backwardBreadthFirst = false;

protected:
    SetWaitingList() = default;
    virtual bool automaticOrder() const { return false; }

private:
    internal::KeyPool pool;
};

class SingleSetWaitingList : public SetWaitingList
{
public:
    explicit SingleSetWaitingList(bool automatic);

    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration* configuration);
    static std::unique_ptr<pipeline::Connectable> createMixed(pipeline::FilterConfiguration* configuration);

    const bool automatic;

protected:
    bool automaticOrder() const override { return automatic; }

private:
    internal::KeyQueue queue;
};

class DoubleSetWaitingList : public SetWaitingList
{
public:
    explicit DoubleSetWaitingList(bool forwardFirst);

    static std::unique_ptr<pipeline::Connectable> createForwardFirst(pipeline::FilterConfiguration* configuration);
    static std::unique_ptr<pipeline::Connectable> createBackwardFirst(pipeline::FilterConfiguration* configuration);

private:
    internal::KeyQueue forward;
    internal::KeyQueue backward;
};

class AlternateSetWaitingList : public DoubleSetWaitingList
{
public:
    AlternateSetWaitingList();

    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration* configuration);

    bool take(waitingkey_t& out) override;
};

}  // namespace zarn
