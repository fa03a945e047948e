// The option commands: "setOptions" and "getOptionsInfo".
#pragma once

#include "server/message.h"

class engine_session;

// Replaces the session's options with those of the option string's first line; replies
// with the empty string.
void cmd_setOptions(engine_session& session, message_reader& reader, message_writer& writer);

// Replies with the option description XML as one string.
void cmd_getOptionsInfo(engine_session& session, message_reader& reader, message_writer& writer);
