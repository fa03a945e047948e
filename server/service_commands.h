// The commands that need no model: "getVersion", "getSystemInfo", "close" and "quit".
#pragma once

#include "server/message.h"

class engine_session;
class progress_listener;

// End the server with status 0 at once (they throw session_end, which the request loop
// returns): the rest of the request stays unread and nothing is written.
[[noreturn]] void cmd_close(engine_session& session, message_reader& reader, message_writer& writer);
[[noreturn]] void cmd_quit(engine_session& session, message_reader& reader, message_writer& writer);

// Replies with the version text.
void cmd_getVersion(engine_session& session, message_reader& reader, message_writer& writer);

// Replies with the host's memory in kB ({"virt","phys","swap"}). When the figures could
// be read, also makes listener the session's progress listener and turns progress
// reports on.
void cmd_getSystemInfo(engine_session& session, message_reader& reader, message_writer& writer,
                       progress_listener* listener);
