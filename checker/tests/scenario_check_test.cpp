// Scenario queries through modelCheck: the observer is composed into a fresh load of the model
// and checked there, while the loaded model, its compiled system and later queries stay as they
// were, also when the composition fails.
#include "checker/model_checker.h"

#include "checker/tests/model_checker_fixture.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "modeldoc/kind.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using checker::ModelChecker;
using checker_testing::ModelCheckTest;
using checker_testing::parsedJob;
using checker_testing::TestJob;

std::string pingpong()
{
    std::ifstream in(tolmar_test::sourcePath("tests/models/pingpong.xml"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two processes of one template with a local function: the composition gives each its own
// copy of the template, whose function is parsed again. Only R1 sends c, only R2 sends d.
// Cond expects, after c, a condition on Q's clock y (reset by c) and then d.
constexpr const char* SHARED_TEMPLATE = R"(<nta><declaration>chan c, d;</declaration>
<template><name>R</name><parameter>int id</parameter>
<declaration>clock x; int[0,3] v; int next() { return (v + 1) % 4; }</declaration>
<location id="a"><name>a</name><label kind="invariant">x &lt;= 1</label></location>
<location id="b"><name>b</name><label kind="invariant">x &lt;= 1</label></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="guard">id == 1</label>
<label kind="synchronisation">c!</label><label kind="assignment">x = 0, v = next()</label></transition>
<transition><source ref="a"/><target ref="b"/><label kind="guard">id == 2</label>
<label kind="synchronisation">c?</label><label kind="assignment">x = 0, v = next()</label></transition>
<transition><source ref="b"/><target ref="a"/><label kind="guard">id == 1</label>
<label kind="synchronisation">d?</label><label kind="assignment">x = 0</label></transition>
<transition><source ref="b"/><target ref="a"/><label kind="guard">id == 2</label>
<label kind="synchronisation">d!</label><label kind="assignment">x = 0</label></transition>
</template>
<lsc><name>Talk</name><instance id="i"><name>R1</name></instance><instance id="j"><name>R2</name></instance>
<message><source ref="i"/><target ref="j"/><lsclocation>1</lsclocation><label kind="message">c</label></message>
<message><source ref="j"/><target ref="i"/><lsclocation>2</lsclocation><label kind="message">d</label></message></lsc>
<lsc><name>Back</name><instance id="bi"><name>R1</name></instance><instance id="bj"><name>R2</name></instance>
<message><source ref="bj"/><target ref="bi"/><lsclocation>1</lsclocation><label kind="message">c</label></message></lsc>
<system>R1 = R(1); R2 = R(2); system R1, R2;</system></nta>)";

// pingpong.xml with one more chart: c, then a hot condition on y anchored on Q, then d.
std::string withCondition(const std::string& condition)
{
    std::string xml = pingpong();
    const std::string chart =
        R"(<lsc><name>Cond</name><instance id="ci"><name>P</name></instance><instance id="cj"><name>Q</name></instance>
<message><source ref="ci"/><target ref="cj"/><lsclocation>1</lsclocation><label kind="message">c</label></message>
<message><source ref="cj"/><target ref="ci"/><lsclocation>3</lsclocation><label kind="message">d</label></message>
<condition><anchor instanceid="cj"/><lsclocation>2</lsclocation><temperature>hot</temperature>
<label kind="condition">)" +
        condition + "</label></condition></lsc>";
    return xml.insert(xml.find("<system>"), chart);
}

// A model loaded into a document of its own, with a checker whose scenario queries load the
// same text afresh.
struct LoadedModel
{
    std::unique_ptr<QORL::Document> document = std::make_unique<QORL::Document>();
    std::unique_ptr<ModelChecker> checker;  // refers to the document: declared after it
    size_t processes = 0;
    int loads = 0;

    LoadedModel(const std::string& xml, const Options& options)
    {
        QORL::loadXmlModelBuffer(xml.c_str(), *document, true, {});
        EXPECT_TRUE(document->errors.empty()) << document->errors.front().message;
        processes = document->processes.size();
        checker = std::make_unique<ModelChecker>(*document, options);
        checker->setModelLoader([xml, this] {
            ++loads;
            auto copy = std::make_unique<QORL::Document>();
            QORL::loadXmlModelBuffer(xml.c_str(), *copy, true, {});
            return copy;
        });
        checker->load();
    }
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    std::shared_ptr<TestJob> answer(const char* text)
    {
        auto query = parsedJob(*document, text);
        checker->modelCheck(query);
        return query;
    }

    // What a composition would have changed in the loaded document and its system.
    void expectUntouched() const
    {
        EXPECT_EQ(document->processes.size(), processes);
        EXPECT_EQ(document->observerName, "");
        QORL::symbol_t symbol;
        EXPECT_FALSE(document->globals.frame.resolve("obsTA", symbol));
        EXPECT_TRUE(document->errors.empty());
        EXPECT_EQ(checker->getSystem()->layout().processes.size(), processes);
        EXPECT_EQ(checker->compilations(), 1);
    }
};

class ScenarioCheckTest : public ModelCheckTest
{
protected:
    std::unique_ptr<LoadedModel> load(const std::string& xml) { return std::make_unique<LoadedModel>(xml, options); }
};

struct Verdict
{
    const char* query;
    ::Verdict status;
};

TEST_F(ScenarioCheckTest, VerdictsAreTheSameAskedAloneOrInASequence)
{
    const std::vector<Verdict> verdicts = {
        {"sat: Ping", ::Verdict::SATISFIED},
        // The first c takes the observer to "Err", where the model deadlocks.
        {"sat: Pong", ::Verdict::NOT_SATISFIED},
        {"A[] not deadlock", ::Verdict::SATISFIED},
        {"sat: PingPre", ::Verdict::SATISFIED},
        {"sat: PingTwice", ::Verdict::SATISFIED},
        {"sat: Ping", ::Verdict::SATISFIED},
    };
    const std::string xml = pingpong();
    const auto sequence = load(xml);
    for (const Verdict& expected : verdicts) {
        SCOPED_TRACE(expected.query);
        EXPECT_EQ(load(xml)->answer(expected.query)->status, expected.status);
        EXPECT_EQ(sequence->answer(expected.query)->status, expected.status);
        sequence->expectUntouched();
    }
}

// The additions are typed before they are compiled: clock conditions become clock guards, and
// the copied templates' functions are checked again.
TEST_F(ScenarioCheckTest, ComposedModelsAreTypedAndChecked)
{
    struct Case
    {
        std::string xml;
        std::vector<Verdict> verdicts;
    };
    const Case cases[] = {
        // R2 never sends c: the observer of Back ignores every c and never completes.
        {SHARED_TEMPLATE, {{"sat: Talk", ::Verdict::SATISFIED}, {"sat: Back", ::Verdict::NOT_SATISFIED}}},
        {withCondition("y &lt;= 1"), {{"sat: Cond", ::Verdict::SATISFIED}}},
        {withCondition("y - x &lt;= 1"), {{"sat: Cond", ::Verdict::SATISFIED}}},
        // Right after c, y is 0.
        {withCondition("y &gt; 1"), {{"sat: Cond", ::Verdict::NOT_SATISFIED}}},
        // A clock equality fails below or above its value: two guards, as "!=" is none.
        {withCondition("y == 0"), {{"sat: Cond", ::Verdict::SATISFIED}}},
        {withCondition("y == 1"), {{"sat: Cond", ::Verdict::NOT_SATISFIED}}},
    };
    for (const Case& test : cases) {
        const auto model = load(test.xml);
        for (const Verdict& expected : test.verdicts) {
            SCOPED_TRACE(expected.query);
            EXPECT_EQ(model->answer(expected.query)->status, expected.status);
        }
        model->expectUntouched();
    }
}

TEST_F(ScenarioCheckTest, AFailedCompositionIsTheQuerysErrorAndLeavesTheModelAsItWas)
{
    struct Case
    {
        std::string xml;
        const char* query;
        const char* error;
    };
    const Case cases[] = {
        {pingpong(), "sat: Ghost", "$No_such_TA_process: Z"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.query);
        const auto model = load(test.xml);
        try {
            model->answer(test.query);
            ADD_FAILURE() << "composed";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), test.error);
        }
        model->expectUntouched();
        EXPECT_EQ(model->answer("sat: Ping")->status, ::Verdict::SATISFIED);
        EXPECT_EQ(model->loads, 2) << "each scenario query composes into a load of its own";
    }
}

TEST_F(ScenarioCheckTest, TheJobKeepsItsFormulaAndNothingOfTheComposedModel)
{
    options.diagnosticTrace = DiagnosticTrace::SOME;
    const auto model = load(pingpong());
    const std::shared_ptr<TestJob> pong = model->answer("sat: Pong");
    EXPECT_EQ(pong->status, ::Verdict::NOT_SATISFIED);
    EXPECT_EQ(pong->query.formula.getKind(), QORL::SCENARIO);
    EXPECT_EQ(pong->query.formula.toString(), "sat: Pong");
    EXPECT_EQ(pong->compiledCount(), 0u);
    EXPECT_EQ(pong->trace, nullptr);
    EXPECT_EQ(pong->loopTrace, nullptr);
    // The search context is the loaded model's again, as its preparation left it.
    EXPECT_EQ(model->checker->getFilterConfiguration().searchContext().system, model->checker->getSystem().get());

    // Shortest traces: the system's depth counter, and the states' cost function, which is
    // process-wide.
    options.diagnosticTrace = DiagnosticTrace::OPTIMAL;
    options.optimalityCriterion = OptimalityCriterion::SHORTEST;
    const auto shortest = load(pingpong());
    EXPECT_EQ(shortest->answer("E<> P.p1")->status, ::Verdict::SATISFIED);
    const System& system = *shortest->checker->getSystem();
    const std::shared_ptr<Variable> depth = system.depthCounter();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth, system.getVariable("#depth"));
    EXPECT_EQ(shortest->answer("sat: Ping")->status, ::Verdict::SATISFIED);
    const pipeline::SearchContext& context = shortest->checker->getFilterConfiguration().searchContext();
    EXPECT_EQ(context.system, &system);
    EXPECT_EQ(system.depthCounter(), depth);
    EXPECT_EQ(SymbolicState::getCostFunction(), &checker::depthCost);
}

// A scenario query between two ordinary ones on a model that keeps shortest traces: once the
// nested checker is gone, what this checker prepared is the process-wide state again, and the
// query after it finds the trace that a checker that never composed finds.
TEST_F(ScenarioCheckTest, AQueryAfterAScenarioRunsInTheLoadedModelsContext)
{
    options.diagnosticTrace = DiagnosticTrace::OPTIMAL;
    options.optimalityCriterion = OptimalityCriterion::SHORTEST;
    const char* const reach = "E<> P.p1";
    int32_t alone = 0;
    {
        const std::shared_ptr<TestJob> job = load(pingpong())->answer(reach);
        ASSERT_EQ(job->status, ::Verdict::SATISFIED);
        ASSERT_NE(job->trace, nullptr);
        alone = job->trace->size();
    }
    const auto model = load(pingpong());
    EXPECT_EQ(model->answer(reach)->trace->size(), alone);
    EXPECT_EQ(model->answer("sat: PingTwice")->status, ::Verdict::SATISFIED);

    const pipeline::SearchContext& context = model->checker->getFilterConfiguration().searchContext();
    EXPECT_EQ(context.system, model->checker->getSystem().get());
    ASSERT_NE(context.system->depthCounter(), nullptr);
    EXPECT_EQ(context.system->depthCounter(), context.system->getVariable("#depth"));
    EXPECT_EQ(context.system->distanceVariable(), nullptr);
    EXPECT_EQ(SymbolicState::getCostFunction(), &checker::depthCost);
    EXPECT_EQ(context.options.optimalityCriterion, OptimalityCriterion::SHORTEST);
    EXPECT_EQ(context.options.diagnosticTrace, DiagnosticTrace::OPTIMAL);

    const std::shared_ptr<TestJob> after = model->answer(reach);
    EXPECT_EQ(after->status, ::Verdict::SATISFIED);
    ASSERT_NE(after->trace, nullptr);
    EXPECT_EQ(after->trace->size(), alone);
    model->expectUntouched();
}

TEST_F(ScenarioCheckTest, AStopReachesTheSearchOfTheComposedModel)
{
    const auto model = load(pingpong());
    const std::shared_ptr<TestJob> whole = model->answer("sat: PingTwice");
    ASSERT_GT(whole->steps, 2u);

    auto stopped = parsedJob(*model->document, "sat: PingTwice");
    stopped->onProgress = [&] { model->checker->stop("Stopped"); };
    model->checker->modelCheck(stopped);
    EXPECT_LT(stopped->steps, whole->steps);
}

TEST_F(ScenarioCheckTest, WithoutAModelToComposeIntoAScenarioIsABug)
{
    loadModelFile("tests/models/pingpong.xml", doc);
    ModelChecker checker(doc, options);
    checker.load();
    EXPECT_THROW(answer(checker, "sat: Ping"), Bug);
    EXPECT_EQ(answer(checker, "A[] not deadlock")->status, ::Verdict::SATISFIED);
}

}  // namespace
