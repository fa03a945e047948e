// The observation cuts on zones over x (and y) from the delayed initial state of
// po_choice.xml, where #time equals x: the parts' zones compared with zones built from
// clock conditions, in the order they are taken.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "games/po_observation_filters.h"
#include "games/tests/po_fixture.h"
#include "model/symbolic_eval_context.h"
#include "model/system_clock_accessor.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "query/query.h"
#include "typecheck/model_loading.h"

namespace {

class ObservationJob : public AbstractJob
{
public:
    ObservationJob() : AbstractJob(Query{}) {}
    void resetLoadProbe() override {}
    void progress() override {}
    void fail(const std::string&) override {}
};

struct Expected
{
    std::string zone;  // a clock condition on the delayed initial state
    uint32_t number;
};

class POObservationFiltersTest : public po_testing::POTest
{
protected:
    void observe(const std::vector<std::string>& texts)
    {
        job = std::make_unique<ObservationJob>();
        for (const std::string& t : texts) {
            job->addCompiled(QORL::expression_t(), compile(t));
        }
    }

    dbm::fed_t zoneOf(const std::string& condition)
    {
        SymbolicState* s = delayedWhere(condition, 0);
        dbm::fed_t z = s->zone;
        s->release();
        return z;
    }

    template <typename Filter>
    void expectParts(Filter& filter, const std::vector<Expected>& expected)
    {
        EXPECT_EQ(filter.size(), static_cast<int64_t>(expected.size()));
        for (const Expected& e : expected) {
            SymbolicState* out = SymbolicState::allocate(*system);
            ASSERT_TRUE(filter.take(*out)) << e.zone;
            EXPECT_EQ(out->zone.exactRelation(zoneOf(e.zone)), dbm::relation_equal)
                << e.zone << " got " << out->zone.toString(SystemClockAccessor(*system, out)) << " want "
                << zoneOf(e.zone).toString(SystemClockAccessor(*system, out));
            EXPECT_EQ(static_cast<uint32_t>(out->poCounter), e.number) << e.zone;
            EXPECT_EQ(out->getLocation(0), location("Init"));
            out->release();
        }
        SymbolicState* out = SymbolicState::allocate(*system);
        out->poCounter = 77;
        EXPECT_FALSE(filter.take(*out));
        EXPECT_EQ(out->poCounter, 77);
        out->release();
    }

    // The post-delay filter, told of the job, takes the successor delayed from where `where`
    // holds, entered in part `entry`, and cuts it into the parts expected.
    void expectPostDelayParts(const char* where, int32_t entry, const std::vector<Expected>& expected)
    {
        zarn::PostDelayFilter filter;
        pipeline::send(filter, pipeline::key::JOB, job.get());
        pipeline::Successor s;
        s.state = delayedWhere(where, entry);
        EXPECT_TRUE(filter.put(&s));
        expectParts(filter, expected);
        filter.finish();
    }

    std::unique_ptr<ObservationJob> job;
};

TEST_F(POObservationFiltersTest, PartitionCutsOnePartPerCombinationNewestFirst)
{
    struct Case
    {
        std::vector<std::string> expressions;
        std::vector<Expected> parts;
    };
    const std::vector<Case> cases = {
        {{"x >= 2", "x >= 5"}, {{"x >= 5 && x <= 10", 3}, {"x >= 2 && x < 5", 1}, {"x < 2", 0}}},
        {{}, {{"x <= 10", 0}}},
        // True everywhere: the bit without a cut; false everywhere: nothing.
        {{"x >= 0", "x > 20"}, {{"x <= 10", 1}}},
        {{"x < 5", "x >= 2"}, {{"x >= 2 && x < 5", 3}, {"x < 2", 1}, {"x >= 5 && x <= 10", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expressions.empty() ? "none" : c.expressions.front());
        observe(c.expressions);
        zarn::POPartitionFilter filter;
        pipeline::send(filter, pipeline::key::JOB, job.get());
        EXPECT_TRUE(filter.put(delayedWhere("x <= 10", 0)));
        expectParts(filter, c.parts);
        filter.finish();
    }
}

TEST_F(POObservationFiltersTest, PostDelayGivesTheStayPartThenTheBorders)
{
    struct Case
    {
        std::vector<std::string> expressions;
        int32_t entry;
        std::vector<Expected> parts;
    };
    const std::vector<Case> cases = {
        // The later change lies inside the earlier one's part: only the first border.
        {{"x >= 2", "x >= 5"}, 0, {{"x < 2", 0}, {"x == 2", 1}}},
        {{"x < 3"}, 1, {{"x < 3", 1}, {"x == 3", 0}}},
        {{}, 0, {{"x >= 0", 0}}},
        // Never changes while waiting: a single part.
        {{"x >= 0", "x > 100 && x < 0"}, 1, {{"x >= 0", 1}}},
        // Two borders reached from different parts of a zone of two clocks are tested below.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expressions.empty() ? "none" : c.expressions.front());
        observe(c.expressions);
        expectPostDelayParts("x >= 0", c.entry, c.parts);
    }
}

// Two expressions that change at the same instant: the border takes both changes, also when
// one expression is the other's complement (x < 2 and x >= 2 are never both false: a border
// numbered so would be cut again from itself, for ever).
TEST_F(POObservationFiltersTest, ChangesAtTheSameInstantBothApplyAtTheBorder)
{
    const struct
    {
        std::vector<std::string> expressions;
        int32_t entry;
        std::vector<Expected> parts;
    } cases[] = {
        {{"x >= 2", "y >= 2"}, 0, {{"x < 2", 0}, {"x == 2", 3}}},
        {{"x < 2", "x >= 2"}, 1, {{"x < 2", 1}, {"x == 2", 2}}},
        {{"x >= 2", "x < 2"}, 2, {{"x < 2", 2}, {"x == 2", 1}}},
        // The second change begins later, inside the first one's part: only the first border,
        // whose own cut numbers the second.
        {{"x >= 2", "x >= 4"}, 0, {{"x < 2", 0}, {"x == 2", 1}}},
    };
    load("clock y;");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expressions.front() + ", " + c.expressions.back());
        observe(c.expressions);
        expectPostDelayParts("x >= 0 && x == y", c.entry, c.parts);
    }
}

// The global-time clock is free in the game's zones, as the widening leaves it: a point whose
// #time lies below x is no entry of its own. Waiting meets x >= 1 first whatever the order of
// the observations; with x >= 2 listed first, the point x = 2, #time = 0 was taken as
// entered after both changes at once, a border numbered x >= 1 and x >= 2 that no play
// reaches without passing x = 1.
TEST_F(POObservationFiltersTest, TheFirstChangeDoesNotDependOnTheOrderOfTheObservations)
{
    const struct
    {
        std::vector<std::string> expressions;
        int32_t entry;
        uint32_t border;  // the number of the border x == 1
    } cases[] = {
        {{"x >= 2", "x >= 1"}, 0, 2}, {{"x >= 1", "x >= 2"}, 0, 1}, {{"x >= 5", "x >= 1", "x >= 3"}, 0, 2},
        {{"x < 2", "x >= 1"}, 1, 3},  {{"x >= 1", "x < 2"}, 2, 3},
    };
    for (const bool freeTime : {false, true}) {
        // The delayed initial state with #time tied to x, or free.
        auto zoneWhere = [&](const std::string& condition) {
            SymbolicState* s = delayedWhere("x >= 0");
            if (freeTime) s->zone.releaseClock(static_cast<uint32_t>(system->layout().timeClock));
            SymbolicEvalContext context(s);
            compile(condition)->evaluate(context);
            dbm::fed_t zone = s->zone;
            s->release();
            return zone;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expressions.front() + ", " + c.expressions[1] + (freeTime ? ", #time free" : ""));
            observe(c.expressions);
            zarn::PostDelayFilter filter;
            pipeline::send(filter, pipeline::key::JOB, job.get());
            pipeline::Successor s;
            s.state = delayedWhere("x >= 0", c.entry);
            s.state->zone = zoneWhere("x >= 0");
            filter.put(&s);
            ASSERT_EQ(filter.size(), 2);
            for (const auto& [condition, number] :
                 {std::pair<std::string, uint32_t>{"x < 1", static_cast<uint32_t>(c.entry)}, {"x == 1", c.border}}) {
                SymbolicState* out = SymbolicState::allocate(*system);
                ASSERT_TRUE(filter.take(*out));
                EXPECT_EQ(out->zone.exactRelation(zoneWhere(condition)), dbm::relation_equal) << condition;
                EXPECT_EQ(static_cast<uint32_t>(out->poCounter), number) << condition;
                out->release();
            }
            filter.finish();
        }
    }
}

TEST_F(POObservationFiltersTest, SimpleDelayDelaysUnderTheInvariant)
{
    struct Sink : pipeline::Sink<pipeline::Successor>
    {
        std::vector<dbm::fed_t> zones;
        bool put(pipeline::Successor* s) override
        {
            zones.push_back(s->state->zone);
            s->state->release();
            return false;
        }
    } sink;
    zarn::SimpleDelayFilter filter;
    filter.connect(&sink);
    pipeline::Successor s;
    s.state = system->createInitialState();
    EXPECT_FALSE(filter.put(&s));
    ASSERT_EQ(sink.zones.size(), 1u);
    EXPECT_EQ(sink.zones[0].exactRelation(zoneOf("x <= 1")), dbm::relation_equal);
}

}  // namespace

namespace {

// Two clocks that change observations at different instants except on the diagonal, where
// both change at once: that border gets the entry number with both changes applied.
TEST_F(POObservationFiltersTest, WhereTwoChangesMeetBothApply)
{
    load("clock y;");
    // x - y within [-2, 2]: the zone waiting reaches from the box x, y in [0, 2].
    const auto box = [&](const std::string& condition) {
        SymbolicState* s = delayedWhere("x >= 0");
        s->zone.setInit();
        SymbolicEvalContext context(s);
        compile("x <= 2 && y <= 2")->evaluate(context);
        s->zone.delay();
        compile(condition)->evaluate(context);
        return s;
    };
    struct Case
    {
        std::vector<std::string> expressions;
        int32_t entry;
        std::vector<uint32_t> numbers;  // of the four parts below, in order
    };
    // The second case clears one bit and sets another on the diagonal: an or of the two
    // numbers would keep the cleared bit.
    const std::vector<Case> cases = {{{"x >= 3", "y >= 3"}, 0, {0, 2, 3, 1}}, {{"x < 3", "y >= 3"}, 1, {1, 3, 2, 0}}};
    const std::vector<std::string> zones = {"x < 3 && y < 3", "y == 3 && x < 3", "x == 3 && y == 3", "x == 3 && y < 3"};
    for (const Case& c : cases) {
        observe(c.expressions);
        zarn::PostDelayFilter filter;
        pipeline::send(filter, pipeline::key::JOB, job.get());
        pipeline::Successor s;
        s.state = box("x >= 0");
        s.state->poCounter = c.entry;
        filter.put(&s);
        EXPECT_EQ(filter.size(), 4);
        for (size_t k = 0; k < zones.size(); ++k) {
            SymbolicState* out = SymbolicState::allocate(*system);
            ASSERT_TRUE(filter.take(*out)) << zones[k];
            SymbolicState* want = box(zones[k]);
            EXPECT_EQ(out->zone.exactRelation(want->zone), dbm::relation_equal) << zones[k];
            EXPECT_EQ(static_cast<uint32_t>(out->poCounter), c.numbers[k]) << zones[k];
            want->release();
            out->release();
        }
        filter.finish();
    }
}

}  // namespace
