// The complete reachability search on Fischer's protocol as the shared model file describes
// it (tests/models/fischer.xml, six processes): loaded, compiled as the model checker
// compiles it, and searched with goals compiled from state formulas.
#include "checker/tests/compiled_model.h"
#include "checker/tests/search_fixture.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using checker_testing::CompiledModel;
using checker_testing::Search;
using checker_testing::SearchOptions;

class FischerXmlSearch : public ::testing::Test
{
protected:
    CompiledModel fischer{tolmar_test::sourcePath("tests/models/fischer.xml"), true};
};

TEST_F(FischerXmlSearch, ACriticalSectionIsReachedWithATraceThatReplaysToIt)
{
    const std::shared_ptr<Expression> inCs = fischer.formula("P(1).cs");
    SearchOptions options;
    options.tracing = true;
    Search search(fischer.system, inCs, options);
    ASSERT_TRUE(search.run());
    EXPECT_FALSE(search.root->getStopReason().empty());
    const SymbolicState* reached = search.sink->getState();
    ASSERT_GE(reached->traceIndex, 0);
    EXPECT_EQ(search.traceStore->createTrace(reached->traceIndex)->size(), 3) << "A -> req -> wait -> cs";
    EXPECT_EQ(search.replayedSteps(inCs), 3);
}

TEST_F(FischerXmlSearch, TwoProcessesInTheCriticalSectionExhaustTheSearch)
{
    const std::shared_ptr<Expression> both = fischer.formula("P(1).cs && P(2).cs");
    // Lower/upper bounds per location, as the model checker chooses for this query.
    SearchOptions options;
    options.extrapolation = pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER;
    Search search(fischer.system, both, options);
    EXPECT_FALSE(search.run());
    EXPECT_TRUE(search.root->getStopReason().empty());
    EXPECT_EQ(search.sink->getState(), nullptr);
    EXPECT_EQ(search.root->getPassedWaitingList()->size(), 0);
    EXPECT_GT(search.stored(), 0u);
}

}  // namespace
