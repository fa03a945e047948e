// Queries answered through modelCheck on models that need the symmetry, priority and
// broadcast stages: which stages the checker registers, and the verdicts and state counts
// they give.
//
// ctest runs this suite a second time with TOLMAR_DISABLE_SYMMETRY set (read once at
// start-up): the verdicts must not change, and no symmetry stage may exist.
#include "checker/model_checker.h"

#include "bench/fischer_model.h"
#include "checker/tests/compiled_model.h"
#include "checker/tests/parsed_job.h"
#include "checker/tests/search_fixture.h"
#include "model/basic_expressions.h"
#include "model/symbolic_eval_context.h"
#include "model/variable.h"
#include "pipeline/broadcast_successor_filter.h"
#include "pipeline/filter_names.h"
#include "pipeline/priority_filter.h"
#include "pipeline/symmetry_filter.h"
#include "query/property_builder.h"
#include "storage/css_passed_waiting_list.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using checker::ModelChecker;
using checker_testing::TestJob;

// Channel a is below b; b's sender can fire from x >= 5 on and always again, a's resets y.
constexpr const char* PRIORITY_MODEL = R"(clock x, y;
chan a, b;
chan priority a < b;
process S() { state s0, s1; init s0; trans s0 -> s1 { sync a!; assign y = 0; }; }
process R() { state r0, r1; init r0; trans r0 -> r1 { sync a?; }; }
process B() { state b0; init b0; trans b0 -> b0 { guard x >= 5; sync b!; }; }
process C() { state c0; init c0; trans c0 -> c0 { sync b?; }; }
system S, R, B, C;)";

// The receiver must join a broadcast sent while x <= 3 and cannot join later.
constexpr const char* BROADCAST_MODEL = R"(clock x;
broadcast chan c;
process S() { state s0, s1; init s0; trans s0 -> s1 { sync c!; }; }
process R() { state r0, r1; init r0; trans r0 -> r1 { guard x <= 3; sync c?; }; }
system S, R;)";

class SuccessorStagesTest : public ::testing::Test
{
protected:
    void loadXml(const std::string& xml)
    {
        ASSERT_EQ(QORL::loadXmlModelBuffer(xml.c_str(), doc, true, {}), 0);
        ASSERT_TRUE(doc.errors.empty()) << doc.errors.front().message;
    }

    void loadText(const char* text)
    {
        ASSERT_TRUE(QORL::loadModelText(text, doc, true)) << (doc.errors.empty() ? "" : doc.errors.front().message);
    }

    std::shared_ptr<TestJob> job(const std::string& text) { return checker_testing::parsedJob(doc, text); }

    // The status modelCheck gives the query.
    ::Verdict status(ModelChecker& checker, const std::string& text)
    {
        auto query = job(text);
        checker.modelCheck(query);
        return query->status;
    }

    // Whether the checker's registry makes a T under the name (after the last query's setup).
    template <typename T>
    static bool makes(ModelChecker& checker, const char* name)
    {
        std::unique_ptr<pipeline::Connectable> made = checker.getFilterConfiguration().create(name);
        return dynamic_cast<T*>(made.get()) != nullptr;
    }

    static uint64_t stored(ModelChecker& checker) { return checker.getRoot()->getPassedWaitingList()->storedCount(); }

    struct Verdict
    {
        const char* query;
        ::Verdict status;
    };

    // Answers each query of the loaded model through modelCheck; the registry must make a T
    // under the name for every one.
    template <typename T>
    void expectVerdicts(const char* name, std::initializer_list<Verdict> cases)
    {
        ModelChecker checker(doc, options);
        checker.load();
        for (const Verdict& c : cases) {
            EXPECT_EQ(status(checker, c.query), c.status) << c.query;
            EXPECT_TRUE(makes<T>(checker, name)) << c.query;
        }
    }

    QORL::Document doc;
    Options options;
};

TEST_F(SuccessorStagesTest, SymmetryKeepsTheVerdictsOfAScalarsetModelWithFewerStates)
{
    loadXml(bench_models::fischerScalarsetModelXml(4, 2));
    // Symmetric queries: a canonical representative satisfies them exactly when its twins do.
    const Verdict cases[] = {
        {"A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j", ::Verdict::SATISFIED},
        {"E<> exists (i : id_t) P(i).cs", ::Verdict::SATISFIED},
        {"E<> exists (i : id_t) exists (j : id_t) i != j && P(i).wait && P(j).wait", ::Verdict::SATISFIED},
        {"E<> exists (i : id_t) P(i).req && P(i).x > 2", ::Verdict::NOT_SATISFIED},
    };
    // Traces turn symmetry reduction off: the same search without it.
    uint64_t reduced = 0;
    uint64_t full = 0;
    for (const int8_t diagnostic : {int8_t{0}, int8_t{1}}) {
        options.diagnosticTrace = static_cast<DiagnosticTrace>(diagnostic);
        ModelChecker checker(doc, options);
        checker.load();
        for (const Verdict& c : cases) {
            EXPECT_EQ(status(checker, c.query), c.status) << c.query << ", diagnostic " << int{diagnostic};
        }
        const bool symmetry = diagnostic == 0 && !checker::symmetryDisabled();
        EXPECT_EQ(makes<pipeline::SymmetryFilter>(checker, pipeline::name::SYMMETRY_FILTER), symmetry);
        // The mutual exclusion search explores everything.
        status(checker, cases[0].query);
        (diagnostic == 0 ? reduced : full) = stored(checker);
    }

    if (checker::symmetryDisabled()) {
        EXPECT_EQ(reduced, full);
    } else {
        EXPECT_LT(reduced, full);
        // Four interchangeable processes: well under half of the states remain.
        EXPECT_LT(2 * reduced, full);
    }
}

TEST_F(SuccessorStagesTest, TheReducedSearchReachesEveryConfigurationUpToRenaming)
{
    // What renaming keeps of a state: the locations as a multiset, the lock flag and where
    // the process the lock names stands.
    checker_testing::CompiledModel model(bench_models::fischerScalarsetModelXml(4, 2), false);
    const std::shared_ptr<Variable> set = model.system->getVariable("set");
    const std::shared_ptr<Variable> id = model.system->getVariable("id");
    std::set<std::vector<int32_t>> reached[2];
    for (const bool symmetry : {false, true}) {
        checker_testing::SearchOptions options;
        options.extrapolation = pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER;
        if (symmetry) options.scalarsets = &model.compiler->getScalarsetInfo();
        checker_testing::Search search(model.system, std::make_shared<Constant>(0), options);
        EXPECT_FALSE(search.run());
        for (SymbolicState* state : search.storedStates()) {
            SymbolicEvalContext context(state);
            std::vector<int32_t> seen;
            for (uint32_t p = 0; p < 4; ++p) seen.push_back(state->getLocation(p)->number);
            std::sort(seen.begin(), seen.end());
            seen.push_back(set->getValue(context));
            seen.push_back(state->getLocation(static_cast<uint32_t>(id->getValue(context)))->number);
            reached[symmetry].insert(seen);
            state->release();
        }
    }
    EXPECT_GT(reached[0].size(), 10u);
    EXPECT_EQ(reached[0], reached[1]);
}

TEST_F(SuccessorStagesTest, ModelsWithoutScalarsetsHaveNoSymmetryStage)
{
    loadXml(bench_models::fischerModelXml(2));
    ModelChecker checker(doc, options);
    checker.load();
    EXPECT_EQ(status(checker, "E<> P(1).cs"), ::Verdict::SATISFIED);
    EXPECT_FALSE(makes<pipeline::SymmetryFilter>(checker, pipeline::name::SYMMETRY_FILTER));
    EXPECT_FALSE(makes<pipeline::PriorityFilter>(checker, pipeline::name::COPY_FILTER));
    EXPECT_FALSE(makes<pipeline::SuccessorFilterBroadcast>(checker, pipeline::name::SUCCESSOR_FILTER));
}

TEST_F(SuccessorStagesTest, PrioritiesCutTheLowerChannelToWhereTheHigherCannotFire)
{
    loadText(PRIORITY_MODEL);
    // a fires only while x < 5, and y records when: x - y is the time of a.
    expectVerdicts<pipeline::PriorityFilter>(pipeline::name::COPY_FILTER,
                                             {{"E<> S.s1", ::Verdict::SATISFIED},
                                              {"E<> S.s1 && x - y < 5", ::Verdict::SATISFIED},
                                              {"E<> S.s1 && x - y >= 5", ::Verdict::NOT_SATISFIED},
                                              {"A[] S.s1 imply R.r1", ::Verdict::SATISFIED}});
}

TEST_F(SuccessorStagesTest, ClockGuardedReceiversJoinExactlyWhereTheirGuardHolds)
{
    loadText(BROADCAST_MODEL);
    expectVerdicts<pipeline::SuccessorFilterBroadcast>(pipeline::name::SUCCESSOR_FILTER,
                                                       {{"E<> S.s1 && R.r1", ::Verdict::SATISFIED},
                                                        {"E<> S.s1 && R.r0", ::Verdict::SATISFIED},
                                                        {"E<> S.s1 && R.r0 && x <= 3", ::Verdict::NOT_SATISFIED},
                                                        {"A[] R.r1 imply S.s1", ::Verdict::SATISFIED}});
}

}  // namespace
