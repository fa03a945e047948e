// The transition form: what the writer lists per edge and part, what the reader accepts, and
// how a received transition resolves to the system's edges.
#include "server/tests/symbolic_testing.h"

#include "model/edge.h"
#include "pipeline/trace.h"
#include "server/transition_json.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace symbolic_testing;

// P sends on c (edge 0) or loops with a select value (edge 1, three compiled edges); Q
// receives on c.
const std::string handshake = nta(
    "chan c; clock x;",
    xml_template("P", location("a") + location("b"), "a",
                 transition("a", "b", {{"synchronisation", "c!"}}) +
                     transition("a", "a", {{"select", "i : int[0,2]"}, {"guard", "x &gt; i"}})) +
        xml_template("Q", location("q0") + location("q1"), "q0", transition("q0", "q1", {{"synchronisation", "c?"}})),
    "system P, Q;");

// The received form of text (an array) resolved in the model's system.
Transition resolved(loaded_model& model, const std::string& text)
{
    // The reader expects a named field, so the bare array gets the name "edges" in front.
    std::istringstream in("\"edges\":" + text);
    json_reader reader(in);
    // No enclosing object has been opened, so the reader must be told that this field is the first
    // and has no comma before it.
    reader.set_first();
    std::vector<received_edge> edges;
    read_transition_field(reader, "edges", edges);
    // Reading and resolving are separate steps, and an exception from either passes on to the
    // caller, which the refusal test relies on.
    return resolve_transition(edges, model.system());
}

// The counterpart of resolved: it writes the same field name without enclosing braces, so its
// result can be compared with the text that resolved was given.
std::string written(const Transition& transition)
{
    std::ostringstream out;
    json_writer writer(out);
    writer.set_first();
    write_transition_field(writer, "edges", transition);
    return out.str();
}

TEST(TransitionJson, TransitionsReadBackToTheEdgesTheyWereWrittenFrom)
{
    // The texts must be spelled just as the writer spells them, without spaces, since the round
    // trip is compared as a string. The last two differ only in the select value, 2 or 0, and so
    // name two different compiled edges of P's edge 1.
    const char* const cases[] = {
        "[]",
        R"([{"parts":[{"procnum":0,"eid":0,"sel_vals":[]}]},{"parts":[{"procnum":1,"eid":0,"sel_vals":[]}]}])",
        R"([{"parts":[{"procnum":0,"eid":1,"sel_vals":[2]}]}])",
        R"([{"parts":[{"procnum":0,"eid":1,"sel_vals":[0]}]}])",
    };
    // One model serves all cases, because the check on equal arrays compares results resolved in
    // the same system.
    loaded_model model(handshake);
    for (const char* text : cases) {
        const Transition transition = resolved(model, text);
        EXPECT_EQ(std::string("\"edges\":") + text, written(transition));
        // Interned: the same description gives the same array.
        EXPECT_EQ(transition.edges, resolved(model, text).edges) << text;
    }
}

TEST(TransitionJson, ASynchronisationListsEachProcessWithItsOwnEdge)
{
    // The receiver Q is listed before the sender P, to show that the received order is kept. Both
    // parts have eid 0, as edges are numbered within each process.
    loaded_model model(handshake);
    const Transition transition = resolved(
        model, R"([{"parts":[{"procnum":1,"eid":0,"sel_vals":[]}]},{"parts":[{"procnum":0,"eid":0,"sel_vals":[]}]}])");
    // The size is one more than the two edges listed, and the last check shows that even an empty
    // list has a first entry, which is null. The assertion also guards the indexing below it.
    ASSERT_EQ(3u, transition.size());
    EXPECT_EQ(model.system().layout().processes[1].get(), transition.edges[0]->process);
    EXPECT_EQ(model.system().layout().processes[0].get(), transition.edges[1]->process);
    EXPECT_EQ(nullptr, resolved(model, " [ ] ").edges[0]);
}

TEST(TransitionJson, DescriptionsThatNameNoEdgeAreRefused)
{
    // The numbers sit just past the limits of the model: processes are 0 and 1, so 2 fails; P has
    // edges 0 and 1, so eid 2 fails; i ranges over 0 to 2, so 3 fails. The last three cases break
    // the form of the text instead, and their messages say what the reader expected.
    const struct
    {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"an edge without parts", R"([{"parts":[]}])", "Invalid edge received"},
        {"a process past the lists", R"([{"parts":[{"procnum":2,"eid":0,"sel_vals":[]}]}])", "Invalid edge received"},
        {"a negative process", R"([{"parts":[{"procnum":-1,"eid":0,"sel_vals":[]}]}])", "Invalid edge received"},
        {"an edge number past the template", R"([{"parts":[{"procnum":0,"eid":2,"sel_vals":[]}]}])",
         "Invalid edge received"},
        {"a select value out of its range", R"([{"parts":[{"procnum":0,"eid":1,"sel_vals":[3]}]}])",
         "Invalid edge received"},
        {"select values missing", R"([{"parts":[{"procnum":0,"eid":1,"sel_vals":[]}]}])", "Invalid edge received"},
        {"fields out of order", R"([{"parts":[{"eid":0,"procnum":0,"sel_vals":[]}]}])",
         "Field name \"procnum\" expected, \"eid\" found."},
        {"a missing field", R"([{"parts":[{"procnum":0,"eid":0}]}])", "Expected ',', found '}'."},
        {"a number that is not one", R"([{"parts":[{"procnum":0,"eid":x,"sel_vals":[]}]}])", "Expected number"},
    };
    loaded_model model(handshake);
    for (const auto& c : cases) {
        // Refusals arrive as two exception types, and both are held to the exact message. An
        // accepted text is recorded as a failure without ending the loop, so the remaining cases
        // still run.
        try {
            resolved(model, c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(c.message, e.what()) << c.name;
        } catch (const json_reader::ParseError& e) {
            EXPECT_STREQ(c.message, e.what()) << c.name;
        }
    }
}

}  // namespace
