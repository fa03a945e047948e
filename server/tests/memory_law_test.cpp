// The memory law: wherever the memory runs out in a request, the request gets exactly one
// reply (its own, its error, or "$memory_exhausted"), written whole, and the session goes on:
// the next request is read from its own '{' and answered, and "quit" ends the server with
// status 0, with nothing on standard error (no abort, no sanitizer report).
//
// Each server is a fork of this test process that runs the server's session (serve.h) on
// pipes, its C++ heap held to a budget (tests/support/memory_budget.h, which says why not
// RLIMIT_AS). Two kinds of budget: a limit of the bytes live, at fractions of what the
// session takes at its peak (the memory a request frees serves the next, as under an
// address-space limit); and every allocation failing after the first k, for k spread over
// all the allocations the session makes (a point of failure in each request, and the memory
// never comes back). A second session asks for diagnostic traces of a long model: a trace
// of a hundred thousand steps is made, written and freed wherever the memory runs out, and
// what the long searches took is given back to a short search after them.
#include "server/serve.h"
#include "session_runner.h"
#include "tests/support/memory_budget.h"

#include <gtest/gtest.h>

#include <ext/stdio_filebuf.h>
#include <sanitizer/common_interface_defs.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace session_runner;

// A model of many cells: its description and its concrete state are long replies, and
// making a cell's object on demand takes memory in the middle of a reply.
std::string cells_model()
{
    return "<nta><declaration>clock x; int k; int a[131072]; int b[131072];</declaration><template><name>P</name>"
           "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 1</label></location><init ref='a'/>"
           "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x &gt;= 1</label>"
           "<label kind='assignment'>a[k] = k, b[k] = k, k = (k + 1) % 131072, x = 0</label></transition>"
           "</template><system>system P;</system></nta>";
}

// P moves from A (x <= 2) to B (x <= 9) once x >= 1, counting in n.
std::string step_model()
{
    return "<nta><declaration>clock x; int n = 3;</declaration><template><name>P</name>"
           "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 2</label></location>"
           "<location id='b'><name>B</name><label kind='invariant'>x &lt;= 9</label></location><init ref='a'/>"
           "<transition><source ref='a'/><target ref='b'/><label kind='guard'>x &gt;= 1</label>"
           "<label kind='assignment'>n = n + 1</label></transition></template><system>system P;</system></nta>";
}

// P counts n up to steps, once a time unit, then moves from A to B: reaching B takes a trace
// of steps + 1 transitions.
std::string long_model(int steps)
{
    const std::string bound = std::to_string(steps);
    return "<nta><declaration>clock x; int[0," + bound +
           "] n;</declaration><template><name>P</name>"
           "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 1</label></location>"
           "<location id='b'><name>B</name></location><init ref='a'/>"
           "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x &gt;= 1 &amp;&amp; n &lt; " +
           bound +
           "</label><label kind='assignment'>n++, x = 0</label></transition>"
           "<transition><source ref='a'/><target ref='b'/><label kind='guard'>n == " +
           bound + "</label></transition></template><system>system P;</system></nta>";
}

struct step
{
    std::string request;
    // Sent only while a model is loaded: without one these end the server by design.
    bool needs_model = false;
};

// Every kind of work: loads, symbolic and concrete simulation, a search, statistical runs
// and a simulation, the description and states of a model of many cells, a game with its
// strategy followed, and the progress exchange (getSystemInfo installs it).
std::vector<step> law_session()
{
    const std::string state = R"({"locs":[0],"dbm":[],"vars":[3]})";
    const std::string concrete =
        R"({"locs":[0],"vars":[3],"fpvars":[],"clocks":[0,0,0],"lim":{"max":2,"strict":false}})";
    return {
        {request("getSystemInfo", "")},
        {request("newXMLSystem3", cells_model())},
        {request("concreteGetInitial", ""), true},
        {request("getInitialStateSymbolic", ""), true},
        {request("modelCheck", "simulate [<=300; 2] {k, a[k]}"), true},
        {request("modelCheck", "E<> k == 4"), true},
        {request("newXMLSystem3", step_model())},
        {object_request("getSuccessors", state), true},
        {object_request("concreteGetSuccessor", R"({"state":)" + concrete + R"(,"delay":1,"edges":[],"interval":2})"),
         true},
        {request("modelCheck", "Pr[<=5](<> x >= 1)"), true},
        {request("modelCheck", "strategy S = control: A<> P.B"), true},
        {request("modelCheck", "simulate [<=5; 3] {x} under S"), true},
        {request("getStrategies", ""), true},
        {request("getVersion", "")},
    };
}

// Diagnostic traces of the long model, as witness and as counterexample, in both search
// orders, then a short one: a long trace that found no memory must leave none behind.
std::vector<step> long_trace_session()
{
    return {
        {request("newXMLSystem3", long_model(100000))},
        {request("setOptions", "--diagnostic 1"), true},
        {request("modelCheck", "E<> P.B"), true},
        {request("getVersion", "")},
        {request("setOptions", "--diagnostic 1 --search-order 1"), true},
        {request("modelCheck", "A[] !P.B"), true},
        {request("modelCheck", "E<> n == 3"), true},
        {request("modelCheck", "simulate [<=50; 400] {n}"), true},
        {request("getVersion", "")},
    };
}

// The long model loaded, the short search and a simulation alone: what they take sets the
// budgets under which they must be answered after the long searches, whatever those met.
std::vector<step> short_search_session()
{
    return {
        {request("newXMLSystem3", long_model(100000))},
        {request("modelCheck", "E<> n == 3"), true},
        {request("modelCheck", "simulate [<=50; 400] {n}"), true},
        {request("getVersion", "")},
    };
}

struct outcome_of_session
{
    std::vector<std::string> replies;  // one per request sent, progress reports left out
    std::vector<std::string> sent;
    int memory_errors = 0;
    std::string output;
    std::string errors;
    std::optional<int> status;
    // What the session took: its most bytes live at once and its allocations.
    std::size_t peak = 0;
    std::uint64_t allocations = 0;
    // The bytes live the budget allowed above the start; none for no budget.
    std::size_t budget = std::numeric_limits<std::size_t>::max();
};

const std::string memory_error = R"({"#error":"$memory_exhausted"})";

// Where the object that begins at start ends, read while the output grows: the scan goes on
// from where it stopped, so that a reply of many megabytes is read once, not once a chunk.
class object_scan
{
public:
    explicit object_scan(std::size_t start) : at(start) {}

    // One past the object's closing brace once text holds it; npos before.
    std::size_t end_in(const std::string& text)
    {
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (escaped) {
                escaped = false;
            } else if (quoted) {
                escaped = c == '\\';
                quoted = c != '"';
            } else if (c == '"') {
                quoted = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return ++at;
            }
        }
        return std::string::npos;
    }

private:
    std::size_t at;
    int depth = 0;
    bool quoted = false;
    bool escaped = false;
};

// The next reply from at on, the answers to progress reports given ("continue"); empty when
// none comes in time. at moves past it.
std::string next_reply(child_process& server, std::size_t& at)
{
    constexpr child_process::duration patience = std::chrono::minutes(2);
    for (;;) {
        std::size_t end = std::string::npos;
        std::optional<object_scan> scan;
        for (;;) {
            const std::string& output = server.output();
            if (!scan) {
                while (at < output.size() && output[at] == '\n') ++at;
                if (at < output.size()) scan.emplace(at);
            }
            if (scan) {
                end = scan->end_in(output);
                if (end != std::string::npos) break;
            }
            const std::size_t before = output.size();
            server.read_output_until("}", before, patience);
            if (server.output().size() == before) return "";
        }
        const std::string reply = server.output().substr(at, end - at);
        at = end;
        if (reply.rfind(R"({"res":"prog")", 0) == 0) {
            server.write_input(request("continue", ""));
            continue;
        }
        return reply;
    }
}

// The law's session in a forked server whose heap the budget holds from its first request on
// (budget arms the limit; the server is signalled once it has greeted).
template <typename Budget>
outcome_of_session serve_with(const std::vector<step>& steps, Budget budget)
{
    child_process server([budget] {
        __gnu_cxx::stdio_filebuf<char> input(STDIN_FILENO, std::ios::in);
        __gnu_cxx::stdio_filebuf<char> output(STDOUT_FILENO, std::ios::out);
        std::istream in(&input);
        std::ostream out(&output);
        // An exception that ends the server shows where it was thrown.
        std::set_terminate([] {
            __sanitizer_print_stack_trace();
            std::abort();
        });
        budget();
        const int status = serve(in, out, nullptr);
        // Outside the law's output: what the session took.
        std::fprintf(stderr, "took %zu %llu\n", memory_budget::peak_above_start(),
                     static_cast<unsigned long long>(memory_budget::made_since_start()));
        return status;
    });
    outcome_of_session result;
    server.read_output_until("json\n");
    // The server has made what it needs before its first request: the budget holds from here.
    server.send_signal(SIGUSR1);
    std::size_t at = 5;
    bool model = false;
    for (const step& s : steps) {
        if (s.needs_model && !model) continue;
        server.write_input(s.request);
        result.sent.push_back(s.request.substr(0, 60));
        const std::string reply = next_reply(server, at);
        EXPECT_FALSE(reply.empty()) << "no reply to " << s.request.substr(0, 200);
        if (reply.empty()) break;
        result.replies.push_back(reply);
        if (reply == memory_error) ++result.memory_errors;
        if (s.request.find(R"("cmd":"newXMLSystem3")") != std::string::npos) {
            model = reply.rfind(R"({"res":"ok")", 0) == 0;
        }
    }
    server.write_input(quit);
    server.close_input();
    result.output = server.read_all_output(std::chrono::minutes(2));
    result.status = server.wait(std::chrono::minutes(1));
    result.errors = server.error_output();
    const std::size_t line = result.errors.rfind("took ");
    if (line != std::string::npos) {
        std::istringstream took(result.errors.substr(line + 5));
        took >> result.peak >> result.allocations;
        result.errors.erase(line);
    }
    return result;
}

// What holds under every budget: one reply per request, whole (the output is the greeting
// and those replies, each an object), then the end: status 0 and a clean standard error.
void expect_law(const outcome_of_session& session, const std::string& budget)
{
    SCOPED_TRACE(budget);
    ASSERT_TRUE(session.status.has_value()) << "the server did not end";
    EXPECT_TRUE(WIFEXITED(*session.status) && WEXITSTATUS(*session.status) == 0) << "status " << *session.status << "\n"
                                                                                 << session.errors;
    EXPECT_EQ("", session.errors);
    EXPECT_EQ(session.sent.size(), session.replies.size());
    std::vector<std::string> pieces = pieces_of(session.output);
    std::size_t progress = 0;
    std::vector<std::string> replies;
    for (const std::string& piece : pieces) {
        if (piece.rfind(R"({"res":"prog")", 0) == 0) {
            ++progress;
        } else {
            replies.push_back(piece);
        }
    }
    ASSERT_GE(replies.size(), session.replies.size()) << session.output.substr(0, 2000);
    for (std::size_t k = 0; k < session.replies.size(); ++k) {
        EXPECT_EQ(session.replies[k], replies[k]);
        EXPECT_EQ('{', replies[k].front()) << session.sent[k];
        EXPECT_EQ('}', replies[k].back()) << session.sent[k];
    }
    const std::vector<std::string> rest(replies.begin() + static_cast<std::ptrdiff_t>(session.replies.size()),
                                        replies.end());
    // "quit" unread for want of memory is answered as a request, then the end of input is
    // (by its error object, or by the memory error when even that has no room).
    const std::string end_of_input = R"({"#error":"Unexpected EOF. Please terminate by issuing a 'quit' command."})";
    const bool quit_unread =
        rest.size() == 2 && rest[0] == memory_error && (rest[1] == end_of_input || rest[1] == memory_error);
    EXPECT_TRUE(rest.empty() || quit_unread) << "after the last request: " << session.output.substr(0, 2000);
}

// The session without a budget: every request succeeds (the law's requests ask real work), and
// what it took sets the budgets.
outcome_of_session unlimited_session(const std::vector<step>& steps)
{
    const outcome_of_session free = serve_with(steps, [] {
        memory_budget::limit_on_signal(std::numeric_limits<std::size_t>::max(),
                                       std::numeric_limits<std::uint64_t>::max());
    });
    expect_law(free, "no budget");
    for (std::size_t k = 0; k < free.replies.size(); ++k) {
        EXPECT_EQ(0u, free.replies[k].rfind(R"({"res":"ok")", 0)) << free.sent[k] << "\n"
                                                                  << free.replies[k].substr(0, 300);
    }
    EXPECT_EQ(free.sent.size(), steps.size());
    EXPECT_GT(free.peak, 0u);
    EXPECT_GT(free.allocations, 1000u);
    return free;
}

// The law under limits of the bytes live at the shares of the session's peak; answers the
// sessions served.
std::vector<outcome_of_session> law_under_live_bytes(const std::vector<step>& steps, const std::vector<double>& shares)
{
    const outcome_of_session free = unlimited_session(steps);
    std::vector<outcome_of_session> sessions;
    int memory_errors = 0;
    for (const double share : shares) {
        const auto bytes = static_cast<std::size_t>(share * static_cast<double>(free.peak));
        outcome_of_session limited = serve_with(
            steps, [bytes] { memory_budget::limit_on_signal(bytes, std::numeric_limits<std::uint64_t>::max()); });
        limited.budget = bytes;
        expect_law(limited, std::to_string(bytes) + " bytes live (" + std::to_string(share) + " of the peak)");
        memory_errors += limited.memory_errors;
        // The last request, "getVersion", needs next to nothing: the session went on to it.
        sessions.push_back(limited);
        EXPECT_FALSE(limited.replies.empty());
        if (limited.replies.empty()) continue;
        EXPECT_EQ(0u, limited.replies.back().rfind(R"({"res":"ok","info":"TOLMAR version)", 0))
            << share << ": " << limited.replies.back();
    }
    // The budgets cut into the session: the law saw memory run out.
    EXPECT_GT(memory_errors, 0);
    return sessions;
}

// The law where the allocations stop at points spread evenly over the allocations of the whole
// session (the smaller steps shifted, so that they do not fall on one stride).
void law_where_allocations_stop(const std::vector<step>& steps, std::uint64_t points)
{
    const outcome_of_session free = unlimited_session(steps);
    int memory_errors = 0;
    for (std::uint64_t k = 0; k < points; ++k) {
        const std::uint64_t count = free.allocations * k / points + k % 3;
        const outcome_of_session limited = serve_with(
            steps, [count] { memory_budget::limit_on_signal(std::numeric_limits<std::size_t>::max(), count); });
        expect_law(limited, "allocations stopped after " + std::to_string(count));
        memory_errors += limited.memory_errors;
    }
    EXPECT_GT(memory_errors, 0);
}

TEST(MemoryLaw, EveryRequestIsAnsweredOnceWhateverTheLiveBytesAllow)
{
    law_under_live_bytes(law_session(), {0.02, 0.1, 0.3, 0.5, 0.7, 0.85, 0.95});
}

TEST(MemoryLaw, EveryRequestIsAnsweredOnceWhereverTheAllocationsStop)
{
    law_where_allocations_stop(law_session(), 40);
}

TEST(MemoryLaw, LongTracesAreAnsweredOnceWhateverTheLiveBytesAllow)
{
    const std::vector<step> steps = long_trace_session();
    const std::vector<outcome_of_session> sessions = law_under_live_bytes(steps, {0.05, 0.2, 0.4, 0.6, 0.8, 0.95});
    // Whatever the long searches took, they gave it back: under a budget that holds the model,
    // the short search and the simulation alone (the state store's pools counted), both are
    // answered. A simulation takes nothing the searches kept, so it found no room while they
    // held their stores.
    const outcome_of_session alone = unlimited_session(short_search_session());
    int fitting = 0;
    for (const outcome_of_session& session : sessions) {
        if (session.replies.size() != steps.size()) {
            // The model found no room: only the requests that need none were sent.
            EXPECT_LT(session.budget, alone.peak) << session.replies.front().substr(0, 300);
            continue;
        }
        const std::string& short_search = session.replies[session.replies.size() - 3];
        const std::string& simulation = session.replies[session.replies.size() - 2];
        if (session.budget >= alone.peak) {
            ++fitting;
            EXPECT_EQ(0u, short_search.rfind(R"({"res":"ok","info":{"status":"T")", 0))
                << session.budget << " bytes live, the short requests alone took " << alone.peak << ": "
                << short_search.substr(0, 300);
            EXPECT_EQ(0u, simulation.rfind(R"({"res":"ok")", 0)) << session.budget << ": " << simulation.substr(0, 300);
        }
    }
    EXPECT_GT(fitting, 0) << "no budget held the short search alone (" << alone.peak << " bytes)";
}

TEST(MemoryLaw, LongTracesAreAnsweredOnceWhereverTheAllocationsStop)
{
    law_where_allocations_stop(long_trace_session(), 12);
}

}  // namespace
