// Dynamic-process instructions on a concrete state: spawning through a stand-in for the
// model compiler that grows the code and both stacks and runs code of the same Program,
// counting and indexing live instances, exit, DynamicEval as a nested run, and the
// refusals without a concrete state.
#include "program_testing.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "modeldoc/template.h"
#include "vm/program_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

// What an instance's initialisation adds to its argument, with as many stack slots in use.
constexpr int32_t initialisationSum = 20 * 21 / 2;

// Stands in for the model compiler's spawning. Dynamic template T has the given number of
// parameters and one location. A spawn reuses an inactive instance of T or compiles a new
// one: a dynamic process, its variable "arg", an initialisation block (arg := arg + 1 + ...
// + 20) and its template expression 0 (arg * 10), both code of the same Program run as
// nested runs. The first compile of a template also emits enough unreachable pushes to
// move the code vector and both stacks.
class FakeSpawnCompiler : public ProgramCompiler
{
public:
    struct Instance
    {
        Variable* argument;
        uint32_t initialisation;
    };

    ProgramBench& b;
    std::vector<std::unique_ptr<QORL::template_t>> templates;
    std::map<const Process*, Instance> instances;
    std::vector<std::vector<int32_t>> received;
    int compiled = 0;

    explicit FakeSpawnCompiler(ProgramBench& bench) : b(bench) { b.program->compiler = this; }

    // Declares dynamic template number templates.size() with the given parameter count.
    void addTemplate(uint32_t parameters)
    {
        auto t = std::make_unique<QORL::template_t>();
        t->parameters = QORL::frame_t::createFrame();
        for (uint32_t i = 0; i < parameters; ++i) {
            t->parameters.addSymbol("p" + std::to_string(i), QORL::type_t(), QORL::position_t());
        }
        t->isDynamic = true;
        t->dynamicIndex = static_cast<int32_t>(templates.size());
        b.h.system->compilerDynamicParts().templates.push_back(t.get());
        templates.push_back(std::move(t));
    }

    int32_t evaluate(const QORL::expression_t&) override { throw Bug("not used"); }
    double evaluateDouble(const QORL::expression_t&) override { throw Bug("not used"); }

    void spawn(int32_t templateNumber, const std::vector<int32_t>& arguments, EvaluationContext& context,
               QORL::position_t) override
    {
        received.push_back(arguments);
        ConcreteState& state = *context.getConcreteState();
        std::shared_ptr<Process> process = state.findInactiveProcess(templateNumber);
        if (!process) {
            process = compileInstance(templateNumber);
        }
        state.resizeToSystem();
        const Instance& instance = instances.at(process.get());
        instance.argument->setValue(context, arguments.empty() ? 0 : arguments[0]);
        b.program->execute(context, instance.initialisation);
        state.setLocation(static_cast<uint32_t>(process->number), process->initialLocation);
    }

private:
    std::shared_ptr<Process> compileInstance(int32_t templateNumber)
    {
        System& system = *b.h.system;
        const bool first = std::none_of(system.dynamicParts().processes.begin(), system.dynamicParts().processes.end(),
                                        [&](const auto& p) { return p->templateKey == templateNumber; });
        const std::string name = "D" + std::to_string(system.dynamicParts().processes.size());
        auto process = std::make_shared<Process>(name, "T" + std::to_string(templateNumber), 1);
        process->templateKey = templateNumber;
        system.addProcess(process, true);
        Location* location =
            system.compilerLayout().locations.add(process->number, 0, "L", nullptr, false, false, true);
        process->setLocation(0, location);
        process->initialLocation = location;
        Variable* argument = system.makeStateVariable(name + ".arg", -100000, 100000, 0, true).get();

        if (first) {
            for (int i = 0; i < 1500; ++i) {
                b.emit(Opcode::push, {i});
            }
            for (int i = 0; i < 600; ++i) {
                b.pushDouble(i);
            }
        }
        const uint32_t initialisation = b.emit(Opcode::push, {argument->index});
        b.emit(Opcode::lid, {argument->index});
        for (int32_t i = 1; i <= 20; ++i) {
            b.emit(Opcode::push, {i});
        }
        for (int32_t i = 1; i <= 20; ++i) {
            b.emit(Opcode::plus);
        }
        b.emit(Opcode::store);
        b.emit(Opcode::halt);

        const auto expression = static_cast<int32_t>(b.emit(Opcode::lid, {argument->index}));
        b.emit(Opcode::push, {10});
        b.emit(Opcode::mult);
        b.emit(Opcode::halt);
        process->templateExpressions.push_back(b.program->makeExpression(expression, {}, {}));

        instances[process.get()] = Instance{argument, initialisation};
        ++compiled;
        return process;
    }
};

// The hand-built system (static processes P and Q in slots 0 and 1) on a concrete state
// with dynamic templates 0 (one parameter) and 1 (two parameters).
struct DynamicBench
{
    ProgramBench b;
    FakeSpawnCompiler compiler{b};
    std::unique_ptr<ConcreteState> state;
    std::unique_ptr<ConcreteEvalContext> context;

    DynamicBench()
    {
        compiler.addTemplate(1);
        compiler.addTemplate(2);
        state = ConcreteState::createInitial(*b.h.system);
        context = std::make_unique<ConcreteEvalContext>(state.get());
    }

    // Runs the block from entry on the concrete state; returns the int result.
    int32_t run(uint32_t entry)
    {
        return b.program->intStack[static_cast<size_t>(b.program->execute(*context, entry))];
    }

    // push the values, then the instruction, halt; returns the int result.
    int32_t apply(Opcode opcode, std::initializer_list<int32_t> operands)
    {
        const uint32_t entry = static_cast<uint32_t>(b.program->label());
        for (const int32_t v : operands) {
            b.emit(Opcode::push, {v});
        }
        b.emit(opcode);
        b.emit(Opcode::halt);
        return run(entry);
    }

    int32_t numOf(int32_t templateNumber) { return apply(Opcode::NumOf, {templateNumber}); }
    int32_t indexOf(int32_t k, int32_t templateNumber) { return apply(Opcode::DynProcessIndex, {k, templateNumber}); }
};

TEST(DynamicProcessTest, InstancesAreCountedAndIndexedInSlotOrder)
{
    DynamicBench d;
    EXPECT_EQ(d.numOf(0), 0);
    EXPECT_EQ(d.indexOf(0, 0), -1);

    // Slots 2 (T0), 3 (T1), 4 (T0).
    d.apply(Opcode::spawn, {1, 0});
    d.apply(Opcode::spawn, {2, 3, 1});
    d.apply(Opcode::spawn, {4, 0});
    EXPECT_EQ(d.numOf(0), 2);
    EXPECT_EQ(d.numOf(1), 1);
    EXPECT_EQ(d.indexOf(0, 0), 2);
    EXPECT_EQ(d.indexOf(1, 0), 4);
    EXPECT_EQ(d.indexOf(2, 0), -1);
    EXPECT_EQ(d.indexOf(-1, 0), -1);
    EXPECT_EQ(d.indexOf(0, 1), 3);

    // exit leaves 0 and ends the first instance of T0.
    EXPECT_EQ(d.apply(Opcode::exit, {2}), 0);
    EXPECT_EQ(d.state->getLocation(2), nullptr);
    EXPECT_EQ(d.numOf(0), 1);
    EXPECT_EQ(d.indexOf(0, 0), 4);
    EXPECT_EQ(d.indexOf(1, 0), -1);

    // A later spawn of T0 takes the ended slot again without compiling.
    d.apply(Opcode::spawn, {5, 0});
    EXPECT_EQ(d.compiler.compiled, 3);
    EXPECT_EQ(d.numOf(0), 2);
    EXPECT_EQ(d.indexOf(0, 0), 2);

    // The arguments reached the compiler in parameter order.
    const std::vector<std::vector<int32_t>> received = {{1}, {2, 3}, {4}, {5}};
    EXPECT_EQ(d.compiler.received, received);
}

TEST(DynamicProcessTest, AStaticSystemHasNoInstances)
{
    ProgramBench b;
    auto state = ConcreteState::createInitial(*b.h.system);
    ConcreteEvalContext context(state.get());
    b.emit(Opcode::push, {0});
    b.emit(Opcode::NumOf);
    b.emit(Opcode::push, {0});
    b.emit(Opcode::push, {0});
    b.emit(Opcode::DynProcessIndex);
    b.emit(Opcode::halt);
    const int64_t top = b.program->execute(context, 0);
    EXPECT_EQ(b.stackUpTo(top), (std::vector<int32_t>{0, 0, -1}));
}

// The outer run holds ints and a double across a spawn whose compiler moves the code and
// both stacks and runs the instance's initialisation as a nested run.
TEST(DynamicProcessTest, SpawnContinuesAfterItselfInTheGrownProgram)
{
    DynamicBench d;
    Program& p = *d.b.program;
    const uint32_t entry = d.b.pushDouble(2.5);
    d.b.emit(Opcode::push, {100});
    d.b.emit(Opcode::push, {200});
    d.b.emit(Opcode::push, {7});  // the argument
    d.b.emit(Opcode::push, {0});  // template 0
    const uint32_t spawnAt = d.b.emit(Opcode::spawn);
    d.b.emit(Opcode::push, {300});
    d.b.emit(Opcode::doubleRet);
    d.b.emit(Opcode::halt);

    const int32_t* code = p.code.data();
    const int32_t* ints = p.intStack.data();
    const double* doubles = p.doubleStack.data();
    const int64_t top = p.execute(*d.context, entry);
    ASSERT_NE(p.code.data(), code);
    ASSERT_NE(p.intStack.data(), ints);
    ASSERT_NE(p.doubleStack.data(), doubles);

    // spawn left 0 in place of the argument and the template number.
    EXPECT_EQ(d.b.stackUpTo(top), (std::vector<int32_t>{0, 100, 200, 0, 300}));
    EXPECT_EQ(d.context->doubleResult, 2.5);
    EXPECT_GT(p.code.size(), spawnAt + 10u);
    // The nested initialisation ran on the new instance.
    Variable& argument = *d.compiler.instances.begin()->second.argument;
    EXPECT_EQ(argument.getValue(*d.context), 7 + initialisationSum);
    EXPECT_EQ(d.state->getLocation(2), d.b.h.system->dynamicParts().processes[0]->initialLocation);
}

// DynamicEval runs the instance's expression, code of this same Program, above the outer
// run's operands.
TEST(DynamicProcessTest, DynamicEvalIsANestedRunOverTheOuterOperands)
{
    DynamicBench d;
    d.apply(Opcode::spawn, {3, 0});
    d.apply(Opcode::spawn, {-4, 0});

    const uint32_t entry = d.b.pushDouble(1.25);
    d.b.emit(Opcode::push, {1000});
    d.b.emit(Opcode::push, {0});  // expression 0
    d.b.emit(Opcode::push, {3});  // the instance in slot 3
    d.b.emit(Opcode::DynamicEval);
    d.b.emit(Opcode::plus);
    d.b.emit(Opcode::doubleRet);
    d.b.emit(Opcode::halt);
    EXPECT_EQ(d.run(entry), 1000 + (-4 + initialisationSum) * 10);
    EXPECT_EQ(d.context->doubleResult, 1.25);
}

// DynProcessIndex answers -1 when no instance matches; exit and DynamicEval refuse it
// instead of indexing the process lists with it.
TEST(DynamicProcessTest, AnIndexThatNamesNoProcessStopsTheRun)
{
    for (const Opcode opcode : {Opcode::exit, Opcode::DynamicEval}) {
        DynamicBench d;
        d.apply(Opcode::spawn, {3, 0});
        const uint32_t entry = d.b.emit(Opcode::push, {0});
        d.b.emit(Opcode::push, {5});
        d.b.emit(Opcode::push, {0});
        d.b.emit(Opcode::DynProcessIndex);  // -1: there is no sixth instance
        const uint32_t at = d.b.emit(opcode);
        d.b.emit(Opcode::halt);
        try {
            d.run(entry);
            ADD_FAILURE() << mnemonic(opcode) << ": no throw";
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_EQ(std::string(e.what()), "No process with index -1");
            EXPECT_EQ(e.getPosition(), positionOf(at));
        }
    }
}

TEST(DynamicProcessTest, ErrorsOfTheCompilerPassThrough)
{
    class RefusingCompiler : public FakeSpawnCompiler
    {
    public:
        using FakeSpawnCompiler::FakeSpawnCompiler;
        void spawn(int32_t, const std::vector<int32_t>&, EvaluationContext&, QORL::position_t) override
        {
            throw CannotEvaluateExpression("refused", QORL::position_t(40, 50), "T", 3);
        }
    };
    ProgramBench b;
    RefusingCompiler compiler(b);
    compiler.addTemplate(0);
    ConcreteState state(*b.h.system);
    ConcreteEvalContext context(&state);
    b.emit(Opcode::push, {0});
    b.emit(Opcode::spawn);
    b.emit(Opcode::halt);
    try {
        b.program->execute(context, 0);
        FAIL() << "no throw";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(std::string(e.what()), "refused");
        EXPECT_EQ(e.getPosition(), QORL::position_t(40, 50));
        EXPECT_EQ(e.getContext(), "T");
    }
}

struct RefusalCase
{
    Opcode opcode;
    std::vector<int32_t> operands;
    const char* message;
};

TEST(DynamicProcessTest, WithoutAConcreteStateEveryInstructionRefuses)
{
    const std::vector<RefusalCase> cases = {
        {Opcode::spawn, {1, 0}, "Spawn is supported only in SMC"},
        {Opcode::exit, {2}, "Exit is supported only in SMC"},
        {Opcode::NumOf, {0}, "NumOf is supported only in SMC"},
        {Opcode::DynamicEval, {0, 2}, "Dynamic processes are supported only in SMC"},
        {Opcode::DynProcessIndex, {0, 0}, "Dynamic processes are supported only in SMC"},
    };
    for (const RefusalCase& c : cases) {
        for (const bool symbolic : {false, true}) {
            SCOPED_TRACE(std::string(mnemonic(c.opcode)) + (symbolic ? " symbolic" : " discrete"));
            ProgramBench b;
            FakeSpawnCompiler compiler(b);
            compiler.addTemplate(1);
            for (const int32_t v : c.operands) {
                b.emit(Opcode::push, {v});
            }
            const uint32_t at = b.emit(c.opcode);
            b.emit(Opcode::halt);
            SymbolicState* state = SymbolicState::allocate(*b.h.system);
            SymbolicEvalContext symbolicContext(state);
            try {
                b.program->execute(symbolic ? symbolicContext : *b.context, 0);
                ADD_FAILURE() << "no throw";
            } catch (const CannotEvaluateExpression& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
                EXPECT_EQ(e.getPosition(), positionOf(at));
            }
            state->release();
            EXPECT_TRUE(compiler.received.empty());
        }
    }
}

}  // namespace
