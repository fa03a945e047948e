// TrajectoryRecorder<Bound>: the controller of simulate queries. A BoundedRunController
// (TimeBound or StepBound, the query's filter as its goal) that records, for every observed
// series of the query's SimulationJob, one Trajectory per kept run, and writes the optional
// sampling log ("sampling.log": the series sampled at every sampling step) and tail log
// ("simulation_tail.log": the last values of every run).
//
// The abscissa of a point is the run's progress: the bound clock's value for time bounds,
// the number of transitions for step bounds. Series that read no clock are staircases,
// evaluated again after a transition only when its write log meets their memory region or it
// moved a process whose location they read (observer tables by cell, clock, process and
// system meta, built once when the model spawns no processes; with spawning, every series
// after every transition). Series that read a clock are lines through the ends of delays,
// and a delay is cut just after a clock comparison in them flips, so the flip is recorded
// as a vertical step. With spawned processes a foreach series gets one series per instance
// it sees; a series whose instance disappeared is retired.
//
// TrajectoryRecording holds everything that does not depend on the bound; the template adds
// the hooks. Run protocol: begin, the delay and transition hooks (each transition fired
// through a fresh `writeLog`), finish, then endRun with the run's acceptance.
#pragma once

#include "model/concrete_state.h"
#include "model/expression.h"
#include "model/index_ranges.h"
#include "model/transition.h"
#include "pipeline/simulation_job.h"
#include "smc/bounded_run_controller.h"
#include "smc/concrete_dw_log_ctx.h"
#include "smc/observed_value.h"
#include "smc/run_bounds.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class System;

class TrajectoryRecording
{
public:
    // The context the next transition fires through; replaced by the run loop before each
    // transition. Null: nothing is known of the writes, so every series counts as written.
    std::shared_ptr<ConcreteDWLogCtx> writeLog;
    std::shared_ptr<SimulationJob> job;
    // The abscissa window of Trajectory::addPoint: the bound divided by the resolution option.
    double resolution;
    // One per series.
    std::vector<PendingPoint> pending;
    // Ascending indices of the series that read a clock (with spawning: every series present
    // at construction, then the instance series that read a clock).
    std::vector<int32_t> clockSeries;
    // One per series: 1 for the series of clockSeries (lines), 0 for staircases.
    std::vector<uint8_t> continuous;
    // The series reading each clock, integer cell, double cell, static process location and
    // system meta variable; empty when the model spawns processes.
    std::vector<IndexRanges> clockObservers;
    std::vector<IndexRanges> intObservers;
    std::vector<IndexRanges> doubleObservers;
    std::vector<IndexRanges> locationObservers;
    std::unordered_map<uint32_t, IndexRanges> systemMetaObservers;
    // The trajectory the current run fills; counts accepted runs.
    uint64_t runIndex = 0;
    // The points of the trajectories of the runs kept so far, all series together.
    uint64_t keptPoints = 0;
    // The most points the kept runs and the current one may hold together: a run that
    // reaches it ends there (`cut`), however long its bound. Unbounded unless set.
    uint64_t pointLimit = std::numeric_limits<uint64_t>::max();
    // The current run ended at pointLimit.
    bool cut = false;
    // The process slots of the instances seen at the last recording.
    IndexRanges liveInstances;
    // The caller's streams; a failed stream is not written again.
    std::ostream* samplingLog;
    std::ostream* tailLog;
    bool firstSample = true;
    bool headerWritten = false;
    double nextSampleTime = 0.0;
    std::vector<double> previousValues;
    double previousTime = 0.0;
    // Not positive (or NaN): no sampling.
    double samplingStep;
    bool firstDelay = true;
    // One per series: a clock comparison of the series flips at the end of the current delay.
    std::vector<bool> crossing;

    TrajectoryRecording(const System& system, std::shared_ptr<SimulationJob> job, std::ostream& sampling,
                        std::ostream& tail, double resolution, double samplingStep);

    // Records the listed series at abscissa x (with spawning, first the new instances of the
    // listed foreach series), then samples. The list must hold every series when the model
    // spawns processes.
    void recordSeries(ConcreteState& state, double x, const IndexRanges& list);
    // Records every series at x (the end of a delay, the start and end of a run), then samples.
    void recordAll(ConcreteState& state, double x);
    // Writes the sampling log's lines up to x.
    void sample(double x);
    // Ends a run: its tail line, then its points committed to its trajectory (accepted, and
    // the next run fills the next one) or dropped (the next run fills the same one again).
    void endRun(bool accepted);

protected:
    // Before a delay: records the clock series at x and samples.
    void recordBeforeDelay(ConcreteState& state, double x);
    // Cuts the delay just after the first flip of a clock comparison of a clock series,
    // marking the series whose flip ends the delay.
    DelayDecision cutAtCrossing(ConcreteState& state, const std::vector<double>* rates, DelayDecision decision);
    // The series the transition may have changed (see the file comment).
    const IndexRanges& dirtySeries(const Transition& transition);
    const IndexRanges& allSeries();
    // Makes room for the trajectory of the run about to start in every series: slots grow
    // as runs arrive, never for the runs wanted all at once. std::logic_error when no
    // trajectory is left for another run.
    void openRunSlot();
    // Whether the kept runs and the current one hold fewer points than pointLimit; when
    // not, the run is cut.
    bool roomForPoints();

private:
    const System* system;
    bool spawns;
    // The most trajectories per series: the accepted runs wanted, or every run.
    uint64_t trajectoryCount;
    // Rate 1 for every clock: recordings evaluate without the run's rates.
    std::vector<double> unitRates;
    // Scratch kept from call to call.
    IndexRanges dirty;
    IndexRanges all;
    IndexRanges seen;
    std::vector<std::pair<size_t, int32_t>> created;

    // Binds the iterator of an instance series to its slot; false for a series not to be
    // recorded: a foreach series itself (no slot) or a retired one, or, when checkLive,
    // one whose instance is no longer live (which retires it).
    bool bindSeries(size_t k, bool checkLive);
    ObservedValue valueOf(ConcreteState& state, Expression& expression);
    // With spawning: new series for the instances of the listed foreach series.
    void addInstances(ConcreteState& state, double x, const IndexRanges& list);
    void addObservers(std::vector<IndexRanges>& table, const IndexRanges& keys, int32_t k);
    void markObservers(const std::vector<IndexRanges>& table, int64_t key);
};

template <typename Bound>
class TrajectoryRecorder : public BoundedRunController<Bound>, public TrajectoryRecording
{
    using Base = BoundedRunController<Bound>;

public:
    TrajectoryRecorder(const System& system, std::shared_ptr<SimulationJob> job, std::ostream& sampling,
                       std::ostream& tail, std::shared_ptr<Expression> stopPredicate, double resolution,
                       double samplingStep, Bound bound)
        : Base(system, std::move(stopPredicate), bound),
          TrajectoryRecording(system, std::move(job), sampling, tail, resolution, samplingStep)
    {
    }

    // The run's progress: the bound clock's value, or the transitions taken.
    double abscissa(const ConcreteState& state) const
    {
        if constexpr (std::is_same_v<Bound, StepBound>) {
            return static_cast<double>(this->bound.steps);
        } else {
            return state.getClockValuesConst().first[this->bound.clock];
        }
    }

    // Records every series at the run's start; a step bound restarts its count first (and
    // answers false when it allows no step).
    bool begin(ConcreteState& state)
    {
        openRunSlot();
        bool goOn = true;
        if constexpr (std::is_same_v<Bound, StepBound>) {
            goOn = this->bound.reset();
        }
        const double x = abscissa(state);
        cut = false;
        recordSeries(state, x, allSeries());
        recordAll(state, x);
        this->satisfied = false;
        return goOn;
    }

    DelayDecision beforeDelay(ConcreteState& state, const std::vector<double>* rates, double d)
    {
        if (clockSeries.empty()) {
            return Base::beforeDelay(state, rates, d);
        }
        recordBeforeDelay(state, abscissa(state));
        return cutAtCrossing(state, rates, Base::beforeDelay(state, rates, d));
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        const bool goOn = Base::afterDelay(state, process, d);
        if (!clockSeries.empty()) {
            recordAll(state, abscissa(state));
            return roomForPoints() && goOn;
        }
        return goOn;
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        const bool goOn = Base::onTransition(state, transition);
        recordSeries(state, abscissa(state), dirtySeries(transition));
        return roomForPoints() && goOn;
    }

    void finish(ConcreteState& state)
    {
        Base::finish(state);
        const double x = abscissa(state);
        recordSeries(state, x, allSeries());
        recordAll(state, x);
    }
};
