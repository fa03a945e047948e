// The JSON form of a transition: an array with one {"parts":[...]} object per edge, in the
// transition's order, each part {"procnum":p,"eid":e,"sel_vals":[...]}; the empty transition
// is []. Clients send transitions back in the same form; resolve_transition finds the
// system's edges for them.
#pragma once

#include "model/edge.h"
#include "model/transition.h"
#include "server/json_reader.h"
#include "server/json_writer.h"

#include <forward_list>
#include <string>
#include <string_view>
#include <vector>

class System;

// One received edge: its parts as the client listed them.
using received_edge = std::vector<Edge::ProtocolPart>;

// [","] "name":[ the edges of transition ].
void write_transition_field(json_writer& writer, std::string_view name, const Transition& transition);
// The "parts" array of edge.
void write_transition_parts(json_writer& writer, const std::forward_list<Edge::Part>& parts, const Edge& edge);

// [","] the name, ':', an array of {"parts":[...]} objects (replacing edges). An edge object
// with no parts raises std::logic_error "Invalid edge received".
void read_transition_field(json_reader& reader, const std::string& name, std::vector<received_edge>& edges);
// [","] the name, ':', the array of part objects (replacing parts).
void read_transition_parts(json_reader& reader, const std::string& name, received_edge& parts);

// The interned transition of the system's edges that the received edges describe, in their
// order; std::logic_error "Invalid edge received" when one describes no edge of the system.
Transition resolve_transition(const std::vector<received_edge>& edges, const System& system);
