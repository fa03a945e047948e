// A filter made of inner stages. The derived class creates its elements in its constructor
// (usually by name from the registry) and adds each once; its `init` wires the chain, the
// last inner element to the compound's own `next`, and then calls `CompoundFilter::init`.
// Every property reaches all elements, most recently added first.
#pragma once

#include "pipeline/element_list.h"
#include "pipeline/stage.h"

#include <memory>
#include <utility>

namespace pipeline {

template <typename In, typename Out>
class CompoundFilter : public AbstractFilter<In, Out>
{
public:
    ~CompoundFilter() override { deleteElements(elements); }

    void init() override { forwardInit(elements); }
    void finish() override { forwardFinish(elements); }
    void setProperty(const char* key, const void* value) override { forwardSetProperty(elements, key, value); }

protected:
    // Takes the element over and answers it for wiring; a null element is not added.
    template <typename T>
    T* add(std::unique_ptr<T> element)
    {
        T* raw = element.get();
        if (raw != nullptr) elements.push_back(std::move(element));
        return raw;
    }

    ElementList elements;
};

}  // namespace pipeline
