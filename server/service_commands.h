// The commands that need no model: "getVersion", "getSystemInfo", "close" and "quit".
#pragma once

#include "server/message.h"

class progress_listener;

// End the process with status 0 at once; the rest of the request stays unread and
// nothing is written.
[[noreturn]] void cmd_close(message_reader& reader, message_writer& writer);
[[noreturn]] void cmd_quit(message_reader& reader, message_writer& writer);

// Replies with the version text.
void cmd_getVersion(message_reader& reader, message_writer& writer);

// Replies with the host's memory in kB ({"virt","phys","swap"}). When the figures could
// be read, also makes listener the session's progress listener and turns progress
// reports on.
void cmd_getSystemInfo(message_reader& reader, message_writer& writer, progress_listener* listener);
