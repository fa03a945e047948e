// The one-line report of a fatal signal: {"#error": "Server received SIGTERM signal"}
// (a blank after the colon, no newline). Formatting is async-signal-safe: no allocation,
// no locale, no stdio, so the signal handler can use it.
#pragma once

#include <cstddef>

// Writes the report for signal into buffer (no terminating NUL) and returns its
// length, cut to size. 64 bytes hold every report.
std::size_t format_signal_report(int signal, char* buffer, std::size_t size) noexcept;

// Writes the report to file descriptor fd with write(2), retrying interrupted and
// partial writes.
void write_signal_report(int fd, int signal) noexcept;
