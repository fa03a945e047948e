// The model's meta variables on the symbolic search: each state carries the values of the
// path that found it and the values never tell states apart. Producers fill a circular
// buffer of records through a function with a reference parameter and count what they
// produce in meta variables (global, template-local or an array); the buffer numbers the
// records modulo 64 in an ordinary variable. That number is an independent oracle: on every
// path the meta counts sum to it modulo 64, whatever order, representation or reduction
// the search uses. A count shared by the whole search (or carried across states) breaks
// the law at once and, on a larger space, ran out of the int range.
#include "checker/model_checker.h"

#include "checker/tests/model_checker_fixture.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using checker::ModelChecker;
using checker_testing::ModelCheckTest;
using checker_testing::parsedJob;

struct Counting
{
    const char* name;
    const char* global;     // global declarations of the counter
    const char* local;      // declarations of the producer template
    const char* increment;  // the producer's update when it hands over a record
    const char* sum;        // the total count, in a query
    const char* channel;    // the kind of the channel array put[N]
};

const Counting countings[] = {
    {"global", "meta int produced;", "", "produced++", "produced", "chan"},
    {"local", "", "meta int produced;", "produced = produced + 1", "(P1.produced + P2.produced)", "urgent chan"},
    {"array", "meta int[0,32767] made[N];", "", "made[me]++", "(made[0] + made[1])", "broadcast chan"},
};

std::string modelOf(const Counting& c)
{
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="utf-8"?><nta><declaration>const int SIZE = 4;
const int N = 2;
typedef int[0,N-1] id_t;
typedef struct { int[0,N-1] from; int[0,63] seq; } record_t;
)" << c.channel
        << R"( put[N];
record_t slots[SIZE];
int[0,SIZE-1] head, tail;
int[0,SIZE] count;
)" << c.global
        << R"(
bool full() { return count == SIZE; }
void push(const record_t &amp;r) { slots[tail] = r; tail = (tail + 1) % SIZE; count++; }
</declaration>
<template><name>Producer</name><parameter>const id_t me</parameter><declaration>clock t;
)" << c.local
        << R"(</declaration>
<location id="p0"><name>idle</name><label kind="invariant">t &lt;= 5</label></location>
<location id="p1"><name>ready</name><committed/></location>
<init ref="p0"/>
<transition><source ref="p0"/><target ref="p1"/><label kind="guard">t &gt;= 2 &amp;&amp; !full()</label></transition>
<transition><source ref="p1"/><target ref="p0"/><label kind="synchronisation">put[me]!</label>
<label kind="assignment">t = 0, )"
        << c.increment << R"(</label></transition>
</template>
<template><name>Buffer</name><declaration>int[0,63] seq;
void take(id_t p) { record_t r; r.from = p; r.seq = seq; push(r); seq = (seq + 1) % 64; }</declaration>
<location id="b0"><name>wait</name></location>
<init ref="b0"/>
<transition><source ref="b0"/><target ref="b0"/><label kind="select">p : id_t</label>
<label kind="synchronisation">put[p]?</label><label kind="assignment">take(p)</label></transition>
</template>
<template><name>Consumer</name><declaration>clock c;</declaration>
<location id="c0"><name>run</name><label kind="invariant">c &lt;= 7</label></location>
<init ref="c0"/>
<transition><source ref="c0"/><target ref="c0"/><label kind="guard">count &gt; 0 &amp;&amp; c &gt;= 3</label>
<label kind="assignment">head = (head + 1) % SIZE, count--, c = 0</label></transition>
</template>
<system>P1 = Producer(0);
P2 = Producer(1);
system P1, P2, Buffer, Consumer;</system></nta>)";
    return xml.str();
}

// Bit-state hashing may miss states and the convex hull may add some: they answer "maybe"
// with the sign of the exact verdict.
bool honest(int32_t representation, Verdict exact, Verdict status)
{
    if (status == exact) return true;
    if (representation == 2 || representation == 3) {
        return (exact == Verdict::SATISFIED && status == Verdict::MAYBE_SATISFIED) ||
               (exact == Verdict::NOT_SATISFIED && status == Verdict::MAYBE_NOT_SATISFIED);
    }
    return false;
}

TEST_F(ModelCheckTest, MetaCountersFollowThePathOfEachStateUnderEveryOption)
{
    for (const Counting& counting : countings) {
        QORL::Document document;
        const std::string text = modelOf(counting);
        ASSERT_EQ(QORL::loadXmlModelBuffer(text.c_str(), document, true, {}), 0) << counting.name;
        ASSERT_TRUE(document.errors.empty()) << counting.name << ": " << document.errors.front().message;
        const std::string law = std::string("A[] ") + counting.sum + " % 64 == Buffer.seq";
        const std::string queries[] = {"A[] count <= SIZE", "E<> count == SIZE", law,
                                       std::string("E<> ") + counting.sum + " == 3 && count == 0"};
        const Verdict exact[] = {Verdict::SATISFIED, Verdict::SATISFIED, Verdict::SATISFIED, Verdict::SATISFIED};
        for (int32_t representation = 0; representation <= 3; ++representation) {
            for (const int8_t consumption : {int8_t{1}, int8_t{3}}) {
                Options chosen;
                chosen.stateRepresentation = static_cast<StateRepresentation>(representation);
                chosen.statespaceConsumption = static_cast<StatespaceConsumption>(consumption);
                chosen.hashtableSize = 16;
                chosen.seed = 11;
                ModelChecker checker(document, chosen);
                checker.load();
                ASSERT_TRUE(document.errors.empty()) << counting.name;
                // Depth first (1) is breadth first's loop with another order: 0 and 2 cover it.
                for (const int8_t order : {int8_t{0}, int8_t{2}}) {
                    chosen.searchOrder = static_cast<SearchOrder>(order);
                    checker.setOptions(chosen);
                    for (size_t q = 0; q < std::size(queries); ++q) {
                        std::ostringstream where;
                        where << counting.name << " -R" << representation << " -S" << int{consumption} << " -o"
                              << int{order} << " " << queries[q];
                        auto job = parsedJob(document, queries[q]);
                        try {
                            checker.modelCheck(job);
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << where.str() << ": " << e.what();
                            continue;
                        }
                        EXPECT_TRUE(honest(representation, exact[q], job->status))
                            << where.str() << ": status " << job->status;
                    }
                }
            }
        }
    }
}

}  // namespace
