// The queue of the exploration inside one observation set and the routing stages around it:
// `POStateWaitingList` stores successors in the passed/waiting list (one entry per zone of a
// successor) and queues the entries that must be explored, first in first out;
// `IfThenFork` / `IfThenElseFork` route an item by the answer of a test sink; `POPidCheck`
// tests whether a successor stays in the partition being explored.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "games/po_successor.h"
#include "pipeline/stage.h"

namespace zarn {

class POLoopFinder;
class POStatePWList;

class POStateWaitingList : public pipeline::Buffer<POSuccessor, const void*>
{
public:
    ~POStateWaitingList() override = default;

    // "zarn:POZARNPWLIST": the list (bad_weak_ptr when it has no shared owner).
    void setProperty(const char* key, const void* value) override;
    // False for a null item or an empty action list, whose state goes back to its pool.
    // Otherwise owns the item's state; a restriction goes to the list whole and is never
    // queued.
    bool put(POSuccessor* item) override;
    int64_t size() override { return static_cast<int64_t>(count); }
    // Queues an entry handle; false for null.
    bool push(const void* const* entry);
    // The oldest queued entry, its waiting mark cleared; false (out untouched) when empty.
    bool take(const void*& out) override;
    // Drops the queue and every entry of the passed/waiting list.
    void clear();
    // Each zone stored from then on is recorded with the entry equal to it (the list must
    // find equal entries); null records nothing. Not owned.
    void setLoopFinder(POLoopFinder* finder) { loops = finder; }

private:
    std::shared_ptr<POStatePWList> pwList;
    POLoopFinder* loops = nullptr;
    std::list<const void*> queue;
    uint64_t count = 0;
};

// The item goes to `then` when the test accepts it; otherwise the answer is false.
template <typename T>
class IfThenFork : public pipeline::Filter<T, T>
{
public:
    // The test sink; the branch sinks are set with setThen / setOtherwise. None is owned.
    void connect(pipeline::Sink<T>* sink) override { test = sink; }
    void setThen(pipeline::Sink<T>* sink) { then = sink; }
    bool put(T* item) override { return test->put(item) && then->put(item); }

protected:
    pipeline::Sink<T>* test = nullptr;
    pipeline::Sink<T>* then = nullptr;
};

// The test sees every item first; exactly one branch then sees it.
template <typename T>
class IfThenElseFork : public IfThenFork<T>
{
public:
    void setOtherwise(pipeline::Sink<T>* sink) { otherwise = sink; }
    bool put(T* item) override { return this->test->put(item) ? this->then->put(item) : otherwise->put(item); }

protected:
    pipeline::Sink<T>* otherwise = nullptr;
};

class POPidFork : public IfThenElseFork<POSuccessor>
{};

// True when the successor's state has the partition number `partition` points at.
class POPidCheck : public pipeline::Sink<POSuccessor>
{
public:
    bool put(POSuccessor* item) override;

    const int32_t* partition = nullptr;  // set by the owner before the first put
};

}  // namespace zarn
