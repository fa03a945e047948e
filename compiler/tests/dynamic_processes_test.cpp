// Spawning instances of dynamic templates on a concrete state, directly and through the
// spawn instruction of compiled code: compiling, reusing inactive instances, initial values
// and arguments, member expressions compiled per instance, and the Compiler's state after a
// spawn, also after one whose compilation failed.
#include "compiler_fixture.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/template.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using compiler_testing::CompilerTest;

class DynamicProcessTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        loadModel("dynamic T(int a, int b);\n"
                  "process T(int a, int b) {\n"
                  "  int x = 7; clock c = 2.75; double d = 1.5; const double k = 0.5; meta double m = 3.5;\n"
                  "  double half(double v) { double h = v / 2; return h; }\n"
                  "  state s; init s; }\n"
                  "dynamic R(const int a);\n"
                  "process R(const int a) { int[0,5] y = a; state s; init s; }\n"
                  "dynamic W();\n"
                  "process W() { clock far = 3000000000.5; state s; init s; }\n"
                  "dynamic U();\n"
                  "process U() { int t; state s; init s; trans s -> s { assign t = sum (q : T) (q.x + q.b); }; }\n"
                  "process P() { state l; init l; }\n"
                  "system P;");
        system = compileTwice();
        dynamicT = doc.findDynamicTemplate("T");
        ASSERT_NE(dynamicT, nullptr);
    }

    // The state and its context; made after every formula is compiled, since formulas add
    // static variables.
    void makeState()
    {
        state = ConcreteState::createInitial(*system);
        context = std::make_unique<ConcreteEvalContext>(state.get());
    }

    void spawnT(std::vector<int32_t> arguments)
    {
        compiler->spawn(dynamicT->dynamicIndex, arguments, *context, QORL::position_t{});
    }

    Variable& dynamicVariable(const std::string& name) const
    {
        for (const std::shared_ptr<Variable>& v : system->dynamicParts().variables) {
            if (v->getName() == name) {
                return *v;
            }
        }
        throw std::logic_error("no dynamic variable " + name);
    }

    int32_t value(const std::string& name) { return dynamicVariable(name).getValue(*context); }
    double doubleValue(const std::string& name) { return dynamicVariable(name).getDoubleValue(*context, nullptr); }

    std::vector<std::string> dynamicProcessNames() const
    {
        std::vector<std::string> names;
        for (const std::shared_ptr<Process>& p : system->dynamicParts().processes) {
            names.push_back(p->name);
        }
        return names;
    }

    bool active(const Process& p) const { return state->getLocation(static_cast<uint32_t>(p.number)) != nullptr; }

    // What a spawn must leave behind, whether it succeeded or not.
    void expectCompilerAtRest() const
    {
        EXPECT_EQ(compiler->scope, compiler->rootSymbol);
        EXPECT_FALSE(compiler->dynamicMode);
        EXPECT_EQ(compiler->currentProcess, nullptr);
    }

    std::shared_ptr<System> system;
    QORL::template_t* dynamicT = nullptr;
    std::unique_ptr<ConcreteState> state;
    std::unique_ptr<ConcreteEvalContext> context;
};

TEST_F(DynamicProcessTest, SpawnCompilesOnceAndReusesInactiveInstances)
{
    makeState();
    spawnT({3, -1});
    ASSERT_EQ(dynamicProcessNames(), std::vector<std::string>{"T(3,-1)"});
    const Process& first = *system->dynamicParts().processes.front();
    EXPECT_EQ(first.priority, -1);
    EXPECT_EQ(first.templateKey, dynamicT->dynamicIndex);
    EXPECT_EQ(state->getLocation(static_cast<uint32_t>(first.number)), first.initialLocation);
    EXPECT_EQ(value("T(3,-1).a"), 3);
    EXPECT_EQ(value("T(3,-1).b"), -1);
    EXPECT_EQ(value("T(3,-1).x"), 7);
    EXPECT_EQ(doubleValue("T(3,-1).c"), 2.0);
    EXPECT_EQ(doubleValue("T(3,-1).d"), 1.5);
    // Constant doubles and the function's double frame slots take their initial values too.
    EXPECT_EQ(doubleValue("T(3,-1).m"), 3.5);
    expectCompilerAtRest();

    // While the first is active a second instance is compiled.
    spawnT({4, 5});
    EXPECT_EQ(dynamicProcessNames(), (std::vector<std::string>{"T(3,-1)", "T(4,5)"}));
    EXPECT_EQ(value("T(4,5).a"), 4);
    EXPECT_TRUE(active(first));

    // The first one ends; the next spawn takes it again with fresh values and compiles nothing.
    ASSERT_TRUE(dynamicVariable("T(3,-1).x").setValue(*context, 100));
    ASSERT_TRUE(dynamicVariable("T(3,-1).d").setDoubleValue(*context, nullptr, -8.25));
    ASSERT_TRUE(dynamicVariable("T(3,-1).m").setDoubleValue(*context, nullptr, 9.0));
    state->getClockValues().first[static_cast<ClockVariable&>(dynamicVariable("T(3,-1).c")).number] = 40.5;
    state->deactivateProcess(static_cast<uint32_t>(first.number));
    EXPECT_FALSE(active(first));
    const size_t variables = system->dynamicParts().variables.size();
    const size_t code = compiler->program->code.size();
    spawnT({9, 10});
    EXPECT_EQ(system->dynamicParts().processes.size(), 2U);
    EXPECT_EQ(system->dynamicParts().variables.size(), variables);
    EXPECT_EQ(compiler->program->code.size(), code);
    EXPECT_TRUE(active(first));
    // The name stays that of the spawn that compiled it.
    EXPECT_EQ(first.name, "T(3,-1)");
    EXPECT_EQ(value("T(3,-1).a"), 9);
    EXPECT_EQ(value("T(3,-1).b"), 10);
    EXPECT_EQ(value("T(3,-1).x"), 7);
    EXPECT_EQ(doubleValue("T(3,-1).c"), 2.0);
    EXPECT_EQ(doubleValue("T(3,-1).d"), 1.5);
    EXPECT_EQ(doubleValue("T(3,-1).m"), 3.5);
    // The other instance kept its values.
    EXPECT_EQ(value("T(4,5).a"), 4);
    expectCompilerAtRest();
}

TEST_F(DynamicProcessTest, FailedCompilationLeavesTheCompilerAtRest)
{
    makeState();
    QORL::template_t* dynamicR = doc.findDynamicTemplate("R");
    ASSERT_NE(dynamicR, nullptr);
    // y's initialiser, the argument, lies outside y's range.
    try {
        compiler->spawn(dynamicR->dynamicIndex, {9}, *context, QORL::position_t{});
        FAIL() << "an out-of-range initial value was accepted";
    } catch (const CompileError& error) {
        EXPECT_EQ(std::string(error.what()), "$Initial_value_out_of_range");
    }
    expectCompilerAtRest();
    // The half-compiled instance is not kept for reuse.
    EXPECT_TRUE(system->dynamicParts().processes.empty());

    // The Compiler goes on: later spawns compile and activate their instances.
    compiler->spawn(dynamicR->dynamicIndex, {2}, *context, QORL::position_t{});
    ASSERT_EQ(dynamicProcessNames(), std::vector<std::string>{"R(2)"});
    EXPECT_TRUE(active(*system->dynamicParts().processes.front()));
    EXPECT_EQ(value("R(2).y"), 2);
    spawnT({1, 2});
    EXPECT_EQ(value("T(1,2).a"), 1);
    expectCompilerAtRest();
}

TEST_F(DynamicProcessTest, ClockStartBeyondTheIntRangeIsRefused)
{
    makeState();
    QORL::template_t* dynamicW = doc.findDynamicTemplate("W");
    ASSERT_NE(dynamicW, nullptr);
    const QORL::position_t at{3, 9};
    try {
        compiler->spawn(dynamicW->dynamicIndex, {}, *context, at);
        FAIL() << "a clock start beyond the int32 range was truncated";
    } catch (const CompileError& error) {
        EXPECT_EQ(std::string(error.what()), "$Initial_value_out_of_range");
        EXPECT_EQ(error.getPosition(), at);
    }
    ASSERT_EQ(system->dynamicParts().processes.size(), 1U);
    EXPECT_FALSE(active(*system->dynamicParts().processes.front()));
    expectCompilerAtRest();
}

TEST_F(DynamicProcessTest, WithoutConcreteStateSpawnIsRefused)
{
    EXPECT_THROW(compiler->spawn(dynamicT->dynamicIndex, {1, 2}, globalEvaluationContext, QORL::position_t{}),
                 CannotEvaluateExpression);
    EXPECT_TRUE(system->dynamicParts().processes.empty());
}

// Through compiled code: the spawn instruction calls the compiler during the run. U's edge
// reads members of T's instances, so compiling U grows T's list of member expressions; an
// instance of T compiled before that gets the missing ones at its next spawn.
TEST_F(DynamicProcessTest, SpawnInstructionThroughTheCompiler)
{
    const QORL::expression_t spawnText = parse("spawn T(3, -1)");
    const std::shared_ptr<Expression> spawnFirst = compiler->compileExpression(spawnText);
    const std::shared_ptr<Expression> spawnSecond = compiler->compileExpression(parse("spawn T(4, 6)"));
    const std::shared_ptr<Expression> spawnU = compiler->compileExpression(parse("spawn U()"));
    const std::shared_ptr<Expression> count = compiler->compileExpression(QORL::expression_t::createNary(
        QORL::NUMOF, {spawnText[0]}, QORL::position_t{}, QORL::type_t::createPrimitive(QORL::INT)));
    const std::shared_ptr<Expression> sumA = compiler->compileExpression(parse("sum (p : T) p.a"));
    ASSERT_EQ(dynamicT->instanceExpressions.size(), 1U);
    makeState();

    EXPECT_EQ(spawnFirst->evaluate(*context), 0);
    ASSERT_EQ(system->dynamicParts().processes.size(), 1U);
    const Process& first = *system->dynamicParts().processes.front();
    EXPECT_EQ(first.templateExpressions.size(), 1U);
    EXPECT_EQ(count->evaluate(*context), 1);
    EXPECT_EQ(sumA->evaluate(*context), 3);

    EXPECT_EQ(spawnU->evaluate(*context), 0);
    ASSERT_EQ(dynamicT->instanceExpressions.size(), 3U);
    EXPECT_EQ(first.templateExpressions.size(), 1U);

    EXPECT_EQ(spawnSecond->evaluate(*context), 0);
    ASSERT_EQ(dynamicProcessNames(), (std::vector<std::string>{"T(3,-1)", "U", "T(4,6)"}));
    EXPECT_EQ(system->dynamicParts().processes.back()->templateExpressions.size(), 3U);
    EXPECT_EQ(count->evaluate(*context), 2);
    EXPECT_EQ(sumA->evaluate(*context), 7);

    state->deactivateProcess(static_cast<uint32_t>(first.number));
    EXPECT_EQ(count->evaluate(*context), 1);
    EXPECT_EQ(spawnFirst->evaluate(*context), 0);
    EXPECT_EQ(system->dynamicParts().processes.size(), 3U);
    // Numbered as in the template's list, each compiled in the instance's own scope: the
    // accesses q.x and q.b leave the addresses of the instance's x and b.
    ASSERT_EQ(first.templateExpressions.size(), 3U);
    EXPECT_EQ(first.templateExpressions[1]->evaluate(*context), dynamicVariable("T(3,-1).x").index);
    EXPECT_EQ(first.templateExpressions[2]->evaluate(*context), dynamicVariable("T(3,-1).b").index);
    EXPECT_EQ(system->dynamicParts().processes.back()->templateExpressions[2]->evaluate(*context),
              dynamicVariable("T(4,6).b").index);
    expectCompilerAtRest();
}

}  // namespace
