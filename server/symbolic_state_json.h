// The JSON form of a symbolic state, both directions: {"locs":[...],"dbm":[...],"vars":[...]}.
//
// The zone travels as the constraints of its minimal graph in row-major order, each bound
// in the protocol's encoding, which is the zone library's raw bound with the lowest bit
// flipped: <= c is 2c and < c is 2c + 1. "vars" holds the static integer state variables
// (the system's own "#" variables included); the reader takes further values for the meta
// variables whose names do not begin with "#", all of them or none.
#pragma once

#include "server/json_reader.h"
#include "server/json_writer.h"
#include "zones/bound.h"

#include <cstddef>
#include <string>
#include <string_view>

class Process;
class SymbolicState;
class System;

// Protocol bound <-> zone library raw bound; each is the other's inverse.
constexpr int32_t protocol_bound(dbm::raw_bound_t raw)
{
    return raw ^ 1;
}
constexpr dbm::raw_bound_t raw_from_protocol_bound(int32_t bound)
{
    return bound ^ 1;
}

// The three fields, into an object whose brace the caller opened. Only the first zone of the
// federation is written; a state without zones writes "dbm":[].
void write_symbolic_state(const SymbolicState& state, json_writer& writer);
// [","] "name":{the three fields}.
void write_symbolic_state_field(json_writer& writer, std::string_view name, const SymbolicState& state);

// Reads the three fields into state (the reader stands after the object's '{' with its
// first-field flag set); what the fields do not set keeps the state's value. A location or
// clock index that does not fit the system, or a "locs" list that leaves a static process
// out, raises protocol::ProtocolError with state_inconsistent_text, and so does a "vars"
// list whose count is neither that of the integer variables (the meta variables keep their
// values; the helpers queries added may be left out) nor that with the meta variables after
// them, or a value outside its variable's declared range (the text then names the variable,
// the value and the range); the caller
// owns state and releases it whatever happens. A slot of a process created at run time
// takes back 4294967295, no location, as the writer writes it.
void read_symbolic_state(SymbolicState& state, json_reader& reader);
// Symbolic states hold no process created at run time alive: their invariants and edges
// constrain clocks that no symbolic zone has. A state read from a client that places one
// raises protocol::ProtocolError with dynamic_process_location_text; the commands check it
// once the whole request is read, before any zone operation.
void refuse_dynamic_locations(const SymbolicState& state);
// [","] "name":{the three fields}.
void read_symbolic_state_field(json_reader& reader, const std::string& name, SymbolicState& state);

// The argument of "modelCheckState": the state to fill (the caller's) and the query text.
struct state_query_args
{
    std::string query;
    SymbolicState* state = nullptr;
};
// [","] "name":{"state":{...},"query":"..."}; the state is read into args.state.
void read_state_query_args(json_reader& reader, const std::string& name, state_query_args& args);

// The text of a state whose locations or clocks do not fit the current system.
extern const char* const state_inconsistent_text;
// The text of a symbolic state that places a process created at run time.
extern const char* const dynamic_process_location_text;

// The process of slot k of a state: static processes first, then the dynamic list; null past
// both. Shared by the symbolic and concrete state readers.
const Process* process_of_slot(const System& system, size_t k);
