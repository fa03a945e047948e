// The store of a symbolic search as the pipeline sees it. A passed/waiting list is a sink of
// successors (it stores what is new and passes that on to its own downstream sink) and a
// source of references to waiting states (the search restores each one and expands it).
// The lists themselves live in storage/; the stages that drive them (the reachability and
// expansion filters) know only these interfaces.
#pragma once

#include "pipeline/element_list.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

#include <cstdint>
#include <memory>

class DiscreteState;
class SymbolicState;

namespace pipeline {

// A handle to one stored state, handed out by take or by an enumeration. Valid until the
// next take on the same source; release it before that take.
class SymbolicStateReference
{
public:
    virtual ~SymbolicStateReference() = default;
    // Rebuilds the referenced state into target (discrete part, zone, trace index, store
    // mark).
    virtual void restore(SymbolicState& target) = 0;
    // Ends the use of the reference: with discard the stored entry is deleted, otherwise it
    // stays as a passed entry.
    virtual void release(bool discard) = 0;
};

class PassedWaitingList : public Generator<Successor>, public Buffer<Successor, SymbolicStateReference*>
{
public:
    // Every stored state, passed and waiting, in the store's order; owned by the caller, who
    // must not keep it past the list. Null when the list cannot enumerate.
    virtual std::unique_ptr<Source<SymbolicStateReference*>> enumerate() = 0;
    // Forgets every stored state and any cost bound.
    virtual void clear() = 0;
    virtual uint64_t storedCount() { return 0; }
    // Refinement of an approximating list; the others ignore it.
    virtual void insertState(SymbolicState* state) { (void)state; }
    virtual void removeState(SymbolicState* state) { (void)state; }

    void connect(Sink<Successor>* sink) override { next = sink; }

protected:
    Sink<Successor>* next = nullptr;  // not owned
};

// A store a successor's discrete part is announced to as soon as it is known, before the
// successor's zone is made: it starts loading what the check of that state against the store
// will read, and answers its hashes of the part, which the successor keeps
// (Successor::discreteHashes) while the part stays. It changes nothing.
class StatePrefetch
{
public:
    virtual ~StatePrefetch() = default;
    virtual DiscreteHashes prefetch(const DiscreteState& state) const = 0;
};

// A list made of owned elements (its waiting orders): properties, init and finish reach
// every element, newest first.
class CompoundPassedWaitingList : public PassedWaitingList
{
public:
    ~CompoundPassedWaitingList() override { deleteElements(elements); }
    void setProperty(const char* key, const void* value) override { forwardSetProperty(elements, key, value); }
    void init() override { forwardInit(elements); }
    void finish() override { forwardFinish(elements); }

protected:
    ElementList elements;
};

}  // namespace pipeline
