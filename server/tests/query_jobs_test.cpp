// Query jobs: the progress tick's arithmetic on an injected clock, the figures and the load of
// a report, what an interrupt does before and during a search, status codes, the values of
// sup and inf messages, and the results the session makes of a check.
#include "server/query_job.h"
#include "server/tests/engine_session_access.h"

#include "checker/model_checker.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "pipeline/telemetry.h"
#include "query/property_builder.h"
#include "server/progress.h"
#include "server/protocol_errors.h"
#include "server/simulator_commands.h"
#include "server/value_list.h"
#include "smc/statistical_checker.h"
#include "tests/support/paths.h"

#include "base/exceptions.h"
#include "base/statistics.h"
#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using time_point = engine_session::Job::time_point;

// A clock the test moves: seconds from the epoch, plus step at every reading.
struct fake_clock
{
    double seconds = 0;
    double step = 0;
    int readings = 0;

    engine_session::Job::clock_function function()
    {
        return [this] {
            ++readings;
            const double now = seconds;
            seconds += step;
            return time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(now)));
        };
    }
};

// Keeps every report and answers "interrupt" to the reports whose numbers (from 1) are listed.
class recording_listener : public progress_listener
{
public:
    bool on_progress(const progress_info& info) override
    {
        reports.push_back(info);
        if (while_answering) {
            while_answering();
        }
        for (const size_t number : interrupt_at) {
            if (number == reports.size()) {
                return true;
            }
        }
        return false;
    }

    std::vector<progress_info> reports;
    std::vector<size_t> interrupt_at;
    std::function<void()> while_answering;  // the client's time to answer, for instance
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// int n = 3; clock x; one process in A.
const std::string model_m = "<nta><declaration>int n = 3; clock x;</declaration><template><name>P</name>"
                            "<location id='a'><name>A</name></location><init ref='a'/></template>"
                            "<system>system P;</system></nta>";

// A session with a model loaded, reporting to listener.
class QueryChecks : public ::testing::Test
{
protected:
    void load(const std::string& xml)
    {
        const QORL::Document& document = session.new_system(xml);
        ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
        engine_session_access::listener(session) = &listener;
        engine_session_access::options(session).silenceProgress = false;
    }

    std::shared_ptr<engine_session::Job> job(const std::string& query)
    {
        PropertyBuilder builder(*session.document(), nullptr);
        builder.parse(query.c_str());
        EXPECT_EQ(1u, builder.getQueries().size()) << query;
        return std::make_shared<engine_session::Job>(Query(builder.getQueries().back()), session, clock.function());
    }

    engine_session session;
    recording_listener listener;
    fake_clock clock;
};

// --- the tick -----------------------------------------------------------------------------

// A reading predicts the ticks of a sixteenth of the report interval (1/16 s), at most twice
// the period before and at most 1024.
TEST(QueryJobProgress, TheCheckPeriodPredictsSixteenClockReadingsPerReportInterval)
{
    const struct
    {
        const char* name;
        uint64_t period;  // checkPeriod before the tick
        uint64_t ticks;   // ticks counted by the tick, the tick included
        double seconds;   // since the start (no report yet) at the reading
        uint64_t expected_period;
        size_t reports;
    } cases[] = {
        {"50 ticks in half a second: 6.25 in 1/16 s", 50, 50, 0.5, 6, 0},
        {"1000 ticks in 2.5 seconds: 25, reported", 1000, 1000, 2.5, 25, 1},
        {"one tick in 3 seconds: at least 1", 1, 1, 3.0, 1, 1},
        {"100 ticks in 6.25 ms: 1000 predicted, doubled", 100, 100, 0.00625, 200, 0},
        {"less than a microsecond: doubled", 8, 8, 1e-7, 16, 0},
        {"doubling stops at 1024", 1024, 1024, 1e-7, 1024, 0},
        {"a huge estimate stops at 1024", 1024, 1024, 1e-6, 1024, 0},
        {"reported, a huge period comes down to 1024", uint64_t{1} << 40, uint64_t{1} << 40, 2.0, 1024, 1},
    };
    for (const auto& c : cases) {
        engine_session session;
        recording_listener listener;
        engine_session_access::listener(session) = &listener;
        fake_clock clock;
        engine_session::Job job(Query{}, session, clock.function());
        job.checkPeriod = c.period;
        job.ticks = c.ticks - 1;
        clock.seconds = c.seconds;
        job.progress();
        EXPECT_EQ(c.expected_period, job.checkPeriod) << c.name;
        EXPECT_EQ(0u, job.ticks) << c.name;
        EXPECT_EQ(c.reports, listener.reports.size()) << c.name;
        EXPECT_DOUBLE_EQ(c.seconds, job.elapsed) << c.name;
        EXPECT_DOUBLE_EQ(c.seconds, job.lastReading) << c.name;
        EXPECT_DOUBLE_EQ(c.reports == 0 ? 0.0 : c.seconds, job.lastReport) << c.name;
        EXPECT_EQ(1u, job.steps) << c.name;
    }
}

// A job on a session whose listener records the reports, timed by a fake clock.
struct ListenedJobProgress : ::testing::Test
{
    engine_session session;
    recording_listener listener;
    fake_clock clock;
    engine_session::Job job{Query{}, session, clock.function()};

    ListenedJobProgress() { engine_session_access::listener(session) = &listener; }
};

TEST_F(ListenedJobProgress, TheClockIsReadOnlyWhenThePeriodIsReachedAndReportsFollowTheInterval)
{
    ASSERT_EQ(1, clock.readings);  // the start time

    // 50 ticks take 0.5 s: the next reading is due after a sixteenth of an interval's worth.
    job.checkPeriod = 50;
    clock.seconds = 0.5;
    for (int i = 0; i < 49; ++i) {
        job.progress();
    }
    EXPECT_EQ(1, clock.readings);
    job.progress();
    EXPECT_EQ(2, clock.readings);
    EXPECT_EQ(6u, job.checkPeriod);
    EXPECT_DOUBLE_EQ(0.5, job.sinceReport);

    // 6 more ticks and 0.75 s more: 1.25 s since the start, reported; one tick in 1/16 s.
    // The client takes half a second to answer; that time counts towards the next interval.
    listener.while_answering = [this] { clock.seconds += 0.5; };
    clock.seconds = 1.25;
    for (int i = 0; i < 6; ++i) {
        job.progress();
    }
    EXPECT_EQ(3, clock.readings);
    EXPECT_EQ(1u, listener.reports.size());
    EXPECT_EQ(1u, job.checkPeriod);
    EXPECT_EQ(0u, job.ticks);
    EXPECT_DOUBLE_EQ(1.25, job.lastReport);
    EXPECT_EQ(56u, job.steps);

    // The next reading finds the answer's half second: no report yet.
    job.progress();
    EXPECT_EQ(4, clock.readings);
    EXPECT_EQ(1u, listener.reports.size());
    EXPECT_DOUBLE_EQ(0.5, job.sinceReport);
    // Half a second more: reported.
    clock.seconds += 0.5;
    job.progress();
    EXPECT_EQ(5, clock.readings);
    EXPECT_EQ(2u, listener.reports.size());
    EXPECT_DOUBLE_EQ(1.0, job.sinceReport);
    EXPECT_DOUBLE_EQ(2.25, job.lastReport);
}

// Steps that grow a hundred times dearer (a microsecond each for three seconds, then 100 µs
// for five) are still reported once a second: a period predicted from the cheap steps would
// hold a million ticks and leave the next report a hundred seconds later.
TEST_F(ListenedJobProgress, StepsThatGrowDearerAreStillReportedEverySecond)
{
    std::vector<double> reported{0.0};
    listener.while_answering = [&] { reported.push_back(clock.seconds); };
    for (const auto& [cost, until] : {std::pair{1e-6, 3.0}, std::pair{1e-4, 8.0}}) {
        while (clock.seconds < until) {
            clock.seconds += cost;
            job.progress();
        }
    }
    ASSERT_GE(reported.size(), 7u);
    for (size_t k = 1; k < reported.size(); ++k) {
        EXPECT_LE(reported[k] - reported[k - 1], 1.15) << "report " << k << " at " << reported[k];
    }
    // The clock is read some thousands of times, not at every one of the 3,050,000 ticks.
    EXPECT_LT(clock.readings, 20000);
}

// A step of uneven cost reads the clock at once, whatever the period predicted from the
// cheap steps before it: a report is never later than the step after its interval.
TEST_F(ListenedJobProgress, AStepOfUnevenCostReadsTheClockAtOnce)
{
    job.checkPeriod = 1000000;
    clock.seconds = 0.5;
    job.progressNow();
    EXPECT_EQ(2, clock.readings);
    EXPECT_TRUE(listener.reports.empty());
    clock.seconds = 1.5;
    job.progressNow();
    EXPECT_EQ(3, clock.readings);
    EXPECT_EQ(1u, listener.reports.size());
    EXPECT_EQ(2u, job.steps);
    EXPECT_EQ(0u, job.ticks);
    // The period of the counted steps is left as it was.
    EXPECT_EQ(1000000u, job.checkPeriod);
}

// --- the report ---------------------------------------------------------------------------

class fixed_load : public pipeline::TelemetryProvider
{
public:
    int64_t getTelemetry(int32_t id) override { return id == 7 ? 42 : -1; }
};

TEST(QueryJobProgress, AReportCarriesTheJobsFiguresAndTheLoadOnceItsEntryIsFound)
{
    engine_session session;
    recording_listener first_listener;
    recording_listener listener;
    engine_session_access::listener(session) = &first_listener;
    fake_clock clock;
    engine_session::Job job(Query{}, session, clock.function());
    EXPECT_EQ(&first_listener, job.listener);
    // Reports go to the session's listener of the moment.
    engine_session_access::listener(session) = &listener;

    fixed_load provider;
    job.telemetry->add(pipeline::TelemetryEntry{7, &provider, "Passed/Waiting set", "Load", "states", 0x0100});
    job.processStats.virtualSize = 1;
    job.processStats.residentSize = 2;
    job.memoryInfo.buffersCache = 3;
    job.memoryInfo.physFree = 4;
    job.processStats.swappedSize = 5;
    job.memoryInfo.swapFree = 6;
    job.processStats.userTime = 7;
    job.processStats.systemTime = 8;
    job.processStats.wallTime = 9;

    job.reportProgress();
    job.reportProgress();
    job.resetLoadProbe();
    job.reportProgress();
    ASSERT_EQ(3u, listener.reports.size());
    EXPECT_TRUE(first_listener.reports.empty());
    // The first report looks the entry up and reports 0; later ones read it until the probe
    // is reset.
    EXPECT_EQ(0, listener.reports[0].load);
    EXPECT_EQ(42, listener.reports[1].load);
    EXPECT_EQ(0, listener.reports[2].load);
    const progress_info& info = listener.reports[1];
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}),
              (std::vector<uint64_t>{info.vm, info.rss, info.cache, info.avail, info.swap, info.swapfree, info.user,
                                     info.sys, info.timestamp}));

    // Without a listener nothing is sent.
    engine_session_access::listener(session) = nullptr;
    job.reportProgress();
    EXPECT_EQ(3u, listener.reports.size());
    EXPECT_FALSE(job.interrupted);
}

TEST(QueryJobs, StatusCodes)
{
    const struct
    {
        bool interrupted;
        int32_t verdict;
        int32_t code;  // -1: Bug
    } cases[] = {
        {false, 2, 0}, {false, 3, 1},  {false, 4, 2},  {false, 5, 3},  {false, 6, 4},  {true, 2, 5},
        {true, 1, 5},  {false, 0, -1}, {false, 1, -1}, {false, 7, -1}, {false, 8, -1},
    };
    engine_session session;
    fake_clock clock;
    for (const auto& c : cases) {
        engine_session::Job job(Query{}, session, clock.function());
        job.interrupted = c.interrupted;
        job.status = static_cast<Verdict>(c.verdict);
        if (c.code < 0) {
            EXPECT_THROW(engine_session::status_code(job), Bug) << c.verdict;
        } else {
            EXPECT_EQ(c.code, engine_session::status_code(job)) << c.interrupted << " " << c.verdict;
        }
    }
}

// --- values of sup and inf ----------------------------------------------------------------

TEST(ValueList, NumbersAndInfinityAreListedUpToNine)
{
    const struct
    {
        std::string text;
        std::string list;
        unsigned count;
    } cases[] = {
        {"6", "6", 1},
        {"3, \u221e", "3, \u221e", 2},
        {"\u221e, 4", "\u221e, 4", 2},
        {"-2 abc 0.5 ??? 1234567", "-2, 0.5, 1.23457e+06", 3},
        {"", "", 0},
        {"words only", "", 0},
        {"1, 2, 3, 4, 5, 6, 7, 8, 9", "1, 2, 3, 4, 5, 6, 7, 8, 9", 9},
        {"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", "1, 2, 3, 4, 5, 6, 7, 8, 9, \u2026", 10},
    };
    for (const auto& c : cases) {
        const value_list list = format_value_list(c.text);
        EXPECT_EQ(c.list, list.text) << c.text;
        EXPECT_EQ(c.count, list.count) << c.text;
    }
}

TEST(ValueList, TheValuesOfAMessageAreItsFirstLineAfterTheColon)
{
    const struct
    {
        const char* message;
        const char* piece;
    } cases[] = {
        {"sup: 6:\nid <= 6\n", "6"},
        {"inf: 1, 2:\nx >= 1\ny >= 2\n", "1, 2"},
        {"sup: \u221e:\nx < \u221e\n", "\u221e"},
        {"no colon", "no colon"},
        {"sup:  \t7", "7"},
        // A line break right after the blanks: there is nothing before it to look at.
        {"sup:\nx", ""},
        {"sup: :\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.piece, value_list_piece(c.message)) << c.message;
    }
}

// --- checks through the session -----------------------------------------------------------

TEST_F(QueryChecks, SupAndInfResultsListTheValuesAndKeepTheMessageOnlyForSeveral)
{
    load(model_m);
    const struct
    {
        const char* query;
        const char* result;
        const char* message;
    } cases[] = {
        {"sup: n", "3", ""},
        {"sup: n, x", "3, \u221e", "sup: 3, \u221e:\nn <= 3\nx < \u221e\n"},
        {"inf: x", "0", ""},
    };
    for (const auto& c : cases) {
        const protocol::Result result = session.check_query(c.query);
        ASSERT_EQ(0u, result.index()) << c.query;
        const auto& symbolic = std::get<protocol::SymResult>(result);
        EXPECT_EQ(0, symbolic.status) << c.query;
        EXPECT_EQ(c.result, symbolic.result) << c.query;
        EXPECT_EQ(c.message, symbolic.message) << c.query;
    }
}

TEST_F(QueryChecks, WithoutAListenerNothingIsReportedAndSilencedProgressHasNoFinalReport)
{
    load(model_m);
    engine_session_access::listener(session) = nullptr;
    EXPECT_EQ(0, std::get<protocol::SymResult>(session.check_query("A[] n == 3")).status);
    EXPECT_TRUE(listener.reports.empty());

    engine_session_access::listener(session) = &listener;
    engine_session_access::options(session).silenceProgress = true;
    EXPECT_EQ(0, std::get<protocol::SymResult>(session.check_query("A[] n == 3")).status);
    ASSERT_EQ(1u, listener.reports.size());
    EXPECT_EQ(0, listener.reports[0].load);
}

TEST_F(QueryChecks, AnInterruptAtTheFirstReportLetsTheCheckRunToItsEnd)
{
    load(read_file(tolmar_test::sourcePath("tests/models/fischer.xml")));
    engine_session_access::clock(session) = clock.function();
    listener.interrupt_at = {1};
    const protocol::Result result = session.check_query("E<> P(1).cs");
    // The final report shows that the check returned normally.
    EXPECT_EQ(2u, listener.reports.size());
    ASSERT_EQ(0u, result.index());
    EXPECT_EQ(5, std::get<protocol::SymResult>(result).status);
}

TEST_F(QueryChecks, AnInterruptDuringTheSearchEndsTheCheckWithTheReason)
{
    load(read_file(tolmar_test::sourcePath("tests/models/fischer.xml")));
    // Every clock reading finds two seconds more: the first tick reports.
    clock.step = 2.0;
    engine_session_access::clock(session) = clock.function();
    listener.interrupt_at = {2};
    try {
        session.check_query("A[] not deadlock");
        ADD_FAILURE() << "the check was not interrupted";
    } catch (const InterruptedException& e) {
        EXPECT_STREQ("Interrupted by the user", e.what());
    }
    EXPECT_EQ(2u, listener.reports.size());
    EXPECT_FALSE(session.running());

    // The session goes on with the next query.
    listener.interrupt_at.clear();
    clock.step = 0;
    EXPECT_EQ(0, std::get<protocol::SymResult>(session.check_query("E<> P(1).cs")).status);
}

// A game under partial observation ticks once per set it works on: an interrupt ends it there
// (no more reports but the final one) and the result is "interrupted"; the session goes on.
TEST_F(QueryChecks, AnInterruptDuringAPartiallyObservableGameEndsItAsInterrupted)
{
    load(read_file(tolmar_test::sourcePath("tests/models/po_choice.xml")));
    // Games tick only when the checker's progress is not silenced.
    session.update_options([](Options& record) { record.silenceProgress = false; });
    clock.step = 2.0;
    engine_session_access::clock(session) = clock.function();
    const std::string query = "{ P.A } control: A[] !P.Bad";
    EXPECT_EQ(0, std::get<protocol::SymResult>(session.check_query(query)).status);
    const size_t whole = listener.reports.size();
    EXPECT_GT(whole, 3u);

    listener.reports.clear();
    listener.interrupt_at = {2};
    const protocol::Result result = session.check_query(query);
    ASSERT_EQ(0u, result.index());
    EXPECT_EQ(5, std::get<protocol::SymResult>(result).status);
    EXPECT_EQ(3u, listener.reports.size());

    listener.reports.clear();
    listener.interrupt_at.clear();
    EXPECT_EQ(0, std::get<protocol::SymResult>(session.check_query(query)).status);
    EXPECT_EQ(whole, listener.reports.size());
}

TEST_F(QueryChecks, AFailedCheckWithDocumentErrorsGivesAnErrorResultFromTheLastOne)
{
    load(model_m);
    auto failed = job("E<> n == 3");
    failed->status = Verdict::ERROR;
    session.document()->addError({4, 6}, "first", "older");
    session.document()->addError({4, 6}, "last", "the check's");
    const std::string text = "E<> n == 3";
    protocol::Result result;
    session.make_result(*failed, text, result);
    ASSERT_EQ(2u, result.index());
    const auto& error = std::get<protocol::ErrorResult>(result);
    EXPECT_EQ("last", error.error.msg);
    EXPECT_EQ(nullptr, error.symbolic_trace);
    EXPECT_EQ(nullptr, error.concrete_trace);

    // Without document errors an error verdict is a symbolic result with the letter E.
    session.document()->errors.clear();
    session.make_result(*failed, text, result);
    ASSERT_EQ(0u, result.index());
    EXPECT_EQ(4, std::get<protocol::SymResult>(result).status);
}

// P leaves A at a time drawn uniformly from [0, 10].
const std::string model_u = "<nta><declaration>int n = 0; clock x;</declaration><template><name>P</name>"
                            "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 10</label></location>"
                            "<location id='b'><name>B</name></location><init ref='a'/>"
                            "<transition><source ref='a'/><target ref='b'/>"
                            "<label kind='assignment'>n = 1</label></transition></template>"
                            "<system>system P;</system></nta>";

TEST_F(QueryChecks, StatisticalResultsOfEstimatesCarryRunsMadeAndTheInterval)
{
    engine_session_access::options(session).epsilon = 0.1;
    load(model_u);
    engine_session_access::listener(session) = nullptr;
    protocol::Result checked = session.check_query("Pr[<=3](<> P.B)");
    ASSERT_EQ(1u, checked.index());
    const auto& estimate = std::get<protocol::SMCResult>(checked);
    EXPECT_EQ(0, estimate.status);
    // 0.1 around 0.3 takes about 80 runs.
    EXPECT_GT(estimate.runs, 20);
    EXPECT_LT(estimate.runs, 200);
    EXPECT_EQ(estimateToString(estimate.interval), estimate.result);
    EXPECT_EQ(0u, estimate.message.rfind("(", 0)) << estimate.message;
    EXPECT_EQ(7u, estimate.plots.size());

    // By property type, from what the checkers left in the job.
    const struct
    {
        PropertyType type;
        bool estimated;
        int32_t runs;
    } cases[] = {
        {PT_PROBA_ESTIMATE_BOX, true, 12},
        {PT_PROBA_ESTIMATE_DIAMOND, true, 12},
        {PT_MITL, true, 12},
        {PT_PROBA_EXPECTED, true, 3},  // the values collected
        {PT_PROBA_GE_DIAMOND, false, -1},
        {PT_SIMULATE, false, -1},
    };
    for (const auto& c : cases) {
        auto ended = job("Pr[<=3](<> P.B)");
        ended->query.type = c.type;
        ended->status = Verdict::SATISFIED;
        ended->runCounts[0] = 4;
        ended->runCounts[1] = 12;
        ended->runs = 500;
        ended->samples = SampleStore(std::vector<double>{1, 2, 3});
        ended->estimate = ConfidenceInterval(0.25, 0.5, 0.375, 0.05);
        protocol::SMCResult result;
        session.result_details(*ended, result);
        EXPECT_EQ(0, result.status) << c.type;
        EXPECT_EQ(c.runs, result.runs) << c.type;
        EXPECT_EQ(c.estimated ? "0.375 ± 0.125 (95% CI)" : "", result.result) << c.type;
        EXPECT_EQ(c.estimated ? 0.25 : 0.0, result.interval.lower) << c.type;
    }
}

// The plots of a result by property type: kinds as the plot union's alternative numbers.
TEST_F(QueryChecks, StatisticalResultsCarryThePlotsOfTheirType)
{
    constexpr size_t density = 6, density_intervals = 5, probability = 3, probability_intervals = 4, cumulative = 1,
                     cumulative_intervals = 2, frequency = 0, simulation = 7, comparison = 8;
    const std::vector<size_t> five = {density, probability, cumulative, cumulative_intervals, frequency};
    const std::vector<size_t> seven = {density,    density_intervals,    probability, probability_intervals,
                                       cumulative, cumulative_intervals, frequency};
    const auto with = [](std::vector<size_t> kinds, size_t last) {
        kinds.push_back(last);
        return kinds;
    };
    const auto before = [](size_t first, std::vector<size_t> kinds) {
        kinds.insert(kinds.begin(), first);
        return kinds;
    };
    const struct
    {
        const char* name;
        PropertyType type;
        bool histogram;
        bool compared;
        std::vector<size_t> kinds;
    } cases[] = {
        {"an always-formula's estimate draws nothing", PT_PROBA_ESTIMATE_BOX, true, true, {}},
        {"an eventually-formula's estimate", PT_PROBA_ESTIMATE_DIAMOND, true, false, seven},
        {"an expectation", PT_PROBA_EXPECTED, true, false, five},
        {"an MITL estimate", PT_MITL, true, false, five},
        {"a comparison after the histogram", PT_PROBA_ESTIMATE_DIAMOND, true, true, with(seven, comparison)},
        {"a comparison alone", PT_PROBA_COMPARE, false, true, {comparison}},
        {"no histogram, no comparison", PT_PROBA_ESTIMATE_DIAMOND, false, false, {}},
        {"a simulation first", PT_SIMULATE, true, false, before(simulation, five)},
    };
    load(model_u);
    engine_session_access::options(session).alpha = 0.01;
    engine_session_access::options(session).epsilon = 0.125;
    for (const auto& c : cases) {
        auto ended = job("Pr[<=3](<> P.B)");
        ended->query.type = c.type;
        ended->status = Verdict::SATISFIED;
        if (c.histogram) {
            ended->frequencyData.build(true, 0, {1, 2, 3}, 4, "label", 0);
        }
        if (c.compared) {
            ended->comparisonData.values = {1.0, 0.0};
        }
        protocol::SMCResult result;
        session.result_details(*ended, result);
        std::vector<size_t> kinds;
        for (const protocol::Plot& plot : result.plots) {
            kinds.push_back(plot.index());
        }
        EXPECT_EQ(c.kinds, kinds) << c.name;
        if (!c.histogram || c.kinds.size() < 5) {
            continue;
        }
        // One copy of the histogram for all, with the options of the moment.
        const auto& first = std::get<protocol::DensityDistribution>(result.plots[c.type == PT_SIMULATE ? 1 : 0]);
        EXPECT_NE(&ended->frequencyData, first.data.get());
        EXPECT_EQ(ended->frequencyData.counts, first.data->counts);
        EXPECT_EQ(0.01, first.alpha);
        EXPECT_EQ(0.125, first.epsilon);
        EXPECT_EQ(
            first.data,
            std::get<protocol::FrequencyDistribution>(result.plots[c.kinds.size() - 1 - (c.compared ? 1 : 0)]).data);
    }
}

TEST_F(QueryChecks, SimulationResultsDrawTheirRunsUnlessAFilterAcceptedNone)
{
    load(model_u);
    const struct
    {
        const char* name;
        RunBound bound_kind;
        bool filtered;
        int64_t accepted;
        const char* xlabel;  // null: no plot
    } cases[] = {
        {"step-bounded", RunBound::STEPS, false, 0, "steps"},
        {"time-bounded", RunBound::TIME, false, 0, "time"},
        {"bounded by a clock", RunBound::CLOCK, false, 0, "x"},
        {"another bound", static_cast<RunBound>(7), false, 0, ""},
        {"filtered, runs accepted", RunBound::TIME, true, 2, "time"},
        {"filtered, no run accepted", RunBound::TIME, true, 0, nullptr},
    };
    for (const auto& c : cases) {
        auto ended = job("simulate [<=3; 5] {n}");
        ended->status = c.accepted > 0 || !c.filtered ? Verdict::SATISFIED : Verdict::NOT_SATISFIED;
        ended->boundKind = c.bound_kind;
        ended->addCompiled(QORL::expression_t(), nullptr);
        if (c.bound_kind == RunBound::CLOCK) {
            PropertyBuilder builder(*session.document(), nullptr);
            builder.parse("E<> x > 1");
            ended->addCompiled(builder.getQueries().back().formula.get(0).get(0), nullptr);
        }
        ended->simulation->hasPredicate = c.filtered;
        ended->simulation->acceptedDone = c.accepted;
        ended->runCounts[0] = c.accepted;
        ended->runCounts[1] = 5;
        ended->estimate = ConfidenceInterval(5, static_cast<uint64_t>(c.accepted), 0.05);
        protocol::SMCResult result;
        session.result_details(*ended, result);
        if (c.filtered) {
            // Runs tried, the interval of the accepted share and its text.
            EXPECT_EQ(5, result.runs) << c.name;
            EXPECT_EQ(estimateToString(ended->estimate), result.result) << c.name;
        } else {
            EXPECT_EQ(-1, result.runs) << c.name;
            EXPECT_EQ("", result.result) << c.name;
        }
        if (c.xlabel == nullptr) {
            EXPECT_TRUE(result.plots.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(1u, result.plots.size()) << c.name;
        const auto& plot = std::get<protocol::SimulationPlot>(result.plots[0]);
        EXPECT_EQ(ended->simulation, plot.simulation) << c.name;
        EXPECT_EQ(c.xlabel, plot.xlabel) << c.name;
    }
}

TEST_F(QueryChecks, ErrorsOfTheQueryTextAreReportedOnceWithTheTextAsContext)
{
    load(model_m);
    session.document()->addWarning({0, 1}, "a warning", "");
    const protocol::Result result = session.check_query("E<> n ==");
    ASSERT_EQ(2u, result.index());
    const auto& error = std::get<protocol::ErrorResult>(result);
    EXPECT_EQ("==", error.error.ctx);
    EXPECT_TRUE(session.document()->errors.empty());
    EXPECT_TRUE(session.document()->warnings.empty());
    EXPECT_EQ(0, std::get<protocol::SymResult>(session.check_query("E<> n == 3")).status);
}

// "modelCheckState" reads into a pooled state: whatever happens, it is back in its pool when
// the command ends (the model checker keeps its last job longer).
TEST(ModelCheckState, TheStateGoesBackToItsPoolWhateverHappens)
{
    engine_session session;
    ASSERT_TRUE(session.new_system(model_m).errors.empty());
    const System& system = *session.model_checker().getSystem();
    const struct
    {
        const char* args;
        bool fails;
    } cases[] = {
        {R"({"state":{"locs":[0],"dbm":[],"vars":[3]},"query":"A[] n == 3"})", false},
        {R"({"state":{"locs":[7],"dbm":[],"vars":[3]},"query":"A[] n == 3"})", true},
        {R"({"state":{"locs":[0],"dbm":[],"vars":[3]},"query":7})", true},
        {"{\"state\":{\"locs\":[0],\"dbm\":[],\"vars\":[3]},\"query\":\"E<> n == 3\nA[] n == 3\"}", true},
        {R"({"state":{"locs":[0],"dbm":[],"vars":[3]},"query":"E<> n == 3"})", false},
    };
    for (const auto& c : cases) {
        // The state the command reads into is the one on top of the pool.
        ASSERT_FALSE(system.pooledStates().empty());
        const SymbolicState* state = system.pooledStates().back();
        std::istringstream in(std::string("{\"args\":") + c.args + "}");
        std::ostringstream out;
        message_reader reader{json_reader(in)};
        message_writer writer{json_writer(out)};
        as_json(reader).expect('{');
        as_json(reader).set_first();
        if (c.fails) {
            EXPECT_ANY_THROW(cmd_modelCheckState(session, reader, writer)) << c.args;
        } else {
            cmd_modelCheckState(session, reader, writer);
            EXPECT_EQ(R"({"res":"ok","info":{"status":"T","message":"","result":"",)"
                      R"("stat":false,"cyclelen":-1,"trace":null}})"
                      "\n",
                      out.str());
        }
        EXPECT_EQ(1, std::count(system.pooledStates().begin(), system.pooledStates().end(), state)) << c.args;
    }
}

}  // namespace
