// Query jobs: the back end of "modelCheck" and "modelCheckState". A query text is parsed by
// the session's query builder, wrapped in a job, checked by the model checker while the job
// reports progress, and packed into one of the three result records.
//
// The builder keeps every query it ever parsed, so the queries of one text are those it holds
// after parsing beyond the count before.
#include "server/query_job.h"

#include "base/exceptions.h"
#include "base/memory_info.h"
#include "checker/model_checker.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "pipeline/telemetry.h"
#include "pipeline/trace.h"
#include "pipeline/trace_replay.h"
#include "query/property_builder.h"
#include "server/error_record.h"
#include "server/progress.h"
#include "server/protocol_errors.h"
#include "server/value_list.h"
#include "zones/fed_pool.h"
#include "zones/work_watch.h"

#include <algorithm>
#include <chrono>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

const char* const one_property_at_a_time_text = "$Can_only_handle_one_property_at_a_time";
const char* const empty_query_text = "The query holds no property: write a formula such as E<> P.done";
const char* const cannot_generate_trace_text = "$Cannot_generate_trace";
const char* const interrupted_by_user_text = "Interrupted by the user";

namespace {

// At most this many ticks between two clock readings: even the dearest steps (a millisecond
// each over a large passed list) leave a second between readings, and the cheapest (tens of
// nanoseconds) pay a reading's tens of nanoseconds once in a thousand.
constexpr uint64_t largest_check_period = 1024;
// Below this many seconds between two clock readings the estimate is not trusted.
constexpr double shortest_measured_time = 1e-6;

}  // namespace

// --- the job ------------------------------------------------------------------------------

uint64_t predicted_check_period(uint64_t ticks, double interval, double seconds)
{
    const double period = static_cast<double>(ticks) * interval / seconds;
    if (!(period >= 1.0)) {
        return 1;
    }
    if (period >= static_cast<double>(largest_check_period)) {
        return largest_check_period;
    }
    return static_cast<uint64_t>(period);
}

uint64_t doubled_check_period(uint64_t period)
{
    return period >= largest_check_period / 2 ? largest_check_period : period * 2;
}

uint64_t next_check_period(uint64_t period, uint64_t ticks, double interval, double seconds)
{
    if (!(seconds >= shortest_measured_time)) {
        // Too short to measure (or not a number): read the clock less often.
        return doubled_check_period(period);
    }
    return std::min(predicted_check_period(ticks, interval, seconds), doubled_check_period(period));
}

engine_session::Job::Job(Query&& query, engine_session& session, clock_function clock)
    : AbstractJob(std::move(query)),
      startTime(clock()),
      session(&session),
      listener(session.listener),
      clock(std::move(clock))
{
}

void engine_session::Job::resetLoadProbe()
{
    loadEntry = nullptr;
}

void engine_session::Job::progress()
{
    ++steps;
    ++ticks;
    if (ticks < checkPeriod) {
        return;
    }
    const uint64_t counted = ticks;
    const double readBefore = lastReading;
    reportWhenDue();
    checkPeriod = next_check_period(checkPeriod, counted, reportInterval / readingsPerInterval, elapsed - readBefore);
}

void engine_session::Job::progressNow()
{
    ++steps;
    ++ticks;
    reportWhenDue();
}

bool engine_session::Job::reportWhenDue()
{
    const auto since_start = std::chrono::duration_cast<std::chrono::nanoseconds>(clock() - startTime);
    elapsed = static_cast<double>(since_start.count()) / 1e9;
    lastReading = elapsed;
    ticks = 0;
    sinceReport = elapsed - lastReport;
    if (!(sinceReport >= reportInterval)) {
        return false;
    }
    reportWithFigures();
    // The time the client took to answer counts towards the next interval.
    lastReport = elapsed;
    return true;
}

void engine_session::Job::fail(const std::string& text)
{
    throw protocol_error(text);
}

void engine_session::Job::reportWithFigures()
{
    base::readMemoryInfo(memoryInfo);
    processStats.updateMaximum();
    reportProgress();
}

void engine_session::Job::reportProgress()
{
    int32_t load = 0;
    if (loadEntry != nullptr) {
        if (loadEntry->provider != nullptr) {
            load = static_cast<int32_t>(loadEntry->provider->getTelemetry(loadEntry->id));
        }
    } else if (telemetry != nullptr) {
        loadEntry = telemetry->find("Load");
    }
    const progress_info info = figures_of(processStats, memoryInfo, load);

    progress_listener* current = session->listener;
    if (current == nullptr) {
        return;
    }
    if (current->on_progress(info)) {
        interrupted = true;
        ++interrupts;
        session->model_checker().stop(interrupted_by_user_text);
    }
}

// --- the session's back ends --------------------------------------------------------------

namespace {

// Long work inside one exploration step (a closure over thousands of clocks takes minutes)
// reports through the job and ends at an interrupt given while it runs: the exception
// abandons the step, and the check ends as a search that was stopped does.
class job_watch final : public dbm::work_watch
{
public:
    explicit job_watch(engine_session::Job& job) : job(job), interruptsBefore(job.interrupts) {}

    void poll() override
    {
        job.reportWhenDue();
        if (job.interrupts > interruptsBefore) {
            throw InterruptedException("%s", interrupted_by_user_text);
        }
    }

private:
    engine_session::Job& job;
    const uint64_t interruptsBefore;
};

// Bytes of free federations the zone pools may keep from one search to the next (with their
// matrices about three times as much).
constexpr size_t idle_zone_bytes_kept = size_t{1} << 20;

// After a job of a second or more, the heap's free pages go back to the system: the stores
// of a large search or game, freed when it ended or was interrupted, would otherwise stay in
// the server's resident set until later queries reuse them. Against such a job the trim is
// nothing; after a short one it is skipped.
void give_back_free_memory(const engine_session::Job& job)
{
#ifdef __GLIBC__
    if (job.elapsed >= job.reportInterval) {
        malloc_trim(0);
    }
#else
    (void)job;
#endif
}

// Gives the job's start state back to its pool when the check ends, however it ends. The
// model checker keeps its last job beyond the check, until the next query or its own end, when
// the system that owns the pool may be gone already.
class start_state_return
{
public:
    explicit start_state_return(AbstractJob& job) : job(job) {}
    ~start_state_return()
    {
        if (job.startState != nullptr) {
            job.startState->release();
            job.startState = nullptr;
        }
    }
    start_state_return(const start_state_return&) = delete;
    start_state_return& operator=(const start_state_return&) = delete;

private:
    AbstractJob& job;
};

// The error record of a document error, placed in the query text when it lies there.
error_record record_of(const QORL::error_t& error, const std::string& text)
{
    error_record record;
    write_located_message(record, error, &text);
    return record;
}

// The error of a query text that holds no property, placed over the whole text (lines and
// columns from 1; the end column is one past the last character of the last line).
error_record empty_query_record(const std::string& text)
{
    error_record record;
    record.msg = empty_query_text;
    record.ctx = text;
    record.begln = 1;
    record.begcol = 1;
    const std::size_t last_break = text.rfind('\n');
    record.endln = 1 + static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t line_start = last_break == std::string::npos ? 0 : last_break + 1;
    record.endcol = static_cast<uint32_t>(text.size() - line_start) + 1;
    return record;
}

// The job's diagnostic trace and its loop rebuilt from the system's initial state; empty when
// the replay finds no path.
std::shared_ptr<pipeline::Path> rebuilt_trace(checker::ModelChecker& checker, const AbstractJob& job,
                                              const std::shared_ptr<Expression>& goal)
{
    std::shared_ptr<pipeline::Trace> loop = job.loopTrace;
    if (loop == nullptr) {
        loop = std::make_shared<pipeline::NullTrace>();
    }
    const std::shared_ptr<pipeline::Trace> joined = pipeline::concatTraces(job.trace, loop);
    const pooled_state initial(checker.getSystem()->createInitialState());
    return checker.findSuccessor(*initial, joined, goal);
}

}  // namespace

protocol::Result engine_session::check_query(const std::string& text, pooled_state start)
{
    checker::ModelChecker& checker = model_checker();
    PropertyBuilder& builder = model->property_builder();
    const size_t before = builder.getQueries().size();
    builder.parse(text.c_str());

    QORL::Document& document = checker.getDocument();
    if (!document.errors.empty()) {
        protocol::ErrorResult failed;
        failed.error = record_of(document.errors.front(), text);
        document.errors.clear();
        document.warnings.clear();
        return failed;
    }
    const size_t after = builder.getQueries().size();
    if (after == before) {
        // Nothing to run; an "I" here would claim an interrupt that never happened.
        protocol::ErrorResult failed;
        failed.error = empty_query_record(text);
        return failed;
    }
    if (after > before + 1) {
        throw protocol_error(one_property_at_a_time_text);
    }

    const base::EngineLife::Run run = begin_run();
    auto job = std::make_shared<Job>(Query(builder.getQueries().back()), *this, clock);
    job->startState = start.release();
    const start_state_return start_state_back{*job};
    protocol::Result result;
    try {
        run_job(job, text, result);
    } catch (const CompileError& e) {
        // A fault met while the query is compiled (an index out of bounds) has a place in
        // the query text: answer it located, as a fault of the query's syntax is.
        document.addError(e.getPosition(), e.what(), "");
        protocol::ErrorResult failed;
        failed.error = record_of(document.errors.back(), text);
        document.errors.clear();
        document.warnings.clear();
        return failed;
    }
    return result;
}

void engine_session::run_job(const std::shared_ptr<Job>& job, const std::string& text, protocol::Result& result)
{
    life.expectRunning();
    checker::ModelChecker& checker = model_checker();
    if (listener != nullptr) {
        job->reportWithFigures();
    }
    // The states of the replies before, their traces' among them, went back to the system's
    // pool, which kept them all: a trace of 100,000 steps left 37 MB there, live through every
    // later search.
    if (const std::shared_ptr<System>& system = checker.getSystem(); system != nullptr) system->clearStatePool();
    // Their zones, and those of the searches before, went to the zone library's pools, which
    // keep them for the next search: after a trace of 100,000 steps, 12 MB that a search
    // needing a fresh allocator pool then found taken. Beyond a few megabytes they go back.
    if (dbm_fed_pools_idle_bytes() >= idle_zone_bytes_kept) dbm_pools_trim();
    {
        job_watch watch(*job);
        const dbm::scoped_work_watch watching(watch);
        try {
            checker.modelCheck(job);
        } catch (...) {
            checker.giveBackSearch(true);
            give_back_free_memory(*job);
            throw;
        }
    }
    // The job holds the answer: the search's memory is free for the requests after it.
    checker.giveBackSearch(false);
    give_back_free_memory(*job);
    job->resetLoadProbe();
    if (!options.silenceProgress && listener != nullptr) {
        job->reportWithFigures();
    }
    if (job->interrupted) {
        job->simulation->dropNaN();
    }
    make_result(*job, text, result);
    QORL::Document& document = checker.getDocument();
    document.warnings.clear();
    document.errors.clear();
}

void engine_session::make_result(Job& job, const std::string& text, protocol::Result& result)
{
    const std::vector<QORL::error_t>& errors = model_checker().getDocument().errors;
    if (job.status == Verdict::ERROR && !errors.empty()) {
        // The last error is the one the failing check added; earlier ones may be older.
        protocol::ErrorResult& failed = result.emplace<protocol::ErrorResult>();
        error_result(job, record_of(errors.back(), text), failed);
    } else if (job.isStatistical() || job.concreteTrace != nullptr) {
        // Randomized exploration answers a symbolic query with a concrete run, which only
        // the statistical result carries.
        result_details(job, result.emplace<protocol::SMCResult>());
    } else {
        symbolic_result(job, result.emplace<protocol::SymResult>());
    }
}

void engine_session::symbolic_result(Job& job, protocol::SymResult& result)
{
    checker::ModelChecker& checker = model_checker();
    result.status = status_code(job);
    result.message = checker.getMessage();
    result.result.clear();
    result.cyclelen = -1;
    result.trace.reset();

    const PropertyType type = job.query.type;
    if (type == PT_SUP || type == PT_INF) {
        const value_list values = format_value_list(std::string(value_list_piece(result.message)));
        result.result = values.text;
        if (values.count == 1) {
            result.message.clear();
        }
    }
    if (job.trace != nullptr) {
        const bool has_goal = query::hasGoalFormula(type);
        std::shared_ptr<pipeline::Path> trace = rebuilt_trace(checker, job, has_goal ? job.getCompiled(0) : nullptr);
        if (!trace) {
            throw protocol_error(cannot_generate_trace_text);
        }
        result.trace = std::move(trace);
        result.cyclelen = job.loopTrace != nullptr ? job.loopTrace->size() : 0;
    }
}

void engine_session::error_result(Job& job, const error_record& error, protocol::ErrorResult& result)
{
    result.error = error;
    if (job.trace != nullptr) {
        result.symbolic_trace = rebuilt_trace(model_checker(), job, nullptr);
    }
    result.concrete_trace = std::move(job.concreteTrace);
}

int32_t engine_session::status_code(const Job& job)
{
    if (job.interrupted) {
        return query::replyCode(Verdict::INTERRUPTED);
    }
    if (!query::isConclusion(job.status)) {
        throw Bug("Internal error");
    }
    return query::replyCode(job.status);
}
