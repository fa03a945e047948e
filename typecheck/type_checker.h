// The model type checker, `QORL::TypeChecker`.
//
// One checker serves one document: it gives every expression its type and class (integral
// within invariant within guard within constraint within formula, with INVARIANT_WR, DIFF,
// RATE and DYNAMIC_CONSTRAINT_SUM beside them) and reports each fault as an error or warning
// entry of the document with the context "(typechecking)". It never throws for a fault of the
// model. The checker walks a document as a SystemVisitor and function bodies as a statement
// visitor; the checks of declarations, locations, edges, functions, statements and queries
// complete those visits.
//
// Where its operations live: type_checker.cpp (set-up, reporters, template tracking),
// type_relations.cpp, compile_time_checks.cpp, query_operand_checks.cpp, check_type.cpp,
// initialiser_match.cpp, conditions_and_effects.cpp, process_parameters.cpp, and the
// expression checker in check_expression.cpp with one file of rules per family of kinds
// (*_rules.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "modeldoc/declarations.h"
#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/statement_visitor.h"
#include "modeldoc/system_visitor.h"
#include "modeldoc/template.h"
#include "modeldoc/type.h"
#include "typecheck/compile_time_computable_values.h"

namespace QORL {

class TypeChecker : public SystemVisitor, public AbstractStatementVisitor
{
public:
    /// Records the document's compile-time values (a walk with `computable`), then checks its
    /// before-update and after-update expressions. The caller then walks the document with
    /// the checker (Document::accept).
    TypeChecker(Document& document, bool refinementWarnings);
    TypeChecker(const TypeChecker&) = delete;
    TypeChecker& operator=(const TypeChecker&) = delete;
    ~TypeChecker() override;

    // ---- Document walk (type_checker.cpp, process_parameters.cpp) ----
    bool visitTemplateBegin(template_t& templ) override;
    void visitTemplateEnd(template_t& templ) override;
    /// Checks the free parameters of a process of the system line.
    void visitProcess(instance_t& process) override;
    std::int32_t visitEmptyStatement(EmptyStatement* statement) override;

    // ---- Expressions (check_expression.cpp) ----
    /// Checks and types the tree under the expression. False when an error was reported in it
    /// and its type is not to be trusted; an empty expression passes.
    bool checkExpression(const expression_t& expression);

    // ---- Reporters: never throw for a model fault; checking goes on ----
    void handleError(const expression_t& expression, const std::string& message);
    /// At the type's source range (faults of declared types).
    void handleError(const type_t& type, const std::string& message);
    void handleWarning(const expression_t& expression, const std::string& message);

    // ---- Type relations (type_relations.cpp); only checkArgument reports ----
    /// Structural sameness of two types.
    static bool areTypesEquivalent(const type_t& a, const type_t& b);
    /// Whether a value may be stored into a variable of the target type; initialiser selects
    /// the initialiser rules (a double cannot be initialised from a clock).
    static bool canAssign(const type_t& target, const type_t& value, bool initialiser);
    static bool areEqualityComparable(const type_t& a, const type_t& b);
    /// Whether the two branches of an inline if agree.
    static bool areBranchesCompatible(const type_t& a, const type_t& b);
    /// Whether the expression designates a location that may be written.
    static bool isWritable(const expression_t& e);
    static bool isArgumentCompatible(const type_t& parameterType, const expression_t& argument);
    /// isArgumentCompatible, reporting "$Incompatible_argument" at the argument when false.
    bool checkArgument(const type_t& parameterType, const expression_t& argument);

    // ---- Compile-time values (compile_time_checks.cpp) ----
    /// Every symbol the expression reads is recorded in `computable` or is a function; a
    /// random draw never is.
    bool isComputableAtCompileTime(const expression_t& e) const;
    /// Whether an lvalue designates one location known at compile time.
    bool isFixedReference(const expression_t& e) const;
    /// Computable at compile time and an integer literal; reports the first failure.
    bool checkComputableIntLiteral(const expression_t& e);
    /// Computable at compile time and integral; reports the first failure.
    bool checkComputableInteger(const expression_t& e);

    // ---- Query operands (query_operand_checks.cpp) ----
    // Each reports at most one message, at the operand, and returns whether it passed.
    /// The quantity that bounds a run: an integer literal (global time, steps) or a clock.
    bool checkBoundClock(const expression_t& e);
    /// Integral or a constraint ("$Boolean_expected"), then writes no variable.
    bool checkStatePredicate(const expression_t& e);
    /// A double literal; a named double constant is refused.
    bool checkProbabilityThreshold(const expression_t& e);
    /// The second formula of an estimation: a state predicate for a diamond estimation of the
    /// kind PROBA_ESTIMATE_DIAMOND, anything otherwise.
    bool checkEstimateOperand(const expression_t& e, kind_t queryKind);
    /// The code of a path quantifier: an integer literal.
    bool checkPathQuantifierValue(const expression_t& e);
    /// The code of min (0) or max (1): an integer literal of value at most 1.
    bool checkAggregationValue(const expression_t& e);
    /// A value observed along runs (integral, clock, real-valued, a dynamic constraint sum or
    /// a constraint), then writes no variable.
    bool checkObservedExpression(const expression_t& e);
    /// Reports, at each offending comparison of the property, a clock bound that is not
    /// lower-weak or upper-strict, and a comparison of two clocks or of a clock difference
    /// with an integer (control under partial observation).
    void checkClockComparisons(const expression_t& property);

    // ---- Declared types (check_type.cpp) ----
    /// Checks a declared type (prefixes, ranges, array sizes, structure fields), reporting at
    /// the type's position or at a range bound. inConstOrMeta: under a const or meta prefix
    /// (or in a structure); inStruct: a field type of a structure.
    void checkType(const type_t& type, bool inConstOrMeta, bool inStruct);

    // ---- Initialisers (initialiser_match.cpp) ----
    /// Matches an initialiser against the declared type, reporting what does not fit; returns
    /// the initialiser to keep: the given one, or a list rebuilt in the type's order.
    expression_t matchInitialiser(const type_t& type, const expression_t& initialiser);

    // ---- Conditions and effects (conditions_and_effects.cpp) ----
    /// Integral or a constraint, else "$Boolean_expected".
    bool checkCondition(const expression_t& e);
    /// Warns "$Expression_does_not_have_any_effect" at a value that is thrown away unused.
    void warnNoEffect(const expression_t& e);

    // ==== The document walk and the query check ====
    // Declarations (declaration_checks.cpp), locations (location_checks.cpp), edges
    // (edge_checks.cpp), chart items (chart_checks.cpp), functions and statements
    // (function_checks.cpp, statement_checks.cpp), queries (property_check.cpp), channel
    // priorities and I/O declarations (priority_and_io_checks.cpp).
    /// Checks the channel priorities (the walk's last visit).
    void visitDocumentEnd(Document& doc) override;
    /// Checks the declared type and the initialiser, which it replaces by the matched one.
    void visitVariable(variable_t& variable) override;
    /// Checks the invariant, which it splits into invariant and cost rate, and the rate.
    void visitLocation(location_t& location) override;
    void visitEdge(edge_t& edge) override;
    /// Checks the types of the free parameters and the arguments of an instantiation.
    void visitInstance(instance_t& instance) override;
    /// Checks the body and fills the function's changed and depended-on symbol sets.
    void visitFunction(function_t& function) override;
    void visitIoDeclaration(io_declaration_t& declaration) override;
    void visitProgressMeasure(progress_t& progress) override;
    void visitGanttChart(gantt_t& gantt) override;
    /// Instance lines need no check.
    void visitInstanceLine(instance_line_t&) override {}
    void visitMessage(message_t& message) override;
    void visitCondition(condition_t& condition) override;
    void visitUpdate(update_t& update) override;
    /// Checks one whole query formula; faults become errors of the document.
    virtual void checkProperty(const expression_t& formula);

    std::int32_t visitExprStatement(ExprStatement* statement) override;
    std::int32_t visitAssertStatement(AssertStatement* statement) override;
    std::int32_t visitForStatement(ForStatement* statement) override;
    std::int32_t visitIterationStatement(IterationStatement* statement) override;
    std::int32_t visitWhileStatement(WhileStatement* statement) override;
    std::int32_t visitDoWhileStatement(DoWhileStatement* statement) override;
    /// Also reached for switch, case and default blocks (their default visit forwards here).
    std::int32_t visitBlockStatement(BlockStatement* statement) override;
    std::int32_t visitIfStatement(IfStatement* statement) override;
    std::int32_t visitReturnStatement(ReturnStatement* statement) override;

    /// Checks an update or an expression statement: a value type or void, and some effect
    /// unless it is the literal 1. False when the expression was rejected.
    bool checkAssignmentExpression(const expression_t& e);
    // ==== End of the document walk ====

    // ---- State ----
    Document& document;                      ///< the document under check; reports go to it
    CompileTimeComputableValues computable;  ///< symbols known at compile time
    function_t* currentFunction = nullptr;   ///< the function whose body is walked, or null
    bool refinementWarnings;                 ///< emit the refinement-checking warnings of edges
    SyncKind syncUsed = SyncKind::NONE;      ///< the kinds of synchronisation seen so far
    template_t* currentTemplate = nullptr;   ///< the template being walked, or null

private:
    /// The rule of one node whose operands all passed.
    bool checkNode(const expression_t& e);
    /// The common end of a rule: "$Type_error" at the node for an unknown result, else the
    /// node takes the result.
    bool finishRule(const expression_t& e, const type_t& result);

    bool checkUnaryOperator(const expression_t& e);        // arithmetic_rules.cpp
    bool checkArithmetic(const expression_t& e);           // arithmetic_rules.cpp
    bool checkBuiltinFunction(const expression_t& e);      // arithmetic_rules.cpp
    bool checkBoolean(const expression_t& e);              // boolean_rules.cpp
    bool checkComparison(const expression_t& e);           // boolean_rules.cpp
    bool checkAssignment(const expression_t& e);           // assignment_rules.cpp
    bool checkIncrement(const expression_t& e);            // assignment_rules.cpp
    bool checkSubscript(const expression_t& e);            // assignment_rules.cpp
    bool checkCall(const expression_t& e);                 // assignment_rules.cpp
    bool checkInlineIf(const expression_t& e);             // assignment_rules.cpp
    bool checkComma(const expression_t& e);                // assignment_rules.cpp
    bool checkQuantifierOrDynamic(const expression_t& e);  // quantifier_rules.cpp
    bool checkBoundedQuantifier(const expression_t& e);    // quantifier_rules.cpp
    bool checkSpawn(const expression_t& e);                // quantifier_rules.cpp
    bool checkDynamicSum(const expression_t& e);           // quantifier_rules.cpp
    bool checkQuery(const expression_t& e);                // query_rules.cpp
    bool checkPartialControl(const expression_t& e);       // query_rules.cpp
    bool checkBoundedControl(const expression_t& e);       // query_rules.cpp
    bool checkSupInf(const expression_t& e);               // query_rules.cpp
    bool checkProbability(const expression_t& e);          // statistical_query_rules.cpp
    bool checkSimulate(const expression_t& e);             // statistical_query_rules.cpp
    bool checkMinMaxExpectation(const expression_t& e);    // statistical_query_rules.cpp

    /// The operand is numeric, else "$Number_expected" at it.
    bool requireNumeric(const expression_t& operand);

    // ---- Helpers of the document walk ----
    /// A channel named by a priority or an I/O declaration: a channel (or array of channels)
    /// whose subscripts are computable at compile time and free of side effects. The effect
    /// test reads the whole expression when wholeForEffects, else each subscripted part.
    void checkNamedChannel(const expression_t& e, bool wholeForEffects);  // priority_and_io_checks.cpp
    /// Adds to the synchronisation kind seen so far (syncUsed) what a synchronisation or an
    /// I/O declaration uses: directed (I/O) and/or CSP synchronisation. True when the model
    /// mixes the two, now or before (syncUsed is then MIXED).
    bool recordSyncKind(bool io, bool csp);  // edge_checks.cpp
};

}  // namespace QORL
