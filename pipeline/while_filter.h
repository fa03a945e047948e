// While: the fork that offers one item to several sinks in turn, stopping at the first that
// rejects it. The liveness search uses it to hand each new state to the passed list, the
// detectors and the expansion of its transitions, in that order.
#pragma once

#include "pipeline/stage.h"

#include <vector>

namespace pipeline {

template <typename T>
class While : public Filter<T, T>
{
public:
    // Appends the sink; sinks are not owned and get no init, finish or properties from here.
    void connect(Sink<T>* sink) override { sinks.push_back(sink); }
    // Forgets every sink.
    void disconnectAll() { sinks.clear(); }

    // Offers the item to each sink in connection order; false at the first rejection (the
    // later sinks are not called), true when all accepted or there are none.
    bool put(T* item) override
    {
        for (Sink<T>* sink : sinks) {
            if (!sink->put(item)) return false;
        }
        return true;
    }

private:
    std::vector<Sink<T>*> sinks;
};

}  // namespace pipeline
