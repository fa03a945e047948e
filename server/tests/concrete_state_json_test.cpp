// The concrete state form: what the writer lists (visible variables, every clock value, the
// delay limit of the invariants), the collector behind that limit, and what the reader
// accepts, sets and refuses.
#include "server/tests/concrete_json_testing.h"

#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/transition.h"
#include "model/variable.h"
#include "server/concrete_state_json.h"
#include "server/protocol_errors.h"
#include "server/tests/reply_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace concrete_state_json_test {
namespace {

using namespace symbolic_testing;
using concrete_json_testing::model_c;
using concrete_json_testing::written;

// Checks the text form of a concrete state within one process: what is written, what is read back,
// and how invariant constraints become the interval of delays behind the limit. A test loads a
// model, takes its initial state or builds one, and sets clocks and variables directly, without
// running the model. It then compares the written text, or reads the text into a second state and
// compares values, slots or the text written again. Slots, clock numbers and locations come from
// the loaded system, so state and text must belong to the same model.
constexpr double inf = std::numeric_limits<double>::infinity();
// Position of x among the clock values, when x is the first clock a model declares. 0 is the
// reference clock of the constraints and 1 is #time.
constexpr uint32_t X = 2;

using concrete_json_testing::read;

using reply_numbers::number;

std::string lim(double max, bool strict)
{
    return R"("lim":{"max":)" + number(max) + R"(,"strict":)" + (strict ? "true" : "false") + "}";
}

const std::string zero = number(0);

TEST(ConcreteStateJson, TheInitialStateWithTheDelayItsInvariantsAllow)
{
    loaded_model model(model_c());
    EXPECT_EQ(R"({"locs":[0],"vars":[0],"fpvars":[],"clocks":[)" + zero + "," + zero + "," + zero + "]," +
                  lim(5, false) + "}",
              written(*model.session.initial_concrete_state()));

    // Of two upper bounds the smaller one decides, so x <= 7 with x < 5 gives 5, strict. At equal
    // bounds the strict one does, so x <= 5 with x < 5 gives 5, strict, too. Committed and urgent
    // locations give 0 whatever the invariant leaves.
    const struct
    {
        const char* invariant;
        const char* kind;
        std::string lim;
    } cases[] = {
        {"x &lt; 5", "", lim(5, true)},
        {"x &lt;= 5", "committed", lim(0, false)},
        {"x &lt;= 5", "urgent", lim(0, false)},
        {"", "", R"("lim":{"max":1.797693134862315708e+308,"strict":true})"},
        {"x &lt;= 5 &amp;&amp; x &lt; 5", "", lim(5, true)},
        {"x &lt;= 7 &amp;&amp; x &lt; 5", "", lim(5, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.invariant) + " " + c.kind);
        loaded_model variant(model_c(c.invariant, c.kind));
        const std::string text = written(*variant.session.initial_concrete_state());
        // The limit is the last field of the state, so the rest of the text is that field and the
        // closing brace.
        EXPECT_EQ(c.lim + "}", text.substr(text.find("\"lim\"")));
    }
}

TEST(ConcreteStateJson, TheLimitIsTheBoundLessTheClockValue)
{
    for (const bool strict : {false, true}) {
        loaded_model model(model_c(strict ? "x &lt; 5" : "x &lt;= 5"));
        std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
        // The limit follows from the present clock value: the bound 5 less 2 leaves 3, and the
        // strictness of the bound carries over.
        state->getClockValues().first[X] = 2;
        const std::string text = written(*state);
        EXPECT_EQ(lim(3, strict) + "}", text.substr(text.find("\"lim\""))) << strict;
    }
}

TEST(ConcreteStateJson, TheCollectorNarrowsTheDelayOrRefusesAConstraintViolatedNow)
{
    loaded_model model(model_c());
    ConcreteState state(model.system());
    protocol::InvCollectorCtx fresh(&state);
    EXPECT_EQ(0.0, fresh.lower);
    EXPECT_EQ(std::numeric_limits<double>::max(), fresh.upper);
    EXPECT_FALSE(fresh.lowerStrict);
    EXPECT_TRUE(fresh.upperStrict);

    // Raw bounds: 2c + 1 for <= c, 2c for < c.
    const auto le = [](int32_t c) { return 2 * c + 1; };
    // The lowest bit holds the strictness and the bits above it the number: le(5) is 11, lt(5) is
    // 10, le(-4) is -7. Getting the number back takes an arithmetic shift, which turns -7 into -4;
    // dividing by 2 would round towards zero and give -3.
    const auto lt = [](int32_t c) { return 2 * c; };
    constexpr double max = std::numeric_limits<double>::max();
    const struct
    {
        const char* what;
        // The other clocks of the fresh state are 0, so the difference x - #time in the table is x
        // itself.
        double x;
        // An entry {i, j, raw} bounds clock i minus clock j. {X, 0, le(5)} is x <= 5, and {0, X,
        // le(-4)} is 0 - x <= -4, that is x >= 4, which at x = 1 asks for a delay of at least 3.
        // Time moves both clocks of x - #time alike, so such a bound holds or fails without
        // narrowing the delay.
        std::vector<dbm::clock_constraint_t> constraints;
        // The interval is checked for refusals too. A bound violated already leaves it as it was:
        // at 3, x <= 4 gives an upper end of 1 and the refused x <= 2 keeps it. Bounds that
        // contradict each other have both been applied: x >= 4 and x <= 3 at 1 leave 3 and 2.
        bool verdict;
        double lower;
        bool lowerStrict;
        double upper;
        bool upperStrict;
    } cases[] = {
        {"x <= 5 at 3", 3, {{X, 0, le(5)}}, true, 0, false, 2, false},
        {"x < 5 at 3", 3, {{X, 0, lt(5)}}, true, 0, false, 2, true},
        {"x <= 5 at 5", 5, {{X, 0, le(5)}}, true, 0, false, 0, false},
        {"x < 5 at 5 is violated", 5, {{X, 0, lt(5)}}, false, 0, false, max, true},
        {"x <= 5 at 6 is violated", 6, {{X, 0, le(5)}}, false, 0, false, max, true},
        {"x <= 7 then x < 5 at 3", 3, {{X, 0, le(7)}, {X, 0, lt(5)}}, true, 0, false, 2, true},
        {"x < 5 then x <= 5: one strict end is enough", 3, {{X, 0, lt(5)}, {X, 0, le(5)}}, true, 0, false, 2, true},
        {"violated second leaves the first", 3, {{X, 0, le(4)}, {X, 0, le(2)}}, false, 0, false, 1, false},
        {"x >= 4 at 1 (negative bound, arithmetic shift)", 1, {{0, X, le(-4)}}, true, 3, false, max, true},
        {"x > 4 at 1", 1, {{0, X, lt(-4)}}, true, 3, true, max, true},
        {"x >= 4 and x <= 3 at 1: no delay left", 1, {{0, X, le(-4)}, {X, 0, le(3)}}, false, 3, false, 2, false},
        {"x >= 4 and x <= 4 at 1: exactly 3", 1, {{0, X, le(-4)}, {X, 0, le(4)}}, true, 3, false, 3, false},
        {"x > 4 and x <= 4 at 1: empty", 1, {{0, X, lt(-4)}, {X, 0, le(4)}}, false, 3, true, 3, false},
        {"x - #time <= 1 at x - #time = 2", 2, {{X, 1, le(1)}}, false, 0, false, max, true},
        {"x - #time <= 3 at 2 bounds no delay", 2, {{X, 1, le(3)}}, true, 0, false, max, true},
        // A difference the state's rounding puts on its bound (clocks near 1000 moved by the
        // same delays leave 3 + 1e-13) meets a non-strict bound, not a strict one.
        {"x - #time <= 3 at 3 + 1e-13", 3 + 1e-13, {{X, 1, le(3)}}, true, 0, false, max, true},
        {"x - #time < 3 at 3 + 1e-13 is violated", 3 + 1e-13, {{X, 1, lt(3)}}, false, 0, false, max, true},
        {"x - #time <= 3 at 3 + 1e-6 is violated", 3 + 1e-6, {{X, 1, le(3)}}, false, 0, false, max, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // State and collector are new for each case, because a collector keeps the narrowing of
        // earlier constraints and would carry it into the next case.
        ConcreteState at(model.system());
        at.getClockValues().first[X] = c.x;
        protocol::InvCollectorCtx collector(&at);
        EXPECT_EQ(c.verdict, collector.tighten(c.constraints.data(), c.constraints.size()));
        EXPECT_EQ(c.lower, collector.lower);
        EXPECT_EQ(c.lowerStrict, collector.lowerStrict);
        EXPECT_EQ(c.upper, collector.upper);
        EXPECT_EQ(c.upperStrict, collector.upperStrict);
        // The clocks are only read.
        EXPECT_EQ(c.x, at.getClockValuesConst().first[X]);
    }

    // The double form: x <= 5.5 at 3 leaves 2.5; x < 2.5 at 3 fails.
    state.getClockValues().first[X] = 3;
    protocol::InvCollectorCtx doubles(&state);
    EXPECT_TRUE(doubles.tightenDouble(X, 0, false, nullptr, 5.5));
    EXPECT_EQ(2.5, doubles.upper);
    EXPECT_FALSE(doubles.upperStrict);
    EXPECT_FALSE(doubles.tightenDouble(X, 0, true, nullptr, 2.5));
    // This 2.5 is the delay left by the first call, 5.5 - 3. The equal number in the refused call
    // is a bound on x and would have left -0.5.
    EXPECT_EQ(2.5, doubles.upper);
}

TEST(ConcreteStateJson, AWrittenStateReadsBackEqual)
{
    loaded_model model(model_c("x &lt;= 5", "", "int n = 0; int[0,9] r = 4; double d = 0.5, e = -1.25; clock x, y;"));
    std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
    System& system = model.system();
    EXPECT_EQ(R"({"locs":[0],"vars":[0,4],"fpvars":[)" + number(0.5) + "," + number(-1.25) + "]",
              written(*state).substr(0, written(*state).find(",\"clocks\"")));

    // The move to B has to come before the writing: x is set to 7.125 below, which A's invariant x
    // <= 5 would refuse, while B has no invariant.
    state->setLocation(0, system.layout().processes[0]->locations[1]);
    ConcreteEvalContext context(state.get());
    system.getVariable("n")->setValue(context, -3);
    system.getVariable("r")->setValue(context, 9);
    system.getVariable("d")->setDoubleValue(context, nullptr, 1e300);
    double* clocks = state->getClockValues().first;
    clocks[1] = 7.75;
    clocks[2] = 7.125;
    // A third has no exact binary or decimal form. It still compares equal after the round trip
    // because the text carries 19 significant digits, and 17 are enough to identify a double.
    clocks[3] = 1.0 / 3.0;

    const std::string text = written(*state);
    const std::unique_ptr<ConcreteState> back = read(model, text);
    // The casts choose the comparison of the discrete part, which is why the clocks are compared
    // one by one after it. The texts compared at the end cover the limit as well.
    EXPECT_TRUE(static_cast<const DiscreteState&>(*state) == static_cast<const DiscreteState&>(*back));
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(clocks[k], back->getClockValuesConst().first[k]) << k;
    }
    EXPECT_EQ(text, written(*back));
}

TEST(ConcreteStateJson, InfinityReadsAsZeroInIntegersAndAsInfinityInDoubles)
{
    loaded_model model(model_c("", "", "int n = 2; double d; clock x;"));
    const std::unique_ptr<ConcreteState> state =
        read(model, R"({"locs":[Infinity],"vars":[Infinity],"fpvars":[Infinity],"clocks":[0,Infinity,3],)"
                    R"("lim":{"max":Infinity,"strict":false}})");
    EXPECT_EQ(model.system().layout().processes[0]->locations[0], state->getLocation(0));
    ConcreteEvalContext context(state.get());
    EXPECT_EQ(0, model.system().getVariable("n")->getValue(context));
    EXPECT_EQ(inf, model.system().getVariable("d")->getDoubleValue(context, nullptr));
    EXPECT_EQ(inf, state->getClockValuesConst().first[1]);

    // Written back, either infinity is the bare token.
    state->getClockValues().first[X] = -inf;
    // Both infinities share one token, so the sign is lost: a clock at -inf would be read back as
    // +inf. A has no invariant here, so no limit is worked out from these clocks.
    const std::string text = written(*state);
    EXPECT_NE(std::string::npos, text.find(R"("fpvars":[Infinity],"clocks":[)" + zero + ",Infinity,Infinity]")) << text;
}

TEST(ConcreteStateJson, WhatTheReaderRefuses)
{
    loaded_model model(model_c());
    // A state's text with its fields in order; no limit where lim is empty.
    const auto state = [](const char* locs, const char* vars, const char* fpvars, const char* clocks,
                          const std::string& lim) {
        return std::string(R"({"locs":)") + locs + R"(,"vars":)" + vars + R"(,"fpvars":)" + fpvars + R"(,"clocks":)" +
               clocks + (lim.empty() ? "" : R"(,"lim":)" + lim) + "}";
    };
    const std::string lim = R"({"max":5,"strict":false})";
    // The exception type tells the sort of refusal: fatal for a list whose length does not fit the
    // model, protocol for a location the process cannot be in, parse for text that departs from
    // the expected form, which includes a missing or misplaced field.
    enum class kind { fatal, protocol, parse };
    const struct
    {
        // P has the locations 0 and 1, so 2 is the first index out of range. The model has three
        // clock values, one integer and no double, and the count cases miss one of these numbers.
        std::string text;
        kind expected;
        std::string message;
    } cases[] = {
        {state("[0]", "[0]", "[]", "[0,0,0,0]", lim), kind::fatal, "Wrong number of clock values"},
        {state("[0]", "[0]", "[]", "[0,0]", lim), kind::fatal, "Wrong number of clock values"},
        {state("[]", "[0]", "[]", "[0,0,0]", lim), kind::fatal, "Wrong number of process locations"},
        {state("[0]", "[]", "[]", "[0,0,0]", lim), kind::fatal, "Wrong number of state variable values"},
        {state("[0]", "[0]", "[1.5]", "[0,0,0]", lim), kind::fatal, "Wrong number of fp variable values"},
        // The counts are checked in field order.
        {state("[0,0]", "[]", "[1]", "[]", lim), kind::fatal, "Wrong number of process locations"},
        {state("[7]", "[0]", "[]", "[0,0,0]", lim), kind::protocol, "$State_inconsistent_with_current_system"},
        {state("[2]", "[0]", "[]", "[0,0,0]", lim), kind::protocol, "$State_inconsistent_with_current_system"},
        // A static process cannot have ended.
        {state("[4294967295]", "[0]", "[]", "[0,0,0]", lim), kind::protocol, "$State_inconsistent_with_current_system"},
        {state("[0]", "[0]", "[]", "[0,0,0]", R"({"max":5,"strict":1})"), kind::parse, "Expected 'true' or 'false'"},
        {state("[0]", "[0]", "[]", "[0,0,0]", R"({"max":5,"strict":null})"), kind::parse, "Expected 'true' or 'false'"},
        {state("[0]", "[0]", "[]", "[0,0,0]", ""), kind::parse, ""},
        {state("[0]", "[0]", "[]", "[0,0,0]", R"({"strict":true})"), kind::parse, ""},
        // The clocks before the floating-point variables.
        {R"({"locs":[0],"vars":[0],"clocks":[0,0,0],"fpvars":[],"lim":)" + lim + "}", kind::parse, ""},
        {state("[true]", "[0]", "[]", "[0,0,0]", lim), kind::parse, "Expected number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read(model, c.text);
            ADD_FAILURE() << "accepted";
        } catch (const FatalError& e) {
            EXPECT_EQ(kind::fatal, c.expected);
            EXPECT_EQ(c.message, e.what());
        } catch (const protocol::ProtocolError& e) {
            EXPECT_EQ(kind::protocol, c.expected);
            EXPECT_EQ(c.message, e.what());
        } catch (const json_reader::ParseError& e) {
            EXPECT_EQ(kind::parse, c.expected);
            // For the missing and misplaced fields the table leaves the message empty, and the
            // exception type alone is compared.
            if (!c.message.empty()) {
                EXPECT_EQ(c.message, e.what());
            }
        }
    }
}

TEST(ConcreteStateJson, AStateThatViolatesItsInvariantStopsTheWritingAfterTheClocks)
{
    loaded_model model(model_c());
    std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
    state->getClockValues().first[X] = 6;
    std::ostringstream out;
    // The stream is set up by hand because its contents are needed after the exception, when a
    // helper that returns the text would have nothing to return. The number format must be set
    // before the first number is written.
    set_reply_number_format(out);
    json_writer writer(out);
    writer.open_object();
    try {
        // x = 6 breaks x <= 5. The limit is worked out after the clocks have gone out, so the
        // exception leaves a partial object that ends at the bracket of the clock list, and a
        // caller must not take the stream for a complete reply.
        write_concrete_state(*state, writer);
        ADD_FAILURE() << "written";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(invariant_not_satisfied_text) + "x <= 5", e.what());
    }
    EXPECT_EQ(R"({"locs":[0],"vars":[0],"fpvars":[],"clocks":[)" + zero + "," + zero + "," + number(6) + "]",
              out.str());
    // The state itself is left as it was.
    EXPECT_EQ(6.0, state->getClockValuesConst().first[X]);
}

TEST(ConcreteStateJson, VariablesOfTheSystemItselfAreNeitherWrittenNorRead)
{
    loaded_model model(model_c("x &lt;= 5", "", "int n = 0; double d = 2; clock x;"));
    System& system = model.system();
    system.makeStateVariable("#hidden", 0, 100, 42, false);
    system.makeFPVariable("#hiddenfp", false, 4.5);
    // Built after both variables were added, so that it has slots for them. It is not the model's
    // initial state, so the location is set by hand and d is written as 0 although the model
    // declares it as 2.
    ConcreteState state(system);
    state.setLocation(0, system.layout().processes[0]->locations[0]);
    ConcreteEvalContext context(&state);
    system.getVariable("n")->setValue(context, 7);
    system.getVariable("#hidden")->setValue(context, 42);

    const std::string text = written(state);
    EXPECT_EQ(R"({"locs":[0],"vars":[7],"fpvars":[)" + zero + "]", text.substr(0, text.find(",\"clocks\"")));
    const std::unique_ptr<ConcreteState> back = read(model, text);
    ConcreteEvalContext back_context(back.get());
    EXPECT_EQ(7, system.getVariable("n")->getValue(back_context));
    // The state held 42, but its text has no value for this variable, so the reader leaves the
    // slot at 0.
    EXPECT_EQ(0, system.getVariable("#hidden")->getValue(back_context));
}

TEST(ConcreteStateJson, AnEndedProcessCreatedAtRunTimeTravelsAsAnEmptySlot)
{
    // P spawns T, which has a clock of its own.
    const std::string xml =
        nta("dynamic T(); clock x;",
            xml_template("P", location("a") + location("b"), "a", transition("a", "b", {{"assignment", "spawn T()"}})) +
                xml_template("T", location("s"), "s", "", "clock y;"),
            "system P;");
    loaded_model model(xml);
    System& system = model.system();
    std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
    // Runs the updates of the first edge out of a, which spawns T, without moving P: the text
    // below still has P at location 0. T takes process slot 1, and its clock y follows x as number
    // 3.
    concrete_json_testing::apply_updates_of(system, *state, *system.layout().processes[0]->outgoing[0].at(0));
    ASSERT_EQ(1u, system.dynamicParts().processes.size());
    ASSERT_NE(nullptr, state->getLocation(1));

    // The spawned process's slot and clock are written too, and read back.
    state->getClockValues().first[3] = 1.5;
    const std::string alive = written(*state);
    EXPECT_NE(std::string::npos, alive.find(R"("locs":[0,0])")) << alive;
    EXPECT_NE(std::string::npos, alive.find(R"("clocks":[)" + zero + "," + zero + "," + zero + "," + number(1.5) + "]"))
        << alive;
    const std::unique_ptr<ConcreteState> live = read(model, alive);
    EXPECT_EQ(system.dynamicParts().processes[0]->locations[0], live->getLocation(1));
    EXPECT_EQ(1.5, live->getClockValuesConst().first[3]);

    // A state written before the spawn fits too: the slot is empty and the clock 0.
    const std::string before = R"({"locs":[0],"vars":[],"fpvars":[],"clocks":[0,0,0],)"
                               R"("lim":{"max":0,"strict":false}})";
    // The text has one location and three clock values where the system now has two slots and four
    // clocks. The reader fills up what belongs to processes created at run time; a static process
    // or clock may not be missing.
    const std::unique_ptr<ConcreteState> earlier = read(model, before);
    EXPECT_EQ(nullptr, earlier->getLocation(1));
    EXPECT_EQ(0.0, earlier->getClockValuesConst().first[3]);

    // A live slot past the processes the system has belongs to a process that is gone.
    try {
        // Slot 1 holds the mark of an ended process, which is accepted. Slot 2 claims location 0,
        // but the system has only the processes 0 and 1, so no process can be found for it.
        read(model, R"({"locs":[0,4294967295,0],"vars":[],"fpvars":[],"clocks":[0,0,0,0,0],)"
                    R"("lim":{"max":0,"strict":false}})");
        ADD_FAILURE() << "accepted";
    } catch (const protocol::ProtocolError& e) {
        EXPECT_EQ(std::string(state_inconsistent_text), e.what());
    }

    state->deactivateProcess(1);
    // Ending the process keeps its slot in the list, filled with 4294967295, the largest unsigned
    // 32-bit value. The reader turns that mark back into a null location.
    const std::string ended = written(*state);
    EXPECT_NE(std::string::npos, ended.find(R"("locs":[0,4294967295])")) << ended;
    const std::unique_ptr<ConcreteState> back = read(model, ended);
    EXPECT_EQ(nullptr, back->getLocation(1));
    EXPECT_EQ(system.layout().processes[0]->locations[0], back->getLocation(0));
}

TEST(ConcreteStateJson, TheVariablesOfSpawnedProcessesTravelAfterTheStaticOnes)
{
    // Each instance of T keeps its argument, and an integer and a double of its own.
    const std::string xml =
        nta("dynamic T(int a); clock x; int n = 1;",
            xml_template("P", location("a") + location("b") + location("c"), "a",
                         transition("a", "b", {{"assignment", "spawn T(2)"}}) +
                             transition("b", "c", {{"assignment", "spawn T(3)"}})) +
                // The template's parameter list, put where the document has it.
                std::string(xml_template("T", location("s"), "s", "", "int k = 10; double g = 1.5;"))
                    .insert(std::string("<template><name>T</name>").size(), "<parameter>int a</parameter>"),
            "system P;");
    loaded_model model(xml);
    System& system = model.system();
    std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
    const std::string before = written(*state);
    EXPECT_EQ(R"({"locs":[0],"vars":[1],"fpvars":[],)", before.substr(0, before.find("\"clocks\"")));
    // k serves as location and as step: the edge out of a spawns T(2), the edge out of b spawns
    // T(3). apply_updates_of runs the updates alone, so P is moved by hand first, which makes the
    // run-time instances appear in the order of their arguments.
    for (int k = 0; k < 2; ++k) {
        const std::shared_ptr<Edge>& spawning = system.layout().processes[0]->outgoing[static_cast<size_t>(k)].at(0);
        state->setLocation(0, spawning->target);
        concrete_json_testing::apply_updates_of(system, *state, *spawning);
    }
    ASSERT_EQ(2u, system.dynamicParts().processes.size());

    // Whatever slots the instances' variables take, the form read back is the form written,
    // and it holds each instance's own values.
    const std::string text = written(*state);
    const std::unique_ptr<ConcreteState> back = read(model, text);
    EXPECT_EQ(text, written(*back));
    EXPECT_EQ(state->intValues, back->intValues);
    EXPECT_EQ(state->doubleValues, back->doubleValues);
    const std::string vars = text.substr(text.find("\"vars\""), text.find("\"clocks\"") - text.find("\"vars\""));
    // The piece searched runs up to the clocks, so it holds the integers and the doubles. The
    // leading comma ties a value to the start of a list entry; it can be asked for because n, the
    // static variable, comes first.
    for (const std::string& value : {std::string(",2"), std::string(",3"), std::string(",10"), number(1.5)}) {
        EXPECT_NE(std::string::npos, vars.find(value)) << vars;
    }

    // A state written before the spawns reads with the instances' variables at 0; one whose
    // values the system no longer has slots for drops them, as it drops their clocks.
    const std::unique_ptr<ConcreteState> earlier = read(model, before);
    // intSlots counts the static integers, so the slots from there on belong to the instances. n
    // lies below it and is left out, since it keeps its value 1.
    for (size_t slot = system.layout().intSlots; slot < earlier->intValues.size(); ++slot) {
        EXPECT_EQ(0, earlier->intValues[slot]) << slot;
    }
    // Puts two integers at the end of the vars list, beyond the slots the system has. Writing the
    // state again must give the text without them.
    const std::string more = std::string(text).insert(text.find("],\"fpvars\""), ",7,8");
    EXPECT_EQ(text, written(*read(model, more)));

    // Fewer values than the model's own variables is no state of this system.
    EXPECT_THROW(read(model, R"({"locs":[0],"vars":[],"fpvars":[],"clocks":[0,0,0],"lim":{"max":0,"strict":false}})"),
                 FatalError);
}

TEST(ConcreteStateJson, ClockValuesFollowTheClockListsWhateverTheClockNumbers)
{
    // Special clocks are numbered down from the end of the static clocks: h1 holds the last
    // value position, h2 the one before it. The form lists them as the system does.
    loaded_model model(model_c("x &lt;= 5", "", "int n = 0; clock x; hybrid clock h1, h2;"));
    System& system = model.system();
    ASSERT_EQ(2u, system.layout().hybridClocks.size());
    ASSERT_EQ(4, system.layout().hybridClocks[0]->number);
    ASSERT_EQ(3, system.layout().hybridClocks[1]->number);
    std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
    double* values = state->getClockValues().first;
    values[static_cast<size_t>(system.layout().hybridClocks[0]->number)] = 1.5;
    values[static_cast<size_t>(system.layout().hybridClocks[1]->number)] = 2.5;
    // By clock number the values are 2.5 at 3 and 1.5 at 4, yet the text must have 1.5 first,
    // because h1 comes first in the list of hybrid clocks. Walking the value array in order would
    // swap the two.
    const std::string text = written(*state);
    EXPECT_NE(std::string::npos,
              text.find(R"("clocks":[)" + zero + "," + zero + "," + zero + "," + number(1.5) + "," + number(2.5) + "]"))
        << text;
    const std::unique_ptr<ConcreteState> back = read(model, text);
    // The reader has to undo the same mapping: the fourth number of the text belongs at position 4
    // and the fifth at position 3. Comparing by clock number catches a reader that copies the list
    // straight through.
    for (const ClockVariable* clock : system.layout().hybridClocks) {
        EXPECT_EQ(values[clock->number], back->getClockValuesConst().first[clock->number]) << clock->getName();
    }
}

}  // namespace
}  // namespace concrete_state_json_test
