// Child processes for the end-to-end tests: posix_spawn with three pipes, poll with
// deadlines.
#include "child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
// line (an unknown position read as a place) and no context lost on the way.
void expect_placed_errors(const std::string& output)
{
    EXPECT_EQ(output.find("(bug: lost path to error context)"), std::string::npos) << output;
    for (const char* const field : {"\"begcol\":", "\"endcol\":"}) {
        const std::string key = field;
        for (std::size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) {
            const unsigned long long column = std::strtoull(output.c_str() + at + key.size(), nullptr, 10);
            EXPECT_LE(column, 1000000u) << output.substr(at > 200 ? at - 200 : 0, 400);
        }
    }
}

int remaining_ms(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

child_process::child_process(const std::vector<std::string>& argv)
{
    // A child that stops reading must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);

    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const int result = posix_spawn(&pid, argv.at(0).c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    in_fd = in_pipe[1];
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
    if (result != 0) {
        pid = -1;
        throw std::runtime_error("cannot start " + argv.at(0));
    }
}

child_process::~child_process()
{
    close_fd(in_fd);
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
    while (out_fd >= 0 || err_fd >= 0) {
        if (!pump(deadline)) {
            break;
        }
    }
    return out_text;
}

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
