// AbstractJob: one query as it runs. It carries the query record, the compiled expressions,
// the numbers and traces of the result, the telemetry of the search and the progress hook
// through which a long search reports to the client and learns that it must stop. The
// engine session derives its job from it; the model checker and the statistical and game
// engines read and fill it. Always owned by a shared pointer (stages keep counted references).
//
// The concrete witness run belongs to concrete/, which is higher: the job holds it through a
// pointer whose deleter concrete/ supplies.
#pragma once

#include "base/frequency_data.h"
#include "base/memory_info.h"
#include "base/process_stats.h"
#include "base/sample_store.h"
#include "base/statistics.h"
#include "modeldoc/expression.h"
#include "pipeline/simulation_job.h"
#include "pipeline/telemetry.h"
#include "pipeline/trace.h"
#include "query/property_type.h"
#include "query/query.h"
#include "query/verdict.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ConcreteTrace;
class Expression;
class ExpressionVisitor;
class SymbolicState;

// A concrete run with the deleter of the subsystem that made it.
using ConcreteTracePtr = std::unique_ptr<ConcreteTrace, void (*)(ConcreteTrace*)>;

// Observed values of the statistical engines under a label (the comparison plot's data):
// value k belongs to the point k * step + start.
struct StatisticalData
{
    std::string label = "values";
    std::vector<double> values;
    double start = 0;
    double end = 0;
    double step = 0;
    // The comparison points; 0 when there is no comparison.
    uint64_t count = 0;
};

// What bounds the runs of a statistical query: global time, the number of transitions, or a
// clock the query names (its compiled expression is the job's last compiled one).
enum class RunBound : int32_t { TIME = 0, STEPS = 1, CLOCK = 2 };

class AbstractJob : public std::enable_shared_from_this<AbstractJob>
{
public:
    // Runs that satisfied the property, and runs made.
    int64_t runCounts[2] = {0, 0};
    // The per-run values of an expectation, in bounded memory.
    SampleStore samples;
    ConfidenceInterval estimate;  // 0, 1, 0.5, 0.05
    double probabilityBound = -1.0;
    RunBound boundKind = RunBound::TIME;
    RunBound boundKind2 = RunBound::TIME;
    int32_t boundValue = 0;
    int32_t runs = 0;
    int32_t maximize = 0;
    // The histogram of a statistical query; empty until its checker builds it.
    FrequencyData frequencyData;
    StatisticalData comparisonData;
    int32_t boundValue2 = 0;
    int32_t pathQuantifiers[2] = {0, 0};
    std::shared_ptr<SimulationJob> simulation = std::make_shared<SimulationJob>();
    std::shared_ptr<pipeline::Trace> trace;
    std::shared_ptr<pipeline::Trace> loopTrace;
    ConcreteTracePtr concreteTrace{nullptr, nullptr};
    // Set by the session for a check from a given state; owned: back to its pool with the job.
    SymbolicState* startState = nullptr;
    Query query;
    // Waiting, running, then the run's conclusion; never INTERRUPTED, which is the session's.
    Verdict status = Verdict::WAITING;
    std::shared_ptr<pipeline::DefaultTelemetryCollector> telemetry =
        std::make_shared<pipeline::DefaultTelemetryCollector>();
    std::vector<std::pair<QORL::expression_t, std::shared_ptr<Expression>>> compiled;
    bool interrupted = false;  // the client interrupted the job
    // A statistical test (a probability against a bound, or two compared) stopped before its
    // decision: its verdict answers nothing, and no confidence was reached.
    bool undecided = false;
    // The host's memory and the process's peak figures, sampled for each progress report.
    base::MemoryInfo memoryInfo;
    base::ProcessStats processStats;

    explicit AbstractJob(Query&& query);
    AbstractJob(const AbstractJob&) = delete;
    AbstractJob& operator=(const AbstractJob&) = delete;
    virtual ~AbstractJob();

    // Forgets the cached "Load" entry; called between queries, before providers change.
    virtual void resetLoadProbe() = 0;
    virtual void setStatus(Verdict s);
    // One step of a search: counts, reports at intervals, may ask the search to stop.
    virtual void progress() = 0;
    // The same for a step of work whose steps differ widely in cost (a game's keys, the nodes
    // of a pass over its graph), where a count of steps cannot tell when the next report is
    // due: a job that reads the time only every so many steps reads it now.
    virtual void progressNow() { progress(); }
    // Ends the job with an error text.
    virtual void fail(const std::string& text) = 0;

    // The query's property type answers these (query/property_type.h).
    bool isStatistical() const { return query::isStatistical(query.type); }
    bool isGame() const { return query::isGame(query.type); }
    bool isSafetyOrReachability() const { return query::isSafetyOrReachability(query.type); }

    void addCompiled(const QORL::expression_t& formula, std::shared_ptr<Expression> expression);
    // Empties the compiled pairs and the simulation's series.
    void clearCompiled();
    std::size_t compiledCount() const { return compiled.size(); }
    QORL::expression_t getFormula(std::size_t i) const { return compiled.at(i).first; }
    // The compiled expression of pair i; a new constant true when i is out of range.
    std::shared_ptr<Expression> getCompiled(std::size_t i) const;
    // The compiled expression of the last pair; there must be one.
    std::shared_ptr<Expression>& lastCompiled() { return compiled.back().second; }
    void setFormula(QORL::expression_t&& formula) { query.formula = std::move(formula); }
    // Every compiled expression accepts the visitor (list items have none).
    void visitCompiled(ExpressionVisitor& visitor);
    void setTraces(std::shared_ptr<pipeline::Trace> prefix, std::shared_ptr<pipeline::Trace> loop);
    // Exchanges the job's concrete run with the caller's.
    void swapTrace(ConcreteTracePtr& other) { concreteTrace.swap(other); }
};
