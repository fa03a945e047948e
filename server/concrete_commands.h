// The commands of the concrete simulator.
#pragma once

#include "server/message.h"

class engine_session;

// "args" is a string (ignored); the reply's "info" is the model's initial concrete state, or
// null when the session gives none.
void cmd_concreteGetInitial(engine_session& session, message_reader& reader, message_writer& writer);
// "args" {"state","delay","edges","interval"}; "info" the successor and what can happen next.
void cmd_concreteGetSuccessor(engine_session& session, message_reader& reader, message_writer& writer);
// "args" {"state","semantics","horizon"}; "info" {"edges":[...],"delay":d}.
void cmd_concreteGetRandom(engine_session& session, message_reader& reader, message_writer& writer);
// "args" {"state","horizon"}; "info" the array of series, one per clock value and variable.
void cmd_concreteGetHorizon(engine_session& session, message_reader& reader, message_writer& writer);
