// Waiting orders: which waiting entry of a passed/waiting list is expanded next. The list
// pushes one element per new waiting entry and pops the next when the search asks for a
// state; an order never looks into its elements (they belong to the list's store).
//
// Only the order of removal is observable, so the orders keep their elements in flat
// arrays that grow and are reused: once a search has reached its widest frontier, push and
// pop allocate nothing. Queue: first in, first out (breadth first); stack: last in, first
// out (depth first); priority: smallest priority first, the newest first among equals.
#pragma once

#include "base/large_array.h"
#include "pipeline/cost.h"
#include "pipeline/keys.h"
#include "pipeline/stage.h"

#include <cassert>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class SymbolicState;

namespace storage {

template <typename T>
class StateOrder : public pipeline::Connectable
{
public:
    // state is what the element stands for; only a priority order reads it (at push time).
    virtual void push(const SymbolicState* state, T element) = 0;
    // The next element into out; false (out untouched) when empty.
    virtual bool pop(T& out) = 0;
    virtual uint64_t size() const = 0;
    // The element that depth pops after the next one give (0: the next), left in place; null
    // when there is none or the order cannot tell cheaply. For hints, e.g. prefetching.
    virtual const T* peek(size_t depth = 0) const = 0;
    // A new, empty order of the same kind (owned by the caller).
    virtual std::unique_ptr<StateOrder> clone() const = 0;
    // For elements pushed in increasing order of key: the place of the element with element's
    // key (which holds element when it is there); null when there is none or the order cannot
    // tell cheaply. Where the keys of the elements pushed follow one another, element lies as
    // many places from the oldest as its key is above the oldest's, and is found there without
    // a search. The caller may overwrite the place with a value of the same key.
    virtual T* locate(const T& element, uint32_t (*key)(const T&))
    {
        (void)element;
        (void)key;
        return nullptr;
    }

protected:
    // locate over size elements at(0) .. at(size - 1), the oldest first.
    template <typename At>
    static T* search(const T& element, uint32_t (*key)(const T&), size_t size, At at)
    {
        if (size == 0) {
            return nullptr;
        }
        const uint32_t wanted = key(element);
        const uint32_t oldest = key(at(0));
        if (wanted < oldest) {
            return nullptr;  // older than every element: popped already
        }
        if (wanted - oldest < size && key(at(wanted - oldest)) == wanted) {
            return &at(wanted - oldest);
        }
        size_t low = 0;
        size_t high = size;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (key(at(middle)) < wanted) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low < size && key(at(low)) == wanted ? &at(low) : nullptr;
    }
};

// A ring buffer doubled when full.
template <typename T>
class QueueOrder : public StateOrder<T>
{
public:
    void push(const SymbolicState*, T element) override
    {
        if (count == ring.size()) grow();
        ring[(head + count) & (ring.size() - 1)] = std::move(element);
        ++count;
    }

    bool pop(T& out) override
    {
        if (count == 0) return false;
        out = std::move(ring[head]);
        head = (head + 1) & (ring.size() - 1);
        --count;
        return true;
    }

    uint64_t size() const override { return count; }
    const T* peek(size_t depth = 0) const override
    {
        return depth < count ? &ring[(head + depth) & (ring.size() - 1)] : nullptr;
    }
    std::unique_ptr<StateOrder<T>> clone() const override { return std::make_unique<QueueOrder>(); }
    T* locate(const T& element, uint32_t (*key)(const T&)) override
    {
        return this->search(element, key, count,
                            [this](size_t i) -> T& { return ring[(head + i) & (ring.size() - 1)]; });
    }

private:
    void grow()
    {
        base::LargeArray<T> larger(ring.size() == 0 ? 64 : 2 * ring.size());
        for (size_t i = 0; i < count; ++i) larger[i] = std::move(ring[(head + i) & (ring.size() - 1)]);
        ring = std::move(larger);
        head = 0;
    }

    // Size 0 or a power of two; a large one comes with its pages present (a queue of a
    // large search is written all over).
    base::LargeArray<T> ring;
    size_t head = 0;
    size_t count = 0;
};

template <typename T>
class StackOrder : public StateOrder<T>
{
public:
    void push(const SymbolicState*, T element) override { stack.push_back(std::move(element)); }

    bool pop(T& out) override
    {
        if (stack.empty()) return false;
        out = std::move(stack.back());
        stack.pop_back();
        return true;
    }

    uint64_t size() const override { return stack.size(); }
    const T* peek(size_t depth = 0) const override
    {
        return depth < stack.size() ? &stack[stack.size() - 1 - depth] : nullptr;
    }
    std::unique_ptr<StateOrder<T>> clone() const override { return std::make_unique<StackOrder>(); }
    T* locate(const T& element, uint32_t (*key)(const T&)) override
    {
        return this->search(element, key, stack.size(), [this](size_t i) -> T& { return stack[i]; });
    }

private:
    std::vector<T> stack;
};

// Buckets by priority, each a stack (the newest of equal priority first). A bucket leaves
// the map when it empties.
template <typename T>
class PriorityOrder : public StateOrder<T>
{
public:
    // "verifier:PRIORITYFUNCTION" (the function pointer itself) sets the priority function;
    // other keys are ignored.
    void setProperty(const char* key, const void* value) override
    {
        pipeline::receive(pipeline::key::PRIORITYFUNCTION, key, value, priorityFunction);
    }

    // The priority function must be set.
    void push(const SymbolicState* state, T element) override
    {
        assert(priorityFunction != nullptr);
        buckets[priorityFunction(*state)].push_back(std::move(element));
        ++count;
    }

    bool pop(T& out) override
    {
        if (buckets.empty()) return false;
        auto first = buckets.begin();
        out = std::move(first->second.back());
        first->second.pop_back();
        if (first->second.empty()) buckets.erase(first);
        --count;
        return true;
    }

    uint64_t size() const override { return count; }
    // Within the first priority only.
    const T* peek(size_t depth = 0) const override
    {
        if (buckets.empty()) return nullptr;
        const std::vector<T>& first = buckets.begin()->second;
        return depth < first.size() ? &first[first.size() - 1 - depth] : nullptr;
    }
    std::unique_ptr<StateOrder<T>> clone() const override { return std::make_unique<PriorityOrder>(); }
    bool hasPriorityFunction() const { return priorityFunction != nullptr; }

private:
    std::map<int32_t, std::vector<T>> buckets;
    uint64_t count = 0;
    pipeline::CostFunction priorityFunction = nullptr;
};

// The order of a "verifier:STATE_ORDER" code; null for a value outside the codes.
template <typename T>
std::unique_ptr<StateOrder<T>> createStateOrder(pipeline::StateOrderCode code)
{
    switch (code) {
    case pipeline::StateOrderCode::QUEUE: return std::make_unique<QueueOrder<T>>();
    case pipeline::StateOrderCode::STACK: return std::make_unique<StackOrder<T>>();
    case pipeline::StateOrderCode::PRIORITY: return std::make_unique<PriorityOrder<T>>();
    }
    return nullptr;
}

}  // namespace storage
