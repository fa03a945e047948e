// The symbolic state form: the protocol bound, what the writer lists (first zone, minimal
// graph, static integers), and what the reader accepts, sets and refuses.
#include "server/tests/symbolic_testing.h"

#include "model/variable.h"
#include "server/protocol_errors.h"
#include "zones/bound.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

namespace {

using namespace symbolic_testing;

// Two processes (P with 2 locations, Q with 3), clocks x and y after the reference clock and
// the global time (dimension 4), integers n and r, a meta variable m.
const std::string two_processes = nta("int n = 3; int[0,5] r = 1; meta int m = 7; clock x, y;",
                                      xml_template("P", location("a") + location("b"), "a") +
                                          xml_template("Q", location("c") + location("d") + location("e"), "c"),
                                      "system P, Q;");

// The unconstrained zone of dimension 4 as the writer lists it.
const std::string unconstrained = R"("dbm":[{"i":0,"j":1,"b":0},{"i":0,"j":2,"b":0},{"i":0,"j":3,"b":0}])";

// A protocol bound is twice the constant, plus 1 when the bound is strict, so <= 5 is 10 and < 5
// is 11. The raw bound has that last bit the other way round: <= 5 is 11 and < 5 is 10. The rule
// holds for negative constants too: < -3 gives -6 + 1 = -5.
TEST(SymbolicStateJson, TheProtocolBoundFlipsTheLowestBitOfTheRawBound)
{
    const struct
    {
        dbm::raw_bound_t raw;
        int32_t protocol;
    } cases[] = {
        {dbm::boundLE(5), 10},  {dbm::boundLS(5), 11},  {dbm::boundLE(0), 0},         {dbm::boundLS(0), 1},
        {dbm::boundLE(-3), -6}, {dbm::boundLS(-3), -5}, {dbm::kInfinity, 2147483647},
    };
    // Each direction is checked against a literal and not just as a round trip, where matching
    // mistakes in the two functions would cancel out.
    for (const auto& c : cases) {
        EXPECT_EQ(c.protocol, protocol_bound(c.raw)) << c.raw;
        EXPECT_EQ(c.raw, raw_from_protocol_bound(c.protocol)) << c.protocol;
    }
}

TEST(SymbolicStateJson, TheWriterListsTheFirstZonesMinimalGraphRowMajor)
{
    loaded_model model(two_processes);
    pooled_state state = model.initial();
    // In the initial state all clocks are 0. The minimal graph says so with one cycle of <= 0
    // constraints, 0 to 1 to 2 to 3 and back to 0, instead of all twelve off-diagonal entries. The
    // values are n and r in order of declaration; m is absent because it is meta.
    EXPECT_EQ(R"({"locs":[0,0],"dbm":[{"i":0,"j":1,"b":0},{"i":1,"j":2,"b":0},{"i":2,"j":3,"b":0},)"
              R"({"i":3,"j":0,"b":0}],"vars":[3,1]})",
              written(*state));

    // 3 < x <= 5: x - 0 <= 5 is (2,0) with b 10, 0 - x < -3 is (0,2) with b -5.
    state->zone.setInit();
    // Index 2 is x, because 0 is the reference clock and 1 the global time; y is 3.
    state->zone.constrain(2, 0, dbm::boundLE(5));
    state->zone.constrain(0, 2, dbm::boundLS(-3));
    const std::string one_zone = written(*state);
    // The lower bound on x takes the place of the (0,2) entry with b 0, and the upper bound comes
    // last because row 2 follows row 0. Bounds that follow from these, such as x minus the global
    // time <= 5, are left out.
    EXPECT_EQ(R"({"locs":[0,0],"dbm":[{"i":0,"j":1,"b":0},{"i":0,"j":2,"b":-5},{"i":0,"j":3,"b":0},)"
              R"({"i":2,"j":0,"b":10}],"vars":[3,1]})",
              one_zone);

    // Of two zones only the first is written.
    dbm::fed_t other(4);
    // The second zone has y < 1 and leaves x free. Neither zone contains the other, so the union
    // has to keep both.
    other.setInit();
    other.constrain(3, 0, dbm::boundLS(1));
    state->zone.addFed(other);
    // This must stop the test on failure, since the second zone is dereferenced below.
    ASSERT_EQ(2u, state->zone.size());
    // Each copy gets one zone of the federation, taken by position, so the test doesn't depend on
    // the order in which addFed stores them.
    pooled_state first(state->cloneDiscrete());
    first->zone.setZone(*state->zone.begin());
    pooled_state second(state->cloneDiscrete());
    second->zone.setZone(*std::next(state->zone.begin()));
    // The two zones must give different texts, or the next check would pass whichever of them was
    // written.
    EXPECT_NE(written(*first), written(*second));
    EXPECT_EQ(written(*first), written(*state));

    // An empty federation is written as an empty list. The reader takes that list for the
    // unconstrained zone, so this state does not survive a round trip.
    state->zone.setEmpty();
    EXPECT_EQ(R"({"locs":[0,0],"dbm":[],"vars":[3,1]})", written(*state));
}

// The text is read into a new initial state, so locations, values and zone are all moved away from
// their initial ones first. Anything the reader failed to set would then show up as a difference.
TEST(SymbolicStateJson, WhatTheWriterWritesReadsBackToTheSameState)
{
    loaded_model model(two_processes);
    pooled_state state = model.initial();
    state->setLocation(0, model.system().layout().processes[0]->locations[1]);
    state->setLocation(1, model.system().layout().processes[1]->locations[2]);
    state->intValues[0] = -17;
    // The delay has to come before the constraint: with all clocks still at 0, y > 2 would empty
    // the zone. Afterwards the clocks are equal and all greater than 2.
    state->zone.delay();
    state->zone.constrain(0, 3, dbm::boundLS(-2));
    const std::string text = written(*state);
    EXPECT_EQ(text, written(*model.read(text)));
}

struct accepted_case
{
    // Printed on failure, as all cases share one loop.
    const char* name;
    std::string input;
    std::string expected;  // as written back
};

TEST(SymbolicStateJson, TheReaderFillsTheStateItIsGiven)
{
    // The constraints start from the unconstrained zone, not from the initial one where all clocks
    // are 0. In the contradicting case b 2 means x <= 1 and b -4 means x >= 2, so nothing remains
    // and the list comes back empty. A constraint made of Infinity alone becomes 0 - 0 <= 0, which
    // changes nothing.
    const accepted_case cases[] = {
        {"an empty zone frees the zone", R"({"locs":[0,0],"dbm":[],"vars":[3,1]})",
         R"({"locs":[0,0],)" + unconstrained + R"(,"vars":[3,1]})"},
        {"locations and values", R"({"locs":[1,2],"dbm":[],"vars":[-4,5]})",
         R"({"locs":[1,2],)" + unconstrained + R"(,"vars":[-4,5]})"},
        {"constraints are applied in order",
         R"({"locs":[0,0],"dbm":[{"i":2,"j":0,"b":10},{"i":0,"j":2,"b":-5}],"vars":[3,1]})",
         R"({"locs":[0,0],"dbm":[{"i":0,"j":1,"b":0},{"i":0,"j":2,"b":-5},{"i":0,"j":3,"b":0},)"
         R"({"i":2,"j":0,"b":10}],"vars":[3,1]})"},
        {"contradicting constraints leave no zone",
         R"({"locs":[0,0],"dbm":[{"i":2,"j":0,"b":2},{"i":0,"j":2,"b":-4}],"vars":[3,1]})",
         R"({"locs":[0,0],"dbm":[],"vars":[3,1]})"},
        {"Infinity reads 0 everywhere",
         R"({"locs":[Infinity,0],"dbm":[{"i":Infinity,"j":Infinity,"b":Infinity}],"vars":[Infinity,Infinity]})",
         R"({"locs":[0,0],)" + unconstrained + R"(,"vars":[0,0]})"},
        {"Infinity after the bracket and its white space",
         "{\"locs\":[ \n Infinity,Infinity],\"dbm\":[],\"vars\":[3,1]}",
         R"({"locs":[0,0],)" + unconstrained + R"(,"vars":[3,1]})"},
        {"white space between elements", R"({"locs" : [ 1 , 1 ] ,"dbm":[ ],"vars":[ 8 , 5 ]})",
         R"({"locs":[1,1],)" + unconstrained + R"(,"vars":[8,5]})"},
        {"the ends of a range", R"({"locs":[0,0],"dbm":[],"vars":[-32768,0]})",
         R"({"locs":[0,0],)" + unconstrained + R"(,"vars":[-32768,0]})"},
    };
    loaded_model model(two_processes);
    // Each read starts from an initial state requested anew, so no case sees what an earlier one
    // set.
    for (const accepted_case& c : cases) {
        EXPECT_EQ(c.expected, written(*model.read(c.input))) << c.name;
    }
}

// Meta variables are not written; the reader gives them the values after the integers,
// skipping the system's own ("#depth" here).
TEST(SymbolicStateJson, MetaVariablesAreReadAfterTheIntegersButNotWritten)
{
    loaded_model model(two_processes);
    System& system = model.system();
    // The counter is added before k, so a reader that didn't skip it would put 42 there and leave
    // k at 5.
    system.addDepthCounter();
    const std::shared_ptr<Variable> meta = system.makeStateMetaVariable("k", 0, 100, 5);
    const std::shared_ptr<Variable>& depth = system.getVariable("#depth");
    ASSERT_NE(nullptr, depth);

    // The third value goes to k; the model's own meta variable m takes none.
    pooled_state state = model.read(R"({"locs":[0,0],"dbm":[],"vars":[3,1,42]})");
    SymbolicEvalContext context(state.get());
    EXPECT_EQ(42, meta->getValue(context));
    EXPECT_EQ(0, depth->getValue(context));
    EXPECT_EQ(R"({"locs":[0,0],)" + unconstrained + R"(,"vars":[3,1]})", written(*state));

    // Without a value for it, the meta variable keeps the value of the state being filled.
    state = model.read(R"({"locs":[0,0],"dbm":[],"vars":[3,1]})");
    // The earlier context was built on the pointer of the state that has just been replaced, so
    // the new state needs its own.
    SymbolicEvalContext kept(state.get());
    EXPECT_EQ(5, meta->getValue(kept));
}

struct refused_case
{
    const char* name;
    const char* input;
    // Compared with the whole of what(), not just its beginning.
    const char* message;
};

TEST(SymbolicStateJson, TheReaderRefusesWhatDoesNotFitOrDoesNotParse)
{
    // The cases keep pointers into this string, so it must outlive them and stay unchanged.
    const std::string inconsistent = "$State_inconsistent_with_current_system";
    // The first fault in reading order decides the message. Many inputs have an empty "vars",
    // which is itself refused, yet they expect the message for a fault in "locs" or "dbm", so
    // those must be checked before the values are counted. Infinity is accepted directly after a
    // comma, but not after a comma and a blank.
    const refused_case cases[] = {
        {"location index equal to the count", R"({"locs":[2],"dbm":[],"vars":[]})", inconsistent.c_str()},
        {"location index of the second process", R"({"locs":[0,3],"dbm":[],"vars":[]})", inconsistent.c_str()},
        {"negative location index", R"({"locs":[-1],"dbm":[],"vars":[]})", inconsistent.c_str()},
        {"more locations than processes", R"({"locs":[0,0,0],"dbm":[],"vars":[]})", inconsistent.c_str()},
        // A state the client sent must place every process: the rest would stay where the
        // initial state has them.
        {"fewer locations than processes", R"({"locs":[1],"dbm":[],"vars":[]})", inconsistent.c_str()},
        {"no locations", R"({"locs":[],"dbm":[],"vars":[]})", inconsistent.c_str()},
        {"row index equal to the dimension", R"({"locs":[0,0],"dbm":[{"i":4,"j":0,"b":10}],"vars":[]})",
         inconsistent.c_str()},
        {"column index equal to the dimension", R"({"locs":[0,0],"dbm":[{"i":0,"j":4,"b":10}],"vars":[]})",
         inconsistent.c_str()},
        {"Infinity after a comma and a blank", R"({"locs":[0, Infinity],"dbm":[],"vars":[]})", "Expected number"},
        {"true for a number", R"({"locs":[true],"dbm":[],"vars":[]})", "Expected number"},
        {"null for a number", R"({"locs":[0,0],"dbm":[],"vars":[null]})", "Expected number"},
        {"a string for a number", R"({"locs":[0,0],"dbm":[{"i":"1","j":0,"b":0}],"vars":[]})", "Expected number"},
        {"another identifier", R"({"locs":[Inf],"dbm":[],"vars":[]})", "Expected number, got unknown identifier"},
        {"fields out of order", R"({"dbm":[],"locs":[],"vars":[]})", "Field name \"locs\" expected, \"dbm\" found."},
        {"a missing field", R"({"locs":[0,0],"vars":[]})", "Field name \"dbm\" expected, \"vars\" found."},
        {"a constraint field out of order", R"({"locs":[0,0],"dbm":[{"j":0,"i":0,"b":0}],"vars":[]})",
         "Field name \"i\" expected, \"j\" found."},
        {"a missing comma", R"({"locs":[0 1],"dbm":[],"vars":[]})", "Expected ',', found '1'."},
        // A state is answered for the values it holds, or not at all.
        {"a value out of its range", R"({"locs":[0,0],"dbm":[],"vars":[3,9]})",
         "$State_inconsistent_with_current_system: \"vars\" gives r the value 9, outside its range [0,5]"},
        {"a value below the range of a plain integer", R"({"locs":[0,0],"dbm":[],"vars":[-32769,1]})",
         "$State_inconsistent_with_current_system: \"vars\" gives n the value -32769, outside its range "
         "[-32768,32767]"},
        {"more values than variables", R"({"locs":[0,0],"dbm":[],"vars":[1,2,3,4,5]})",
         "$State_inconsistent_with_current_system: \"vars\" holds 5 values where 2 are due, one for each "
         "integer and boolean variable"},
        {"one value short", R"({"locs":[0,0],"dbm":[],"vars":[3]})",
         "$State_inconsistent_with_current_system: \"vars\" holds 1 value where 2 are due, one for each "
         "integer and boolean variable"},
        {"no values", R"({"locs":[0,0],"dbm":[],"vars":[]})",
         "$State_inconsistent_with_current_system: \"vars\" holds 0 values where 2 are due, one for each "
         "integer and boolean variable"},
    };
    loaded_model model(two_processes);
    for (const refused_case& c : cases) {
        try {
            model.read(c.input);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(c.message), e.what()) << c.name;
            // The prefix also matches the longer messages about ranges and counts, so these must
            // be protocol errors as well. For parse errors only the text is checked.
            if (std::string(c.message).starts_with(inconsistent)) {
                EXPECT_NE(nullptr, dynamic_cast<const protocol::ProtocolError*>(&e)) << c.name;
            }
        }
    }
}

TEST(SymbolicStateJson, TheStateQueryArgumentHoldsTheStateThenTheQuery)
{
    loaded_model model(two_processes);
    pooled_state state = model.initial();
    // The text starts at the "args" field, without the brace that would open the object around it,
    // but ends with the brace that closes that object.
    std::istringstream in(R"("args":{"state":{"locs":[1,0],"dbm":[],"vars":[3,1]},"query":"E<> P.b"}})");
    json_reader reader(in);
    reader.set_first();
    state_query_args args;
    // The arguments refer to the caller's state, which is filled in place and must live until the
    // read is done.
    args.state = state.get();
    read_state_query_args(reader, "args", args);
    EXPECT_EQ("E<> P.b", args.query);
    EXPECT_EQ(R"({"locs":[1,0],)" + unconstrained + R"(,"vars":[3,1]})", written(*state));
    // The closing brace of the surrounding object must be next, which shows that the read consumed
    // the arguments' own brace and nothing beyond it.
    reader.expect('}');
}

}  // namespace
