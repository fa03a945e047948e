// The progress stage: one tick of the job per item, and the job kept alive by the stage.
#include "checker/job_progress_filter.h"

#include "pipeline/tests/test_stages.h"

#include <gtest/gtest.h>

namespace {

class CountingJob : public AbstractJob
{
public:
    CountingJob() : AbstractJob(Query{}) {}
    void resetLoadProbe() override {}
    void progress() override { ++ticks; }
    void progressNow() override { ++unevenTicks; }
    void fail(const std::string& text) override { throw std::runtime_error(text); }
    int ticks = 0;
    int unevenTicks = 0;
};

TEST(JobProgressFilter, TicksTheJobOncePerItemAndAnswersDownstream)
{
    auto made = checker::JobProgressFilter<int>::create(nullptr);
    auto* filter = dynamic_cast<checker::JobProgressFilter<int>*>(made.get());
    ASSERT_NE(filter, nullptr);
    pipeline_testing::CollectingSink<int> sink;
    filter->connect(&sink);

    std::weak_ptr<CountingJob> watch;
    {
        auto job = std::make_shared<CountingJob>();
        watch = job;
        pipeline::send(*filter, pipeline::key::TELEMETRY, nullptr);  // not its key
        pipeline::send(*filter, pipeline::key::JOB, job.get());
    }
    ASSERT_FALSE(watch.expired());  // the filter keeps the job
    int item = 1;
    EXPECT_TRUE(filter->put(&item));
    sink.accept = false;
    EXPECT_FALSE(filter->put(&item));
    EXPECT_EQ(watch.lock()->ticks, 2);
    made.reset();
    EXPECT_TRUE(watch.expired());
}

// Made for items of uneven cost, it asks the job to read the time at every item.
TEST(JobProgressFilter, AnUnevenFilterTicksTheJobThroughProgressNow)
{
    checker::JobProgressFilter<int> filter(true);
    pipeline_testing::CollectingSink<int> sink;
    filter.connect(&sink);
    auto job = std::make_shared<CountingJob>();
    pipeline::send(filter, pipeline::key::JOB, job.get());
    int item = 1;
    EXPECT_TRUE(filter.put(&item));
    EXPECT_EQ(job->unevenTicks, 1);
    EXPECT_EQ(job->ticks, 0);
}

TEST(JobProgressFilter, RefusesAJobNoSharedPointerOwns)
{
    CountingJob job;
    checker::JobProgressFilter<int> filter;
    EXPECT_THROW(pipeline::send(filter, pipeline::key::JOB, &job), std::bad_weak_ptr);
}

}  // namespace
