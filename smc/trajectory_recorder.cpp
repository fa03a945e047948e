// The bound-independent part of the trajectory recorder: observer tables, the recordings,
// spawned instances, the sampling and tail logs.
#include "smc/trajectory_recorder.h"

#include "base/float_step.h"
#include "model/concrete_eval_context.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/read_write_visitor.h"
#include "model/system.h"
#include "smc/memory_region_visitor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace {

// Marks a pending point that has no value in the current run; endRun sets it and skips such points
// when it commits.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A list of series indices holding [0, n - 1].
void fillAll(IndexRanges& list, size_t n)
{
    // An empty job leaves the list empty; without the test, n - 1 would wrap around and yield the
    // range [0, -1].
    list.clear();
    if (n > 0) {
        addRange(list, {0, static_cast<int32_t>(n - 1)});
    }
}

void uniteInPlace(IndexRanges& target, const IndexRanges& source)
{
    // Range by range: uniting whole lists would build a new vector.
    for (const IndexRange& r : source) {
        addRange(target, r);
    }
}

}  // namespace

// Sorts the job's series by what can change them. A series that reads clocks goes to clockSeries
// and counts as continuous; the others are entered in the observer tables under each cell or
// process they read, which is where dirtySeries looks them up. In a model with templates every
// series counts as continuous and the tables stay empty.
TrajectoryRecording::TrajectoryRecording(const System& system, std::shared_ptr<SimulationJob> job,
                                         std::ostream& sampling, std::ostream& tail, double resolution,
                                         double samplingStep)
    : job(std::move(job)),
      resolution(resolution),
      samplingLog(&sampling),
      tailLog(&tail),
      samplingStep(samplingStep),
      system(&system),
      spawns(!system.dynamicParts().templates.empty())
{
    std::vector<ObservedSeries>& series = this->job->series;
    const size_t n = series.size();
    pending.assign(n, PendingPoint{});
    continuous.assign(n, 0);
    crossing.assign(n, false);
    previousValues.assign(n, 0.0);
    // A nonzero number of accepted runs takes precedence over the run count: 5 accepted of 100
    // runs gives 5 trajectories. A negative number becomes 0, so that openRunSlot throws on the
    // first run instead of seeing a huge unsigned count.
    const int64_t wanted = this->job->acceptedRuns != 0 ? this->job->acceptedRuns : this->job->runCount;
    trajectoryCount = static_cast<uint64_t>(std::max<int64_t>(wanted, 0));
    if (!spawns) {
        clockObservers.resize(system.layout().clocks.size() + system.layout().hybridClocks.size());
        intObservers.resize(system.layout().intSlots);
        doubleObservers.resize(system.layout().doubleSlots);
        locationObservers.resize(system.layout().processes.size());
    }
    for (size_t k = 0; k < n; ++k) {
        ObservedSeries& s = series[k];
        // Old trajectories and the process slot are reset. Slot -1 means that the series is bound
        // to no process, which is how bindSeries and addInstances recognise a foreach series.
        s.runs.clear();
        s.processSlot = -1;
        MemoryRegionVisitor regions;
        const ObservedReads reads = regions.mapExpression(system, *s.expression);
        const auto index = static_cast<int32_t>(k);
        if (reads.readsClocks || spawns) {
            clockSeries.push_back(index);
            continuous[k] = 1;
            continue;
        }
        addObservers(clockObservers, regions.clocks, index);
        addObservers(doubleObservers, regions.doubleCells, index);
        addObservers(intObservers, regions.intCells, index);
        addObservers(locationObservers, reads.locationProcesses, index);
        // The metas are kept in a lookup by number instead of a table, so only those that some
        // series reads have an entry.
        regions.systemMetas.forEach([&](int32_t meta) {
            addRange(systemMetaObservers[static_cast<uint32_t>(meta)], {index, index});
        });
    }
}

// Turns "series k reads these keys" around into "this key is read by series k": keys 2 and 5 with
// k = 1 add [1, 1] to table[2] and table[5].
void TrajectoryRecording::addObservers(std::vector<IndexRanges>& table, const IndexRanges& keys, int32_t k)
{
    keys.forEach([&](int32_t key) {
        // Cells past the table belong to spawned processes, which this model has none of.
        if (key >= 0 && static_cast<size_t>(key) < table.size()) {
            addRange(table[static_cast<size_t>(key)], {k, k});
        }
    });
}

// Must run before anything is recorded in a run, since the recording methods index runs[runIndex]
// directly. A rejected run does not advance runIndex, so the next run finds its slot already
// there, emptied by endRun.
void TrajectoryRecording::openRunSlot()
{
    if (runIndex >= trajectoryCount) {
        throw std::logic_error("No trajectory left to record another run of the simulation");
    }
    for (ObservedSeries& s : job->series) {
        if (s.runs.size() <= runIndex) {
            s.runs.resize(runIndex + 1);
            // Runs of one query are much alike: room for as many points as the run before
            // keeps the points from growing their storage step by step.
            if (runIndex > 0) {
                s.runs[runIndex].points.reserve(s.runs[runIndex - 1].points.size());
            }
        }
    }
}

// Adds the points of the current run to those endRun has counted for accepted runs. endRun
// advances runIndex right after counting, so no run is counted twice. The limit itself is already
// too many: with pointLimit 100, 100 points return false and set cut.
bool TrajectoryRecording::roomForPoints()
{
    uint64_t points = keptPoints;
    for (const ObservedSeries& s : job->series) {
        // Between an accepted run and the next openRunSlot the slot does not exist yet.
        if (runIndex < s.runs.size()) {
            points += s.runs[runIndex].points.size();
        }
    }
    if (points < pointLimit) {
        return true;
    }
    cut = true;
    return false;
}

// Refilled on each call because addInstances can append series during a run.
const IndexRanges& TrajectoryRecording::allSeries()
{
    fillAll(all, job->series.size());
    return all;
}

// Prepares series k for evaluation and returns false if it has no value to record. Instance series
// share one expression object with their foreach series, so the slot has to be set again before
// each evaluation; otherwise a series would read the process bound last.
bool TrajectoryRecording::bindSeries(size_t k, bool checkLive)
{
    assert(k < job->series.size() && k < pending.size() && "a series of the job, with its pending point");
    ObservedSeries& s = job->series[k];
    Expression& expression = *s.expression;
    if (!expression.isIterator()) {
        return true;
    }
    // The foreach series itself is never evaluated, only the instances made from it.
    if (s.processSlot < 0) {
        return false;
    }
    // Only recordSeries asks for this check, as it has just had addInstances refresh
    // liveInstances. Retirement is remembered in the series, so the callers that pass false skip
    // it too. A process appearing in the slot later gets a new series from addInstances.
    if (checkLive && !liveInstances.contains(s.processSlot)) {
        s.retired = true;
    }
    if (s.retired) {
        return false;
    }
    expression.setVal(s.processSlot);
    return true;
}

// Evaluates with every clock running at rate 1. The rate vector only grows, so it is reused from
// one call to the next.
ObservedValue TrajectoryRecording::valueOf(ConcreteState& state, Expression& expression)
{
    const size_t clocks = state.getClockValuesConst().second;
    if (unitRates.size() < clocks) {
        unitRates.resize(clocks, 1.0);
    }
    DynamicEvalContext context(&state, &unitRates);
    return evaluateObserved(expression, context);
}

void TrajectoryRecording::recordSeries(ConcreteState& state, double x, const IndexRanges& list)
{
    // New instances come first: this brings liveInstances up to date for bindSeries and records
    // the first point of each new series, which list does not contain.
    if (spawns) {
        addInstances(state, x, list);
    }
    list.forEach([&](int32_t index) {
        const auto k = static_cast<size_t>(index);
        if (!bindSeries(k, spawns)) {
            return;
        }
        ObservedSeries& s = job->series[k];
        const double v = valueOf(state, *s.expression).value;
        PendingPoint& p = pending[k];
        assert(runIndex < s.runs.size() && "openRunSlot made room for the run");
        Trajectory& t = s.runs[runIndex];
        const QORL::position_t where = s.expression->position;
        bool stored = false;
        // If a series goes from 3 to 7 at x = 5, addPoint is given 3 at 5 and then 7 at 5. Without
        // the first call the curve would slope towards 7 from the previous point. A series without
        // points has no old value to carry forward.
        if (continuous[k] == 0 && !t.points.empty()) {
            // A step: the old value up to x, then the new one at x.
            p.stored = t.addPoint(p, s.name, where, x, p.y, resolution);
            stored = t.addPoint(p, s.name, where, x, v, 0.0);
        } else {
            stored = t.addPoint(p, s.name, where, x, v, resolution);
        }
        p = {stored, x, v};
    });
    // Has to follow the loop, since sample takes the new values from pending.
    sample(x);
}

// Finds the processes spawned since the last call and gives each one a series per foreach series
// over its template. It works in two passes: the first collects the pairs in created, the second
// appends the series, because growing job->series while walking it would invalidate the reference
// s.
void TrajectoryRecording::addInstances(ConcreteState& state, double x, const IndexRanges& list)
{
    seen.clear();
    created.clear();
    const size_t statics = system->layout().processes.size();
    // Dynamic processes follow the static ones: with 3 static processes, slot 4 is dynamic process
    // 1. The minimum keeps j inside both arrays.
    const size_t slots = std::min(state.locations.size(), statics + system->dynamicParts().processes.size());
    list.forEach([&](int32_t index) {
        const auto k = static_cast<size_t>(index);
        const ObservedSeries& s = job->series[k];
        if (s.processSlot != -1 || !s.expression->isIterator()) {
            return;
        }
        const int32_t iterated = s.expression->getTemplateIndex();
        for (size_t j = statics; j < slots; ++j) {
            if (state.locations[j] == nullptr ||
                system->dynamicParts().processes[j - statics]->templateKey != iterated) {
                continue;
            }
            const auto slot = static_cast<int32_t>(j);
            addRange(seen, {slot, slot});
            if (!liveInstances.contains(slot)) {
                created.emplace_back(k, slot);
            }
        }
    });
    // Replaced only after the whole pass, so that two foreach series over one template both see a
    // new slot as new.
    liveInstances = seen;
    for (const auto& [k, slot] : created) {
        // A copy of the pointer, not a reference into job->series, which the push_back below may
        // move.
        const std::shared_ptr<Expression> expression = job->series[k].expression;
        expression->setVal(slot);
        const double v = valueOf(state, *expression).value;
        ObservedSeries instance(expression->toString(), expression, false, slot);
        instance.runs.resize(runIndex + 1);
        // series, pending, continuous, crossing and previousValues are parallel, indexed by the
        // same k, and must grow together. Starting previousValues at v makes sample interpolate
        // from v to v, a flat line up to the first point.
        job->series.push_back(std::move(instance));
        pending.emplace_back();
        continuous.push_back(0);
        crossing.push_back(false);
        previousValues.push_back(v);
        const auto index = static_cast<int32_t>(job->series.size() - 1);
        ReadWriteVisitor reads(*system);
        if (reads.usesClocks(*expression)) {
            clockSeries.push_back(index);
            continuous.back() = 1;
        }
        if (std::isnan(v)) {
            std::cerr << "got nan\n";
        }
        // Checked like every later value: a NaN or infinite first value ends the query.
        ObservedSeries& added = job->series.back();
        PendingPoint& p = pending.back();
        const bool stored = added.runs[runIndex].addPoint(p, added.name, expression->position, x, v, resolution);
        p = {stored, x, v};
    }
}

void TrajectoryRecording::recordAll(ConcreteState& state, double x)
{
    const size_t n = job->series.size();
    for (size_t k = 0; k < n; ++k) {
        if (!bindSeries(k, false)) {
            continue;
        }
        ObservedSeries& s = job->series[k];
        const ObservedValue v = valueOf(state, *s.expression);
        PendingPoint& p = pending[k];
        // Only the series that cutAtCrossing marked as flipping at the end of this delay are
        // treated this way.
        if (crossing[k]) {
            // The delay ended just past a flip: the old value is written out at x first.
            p = {false, x, p.y};
        }
        // An integral value jumps, it does not slope. With (2, 3) pending and 4 at x = 5, the
        // pending point moves to (5, 3), so the change from 3 to 4 is vertical at 5.
        if (v.integral) {
            p.x = x;
        }
        const bool stored = s.runs[runIndex].addPoint(p, s.name, s.expression->position, x, v.value, resolution);
        p = {stored, x, v.value};
    }
    sample(x);
}

// Visits the clock series only; the others keep their value while time passes and are recorded as
// steps by recordSeries.
void TrajectoryRecording::recordBeforeDelay(ConcreteState& state, double x)
{
    for (const int32_t index : clockSeries) {
        const auto k = static_cast<size_t>(index);
        if (!bindSeries(k, false)) {
            continue;
        }
        ObservedSeries& s = job->series[k];
        const ObservedValue v = valueOf(state, *s.expression);
        PendingPoint& p = pending[k];
        if (firstDelay) {
            p.stored = true;
        }
        if (v.integral) {
            p.x = x;
        }
        const bool stored = s.runs[runIndex].addPoint(p, s.name, s.expression->position, x, v.value, resolution);
        p = {stored, x, v.value};
    }
    sample(x);
    // Cleared after the loop, so that every clock series gets the first-delay treatment above.
    firstDelay = false;
}

// Shortens the proposed delay to the earliest point at which some clock series flips and marks the
// series flipping there for recordAll. If none flips in time, the decision comes back unchanged.
DelayDecision TrajectoryRecording::cutAtCrossing(ConcreteState& state, const std::vector<double>* rates,
                                                 DelayDecision decision)
{
    for (const int32_t index : clockSeries) {
        const auto k = static_cast<size_t>(index);
        if (!bindSeries(k, false)) {
            continue;
        }
        DynamicEvalContext context(&state, rates != nullptr ? rates : &unitRates);
        // The value is dropped; the evaluation is run for the next delay it leaves in the context.
        evaluateObserved(*job->series[k].expression, context);
        if (!context.hasNextDelay()) {
            continue;
        }
        // Stepping up puts the end of the delay just past the flip, so that the new value already
        // holds there. With a delay of 10 and flips near 6 and then 4, the delay shrinks to 6 and
        // then to 4, and the mark for 6 is erased; in the opposite order the flip at 6 is skipped.
        const double c = base::stepUp(context.getNextDelay(), 2e-6);
        if (c > decision.delay) {
            continue;
        }
        if (c < decision.delay) {
            // An earlier flip: the delay now ends there, and only the series flipping there count.
            crossing.assign(crossing.size(), false);
            decision = {true, c};
        }
        crossing[k] = true;
    }
    return decision;
}

// Adds the series listed under key to dirty; a key outside the table has no observers and is
// ignored.
void TrajectoryRecording::markObservers(const std::vector<IndexRanges>& table, int64_t key)
{
    if (key >= 0 && static_cast<uint64_t>(key) < table.size()) {
        uniteInPlace(dirty, table[static_cast<size_t>(key)]);
    }
}

// Lists the series a transition may have changed, from the cells in the write log and the
// processes whose edges fire. If series 0 and 2 read int cell 3, writing that cell yields both.
// Series that read clocks are in no table and so are not listed here. With spawning or without a
// write log there is nothing to narrow by, and all series are returned.
const IndexRanges& TrajectoryRecording::dirtySeries(const Transition& transition)
{
    if (spawns || writeLog == nullptr) {
        return allSeries();
    }
    dirty.clear();
    const ConcreteDWLogCtx& log = *writeLog;
    log.writtenInts.forEach([&](int32_t cell) { markObservers(intObservers, cell); });
    log.writtenDoubles.forEach([&](int32_t cell) { markObservers(doubleObservers, cell); });
    log.writtenClocks.forEach([&](int32_t clock) { markObservers(clockObservers, clock); });
    if (!systemMetaObservers.empty()) {
        log.writtenSystemMetas.forEach([&](int32_t meta) {
            const auto found = systemMetaObservers.find(static_cast<uint32_t>(meta));
            if (found != systemMetaObservers.end()) {
                uniteInPlace(dirty, found->second);
            }
        });
    }
    // The edge array ends with a null pointer. Each edge may move its process to another location,
    // which the write log sets above do not cover.
    for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
        markObservers(locationObservers, (*edge)->process->number);
    }
    return dirty;
}

// Writes the values at multiples of samplingStep, interpolated linearly between the previous call
// and this one. It reads pending, so the callers update that first.
void TrajectoryRecording::sample(double x)
{
    // A step that is not positive samples nothing (a negative one would never reach x).
    if (!(samplingStep > 0) || samplingLog->fail()) {
        return;
    }
    std::ostream& log = *samplingLog;
    const size_t n = pending.size();
    const auto remember = [&] {
        previousTime = x;
        previousValues.resize(n);
        for (size_t k = 0; k < n; ++k) {
            previousValues[k] = pending[k].y;
        }
    };
    // Time 0 starts a new run: there is no earlier point to interpolate from, and the next sample
    // time goes back to one step.
    if (firstSample || x == 0) {
        remember();
        firstSample = false;
        nextSampleTime = samplingStep;
        return;
    }
    // The first line holds the remembered starting point, which the loop below never writes.
    if (!headerWritten) {
        log << previousTime;
        for (const double v : previousValues) {
            log << ' ' << v;
        }
        log << '\n';
        headerWritten = true;
    }
    // With step 1, a value of 4 at time 2 and 8 at time 4, the sample at 3 is 4 + 1 * 4 / 2 = 6
    // and the one at 4 is 8. The loop leaves nextSampleTime past x, so another call at the same x
    // writes nothing and only renews the remembered values.
    while (nextSampleTime <= x) {
        log << nextSampleTime;
        for (size_t k = 0; k < n; ++k) {
            const double before = previousValues[k];
            log << ' ' << before + (nextSampleTime - previousTime) * (pending[k].y - before) / (x - previousTime);
        }
        log << '\n';
        const double next = nextSampleTime + samplingStep;
        // A step too small to move the time any further ends the sampling.
        nextSampleTime = next > nextSampleTime ? next : std::numeric_limits<double>::infinity();
    }
    remember();
}

// Closes the run: an accepted one gets its last points and moves runIndex on, a rejected one is
// emptied and its slot reused.
void TrajectoryRecording::endRun(bool accepted)
{
    std::vector<ObservedSeries>& series = job->series;
    const size_t n = series.size();
    // Written for rejected runs as well, and before pending is reset below.
    if (!tailLog->fail()) {
        for (size_t k = 0; k < n; ++k) {
            *tailLog << ' ' << pending[k].x << ' ' << pending[k].y;
        }
        *tailLog << '\n';
    }
    for (size_t k = 0; k < n; ++k) {
        Trajectory& t = series[k].runs[runIndex];
        if (!accepted) {
            t.points.clear();
            continue;
        }
        const PendingPoint& p = pending[k];
        // A NaN pending point was not recorded in this run (a retired instance series, or the
        // foreach series itself): there is nothing to commit.
        if (std::isnan(p.y) || (series[k].expression->isIterator() && series[k].processSlot < 0)) {
            continue;
        }
        // The last point may still be only pending, because addPoint does not store every point it
        // is given; the comparison avoids storing it twice.
        if (t.points.empty() || t.points.back() != std::pair{p.x, p.y}) {
            t.points.emplace_back(p.x, p.y);
        }
        keptPoints += t.points.size();
    }
    if (accepted) {
        ++runIndex;
    }
    // NaN tells the next endRun which series recorded nothing in between.
    for (PendingPoint& p : pending) {
        p = {true, 0.0, NaN};
    }
    firstDelay = true;
}
