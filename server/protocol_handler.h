// The command server: reads one request at a time from its input, calls the command's
// function, and turns every exception a command lets escape into a reply. Every end of the
// server but a signal and a fatal option returns from its loop with the process's exit status.
// It is also the progress listener through which a running job reports and asks whether to
// go on.
#pragma once

#include "server/command_map.h"
#include "server/message.h"
#include "server/progress.h"
#include "server/reply_buffer.h"
#include "server/request_buffer.h"

#include <istream>
#include <optional>
#include <ostream>

class engine_session;

class protocol_handler : public progress_listener
{
public:
    // Serves the requests of in on out; session (which must outlive the handler) places the
    // faults of model code in its document.
    protocol_handler(std::istream& in, std::ostream& out, const engine_session& session);
    ~protocol_handler() override = default;

    protocol_handler(const protocol_handler&) = delete;
    protocol_handler& operator=(const protocol_handler&) = delete;

    // Writes the greeting, then serves requests until the server ends; returns the exit
    // status. At the end of the input: 0, after the final newline. At "close" or "quit": 0,
    // with nothing more written. After the reply to a fault the server cannot go on after
    // (FatalError, the TolmarException family): 1. A fatal option (fatal_option_error) leaves
    // the loop with no reply, for main to end the server with status 1.
    int run();

    // Writes a progress report and blocks for the client's answer: true for
    // "interrupt", false for "continue"; any other command raises
    // unexpected_command_error.
    bool on_progress(const progress_info& info) override;

    // The requests are read through request_source (see request_buffer.h); input is the stream
    // over it.
    request_buffer request_source;
    std::istream requests;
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
    // Serves one request and answers it, or its fault, by the catch table; the exit status
    // when the server is to end. Throws when the fault's own reply cannot be written.
    std::optional<int> serve_request();
    // Forgets what was written of a reply that cannot be finished, and the stream's failure.
    void drop_reply();
    // {"#error":"$memory_exhausted"}, in place of what was written of the reply, written at
    // once and without taking memory.
    void answer_memory_exhausted();
    // The one reply of a request whose reply, or the reply of its fault, could not be made:
    // "$memory_exhausted", unless the output itself refused the bytes (then nothing).
    void answer_lost_reply();

    // Marks the next request and scans it (request_end: where it ends, when it is well
    // formed); the reader then stands at its start, limited to it. std::bad_alloc when it
    // could not be kept, after passing over it.
    void scan_next_request();
    // Reads and serves one request. A request that is one well-formed JSON object is scanned
    // whole first: whether its command fails or answers without reading all of it, the rest
    // of it is skipped, so it gets one reply.
    void handle_request();

    // After a request: reading may go on past its end. True when the command met that end
    // (an unquoted value ran to it); the input is then readable again.
    bool end_request();

    // Where the request being served ends, when it was scanned whole; else 0.
    std::uint64_t request_end = 0;
    const engine_session& session;
};

// Text of the error object that memory exhaustion inside a command yields.
extern const char* const memory_exhausted_text;
// Text of the error object of a well-formed request whose command read past its end.
extern const char* const unquoted_value_text;
