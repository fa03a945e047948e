// A child process with pipes on its standard input, output and error, for tests that
// drive the real server (or a fork of the test process that runs its session). Every wait is bounded: a hang fails the test instead of
// blocking it, and the destructor kills a child that is still running. The destructor also
// checks every error reply the child wrote for a real place: no column above 10^6 and never
// the lost-context text; and that all it wrote is UTF-8.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class child_process
{
public:
    using duration = std::chrono::milliseconds;

    // Starts executable with the given arguments (argv[0] included).
    explicit child_process(const std::vector<std::string>& argv);
    // Forks the test process: the child runs body with the pipes as its standard input, output
    // and error, and ends with body's result as its exit status, without running the exit
    // hooks of the test process.
    explicit child_process(const std::function<int()>& body);
    ~child_process();

    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Writes text to the child's standard input; false when the child stopped reading
    // or the time ran out.
    bool write_input(const std::string& text, duration timeout = default_timeout);
    void close_input();

    // Reads standard output until it contains text, it ends or the time runs out; returns
    // all output read so far.
    const std::string& read_output_until(const std::string& text, duration timeout = default_timeout);
    // The same, looking for text only from position from of the output on.
    const std::string& read_output_until(const std::string& text, std::size_t from, duration timeout = default_timeout);
    // Reads standard output (and error) until both end or the time runs out.
    const std::string& read_all_output(duration timeout = default_timeout);

    // The raw wait status once the child ended, or nothing when the time ran out.
    std::optional<int> wait(duration timeout = default_timeout);

    void send_signal(int signal);

    const std::string& output() const { return out_text; }
    const std::string& error_output() const { return err_text; }
    // The child's process id (for reading its figures from /proc).
    pid_t process_id() const { return pid; }

    static constexpr duration default_timeout{20000};

private:
    // Reads what is available from stdout and stderr, waiting at most until deadline;
    // false when the time ran out before anything happened.
    bool pump(std::chrono::steady_clock::time_point deadline);

    pid_t pid = -1;
    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string out_text;
    std::string err_text;
    std::optional<int> status;
};
