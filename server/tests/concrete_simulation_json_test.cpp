// The arguments of the concrete simulator commands as the readers take them, the successor
// reply and the plot series as the writers write them.
#include "server/tests/concrete_json_testing.h"

#include "model/concrete_state.h"
#include "model/edge.h"
#include "server/concrete_simulation_json.h"
#include "server/plain_series.h"
#include "server/tests/reply_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace symbolic_testing;
using concrete_json_testing::model_c;
using concrete_json_testing::written;

// Stands for the bare token Infinity in both directions: the readers turn that token into this
// value, and the writer prints an unbounded maxDelay or range finish as that token.
constexpr double inf = std::numeric_limits<double>::infinity();

// The initial state of model_c() with its default arguments, so it goes with that model only: one
// location, n, no floating-point variables and three clock values. The limit is 5, not strict,
// because x starts at 0 under x <= 5.
const std::string s0 = R"({"locs":[0],"vars":[0],"fpvars":[],"clocks":[0,0,0],"lim":{"max":5,"strict":false}})";
// Serves both as request text and as expected reply text, which ties the reader and the writer to
// one form for a transition.
const std::string edge0 = R"([{"parts":[{"procnum":0,"eid":0,"sel_vals":[]}]}])";

using reply_numbers::number;

// The fields come without their opening brace: set_first() makes the reader accept the first one
// with no comma before it, and the closing brace is added here. Expecting that brace afterwards
// proves that the reader stopped right behind the last field. The state must exist beforehand,
// since it is built for the model's system and then filled in.
successor_args read_successor(loaded_model& model, const std::string& fields)
{
    successor_args args;
    args.state = std::make_unique<ConcreteState>(model.system());
    std::istringstream in(fields + "}");
    json_reader reader(in);
    reader.set_first();
    read_successor_args(args, reader);
    reader.expect('}');
    return args;
}

TEST(ConcreteSimulationJson, SuccessorArguments)
{
    loaded_model model(model_c());
    const successor_args pure_delay =
        read_successor(model, R"("state":)" + s0 + R"(,"delay":1.5,"edges":[],"interval":Infinity)");
    // States are compared through their written text, so one check covers locations, variables,
    // clocks and limit together.
    EXPECT_EQ(written(*ConcreteState::createInitial(model.system())), written(*pure_delay.state));
    EXPECT_EQ(1.5, pure_delay.delay);
    EXPECT_EQ(nullptr, pure_delay.edges.edges[0]) << "[] is the empty transition";
    EXPECT_EQ(inf, pure_delay.interval);

    const successor_args step =
        read_successor(model, R"("state":)" + s0 + R"(,"delay":3,"edges":)" + edge0 + R"(,"interval":10)");
    // A single edge gives size 2, in step with the {edge, nullptr} arrays from which transitions
    // are built elsewhere.
    ASSERT_EQ(2u, step.edges.size());
    // Compares addresses: procnum 0 and eid 0 must resolve to the model's own edge object.
    EXPECT_EQ(model.system().layout().processes[0]->outgoing[0][0].get(), step.edges.edges[0]);
    EXPECT_EQ(10.0, step.interval);

    // The fields have a fixed order. Each value here is acceptable by itself; only "edges" ahead
    // of "delay" causes the error.
    EXPECT_THROW(read_successor(model, R"("state":)" + s0 + R"(,"edges":[],"delay":0,"interval":10)"),
                 json_reader::ParseError);
    // Caught by hand because the message matters as well as the type. Process 0 has a single edge,
    // so eid 7 names none.
    try {
        read_successor(model,
                       R"("state":)" + s0 +
                           R"(,"delay":0,"edges":[{"parts":[{"procnum":0,"eid":7,"sel_vals":[]}]}],"interval":1)");
        ADD_FAILURE() << "an edge the model does not have";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("Invalid edge received", e.what());
    }
}

TEST(ConcreteSimulationJson, RandomAndHorizonArguments)
{
    loaded_model model(model_c());
    {
        random_args args;
        args.state = std::make_unique<ConcreteState>(model.system());
        std::istringstream in(R"("args":{"state":)" + s0 + R"(,"semantics":7,"horizon":Infinity})");
        json_reader reader(in);
        // Unlike read_successor_args, this reader is given the key and takes "args" and the
        // opening brace itself, so no set_first() is needed.
        read_random_args(reader, "args", args);
        EXPECT_EQ(7, args.semantics) << "read without complaint; the back end refuses it";
        EXPECT_EQ(inf, args.horizon);
    }
    {
        horizon_args args;
        args.state = std::make_unique<ConcreteState>(model.system());
        std::istringstream in(R"("args":{"state":)" + s0 + R"(,"horizon":-2.5})");
        json_reader reader(in);
        read_horizon_args(reader, "args", args);
        EXPECT_EQ(-2.5, args.horizon) << "read; the back end refuses it";
    }
    random_args args;
    args.state = std::make_unique<ConcreteState>(model.system());
    std::istringstream in(R"("args":{"state":)" + s0 + R"(,"horizon":1,"semantics":0})");
    json_reader reader(in);
    // Again only the order is at fault: "semantics" has to come before "horizon".
    EXPECT_THROW(read_random_args(reader, "args", args), json_reader::ParseError);
}

TEST(ConcreteSimulationJson, SuccessorReply)
{
    loaded_model model(model_c());
    const std::unique_ptr<ConcreteState> state = ConcreteState::createInitial(model.system());
    Edge* edges[2] = {model.system().layout().processes[0]->outgoing[0][0].get(), nullptr};
    const Transition edge = Transition::intern(Transition(edges));

    ConcreteSuccessors successors;
    // A plain pointer to the state owned above, which must therefore outlive every call of reply.
    successors.state = state.get();
    successors.maxDelay = inf;
    // Captures by reference, so each call writes what successors holds at that moment.
    const auto reply = [&successors] { return written(successors); };
    const std::string head = R"({"state":)" + written(*state) + R"(,"transitions":)";
    // Empty lists are still written, as [], and not left out.
    EXPECT_EQ(head + R"([],"maxDelay":Infinity,"gantt":[]})", reply());

    // The same edge twice: first with no ranges, then with two, the second of them unbounded.
    successors.transitions = {{edge, {}}, {edge, {{2, 3}, {4, inf}}}};
    // The largest 32-bit id must come out unsigned, and the value -3 must keep its sign.
    successors.gantt = {{0, 5}, {4294967295u, -3}};
    successors.maxDelay = 5;
    const std::string edges_form = R"({"edges":)" + edge0 + R"(,"ranges":)";
    // Range ends and maxDelay are doubles and go through number(), whereas gantt ids and values
    // are expected as bare integers.
    EXPECT_EQ(head + "[" + edges_form + "[]}," + edges_form + R"([{"start":)" + number(2) + R"(,"finish":)" +
                  number(3) + R"(},{"start":)" + number(4) + R"(,"finish":Infinity}]}],"maxDelay":)" + number(5) +
                  R"(,"gantt":[{"id":0,"value":5},{"id":4294967295,"value":-3}]})",
              reply());
}

TEST(ConcreteSimulationJson, PlotSeries)
{
    const std::vector<std::pair<double, double>> none;
    const std::vector<std::pair<double, double>> two = {{0, -inf}, {0.5, 1}};
    // A series holds only a pointer to its points, so none and two must live until it is written.
    // write_series puts out the braces itself, hence no open_object() here.
    const auto series = [](const plain_series& s) {
        std::ostringstream out;
        set_reply_number_format(out);
        json_writer writer(out);
        writer.write_series(s);
        return out.str();
    };
    // The quote inside the title must be escaped: a"b is written as a\"b.
    EXPECT_EQ(R"({"title":"a\"b","type":"pl","color":"red","points":[]})", series({"a\"b", "pl", "red", &none}));
    EXPECT_EQ(R"({"title":"x","type":"l","color":"0x00ff00","points":[{"x":)" + number(0) + R"(,"y":Infinity},{"x":)" +
                  number(0.5) + R"(,"y":)" + number(1) + "}]}",
              series({"x", "l", "0x00ff00", &two}));
}

}  // namespace
