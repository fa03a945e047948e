// Forwarding and deletion over a compound's elements, newest first.
#include "pipeline/element_list.h"

namespace pipeline {

void forwardInit(ElementList& list)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->init();
}

void forwardFinish(ElementList& list)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->finish();
}

void forwardSetProperty(ElementList& list, const char* key, const void* value)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->setProperty(key, value);
}

// Popping one at a time fixes the destruction order, which std::vector leaves unspecified for
// clear(): an element goes while those added before it still exist, so its destructor can still
// reach them.
void deleteElements(ElementList& list)
{
    while (!list.empty()) list.pop_back();
}

}  // namespace pipeline
