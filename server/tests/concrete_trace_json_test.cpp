// The concrete run form as results carry it: the version tag, the initial state, one object
// per recorded step, and the writing that stops inside a state whose invariant fails.
#include "server/tests/concrete_json_testing.h"

#include "concrete/concrete_trace.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/variable.h"
#include "server/concrete_state_json.h"
#include "server/concrete_trace_json.h"
#include "server/result_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace concrete_trace_json_test {
namespace {

using namespace symbolic_testing;
using concrete_json_testing::written;

// Index into the clock values. Index 1 moves in step with it throughout run(), as nothing there
// resets a clock.
constexpr uint32_t X = 2;

class ConcreteTraceJson : public ::testing::Test
{
protected:
    loaded_model model{concrete_json_testing::model_c()};
    // Declared after model because members are built in order: the state, and the edge reference
    // below, come from the loaded model.
    std::unique_ptr<ConcreteState> initial = model.session.initial_concrete_state();
    Edge& a_to_b = *model.system().layout().processes[0]->outgoing[0].at(0);
    // The null entry closes the list, since recordTransition is passed no separate count.
    Edge* const edges[2] = {&a_to_b, nullptr};

    // Delay 2, a -> b (n = 1), then a last delay of 1.5 in b.
    std::unique_ptr<ConcreteTrace> run()
    {
        auto trace = std::make_unique<ConcreteTrace>(*initial);
        // Works on a copy, so that initial still holds the start state when the tests write it as
        // the expected "init".
        ConcreteState s(*initial);
        trace->recordState(s, nullptr, 2);
        s.getClockValues().first[1] = 2;
        s.getClockValues().first[X] = 2;
        trace->recordDelay(s, 0, 2);
        // Recorded while s still stands in a with n unchanged; the effects of the edge are applied
        // to s afterwards.
        trace->recordTransition(edges, s);
        s.setLocation(0, model.system().layout().processes[0]->locations[1]);
        ConcreteEvalContext context(&s);
        model.system().getVariable("n")->setValue(context, 1);
        trace->recordState(s, nullptr, 1.5);
        // Two delays with no transition between them end up in one step: 0.5 + 1 = 1.5, and the
        // clocks go from 2 to 3.5.
        trace->recordDelay(s, 0, 0.5);
        trace->recordDelay(s, 0, 1);
        s.getClockValues().first[1] = 3.5;
        s.getClockValues().first[X] = 3.5;
        trace->recordEnd(s);
        return trace;
    }

    // Opens and closes the object itself, as write_concrete_trace writes just the members.
    static std::string trace_text(const ConcreteTrace& trace)
    {
        std::ostringstream out;
        set_reply_number_format(out);
        json_writer writer(out);
        writer.open_object();
        write_concrete_trace(trace, writer);
        writer.close_object();
        return out.str();
    }
};

TEST_F(ConcreteTraceJson, TheInitialStateAndOneObjectPerStep)
{
    const std::unique_ptr<ConcreteTrace> trace = run();
    ASSERT_EQ(2u, trace->size());
    const std::string edge =
        R"([{"parts":[{"procnum":0,"eid":)" + std::to_string(a_to_b.parts.front().number) + R"(,"sel_vals":[]}]}])";
    EXPECT_EQ(R"({"tolmartraceversion":"c1","init":)" + written(*initial) +
                  R"(,"transitions":[{"delay":2.000000000000000000e+00,"edges":)" + edge + R"(,"state":)" +
                  written(trace->steps[0].state) + R"(},{"delay":1.500000000000000000e+00,"edges":[],"state":)" +
                  written(trace->steps[1].state) + "}]}",
              trace_text(*trace));
    // The comparison above uses written() on both sides, so a wrongly recorded state would pass
    // it. This checks that the step really holds b and n = 1.
    EXPECT_NE(std::string::npos, written(trace->steps[1].state).find(R"("locs":[1],"vars":[1])"));

    const ConcreteTrace empty(*initial);
    EXPECT_EQ(R"({"tolmartraceversion":"c1","init":)" + written(*initial) + R"(,"transitions":[]})", trace_text(empty));
}

TEST_F(ConcreteTraceJson, ResultsWriteTheirRunWithIt)
{
    const std::unique_ptr<ConcreteTrace> trace = run();
    // The extra brace closes the result object, so "trace" has to be its last member.
    const std::string expected = R"("trace":)" + trace_text(*trace) + "}";

    protocol::SMCResult smc;
    smc.trace = toTracePtr(run());
    protocol::ErrorResult error;
    error.concrete_trace = toTracePtr(run());
    const protocol::Result results[] = {std::move(smc), std::move(error)};
    for (const protocol::Result& result : results) {
        std::ostringstream out;
        set_reply_number_format(out);
        json_writer writer(out);
        writer.open_object();
        ResultVisitor(writer).write(result);
        writer.close_object();
        const std::string text = out.str();
        // Members before "trace" are cut off and not compared; the index tells which kind of
        // result failed.
        EXPECT_EQ(expected, text.substr(text.find("\"trace\""))) << result.index();
    }
}

TEST_F(ConcreteTraceJson, AStepStateThatViolatesItsInvariantStopsTheWritingInsideIt)
{
    auto trace = std::make_unique<ConcreteTrace>(*initial);
    ConcreteState late(*initial);
    // Breaks the invariant of the start location, which the state never leaves.
    late.getClockValues().first[X] = 6;
    trace->recordDelay(late, 0, 6);
    trace->recordEnd(late);

    std::ostringstream out;
    set_reply_number_format(out);
    json_writer writer(out);
    writer.open_object();
    EXPECT_THROW(write_concrete_trace(*trace, writer), std::logic_error);
    const std::string text = out.str();
    const std::string tail = R"("transitions":[{"delay":6.000000000000000000e+00,"edges":[],"state":{"locs":[0],)";
    ASSERT_NE(std::string::npos, text.find(tail)) << text;
    // The text ends just after a finished array: what was written before the throw stays in the
    // stream.
    EXPECT_EQ(']', text.back());
    // Searches from the failing step on, because the initial state written earlier may have its
    // own "lim".
    EXPECT_EQ(std::string::npos, text.find("\"lim\"", text.find(tail)));
}

}  // namespace
}  // namespace concrete_trace_json_test
