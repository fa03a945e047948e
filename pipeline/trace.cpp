// Trace kinds and their concatenation.
#include "pipeline/trace.h"

namespace pipeline {

void MTSTrace::next()
{
    if (cursor < steps.size()) ++cursor;
}

StepData MTSTrace::current()
{
    return cursor < steps.size() ? steps[cursor] : emptyTransition();
}

// currentTrace is copied from the member, since the parameter of the same name has already been
// moved from.
ConcatTrace::ConcatTrace(std::shared_ptr<Trace> first, std::shared_ptr<Trace> second)
    : first(std::move(first)), second(std::move(second)), currentTrace(this->first)
{
}

void ConcatTrace::reset()
{
    first->reset();
    second->reset();
    currentTrace = first;
}

void ConcatTrace::next()
{
    if (currentTrace == nullptr) return;
    currentTrace->next();
    // With two steps and then one, the second call switches to second and the third leaves null.
    if (currentTrace->atEnd()) currentTrace = currentTrace == first ? second : nullptr;
}

StepData ConcatTrace::current()
{
    return currentTrace != nullptr ? currentTrace->current() : emptyTransition();
}

std::shared_ptr<Trace> concatTraces(std::shared_ptr<Trace> a, std::shared_ptr<Trace> b)
{
    // An empty second would otherwise become current and make atEnd() answer false with no step
    // left.
    if (a->size() == 0) return b;
    if (b->size() == 0) return a;
    return std::make_shared<ConcatTrace>(std::move(a), std::move(b));
}

}  // namespace pipeline
