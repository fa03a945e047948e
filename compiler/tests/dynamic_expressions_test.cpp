// Expressions over dynamic templates: spawn, exit and numof, the loops of the quantifiers
// over live instances with their hidden variables, member access through the template's
// instance expressions, foreach and dynamic sums as formula objects, and the bindings of the
// bound names.
#include "compiler_fixture.h"

#include "model/clock_value_expressions.h"
#include "model/exceptions.h"
#include "model/iteration_expressions.h"
#include "model/variable.h"
#include "modeldoc/template.h"

namespace {

using compiler_testing::CompilerTest;
using V = std::vector<int32_t>;

// Compiles expressions over the dynamic templates U and T and checks the byte code or expression
// objects they become. SetUp loads the templates and looks up T, whose dynamicIndex appears in the
// expected code. A test notes the program's label or the number of variables, compiles an
// expression, and then looks at what was added since. Expressions come from parse or are put
// together by hand from the operands of a parsed one. After a compilation, successful or not,
// templateBindings must be empty again.
class DynamicExpressionTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        load("int g; dynamic U(); process U() { state s; init s; }\n"
             "dynamic T(int w); process T(int w) { int v; double r; state s; init s; }");
        // The template belongs to doc, so the pointer is good only as long as that document is. A
        // failed assertion in SetUp keeps the test body from running with a null pointer.
        dynamicT = doc.findDynamicTemplate("T");
        ASSERT_NE(dynamicT, nullptr);
    }

    // Builds a node directly, past the parser and the type checker, so kind, operands and type can
    // be combined freely, including combinations that the compiler must refuse. The position is a
    // default one.
    QORL::expression_t hand(QORL::kind_t kind, std::vector<QORL::expression_t> operands, QORL::kind_t type)
    {
        return QORL::expression_t::createNary(kind, std::move(operands), QORL::position_t{},
                                              QORL::type_t::createPrimitive(type));
    }

    QORL::template_t* dynamicT = nullptr;
};

TEST_F(DynamicExpressionTest, SpawnExitAndNumOf)
{
    // label gives the address at which the next code will be placed, so it has to be taken before
    // emitting.
    int32_t start = program().label();
    const QORL::expression_t spawn = parse("spawn T(g + 1)");
    compiler->emitExpression(spawn);
    V code = codeFrom(start);
    // Guards the end() - 3 below, which would run out of the vector if less code had been emitted.
    ASSERT_GE(code.size(), 3U);
    // The code for the argument g + 1 comes first and is left open here; the template's index is
    // pushed last, directly before spawn.
    EXPECT_EQ((V{code.end() - 3, code.end()}), (V{op(Opcode::push), dynamicT->dynamicIndex, op(Opcode::spawn)}));

    start = program().label();
    // spawn[0] is the operand that names the template, reused here. With no arguments to evaluate,
    // the whole code is known and is compared completely.
    compiler->emitExpression(hand(QORL::NUMOF, {spawn[0]}, QORL::INT));
    EXPECT_EQ(codeFrom(start), (V{op(Opcode::push), dynamicT->dynamicIndex, op(Opcode::NumOf)}));

    // exit ends the running instance, so it has no meaning in static code; compiling it there is
    // an internal error, not a fault of the model.
    const QORL::expression_t exit = hand(QORL::EXIT, {}, QORL::INT);
    try {
        compiler->compileStateExpression(exit, false);
        FAIL() << "exit compiled outside a dynamic instance";
    } catch (const Bug& error) {
        EXPECT_EQ(std::string(error.what()), "Attempt to exit statically instantiated component");
    }
}

TEST_F(DynamicExpressionTest, QuantifiersMakeStaticHiddenVariablesAndNumberMemberAccesses)
{
    System& system = *compiler->system;
    // The hidden variables are appended to the list, so this count is the index of the first one.
    const size_t variables = system.layout().variables.size();
    const QORL::expression_t all = parse("forall (p : T) (p.v > 0)");
    compiler->compileFormula(all, nullptr);
    ASSERT_EQ(system.layout().variables.size(), variables + 2);
    // Made outside a spawned instance: static, so later static variables cannot shift them.
    EXPECT_TRUE(system.dynamicParts().variables.empty());
    EXPECT_EQ(system.layout().variables[variables]->getName(), "FORALL");
    EXPECT_EQ(system.layout().variables[variables + 1]->getName(), "FORALLCOUNTER");
    EXPECT_EQ(system.layout().variables[variables]->getInitial(), -1);
    // Each access to a member through a bound name adds an entry to the template's list; p.v is
    // the first.
    ASSERT_EQ(dynamicT->instanceExpressions.size(), 1U);
    EXPECT_TRUE(compiler->templateBindings.empty());

    // The sum's loop variable starts at 1; a second access gets the next number.
    compiler->compileFormula(parse("sum (q : T) (q.v + q.v) == 2"), nullptr);
    ASSERT_EQ(system.layout().variables.size(), variables + 4);
    EXPECT_EQ(system.layout().variables[variables + 2]->getName(), "SUM");
    EXPECT_EQ(system.layout().variables[variables + 2]->getInitial(), 1);
    // The two q.v in the sum are counted separately although they read the same member: 1 + 2
    // gives 3.
    EXPECT_EQ(dynamicT->instanceExpressions.size(), 3U);
}

TEST_F(DynamicExpressionTest, TheExistsLoopRunsUntilABodyHolds)
{
    // Must be read before emitting: the loop variable takes this index and its counter the next.
    const size_t variables = compiler->system->layout().variables.size();
    const int32_t start = program().label();
    compiler->emitExpression(parse("exists (p : T) (p.v > 0)"));
    const auto loop = static_cast<int32_t>(variables);
    const int32_t counter = loop + 1;
    const int32_t t = dynamicT->dynamicIndex;
    // counter := -1; jmp HEAD; TRUE: push 1; jmp END; FALSE: push 0; jmp END; HEAD ...
    const int32_t whenTrue = start + 8;
    // Each of the two result blocks is four words long: a push and a jump with their operands.
    // With start at 100, TRUE is at 108, FALSE at 112 and the head at 116.
    const int32_t whenFalse = whenTrue + 4;
    const int32_t head = whenFalse + 4;
    // The counter starts at -1 because the head increments it before use, making the first
    // position 0. The two zeros in the jumps stand in for END, which is known only once the whole
    // code has been emitted.
    const V prologue{op(Opcode::push), counter, op(Opcode::push), -1, op(Opcode::store), op(Opcode::pop),
                     op(Opcode::jmp),  head,    op(Opcode::push), 1,  op(Opcode::jmp),   0,
                     op(Opcode::push), 0,       op(Opcode::jmp),  0};
    // Steps the counter, fetches the instance at that position, stores it in the loop variable and
    // reads it back. An index of -1 ends the loop: eq gives 1, not_ turns it into 0 and jmpz goes
    // to FALSE. So with no live instance, exists is false without its body being run.
    const V headCode{op(Opcode::push),
                     counter,
                     op(Opcode::push),
                     1,
                     op(Opcode::increment),
                     op(Opcode::load),
                     op(Opcode::push),
                     t,
                     op(Opcode::DynProcessIndex),
                     op(Opcode::push),
                     loop,
                     op(Opcode::swap),
                     op(Opcode::store),
                     op(Opcode::load),
                     op(Opcode::push),
                     -1,
                     op(Opcode::eq),
                     op(Opcode::not_),
                     op(Opcode::jmpz),
                     whenFalse};
    // The 0 is the number of this member access, the first one made for T; the loop variable
    // supplies the instance in which DynamicEval resolves it, and load reads the value.
    const V member{op(Opcode::push), 0, op(Opcode::push), loop, op(Opcode::load), op(Opcode::DynamicEval),
                   op(Opcode::load)};
    V code = codeFrom(start);
    const int32_t end = start + static_cast<int32_t>(code.size());
    // Protects the fixed indices and slices below from reading past the end.
    ASSERT_GT(code.size(), prologue.size() + headCode.size() + member.size());
    // Both jumps to END point past the loop.
    EXPECT_EQ(code[11], end);
    EXPECT_EQ(code[15], end);
    // Once checked, the END targets are cleared so that the first 16 words can be compared with
    // the prologue as a whole.
    code[11] = 0;
    code[15] = 0;
    EXPECT_EQ((V{code.begin(), code.begin() + 16}), prologue);
    EXPECT_EQ((V{code.begin() + 16, code.begin() + 36}), headCode);
    EXPECT_EQ((V{code.begin() + 36, code.begin() + 43}), member);
    // ... the body's comparison; not; jmpz TRUE; jmp HEAD.
    EXPECT_EQ((V{code.end() - 5, code.end()}),
              (V{op(Opcode::not_), op(Opcode::jmpz), whenTrue, op(Opcode::jmp), head}));
}

TEST_F(DynamicExpressionTest, ForeachAndDynamicSumAreIterationObjects)
{
    const QORL::expression_t shape = parse("forall (p : T) (p.v > 0)");
    // The operands of a dynamic quantifier are the bound name, the template and the body. They are
    // taken from a parsed forall and placed under another kind.
    const QORL::expression_t foreach = hand(QORL::FOREACH_DYNAMIC, {shape[0], shape[1], shape[2]}, QORL::INT);
    const std::shared_ptr<Expression> compiled = compiler->compileStateExpression(foreach, false);
    auto* iteration = dynamic_cast<ForeachExpr*>(compiled.get());
    ASSERT_NE(iteration, nullptr);
    EXPECT_EQ(iteration->templateIndex, dynamicT->dynamicIndex);
    EXPECT_EQ(iteration->variable->getName(), "FOREACH");
    // Before the first step no instance is selected.
    EXPECT_EQ(iteration->current, -1);
    // The body p.v > 0 is no clock expression; it is wrapped in a ValueClockExpr to serve as the
    // body of the iteration.
    EXPECT_NE(dynamic_cast<ValueClockExpr*>(iteration->body.get()), nullptr);
    EXPECT_TRUE(compiler->templateBindings.empty());

    const QORL::expression_t sum = hand(QORL::SUM_DYNAMIC, {shape[0], shape[1], shape[2]}, QORL::INT);
    const std::shared_ptr<Expression> total = compiler->compileStateExpression(sum, false);
    auto* dynamicSum = dynamic_cast<DynamicSumExpression*>(total.get());
    ASSERT_NE(dynamicSum, nullptr);
    EXPECT_EQ(dynamicSum->variable->getName(), "SUM");
    // A dynamic sum reports that it involves clocks even though this body reads only the integer
    // v.
    EXPECT_TRUE(total->involvesClocks());
    EXPECT_EQ(total->position, sum.getPosition());
}

TEST_F(DynamicExpressionTest, BindingsArePoppedWhenTheBodyFails)
{
    const QORL::expression_t shape = parse("forall (p : T) (p.v > 0)");
    // The body exits, which no static code may do.
    const QORL::expression_t failing =
        hand(QORL::FORALL_DYNAMIC, {shape[0], shape[1], hand(QORL::EXIT, {}, QORL::INT)}, QORL::BOOL);
    // The exception comes from the middle of the body, after p has been bound. A binding left
    // behind would let later expressions resolve p to a quantifier that is already gone.
    EXPECT_THROW(compiler->compileStateExpression(failing, false), Bug);
    EXPECT_TRUE(compiler->templateBindings.empty());
    // Nests the failing quantifier in a foreach over the same name, so that two bindings are open
    // when the exception is raised and both must be removed.
    const QORL::expression_t foreach = hand(QORL::FOREACH_DYNAMIC, {shape[0], shape[1], failing}, QORL::INT);
    EXPECT_THROW(compiler->compileStateExpression(foreach, false), Bug);
    EXPECT_TRUE(compiler->templateBindings.empty());
}

TEST_F(DynamicExpressionTest, UnboundAndNonDynamicNamesAreBugs)
{
    const QORL::expression_t shape = parse("forall (p : T) (p.v > 0)");
    // p.v outside its quantifier.
    EXPECT_THROW(compiler->emitExpression(shape[2]), Bug);
    // numOf of a name that is not a dynamic template.
    const QORL::expression_t global = parse("g");
    // g is an ordinary integer, so there is no template index to push.
    EXPECT_THROW(compiler->emitExpression(hand(QORL::NUMOF, {global}, QORL::INT)), Bug);
    // Here g stands in the template's place of an otherwise valid quantifier; the refusal must not
    // leave p bound either.
    EXPECT_THROW(compiler->emitExpression(hand(QORL::FORALL_DYNAMIC, {shape[0], global, shape[2]}, QORL::BOOL)), Bug);
    EXPECT_TRUE(compiler->templateBindings.empty());
}

}  // namespace
