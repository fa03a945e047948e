// Scripted sessions with the real tolmar-server, for the end-to-end tests: a request line,
// a whole session from input to exit, its output cut into replies, one request at a time
// to a running server (ask, quit_cleanly), a working directory for servers that write files,
// and the small model M
// with its description.
#pragma once

#include "child_process.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace session_runner {

inline const std::string& server_path()
{
    static const std::string path = tolmar_test::binaryPath("server/tolmar-server");
    return path;
}

// The whole file; a file that cannot be read fails the test.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct outcome
{
    std::string output;
    int exit_code = -1;  // -1 when the server did not exit normally
};

// How long a whole session may take: seconds on a quiet machine, several times that on a
// loaded one; only a hang takes longer.
inline constexpr child_process::duration session_timeout = std::chrono::minutes(3);

// The CPU time, in seconds, of this process's children that ended and were waited for (a
// server of run_session once it returned): what a session cost, however loaded the machine.
inline double ended_children_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Feeds the whole input, closes standard input and collects everything up to the end;
// standard error must hold exactly errors.
inline outcome run_session(const std::string& input, const std::string& errors = "",
                           child_process::duration timeout = session_timeout)
{
    child_process child({server_path()});
    child.write_input(input, timeout);  // may stop early when the server ends first
    child.close_input();
    outcome result;
    result.output = child.read_all_output(timeout);
    const std::optional<int> status = child.wait(timeout);
    EXPECT_TRUE(status.has_value()) << "server did not end in time";
    if (status && WIFEXITED(*status)) {
        result.exit_code = WEXITSTATUS(*status);
    }
    EXPECT_EQ(errors, child.error_output());
    return result;
}

// The end of the JSON value that starts at start (object, array, string, number or word): the
// position just after it, or npos when the text ends inside it.
inline std::size_t json_value_end(const std::string& text, std::size_t start)
{
    int depth = 0;
    bool quoted = false;
    for (std::size_t k = start; k < text.size(); ++k) {
        const char c = text[k];
        if (quoted) {
            if (c == '\\') {
                ++k;
            } else if (c == '"') {
                quoted = false;
                if (depth == 0) return k + 1;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return k;
            if (--depth == 0) return k + 1;
        } else if (c == ',' && depth == 0) {
            return k;
        }
    }
    return depth == 0 && !quoted ? text.size() : std::string::npos;
}

// The pieces of the output after "json": each reply object whole (strings may hold line
// breaks, and an error object ends without one), and each line of other text between them.
inline std::vector<std::string> pieces_of(const std::string& output)
{
    std::vector<std::string> pieces;
    size_t k = output.rfind("json\n", 0) == 0 ? 5 : 0;
    while (k < output.size()) {
        if (output[k] == '\n') {
            ++k;
        } else if (output[k] == '{') {
            const size_t end = std::min(json_value_end(output, k), output.size());
            pieces.push_back(output.substr(k, end - k));
            k = end;
        } else {
            const size_t end = std::min(output.find('\n', k), output.size());
            pieces.push_back(output.substr(k, end - k));
            k = end;
        }
    }
    return pieces;
}

// The text of a string field of a reply line ("" when it has none).
inline std::string field(const std::string& reply, const std::string& name)
{
    const std::string key = "\"" + name + "\":\"";
    const size_t start = reply.find(key);
    if (start == std::string::npos) return "";
    const size_t from = start + key.size();
    return reply.substr(from, reply.find('"', from) - from);
}

// One request with args as a quoted string.
inline std::string request(const std::string& command, const std::string& args)
{
    std::string quoted;
    for (const char c : args) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return "{\"cmd\":\"" + command + "\",\"args\":\"" + quoted + "\"}\n";
}

// One request with args as an object.
inline std::string object_request(const std::string& command, const std::string& args)
{
    return "{\"cmd\":\"" + command + "\",\"args\":" + args + "}\n";
}

inline const std::string quit = request("quit", "");

// One request to a running server and its reply line (without the newline). The requests go
// one at a time: a long scripted session would fill the reply pipe before all were written.
inline std::string ask(child_process& server, const std::string& line)
{
    const std::size_t from = server.output().size();
    server.write_input(line);
    const std::string& output = server.read_output_until("\n", from);
    const std::size_t end = output.find('\n', from);
    EXPECT_NE(std::string::npos, end) << "no reply to " << line;
    return end == std::string::npos ? output.substr(from) : output.substr(from, end - from);
}

// The next whole line of a running server's output from at, which moves past it; nothing when
// the server writes no more in time.
inline std::optional<std::string> next_line(child_process& server, std::size_t& at)
{
    const std::string& output = server.read_output_until("\n", at);
    const std::size_t end = output.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    std::string line = output.substr(at, end - at);
    at = end + 1;
    return line;
}

// Loads the model into a server just started, sets the options (when any), installs the
// progress listener and asks the query; the position where the query's replies start.
inline std::size_t ask_listened_query(child_process& server, const std::string& model, const std::string& options,
                                      const std::string& query)
{
    server.read_output_until("json\n");
    const std::string loaded = ask(server, request("newXMLSystem3", model));
    EXPECT_EQ(0u, loaded.rfind(R"({"res":"ok")", 0)) << loaded.substr(0, 300);
    if (!options.empty()) ask(server, request("setOptions", options));
    ask(server, request("getSystemInfo", ""));
    const std::size_t at = server.output().size();
    server.write_input(request("modelCheck", query));
    return at;
}

// Answers each progress report of a listened query with what answer (called with the report's
// line) says, "continue" or "interrupt", until the reply comes: its first line, or nothing
// when the server answers no more (a failure of the test).
inline std::optional<std::string> answer_reports(child_process& server, std::size_t& at, const std::string& query,
                                                 const std::function<const char*(const std::string&)>& answer)
{
    for (;;) {
        const std::optional<std::string> next = next_line(server, at);
        if (!next) {
            ADD_FAILURE() << query << ": no reply; " << server.output().substr(at);
            return std::nullopt;
        }
        if (next->rfind(R"({"res":"prog")", 0) != 0) return next;
        server.write_input(request(answer(*next), ""));
    }
}

// Sends "quit" to a running server and expects a clean end with nothing on standard error.
inline void quit_cleanly(child_process& server)
{
    server.write_input(request("quit", ""));
    server.close_input();
    server.read_all_output();
    EXPECT_EQ("", server.error_output());
    const std::optional<int> status = server.wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The process's working directory while it lives (servers started meanwhile write there).
class working_directory
{
public:
    explicit working_directory(const std::filesystem::path& path) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~working_directory() { std::filesystem::current_path(previous); }
    working_directory(const working_directory&) = delete;
    working_directory& operator=(const working_directory&) = delete;

private:
    std::filesystem::path previous;
};

// int n = 3; clock x; one process in A, with an invariant on A when one is given.
inline std::string model_m(const std::string& declaration = "int n = 3; clock x;", const std::string& invariant = "")
{
    return "<nta><declaration>" + declaration +
           "</declaration><template><name>P</name><location id='a'><name>A</name>" +
           (invariant.empty() ? "" : "<label kind='invariant'>" + invariant + "</label>") +
           "</location><init ref='a'/></template><system>system P;</system></nta>";
}

// The reply to loading model_m() with its default declaration: its description.
inline const std::string ok_model =
    R"({"res":"ok","info":{"warnings":[],"supportedMethods":{"stochastic":true,"concrete":true,"symbolic":true},)"
    R"j("vars":["n"],"clocks":["#t(0)","#time","x"],"procs":[{"name":"P","templ":"P","args":[]}],"gantt":[]}})j"
    "\n";

}  // namespace session_runner
