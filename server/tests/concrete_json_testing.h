// The model of the concrete state tests, the concrete state form read from text, and the form
// and the successor reply written to text.
#pragma once

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/system.h"
#include "model/transition.h"
#include "server/concrete_simulation_json.h"
#include "server/concrete_state_json.h"
#include "server/tests/symbolic_testing.h"

#include <memory>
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

// text (a state object, braces included) read into a new state of the model's system.
inline std::unique_ptr<ConcreteState> read(symbolic_testing::loaded_model& model, const std::string& text)
{
    auto state = std::make_unique<ConcreteState>(model.system());
    std::istringstream in(text);
    json_reader reader(in);
    reader.expect('{');
    reader.set_first();
    read_concrete_state(*state, reader);
    reader.expect('}');
    return state;
}

// The updates of the edge (a spawn, say) taken alone on the state; the state's locations
// stay as they are.
inline void apply_updates_of(System& system, ConcreteState& state, Edge& edge)
{
    ConcreteEvalContext context(&state);
    Edge* const edges[] = {&edge, nullptr};
    const Transition transition = Transition::intern(Transition(edges));
    system.applyUpdates(context, &transition);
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
