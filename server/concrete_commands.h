// The commands of the concrete simulator.
#pragma once

#include "server/message.h"

// "args" is a string (ignored); the reply's "info" is the model's initial concrete state, or
// null when the session gives none.
void cmd_concreteGetInitial(message_reader& reader, message_writer& writer);
