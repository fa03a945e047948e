// Entry point of tolmar-server: installs the signal reporter, makes the engine session,
// records where imported libraries lie, seeds the random generators, and runs the request
// loop on standard input and output. Every end but a signal returns here, through the
// loop, so the session and the handler go as stack objects do. Reads no options and no
// environment; of its arguments only the program path is used.
#include "base/current_time.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/json_writer.h"
#include "server/options_exception.h"
#include "server/program_directory.h"
#include "server/protocol_handler.h"
#include "server/random_seeds.h"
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

    // Declared first: the handler and the commands refer to it, so it goes after them.
    engine_session session;
    session.add_library_paths(program_directory(argc > 0 ? argv[0] : nullptr));

    seed_random_generators(current_time());

    protocol_handler server(std::cin, std::cout, session);
    set_reply_number_format(std::cout);
    server.commands = get_command_map(session, &server);

    try {
        return server.run();
    } catch (const fatal_option_error& e) {
        // No reply: the message goes to standard error.
        std::cerr << e.what() << '\n';
        return 1;
    }
}
