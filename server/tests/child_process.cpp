// Child processes for the end-to-end tests: posix_spawn (or fork) with three pipes, poll
// with deadlines.
#include "child_process.h"

#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs one child and talks to it over three pipes. Both constructors open the pipes, start the
// child and keep only the parent's ends. From then on pump alone moves bytes from the child into
// out_text and err_text, and write_input and the read methods call it in loops until their own
// deadline. A descriptor of -1 means closed, which poll skips and the loops take as the end. A set
// status means the child has been reaped, after which its pid is neither waited for nor signalled
// again.
extern char** environ;

namespace {

void close_fd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Every located error the server wrote must say where it lies: no column beyond any real
// line (an unknown position read as a place) and no context lost on the way. And every reply
// is UTF-8, whatever the session sent.
void expect_placed_errors(const std::string& output)
{
    // The position equals the text's size when no invalid byte was found.
    const std::size_t invalid = base::firstInvalidUtf8(output);
    EXPECT_EQ(invalid, output.size()) << "not UTF-8: " << output.substr(invalid > 200 ? invalid - 200 : 0, 400);
    EXPECT_EQ(output.find("(bug: lost path to error context)"), std::string::npos) << output;
    for (const char* const field : {"\"begcol\":", "\"endcol\":"}) {
        const std::string key = field;
        // Parsing stops at the first character after the digits. A negative column fails too:
        // strtoull turns -1 into its largest value, far above 1000000.
        for (std::size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) {
            const unsigned long long column = std::strtoull(output.c_str() + at + key.size(), nullptr, 10);
            EXPECT_LE(column, 1000000u) << output.substr(at > 200 ? at - 200 : 0, 400);
        }
    }
}

// A passed deadline gives 0, never a negative number, since poll takes a negative timeout as
// waiting without end.
int remaining_ms(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The pipes of a child's standard input, output and error: [0] the end read, [1] the end written.
struct child_pipes
{
    int in[2];
    int out[2];
    int err[2];
};

child_pipes open_pipes()
{
    // A child that stops reading must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    child_pipes pipes{};
    // O_CLOEXEC keeps these ends out of other programs the tests start. A stray copy of a write
    // end would hold back the end of the stream.
    if (pipe2(pipes.in, O_CLOEXEC) != 0 || pipe2(pipes.out, O_CLOEXEC) != 0 || pipe2(pipes.err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    return pipes;
}

// Closes the child's ends in the parent and hands it its own.
void keep_parent_ends(const child_pipes& pipes, int& in_fd, int& out_fd, int& err_fd)
{
    ::close(pipes.in[0]);
    ::close(pipes.out[1]);
    ::close(pipes.err[1]);
    in_fd = pipes.in[1];
    out_fd = pipes.out[0];
    err_fd = pipes.err[0];
}

}  // namespace

child_process::child_process(const std::vector<std::string>& argv)
{
    const child_pipes pipes = open_pipes();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies dup2 makes lack the close-on-exec flag, so descriptors 0 to 2 survive the exec
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, pipes.in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes.out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes.err[1], STDERR_FILENO);

    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const int result = posix_spawn(&pid, argv.at(0).c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Comes after the spawn, as the child needs its ends until then. If the parent kept the write
    // ends, reads would never report the end of output.
    keep_parent_ends(pipes, in_fd, out_fd, err_fd);
    if (result != 0) {
        pid = -1;
        throw std::runtime_error("cannot start " + argv.at(0));
    }
}

child_process::child_process(const std::function<int()>& body)
{
    const child_pipes pipes = open_pipes();
    // Nothing the test process buffered may be written twice.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    pid = ::fork();
    if (pid == 0) {
        ::dup2(pipes.in[0], STDIN_FILENO);
        ::dup2(pipes.out[1], STDOUT_FILENO);
        ::dup2(pipes.err[1], STDERR_FILENO);
        // No exec follows, so O_CLOEXEC closes nothing here. A child still holding pipes.in[1]
        // would never see its own input end.
        for (const int fd : {pipes.in[0], pipes.in[1], pipes.out[0], pipes.out[1], pipes.err[0], pipes.err[1]}) {
            ::close(fd);
        }
        ::_exit(body());
    }
    keep_parent_ends(pipes, in_fd, out_fd, err_fd);
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
}

child_process::~child_process()
{
    close_fd(in_fd);
    // A pid of -1 must not reach kill, where it means every process that may be signalled. The
    // waitpid after the kill leaves no zombie.
    if (pid > 0 && !status) {
        ::kill(pid, SIGKILL);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
    }
    close_fd(out_fd);
    close_fd(err_fd);
    expect_placed_errors(out_text);
}

bool child_process::write_input(const std::string& text, duration timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t written = 0;
    while (written < text.size()) {
        // The output is read meanwhile: a child blocked on a full reply pipe reads no input.
        pollfd p[3] = {{in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        if (::poll(p, 3, remaining_ms(deadline)) <= 0) {
            return false;
        }
        // Something is already there to read or has hung up, so pump does not wait here.
        if ((p[1].revents | p[2].revents) != 0) {
            pump(deadline);
        }
        if (p[0].revents == 0) {
            continue;
        }
        const ssize_t n = ::write(in_fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        // A write may take only part of the text; the next round goes on from there.
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void child_process::close_input()
{
    close_fd(in_fd);
}

bool child_process::pump(std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, remaining_ms(deadline));
    // A timeout gives false, while an interrupted poll gives true so that callers try again with
    // the time left.
    if (ready <= 0) {
        return ready < 0 && errno == EINTR;
    }
    int* descriptors[2] = {&out_fd, &err_fd};
    std::string* texts[2] = {&out_text, &err_text};
    for (int i = 0; i < 2; ++i) {
        if (*descriptors[i] < 0 || fds[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        // One read for each ready stream; what exceeds the buffer waits for the next call, so
        // 10000 bytes need at least three.
        const ssize_t n = ::read(*descriptors[i], buffer, sizeof buffer);
        if (n > 0) {
            texts[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close_fd(*descriptors[i]);
        }
    }
    return true;
}

const std::string& child_process::read_output_until(const std::string& text, duration timeout)
{
    return read_output_until(text, 0, timeout);
}

const std::string& child_process::read_output_until(const std::string& text, std::size_t from, duration timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searches the gathered text again after each pump, so a match split across two reads is
    // found.
    while (out_fd >= 0 && out_text.find(text, from) == std::string::npos) {
        if (!pump(deadline)) {
            break;
        }
    }
    return out_text;
}

const std::string& child_process::read_all_output(duration timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Both streams are drained, since a child blocked on a full error pipe would never finish its
    // output.
    while (out_fd >= 0 || err_fd >= 0) {
        if (!pump(deadline)) {
            break;
        }
    }
    return out_text;
}

// Reads no pipes: a child stuck on a full one does not end, so drain its output first.
std::optional<int> child_process::wait(duration timeout)
{
    if (status || pid <= 0) {
        return status;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = ::waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            status = raw;
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void child_process::send_signal(int signal)
{
    if (pid > 0 && !status) {
        ::kill(pid, signal);
    }
}
