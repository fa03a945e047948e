// The model checker's preparation of a query: one compilation per checker, the refusals of
// options, the extrapolation chosen for the query, the passed/waiting list by options, and a
// search run from the root it builds.
#include "checker/model_checker.h"

#include "base/exceptions.h"
#include "bench/fischer_model.h"
#include "checker/stop_sinks.h"
#include "checker/tests/model_checker_fixture.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/extrapolation_filters.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "query/property_builder.h"
#include "query/property_type.h"
#include "query/verdict.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using checker::ModelChecker;
using checker_testing::CheckTest;
using checker_testing::ModelCheckerTest;
using checker_testing::ModelCheckTest;
using checker_testing::TestJob;

// A model with a difference constraint in a guard.
constexpr const char* DIFFERENCE_MODEL = R"(clock x, y;
process P() { state a, b; init a; trans a -> b { guard x - y < 3; }; }
system P;)";

// The order is refused by setup, not by the constructor or by load: the first checker fails in
// setup, the second loads with the same options and becomes usable once the order is changed.
TEST_F(ModelCheckerTest, RefusesAnOptimalOrderWithoutACriterionBeforeAnySearch)
{
    loadFischer();
    options.searchOrder = SearchOrder::OPTIMAL_FIRST;
    ModelChecker checker(doc, options);
    try {
        checker.setup(ExtrapolationInfo(), true);
        FAIL() << "no criterion accepted";
    } catch (const LogicError& e) {
        EXPECT_STREQ(e.what(),
                     "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion");
    }
    EXPECT_EQ(checker.getRoot(), nullptr);
    // The refusal is the query's: the compiled model stays, and loading keeps it too.
    EXPECT_NO_THROW(checker.getSystem());
    ModelChecker loaded(doc, options);
    loaded.load();
    EXPECT_TRUE(doc.errors.empty());
    EXPECT_NO_THROW(loaded.getSystem());
    options.searchOrder = SearchOrder::BREADTH_FIRST;
    // The search order may change after loading, unlike options the compiled model depends on, so
    // the checker that held the refused order can be set up without being loaded again.
    loaded.setOptions(options);
    EXPECT_NO_THROW(loaded.setup(ExtrapolationInfo(), true));
    EXPECT_NE(loaded.getRoot(), nullptr);
}

TEST_F(ModelCheckerTest, FastestOrSlowestTracesAreRefusedWithDifferenceConstraints)
{
    loadText(DIFFERENCE_MODEL);
    struct Case
    {
        int8_t criterion;
        bool refused;
    };
    // Criteria 1 and 2 are refused with the text for slowest and fastest traces. Criterion 3 goes
    // on and prunes by depthCost, so it counts steps instead of measuring time.
    for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
        options.diagnosticTrace = DiagnosticTrace::OPTIMAL;
        options.optimalityCriterion = static_cast<OptimalityCriterion>(c.criterion);
        ModelChecker checker(doc, options);
        if (c.refused) {
            try {
                checker.setup(ExtrapolationInfo(), true);
                // ADD_FAILURE records the failure and lets the loop reach the remaining criteria;
                // FAIL would leave the test function.
                ADD_FAILURE() << "criterion " << int{c.criterion} << " accepted";
            } catch (const LogicError& e) {
                EXPECT_STREQ(e.what(), "$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints");
            }
        } else {
            checker.setup(ExtrapolationInfo(), true);
            EXPECT_TRUE(checker.differenceConstraints());
            EXPECT_NE(checker.getRoot(), nullptr);
            EXPECT_EQ(checker.getPruningCost(), &checker::depthCost);
            // The difference-aware extrapolation stands in for the automatic choice.
            EXPECT_NE(made<pipeline::ExtrapolationFilter>(checker, pipeline::name::EXTRAPOLATION_FILTER), nullptr);
        }
    }
}

// The shortest-trace and distance-guided costs of a state are its own system's counter and
// distance, whichever checker prepared its search last (two loads live side by side while a
// scenario query runs).
TEST_F(ModelCheckerTest, CostFunctionsReadTheVariablesOfTheStatesOwnSystem)
{
    loadText("process P() { state s; init s; } system P;");
    options.diagnosticTrace = DiagnosticTrace::OPTIMAL;
    options.optimalityCriterion = OptimalityCriterion::SHORTEST;
    ModelChecker first(doc, options);
    // The first checker is prepared before the search order changes, so its system gets a depth
    // counter but no distance variable; the second one's system has both.
    first.setup(ExtrapolationInfo(), true);
    options.searchOrder = SearchOrder::DISTANCE_GUIDED;
    ModelChecker second(doc, options);
    second.setup(ExtrapolationInfo(), true);
    EXPECT_EQ(first.getSystem()->distanceVariable(), nullptr);
    struct Case
    {
        ModelChecker* checker;
        int32_t depth;
        int32_t distance;
    };
    // The second checker was prepared last, so a cost function that remembered the last prepared
    // system would read wrong for the first. Going first, second, first catches this. A distance
    // of 0 marks the system without a distance variable, which must not be written.
    const Case cases[] = {{&first, 7, 0}, {&second, 3, -5}, {&first, 11, 0}};
    for (const Case& c : cases) {
        System& system = *c.checker->getSystem();
        SymbolicState* state = system.createInitialState();
        SymbolicEvalContext context(state);
        ASSERT_NE(system.depthCounter(), nullptr);
        system.depthCounter()->setValue(context, c.depth);
        if (c.distance != 0) system.distanceVariable()->setValue(context, c.distance);
        EXPECT_EQ(checker::depthCost(*state), c.depth);
        if (c.distance != 0) EXPECT_EQ(checker::distanceCost(*state), c.distance);
        state->release();
    }
}

TEST_F(ModelCheckerTest, AutomaticExtrapolationFollowsTheQuery)
{
    loadFischer();
    ModelChecker checker(doc, options);
    checker.setJob(job("A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j"));
    checker.setup(ExtrapolationInfo(), true);
    EXPECT_FALSE(checker.differenceConstraints());
    // Fischer has no difference constraints, so the safety query gets the LU stage under both
    // registry names. made parks the stage in the fixture's kept member and returns a plain
    // pointer to it, so the pointer is good until the next call of made.
    EXPECT_NE(made<pipeline::LULocalExtrapolationFilter>(checker, pipeline::name::EXTRAPOLATION_FILTER), nullptr);
    EXPECT_NE(made<pipeline::LULocalExtrapolationFilter>(checker, pipeline::name::ZARN_EXTRAPOLATION_FILTER), nullptr);

    // A new job followed by a new setup makes the registry answer differently for the same name:
    // the deadlock query gets LocalExtrapolationFilter. The choice depends on the job, so setJob
    // has to come before setup.
    checker.setJob(job("A[] not deadlock"));
    checker.setup(ExtrapolationInfo(), true);
    EXPECT_NE(made<pipeline::LocalExtrapolationFilter>(checker, pipeline::name::EXTRAPOLATION_FILTER), nullptr);
    EXPECT_EQ(checker.compilations(), 1) << "a second query does not recompile";
}

TEST_F(ModelCheckerTest, NoExtrapolationLeavesBothNamesWithoutAStage)
{
    loadFischer();
    options.extrapolation = Extrapolation::NONE;
    ModelChecker checker(doc, options);
    checker.setup(ExtrapolationInfo(), true);
    pipeline::FilterConfiguration& registry = checker.getFilterConfiguration();
    EXPECT_EQ(registry.create(pipeline::name::EXTRAPOLATION_FILTER), nullptr);
    EXPECT_EQ(registry.create(pipeline::name::ZARN_EXTRAPOLATION_FILTER), nullptr);
}

TEST_F(ModelCheckerTest, OptionsTheCompiledModelDependsOnCannotChange)
{
    loadFischer();
    ModelChecker checker(doc, options);
    try {
        checker.getSystem();
        FAIL() << "a system before loading";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.what(), "System requested when not initialized");
    }
    checker.load();
    EXPECT_TRUE(doc.errors.empty());
    EXPECT_NE(checker.getSystem(), nullptr);

    // Works on a copy of the options, so the comparison after the refusal shows the checker's own
    // value: it still has COMPACT_DBM although the request said DBM.
    Options changed = options;
    changed.stateRepresentation = StateRepresentation::DBM;
    try {
        checker.setOptions(changed);
        FAIL() << "an invalidating option accepted";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Setting invalidating options on the modelchecker object, please report");
    }
    EXPECT_EQ(checker.getOptions().stateRepresentation, StateRepresentation::COMPACT_DBM);
    // Starting again from the accepted options leaves the search order as the single difference;
    // reusing the refused copy would be rejected for its representation.
    changed = options;
    changed.searchOrder = SearchOrder::DEPTH_FIRST;
    checker.setOptions(changed);
    EXPECT_EQ(checker.getOptions().searchOrder, SearchOrder::DEPTH_FIRST);
}

TEST_F(ModelCheckerTest, LoadTurnsCompilationFaultsIntoDocumentErrors)
{
    struct Case
    {
        const char* declaration;
        const char* message;  // empty: any text of the evaluator
    };
    // Both models parse and type-check; the faults appear when load compiles them. 7 lies outside
    // 0 to 5, and 1/Z divides by zero while sizing the array.
    for (const Case c :
         {Case{"int[0,5] x = 7;", "$Initial_value_out_of_range"}, Case{"const int Z = 0; int a[1/Z];", ""}}) {
        // A document collects errors, so each case needs its own for the count of exactly one
        // below to mean this case's fault.
        QORL::Document model;
        const std::string text = std::string(c.declaration) + "\nprocess P() { state a; init a; }\nsystem P;";
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), model, true)) << c.declaration;
        ASSERT_TRUE(model.errors.empty()) << c.declaration << ": " << model.errors.front().message;
        ModelChecker checker(model, options);
        EXPECT_NO_THROW(checker.load()) << c.declaration;
        ASSERT_EQ(model.errors.size(), 1u) << c.declaration;
        if (*c.message != '\0') EXPECT_EQ(model.errors.front().message, c.message);
        // load turns the fault into a document error, so a caller learns of it from the error list
        // or from getSystem, which throws as it does before loading.
        EXPECT_THROW(checker.getSystem(), RuntimeException) << "left unprepared";
    }
}

TEST_F(ModelCheckerTest, PropertyBuildersCheckStatisticalQueriesAgainstTheChannels)
{
    // The refusal names the first handshake channel, an array's by its element.
    struct Case
    {
        const char* channel;
        const char* sync;
        const char* refusal;  // "" when accepted
    };
    // In the third row the edge uses the broadcast channel e, yet the query is refused: unused
    // channels count too. c is declared before d, so c[0] is the one named.
    for (const Case c : {Case{"chan c;", "c!", "All channels must be broadcast: c is a handshake channel"},
                         Case{"broadcast chan c;", "c!", ""},
                         Case{"broadcast chan e; urgent chan c[2]; chan d;", "e!",
                              "All channels must be broadcast: c[0] is a handshake channel"}}) {
        const bool accepted = *c.refusal == '\0';
        QORL::Document model;
        const std::string text = std::string(c.channel) +
                                 "\nprocess P() { clock x; state a, b; init a; trans a -> b { sync " + c.sync +
                                 "; }; }\nsystem P;";
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), model, true))
            << c.channel << ": " << (model.errors.empty() ? "" : model.errors.front().message);
        ModelChecker checker(model, options);
        checker.load();
        ASSERT_TRUE(model.errors.empty()) << c.channel;
        std::shared_ptr<PropertyBuilder> builder = checker.makePropertyBuilder();
        ASSERT_NE(builder, nullptr);
        // parse does not throw on the refusal; it adds an error to the model's document, which had
        // none after load, so the error list is the verdict here.
        builder->parse("Pr[<=10](<> P.b)");
        EXPECT_EQ(model.errors.empty(), accepted) << c.channel;
        if (!accepted && !model.errors.empty()) EXPECT_EQ(model.errors.front().message, c.refusal);
        if (accepted) {
            ASSERT_EQ(builder->getQueries().size(), 1u);
            EXPECT_EQ(builder->getQueries().front().type, PT_PROBA_ESTIMATE_DIAMOND);
        }
        // Each builder keeps its own list.
        EXPECT_TRUE(checker.makePropertyBuilder()->getQueries().empty());
    }
}

TEST_F(ModelCheckerTest, ListFactoryOrdersAndRepresentations)
{
    loadFischer();
    ModelChecker checker(doc, options);
    checker.setup(ExtrapolationInfo(), true);
    // The factories read the registry they are given; a copy of the checker's context.
    pipeline::FilterConfiguration registry;
    // The context is copied, so the orders and representations tried below, valid or not, do not
    // reach the checker. context is a reference into this registry, so each assignment is what the
    // next factory call reads.
    registry.searchContext() = checker.getFilterConfiguration().searchContext();
    Options& context = registry.searchContext().options;
    for (int8_t order : {0, 1, 2, 3, 4, 5}) {
        context.searchOrder = static_cast<SearchOrder>(order);
        EXPECT_NE(checker::createPassedWaitingList(&registry), nullptr) << "order " << int{order};
    }
    context.searchOrder = static_cast<SearchOrder>(6);
    try {
        checker::createPassedWaitingList(&registry);
        ADD_FAILURE() << "order 6 accepted";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Order not supported");
    }
    // Back to an accepted order: with 6 still set, the order could be refused first and the
    // representation would not be tested.
    context.searchOrder = SearchOrder::BREADTH_FIRST;
    for (int32_t representation : {-1, 4}) {
        context.stateRepresentation = static_cast<StateRepresentation>(representation);
        try {
            checker::createPassedWaitingList(&registry);
            ADD_FAILURE() << "representation " << representation << " accepted";
        } catch (const Bug& e) {
            EXPECT_STREQ(e.what(), "Representation not supported");
        }
    }
}

// Each query form leaves its operands in the job in the engines' order: a safety property
// as its negation, leads-to as p then not q, statistical bounds by their kind.
TEST_F(ModelCheckerTest, PropertiesCompileIntoTheJobsOperands)
{
    loadFischer();
    ModelChecker checker(doc, options);
    checker.load();
    SymbolicState* initial = checker.getSystem()->createInitialState();
    // Evaluates each compiled operand on a fresh clone of the start state, so evaluation cannot
    // carry anything from one operand to the next. The clone is released each time; the start
    // state lives until the last case is done.
    const auto valuesAtStart = [&](AbstractJob& compiled) {
        std::vector<int32_t> values;
        for (size_t i = 0; i < compiled.compiledCount(); ++i) {
            SymbolicState* state = initial->clone();
            SymbolicEvalContext context(state);
            values.push_back(compiled.getCompiled(i)->evaluate(context));
            state->release();
        }
        return values;
    };
    struct Case
    {
        const char* query;
        std::vector<int32_t> values;
    };
    // P(1) starts in A. A[] P(1).A compiles to its negation, which is 0 there. For the leads-to,
    // req is false and not wait is true, giving 0 and 1. In the last row the box over cs becomes
    // not cs, which is 1, and the diamond over A stays A, also 1.
    const std::vector<Case> cases = {
        {"A[] P(1).A", {0}},
        {"E<> P(1).A", {1}},
        {"P(1).req --> P(1).wait", {0, 1}},
        {"Pr[<=0](<> P(1).A) >= 0.5", {1}},
        // A box path is searched for its violation, a diamond path for its goal.
        {"Pr[<=10](<> P(1).cs) >= Pr[#<=10]([] P(1).A)", {0, 0}},
        {"Pr[<=10]([] P(1).cs) >= Pr[<=10](<> P(1).A)", {1, 1}},
    };
    for (const Case& c : cases) {
        auto query = job(c.query);
        checker.compileProperty(*query);
        EXPECT_EQ(valuesAtStart(*query), c.values) << c.query;
    }
    initial->release();

    // A time bound of 0 compiles, while a step bound of 0, written with #, is refused by
    // compileProperty with a message that quotes the whole formula.
    auto time = job("Pr[<=0](<> P(1).cs) >= 0.5");
    checker.compileProperty(*time);
    EXPECT_EQ(time->boundKind, RunBound::TIME);
    EXPECT_EQ(time->boundValue, 0);
    EXPECT_DOUBLE_EQ(time->probabilityBound, 0.5);
    auto steps = job("Pr[#<=5](<> P(1).cs) >= 0.5");
    checker.compileProperty(*steps);
    EXPECT_EQ(steps->boundKind, RunBound::STEPS);
    EXPECT_EQ(steps->boundValue, 5);
    auto noSteps = job("Pr[#<=0](<> P(1).cs) >= 0.5");
    EXPECT_EQ(evaluationFault(checker, *noSteps), "Invalid_bound_value: " + noSteps->query.formula.toString() + "\n");
}

TEST_F(ModelCheckerTest, ComparisonsAndExpectationsReadTheirNumbers)
{
    loadFischer();
    ModelChecker checker(doc, options);
    checker.load();
    // Each side keeps its own bound: the left 10 time units in boundKind and boundValue, the right
    // 7 steps in the fields ending in 2. Comparing the quantifiers with each other shows that
    // diamond and box are kept apart without fixing their values.
    auto compare = job("Pr[<=10](<> P(1).cs) >= Pr[#<=7]([] P(1).A)");
    checker.compileProperty(*compare);
    EXPECT_EQ(compare->boundKind, RunBound::TIME);
    EXPECT_EQ(compare->boundValue, 10);
    EXPECT_EQ(compare->boundKind2, RunBound::STEPS);
    EXPECT_EQ(compare->boundValue2, 7);
    EXPECT_NE(compare->pathQuantifiers[0], compare->pathQuantifiers[1]);

    // The zero bound sits on the right path. The message quotes subexpression 5 of the formula,
    // not the whole formula as for a query with a single path.
    auto noSteps = job("Pr[<=10](<> P(1).cs) >= Pr[#<=0]([] P(1).A)");
    EXPECT_EQ(evaluationFault(checker, *noSteps),
              "Invalid_bound_value: " + noSteps->query.formula[5].toString() + "\n");

    auto expected = job("E[#<=20; 30](min: id)");
    checker.compileProperty(*expected);
    EXPECT_EQ(expected->runs, 30);
    EXPECT_EQ(expected->maximize, 0);
    EXPECT_EQ(expected->boundKind, RunBound::STEPS);
    EXPECT_EQ(expected->boundValue, 20);
    auto maximized = job("E[<=20; 30](max: id)");
    checker.compileProperty(*maximized);
    EXPECT_NE(maximized->maximize, 0);
}

// A simulate query fills the job's simulation: runs, filter, and one series per observed
// expression (per element of an array or structure), every value read as a double.
TEST_F(ModelCheckerTest, SimulationsCompileTheirSeriesAndFilter)
{
    loadText("int k = 2; double d = 0.25; int a[2] = {4, 5}; clock c[2]; clock x;\n"
             "process P() { state s; init s; } system P;");
    ModelChecker checker(doc, options);
    checker.load();
    // Up to 5 time units, 3 runs, and after the series a filter k > 3 with 2 accepted runs wanted.
    // The six expressions give eight series because a and c each expand into two elements.
    auto query = job("simulate [<=5; 3] {k, x > 1, a, c, d * 2, x} : 2 : k > 3");
    checker.compileProperty(*query);
    const SimulationJob& simulation = *query->simulation;
    EXPECT_EQ(simulation.runCount, 3);
    EXPECT_EQ(simulation.acceptedRuns, 2);
    ASSERT_TRUE(simulation.hasPredicate);
    ASSERT_NE(simulation.predicate, nullptr);
    EXPECT_EQ(query->boundKind, RunBound::TIME);
    EXPECT_EQ(query->boundValue, 5);

    // Clocks at 1.5: every value as the recorders read it.
    std::unique_ptr<ConcreteState> state = ConcreteState::createInitial(*checker.getSystem());
    // getClockValues gives access to the state's own storage, so writing through clocks changes
    // the state that the context below evaluates.
    auto [clocks, count] = state->getClockValues();
    for (size_t i = 0; i < count; ++i) clocks[i] = 1.5;
    // Clock comparisons are read as the recorders read them, with every clock at rate 1.
    const std::vector<double> rates(count, 1.0);
    // The context takes pointers to the state and the rates. Both must stay alive to the end of
    // the test, as the later jobs are evaluated through it too.
    DynamicEvalContext context(state.get(), &rates);
    const auto observed = [&context](Expression& e) {
        // evaluate returns an int32_t; an expression with a double result leaves it in
        // doubleResult. Setting NaN first tells the two apart: for k the NaN stays and the
        // returned 2 counts, for d * 2 it is replaced by 0.5. Without the reset, a double from the
        // call before would be taken for k's value.
        context.doubleResult = std::numeric_limits<double>::quiet_NaN();
        const int32_t integer = e.evaluate(context);
        return std::isnan(context.doubleResult) ? integer : context.doubleResult;
    };
    // The rows follow the order of the query, with array elements in place of their array. clock
    // is true for x and the elements of c, but false for x > 1, which reads a clock and yields a
    // truth value.
    const struct
    {
        std::string name;
        bool clock;
        double value;
    } expected[] = {
        {"k", false, 2},     {"x > 1", false, 1}, {"a[0]", false, 4},    {"a[1]", false, 5},
        {"c[0]", true, 1.5}, {"c[1]", true, 1.5}, {"d * 2", false, 0.5}, {"x", true, 1.5},
    };
    ASSERT_EQ(simulation.series.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ObservedSeries& series = simulation.series[i];
        EXPECT_EQ(series.name, expected[i].name);
        EXPECT_EQ(series.clock, expected[i].clock) << series.name;
        EXPECT_EQ(observed(*series.expression), expected[i].value) << series.name;
    }
    EXPECT_EQ(simulation.predicate->evaluate(context), 0);

    // Compiled again: the series are those of the new query alone.
    auto plain = job("simulate [#<=4] {k}");
    checker.compileProperty(*plain);
    EXPECT_EQ(plain->simulation->runCount, 1);
    EXPECT_FALSE(plain->simulation->hasPredicate);
    EXPECT_EQ(plain->simulation->series.size(), 1u);
    EXPECT_EQ(plain->boundKind, RunBound::STEPS);

    // Each simulate query records its own expressions, whatever the query before recorded,
    // and its filter is not one of them.
    struct Recorded
    {
        const char* text;
        std::vector<std::pair<std::string, double>> series;
        bool filtered;
    };
    // 0.25 * 0.25 is 0.0625 exactly, so the doubles can be compared for equality. The second row
    // uses d * d in its filter and the third records it: the expression must become a series
    // there, and must not be one in the second.
    const Recorded recorded[] = {
        {"simulate [<=5] {d * d}", {{"d * d", 0.0625}}, false},
        {"simulate [<=5; 2] {k} : 1 : d * d > 1", {{"k", 2}}, true},
        {"simulate [<=5] {k, d * d}", {{"k", 2}, {"d * d", 0.0625}}, false},
        {"simulate [<=5] {k}", {{"k", 2}}, false},
    };
    for (const Recorded& r : recorded) {
        auto again = job(r.text);
        checker.compileProperty(*again);
        std::vector<std::pair<std::string, double>> series;
        for (const ObservedSeries& s : again->simulation->series) series.emplace_back(s.name, observed(*s.expression));
        EXPECT_EQ(series, r.series) << r.text;
        EXPECT_EQ(again->simulation->hasPredicate, r.filtered) << r.text;
    }

    auto none = job("simulate [<=5; 0] {k}");
    EXPECT_EQ(evaluationFault(checker, *none), "Invalid query. Amount of simulations must be greater than zero");
    // An expectation reads its expression as a double too.
    for (const auto& [text, value] : {std::pair{"E[<=5; 2](max: x)", 1.5}, std::pair{"E[<=5; 2](min: k + 2)", 4.0}}) {
        auto expectation = job(text);
        checker.compileProperty(*expectation);
        // Operand 0 is the expression itself: x is still 1.5 from the clocks set above, and k + 2
        // is 2 + 2 = 4.
        EXPECT_EQ(observed(*expectation->getCompiled(0)), value) << text;
    }
}

TEST_F(ModelCheckerTest, SupRecordsStartFromTheValueRange)
{
    loadText("int[0,10] k; clock x;\nprocess P() { state a; init a; } system P;");
    ModelChecker checker(doc, options);
    checker.load();
    auto query = job("sup: k, x");
    checker.compileProperty(*query);
    ASSERT_EQ(checker.getSupInfRecords().size(), 2u);
    EXPECT_EQ(query->compiledCount(), 3u);
    EXPECT_EQ(checker.getSupInfRecords()[0].lower, 0);
    EXPECT_EQ(checker.getSupInfRecords()[0].upper, 10);
    // The integer's record holds plain values, the clock's holds encoded bounds: twice the value,
    // plus one when the bound is not strict. So <= 0 becomes 2 * 0 + 1 = 1, and the strict bound
    // at infinity is an even number.
    EXPECT_EQ(checker.getSupInfRecords()[1].lower, 1) << "<= 0";
    EXPECT_EQ(checker.getSupInfRecords()[1].upper, 2147483646) << "< infinity";
}

// The root the checker builds runs a whole search: Fischer keeps two processes apart, and a
// stored-state count does not depend on the zone representation.
TEST_F(ModelCheckerTest, TheRootSearchesTheCompiledModel)
{
    const std::string xml = bench_models::fischerModelXml(3);
    ASSERT_EQ(QORL::loadXmlModelBuffer(xml.c_str(), doc, true, {}), 0);
    ASSERT_TRUE(doc.errors.empty()) << doc.errors.front().message;
    std::vector<uint64_t> stored;
    for (int32_t representation : {0, 1}) {
        options.stateRepresentation = static_cast<StateRepresentation>(representation);
        ModelChecker checker(doc, options);
        // Mutual exclusion makes the first formula unreachable, so that search runs through the
        // whole state space; the second stops at a goal.
        for (const char* formula : {"E<> P(1).cs && P(2).cs", "E<> P(1).cs"}) {
            auto query = job(formula);
            checker.setJob(query);
            // setup prepares the root for the job set just before, so the job comes first and the
            // reference to the root is taken afterwards.
            checker.setup(ExtrapolationInfo(), true);
            const std::shared_ptr<System>& system = checker.getSystem();
            pipeline::ReachabilityFilter& root = *checker.getRoot();
            checker::StopSink<pipeline::Successor> sink(&root, nullptr);
            root.connect(&sink);
            pipeline::send(root, pipeline::key::JOB, query.get());
            pipeline::send(root, pipeline::key::TELEMETRY, query->telemetry.get());
            // The goal exists once the job is compiled, so compileProperty precedes getCompiled.
            // init follows when all keys have been sent, and put comes last.
            checker.compileProperty(*query);
            const std::shared_ptr<Expression> goal = query->getCompiled(0);
            pipeline::send(root, pipeline::key::EXPRESSION, goal);
            root.init();
            pipeline::Successor initial;
            initial.state = system->createInitialState();
            root.put(&initial);
            const bool reached = sink.getState() != nullptr;
            EXPECT_EQ(reached, std::string(formula) == "E<> P(1).cs") << formula;
            // Only the exhausted search gives a count that can be compared; one that stops at a
            // goal has stored whatever came before it in its order.
            if (!reached) stored.push_back(root.getPassedWaitingList()->storedCount());
            // sink is a local that dies at the end of this round while the checker still holds the
            // root, so the root must not keep pointing to it.
            root.connect(nullptr);
        }
    }
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], stored[1]);
}

TEST_F(CheckTest, ReachabilityVerdictsAndTraceEnds)
{
    loadFischer();
    struct Case
    {
        const char* query;
        int8_t diagnostic;
        bool result;
        bool traced;
    };
    // result says whether the search found what it looked for, not whether the query holds. A[]
    // not P(1).cs searches for a violation and finds one, so it gives true with a trace; the
    // mutual exclusion query gives false. With diagnostic 0 a find leaves no trace end.
    const Case cases[] = {
        {"E<> P(1).cs", 0, true, false},
        {"E<> P(1).cs", 1, true, true},
        {"E<> P(1).cs", 2, true, true},
        {"A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j", 1, false, false},
        {"A[] not P(1).cs", 1, true, true},
        {"sup: id", 0, true, false},
    };
    for (const Case& c : cases) {
        // options is a fixture member, so the trace option and the criterion are both written in
        // each round; otherwise SHORTEST would carry over to the cases after it.
        options.diagnosticTrace = static_cast<DiagnosticTrace>(c.diagnostic);
        // the shortest trace
        options.optimalityCriterion = c.diagnostic == 2 ? OptimalityCriterion::SHORTEST : OptimalityCriterion::NONE;
        ModelChecker checker(doc, options);
        const ModelChecker::CheckResult result = checkQuery(checker, job(c.query));
        EXPECT_EQ(result.result, c.result) << c.query;
        EXPECT_EQ(result.traceEnd.has_value(), c.traced) << c.query;
        if (result.traceEnd) EXPECT_GE(*result.traceEnd, 0) << c.query;
        EXPECT_EQ(result.loopEnd, std::nullopt) << c.query;
    }
}

TEST_F(CheckTest, SupReportsTheLargestValueFound)
{
    loadFischer();
    ModelChecker checker(doc, options);
    EXPECT_TRUE(checkQuery(checker, job("sup: id")).result);
    ASSERT_EQ(checker.getSupInfRecords().size(), 1u);
    // For a sup query lower is the running result: the largest value found pushes it up, to 6
    // here.
    EXPECT_EQ(checker.getSupInfRecords()[0].lower, 6);
    // Nothing satisfies the condition: still true, the record as it started (the low end
    // of an int's range).
    EXPECT_TRUE(checkQuery(checker, job("sup{P(1).cs && P(2).cs}: id")).result);
    // The same checker is used again, so the second query must start the record anew; otherwise it
    // would still hold 6. The condition is unreachable by mutual exclusion.
    EXPECT_EQ(checker.getSupInfRecords()[0].lower, -32768);
}

// Random walks do not apply priorities: with channel or process priorities randomized
// exploration is refused as the statistical checkers refuse them. It would find runs into
// states the priorities rule out: with a < b, P reaches A only by the pre-empted a.
TEST_F(CheckTest, RandomizedExplorationRefusesPriorities)
{
    struct Case
    {
        const char* priorities;
        const char* system;
    };
    // The first case has a channel priority, the second a process priority and no channel
    // priority; either alone must cause the refusal.
    for (const Case& k : {Case{"chan priority a < b;", "system P, Q;"}, Case{"", "system Q < P;"}}) {
        QORL::Document model;
        const std::string text =
            std::string("broadcast chan a, b; clock x; ") + k.priorities +
            "\nprocess P() { state l0 { x <= 2 }, A, B; init l0; trans l0 -> A { sync a!; },"
            " l0 -> B { sync b!; }; }\n"
            "process Q() { state q0, q1; init q0; trans q0 -> q1 { sync a?; }, q0 -> q1 { sync b?; }; }\n" +
            k.system;
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), model, true)) << text;
        Options chosen = options;
        chosen.exploration = ExplorationMode::RANDOMIZED;
        ModelChecker checker(model, chosen);
        try {
            // The query type itself is one that randomized exploration supports, so the refusal
            // can come from the priorities alone.
            checkQuery(checker, checker_testing::parsedJob(model, "E<> P.A"));
            FAIL() << k.system << ": randomized exploration with priorities";
        } catch (const pipeline::QueryError& e) {
            EXPECT_STREQ(e.what(), "Priorities are not supported") << k.system;
        }
    }
}

TEST_F(CheckTest, QueriesWithoutARunnerAreRefused)
{
    loadFischer();
    options.exploration = ExplorationMode::RANDOMIZED;
    {
        ModelChecker checker(doc, options);
        try {
            checkQuery(checker, job("A<> P(1).cs"));
            FAIL() << "a randomized A<> accepted";
        } catch (const pipeline::QueryError& e) {
            EXPECT_STREQ(e.what(), "Randomized exploration is supported only for A[] and E<> queries.");
        }
    }
    options.exploration = ExplorationMode::EXHAUSTIVE;
    ModelChecker checker(doc, options);
    auto odd = job("E<> P(1).cs");
    // A valid run comes first, so that check has a prepared job to work on; then the type is
    // changed in the job object that test and checker share.
    checkQuery(checker, odd);
    odd->query.type = static_cast<PropertyType>(42);
    try {
        checker.check();
        FAIL() << "type 42 accepted";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unsupported property type.");
    }
    // Through the query run, compiling the job refuses it first.
    try {
        checker.modelCheck(odd);
        FAIL() << "type 42 compiled";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Invalid property type");
    }
}

TEST_F(CheckTest, AnInterruptedSearchEndsWithTheReason)
{
    loadFischer();
    for (const int8_t diagnostic : {int8_t{0}, int8_t{2}}) {
        options.diagnosticTrace = static_cast<DiagnosticTrace>(diagnostic);
        options.optimalityCriterion = diagnostic == 2 ? OptimalityCriterion::SHORTEST : OptimalityCriterion::NONE;
        ModelChecker checker(doc, options);
        // This query holds for the model, so no violation can end the search before step 50 is
        // reached.
        auto query = job("A[] not deadlock");
        // The lambda captures by reference. A copy of the shared pointer stored in the job's own
        // callback would make the job own itself, and it would not be freed.
        query->onProgress = [&] {
            if (query->steps == 50) checker.stop("Interrupted by the user");
        };
        try {
            checkQuery(checker, query);
            FAIL() << "the search was not interrupted";
        } catch (const InterruptedException& e) {
            EXPECT_STREQ(e.what(), "Interrupted by the user");
        }
        // stop is a request made from inside the running search, which may do some more work
        // before it throws, so the count is at least 50.
        EXPECT_GE(query->steps, 50u);
    }
}

TEST_F(ModelCheckTest, ModelQueriesGetTheVerdictsTheirExpectationsState)
{
    struct Case
    {
        const char* model;
        const char* query;
    };
    // Fischer's protocol keeps the critical section exclusive (a process enters only after
    // waiting longer than any other may take to claim the lock) and some process can always
    // move; the train gate lets one train cross at a time, never fills its queue, and never
    // blocks.
    const Case cases[] = {
        {"tests/models/fischer.xml", "A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j"},
        {"tests/models/fischer.xml", "A[] not deadlock"},
        {"tests/models/fischer.xml", "E<> P(1).cs"},
        {"tests/models/train_gate.xml",
         "A[] forall (i : id_t) forall (j : id_t) Train(i).Cross && Train(j).Cross imply i == j"},
        {"tests/models/train_gate.xml", "A[] Gate.list[N] == 0"},
        {"tests/models/train_gate.xml", "A[] not deadlock"},
    };
    for (const Case& c : cases) {
        QORL::Document model;
        loadModelFile(c.model, model);
        ModelChecker checker(model, options);
        checker.load();
        PropertyBuilder builder(model, nullptr);
        builder.parse(c.query);
        ASSERT_EQ(builder.getQueries().size(), 1u) << c.query;
        auto query = std::make_shared<TestJob>();
        query->query = builder.getQueries().back();
        checker.modelCheck(query);
        EXPECT_EQ(query->status, Verdict::SATISFIED) << c.model << ": " << c.query;
        // The checker's message is for queries that report a value, such as sup; a plain verdict
        // leaves it empty.
        EXPECT_EQ(checker.getMessage(), "") << c.query;
    }
}

TEST_F(ModelCheckTest, DiagnosticTracesEndWhereTheyShould)
{
    loadFischer();
    options.diagnosticTrace = DiagnosticTrace::SOME;
    ModelChecker checker(doc, options);
    checker.load();
    // Compiled once before the loop. The returned shared pointer keeps the goal alive after its
    // job goes out of scope, and the same goal serves both queries, since both traces must end in
    // P(1).cs.
    const std::shared_ptr<Expression> critical = [&] {
        auto goal = job("E<> P(1).cs");
        checker.compileProperty(*goal);
        return goal->getCompiled(0);
    }();
    for (const char* text : {"E<> P(1).cs", "A[] not P(1).cs"}) {
        auto query = answer(checker, text);
        // The same state satisfies E<> P(1).cs and violates A[] not P(1).cs, so the verdicts are
        // opposite while both leave a trace.
        EXPECT_EQ(query->status, query->query.type == PT_EF ? Verdict::SATISFIED : Verdict::NOT_SATISFIED);
        ASSERT_NE(query->trace, nullptr) << text;
        EXPECT_GT(query->trace->size(), 0) << text;
        // Replaying the trace from the initial state reaches P(1).cs.
        SymbolicState* initial = checker.getSystem()->createInitialState();
        std::shared_ptr<pipeline::Path> path = checker.findSuccessor(*initial, query->trace, critical);
        initial->release();
        EXPECT_NE(path, nullptr) << text;
    }
}

TEST_F(ModelCheckTest, SupTexts)
{
    loadFischer();
    ModelChecker checker(doc, options);
    checker.load();
    answer(checker, "sup: id");
    // The first line gives the value, the second the expression with its bound. The relation
    // matters: the reached 6 is printed with <=, while an unbounded clock gets < before the
    // infinity sign.
    EXPECT_EQ(checker.getMessage(), "sup: 6:\nid <= 6\n");
    // A process waits in A for ever: its clock has no bound.
    answer(checker, "sup: P(1).x");
    EXPECT_EQ(checker.getMessage(), "sup: \u221e:\nP[1].x < \u221e\n");
    // A process leaves req by x <= 2 at the latest.
    answer(checker, "sup{P(1).req}: P(1).x");
    EXPECT_EQ(checker.getMessage(), "sup: 2:\nP[1].x <= 2\n");
}

TEST_F(ModelCheckTest, AnInterruptEndsTheQueryWithTheReason)
{
    loadFischer();
    ModelChecker checker(doc, options);
    checker.load();
    auto query = job("A[] not deadlock");
    query->onProgress = [&] {
        if (query->steps == 50) checker.stop("Interrupted by the user");
    };
    try {
        checker.modelCheck(query);
        FAIL() << "the search was not interrupted";
    } catch (const InterruptedException& e) {
        EXPECT_STREQ(e.what(), "Interrupted by the user");
    }
    // The exception leaves the job as it was while running: no verdict is written, so a caller
    // must not read RUNNING as an answer.
    EXPECT_EQ(query->status, Verdict::RUNNING);
}

TEST_F(ModelCheckTest, VerdictTables)
{
    struct Case
    {
        PropertyType type;
        bool result, over, under;
        Verdict status;
    };
    // For PT_AG result true means a violation was found. With over set that state may not exist,
    // so NOT_SATISFIED weakens to a maybe. With nothing found and under set, a violation may have
    // been missed, so SATISFIED weakens too. The PT_CONTROL_AF rows weaken true with under and
    // false with over, combinations that leave a reachability verdict exact.
    const Case cases[] = {
        {PT_AG, true, false, false, Verdict::NOT_SATISFIED},
        {PT_AG, true, true, false, Verdict::MAYBE_NOT_SATISFIED},
        {PT_AG, false, false, true, Verdict::MAYBE_SATISFIED},
        {PT_AG, false, false, false, Verdict::SATISFIED},
        {PT_EF, true, true, false, Verdict::MAYBE_SATISFIED},
        {PT_EF, true, false, false, Verdict::SATISFIED},
        {PT_EF, false, false, true, Verdict::MAYBE_NOT_SATISFIED},
        {PT_EF, false, false, false, Verdict::NOT_SATISFIED},
        {PT_CONTROL_AF, true, false, true, Verdict::MAYBE_SATISFIED},
        {PT_CONTROL_AF, false, true, false, Verdict::MAYBE_NOT_SATISFIED},
        {PT_CONTROL_AF, false, false, false, Verdict::NOT_SATISFIED},
        {PT_SUP, false, false, false, Verdict::NOT_SATISFIED},
        {PT_PROBA_GE_BOX, true, true, false, Verdict::MAYBE_SATISFIED},
        {PT_LEADS_TO, true, false, false, Verdict::NOT_SATISFIED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checker::verdict(c.type, c.result, c.over, c.under), c.status)
            << c.type << " " << c.result << c.over << c.under;
    }
}

// Over every property type and outcome: an exact search concludes as its engine's reading
// says (a find confirms, unless the engine looks for a counterexample), and an approximation
// only weakens that conclusion to a maybe of the same sign. A find is in doubt when the search
// may hold states that do not exist, a miss when it may have missed states; a game is in doubt
// under either.
TEST_F(ModelCheckTest, ApproximationsOnlyWeakenVerdicts)
{
    for (int32_t value = 0; value < query::PROPERTY_TYPE_END; ++value) {
        const auto type = static_cast<PropertyType>(value);
        if (query::propertyFamily(type) == query::PropertyFamily::none) continue;
        const query::OutcomeReading reading = query::outcomeReading(type);
        for (const bool result : {false, true}) {
            const Verdict exact = checker::verdict(type, result, false, false);
            // The != flips the result for counterexample readings. Found with a counterexample
            // reading gives true != true, which is false, so the query is not satisfied; not found
            // gives true.
            const bool confirms = result != (reading == query::OutcomeReading::counterexample);
            EXPECT_EQ(exact, confirms ? Verdict::SATISFIED : Verdict::NOT_SATISFIED) << value << " " << result;
            const Verdict weakened = confirms ? Verdict::MAYBE_SATISFIED : Verdict::MAYBE_NOT_SATISFIED;
            for (const bool over : {false, true}) {
                for (const bool under : {false, true}) {
                    // With result true and over false the verdict stays exact even if under is
                    // set, unless it is a game: missed states cannot undo a find. With result
                    // false the roles swap.
                    const bool doubt = reading == query::OutcomeReading::game ? over || under : (result ? over : under);
                    EXPECT_EQ(checker::verdict(type, result, over, under), doubt ? weakened : exact)
                        << value << " result " << result << " over " << over << " under " << under;
                }
            }
        }
    }
}

TEST_F(ModelCheckTest, TestModeLines)
{
    loadFischer();
    options.testAlpha = 0.01;
    ModelChecker checker(doc, options);
    checker.load();
    struct Case
    {
        const char* query;
        Verdict expected;  // WAITING: no EXPECT comment
        const char* line;
    };
    // The third row expects a maybe and gets an exact satisfied, which passes. The fourth and
    // fifth run the same query against opposite expectations, so the violated query passes when a
    // violation is expected and fails otherwise.
    const Case cases[] = {
        {"E<> P(1).cs", Verdict::SATISFIED, " -- Test passed.\n"},
        {"A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j", Verdict::SATISFIED,
         " -- Test passed.\n"},
        {"A[] not deadlock", Verdict::MAYBE_SATISFIED, " -- Test passed.\n"},
        {"A[] not P(1).cs", Verdict::NOT_SATISFIED, " -- Test passed.\n"},
        {"A[] not P(1).cs", Verdict::SATISFIED, " -- Test failed: expected \"satisfied\", got \"unsatisfied\".\n"},
        {"E<> P(1).cs", Verdict::WAITING, " -- Test inconclusive: result is qualitative, but expectation is not.\n"},
    };
    for (const Case& c : cases) {
        auto query = job(c.query);
        if (c.expected != Verdict::WAITING) Query::Expectation::setResult(query->query, c.expected);
        ::testing::internal::CaptureStderr();
        checker.modelCheck(query);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.query;
    }

    auto maybe = job("E<> P(1).cs");
    Query::Expectation::setResult(maybe->query, Verdict::SATISFIED);
    // The status is set by hand and testExpectation is called directly, without a search. A maybe
    // does not meet an exact expectation, although an exact verdict met the expected maybe above.
    maybe->status = Verdict::MAYBE_SATISFIED;
    auto hypothesis = job("Pr[<=10](<> P(1).cs) >= 0.5");
    auto estimate = job("Pr[<=10](<> P(1).cs)");
    Query::Expectation::setResult(estimate->query, Verdict::SATISFIED);
    const std::pair<std::shared_ptr<TestJob>, const char*> direct[] = {
        {maybe, " -- Test failed: expected \"satisfied\", got \"maybe satisfied\".\n"},
        {hypothesis, " -- Test inconclusive: checks are not implemented.\n"},
        {estimate, " -- Test inconclusive: result is quantitative, but expectation is not.\n"},
    };
    for (const auto& [tested, line] : direct) {
        ::testing::internal::CaptureStderr();
        // True is returned for failed and inconclusive lines too, so the return value must not be
        // read as the test's outcome.
        EXPECT_TRUE(checker.testExpectation(*tested));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    }
}

// An estimate with a value expectation is judged by the binomial test of its satisfying runs
// out of its runs: 30 of 60 is as likely as it gets under 0.5 (p-value 1), and far out under
// 0.05 (p-value below 1e-20), whichever kind of estimate the query is.
TEST_F(ModelCheckTest, TestModeJudgesEstimatesByTheirRunCounts)
{
    loadFischer();
    options.testAlpha = 0.05;
    ModelChecker checker(doc, options);
    checker.load();
    for (const PropertyType type : {PT_PROBA_ESTIMATE_BOX, PT_PROBA_ESTIMATE_DIAMOND, PT_SIMULATE_PRED, PT_MITL}) {
        for (const double expected : {0.5, 0.05}) {
            auto estimate = job("Pr[<=10](<> P(1).cs)");
            // The query was parsed as a diamond estimate; overwriting its type is enough, because
            // testExpectation judges the job's fields and no search runs here.
            estimate->query.type = type;
            // Under 0.5 the mean number of satisfying runs out of 60 is 30, just what was counted.
            // Under 0.05 the mean is 3, so the p-value of 30 falls far below testAlpha and the
            // line reports a failure.
            estimate->query.expectation = Query::Expectation{expected};
            estimate->runCounts[0] = 30;  // satisfying runs
            estimate->runCounts[1] = 60;  // runs made
            estimate->estimate = ConfidenceInterval{0.37, 0.63, 0.5, 0.05};
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(checker.testExpectation(*estimate));
            const std::string line = ::testing::internal::GetCapturedStderr();
            if (expected == 0.5) {
                EXPECT_EQ(line, " -- Test passed.\n") << type;
            } else {
                EXPECT_EQ(line.rfind(" -- Test failed: expected 0.05, got [0.37", 0), 0U) << type << line;
            }
        }
    }
}

// The query run refuses symbolic checks of models that zones cannot represent, before any
// search, and fails a job whose search would both over- and under-approximate.
TEST_F(ModelCheckTest, RefusalsOfTheQueryRun)
{
    struct Case
    {
        const char* model;
        const char* query;
        int8_t exploration;
        int8_t extrapolation;
        const char* message;
    };
    // The second row has a double variable but no clock that starts at a fraction, and is
    // accepted. In the first the clock starts at 0.5, which no zone with whole-number bounds can
    // hold. In the third a clock guard stands on an edge with an urgent channel.
    const Case cases[] = {
        {"clock x = 0.5; process P() { state a; init a; } system P;", "E<> P.a", 0, 0,
         "$Property_cannot_be_checked_on_this_system"},
        {"clock x; double d = 1.5; process P() { state a; init a; trans a -> a { guard x >= 1; }; } system P;",
         "E<> P.a", 0, 0, nullptr},
        {R"(clock x; urgent chan uc;
process P() { state a; init a; trans a -> a { guard x >= 2; sync uc?; }; }
process Q() { state a; init a; trans a -> a { sync uc!; }; }
system P, Q;)",
         "E<> P.a", 0, 0, "$Clock_guards_are_not_allowed_on_urgent_edges"},
        // Randomized runs miss states; a location-based extrapolation of differences adds some.
        {DIFFERENCE_MODEL, "E<> P.b", 1, 3,
         "$Cannot_use_under-approximation_for_system_with_expressions_over_clock_differences_and_non-zero_"
         "assignments_to_clocks"},
    };
    for (const Case& c : cases) {
        QORL::Document model;
        ASSERT_TRUE(QORL::loadModelText(c.model, model, true)) << c.model;
        ASSERT_TRUE(model.errors.empty()) << model.errors.front().message;
        // Both options are written for each case, so the randomized last row cannot influence
        // another one through the fixture's options.
        options.exploration = static_cast<ExplorationMode>(c.exploration);
        options.extrapolation = static_cast<Extrapolation>(c.extrapolation);
        ModelChecker checker(model, options);
        checker.load();
        PropertyBuilder builder(model, nullptr);
        builder.parse(c.query);
        auto query = std::make_shared<TestJob>();
        query->query = builder.getQueries().back();
        if (c.message == nullptr) {
            checker.modelCheck(query);
            EXPECT_EQ(query->status, Verdict::SATISFIED) << c.model;
            continue;
        }
        try {
            checker.modelCheck(query);
            ADD_FAILURE() << c.model << ": accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Refused before the job runs; failed once it runs.
        EXPECT_EQ(query->status, c.exploration == 0 ? Verdict::WAITING : Verdict::RUNNING) << c.model;
    }
}

// A reset to a non-zero value on a model with differences over-approximates: what is found
// may not exist, so it is only a maybe and has no trace.
TEST_F(ModelCheckTest, AnApproximateSearchGivesMaybeWithoutTrace)
{
    loadText(approximatedModel);
    // A trace is asked for, so the null below comes from the approximation, not from the option.
    options.diagnosticTrace = DiagnosticTrace::SOME;
    ModelChecker checker(doc, options);
    checker.load();
    auto found = answer(checker, "E<> P.b");
    EXPECT_EQ(found->status, Verdict::MAYBE_SATISFIED);
    EXPECT_EQ(found->trace, nullptr);
    // A[] P.a is violated by the same state that E<> P.b finds, so the doubt about that state
    // turns this verdict into a maybe as well.
    auto violated = answer(checker, "A[] P.a");
    EXPECT_EQ(violated->status, Verdict::MAYBE_NOT_SATISFIED);
    EXPECT_EQ(violated->trace, nullptr);
}

// A checker whose last strategy is always the same object.
class StrategyKeepingChecker : public ModelChecker
{
public:
    using ModelChecker::ModelChecker;
    // modelCheck stores what getLastStrategy returns under the query's strategy name, so a fixed
    // object lets the test compare by pointer with getStrategies.
    std::shared_ptr<pipeline::StrategyInterface> getLastStrategy() override { return last; }
    std::shared_ptr<pipeline::StrategyInterface> last = std::make_shared<pipeline_testing::InertStrategy>();
};

TEST_F(ModelCheckTest, NamedStrategiesAreKeptOnlyForSatisfiedQueries)
{
    loadFischer();
    options.generateStrategy = StrategyGeneration::SOME;
    StrategyKeepingChecker checker(doc, options);
    checker.load();
    auto old = std::make_shared<pipeline_testing::InertStrategy>();
    struct Case
    {
        const char* query;
        bool kept;
    };
    for (const Case c : {Case{"E<> P(1).cs", true}, Case{"A[] not P(1).cs", false}}) {
        // Both names are written anew in each round because modelCheck replaces or removes the
        // entry under the query's name.
        checker.getStrategies()["S"] = old;
        checker.getStrategies()["other"] = old;
        auto query = job(c.query);
        query->query.strategyName = "S";
        checker.modelCheck(query);
        // An unsatisfied query removes the entry, and with it the older strategy that had the same
        // name.
        EXPECT_EQ(checker.getStrategies().count("S"), c.kept ? 1u : 0u) << c.query;
        if (c.kept) EXPECT_EQ(checker.getStrategies()["S"], checker.last);
        EXPECT_EQ(checker.getStrategies()["other"], old) << "other names stay";
        // The checker was built with SOME; a query that names a strategy leaves the setting at
        // WINNING_OF_ALL_STATES in the checker's options afterwards.
        EXPECT_EQ(checker.getOptions().generateStrategy, StrategyGeneration::WINNING_OF_ALL_STATES);
    }
}

}  // namespace
