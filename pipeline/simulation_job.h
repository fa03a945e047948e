// SimulationJob: what a simulate query produces, shared by the job that runs the query, the
// simulate checker and its trajectory recorder (which fills the series); the query's
// compilation keeps a counted reference to it and fills the series, the run count, the
// accepted runs wanted and the filter predicate. The server turns the series into plots.
#pragma once

#include "pipeline/trajectory.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Expression;

// One observed expression of a simulate query, with one trajectory per kept run.
struct ObservedSeries
{
    std::string name;
    std::shared_ptr<Expression> expression;
    // The expression has clock type; set by the query's compilation.
    bool clock = false;
    // Index = run number.
    std::vector<Trajectory> runs;
    // The process slot of the spawned instance the series follows; -1 when none.
    int32_t processSlot = -1;
    // The followed instance has disappeared.
    bool retired = false;
    // Carried with the series for its readers outside the recorders.
    std::set<int64_t> marks;

    ObservedSeries(std::string name, std::shared_ptr<Expression> expression, bool clock = false,
                   int32_t processSlot = -1)
        : name(std::move(name)), expression(std::move(expression)), clock(clock), processSlot(processSlot)
    {
    }
};

class SimulationJob : public std::enable_shared_from_this<SimulationJob>
{
public:
    // Runs to simulate.
    int64_t runCount = 0;
    // Accepted runs wanted (a simulate query with a filter predicate); 0: every run counts.
    int64_t acceptedRuns = 0;
    std::vector<ObservedSeries> series;
    std::shared_ptr<Expression> predicate;
    bool hasPredicate = false;
    // Runs made and runs accepted by the last simulation of the query.
    int64_t runsDone = 0;
    int64_t acceptedDone = 0;

    // Removes the points whose y is NaN, then the empty trajectories, then the series left
    // without trajectories; the rest keeps its order.
    void dropNaN();
};
