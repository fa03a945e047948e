// The sup and inf final elements of the reachability search: the condition filters, each
// value moves its record's bound, and a state goes on exactly when every record's bounds
// have met.
#include "pipeline/reachability_filter.h"

#include "fischer_network.h"
#include "test_stages.h"

#include "model/evaluation_context.h"
#include "pipeline/abstract_job.h"
#include "query/property_type.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pipeline_testing::FischerNetwork;

class Job : public AbstractJob
{
public:
    Job() : AbstractJob(Query{}) {}
    void resetLoadProbe() override {}
    void progress() override {}
    void fail(const std::string&) override {}
};

// The integer in slot 0 plus an offset.
class IntValue : public TrivialExpression
{
public:
    explicit IntValue(int32_t offset) : offset(offset) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return context.getInt(0) + offset; }
    std::ostream& print(std::ostream& os) const override { return os << "value"; }

private:
    int32_t offset;
};

class Passed : public pipeline::Sink<pipeline::Successor>
{
public:
    int count = 0;
    bool put(pipeline::Successor* x) override
    {
        ++count;
        x->state->release();
        return true;
    }
};

struct Case
{
    bool sup;
    std::vector<int32_t> values;  // the integer of each state put, in order
    std::vector<bool> passed;     // whether each went on
    int32_t lower;
    int32_t upper;
};

TEST(SupInfFilter, PassesAStateOnExactlyWhenEveryRecordsBoundsMeet)
{
    FischerNetwork fischer(1);
    // Two records: the value, and the value + 1; bounds [0, 5] and [1, 6] at the start.
    const Case cases[] = {
        {true, {3, 7, 5}, {false, false, false}, 7, 5},  // bounds crossed: never stops
        {true, {2, 5}, {false, true}, 5, 5},
        {false, {4, 0, 1}, {false, true, true}, 0, 0},  // met bounds stay met
    };
    for (const Case& c : cases) {
        pipeline::SupInfRecord records[2] = {{false, 5, 0}, {false, 6, 1}};
        auto job = std::make_shared<Job>();
        job->addCompiled(QORL::expression_t(), std::make_shared<Constant>(1));
        job->addCompiled(QORL::expression_t(), std::make_shared<IntValue>(0));
        job->addCompiled(QORL::expression_t(), std::make_shared<IntValue>(1));
        std::unique_ptr<pipeline::SupInfFilter> filter;
        if (c.sup) {
            filter = std::make_unique<pipeline::ReachabilitySup>();
        } else {
            filter = std::make_unique<pipeline::ReachabilityInf>();
        }
        Passed passed;
        filter->connect(&passed);
        pipeline::send(*filter, pipeline::key::JOB, job.get());
        pipeline::send(*filter, pipeline::key::SUP_FEEDBACK, records);
        for (size_t i = 0; i < c.values.size(); ++i) {
            pipeline::Successor x;
            x.state = fischer.system->createInitialState();
            x.state->intValues[0] = c.values[i];
            const int before = passed.count;
            EXPECT_EQ(filter->put(&x), c.passed[i]);
            EXPECT_EQ(passed.count - before, c.passed[i] ? 1 : 0) << "state " << i;
        }
        EXPECT_EQ(records[0].lower, c.lower);
        EXPECT_EQ(records[0].upper, c.upper);
        EXPECT_TRUE(records[0].found);
    }
}

TEST(SupInfFilter, OnlyTheConditionBehavesLikeAReachabilityQuery)
{
    FischerNetwork fischer(1);
    auto job = std::make_shared<Job>();
    job->addCompiled(QORL::expression_t(), std::make_shared<IntValue>(0));
    pipeline::ReachabilitySup filter;
    Passed passed;
    filter.connect(&passed);
    pipeline::send(filter, pipeline::key::JOB, job.get());
    for (int32_t v : {0, 2}) {
        pipeline::Successor x;
        x.state = fischer.system->createInitialState();
        x.state->intValues[0] = v;
        EXPECT_EQ(filter.put(&x), v != 0);
    }
    EXPECT_EQ(passed.count, 1);
}

}  // namespace
