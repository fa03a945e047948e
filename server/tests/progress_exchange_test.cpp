// The progress exchange, driven by a fake job: reports go out only after
// "getSystemInfo" installed the handler as the session's listener, and the client's
// answer to each report lets the job go on, stops it, or ends the command.
#include "server/engine_session.h"
#include "server/protocol_handler.h"
#include "server/tests/engine_session_access.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// With no "quit" in the input, this object and a newline close the output of a run that reads to
// the end.
const std::string eof_object = "{\"#error\":\"Unexpected EOF. Please terminate by issuing a 'quit' command.\"}";

// Only load and vm depend on the step: step 2 gives load 2 and vm 102. The fixed figures differ
// from one another, so two swapped fields would show in the output.
progress_info figures(int32_t step)
{
    progress_info info;
    info.load = step;
    info.vm = 100 + static_cast<uint64_t>(step);
    info.rss = 2;
    info.cache = 3;
    info.avail = 4;
    info.swap = 5;
    info.swapfree = 6;
    info.user = 7;
    info.sys = 8;
    info.timestamp = 1765500000000ull;
    return info;
}

// The exact line expected for figures(step), newline included; the two functions must change
// together.
std::string report(int32_t step)
{
    return "{\"res\":\"prog\",\"info\":{\"load\":" + std::to_string(step) + ",\"vm\":" + std::to_string(100 + step) +
           ",\"rss\":2,\"cache\":3,\"avail\":4,\"swap\":5,\"swapfree\":6,\"user\":7,\"sys\":8,"
           "\"timestamp\":1765500000000}}\n";
}

// A job of three steps that reports after each step through the session's listener,
// as a query job does, and stops when the listener says so.
void cmd_fakeJob(const engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string ignored;
    // The text is dropped, but it has to be read: the answers to the reports follow the request in
    // the same input.
    read_args_string(as_json(reader), ignored);
    // Null while no listener is installed; the job then runs its three steps silently and replies
    // "done".
    progress_listener* listener = session.current_listener();
    int32_t step = 1;
    bool interrupted = false;
    for (; step <= 3 && !interrupted; ++step) {
        // When the answer ends the command, control does not come back here, so neither another
        // report nor the ok reply is written.
        interrupted = listener != nullptr && listener->on_progress(figures(step));
    }
    // The loop increments step once more before it sees the interrupt: stopped at step 2, step is
    // 3 here, hence the subtraction.
    const std::string outcome = interrupted ? "interrupted after " + std::to_string(step - 1) : "done";
    write_ok_reply(as_json(writer), [&](json_writer& w) { write_quoted(w.stream(), outcome); });
}

class ProgressExchange : public ::testing::Test
{
protected:
    std::string serve(const std::string& input)
    {
        std::istringstream in(input);
        std::ostringstream out;
        engine_session session;
        protocol_handler handler(in, out, session);
        // The map needs the handler's address, so it is filled in after construction; fakeJob must
        // follow, since this assignment replaces the whole map.
        handler.commands = get_command_map(session, &handler);
        handler.commands["fakeJob"] = [&session](message_reader& reader, message_writer& writer) {
            cmd_fakeJob(session, reader, writer);
        };
        // Holds for each input served here: neither an error reply nor the end of input makes the
        // status nonzero.
        EXPECT_EQ(0, handler.run());
        return out.str();
    }

    // The reply of getSystemInfo, cut from the output.
    static std::string strip_system_info(const std::string& output)
    {
        const std::string head = "json\n{\"res\":\"ok\",\"info\":{\"virt\":";
        EXPECT_EQ(0u, output.find(head)) << output;
        // The memory figures vary between runs, so the reply is cut rather than compared. The
        // first "}}\n" is its end, as reports, which end alike, come later. Without a match the
        // whole output is returned and the caller's comparison shows it.
        const std::size_t end = output.find("}}\n");
        return end == std::string::npos ? output : output.substr(end + 3);
    }

    const std::string system_info = R"({"cmd":"getSystemInfo","args":""})";
    const std::string job = R"({"cmd":"fakeJob","args":""})";
    const std::string answer_continue = R"({"cmd":"continue","args":""})";
    const std::string answer_interrupt = R"({"cmd":"interrupt","args":"whatever"})";
};

TEST_F(ProgressExchange, NoReportsBeforeGetSystemInfo)
{
    EXPECT_EQ("json\n{\"res\":\"ok\",\"info\":\"done\"}\n" + eof_object + "\n", serve(job));
}

TEST_F(ProgressExchange, ContinueLetsTheJobGoOn)
{
    // The answers are separated by a newline, a space or nothing, and all are accepted.
    const std::string output =
        serve(system_info + job + answer_continue + "\n" + answer_continue + " " + answer_continue);
    EXPECT_EQ(report(1) + report(2) + report(3) + "{\"res\":\"ok\",\"info\":\"done\"}\n" + eof_object + "\n",
              strip_system_info(output));
}

TEST_F(ProgressExchange, InterruptStopsTheJob)
{
    // The second job starts again at step 1 and needs its own interrupt: the first one leaves
    // nothing behind.
    const std::string output = serve(system_info + job + answer_continue + answer_interrupt + job + answer_interrupt);
    EXPECT_EQ(report(1) + report(2) + "{\"res\":\"ok\",\"info\":\"interrupted after 2\"}\n" + report(1) +
                  "{\"res\":\"ok\",\"info\":\"interrupted after 1\"}\n" + eof_object + "\n",
              strip_system_info(output));
}

TEST_F(ProgressExchange, AnotherCommandEndsTheRunningCommand)
{
    // getVersion is not executed, only named in the error, which has no newline after it. The
    // listener stays installed, so the next job reports all three steps.
    const std::string output = serve(system_info + job + R"({"cmd":"getVersion","args":""})" + job + answer_continue +
                                     answer_continue + answer_continue);
    EXPECT_EQ(report(1) + "{\"#error\":\"getVersion\"}" + report(1) + report(2) + report(3) +
                  "{\"res\":\"ok\",\"info\":\"done\"}\n" + eof_object + "\n",
              strip_system_info(output));
}

TEST_F(ProgressExchange, AnAnswerWithoutArgsEndsTheRunningCommand)
{
    const std::string output = serve(system_info + job + R"({"cmd":"continue"})");
    EXPECT_EQ(report(1) + "{\"#error\":\"Expected ',', found '}'.\"}" + eof_object + "\n", strip_system_info(output));
}

TEST_F(ProgressExchange, TheAnswerMustEndWithItsBrace)
{
    // The space is skipped, so the error names the x.
    const std::string output = serve(system_info + job + R"({"cmd":"continue","args":"" x)");
    EXPECT_EQ(report(1) + "{\"#error\":\"Expected '}', found 'x'.\"}" + eof_object + "\n", strip_system_info(output));
}

TEST_F(ProgressExchange, EndOfInputWhileWaitingEndsTheServer)
{
    const std::string output = serve(system_info + job);
    EXPECT_EQ(report(1) + eof_object + "\n", strip_system_info(output));
}

TEST_F(ProgressExchange, GetSystemInfoInstallsTheHandlerAndTurnsReportsOn)
{
    // Set up by hand because serve() destroys its session before returning, and here the session
    // is inspected after the run.
    std::istringstream in(system_info);
    std::ostringstream out;
    engine_session session;
    protocol_handler handler(in, out, session);
    handler.commands = get_command_map(session, &handler);
    handler.run();
    EXPECT_EQ(&handler, session.current_listener());
    EXPECT_FALSE(session.current_options().silenceProgress);
}

}  // namespace
