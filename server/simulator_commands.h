// The commands of the symbolic simulator: "getInitialStateSymbolic", "getSuccessors" and
// "modelCheckState".
#pragma once

#include "server/message.h"

class engine_session;

// "args" is a string (ignored); the reply's "info" is the initial symbolic state.
void cmd_getInitialStateSymbolic(engine_session& session, message_reader& reader, message_writer& writer);

// "args" is a symbolic state, read into the model's initial state (computed first, so that
// without a model the arguments stay unread); the reply's "info" is {"succ":[...]} with one
// object per successor entry.
void cmd_getSuccessors(engine_session& session, message_reader& reader, message_writer& writer);

// "args" is {"state":<symbolic state>,"query":<text>}, the state read into the model's initial
// state as for "getSuccessors"; the query is checked from the state's zone and the reply's
// "info" is the result object.
void cmd_modelCheckState(engine_session& session, message_reader& reader, message_writer& writer);
