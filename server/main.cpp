// Entry point of tolmar-server: installs the signal reporter, records where imported
// libraries lie, seeds the random generators, and runs the request loop on standard
// input and output. Reads no options and no environment; of its arguments only the
// program path is used.
#include "base/current_time.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/json_writer.h"
#include "server/program_directory.h"
#include "server/protocol_handler.h"
#include "server/random_seeds.h"
#include "server/signal_report.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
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

    engine_session& session = engine_session::instance();
    session.add_library_paths(program_directory(argc > 0 ? argv[0] : nullptr));

    std::atexit(release_session_at_exit);

    seed_random_generators(current_time());

    auto handler = std::make_unique<protocol_handler>(std::cin, std::cout);
    set_reply_number_format(std::cout);
    handler->commands = get_command_map(handler.get());
    protocol_handler& server = *handler;
    install_protocol_handler(std::move(handler));

    server.run();

    session.release_model();
    return 0;
}
