// The request loop run inside the fuzzer's process (see request_loop_harness.h).
#include "fuzz/request_loop_harness.h"

#include <sstream>

#include "fuzz/fuzz_target.h"
#include "fuzz/reply_law.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/json_writer.h"
#include "server/options_exception.h"
#include "server/protocol_handler.h"

namespace fuzz {

namespace {

// Not a std::exception, so that no clause of the loop's catch table takes it.
struct SessionEnd
{};

// "close" and "quit" end the loop as the server's own do, but tell apart an end the client
// asked for from the end of the input, after which the replies must end with a newline.
void endSession(message_reader&, message_writer&)
{
    throw SessionEnd();
}

}  // namespace

void runRequestLoop(const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    set_reply_number_format(out);
    int status = 0;
    bool returned = false;
    {
        // A session of its own, as a new process has it.
        engine_session session;
        protocol_handler handler(in, out, session);
        handler.commands = get_command_map(session, &handler);
        handler.commands["close"] = endSession;
        handler.commands["quit"] = endSession;
        returned =
            callAllowing<SessionEnd, fatal_option_error>("protocol_handler::run", [&] { status = handler.run(); });
    }
    const std::string replies = out.str();
    require(replies.rfind("json\n", 0) == 0, "the replies do not start with the greeting");
    require(!returned || status == 0 || status == 1, "the request loop returned a status other than 0 and 1");
    // Status 1 follows the reply to a fault the server ends after.
    if (returned && status == 0) require(replies.back() == '\n', "the replies do not end with a newline");
    requireReplyLaw(replies);
}

}  // namespace fuzz
