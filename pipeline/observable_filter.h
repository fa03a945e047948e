// A pass-through stage with an observer that may veto an item before it goes on and may
// change the downstream answer after (the sorting stages observe the reachability root).
#pragma once

#include "pipeline/stage.h"

namespace pipeline {

template <typename T>
class ObservableFilter : public AbstractFilter<T, T>
{
public:
    class Observer
    {
    public:
        virtual ~Observer() = default;
        // False stops the item here; it is not passed on.
        virtual bool beforePut(T* item)
        {
            (void)item;
            return true;
        }
        // Called with the downstream answer only.
        virtual bool afterPut(bool result) { return result; }
    };

    // The observer is not owned; null removes it.
    void setObserver(Observer* o) { observer = o; }

    bool put(T* item) override
    {
        if (observer == nullptr) return this->next->put(item);
        if (!observer->beforePut(item)) return false;
        return observer->afterPut(this->next->put(item));
    }

private:
    Observer* observer = nullptr;
};

}  // namespace pipeline
