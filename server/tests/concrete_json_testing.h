// The model of the concrete state tests, and the concrete state form and the successor reply
// written to text.
#pragma once

#include "server/concrete_simulation_json.h"
#include "server/concrete_state_json.h"
#include "server/tests/symbolic_testing.h"

#include <sstream>
#include <string>

namespace concrete_json_testing {

// P in A (invariant and location kind given) with an edge to B guarded by x >= 2 that
// sets n to 1.
inline std::string model_c(const std::string& invariant = "x &lt;= 5", const std::string& kind = "",
                           const std::string& declaration = "int n = 0; clock x;")
{
    using namespace symbolic_testing;
    return nta(declaration,
               xml_template("P", location("a", invariant, kind) + location("b"), "a",
                            transition("a", "b", {{"guard", "x &gt;= 2"}, {"assignment", "n = 1"}})),
               "system P;");
}

// The state's object as the writer writes it, braces included, in the reply number format.
inline std::string written(const ConcreteState& state)
{
    std::ostringstream out;
    set_reply_number_format(out);
    json_writer writer(out);
    writer.open_object();
    write_concrete_state(state, writer);
    writer.close_object();
    return out.str();
}

// The successor reply's object as the writer writes it, braces included.
inline std::string written(const ConcreteSuccessors& successors)
{
    std::ostringstream out;
    set_reply_number_format(out);
    json_writer writer(out);
    writer.open_object();
    write_concrete_successors(successors, writer);
    writer.close_object();
    return out.str();
}

}  // namespace concrete_json_testing
