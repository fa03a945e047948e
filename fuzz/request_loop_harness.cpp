// The request loop run inside the fuzzer's process (see request_loop_harness.h).
#include "fuzz/request_loop_harness.h"

#include <sstream>

#include "fuzz/fuzz_target.h"
#include "modeldoc/document.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/json_writer.h"
#include "server/option_string.h"
#include "server/protocol_handler.h"
#include "server/tests/engine_session_access.h"

namespace fuzz {

namespace {

// Not a std::exception, so that no clause of the loop's catch table takes it.
struct SessionEnd
{};

void endSession(message_reader&, message_writer&)
{
    throw SessionEnd();
}

// An option string that would end the server ends the session instead.
[[noreturn]] void endOnFatalOption(const std::string&)
{
    throw SessionEnd();
}

// So does a fault after which the server ends.
[[noreturn]] void endOnFatalFault()
{
    throw SessionEnd();
}

// Leaves the process-wide session as a new process has it, for the next input.
void resetSession()
{
    engine_session& session = engine_session::instance();
    session.release();
    session.set_document(nullptr);
    engine_session_access::listener(session) = nullptr;
    engine_session_access::options(session) = Options();
}

// Puts the server's handlers back however the loop ends.
class InProcessEnds
{
public:
    InProcessEnds() : option_(on_fatal_option), fault_(on_fatal_end)
    {
        on_fatal_option = endOnFatalOption;
        on_fatal_end = endOnFatalFault;
    }
    ~InProcessEnds()
    {
        on_fatal_option = option_;
        on_fatal_end = fault_;
        resetSession();
    }
    InProcessEnds(const InProcessEnds&) = delete;
    InProcessEnds& operator=(const InProcessEnds&) = delete;

private:
    fatal_option_handler option_;
    fatal_end_handler fault_;
};

}  // namespace

void runRequestLoop(const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    set_reply_number_format(out);
    bool finished = false;
    {
        const InProcessEnds ends;
        protocol_handler handler(in, out);
        handler.commands = get_command_map(&handler);
        handler.commands["close"] = endSession;
        handler.commands["quit"] = endSession;
        finished = callAllowing<SessionEnd>("protocol_handler::run", [&] { handler.run(); });
    }
    const std::string replies = out.str();
    require(replies.rfind("json\n", 0) == 0, "the replies do not start with the greeting");
    if (finished) require(replies.back() == '\n', "the replies do not end with a newline");
}

}  // namespace fuzz
