// Async-signal-safe formatting and writing of the signal report.
#include "server/signal_report.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Appends text to buffer[length..size); returns the new length.
std::size_t append(char* buffer, std::size_t size, std::size_t length, const char* text) noexcept
{
    // Text that does not fit is cut, and once length equals size nothing more is stored, so calls
    // can be chained without checking for a full buffer.
    for (; *text != '\0' && length < size; ++text) {
        buffer[length++] = *text;
    }
    return length;
}

// Collects the digits lowest first and copies them back in reverse: -15 is stored as '5', '1' and
// comes out as "-15".
std::size_t append_decimal(char* buffer, std::size_t size, std::size_t length, int value) noexcept
{
    // Holds digits only, at most ten for a 32-bit magnitude; the sign goes straight into buffer.
    char digits[12];
    std::size_t count = 0;
    // Negated in unsigned arithmetic, so INT_MIN has a magnitude too.
    unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    // The body runs before the test so that 0 still yields one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0 && length < size) {
        buffer[length++] = '-';
    }
    while (count > 0 && length < size) {
        buffer[length++] = digits[--count];
    }
    return length;
}

// Returns literals, which need no allocation inside a signal handler; null makes the caller fall
// back to the number.
const char* signal_name(int signal) noexcept
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGSEGV: return "SIGSEGV";
    case SIGTERM: return "SIGTERM";
    default: return nullptr;
    }
}

}  // namespace

// A named signal stands before the word "signal", a number after it: SIGTERM gives 28 + 7 + 9 = 44
// bytes, and an unnamed signal 40 ends in "received signal 40".
std::size_t format_signal_report(int signal, char* buffer, std::size_t size) noexcept
{
    std::size_t length = append(buffer, size, 0, "{\"#error\": \"Server received ");
    if (const char* name = signal_name(signal)) {
        length = append(buffer, size, length, name);
        length = append(buffer, size, length, " signal\"}");
    } else {
        length = append(buffer, size, length, "signal ");
        length = append_decimal(buffer, size, length, signal);
        length = append(buffer, size, length, "\"}");
    }
    return length;
}

void write_signal_report(int fd, int signal) noexcept
{
    char buffer[64];
    const std::size_t length = format_signal_report(signal, buffer, sizeof buffer);
    std::size_t written = 0;
    while (written < length) {
        // A partial write returns fewer bytes than asked, so the next call resumes at the first
        // unwritten one.
        const ssize_t n = ::write(fd, buffer + written, length - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any failure other than an interruption drops the rest of the report, and the caller
            // is not told.
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}
