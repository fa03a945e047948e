// The JSON form of a concrete run, as statistical and error results carry it:
// {"tolmartraceversion":"c1","init":{state},"transitions":[{"delay":d,"edges":[...],
// "state":{state}}, ...]}, the steps in run order. The result writers reach it through
// concrete_trace_hook.
#pragma once

class ConcreteTrace;
class json_writer;

// The three fields, into an object whose brace the caller opened. A state that violates its
// invariant stops the writing inside that state (std::logic_error, see write_concrete_state).
void write_concrete_trace(const ConcreteTrace& trace, json_writer& writer);

// The version tag of the form.
extern const char* const concrete_trace_version;
