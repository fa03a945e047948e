// The Compiler object: construction, the whole-document compilation, scopes and the lookups
// it offers to the range analysis.
#include "compiler/compiler.h"

#include "model/exceptions.h"
#include "model/location.h"
#include "model/system.h"
#include "modeldoc/instance.h"
#include "vm/program.h"

#include <cassert>
#include <cstdlib>
#include <iostream>

// A const pointer at namespace scope would be local to its file; the extern declarations in the
// header give these four external linkage.
const char* const onConstructHook = "__ON_CONSTRUCT__";
const char* const onDestructHook = "__ON_DESTRUCT__";
const char* const onBeginHook = "__ON_BEGIN__";
const char* const onEndHook = "__ON_END__";

Compiler::Compiler(QORL::Document& document) : document(document) {}

Compiler::~Compiler()
{
    // The Program may outlive its compiler (expressions share it); it must not call back.
    if (program && program->compiler == this) {
        // Only a pointer to this compiler is cleared; a Program that names another compiler is
        // left alone.
        program->compiler = nullptr;
    }
}

std::shared_ptr<System> Compiler::compile(int32_t clockLimit)
{
    // The symmetry tables fill up during layout, so a second compile must not start with the
    // entries of the first.
    scalarsets.destroyScalarsets();
    scalarsets = ScalarsetInfo(this);
    // Only CannotEvaluateExpression is translated below; CompileError and Bug pass through
    // unchanged. The members assigned up to the throw keep their new, partly built state.
    try {
        initialValues.clear();
        system = std::make_shared<System>();
        // The detour through uint32_t avoids sign extension: -1 becomes 4294967295, not the
        // largest 64-bit value.
        system->setClockLimit(static_cast<uint64_t>(static_cast<uint32_t>(clockLimit)));
        // Expressions of the previous compilation may still share the old Program. It is detached
        // before the member is overwritten, since the destructor only reaches the latest one.
        if (program && program->compiler == this) {
            program->compiler = nullptr;
        }
        program = std::make_shared<Program>(system);
        program->compiler = this;
        // Must exist before the next setScope, which passes the scope on to the analyser; a new
        // analyser has not been given one yet.
        analyser = std::make_unique<ExpressionAnalyser>(*this);
        rootSymbol = Symbol::create();
        setScope(*rootSymbol);
        for (QORL::template_t* dynamicTemplate : document.getDynamicTemplates()) {
            system->compilerDynamicParts().templates.push_back(dynamicTemplate);
        }
        system->compilerLayout().strings = document.strings;
        // The reference clock is clock 0 of every System, global time clock 1.
        referenceClockSymbol = declareHiddenClock("#t(0)");
        timeSymbol = declareHiddenClock("#time");
        rootSymbol->addFrame(document.globals.frame, QORL::position_t{});
        std::vector<Symbol*> processSymbols;
        for (QORL::instance_t& record : document.processes) {
            Symbol* process = scope->find(record.uid);
            if (process == nullptr) {
                throw Bug("Process " + record.uid.getName() + " is not declared");
            }
            processSymbols.push_back(process);
        }
        for (const std::shared_ptr<Symbol>& declaration : scope->children) {
            computeSizes(*declaration);
            computeInitialValues(*declaration);
            compileSymbol(nullptr, std::string(), *declaration, false);
            // Values left over without an initialiser are no error; computeInitialValues empties
            // the queue before the next declaration.
            if (!initialValues.empty() && declaration->hasExpression) {
                // The initialiser gave more values than the declaration has cells.
                throw CompileError("$Incomplete_initialiser", declaration->expression.getPosition());
            }
        }
        // Reserved once: processes keep pointers into the table.
        system->reserveLocations(countStaticLocations(processSymbols));
        for (Symbol* process : processSymbols) {
            std::vector<int32_t> values;
            compileProcess(process->name, *process, values, false);
        }
        // compileProcess leaves the parent of its symbol as the scope. What follows is global and
        // has to look up its names from the root.
        setScope(*rootSymbol);
        // Labels numbered by an earlier compilation keep their numbers; the count is the
        // labels' plus one.
        system->compilerLayout().actionCount = actionCount + 1;
        system->setActionNames(actionNumbers);
        compileInterfaceDeclarations();
        system->compilerFeatures().syncUsed = document.syncStyle();
        compileProgressMeasures();
        compileDeclarations(document.globals.gantt);
        if (!document.getBeforeUpdate().empty()) {
            system->addBeforeUpdate(compileExpression(document.getBeforeUpdate()));
        }
        if (!document.getAfterUpdate().empty()) {
            system->addAfterUpdate(compileExpression(document.getAfterUpdate()));
        }
        if (document.hasPriorityDeclaration()) {
            compileChannelPriorities();
        }
        system->compilerFeatures().hasClockRates = document.hasClockRates();
        system->compilerFeatures().broadcastClockGuards = document.hasGuardedBroadcastReceivers();
        system->compilerFeatures().hasStrictInvariants = document.hasStrictInvariants();
        system->compilerFeatures().hasStrictControllableGuards = document.hasStrictGuardOnControllableEdges();
        system->compilerFeatures().urgentClockGuards = document.hasUrgentClockGuards() ? 1 : 0;
        system->computeUrgencySlots();
        system->evaluateConstraintsPastZone();
        if (flags.debug) {
            scope->dump("");
            system->printVariables(std::cout);
            std::cout << std::endl << *program << std::endl;
        }
        // The exit comes before the System is returned, so the caller never starts its second
        // compilation, and the dump shows the first. std::exit does not unwind the stack: locals
        // such as processSymbols are not destroyed.
        if (flags.compileOnly) {
            writeCompileOnlyDump(std::cout, *system, *program, compileOnlyRecords());
            std::exit(0);
        }
    } catch (const CannotEvaluateExpression& error) {
        // A failed compile-time evaluation is a fault of the model at that expression.
        throw CompileError(error.what(), error.getPosition());
    }
    // The compiler keeps its own share, because query formulas are compiled against this System
    // later.
    return system;
}

// Multiplies the sizes of a process's free parameter ranges by the locations of its template and
// adds up the products. Ranges [0, 3] and [1, 5] with 3 locations give 4 * 5 * 3 = 60. It reads
// the array bounds that computeSizes fills in, so the declarations must have been through that
// first.
uint64_t Compiler::countStaticLocations(const std::vector<Symbol*>& processes) const
{
    // Saturated: anything above the limit is refused alike, and products of large ranges
    // must not wrap back below it.
    constexpr uint64_t beyondLimit = LocationTable::maximalSize + 1;
    uint64_t total = 0;
    for (const Symbol* process : processes) {
        // The cast is unchecked: the symbols passed in must be those of process records.
        const auto* record = static_cast<const QORL::instance_t*>(process->data);
        uint64_t instances = 1;
        const Symbol* level = process;
        // Each free parameter is one level of the process set, and the first child leads to the
        // next. A process without free parameters skips the loop and counts once.
        for (uint64_t i = 0; i < record->unbound && level != nullptr; ++i) {
            // Widened first, because the whole int32 range has 4294967296 values, too many for 32
            // bits.
            const int64_t count = int64_t{level->arrayUpper} - level->arrayLower + 1;
            // An empty range makes the product 0, and it stays 0 on the levels below. Both factors
            // are capped before they are multiplied, so the product cannot exceed the square of
            // beyondLimit before it is capped again.
            instances = count <= 0 ? 0 : std::min(instances * std::min<uint64_t>(count, beyondLimit), beyondLimit);
            level = level->children.empty() ? nullptr : level->children.front().get();
        }
        const uint64_t locations = record->templ != nullptr ? record->templ->locations.size() : 0;
        total = std::min(total + std::min(instances * locations, beyondLimit), beyondLimit);
    }
    return total;
}

std::shared_ptr<Symbol> Compiler::declareHiddenClock(const char* name)
{
    // Takes the place of computeInitialValues. Values are consumed from the front, so the queue
    // must be empty here or the clock would take a stale one; compile clears it beforehand.
    initialValues.push_back(InitialValue::fromInt(0, QORL::position_t{}));
    std::shared_ptr<Symbol> clock = Symbol::create(name, QORL::type_t::createPrimitive(QORL::CLOCK));
    compileSymbol(nullptr, std::string(), *clock, false);
    return clock;
}

void Compiler::setScope(Symbol& symbol)
{
    // shared_from_this needs a symbol already owned by a shared_ptr, as those from Symbol::create
    // are; for any other it throws.
    scope = symbol.shared_from_this();
    if (analyser) {
        analyser->setScope(scope);
    }
}

const FunctionAccess& Compiler::getFunctionAccess(const std::string& name) const
{
    // Static so that a reference to it can be returned. References to real entries also stay valid
    // while functions are added, since std::map does not move its nodes.
    static const FunctionAccess none;
    const auto found = functionAccess.find(name);
    return found != functionAccess.end() ? found->second : none;
}

Variable* Compiler::variableAt(int32_t i) const
{
    // Only the compilation asks, and only for the global index of a variable it made.
    assert(system != nullptr && i >= 0);
    return system->variableAt(i);
}
