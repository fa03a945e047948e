// Location: one location of one process instance, with its flags, compiled invariant,
// rates and cost rate, the summaries the per-process analysis computes, its own
// extrapolation bounds and simulation statistics. LocationTable owns every location of a
// system and numbers them densely (Location::id). Locations never move once added:
// states, edges and processes refer to them by raw pointer.
// The flags, the invariant (with what is read from it) and the urgent summaries are set only
// through the setters, which move the table's change count: stages that keep facts derived
// from locations (the delay stage's table of location vectors) start afresh when it moved.
#pragma once

#include "model/channel_sets.h"
#include "model/expression_analyser.h"
#include "model/extrapolation_info.h"
#include "model/plain_constraints.h"
#include "model/visitors.h"
#include "modeldoc/expression.h"
#include "modeldoc/position.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Edge;
class Expression;
class System;

class Location : public ModelElement
{
public:
    // A clock rate: clock evaluates to the clock's number.
    struct Rate
    {
        std::shared_ptr<Expression> clock;
        std::shared_ptr<Expression> rate;
    };

    uint32_t id = 0;
    // Index in the process's location list.
    int32_t number = 0;

private:
    // In the fields' order, read through committed() and urgent().
    bool committed_ = false;
    bool urgent_ = false;

public:
    // Target of a back edge of the depth-first walk from the initial location.
    bool loopEntry = false;
    std::string name;
    ExpressionAnalyser::indexrange_t outgoingSyncCodes;

private:
    // The urgent summaries, read through the accessors below: the urgent binary channels the
    // outgoing edges may use, and the outgoing edges on urgent channels.
    ChannelSets urgentChannels_;
    std::vector<std::shared_ptr<Edge>> urgentBinaryEdges_;
    std::vector<std::shared_ptr<Edge>> urgentBroadcastEdges_;

public:
    std::shared_ptr<Expression> costRate;
    std::vector<Rate> rates;
    ExpressionAnalyser::indexrange_t clockDependentRates;

private:
    // The invariant and what setInvariant reads from it, read through the accessors below.
    std::shared_ptr<Expression> invariant_;
    PlainConstraints plainInvariant_;
    bool invariantOnEntry_ = false;
    bool invariantBoundsAbove_ = true;

public:
    ExpressionAnalyser::indexrange_t invariantClocks;
    std::shared_ptr<Expression> exponentialRate;
    QORL::expression_t invariantSource;
    QORL::expression_t exponentialRateSource;
    int32_t processNumber = 0;
    ExtrapolationInfo extrapolation;
    uint64_t entryCount = 0;
    double timeSpent = 0.0;
    // Invariant, rates and non-receiving outgoing edges read only the process's own data.
    bool processLocal = true;
    QORL::position_t position;

private:
    // The change count of the table that made the location.
    uint64_t* changes;

public:
    // A location of the table whose change count is changes (LocationTable::add makes them).
    Location(uint64_t& changes, uint32_t id, int32_t processNumber, int32_t number, std::string name,
             QORL::position_t position, bool committed, bool urgent);
    Location(const Location&) = default;
    Location(Location&&) = default;
    Location& operator=(const Location&) = default;
    Location& operator=(Location&&) = default;

    void accept(ModelVisitor& visitor) override;

    bool committed() const { return committed_; }
    bool urgent() const { return urgent_; }
    // The compiled invariant (the compiler stores the constant 1 for none; null only in
    // systems built by hand).
    const std::shared_ptr<Expression>& invariant() const { return invariant_; }
    // The invariant read once as raw constraints, where it is plain.
    const PlainConstraints& plainInvariant() const { return plainInvariant_; }
    // The invariant may exclude a valuation from which a delay leads into it (a lower bound
    // of a clock, a clock difference, a form not read here): it must hold on entry, before
    // time passes, and not only after the delay. Upper bounds and conditions without
    // clocks hold before a delay wherever they hold after it.
    bool invariantOnEntry() const { return invariantOnEntry_; }
    // Every constraint of the invariant is a fixed upper bound on a clock (none for no
    // invariant): the delay of a state can take it together with the others in one pass
    // (DelayFilter).
    bool invariantBoundsAbove() const { return invariantBoundsAbove_; }

    void setInvariant(std::shared_ptr<Expression> compiled, QORL::expression_t source);
    // The invariant evaluated from now on, not applied from its raw constraints (for tests
    // that compare the two ways).
    void dropPlainInvariant();
    /// The invariant's text as the model states it: without the literal 1 that the type
    /// checker's rewrite puts at the head of the conjunction.
    std::string writtenInvariant() const;
    void setExponentialRate(std::shared_ptr<Expression> compiled, QORL::expression_t source);
    void setCostRate(std::shared_ptr<Expression> rate) { costRate = std::move(rate); }
    void addRate(std::shared_ptr<Expression> clock, std::shared_ptr<Expression> rate);
    void setCommitted(bool value);
    void setUrgent(bool value);
    void setLoopEntry(bool value) { loopEntry = value; }
    // The urgent summaries: channel sets of the urgent binary channels, and the outgoing edges
    // that synchronise on an urgent binary channel or send on an urgent broadcast one.
    const ChannelSets& urgentChannels() const { return urgentChannels_; }
    const std::vector<std::shared_ptr<Edge>>& urgentBinaryEdges() const { return urgentBinaryEdges_; }
    const std::vector<std::shared_ptr<Edge>>& urgentBroadcastEdges() const { return urgentBroadcastEdges_; }
    // Empty channel sets sized for the system's channels: the urgent summaries are filled
    // anew. This and the setters below are changes of the location.
    void initChannelSets(const System& system);
    // Position is the channel's position in the system's channel library.
    void addUrgentReceive(int32_t position);
    void addUrgentSend(int32_t position);
    void addUrgentBinaryEdge(std::shared_ptr<Edge> edge);
    void addUrgentBroadcastEdge(std::shared_ptr<Edge> edge);

    // "{ " invariant "; " exponential rate "}" and a new line.
    std::ostream& print(std::ostream& os) const;
};

class LocationTable
{
public:
    LocationTable();
    LocationTable(const LocationTable&) = delete;
    LocationTable& operator=(const LocationTable&) = delete;
    ~LocationTable();

    // The most locations a system may hold.
    static constexpr uint64_t maximalSize = 16777216;

    // Room for count locations in place and ten times as many on the heap; LogicError above
    // maximalSize locations, leaving the table unchanged.
    void reserve(uint64_t count);
    // Creates a location and returns it. In-place locations must all come before the first
    // heap location; adding one beyond the reservation would move the others and raises Bug.
    Location* add(int32_t processNumber, int32_t number, std::string name, const QORL::position_t* position,
                  bool committed, bool urgent, bool onHeap);
    // The upper bound is checked by assert only (debug builds).
    Location* get(uint32_t id);
    const Location* get(uint32_t id) const;
    // Number of locations in the table.
    size_t size() const { return inPlace.size() + onHeap.size(); }
    // The locations made in place (those of the static processes), ids 0 to their count - 1,
    // each process's locations side by side.
    std::span<Location> inPlaceLocations() { return inPlace; }
    std::span<const Location> inPlaceLocations() const { return inPlace; }
    // How many in-place locations fit before add raises Bug.
    size_t inPlaceRoom() const { return inPlace.capacity(); }

    // Counts what a table of facts derived from locations must see: a location made, its
    // invariant or committed or urgent flag set, its urgent summaries begun anew or added to.
    // A table of such facts keyed by the locations' addresses starts afresh once the count
    // moved; the count is the table's own (another table may show the same), so such a table
    // keeps the system whose locations it holds alive (LocationVectorTable::adopt).
    uint64_t changes() const { return changeCount; }

private:
    // Locations of the static processes, reserved once so that they never move.
    std::vector<Location> inPlace;
    // Locations added later (dynamic process instances), each allocated on its own.
    std::vector<Location*> onHeap;
    uint64_t changeCount = 0;
};
