// The engine session's library search list, the engines it installs, faults of model code
// located in its document, and its asserted life (one job at a time, nothing replaced under it).
#include "server/engine_session.h"

#include "server/query_job.h"
#include "server/tests/engine_session_access.h"

#include "checker/engines.h"

#include "model/exceptions.h"
#include "modeldoc/document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Each test builds its own engine_session on the stack and reads the fields without a public
// getter through engine_session_access. Error location depends on order: a document is handed over
// first, then filled with position records, and only then can a fault be turned into a
// QORL::error_t, which expect_line checks end by end. A run lasts as long as the handle that
// begin_run returns, and the last test uses this to check what is refused inside and outside a
// run. The engine factories are not held by one session, since they are read back through free
// functions of checker.
TEST(EngineSession, LibrariesAreSearchedInLibThenBesideTheProgram)
{
    engine_session session;
    session.add_library_paths("/opt/tolmar/bin");
    EXPECT_EQ((std::vector<std::filesystem::path>{"/opt/tolmar/bin/lib", "/opt/tolmar/bin"}),
              engine_session_access::library_paths(session));

    // A bare program name has an empty parent directory.
    session.add_library_paths(std::filesystem::path("tolmar-server").parent_path());
    // The second call replaces the list: both /opt/tolmar/bin entries are gone. An empty parent
    // joined with lib gives the relative path "lib", and the empty path itself stays as the second
    // entry.
    EXPECT_EQ((std::vector<std::filesystem::path>{"lib", ""}), engine_session_access::library_paths(session));
}

TEST(EngineSession, StartsWithoutListenerAndWithProgressNotSilenced)
{
    engine_session session;
    EXPECT_EQ(nullptr, session.current_listener());
    EXPECT_FALSE(session.current_options().silenceProgress);
    EXPECT_TRUE(engine_session_access::library_paths(session).empty());
}

// The checks are non-fatal, so one wrong record reports each field that differs.
void expect_line(const QORL::position_index_t::line_t& expected, const QORL::position_index_t::line_t& actual)
{
    EXPECT_EQ(expected.position, actual.position);
    EXPECT_EQ(expected.offset, actual.offset);
    EXPECT_EQ(expected.line, actual.line);
    EXPECT_EQ(expected.path, actual.path);
}

TEST(EngineSession, InstallsTheStatisticalEngines)
{
    using checker::Engine;
    const Engine installed[] = {Engine::PROBABILITY, Engine::COMPARISON, Engine::EXPECTATION,
                                Engine::SIMULATION,  Engine::MITL,       Engine::RANDOMIZED};
    // Sessions of earlier tests in this process may already have installed factories; without
    // clearing them first, the checks below could pass on those leftovers.
    for (const Engine engine : installed) checker::registerEngine(engine, nullptr);
    // Constructing the session is the step under test, so it has to come after the clearing loop.
    const engine_session session;
    for (const Engine engine : installed)
        EXPECT_NE(nullptr, checker::engineFactory(engine)) << checker::engineName(engine);
}

TEST(EngineSession, LocatesFaultsOfModelCodeInItsDocument)
{
    engine_session session;
    session.set_document(std::make_unique<QORL::Document>());
    // The arguments are position, offset, line and path. A record applies from its position up to
    // the next record's, so these three cover 0 to 19, 20 to 49, and 50 onwards.
    session.document()->addPosition(0, 0, 1, "/nta/declaration");
    session.document()->addPosition(20, 20, 2, "/nta/declaration");
    session.document()->addPosition(50, 7, 1, "/nta/system");

    // Each end is looked up on its own: the start and end records differ here.
    const QORL::error_t evaluation =
        session.located_error(CannotEvaluateExpression("$Division_by_zero", {25, 55}, "x / y", 3));
    // Position 25 lies between the records at 20 and 50, so the one at 20 applies; 55 falls under
    // the one at 50.
    expect_line({20, 20, 2, "/nta/declaration"}, evaluation.start);
    expect_line({50, 7, 1, "/nta/system"}, evaluation.end);
    // The span keeps its document positions and is not made relative to the lines found.
    EXPECT_EQ((QORL::position_t{25, 55}), evaluation.position);
    EXPECT_EQ("$Division_by_zero", evaluation.message);
    EXPECT_EQ("x / y", evaluation.context);

    const QORL::error_t initial =
        session.initial_state_error(InitialStateUndefinedException("Invariant violated", {3, 9}, "x <= 3"));
    // Positions 3 and 9 both come before the second record at 20, so both ends share the first.
    expect_line({0, 0, 1, "/nta/declaration"}, initial.start);
    expect_line({0, 0, 1, "/nta/declaration"}, initial.end);
    EXPECT_EQ((QORL::position_t{3, 9}), initial.position);
    // The message is a fixed key; the exception's own "Invariant violated" is not carried over.
    EXPECT_EQ("$The_initial_state_is_not_defined", initial.message);
    EXPECT_EQ("x <= 3", initial.context);
}

TEST(EngineSession, LocatingWithoutPositionRecordsIsALogicError)
{
    engine_session session;
    const CannotEvaluateExpression evaluation("$Division_by_zero", {25, 31}, "x / y");
    const InitialStateUndefinedException initial("Invariant violated", {3, 9}, "x <= 3");
    // No document has been set at this point.
    EXPECT_THROW(session.located_error(evaluation), std::logic_error);
    EXPECT_THROW(session.initial_state_error(initial), std::logic_error);

    // Now a document exists but holds no records, so there is still no line to find, and the same
    // exceptions must fail in the same way.
    session.set_document(std::make_unique<QORL::Document>());
    EXPECT_THROW(session.located_error(evaluation), std::logic_error);
    EXPECT_THROW(session.initial_state_error(initial), std::logic_error);
}

TEST(EngineSession, AJobRunsAloneAndNothingReplacesTheModelUnderIt)
{
    engine_session session;
    EXPECT_FALSE(session.running());
    {
        // The handle needs a name: an unnamed temporary would end the run at the semicolon.
        const base::EngineLife::Run run = session.begin_run();
        EXPECT_TRUE(session.running());
    }
    EXPECT_FALSE(session.running());

#ifdef NDEBUG
    // The skip returns from the test, so the running() checks above still count in both kinds of
    // build.
    GTEST_SKIP() << "the life is asserted in debug builds only";
#else
    // This style starts the test program afresh for each death test rather than continuing in a
    // forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the run it begins never exists in the parent,
    // whose session stays idle for the next check.
    EXPECT_DEATH(
        {
            const base::EngineLife::Run run = session.begin_run();
            const base::EngineLife::Run again = session.begin_run();
        },
        "a run is begun while another is running");
    // A job run outside a run of the session.
    EXPECT_DEATH(
        {
            auto job = std::make_shared<engine_session::Job>(Query{}, session, std::chrono::system_clock::now);
            protocol::Result result;
            session.run_job(job, "", result);
        },
        "used while no run is begun");
    // The model, its options and its strategies stay as the job found them.
    const std::function<void(engine_session&)> changes[] = {
        [](engine_session& s) { s.new_system("<nta/>"); },  [](engine_session& s) { s.reset_options(""); },
        [](engine_session& s) { s.release_model(); },       [](engine_session& s) { s.set_strategy(""); },
        [](engine_session& s) { s.set_document(nullptr); },
    };
    for (const auto& change : changes) {
        // The expected text matters here: a death for another reason, such as the null document or
        // the empty strings, would not match it.
        EXPECT_DEATH(
            {
                const base::EngineLife::Run run = session.begin_run();
                change(session);
            },
            "changed while a run is going on");
    }
#endif
}

}  // namespace
