// The job of one query as the engine session runs it: the model checker ticks it once per
// explored state, and it reports progress to the session's listener at intervals of wall-clock
// time. The clock is read only every `checkPeriod` ticks; the period is re-estimated at each
// reading so that about `readingsPerInterval` readings fall in each report interval, and it at
// most doubles from one reading to the next, up to 1024: steps that grow dearer as a search
// goes on (a passed list that fills up, a sup whose zones widen) delay a report by a fraction
// of an interval, not by the factor of their growth.
#pragma once

#include "pipeline/abstract_job.h"
#include "server/engine_session.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace pipeline {
struct TelemetryEntry;
}

class engine_session::Job : public AbstractJob
{
public:
    using time_point = std::chrono::system_clock::time_point;
    // Where the job reads the time; the system clock outside tests.
    using clock_function = std::function<time_point()>;

    // A job for the query on session, reporting to its listener; startTime is read from clock.
    Job(Query&& query, engine_session& session, clock_function clock);

    void resetLoadProbe() override;
    // One exploration step: counts it, and every checkPeriod steps reads the clock, reports
    // when reportInterval has passed since the last report and estimates the next period.
    void progress() override;
    // One step of uneven cost: counts it, reads the clock and reports when due.
    void progressNow() override;
    // Reads the clock and reports when reportInterval has passed since the last report; true
    // when it reported. Long work inside one step (a closure over thousands of clocks) polls
    // it through the job's watch (job_watch in query_jobs.cpp).
    bool reportWhenDue();
    // Throws protocol_error with the text.
    void fail(const std::string& text) override;
    // Samples the memory and process figures, then reports them.
    void reportWithFigures();
    // Reports the job's figures to the session's current listener, if any; when the client
    // answers "interrupt", marks the job and asks the model checker to stop.
    void reportProgress();

    // The "Load" entry of the job's telemetry, found at the first report; not owned.
    const pipeline::TelemetryEntry* loadEntry = nullptr;
    uint64_t steps = 0;  // ticks since the job was made
    time_point startTime;
    double reportInterval = 1.0;  // seconds between two reports, at least
    double sinceReport = 0;       // seconds since the last report, at the last clock reading
    double elapsed = 0;           // seconds since startTime, at the last clock reading
    double lastReport = 0;        // elapsed at the last report
    double lastReading = 0;       // elapsed at the last clock reading
    uint64_t ticks = 0;           // ticks since the last clock reading
    uint64_t checkPeriod = 1;     // ticks between two clock readings
    static constexpr double readingsPerInterval = 16;
    uint64_t interrupts = 0;  // reports the client answered with "interrupt"
    engine_session* session;
    // The listener when the job was made; reports go to the session's current one.
    progress_listener* listener;
    clock_function clock;
};

// The number of ticks expected in interval seconds when ticks took seconds, truncated and
// held in [1, 1024] (a huge or non-finite estimate would otherwise overflow the conversion).
uint64_t predicted_check_period(uint64_t ticks, double interval, double seconds);
// The period doubled, at most 1024.
uint64_t doubled_check_period(uint64_t period);
// The period after a reading that found ticks counted in seconds since the one before: the
// ticks expected in interval seconds, at most the period doubled (doubled too when seconds
// is too short to measure).
uint64_t next_check_period(uint64_t period, uint64_t ticks, double interval, double seconds);
