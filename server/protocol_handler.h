// The command server: reads one request at a time from its input, calls the command's
// function, and turns every exception a command lets escape into a reply. It is also
// the progress listener through which a running job reports and asks whether to go on.
#pragma once

#include "server/command_map.h"
#include "server/message.h"
#include "server/progress.h"
#include "server/reply_buffer.h"

#include <istream>
#include <ostream>

class protocol_handler : public progress_listener
{
public:
    protocol_handler(std::istream& in, std::ostream& out);
    ~protocol_handler() override = default;

    protocol_handler(const protocol_handler&) = delete;
    protocol_handler& operator=(const protocol_handler&) = delete;

    // Writes the greeting, then serves requests until the input reaches its end.
    // Returns after the final newline; some errors and "close"/"quit" end the process.
    void run();

    // Writes a progress report and blocks for the client's answer: true for
    // "interrupt", false for "continue"; any other command raises
    // unexpected_command_error.
    bool on_progress(const progress_info& info) override;

    std::istream* input;
    std::ostream* output;
    // What the commands write goes through the reply buffer onto output, one whole reply at
    // a time (see reply_buffer.h).
    reply_buffer pending;
    std::ostream replies;
    message_reader reader;
    message_writer writer;
    command_map commands;

private:
    void handle_request();
};

// Text of the error object that memory exhaustion inside a command yields.
extern const char* const memory_exhausted_text;

// What ends the server after the reply to a fault it cannot go on after (FatalError, the
// TolmarException family). The default exits with status 1, so that the exit hooks run; a
// harness that runs the loop inside its own process (the fuzz targets) installs one that
// throws instead. It must not return.
using fatal_end_handler = void (*)();
extern fatal_end_handler on_fatal_end;
