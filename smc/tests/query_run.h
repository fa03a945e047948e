// Queries of the statistical checkers run in-process through the model checker: a model
// loaded from its text, the model checker on it and the job of one query text; a fixture
// that checks them. U is the model
// most of them sample: P leaves A at a time drawn uniformly from [0, 10], so a run reaches B
// by time 3 with probability 0.3.
#pragma once

#include "base/frequency_data.h"
#include "base/options.h"
#include "base/random_generator.h"
#include "base/statistics.h"
#include "checker/model_checker.h"
#include "checker/tests/parsed_job.h"
#include "modeldoc/document.h"
#include "smc/engines.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace smc_testing {

inline const char* const modelU =
    "clock x; int n = 0; process P() { state A { x <= 10 }, B; init A; trans A -> B { assign n = 1; }; } system P;";

// A model loaded for one query, with the model checker (of type Checker) and the job of the
// query; destroyed job first, the document last.
template <typename Checker = checker::ModelChecker>
struct QueryRun
{
    QORL::Document document;
    std::unique_ptr<Checker> checker;
    std::shared_ptr<checker_testing::TestJob> job;

    // model: the textual format, or an XML document (starting with '<').
    QueryRun(const char* model, const char* query, const Options& options)
    {
        if (model[0] == '<') {
            EXPECT_EQ(0, QORL::loadXmlModelBuffer(model, document, true, {})) << model;
        } else {
            EXPECT_TRUE(QORL::loadModelText(model, document, true)) << model;
        }
        checker = std::make_unique<Checker>(document, options);
        checker->load();
        job = checker_testing::parsedJob(document, query);
    }
    ~QueryRun() { job.reset(); }
    QueryRun(const QueryRun&) = delete;
    QueryRun& operator=(const QueryRun&) = delete;

    // What the query left in its job and the checker's message.
    struct Answer
    {
        Verdict status = Verdict::WAITING;
        int64_t runs = -1;
        int64_t accepted = -1;
        ConfidenceInterval estimate;
        FrequencyData histogram;
        std::string message;
    };

    // Checks the query and answers what it left.
    Answer check()
    {
        checker->modelCheck(job);
        return Answer{job->status,   job->runCounts[1],  job->runCounts[0],
                      job->estimate, job->frequencyData, checker->getMessage()};
    }
};

// Queries checked under `options` with the engines installed and the seed counter fixed.
class QueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        smc::registerEngines();
        base::RandomGenerator::setSeedCounter(63);
    }

    QueryRun<>::Answer check(const char* model, const char* query)
    {
        QueryRun<> run(model, query, options);
        return run.check();
    }

    Options options;
};

// Probability estimates that run until their 95% interval is 0.03 wide on either side.
class EstimateTest : public QueryTest
{
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        options.epsilon = 0.03;
    }

    // The estimate of a probability query, which must end without error.
    double estimate(const std::string& model, const char* query)
    {
        const auto answered = check(model.c_str(), query);
        // An estimate, not an error that ended the runs.
        EXPECT_NE(answered.message.find(" runs) Pr("), std::string::npos) << query << ": " << answered.message;
        EXPECT_GE(answered.runs, 122) << query;
        return answered.runs > 0 ? static_cast<double>(answered.accepted) / static_cast<double>(answered.runs) : -1;
    }

    // "E<> goal" on the symbolic checker: the oracle runs must agree with.
    bool reachable(const std::string& model, const std::string& goal)
    {
        QueryRun<> run(model.c_str(), ("E<> " + goal).c_str(), options);
        return run.check().status == Verdict::SATISFIED;
    }
};

// Stops the check as the user would, at the job's progress step `step`.
template <typename Checker>
void stopAt(QueryRun<Checker>& run, uint64_t step)
{
    run.job->onProgress = [&run, step] {
        if (run.job->steps == step) run.checker->stop("Interrupted by the user");
    };
}

}  // namespace smc_testing
