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
// type_relations.cpp, compile_time_checks.cpp, initialiser_match.cpp,
// conditions_and_effects.cpp, process_parameters.cpp, and the expression checker in
// check_expression.cpp with one file of rules per family of kinds (*_rules.cpp).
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

class TypeChecker : public SystemVisitor, public AbstractStatementVisitor {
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

    // ---- Initialisers (initialiser_match.cpp) ----
    /// Matches an initialiser against the declared type, reporting what does not fit; returns
    /// the initialiser to keep: the given one, or a list rebuilt in the type's order.
    expression_t matchInitialiser(const type_t& type, const expression_t& initialiser);

    // ---- Conditions and effects (conditions_and_effects.cpp) ----
    /// Integral or a constraint, else "$Boolean_expected".
    bool checkCondition(const expression_t& e);
    /// Warns "$Expression_does_not_have_any_effect" at a value that is thrown away unused.
    void warnNoEffect(const expression_t& e);

    // ---- State ----
    Document& document;                      ///< the document under check; reports go to it
    CompileTimeComputableValues computable;  ///< symbols known at compile time
    function_t* currentFunction = nullptr;   ///< the function whose body is walked, or null
    bool refinementWarnings;                 ///< emit the refinement-checking warnings of edges
    std::int32_t syncUsed = 0;               ///< 0 none, 1 I/O, 2 CSP, -1 both kinds of sync seen
    template_t* currentTemplate = nullptr;   ///< the template being walked, or null

private:
    /// The rule of one node whose operands all passed.
    bool checkNode(const expression_t& e);
    /// The common end of a rule: "$Type_error" at the node for an unknown result, else the
    /// node takes the result.
    bool finishRule(const expression_t& e, const type_t& result);

    bool checkArithmetic(const expression_t& e);        // arithmetic_rules.cpp
    bool checkBuiltinFunction(const expression_t& e);   // arithmetic_rules.cpp
    bool checkBoolean(const expression_t& e);           // boolean_rules.cpp
    bool checkComparison(const expression_t& e);        // boolean_rules.cpp
    bool checkAssignment(const expression_t& e);        // assignment_rules.cpp
    bool checkIncrement(const expression_t& e);         // assignment_rules.cpp
    bool checkSubscript(const expression_t& e);         // assignment_rules.cpp
    bool checkCall(const expression_t& e);              // assignment_rules.cpp
    bool checkInlineIf(const expression_t& e);          // assignment_rules.cpp
    bool checkComma(const expression_t& e);             // assignment_rules.cpp
    bool checkQuantifierOrDynamic(const expression_t& e);  // quantifier_rules.cpp
    bool checkQuery(const expression_t& e);                // query_rules.cpp

    /// The operand is numeric, else "$Number_expected" at it.
    bool requireNumeric(const expression_t& operand);
};

}  // namespace QORL
