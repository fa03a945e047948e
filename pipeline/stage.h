// The stage classes every symbolic engine is assembled from: sinks receive items by `put`,
// generators push their results into the one sink they are connected to, filters are both,
// buffers hold items until a `take` pulls them out.
//
// `Connectable` is the one virtual base of sinks and sources, so a stage that is both has a
// single `init`/`finish`/`setProperty` and a compound can own its elements as Connectable
// pointers. Items travel by pointer; a state carried by an item belongs to the receiver once
// `put` is called. A null item carries nothing: it ends a batch or asks a stage to forget.
// Property keys are the interned strings of pipeline/keys.h, compared by pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace pipeline {

class Connectable
{
public:
    virtual ~Connectable() = default;
    // Called once after configuration and before the first item.
    virtual void init() {}
    // Called once after the last item.
    virtual void finish() {}
    // One configuration or run-time property; a key the stage does not know is ignored. May
    // arrive while a `put` of the same root is running (stop requests).
    virtual void setProperty(const char* key, const void* value)
    {
        (void)key;
        (void)value;
    }
};

template <typename T>
class Sink : public virtual Connectable
{
public:
    // True when the item was accepted; what a rejection means is up to the producer.
    virtual bool put(T* item) = 0;
};

// Wraps a callable as a sink; `put` answers the callable's result for the item.
template <typename F, typename T>
class FunctionToSinkAdapter : public Sink<T>
{
public:
    explicit FunctionToSinkAdapter(F function) : function(std::move(function)) {}
    bool put(T* item) override { return function(item); }

private:
    F function;
};

template <typename Out>
class Generator
{
public:
    virtual ~Generator() = default;
    virtual void connect(Sink<Out>* next) = 0;

    // Connects to a callable taking an Out pointer and answering bool. The generator owns
    // the adapter it makes; a previous adapter is deleted.
    template <typename F>
    void connectFunction(F function)
    {
        auto made = std::make_unique<FunctionToSinkAdapter<F, Out>>(std::move(function));
        Sink<Out>* sink = made.get();
        adapter = std::move(made);
        connect(sink);
    }

private:
    std::unique_ptr<Connectable> adapter;
};

template <typename In, typename Out>
class Filter : public Sink<In>, public Generator<Out>
{
};

// Almost every stage derives from this: `connect` stores the downstream sink.
template <typename In, typename Out>
class AbstractFilter : public Filter<In, Out>
{
public:
    void connect(Sink<Out>* sink) override { next = sink; }

protected:
    Sink<Out>* next = nullptr;  // not owned
};

template <typename T>
class Source : public virtual Connectable
{
public:
    // Moves the next item into out and answers true, or answers false (out untouched) when
    // nothing is available.
    virtual bool take(T& out) = 0;
};

template <typename In, typename Out>
class Buffer : public Sink<In>, public Source<Out>
{
public:
    virtual int64_t size() = 0;
};

}  // namespace pipeline
