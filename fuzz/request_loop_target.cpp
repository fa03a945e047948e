// Fuzz target "request_loop": the server's request loop over an in-memory stream, with the
// server's own command table. "close" and "quit", and an option string that would end the
// server, end the loop instead of the process.
//
// Nothing may leave the loop: every fault of a request becomes a reply, and the exceptions
// that end the server do so through exit, which the fuzzer reports as a finding. The loop's
// output starts with the greeting and, unless "close" or "quit" ended it, ends with a newline.
#include <sstream>

#include "fuzz/fuzz_target.h"
#include "modeldoc/document.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/json_writer.h"
#include "server/option_string.h"
#include "server/protocol_handler.h"

namespace {

// Not a std::exception, so that no clause of the loop's catch table takes it.
struct SessionEnd {};

void endSession(message_reader&, message_writer&) { throw SessionEnd(); }

// An option string that would end the server ends the session instead.
[[noreturn]] void endOnFatalOption(const std::string&) { throw SessionEnd(); }

// Leaves the process-wide session as a new process has it, for the next input.
void resetSession() {
    engine_session& session = engine_session::instance();
    session.release();
    session.document.reset();
    session.listener = nullptr;
    session.options = Options();
}

void run(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    set_reply_number_format(out);
    bool finished = false;
    const fatal_option_handler previous = on_fatal_option;
    on_fatal_option = endOnFatalOption;
    {
        protocol_handler handler(in, out);
        handler.commands = get_command_map(&handler);
        handler.commands["close"] = endSession;
        handler.commands["quit"] = endSession;
        try {
            finished = fuzz::callAllowing<SessionEnd>("protocol_handler::run", [&] { handler.run(); });
        } catch (...) {
            on_fatal_option = previous;
            resetSession();
            throw;
        }
    }
    on_fatal_option = previous;
    resetSession();
    const std::string replies = out.str();
    fuzz::require(replies.rfind("json\n", 0) == 0, "the replies do not start with the greeting");
    if (finished)
        fuzz::require(replies.back() == '\n', "the replies do not end with a newline");
}

const fuzz::Registration registered{"request_loop", run};

}  // namespace
