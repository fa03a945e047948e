// The model, query and strategy commands: "newXMLSystem3", "modelCheck", "getStrategies",
// "getZoneStableStrategies", "setStrategy" and "setZoneStrategy".
#pragma once

#include "server/message.h"

class engine_session;

// Loads the model text of "args". A model without errors is answered with its description
// (system_description.h); one with errors with
// {"res":"error","info":{"errors":[...],"warnings":[...]}}, not with an exception.
void cmd_newXMLSystem3(engine_session& session, message_reader& reader, message_writer& writer);

// Checks the query text of "args" on the loaded model; the reply's "info" is the result
// object. Progress reports go out while the check runs, once a listener is installed.
void cmd_modelCheck(engine_session& session, message_reader& reader, message_writer& writer);

// The names of the model checker's strategies.
void cmd_getStrategies(engine_session& session, message_reader& reader, message_writer& writer);

// The empty name, then the names of the zone-stable strategies.
void cmd_getZoneStableStrategies(engine_session& session, message_reader& reader, message_writer& writer);

// Choose the strategy of concrete and of symbolic simulations; the empty name clears it.
void cmd_setStrategy(engine_session& session, message_reader& reader, message_writer& writer);
void cmd_setZoneStrategy(engine_session& session, message_reader& reader, message_writer& writer);
