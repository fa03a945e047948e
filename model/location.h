// Location: one location of one process instance, with its flags, compiled invariant,
// rates and cost rate, the summaries the per-process analysis computes, its own
// extrapolation bounds and simulation statistics. LocationTable owns every location of a
// system and numbers them densely (Location::id). Locations never move once added:
// states, edges and processes refer to them by raw pointer.
#pragma once

#include "model/channel_sets.h"
#include "model/expression_analyser.h"
#include "model/extrapolation_info.h"
#include "model/plain_constraints.h"
#include "model/visitors.h"
#include "modeldoc/expression.h"
#include "modeldoc/position.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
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

    // Counts what tables of facts derived from locations must see: a location made, or its
    // invariant or committed or urgent flag set. Such a table (by the locations' addresses)
    // starts afresh once the count moved.
    static inline std::atomic<uint64_t> changes{0};

    uint32_t id = 0;
    // Index in the process's location list.
    int32_t number = 0;
    bool committed = false;
    bool urgent = false;
    // Target of a back edge of the depth-first walk from the initial location.
    bool loopEntry = false;
    std::string name;
    ExpressionAnalyser::indexrange_t outgoingSyncCodes;
    ChannelSets urgentChannels;
    std::vector<std::shared_ptr<Edge>> urgentBinaryEdges;
    std::vector<std::shared_ptr<Edge>> urgentBroadcastEdges;
    std::shared_ptr<Expression> costRate;
    std::vector<Rate> rates;
    ExpressionAnalyser::indexrange_t clockDependentRates;
    std::shared_ptr<Expression> invariant;
    // The invariant read once as raw constraints, where it is plain.
    PlainConstraints plainInvariant;
    // The invariant may exclude a valuation from which a delay leads into it (a lower bound
    // of a clock, a clock difference, a form not read here): it must hold on entry, before
    // time passes, and not only after the delay. Upper bounds and conditions without
    // clocks hold before a delay wherever they hold after it.
    bool invariantOnEntry = false;
    // Every constraint of the invariant is a fixed upper bound on a clock (none for no
    // invariant): the delay of a state can take it together with the others in one pass
    // (DelayFilter).
    bool invariantBoundsAbove = true;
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

    Location(uint32_t id, int32_t processNumber, int32_t number, std::string name, QORL::position_t position,
             bool committed, bool urgent);
    Location(const Location&) = default;
    Location(Location&&) = default;
    Location& operator=(const Location&) = default;
    Location& operator=(Location&&) = default;

    void accept(ModelVisitor& visitor) override;

    void setInvariant(std::shared_ptr<Expression> compiled, QORL::expression_t source);
    /// The invariant's text as the model states it: without the literal 1 that the type
    /// checker's rewrite puts at the head of the conjunction.
    std::string writtenInvariant() const;
    void setExponentialRate(std::shared_ptr<Expression> compiled, QORL::expression_t source);
    void setCostRate(std::shared_ptr<Expression> rate) { costRate = std::move(rate); }
    void addRate(std::shared_ptr<Expression> clock, std::shared_ptr<Expression> rate);
    void setUrgent(bool value)
    {
        urgent = value;
        changes.fetch_add(1, std::memory_order_relaxed);
    }
    void setLoopEntry(bool value) { loopEntry = value; }
    // Empty channel sets sized for the system's channels.
    void initChannelSets(const System& system);
    void addUrgentBinaryEdge(std::shared_ptr<Edge> edge) { urgentBinaryEdges.push_back(std::move(edge)); }
    void addUrgentBroadcastEdge(std::shared_ptr<Edge> edge) { urgentBroadcastEdges.push_back(std::move(edge)); }

    // "{ " invariant "; " exponential rate "}" and a new line.
    std::ostream& print(std::ostream& os) const;
};

class LocationTable
{
public:
    // Locations of the static processes, reserved once so that they never move.
    std::vector<Location> inPlace;
    // Locations added later (dynamic process instances), each allocated on its own.
    std::vector<Location*> onHeap;
    uint64_t heapReserve = 0;

    LocationTable() = default;
    LocationTable(const LocationTable&) = delete;
    LocationTable& operator=(const LocationTable&) = delete;
    ~LocationTable();

    // The most locations a system may hold.
    static constexpr uint64_t maximalSize = 16777216;

    // LogicError above maximalSize locations, leaving the table unchanged.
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
};
