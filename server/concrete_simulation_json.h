// The arguments and replies of the concrete simulator commands in JSON.
//
// "concreteGetSuccessor": {"state":{...},"delay":d,"edges":[...],"interval":d}, answered with
// {"state":{...},"transitions":[{"edges":[...],"ranges":[{"start":s,"finish":f},...]},...],
// "maxDelay":d,"gantt":[{"id":i,"value":v},...]}.
// "concreteGetRandom": {"state":{...},"semantics":n,"horizon":d}.
// "concreteGetHorizon": {"state":{...},"horizon":d}.
// Every field is required, in this order. The argument records' states must be built on the
// current system before reading.
#pragma once

#include "concrete/timed_transition.h"
#include "server/concrete_simulation.h"
#include "server/json_reader.h"
#include "server/json_writer.h"

#include <string>

// The four fields (the reader stands after the argument object's '{', first-field flag set);
// "edges" resolved on the state's system into an interned transition (std::logic_error
// "Invalid edge received" for one the system does not have).
void read_successor_args(successor_args& args, json_reader& reader);
// [","] the name, ':', {the four fields}.
void read_successor_args_field(json_reader& reader, const std::string& name, successor_args& args);
// [","] the name, ':', {"state":...,"semantics":n,"horizon":d}. Any integer is read as the
// semantics.
void read_random_args(json_reader& reader, const std::string& name, random_args& args);
// [","] the name, ':', {"state":...,"horizon":d}.
void read_horizon_args(json_reader& reader, const std::string& name, horizon_args& args);

// "state", "transitions", "maxDelay", "gantt", into an object the caller opened. Writing the
// state throws std::logic_error when its invariant does not hold (concrete_state_json.h).
void write_concrete_successors(const ConcreteSuccessors& successors, json_writer& writer);
// "edges" and "ranges" of one entry.
void write_edge_ranges(const TimedTransition& entry, json_writer& writer);
