// The session tolmar-server runs: everything of main but the process's own set-up.
#include "server/serve.h"

#include "base/current_time.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/json_writer.h"
#include "server/options_exception.h"
#include "server/program_directory.h"
#include "server/protocol_handler.h"
#include "server/random_seeds.h"

#include <iostream>

int serve(std::istream& in, std::ostream& out, const char* program_path)
{
    // Declared first: the handler and the commands refer to it, so it goes after them.
    engine_session session;
    session.add_library_paths(program_directory(program_path));

    seed_random_generators(current_time());

    protocol_handler server(in, out, session);
    set_reply_number_format(out);
    server.commands = get_command_map(session, &server);

    try {
        return server.run();
    } catch (const fatal_option_error& e) {
        // No reply: the message goes to standard error.
        std::cerr << e.what() << '\n';
        return 1;
    }
}
