// The state representations and search orders as the model checker wires them: the list
// factories by representation and progress measures, the sorting stage by search order, and
// verdicts through modelCheck under bit-state hashing, convex hulls, sweep-line lists and the
// random orders.
#include "checker/model_checker.h"

#include "bench/fischer_model.h"
#include "checker/tests/model_checker_fixture.h"
#include "model/exceptions.h"
#include "pipeline/filter_names.h"
#include "pipeline/sorting_filters.h"
#include "storage/bit_state_passed_waiting_list.h"
#include "storage/ch_passed_waiting_list.h"
#include "storage/passed_lists.h"
#include "storage/sweep_line_passed_waiting_list.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace {

using checker::ModelChecker;
using checker_testing::ModelCheckTest;

// The quantifiers also range over pairs with i equal to j. The conclusion i == j makes those
// trivially true, so only two different processes in cs at once violate the property.
constexpr const char* MUTUAL_EXCLUSION = "A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j";

// A counter modulo 4 that a process advances; as a progress measure it regresses from 3 to 0.
constexpr const char* COUNTER_MODEL = R"(int c; clock x;
process P() { state a, b; init a; trans a -> b { guard x >= 1; assign c = (c + 1) % 4, x = 0; }, b -> a { guard x <= 2; }; }
system P;)";

// Runs no search: it asks the configuration for a stage and compares the dynamic type of what
// comes back. The outer loop varies the model, which decides plain or sweep-line, and the inner
// one varies the representation on the same checker.
TEST_F(ModelCheckTest, ListFactoriesByRepresentationAndProgressMeasures)
{
    struct Case
    {
        // Kept as a number and cast on use, so the table follows the numeric codes of the
        // enumeration and a renumbering shows up here.
        int32_t representation;
        const std::type_info& plain;
        const std::type_info& withProgress;
        // One expected type is enough: the passed list is the same with and without progress
        // measures.
        const std::type_info& passed;
    };
    // Representations 0 and 1 share their lists, and 2 keeps its bit-state list even when the
    // model has a progress measure. Only 0, 1 and 3 switch to a sweep-line list.
    const Case cases[] = {
        {0, typeid(storage::CSSPassedWaitingList), typeid(storage::CSSSweepLinePassedWaitingList),
         typeid(storage::CSSPassedList)},
        {1, typeid(storage::CSSPassedWaitingList), typeid(storage::CSSSweepLinePassedWaitingList),
         typeid(storage::CSSPassedList)},
        {2, typeid(storage::CSSBitStateHashingPassedWaitingList), typeid(storage::CSSBitStateHashingPassedWaitingList),
         typeid(storage::BitStatePassedList)},
        {3, typeid(storage::CHPassedWaitingList), typeid(storage::CHSweepLinePassedWaitingList),
         typeid(storage::CHPassedList)},
    };
    for (const bool progress : {false, true}) {
        QORL::Document model;
        const std::string text = std::string(COUNTER_MODEL) + (progress ? "\nprogress { c; }" : "");
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), model, true));
        ASSERT_TRUE(model.errors.empty()) << model.errors.front().message;
        ModelChecker checker(model, options);
        checker.setup(ExtrapolationInfo(), true);
        // A reference into the checker's search context, not the fixture's options: the factories
        // read the representation from there at each create, so one checker serves all the cases.
        Options& context = checker.getFilterConfiguration().searchContext().options;
        for (const Case& c : cases) {
            context.stateRepresentation = static_cast<StateRepresentation>(c.representation);
            const auto list = checker.getFilterConfiguration().create(pipeline::name::PASSED_WAITING_LIST);
            // typeid needs the object itself to report the dynamic type; applied to the smart
            // pointer it would name the pointer's type.
            const auto& listStage = *list;
            EXPECT_EQ(typeid(listStage), progress ? c.withProgress : c.plain) << c.representation << " " << progress;
            const auto passed = checker.getFilterConfiguration().create(pipeline::name::PASSED_LIST);
            const auto& passedStage = *passed;
            EXPECT_EQ(typeid(passedStage), c.passed) << c.representation;
        }
        // The values just outside the supported range 0 to 3. The factory is called directly and
        // must throw Bug; an exception of another type escapes the handler and fails the test.
        for (const int32_t representation : {-1, 4}) {
            context.stateRepresentation = static_cast<StateRepresentation>(representation);
            try {
                checker::createPassedList(&checker.getFilterConfiguration());
                ADD_FAILURE() << "representation " << representation << " accepted";
            } catch (const Bug& e) {
                EXPECT_STREQ(e.what(), "Representation not supported");
            }
        }
    }
}

TEST_F(ModelCheckTest, TheRandomOrdersGetASortingStage)
{
    // Four processes keep the whole searches short.
    const std::string xml = bench_models::fischerModelXml(4);
    ASSERT_EQ(QORL::loadXmlModelBuffer(xml.c_str(), doc, true, {}), 0);
    struct Case
    {
        int8_t order;
        // A pointer rather than a reference, because some orders expect no stage at all.
        const std::type_info* sorting;  // null: none
    };
    // Only orders 2 and 4 get a stage, and of different types: 2 sorts randomly, 4 by cost.
    const Case cases[] = {{0, nullptr},
                          {1, nullptr},
                          {2, &typeid(pipeline::RandomSortingFilter)},
                          {3, nullptr},
                          {4, &typeid(pipeline::CostSortingFilter)}};
    for (const Case& c : cases) {
        options.searchOrder = static_cast<SearchOrder>(c.order);
        // Orders 3 and 4 run with an optimal trace and the shortest criterion, so order 4 gives
        // OPTIMAL and SHORTEST while order 2 gives NONE for both. Both branches assign, since the
        // options outlive the iteration.
        options.diagnosticTrace = c.order >= 3 ? DiagnosticTrace::OPTIMAL : DiagnosticTrace::NONE;
        options.optimalityCriterion = c.order >= 3 ? OptimalityCriterion::SHORTEST : OptimalityCriterion::NONE;
        ModelChecker checker(doc, options);
        checker.load();
        const auto sorting = checker.getFilterConfiguration().create(pipeline::name::SORTING_FILTER);
        if (c.sorting == nullptr) {
            // The braces widen the int8_t, which would otherwise be streamed as a character.
            EXPECT_EQ(sorting, nullptr) << int{c.order};
        } else {
            // Must be an assertion that leaves the test: the next line dereferences the pointer.
            ASSERT_NE(sorting, nullptr) << int{c.order};
            const auto& sortingStage = *sorting;
            EXPECT_EQ(typeid(sortingStage), *c.sorting);
        }
        // Every order proves mutual exclusion.
        EXPECT_EQ(answer(checker, MUTUAL_EXCLUSION)->status, Verdict::SATISFIED) << int{c.order};
        EXPECT_EQ(answer(checker, "E<> P(1).cs")->status, Verdict::SATISFIED) << int{c.order};
    }
}

// Bit-state hashing may miss states: a property that holds is only maybe satisfied. The
// convex hull over-approximates, but with the trace store of a diagnostic trace it confirms
// what it finds, and on Fischer the hull still proves mutual exclusion.
TEST_F(ModelCheckTest, VerdictsUnderApproximatingRepresentations)
{
    loadFischer();
    struct Case
    {
        int32_t representation;
        int8_t diagnostic;
        const char* query;
        Verdict status;
    };
    // The two representations err in opposite directions. Bit-state hashing only omits states, so
    // a state it finds is certain and a failure to find one is a maybe. The hull only adds states,
    // so absence is certain and a find is a maybe, until the diagnostic trace in the last row
    // confirms it.
    const Case cases[] = {
        {2, 0, MUTUAL_EXCLUSION, Verdict::MAYBE_SATISFIED},
        {2, 0, "E<> P(1).cs", Verdict::SATISFIED},
        {2, 0, "E<> P(1).cs && P(2).cs", Verdict::MAYBE_NOT_SATISFIED},
        {3, 0, MUTUAL_EXCLUSION, Verdict::SATISFIED},
        {3, 0, "E<> P(1).cs", Verdict::MAYBE_SATISFIED},
        {3, 1, "E<> P(1).cs", Verdict::SATISFIED},
    };
    for (const Case& c : cases) {
        options.stateRepresentation = static_cast<StateRepresentation>(c.representation);
        options.diagnosticTrace = static_cast<DiagnosticTrace>(c.diagnostic);
        ModelChecker checker(doc, options);
        checker.load();
        auto query = answer(checker, c.query);
        EXPECT_EQ(query->status, c.status) << c.representation << ": " << c.query;
        if (c.diagnostic != 0) EXPECT_NE(query->trace, nullptr);
    }
}

TEST_F(ModelCheckTest, BitStateHashingRefusesAnApproximateExtrapolation)
{
    loadText(approximatedModel);
    options.stateRepresentation = StateRepresentation::BIT_STATE_HASHING;
    ModelChecker checker(doc, options);
    // Loading stays outside the try block: the model itself is accepted, and the refusal must come
    // from answering the query.
    checker.load();
    try {
        answer(checker, "E<> P.b");
        FAIL() << "searched";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "$Cannot_use_under-approximation_for_system_with_expressions_over_clock_differences_and_"
                               "non-zero_assignments_to_clocks");
    }
}

// The sweep-line lists give the verdicts of the plain lists, across representations and
// orders, on a model whose progress measure regresses.
TEST_F(ModelCheckTest, SweepLineSearchesAgreeWithPlainOnes)
{
    // The checks after the loops index into this list: position 0 must stay the reachability of c
    // == 3, and position 2 its negation.
    const char* queries[] = {"E<> c == 3", "A[] c < 4", "A[] c != 3", "E<> P.b && c == 0", "A[] not deadlock"};
    // Representation 2 is left out because its list is the same type with or without progress,
    // which leaves nothing to compare.
    const int32_t representations[] = {0, 1, 3};
    for (const int32_t representation : representations) {
        for (const int8_t order : {int8_t{0}, int8_t{1}}) {
            // Indexed by the progress flag: 0 holds the plain verdicts, 1 the sweep-line ones,
            // each in query order.
            std::vector<Verdict> statuses[2];
            for (const bool progress : {false, true}) {
                QORL::Document model;
                const std::string text = std::string(COUNTER_MODEL) + (progress ? "\nprogress { c; }" : "");
                ASSERT_TRUE(QORL::loadModelText(text.c_str(), model, true));
                options.stateRepresentation = static_cast<StateRepresentation>(representation);
                options.searchOrder = static_cast<SearchOrder>(order);
                ModelChecker checker(model, options);
                checker.load();
                for (const char* text : queries) {
                    // A fresh builder for each query, so the last entry of its list is the query
                    // just parsed.
                    PropertyBuilder builder(model, nullptr);
                    builder.parse(text);
                    auto query = std::make_shared<checker_testing::TestJob>();
                    query->query = builder.getQueries().back();
                    checker.modelCheck(query);
                    statuses[progress].push_back(query->status);
                }
            }
            EXPECT_EQ(statuses[0], statuses[1]) << "representation " << representation << ", order " << int{order};
            // Agreement alone would also hold if both lists were wrong in the same way, so two
            // verdicts are pinned. Both depend on finding c == 3, which under the hull yields only
            // a maybe.
            EXPECT_EQ(statuses[1][0], representation == 3 ? Verdict::MAYBE_SATISFIED : Verdict::SATISFIED);
            EXPECT_EQ(statuses[1][2], representation == 3 ? Verdict::MAYBE_NOT_SATISFIED : Verdict::NOT_SATISFIED);
        }
    }
}

}  // namespace
