// The successor entry and symbolic trace forms: which triples an entry writes for each kind
// of destination, and the steps of a trace in order, a million of them on a small stack.
#include "server/tests/symbolic_testing.h"

#include "pipeline/trace.h"
#include "pipeline/trace_replay.h"
#include "server/symbolic_successor.h"
#include "server/symbolic_trace_json.h"
#include "server/transition_json.h"
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace symbolic_testing;

// The guard x > 1 plays no part in these tests: states and transitions are put together by hand,
// so the edge can also be paired with states it could not be taken from.
const std::string one_clock = nta(
    "int n = 3; clock x;",
    xml_template("P", location("a") + location("b"), "a", transition("a", "b", {{"guard", "x &gt; 1"}})), "system P;");

// States are built by hand from the initial one, and the expected text is assembled with the plain
// state writer. The tests therefore pin down what the entry and trace writers add around a state:
// keys, order, commas, nulls and repetition.
class SuccessorTraceJson : public ::testing::Test
{
protected:
    // A pooled state in location loc with the zone lower <= x <= upper (-1: no upper bound).
    pooled_state state(int loc, int32_t lower, int32_t upper)
    {
        pooled_state made = model.initial();
        made->setLocation(0, model.system().layout().processes[0]->locations[static_cast<size_t>(loc)]);
        made->zone.setInit();
        // Clock 2 is x. A lower bound is written as an upper bound on 0 - x: lower = 2 gives 0 - x
        // <= -2, that is x >= 2.
        made->zone.constrain(0, 2, dbm::boundLE(-lower));
        // Zero is a real bound, so state(1, 0, 0) holds just x = 0; a negative value leaves x
        // unbounded.
        if (upper >= 0) {
            made->zone.constrain(2, 0, dbm::boundLE(upper));
        }
        return made;
    }

    // The state's fields as write_symbolic_state writes them, without braces.
    static std::string fields(const SymbolicState& s)
    {
        // Cuts off the first and last character, the braces, so that the fields can be set into a
        // larger expected text.
        const std::string text = written(s);
        return text.substr(1, text.size() - 2);
    }

    // The caller of write_successor opens and closes the object. That is why an entry that writes
    // no triple still comes out as "{}".
    static std::string entry(const symbolic_successor& successor)
    {
        std::ostringstream out;
        json_writer writer(out);
        writer.open_object();
        write_successor(successor, writer);
        writer.close_object();
        return out.str();
    }

    Transition edge() { return Transition::intern(Transition(edge_array)); }

    // Must stay declared before edge_array, whose initializer reads the model; members are
    // initialized in the order of their declaration.
    loaded_model model{one_clock};
    Edge* edge_array[2] = {model.system().layout().processes[0]->edges[0].get(), nullptr};
    const std::string trans = R"([{"parts":[{"procnum":0,"eid":0,"sel_vals":[]}]}])";
};

TEST_F(SuccessorTraceJson, AnEntryWritesOneTriplePerZoneOfItsDestination)
{
    const std::string src = "\"src\":{" + fields(*state(0, 2, 4)) + "}";
    const std::string one = "\"dest\":{" + fields(*state(1, 2, 4)) + "}";
    const std::string low = "\"dest\":{" + fields(*state(1, 0, 1)) + "}";
    const std::string high = "\"dest\":{" + fields(*state(1, 5, -1)) + "}";

    EXPECT_EQ("{" + src + ",\"trans\":" + trans + "," + one + "}", entry({state(0, 2, 4), edge(), state(1, 2, 4)}));

    // Two zones: the keys repeat inside the one object.
    pooled_state split = state(1, 0, 1);
    split->zone.addFed(state(1, 5, -1)->zone);
    // Stops the test here if the zones were merged, since parts[1] below would then be out of
    // range. x <= 1 and x >= 5 leave a gap, so they stay apart.
    ASSERT_EQ(2u, split->zone.size());
    std::vector<std::string> parts;
    // Only the location and variables of the probe matter; its zone is replaced for each zone of
    // the split state.
    pooled_state probe = state(1, 0, 0);
    for (const dbm::zone_t& zone : split->zone) {
        probe->zone.setZone(zone);
        parts.push_back("\"dest\":{" + fields(*probe) + "}");
    }
    // The order of zones inside a federation is not assumed. The set checks which zones are there,
    // while parts keeps the order met in the loop, which the entry has to follow.
    EXPECT_EQ((std::set<std::string>{low, high}), (std::set<std::string>(parts.begin(), parts.end())));
    const std::string head = src + ",\"trans\":" + trans + ",";
    EXPECT_EQ("{" + head + parts[0] + "," + head + parts[1] + "}", entry({state(0, 2, 4), edge(), std::move(split)}));

    // No zone: an empty object.
    pooled_state empty = state(1, 2, 4);
    empty->zone.setEmpty();
    EXPECT_EQ("{}", entry({state(0, 2, 4), edge(), std::move(empty)}));
}

TEST_F(SuccessorTraceJson, AnEntryWithoutDestinationWritesNullAndTheDeadlockEntryHasNoTransition)
{
    const std::string src = "\"src\":{" + fields(*state(0, 2, 4)) + "}";
    EXPECT_EQ("{" + src + ",\"trans\":" + trans + ",\"dest\":null}", entry({state(0, 2, 4), edge(), nullptr}));

    const Transition none(pipeline::emptyTransition());
    EXPECT_EQ("{" + src + ",\"trans\":null,\"dest\":null}", entry({state(0, 2, 4), none, nullptr}));

    // A deadlocked part of several zones writes one source per zone.
    pooled_state split = state(0, 0, 1);
    split->zone.addFed(state(0, 5, -1)->zone);
    ASSERT_EQ(2u, split->zone.size());
    std::string expected = "{";
    for (const dbm::zone_t& zone : split->zone) {
        pooled_state one = state(0, 0, 0);
        one->zone.setZone(zone);
        // The text starts as "{", of length 1, so the first triple gets no comma and each later
        // one does.
        expected += expected.size() > 1 ? "," : "";
        expected += "\"src\":{" + fields(*one) + "},\"trans\":null,\"dest\":null";
    }
    EXPECT_EQ(expected + "}", entry({std::move(split), none, nullptr}));

    pooled_state empty = state(0, 2, 4);
    empty->zone.setEmpty();
    EXPECT_EQ("{}", entry({std::move(empty), none, nullptr}));
}

TEST_F(SuccessorTraceJson, ATraceIsWrittenFromItsFirstStepToTheLastGiven)
{
    std::ostringstream out;
    json_writer writer(out);
    // The trace is written as a bare field with no object opened, so the writer is told that
    // nothing precedes it; the expected text starts without a comma.
    writer.set_first();
    write_symbolic_trace(writer, nullptr);
    EXPECT_EQ("\"trace\":null", out.str());

    // Start (no transition), a step without state, a step along the edge.
    auto start = std::make_shared<pipeline::Path>();
    // A step holds a plain pointer, so the handle has to let go of the state, or it would give it
    // back while the step still uses it.
    start->state = state(0, 0, -1).release();
    auto middle = std::make_shared<pipeline::Path>();
    middle->predecessor = start;
    middle->transition = edge();
    auto last = std::make_shared<pipeline::Path>();
    last->predecessor = middle;
    last->transition = edge();
    last->state = state(1, 2, -1).release();

    // Steps are built knowing only their predecessor. Linking fills in next along the chain and
    // returns the first step, so the trace can be followed forwards.
    EXPECT_EQ(start.get(), link_trace_steps(*last));
    EXPECT_EQ(middle.get(), start->next);
    EXPECT_EQ(last.get(), middle->next);

    // A step without a transition writes an empty list here, whereas a successor entry writes
    // null.
    const std::string first_step = "{\"trans\":[],\"state\":{" + fields(*start->state) + "}}";
    const std::string middle_step = "{\"trans\":" + trans + ",\"state\":null}";
    const std::string last_step = "{\"trans\":" + trans + ",\"state\":{" + fields(*last->state) + "}}";
    const auto trace_text = [](const std::shared_ptr<pipeline::Path>& end) {
        std::ostringstream text;
        json_writer w(text);
        w.set_first();
        // A field ahead of the trace shows that the comma between the two is written.
        w.write_field("res", "x");
        write_symbolic_trace(w, end);
        return text.str();
    };
    EXPECT_EQ("\"res\":\"x\",\"trace\":[" + first_step + "," + middle_step + "," + last_step + "]", trace_text(last));
    // A shorter trace over the same steps stops at its own last step, whatever links remain.
    EXPECT_EQ("\"res\":\"x\",\"trace\":[" + first_step + "," + middle_step + "]", trace_text(middle));
    // start->next still points to middle from the linking above, yet nothing after start is
    // written.
    EXPECT_EQ("\"res\":\"x\",\"trace\":[" + first_step + "]", trace_text(start));
}

// Keeps the count of the characters written and the last of them, for a text too long to keep.
class tail_keeping_buffer : public std::streambuf
{
public:
    std::size_t written = 0;
    std::string tail;

protected:
    // No put area is ever set, so single characters arrive here one by one and longer runs go
    // through xsputn. Both end in keep, so the count misses nothing.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        keep(&one, 1);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        keep(text, static_cast<std::size_t>(count));
        return count;
    }

private:
    void keep(const char* text, std::size_t count)
    {
        written += count;
        tail.append(text, count);
        constexpr std::size_t kept = 4096;
        // Trimming waits until the tail passes 8192 characters and then cuts it to the last 4096,
        // so the erase does not run on every write.
        if (tail.size() > 2 * kept) tail.erase(0, tail.size() - kept);
    }
};

TEST_F(SuccessorTraceJson, AMillionStepTraceIsMadeWrittenAndFreedOnASmallStack)
{
    constexpr std::size_t steps = 1000000;
    const std::string first_step = "{\"trans\":[],\"state\":{" + fields(*state(0, 0, -1)) + "}}";
    const std::string middle_step = "{\"trans\":" + trans + ",\"state\":null}";
    const std::string last_step = "{\"trans\":" + trans + ",\"state\":{" + fields(*state(1, 2, -1)) + "}}";
    SymbolicState* first_state = state(0, 0, -1).release();
    SymbolicState* last_state = state(1, 2, -1).release();
    const Transition along = edge();
    tail_keeping_buffer buffer;
    // The last step is owned inside the lambda, so the whole chain is also freed on the small
    // stack. Releasing predecessors recursively would need a stack frame for each step.
    tolmar_test::on_small_stack([&] {
        auto last = std::make_shared<pipeline::Path>();
        last->state = first_state;
        // Counts from 1 because the start step already exists, which makes exactly 1000000 steps.
        for (std::size_t k = 1; k < steps; ++k) {
            auto path = std::make_shared<pipeline::Path>();
            // Moving leaves each predecessor with a single owner, the step after it.
            path->predecessor = std::move(last);
            path->transition = along;
            last = std::move(path);
        }
        last->state = last_state;
        std::ostream out(&buffer);
        json_writer writer(out);
        writer.set_first();
        write_symbolic_trace(writer, last);
    });
    const std::string head = "\"trace\":[";
    // The opening text and first step, then 999998 middle steps with a comma each, then a comma,
    // the last step and the closing bracket.
    EXPECT_EQ(head.size() + first_step.size() + (steps - 2) * (middle_step.size() + 1) + 1 + last_step.size() + 1,
              buffer.written);
    const std::string end = middle_step + "," + last_step + "]";
    // Without this check a short tail would make the unsigned subtraction below wrap around.
    ASSERT_GE(buffer.tail.size(), end.size());
    EXPECT_EQ(end, buffer.tail.substr(buffer.tail.size() - end.size()));
}

}  // namespace
