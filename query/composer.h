// `Composer`: the observer composition of a scenario query. It readies the parsed model for
// an observer of the chart (translator.h), builds the observer automaton and its process, and
// instruments the model's processes so that the observer sees every monitored message.
#pragma once

#include <memory>

#include "query/translator.h"

class Composer : public Translator
{
public:
    Composer(QORL::Document& document, Compiler* compiler, QORL::instance_t* scenario, std::shared_ptr<System> system);
    ~Composer() override;

    /// Adds the observer to the document: builds it, fixes the channel suffix, splits the
    /// monitored emissions, moves the observer onto the copy channels, guards emissions from
    /// committed locations, records message endpoints, and appends the observer process at
    /// priority level 0. Throws on failure, leaving what was added.
    void compose();

    /// Prepares the scenario, builds the observer template from the chart (cut locations,
    /// ignore loops, cold exits, prechart resets, invariant restarts, "Err") and declares the
    /// observer instance, named in the document's observerName; it is not yet a process.
    void buildObserver();
    /// Every edge of a model process that emits or receives on a channel of the chart's
    /// messages stores its process number in src (emission) or dst (reception); edges on the
    /// observer's copy channels are left alone.
    void recordMessageEndpoints();

    // ---- Channel copies (channel_copies.cpp) ----
    /// Whether the name of a global channel (or one-dimensional channel array) ends with the suffix.
    bool suffixInUse() const;
    /// The first of "_o", "_o0", "_o1", ... that no global channel name ends with.
    void chooseSuffix();
    /// Moves every synchronisation of the observer onto the copy of its channel.
    void renameObserverChannels();
    /// Declares nxtCmt, raised by the observer while it takes committed steps; emissions on
    /// message channels from committed locations of the model wait while it is raised.
    void guardCommittedEmissions();

    // ---- Splitting of monitored emissions (emission_split.cpp) ----
    /// Declares mayFire and splits every emission of a model process on a message channel
    /// into the emission, into a new committed location, and a relay on the copy channel.
    /// An emission on an edge out of a branchpoint is refused (std::logic_error naming the
    /// template) before any edge is changed.
    void splitMonitoredEmissions();
};
