// The table from command name to command function. A function is called after the
// request loop has read the request's '{' and its field "cmd"; it reads the rest of the
// request itself and writes the whole reply.
#pragma once

#include "server/message.h"

#include <functional>
#include <map>
#include <string>

class engine_session;
class progress_listener;

using command_function = std::function<void(message_reader&, message_writer&)>;
using command_map = std::map<std::string, command_function>;

// Every command of the server, each working on session (which must outlive the table).
// listener is the progress listener that "getSystemInfo" installs in the session (the
// protocol handler itself).
command_map get_command_map(engine_session& session, progress_listener* listener);
