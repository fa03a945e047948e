// Entry point of tolmar-server: installs the signal reporter and serves one session on
// standard input and output (serve.h). Every end but a signal returns here, through the
// loop, so the session and the handler go as stack objects do. Of its arguments only the
// program path is used; the engines read a few environment variables (server/PROTOCOL.md).
#include "server/serve.h"
#include "server/signal_report.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {

// Reports the signal on standard output and ends the process with status 1. Only
// write(2) and _exit(2): the signal may have arrived in the middle of stdio or malloc.
[[noreturn]] void on_signal(int signal)
{
    write_signal_report(STDOUT_FILENO, signal);
    _exit(1);
}

void install_signal_reporter()
{
    // A file that grows past the process's size limit must fail its write (EFBIG), so that the
    // command answers the error and removes what it began, instead of ending the server.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGILL, SIGABRT, SIGFPE, SIGTERM, SIGINT}) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The standard streams get buffers of their own: in step with C stdio, every character
    // of a request would be a separate locked read, and models arrive as one long string.
    std::ios_base::sync_with_stdio(false);
    install_signal_reporter();
    return serve(std::cin, std::cout, argc > 0 ? argv[0] : nullptr);
}
