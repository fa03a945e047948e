// The elements a compound stage owns, and the four operations every owner of such a list
// shares (compound filters, compound passed/waiting lists). Operations walk the list from
// the most recently added element to the first.
#pragma once

#include "pipeline/keys.h"
#include "pipeline/stage.h"

#include <memory>
#include <vector>

namespace pipeline {

// Owns its elements; added at the back, walked from the back.
using ElementList = std::vector<std::unique_ptr<Connectable>>;

void forwardInit(ElementList& list);
void forwardFinish(ElementList& list);
void forwardSetProperty(ElementList& list, const char* key, const void* value);
// The same with a typed key: what send is to a single stage.
template <class T>
void forwardSetProperty(ElementList& list, Key<T> key, std::type_identity_t<T>* value)
{
    forwardSetProperty(list, key.name, detail::toSlot<T>(value));
}
// Deletes every element, most recently added first, and empties the list.
void deleteElements(ElementList& list);

}  // namespace pipeline
