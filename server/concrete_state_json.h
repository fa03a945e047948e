// The JSON form of a concrete state, both directions:
// {"locs":[...],"vars":[...],"fpvars":[...],"clocks":[...],"lim":{"max":d,"strict":b}}.
//
// "vars" and "fpvars" hold the static integer and double variables whose names do not begin
// with "#" (of the integers only the model's own, not the helpers queries add), then the
// variable slots of the processes spawned so far, in slot order; "clocks" every clock value
// of the state, in the order of the system's clock lists (ordinary, special, dynamic). "lim" is how long the state may let time pass before an
// invariant of its current locations forbids it, and whether that limit is excluded; the
// reader requires it but ignores its values.
//
// A process slot without a location (a process created at run time that has ended) is
// written as empty_slot_location, which the reader turns back into an empty slot.
#pragma once

#include "model/concrete_eval_context.h"
#include "server/json_reader.h"
#include "server/json_writer.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

class ConcreteState;

namespace protocol {

// An evaluation context that does not test clock constraints but collects, from those it
// is asked to apply, the interval [lower, upper] of delays for which they all stay true.
// Only a constraint violated now answers false, at once and leaving the interval as it was
// (a non-strict bound on a difference of clocks within the state's rounding holds).
class InvCollectorCtx : public ConcreteEvalContext
{
public:
    double lower = 0.0;
    double upper = std::numeric_limits<double>::max();
    bool lowerStrict = false;
    bool upperStrict = true;

    explicit InvCollectorCtx(ConcreteState* state) : ConcreteEvalContext(state) {}

    // Each constraint in turn (bound = raw >> 1, strict when the raw bound's lowest bit is 0);
    // then whether some delay is left.
    bool tighten(const dbm::clock_constraint_t* constraints, std::size_t count) override;
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) override;

private:
    // x_i - x_j < bound (strict) or <= bound: false when it fails now, else narrows.
    bool collect(uint32_t i, uint32_t j, bool strict, double bound);
    bool leavesDelay() const;
};

}  // namespace protocol

// The five fields, into an object whose brace the caller opened. Throws std::logic_error
// (invariant_not_satisfied_text and the failing invariant) when an invariant of the state's
// locations does not hold; "locs", "vars", "fpvars" and "clocks" are then already written.
void write_concrete_state(const ConcreteState& state, json_writer& writer);
// [","] "name":{the five fields}.
void write_concrete_state_field(json_writer& writer, std::string_view name, const ConcreteState& state);

// Reads the five fields into state, a state built on the current system (the reader stands
// after the object's '{' with its first-field flag set). "locs" and "clocks" may hold fewer
// or more dynamic slots and clocks than the system has now (the state was written before
// or after spawns elsewhere, or before a query dropped them); fewer than the static ones,
// and a wrong count of "vars" or "fpvars", raise FatalError. A location index that does not
// fit its process, a live slot of a process that is gone, an integer value outside its
// variable's declared range, or a reference clock other than 0 raises protocol::ProtocolError
// with state_inconsistent_text.
void read_concrete_state(ConcreteState& state, json_reader& reader);
// [","] "name":{the five fields}.
void read_concrete_state_field(json_reader& reader, const std::string& name, ConcreteState& state);
// [","] the name, ':', {"max":d,"strict":true|false}, into the collector's upper limit.
void read_bound_field(json_reader& reader, const std::string& name, protocol::InvCollectorCtx& collector);

// What "locs" holds for a slot without a location.
inline constexpr uint64_t empty_slot_location = std::numeric_limits<uint32_t>::max();

extern const char* const invariant_not_satisfied_text;
extern const char* const wrong_location_count_text;
extern const char* const wrong_variable_count_text;
extern const char* const wrong_fp_variable_count_text;
extern const char* const wrong_clock_count_text;
extern const char* const expected_boolean_text;
