// Instances of dynamic templates, made while a model runs. The spawn instruction calls
// `spawn` in the middle of a run of this Program: an inactive instance of the template is
// reused, otherwise a new one is compiled into the running Program (its variables dynamic,
// after all static ones). Either way the instance's variables get their initial values, its
// parameters the spawn's arguments, and it enters its initial location in the concrete state.
//
// The Compiler outlives a failed spawn (later spawns and query compilations use it), so the
// dynamic flag, the current process and the current scope are restored on every exit.
#include "compiler/compiler.h"
#include "compiler/internal/messages.h"

#include "model/concrete_state.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/template.h"
#include "vm/program.h"

#include <memory>
#include <string>

namespace {

const char* const spawnWithoutConcreteState = "Dynamic processes can only be spawned in a concrete state";

// Saves what compiling an instance changes in the Compiler and puts it back when it ends,
// however it ends.
class InstanceCompilationScope
{
public:
    explicit InstanceCompilationScope(Compiler& compiler)
        : compiler(compiler), dynamicMode(compiler.dynamicMode), process(compiler.currentProcess), scope(compiler.scope)
    {
    }
    ~InstanceCompilationScope()
    {
        compiler.dynamicMode = dynamicMode;
        compiler.currentProcess = process;
        compiler.setScope(*scope);
    }
    InstanceCompilationScope(const InstanceCompilationScope&) = delete;
    InstanceCompilationScope& operator=(const InstanceCompilationScope&) = delete;

private:
    Compiler& compiler;
    bool dynamicMode;
    Process* process;
    std::shared_ptr<Symbol> scope;
};

}  // namespace

void Compiler::spawn(int32_t templateNumber, const std::vector<int32_t>& arguments, EvaluationContext& context,
                     QORL::position_t position)
{
    ConcreteState* state = context.getConcreteState();
    if (state == nullptr) {
        throw CannotEvaluateExpression(spawnWithoutConcreteState, position);
    }
    std::vector<QORL::template_t*>& templates = document.getDynamicTemplates();
    if (templateNumber < 0 || static_cast<size_t>(templateNumber) >= templates.size()) {
        throw Bug("No dynamic template " + std::to_string(templateNumber));
    }
    QORL::template_t& dynamicTemplate = *templates[static_cast<size_t>(templateNumber)];

    std::shared_ptr<Process> process = state->findInactiveProcess(templateNumber);
    if (!process) {
        process = compileDynamicProcess(dynamicTemplate, arguments);
    }
    state->resizeToSystem();

    process->localVariables.forEach([&](int32_t i) {
        if (!process->parameterIndices.contains(i)) {
            Variable& variable = *variableAt(i);
            variable.initialise(context, variable.getInitial());
        }
    });
    size_t argument = 0;
    process->parameterIndices.forEach([&](int32_t i) {
        if (argument >= arguments.size()) {
            throw Bug("Spawn of " + dynamicTemplate.uid.getName() + " with too few arguments");
        }
        variableAt(i)->initialise(context, arguments[argument++]);
    });
    process->localClocks.forEach([&](int32_t i) {
        Variable& clock = *variableAt(i);
        const double initial = clock.getFPInitial();
        // Truncation is defined only within the int32 range.
        if (!(initial > -2147483649.0 && initial < 2147483648.0)) {
            throw CompileError(compiler_messages::outOfRange, position);
        }
        clock.initialise(context, static_cast<int32_t>(initial));
    });
    process->localDoubles.forEach([&](int32_t i) {
        Variable& variable = *variableAt(i);
        variable.initialiseFP(context, &position, variable.getFPInitial());
    });

    compileTemplateExpressions(*process, dynamicTemplate);
    state->setLocation(static_cast<uint32_t>(process->number), process->initialLocation);
}

std::shared_ptr<Process> Compiler::compileDynamicProcess(QORL::template_t& dynamicTemplate,
                                                         const std::vector<int32_t>& arguments)
{
    const InstanceCompilationScope restore(*this);
    dynamicMode = true;
    Symbol& instanceScope = *rootSymbol->addDynamicTemplate(dynamicTemplate);
    setScope(instanceScope);
    std::vector<int32_t> values = arguments;
    const size_t compiled = system->dynamicParts().processes.size();
    try {
        std::shared_ptr<Process> process = compileProcess(dynamicTemplate.uid.getName(), instanceScope, values, true);
        if (!process) {
            throw Bug("Dynamic template " + dynamicTemplate.uid.getName() + " compiled to no process");
        }
        process->scope = instanceScope.shared_from_this();
        process->analyseReadWrite(*system, false);
        return process;
    } catch (...) {
        // A half-compiled instance is registered already; left in the list, a later spawn
        // would take it for an inactive instance and activate nothing. What it laid out
        // stays unused.
        system->compilerDynamicParts().processes.resize(compiled);
        throw;
    }
}

void Compiler::compileTemplateExpressions(Process& process, const QORL::template_t& dynamicTemplate)
{
    // A copy: compiling a member expression may append to the template's list.
    const std::vector<QORL::expression_t> expressions = dynamicTemplate.instanceExpressions;
    if (process.templateExpressions.size() >= expressions.size()) {
        return;
    }
    const InstanceCompilationScope restore(*this);
    setScope(*std::static_pointer_cast<Symbol>(process.scope));
    for (size_t k = process.templateExpressions.size(); k < expressions.size(); ++k) {
        process.templateExpressions.push_back(compileExpression(expressions[k]));
    }
}
