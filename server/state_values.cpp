// The refusals of the values of a client's state.
#include "server/state_values.h"

#include "server/protocol_errors.h"
#include "server/symbolic_state_json.h"

#include <cmath>
#include <sstream>

// Builds the texts that refuse a client's state and throws them as ProtocolError. Each text starts
// with the shared prefix and then names the field, what it gave and what was due, so control never
// returns to the code that found the mismatch.
void refuse_value_out_of_range(std::string_view field, const std::string& variable, int32_t value, ValueRange range)
{
    throw protocol::ProtocolError(std::string(state_inconsistent_text) + ": \"" + std::string(field) + "\" gives " +
                                  variable + " the value " + std::to_string(value) + ", outside its range [" +
                                  std::to_string(range.min) + "," + std::to_string(range.max) + "]");
}

void refuse_reference_clock(const std::string& name, double value)
{
    // A stream prints 0.5 as 0.5, where std::to_string would pad it to 0.500000.
    std::ostringstream text;
    text << state_inconsistent_text << ": \"clocks\" gives the reference clock " << name << " the value ";
    // As the client wrote it.
    if (std::isinf(value)) {
        text << "Infinity";
    } else {
        text << value;
    }
    text << ", it is always 0";
    throw protocol::ProtocolError(text.str());
}

void refuse_value_count(std::string_view field, std::size_t count, std::size_t expected, std::string_view what)
{
    // Each number picks its own wording: a count of 1 with 3 expected reads "holds 1 value where 3
    // are due", followed by what.
    throw protocol::ProtocolError(std::string(state_inconsistent_text) + ": \"" + std::string(field) + "\" holds " +
                                  std::to_string(count) + (count == 1 ? " value" : " values") + " where " +
                                  std::to_string(expected) + (expected == 1 ? " is" : " are") + " due, " +
                                  std::string(what));
}
