// The texts of the signal report: a blank after the colon, no newline.
#include "server/signal_report.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace signal_report_test {
namespace {

// Checks the JSON error text that names a received signal, both as format_signal_report lays it in
// a caller's buffer and as write_signal_report sends it through a pipe. The helper builds its
// string from the returned length, so nothing here relies on a terminating zero. The table fixes
// the wording, and the pipe test compares with the helper's result.
std::string report(int signal)
{
    // The longest text expected below, the one for INT_MIN, has 48 characters, so nothing is cut
    // here.
    char buffer[64];
    return std::string(buffer, format_signal_report(signal, buffer, sizeof buffer));
}

TEST(SignalReport, NamedSignalsAndOthers)
{
    // The row for SIGUSR1 spells out 10, its number on common Linux platforms; elsewhere the
    // number may differ.
    const struct
    {
        int signal;
        const char* text;
    } cases[] = {
        {SIGINT, "{\"#error\": \"Server received SIGINT signal\"}"},
        {SIGILL, "{\"#error\": \"Server received SIGILL signal\"}"},
        {SIGABRT, "{\"#error\": \"Server received SIGABRT signal\"}"},
        {SIGFPE, "{\"#error\": \"Server received SIGFPE signal\"}"},
        {SIGSEGV, "{\"#error\": \"Server received SIGSEGV signal\"}"},
        {SIGTERM, "{\"#error\": \"Server received SIGTERM signal\"}"},
        {SIGUSR1, "{\"#error\": \"Server received signal 10\"}"},
        {0, "{\"#error\": \"Server received signal 0\"}"},
        {64, "{\"#error\": \"Server received signal 64\"}"},
        {-3, "{\"#error\": \"Server received signal -3\"}"},
        {INT_MIN, "{\"#error\": \"Server received signal -2147483648\"}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, report(c.signal)) << c.signal;
    }
}

TEST(SignalReport, CutToTheBuffer)
{
    char buffer[10];
    // A short buffer gives a cut text and the count of bytes stored.
    ASSERT_EQ(10u, format_signal_report(SIGTERM, buffer, sizeof buffer));
    EXPECT_EQ("{\"#error\":", std::string(buffer, 10));
}

TEST(SignalReport, WrittenWholeToAFileDescriptor)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    write_signal_report(fds[1], SIGTERM);
    // With the writing end closed, read meets the end of the pipe instead of blocking when nothing
    // was written.
    close(fds[1]);
    char buffer[128];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(report(SIGTERM), std::string(buffer, static_cast<std::size_t>(n)));
}

}  // namespace
}  // namespace signal_report_test
