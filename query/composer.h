// `Composer`: the observer composition of a scenario query. It readies the parsed model for
// an observer of the chart (translator.h), builds the observer automaton and its process, and
// instruments the model's processes so that the observer sees every monitored message.
#pragma once

#include <memory>

#include "query/translator.h"

class Composer : public Translator {
public:
    Composer(QORL::Document& document, Compiler* compiler, QORL::instance_t* scenario, std::shared_ptr<System> system);
    ~Composer() override;

    /// Prepares the scenario, builds the observer template from the chart (cut locations,
    /// ignore loops, cold exits, prechart resets, invariant restarts, "Err") and declares the
    /// observer instance, named in the document's observerName; it is not yet a process.
    void buildObserver();
    /// Every edge of a model process that emits or receives on a channel of the chart's
    /// messages stores its process number in src (emission) or dst (reception); edges on the
    /// observer's copy channels are left alone.
    void recordMessageEndpoints();
};
