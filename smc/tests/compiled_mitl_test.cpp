// Quantified MITL formulas compiled from query texts over a model with a dynamic template:
// an exists or forall of the query expands over the first live instance only, and reads as
// decided when the template has no live instance.
#include "compiler/tests/compiler_fixture.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/mitl_expressions.h"
#include "model/system.h"
#include "modeldoc/template.h"
#include "parser/parser.h"
#include "smc/mitl_visitors.h"
#include "typecheck/tests/query_fixture.h"
#include "typecheck/type_checker.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Compiles an exists and a forall over the dynamic template T from query text, then rewrites each
// with the Alterator against a concrete state and inspects the formula that comes back. SetUp
// builds the system, both formulas and an initial state in which no test has spawned a T yet. A
// test that needs live instances calls spawnT before alter, because alter reads the instances from
// that shared state.
class CompiledMitlTest : public compiler_testing::CompilerTest
{
protected:
    void SetUp() override
    {
        loadModel("dynamic T(int a);\n"
                  "process T(int a) { int v; state s; init s; }\n"
                  "process P() { state l; init l; }\n"
                  "system P;");
        system = compileTwice();
        dynamicT = doc.findDynamicTemplate("T");
        // A fatal failure here keeps the test body from running, so spawnT never dereferences a
        // null template.
        ASSERT_NE(dynamicT, nullptr);
        // The first instance makes its until pending, the second would satisfy it at once.
        exists = compile("Pr exists (i : T) ((i.a == 1 U[0,5] i.a == 2))");
        forall = compile("Pr forall (i : T) ((i.a == 1 U[0,5] i.a == 2))");
        state = ConcreteState::createInitial(*system);
    }

    // Parses, type-checks and compiles one query, returning the formula of its only property. It
    // throws on any other property count because ASSERT macros cannot return from a non-void
    // function, and front() on an empty list would be undefined.
    std::shared_ptr<MitlExpr> compile(const std::string& text)
    {
        typecheck_test::TestQueryBuilder builder(doc);
        EXPECT_EQ(QORL::parseQueryText(text.c_str(), &builder, ""), 0) << text;
        if (builder.properties.size() != 1) {
            throw std::runtime_error("not one query: " + text);
        }
        QORL::TypeChecker checker(doc, false);
        checker.checkProperty(builder.properties.front());
        EXPECT_TRUE(doc.errors.empty()) << text << ": " << (doc.errors.empty() ? "" : doc.errors.front().message);
        return compiler->compileMitl(builder.properties.front()[0]);
    }

    // Adds a live T whose parameter a has the given value, which the formulas read as i.a. The
    // context wraps the fixture's own state, so the instance is there for later alter calls.
    void spawnT(int32_t a)
    {
        ConcreteEvalContext context(state.get());
        compiler->spawn(dynamicT->dynamicIndex, {a}, context, QORL::position_t{});
    }

    std::shared_ptr<System> system;
    QORL::template_t* dynamicT = nullptr;
    std::shared_ptr<MitlExpr> exists;
    std::shared_ptr<MitlExpr> forall;
    std::unique_ptr<ConcreteState> state;
    Alterator alterator;
};

TEST_F(CompiledMitlTest, QuantifierTakesOnlyTheFirstLiveInstance)
{
    spawnT(1);
    spawnT(2);
    const auto firstDynamic = static_cast<int32_t>(system->layout().processes.size());
    // The second instance must be live too, or a single expanded process would prove nothing about
    // the choice between them.
    ASSERT_NE(state->getLocation(static_cast<uint32_t>(firstDynamic) + 1), nullptr);

    for (const std::shared_ptr<MitlExpr>& formula : {exists, forall}) {
        SCOPED_TRACE(formula == exists ? "exists" : "forall");
        const std::shared_ptr<MitlExpr> result = alterator.alter(*formula, *state, 1);
        auto* expanded = dynamic_cast<MitlQuantifier*>(result.get());
        ASSERT_NE(expanded, nullptr);
        EXPECT_NE(result, formula);
        EXPECT_TRUE(expanded->expanded);
        EXPECT_EQ(expanded->processes, (std::vector<int32_t>{firstDynamic}));
        auto* until = dynamic_cast<MitlUntil*>(expanded->instances.at(0).get());
        ASSERT_NE(until, nullptr);
        // With a = 1 the left side holds and the right does not, so the until stays pending and
        // its upper bound drops by the step of 1: 5 - 1 = 4.
        EXPECT_EQ(until->upper, 4);
        // The query's node stays unexpanded for the next run.
        EXPECT_FALSE(static_cast<MitlQuantifier&>(*formula).expanded);
    }
}

TEST_F(CompiledMitlTest, NoLiveInstanceDecidesTheQuantifier)
{
    // Nothing was spawned, so the usual empty-domain values apply: exists is false and forall is
    // true.
    EXPECT_TRUE(alterator.alter(*exists, *state, 1)->isFalse());
    EXPECT_TRUE(alterator.alter(*forall, *state, 1)->isTrue());
}

}  // namespace
