// One query of a statistical checker answered through the model checker, from a model text
// and a query text, for the tests of the checkers' procedures.
#pragma once

#include "checker/model_checker.h"
#include "checker/tests/parsed_job.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace smc_testing {

// A model loaded for one query, with the model checker and the job of the query; destroyed
// job first, the document last.
struct QueryRun
{
    QORL::Document document;
    std::unique_ptr<checker::ModelChecker> checker;
    std::shared_ptr<checker_testing::TestJob> job;

    QueryRun(const char* model, const char* query, const Options& options)
    {
        EXPECT_TRUE(QORL::loadModelText(model, document, true)) << model;
        checker = std::make_unique<checker::ModelChecker>(document, options);
        checker->load();
        job = checker_testing::parsedJob(document, query);
    }
    ~QueryRun() { job.reset(); }
    QueryRun(const QueryRun&) = delete;
    QueryRun& operator=(const QueryRun&) = delete;
};

// Stops the check as the user would, at the job's progress step `step`.
inline void stopAt(QueryRun& run, uint64_t step)
{
    run.job->onProgress = [&run, step] {
        if (run.job->steps == step) run.checker->stop("Interrupted by the user");
    };
}

}  // namespace smc_testing
