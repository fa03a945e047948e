// Compiler: turns a type-checked model document into a System whose expressions and
// functions are byte code in one Program. One Compiler lives as long as its model checker:
// after `compile` it keeps its symbol tree, variable layout and Program, because query
// formulas are compiled through it later and the byte-code machine asks it to evaluate
// expressions and to instantiate dynamic templates while a model runs.
//
// Emission (emit_expression.cpp) appends instructions at the end of the Program and returns
// either nothing (the code leaves a value) or the Symbol of the storage whose address the
// code leaves. Compile-time evaluation (evaluation.cpp) runs freshly emitted code once and
// cuts it off again.
#pragma once

#include "compiler/compile_flags.h"
#include "compiler/compile_only_dump.h"
#include "compiler/scalarset_info.h"
#include "compiler/symbol.h"
#include "model/expression_analyser.h"
#include "model/variable_name.h"
#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/template.h"
#include "vm/opcode.h"
#include "vm/program_compiler.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CompileError;
class Edge;
class Expression;
class Location;
class MitlExpr;
class Process;
class Program;
class System;
class Variable;

namespace compiler_internal {
struct PositionStamp;
struct SharedEdgeLabels;
}  // namespace compiler_internal

// The names of the hook functions of a model.
extern const char* const onConstructHook;
extern const char* const onDestructHook;
extern const char* const onBeginHook;
extern const char* const onEndHook;

// One evaluated initial value, queued by initialiser evaluation and consumed front first
// by declaration compilation.
struct InitialValue
{
    QORL::position_t position;
    int32_t value = 0;
    bool isInteger = true;
    double doubleValue = 0.0;

    static InitialValue fromInt(int32_t value, QORL::position_t position);
    static InitialValue fromDouble(double value, QORL::position_t position);
    // The value as an int32: a double is truncated toward zero.
    int32_t asInt() const noexcept;
    double asDouble() const noexcept { return isInteger ? static_cast<double>(value) : doubleValue; }
};

// The cells a compiled function reads and writes outside its own parameters and locals.
struct FunctionAccess
{
    ExpressionAnalyser::indexrange_t reads;
    ExpressionAnalyser::indexrange_t writes;
};

class Compiler : public ProgramCompiler
{
public:
    // Set while a dynamic template instance is compiled: compile-time evaluation then counts
    // the dynamic variables too.
    bool dynamicMode = false;
    // Symmetry tables, filled while variables, clocks and processes are laid out.
    ScalarsetInfo scalarsets{this};
    QORL::Document& document;
    std::shared_ptr<System> system;
    std::shared_ptr<Program> program;
    std::unique_ptr<ExpressionAnalyser> analyser;
    // Lookups of identifiers start here.
    std::shared_ptr<Symbol> scope;
    std::shared_ptr<Symbol> rootSymbol;
    std::shared_ptr<Symbol> timeSymbol;
    std::shared_ptr<Symbol> referenceClockSymbol;
    std::deque<InitialValue> initialValues;
    // The location whose invariant is being compiled; not owned.
    Location* currentLocation = nullptr;
    std::map<std::string, int32_t> actionNumbers;
    int32_t actionCount = 0;
    // Quantifier variables over dynamic templates: the hidden loop variable and template of
    // every enclosing quantifier of the name, innermost last.
    std::map<std::string, std::vector<std::pair<std::shared_ptr<Variable>, QORL::template_t*>>> templateBindings;
    // The dynamic instance being compiled; not owned.
    Process* currentProcess = nullptr;
    // The unrolling of static quantifiers (internal/unrolling.h): the limits of one
    // expression (tests lower them), how deep the unrolling under way is, and what its
    // outermost quantifier (at position) has made so far.
    struct Unrolling
    {
        uint64_t maxCopies = uint64_t{1} << 22;
        uint64_t maxWords = uint64_t{1} << 25;
        uint32_t depth = 0;
        uint64_t copies = 0;
        uint64_t startWords = 0;
        QORL::position_t position;
    } unrolling;
    std::map<std::string, FunctionAccess> functionAccess;
    // Compiled integer constants, shared and kept for the compiler's life.
    std::map<int32_t, std::shared_ptr<Expression>> constantExpressions;
    // The start-up flags; tests may change their copy.
    CompileFlags flags = startupCompileFlags();
    // Where location, edge, process and expression compilation record the lines of the
    // compile-only dump: the process-wide records under the compile-only flag, else none
    // (nothing is recorded or compiled twice). Tests may point it at records of their own.
    CompileOnlyRecords* dumpRecords = flags.compileOnly ? &compileOnlyRecords() : nullptr;
    // While a label shared by the instances of an edge compiles: where the positions stamped
    // on compiled expressions are logged (internal/shared_edge_labels.h); else null.
    std::vector<compiler_internal::PositionStamp>* stampLog = nullptr;

    explicit Compiler(QORL::Document& document);
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;
    ~Compiler() override;

    // Builds a new System from the document: the hidden clocks, the global declarations,
    // every process (sets expanded), action numbers, interface declarations, progress
    // measures, the before and after updates, channel priorities and the document's flags.
    // Evaluation faults become CompileError at their position. The model checker compiles
    // twice: with clock limit 0, then with the clock count of the first System.
    std::shared_ptr<System> compile(int32_t clockLimit);

    // Whether some edge update may set a clock to a value other than 0 (clock_resets.cpp);
    // the global scope is current afterwards.
    bool hasNonZeroClockResets();
    bool isNonZeroClockReset(const QORL::expression_t& e);

    // Makes the node the current scope (of the compiler and its analyser).
    void setScope(Symbol& symbol);

    // The entry of the function table, or an empty one; the table is not changed.
    const FunctionAccess& getFunctionAccess(const std::string& name) const;
    // The System's variable with global index i (static ones first); i must be valid.
    Variable* variableAt(int32_t i) const;

    bool hasScalarsets() const noexcept { return !scalarsets.empty(); }
    const ScalarsetInfo& getScalarsetInfo() const noexcept { return scalarsets; }

    // ---- Declarations (declarations.cpp). Calling order for one declaration: computeSizes,
    // computeInitialValues, compileSymbol.
    // Fills in the sizes, array bounds and field offsets of the symbol's subtree.
    void computeSizes(Symbol& symbol);
    // Creates the variables of one declaration from the queued initial values and fixes its
    // absolute offset and size. process is null for global declarations.
    void compileSymbol(Process* process, const std::string& prefix, Symbol& symbol, bool dynamic);
    // Lays out a function parameter, local or return value as own-valued frame slots; reads
    // no initial values.
    void compileFrameSymbol(const std::string& prefix, Symbol& symbol, bool dynamic);
    // ---- Functions (functions.cpp). Lays out the function's entry, return-address variable
    // and frame, emits its body (or prepares the imported function), records the cells it
    // reads and writes under its name (and prefix + name) and hands hooks to the System.
    void compileFunction(Symbol& symbol, bool dynamic, const std::string& prefix);
    // The default initial value of a declaration without initialiser.
    QORL::expression_t defaultInitialiser(const Symbol& symbol);
    // Appends the channel numbers that an expression of the type starting at channel `first`
    // covers, sets their bits and returns the number after the last one.
    int32_t expandChannels(int32_t first, const QORL::type_t& type, std::vector<int32_t>& list,
                           std::vector<bool>& bits);
    // Removes the front of the queue; "$Incomplete_initialiser" at the position when empty.
    InitialValue nextInitialValue(QORL::position_t position);

    // ---- Initial values (initial_values.cpp).
    // Empties the queue and fills it with the symbol's initial values.
    void computeInitialValues(Symbol& symbol);
    // True when, with the reference flag, some element left an address.
    bool evaluateInitialiserElements(const QORL::expression_t& e, bool reference);
    // Evaluates one expression and queues its values; true when it left an address.
    bool evaluateInitialiser(const QORL::expression_t& e, bool reference);
    // The channel numbers of a priority entry (the empty expression is `default`, channel 0).
    void evaluateChannels(const QORL::expression_t& e, std::vector<int32_t>& list, std::vector<bool>& bits);

    // ---- Compiled expressions and compile-time evaluation (evaluation.cpp).
    // A code block ending in halt, as a shared expression with its read and write sets.
    std::shared_ptr<Expression> compileExpression(const QORL::expression_t& e);
    // Runs the integer expression once and removes its code and temporaries again, however
    // the run ends.
    int32_t evaluate(const QORL::expression_t& e) override;
    // The value of an integer expression of literals, constants of the static system and
    // + - * / % and negation over them, computed as the byte code computes it, without code;
    // false for anything else (and for a division by zero, left to the run's error).
    bool foldConstant(const QORL::expression_t& e, int32_t& value, uint32_t depth);
    double evaluateDouble(const QORL::expression_t& e) override;
    // The shared compiled constant of the value; emitted once per value.
    std::shared_ptr<Expression> getConstantExpression(int32_t value);

    // ---- Dynamic processes (dynamic_processes.cpp).
    // Activates an instance of dynamic template templateNumber in the context's concrete state
    // (reused when the state has an inactive one, else compiled): initial values, the
    // arguments in its parameters, the member expressions it lacks, its initial location.
    // Called by the spawn instruction during a run of the Program. A context without
    // concrete state gets a CannotEvaluateExpression at the position.
    void spawn(int32_t templateNumber, const std::vector<int32_t>& arguments, EvaluationContext& context,
               QORL::position_t position) override;
    // A new instance in the System's dynamic process list, named after the template and the
    // arguments; dynamicMode, currentProcess and the scope are restored however it ends.
    std::shared_ptr<Process> compileDynamicProcess(QORL::template_t& dynamicTemplate,
                                                   const std::vector<int32_t>& arguments);
    // Compiles, in the instance's scope, the template's member expressions from the number the
    // instance holds to the end of the list, so that positions match the template's list.
    void compileTemplateExpressions(Process& process, const QORL::template_t& dynamicTemplate);

    // ---- Emission (emit_expression.cpp).
    // Null when the code leaves the value, else the Symbol of the storage whose address it
    // leaves.
    Symbol* emitExpression(const QORL::expression_t& e);
    // emitExpression without placing the faults of e at its position.
    Symbol* emitNode(const QORL::expression_t& e);
    // A sequence (a chain of commas), in a loop down its left side.
    Symbol* emitSequence(const QORL::expression_t& root);
    // The code leaves the value (a referenced storage is loaded).
    void emitValue(const QORL::expression_t& e);
    // The code leaves an address; Bug when the expression has a value only.
    Symbol* emitReference(const QORL::expression_t& e);
    // The code leaves the value as a double on the double stack.
    void emitDouble(const QORL::expression_t& e, bool convertIntegers);
    // Stores the initialiser into the local's cells (emit_assignment.cpp).
    void emitInitialiser(Symbol& local, const QORL::expression_t& e);
    // One constraint i - j < bound (strict) or <= bound, the bound negated on request; an
    // empty clock is the reference clock, an empty bound 0 (clock_constraints.cpp).
    void emitClockConstraint(const QORL::expression_t& i, const QORL::expression_t& j, bool negateBound,
                             const QORL::expression_t& bound, bool strict);

    // ---- Processes (processes.cpp). The process of a symbol with as many values as its
    // free parameters, or a spawned instance; a process set is expanded into its members
    // and gives an empty pointer. The symbol's scope is current while it compiles; its parent
    // afterwards.
    std::shared_ptr<Process> compileProcess(std::string name, Symbol& symbol, std::vector<int32_t>& values,
                                            bool dynamic);
    // One edge instance per combination of select values, the first select varying fastest;
    // none when a select range is empty. A label that names no select parameter is the
    // document edge's own node in every instance; the others are copies with the values.
    std::vector<QORL::edge_t> expandSelect(const QORL::edge_t& edge);
    // expandSelect one instance at a time: use sees each before the next is made.
    void forEachInstance(const QORL::edge_t& edge, const std::function<void(const QORL::edge_t&)>& use);
    // Calls use once per combination of values of the frame's range-typed symbols, the first
    // symbol varying fastest; never when a range is empty. The frame must not be empty.
    void forEachCombination(const QORL::frame_t& frame, const std::function<void(const std::vector<int32_t>&)>& use);
    // When a select symbol of frame ranges over the whole of int, raises the fault that the
    // instance with these select values met as one of that range; otherwise returns.
    void refuseWholeIntSelect(const QORL::frame_t& frame, const std::vector<int32_t>& value, const CompileError& fault);
    // The value of a parameter as the protocol shows it.
    std::string parameterValueText(const Symbol& parameter);
    // ---- Locations (locations.cpp): the Location of a location symbol of the process.
    void compileLocation(Symbol& location, bool dynamic, Process& process);
    // ---- Edges (edges.cpp). One edge instance (select values substituted) of the process.
    // With shared, the labels that are the same in every instance of the document edge are
    // compiled once and handed to each instance (not while the compile-only dump records).
    std::shared_ptr<Edge> compileEdge(Process& process, const QORL::edge_t& edge,
                                      compiler_internal::SharedEdgeLabels* shared = nullptr);
    // The edge into a branch point joined with one edge out of it.
    std::shared_ptr<Edge> compileBranchEdge(Process& process, const QORL::edge_t& entering,
                                            const QORL::edge_t& leaving);
    // The conjunction of the guard's conjuncts that use clocks; empty when none does.
    QORL::expression_t extractClockGuard(const QORL::expression_t& guard);
    // The numbers of the channels held in the cells, negated when receiving.
    ExpressionAnalyser::indexrange_t collectChannels(const ExpressionAnalyser::indexrange_t& cells, bool receiving);
    // The variable index of a location's LocationVariable, found from the current scope.
    int32_t locationOffset(const QORL::symbol_t& location) const;
    // ---- System-wide declarations (system_declarations.cpp).
    // Input, output and CSP channels of the processes their interface declarations name.
    void compileInterfaceDeclarations();
    // (guard, measure) pairs for the sweep-line lists.
    void compileProgressMeasures();
    // The channel priority matrix from the document's priority declarations.
    void compileChannelPriorities();
    // The gantt rows of the charts, appended to the System's in declaration order: one per
    // combination of a chart's parameters (the first fastest), one entry per combination of
    // an entry's selects, the value compiled before the condition (gantt.cpp).
    void compileDeclarations(const std::list<QORL::gantt_t>& charts);

    // ---- Formulas for the engines (formulas.cpp). The compile* forms stamp the parsed
    // expression's position on the result, the build* forms do not.
    // Conjunctions, disjunctions, negations, expanded quantifiers and sums of clock
    // constraints and state predicates; deadlock is what DEADLOCK stands for (null where the
    // caller has none: Bug when met).
    std::shared_ptr<Expression> compileFormula(const QORL::expression_t& e,
                                               const std::shared_ptr<Expression>& deadlock);
    std::shared_ptr<Expression> buildFormula(const QORL::expression_t& e, const std::shared_ptr<Expression>& deadlock);
    // Byte code with its read and write sets, or the iteration over a dynamic template's
    // live instances for foreach and dynamic sums.
    std::shared_ptr<Expression> compileStateExpression(const QORL::expression_t& e, bool asDouble);
    std::shared_ptr<Expression> buildStateExpression(const QORL::expression_t& e, bool asDouble);
    // The value of a sup or inf query with the clock numbers it may name.
    std::shared_ptr<Expression> compileSup(const QORL::expression_t& e);
    std::shared_ptr<Expression> compileInf(const QORL::expression_t& e);
    // One comparison over clocks as a difference constraint (clock_constraints.cpp); a rate
    // equation of an invariant is recorded on currentLocation and is the constant 1.
    std::shared_ptr<Expression> compileClockConstraint(const QORL::expression_t& e);
    std::shared_ptr<Expression> buildClockConstraint(const QORL::expression_t& e);
    // ---- MITL formulas (mitl_formulas.cpp): the operand of an MITL query as a tree of MITL
    // nodes; Bug "Not an MITL formula" for any other kind, the whole query node included.
    std::shared_ptr<MitlExpr> compileMitl(const QORL::expression_t& e);
    std::shared_ptr<MitlExpr> buildMitl(const QORL::expression_t& e);
    // Makes the logged stamps again, in order, as compiling their label anew would.
    void repeatStamps(const std::vector<compiler_internal::PositionStamp>& stamps) const;

private:
    // Assignments, compound assignments and pre-increments leave the target's address and
    // return its node; post-increments leave the old value (emit_assignment.cpp).
    Symbol* emitAssignment(const QORL::expression_t& e);
    Symbol* emitCompoundAssignment(const QORL::expression_t& e);
    Symbol* emitIncrement(const QORL::expression_t& e);
    // A call leaves the address of its result storage (null for void: it leaves 0);
    // emit_call.cpp.
    Symbol* emitCall(const QORL::expression_t& e);
    // Unites the cells of the symbols that have a layout into cells.
    void recordAccess(const std::set<QORL::symbol_t>& symbols, ExpressionAnalyser::indexrange_t& cells);
    // Checks a hook function and appends its compiled call to the System's list.
    void compileHook(Symbol& symbol, const QORL::type_t& type, bool external);
    // The binary operators (arithmetic, ordering, bitwise, the short-circuit ones): a
    // left-leaning chain of them is emitted from its innermost operand outward.
    void emitChain(const QORL::expression_t& e);
    // The code of one operator after its left operand's code.
    void emitAfterLeft(const QORL::expression_t& e);
    void emitEquality(const QORL::expression_t& e, QORL::position_t position);
    Symbol* emitConditional(const QORL::expression_t& e, QORL::position_t position);
    void emitQuantifier(const QORL::expression_t& e, QORL::position_t position);
    void emitList(const QORL::expression_t& e, QORL::position_t position);
    Symbol* emitIdentifier(const QORL::expression_t& e, QORL::position_t position);
    Symbol* emitField(const QORL::expression_t& e, QORL::position_t position);
    void emitProcessLocation(const QORL::expression_t& e, QORL::position_t position);
    // A comparison typed as a guard or invariant outside function bodies
    // (clock_constraints.cpp).
    void emitClockComparison(const QORL::expression_t& e, QORL::position_t position);
    // Spawn, exit, numof, the quantifiers over live instances and member access
    // (emit_dynamic.cpp).
    void emitDynamic(const QORL::expression_t& e, QORL::position_t position);
    void emitDynamicQuantifier(const QORL::expression_t& e, QORL::position_t position);
    // The binding of the name on top of its stack; Bug when the name is bound nowhere.
    const std::pair<std::shared_ptr<Variable>, QORL::template_t*>& templateBinding(const std::string& name) const;
    // The dynamic template the identifier names; Bug with the message when there is none.
    QORL::template_t* dynamicTemplateOf(const QORL::expression_t& identifier, const char* message);
    // A hidden state variable of a loop over live instances: range -1 to INT32_MAX, dynamic
    // only while a spawned instance is compiled (so that static layouts made later cannot
    // shift its index).
    std::shared_ptr<Variable> makeLoopVariable(const char* name, int32_t initial);
    // exists or forall over a dynamic template: a new loop variable of the name, bound to
    // the quantified name while the body compiles.
    template <typename Node>
    std::shared_ptr<MitlExpr> buildMitlQuantifier(const QORL::expression_t& e, const char* name);
    // Stamps the position unless the result is one of the shared objects a formula may
    // return: the caller's deadlock expression or a cached constant.
    void positionFormula(const std::shared_ptr<Expression>& result, const QORL::expression_t& e,
                         const Expression* deadlock) const;
    // Stamps the position on a formula's result unless it is a cached constant; logged.
    void stampFormula(Expression& result, const QORL::position_t& position) const;
    // Stamps the position on a state expression's result; logged.
    void stampExpression(const std::shared_ptr<Expression>& result, const QORL::position_t& position) const;
    // The terms of forall, exists or sum over the bound variable's range, each compiled as a
    // formula.
    std::shared_ptr<Expression> expandFormula(const QORL::expression_t& e, const std::shared_ptr<Expression>& deadlock);
    // The rate equation of an invariant: recorded on the current location.
    void recordRate(const QORL::expression_t& e);
    // The number of variables new ones are counted from: the static ones, plus the dynamic
    // ones in dynamic mode or for a dynamic declaration.
    int32_t variableCount(bool dynamic) const;
    // The process-set levels below the symbol: one process per combination of the free
    // parameters' values, the first parameter varying slowest.
    void compileProcessSet(const std::string& name, Symbol& symbol, std::vector<int32_t>& values);
    // The edges of the process's template over their select values and branch points.
    std::vector<std::shared_ptr<Edge>> compileProcessEdges(Process& process, QORL::template_t& templ);
    // The locations of every static process instance, saturated just above the table's limit.
    uint64_t countStaticLocations(const std::vector<Symbol*>& processes) const;
    // Declares one hidden clock (initial value 0) outside the symbol tree.
    std::shared_ptr<Symbol> declareHiddenClock(const char* name);
    // The evaluated range of an integer type ("$Upper_bound_must_be_larger_than_lower_bound"
    // at the type when empty), or the whole int32 range when it has none.
    std::pair<int32_t, int32_t> integerRange(const QORL::type_t& type);
    // Names the integer state variable by arrayCells while an array sets it, else by name.
    void compileInteger(Symbol& symbol, const std::string& name, bool dynamic);
    // What the cells of a static integer array share: their names, and the range of their
    // type, evaluated at the first cell (not once per cell of a million). In an array of
    // records every element has the same cells, a range for each cell of an element.
    struct ArrayCells
    {
        VariableName names;
        // One per cell of an element, filled as the first element's cells are made.
        std::vector<std::optional<std::pair<int32_t, int32_t>>> ranges;
        // The integer cells made so far.
        size_t made = 0;
        // The elements are records (or arrays of them) whose cells all are integer state
        // variables; the arrays inside an element leave the cells to this one.
        bool records = false;
    };
    // The cells of the static integer array being compiled; null outside one, and inside one
    // whose elements are not integers.
    ArrayCells* arrayCells = nullptr;
    void compileArray(Process* process, const std::string& name, Symbol& symbol, bool dynamic);
    // The elements with subscripts from..to, each by compileSymbol, with arrayCells set to
    // cells meanwhile. An open cell block is closed when one throws.
    void compileElements(Process* process, const std::string& name, Symbol& symbol, int64_t from, int64_t to,
                         bool dynamic, ArrayCells* cells);
    // After the first element of a static array of records (made from variable index first
    // on): the suffixes of its cells' names, when all are integer state variables; else none.
    std::optional<std::vector<std::string>> recordSuffixes(const std::string& head, int32_t first,
                                                           size_t intsBefore) const;
    void compilePackedBoolArray(const std::string& name, Symbol& symbol, bool dynamic);
    // Both bounds of a range type, evaluated at compile time.
    std::pair<int32_t, int32_t> evaluateRange(const QORL::type_t& type);
};

// The opcode of a one-argument built-in function; Bug "Wrong kind" for other kinds.
Opcode mathOpcode(QORL::kind_t kind);
// A clock identifier, or a field, element or member access typed as a clock.
bool isClockReference(const QORL::expression_t& e);
// Clock arithmetic, or a double, difference or array of doubles.
bool isDoubleValued(const QORL::expression_t& e);
// A copy of e in which every identifier of the symbol is the integer constant.
QORL::expression_t substituteConstant(const QORL::expression_t& e, const QORL::symbol_t& symbol, int32_t value);
// Whether an identifier of e names one of the symbols (what substituteConstant replaces).
bool mentionsAny(const QORL::expression_t& e, const std::vector<QORL::symbol_t>& symbols);
