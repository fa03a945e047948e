// The first concrete builder: parser events for expressions and types become expression and
// type trees of a Document.
//
// Operands wait on two stacks (expressions in `fragments`, types in `typeFragments`); each
// operation takes its operands from the top and pushes its result. Names resolve in a stack of
// scopes whose bottom is the document's global frame. An operation that fails pushes a
// placeholder first and then throws TypeException, which the parser reports through
// reportError at the current range before it parses on; so the stacks stay balanced. Model
// faults that do not stop an operation (a wrong argument count) are reported directly.
//
// The statement and document builders and the query builders derive from this class and reach
// its stacks and helpers directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/symbol.h"
#include "modeldoc/template.h"
#include "modeldoc/type.h"
#include "modeldoc/type_exception.h"
#include "parser/builder/abstract_builder.h"
#include "parser/builder/expr_stack.h"

namespace QORL {

class ExpressionBuilder : public AbstractBuilder
{
public:
    /// A builder over the document: empty stacks and the document's global frame as the only
    /// scope. The document must outlive the builder.
    explicit ExpressionBuilder(Document& document);
    ~ExpressionBuilder() override;

    ExpressionBuilder(const ExpressionBuilder&) = delete;
    ExpressionBuilder& operator=(const ExpressionBuilder&) = delete;

    /// The expression stack; after a single expression was parsed, its top is the result.
    ExprStack& exprStack() { return fragments; }

    /// Resolves the name in the innermost scope and then outwards; false when not found
    /// (out is left unchanged).
    bool lookupSymbol(const std::string& name, symbol_t& out) const;

    /// Adds to the set every symbol the expression reads and, transitively, the symbols read by
    /// the initialisers of the variables among them. Functions and parameters end the chain.
    static void collectRestricted(std::set<symbol_t>& restricted, const expression_t& expression);

    /// Whether the expression is a MITL formula node (MITL_FORMULA .. MITL_FORALL).
    static bool isMitl(const expression_t& expression);
    /// MITL_ATOM over the expression, at the unknown position and without type.
    static expression_t makeMitlAtom(expression_t expression);

    // ---- Source positions, errors and scanner queries ----
    void addSourcePosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                           const std::string& path) override;
    std::uint32_t lastSourcePosition() const override;
    /// Appends the error at the current range to the document; never throws.
    void reportError(const TypeException& error) override;
    /// Appends the warning at the current range to the document; never throws.
    void reportWarning(const TypeException& warning) override;
    /// True when the name resolves to a type definition in the current scope.
    bool isTypeName(const char* name) override;

    // ---- Types (type_building.cpp) ----
    void typeDuplicate() override;
    void typePop() override;
    void typeBool(std::uint32_t prefix) override;
    void typeInt(std::uint32_t prefix) override;
    void typeString(std::uint32_t prefix) override;
    void typeDouble(std::uint32_t prefix) override;
    void typeBoundedInt(std::uint32_t prefix) override;
    void typeChannel(std::uint32_t prefix) override;
    void typeClock(std::uint32_t prefix) override;
    void typeVoid() override;
    void typeScalar(std::uint32_t prefix) override;
    void typeName(std::uint32_t prefix, const char* name) override;

    // ---- Leaves and calls (expression_builder.cpp) ----
    void exprFalse() override;
    void exprTrue() override;
    void exprDouble(double value) override;
    /// The literal with its quotes; equal texts share one entry of the document's string table.
    void exprString(const char* literal) override;
    void exprId(const char* name) override;
    void exprLocation() override;
    void exprNar(std::int32_t value) override;
    void exprCallBegin() override;
    void exprCallEnd(std::uint32_t arguments) override;

    // ---- Operators (operator_expressions.cpp) ----
    void exprArray() override;
    void exprPostIncrement() override;
    void exprPreIncrement() override;
    void exprPostDecrement() override;
    void exprPreDecrement() override;
    void exprAssignment(int kind) override;
    void exprUnary(int kind) override;
    void exprBinary(int kind) override;
    void exprNary(int kind, std::uint32_t operands) override;
    void exprTernary(int kind, bool firstMissing) override;
    void exprInlineIf() override;
    void exprComma() override;
    void exprDeadlock() override;
    void exprBuiltinFunction1(int kind) override;
    void exprBuiltinFunction2(int kind) override;
    void exprBuiltinFunction3(int kind) override;

    // ---- Member access (member_access.cpp) ----
    void exprDot(const char* member) override;

    // ---- Quantifiers and dynamic processes (quantifier_expressions.cpp) ----
    void exprForAllBegin(const char* name) override;
    void exprForAllEnd(const char* name) override;
    void exprExistsBegin(const char* name) override;
    void exprExistsEnd(const char* name) override;
    void exprSumBegin(const char* name) override;
    void exprSumEnd(const char* name) override;
    void exprSpawn(int arguments) override;
    void exprExit() override;
    void exprNumOf() override;
    void exprForAllDynamicBegin(const char* name, const char* templateName) override;
    void exprForAllDynamicEnd(const char* name) override;
    void exprExistsAllDynamicBegin(const char* name, const char* templateName) override;
    void exprExistsAllDynamicEnd(const char* name) override;
    void exprSumDynamicBegin(const char* name, const char* templateName) override;
    void exprSumDynamicEnd(const char* name) override;
    void exprForeachDynamicBegin(const char* name, const char* templateName) override;
    void exprForeachDynamicEnd(const char* name) override;

    // ---- Query expressions (query_expressions.cpp, simulation_query.cpp) ----
    void exprScenario(const char* chartName) override;
    void exprProbaQualitative(int pathType, int comparison, double probability) override;
    /// Operands: run count, bound kind, bound value, then the two formulas in the order the
    /// grammar left them: for "Pr[..](<> f)" the goal f, then true (what must hold on the way).
    void exprProbaQuantitative(int pathType) override;
    /// "Pr[..](a U b)" as PROBA_ESTIMATE_DIAMOND with the operands of "<>": the goal b at
    /// operand 3, the condition a that holds until then at operand 4.
    void exprProbaUntil() override;
    void exprProbaCompare(int firstPathType, int secondPathType) override;
    void exprProbaExpected(const char* aggregate) override;
    void exprSimulate(int expressions, bool hasFilter, int count) override;
    void exprMinMaxExp(int kind, int form, int pathType) override;
    void exprLoadStrategy() override;
    void exprSaveStrategy() override;

    // ---- MITL formulas (mitl_formulas.cpp) ----
    void exprMitlFormula() override;
    void exprMitlUntil(int lower, int upper) override;
    void exprMitlRelease(int lower, int upper) override;
    void exprMitlDisj() override;
    void exprMitlConj() override;
    void exprMitlNext() override;
    void exprMitlAtom() override;
    void exprMitlEventually(int lower, int upper) override;
    void exprMitlAlways(int lower, int upper) override;

    /// Whether the builder builds query records (the query builders answer true).
    virtual bool isQueryBuilder();

    friend expression_t buildObserverQuery(ExpressionBuilder& builder);

protected:
    ExprStack fragments;                    ///< the expression stack
    std::vector<type_t> typeFragments;      ///< the type stack
    std::deque<frame_t> frames;             ///< the scopes; the bottom one is the global frame
    Document& document;                     ///< the document being built (not owned)
    template_t* currentTemplate = nullptr;  ///< the template being built; null outside templates
    std::uint32_t scalarCount = 0;          ///< scalar-set types made so far (their labels' numbers)
    /// For every open dynamic quantifier: its variable's name -> its dynamic template's frame.
    std::map<std::string, frame_t> dynamicFrames;

    /// Pushes a scope; lookups see beyond it what the frame's own parent link shows.
    void pushFrame(frame_t frame);
    /// Removes the innermost scope; the global frame at the bottom is never removed.
    void popFrame();

    /// The type of a binary node: none, or that of its left or right operand.
    enum class NodeType { none, left, right };
    /// Replaces the two top fragments (left below right) by the node kind(left, right) at the
    /// current range, typed as nodeType says.
    void combineTopTwo(kind_t kind, NodeType nodeType);
    /// Replaces the top fragment by the node kind(top) at the current range, untyped or typed as
    /// its operand.
    void wrapTop(kind_t kind, bool typedAsOperand);
    /// Replaces the two top fragments, each made a formula, by kind(left, [lower, upper], right)
    /// (MITL_UNTIL or MITL_RELEASE) at the current range.
    void combineTopTwoWithin(kind_t kind, int lower, int upper);

    /// A CONSTANT of the value typed INT at the current range.
    expression_t newConstant(std::int32_t value);
    /// A CONSTANT holding the double, typed DOUBLE, at the current range.
    expression_t newDouble(double value);
    /// The type wrapped in the prefix nodes of a PREFIX value (1 const, 2 urgent, 4 broadcast,
    /// 6 urgent broadcast, 8 meta, 16 hybrid); any other value leaves it unchanged.
    type_t withTypePrefix(std::uint32_t prefix, type_t type);

    /// Declares the variable of a dynamic quantifier over the template: records the template's
    /// frame under the name in dynamicFrames. Throws "Template referenced before used" when the
    /// template's body has not begun yet.
    void bindDynamicVariable(template_t& dynamicTemplate, const std::string& name);

    /// Whether the symbol's user data is a variable record (QORL::variable_t): the records of
    /// functions, instances, processes, locations, branchpoints and instance lines come with
    /// types of their own kinds.
    static bool designatesVariable(const symbol_t& symbol);

    /// The text of a string literal without its enclosing quotes; a missing quote takes no
    /// character with it.
    static std::string stripQuotes(const char* literal);
    /// The index of the text in the document's string table, appended when it is new.
    std::int32_t stringIndex(const std::string& text);

    /// Pushes a type on the type stack.
    void pushType(type_t type) { typeFragments.push_back(std::move(type)); }
    /// Removes and returns the top type; throws TypeException when the type stack is empty.
    type_t popType();
    /// Pushes the VOID_TYPE placeholder of a failed type operation.
    void pushTypePlaceholder();

private:
    /// One open quantifier: the frame its Begin pushed.
    struct OpenQuantifier
    {
        frame_t frame;
    };

    void beginDynamicQuantifier(const char* name, const char* templateName);
    /// The End of a bounded quantifier of the kind (FORALL, EXISTS or SUM).
    void endBoundedQuantifier(kind_t kind);
    /// The End of a dynamic quantifier of the kind; mitlKind is its MITL form (or the kind
    /// itself when a MITL body keeps it ordinary); type as the dynamic quantifier table says.
    void endDynamicQuantifier(const char* name, kind_t kind, kind_t mitlKind);
    /// Pops the quantifier scope when the top frame is the one its Begin pushed; the symbol of
    /// its variable through out. False (nothing popped) when the Begin never opened a scope.
    bool closeQuantifierScope(symbol_t& variable);
    /// Types the two feature entries (top and the one below it) LIST unless either is true.
    void typeFeatureLists(std::uint32_t depthOfFirst);

    std::vector<OpenQuantifier> openQuantifiers_;
    /// Index over document.strings (first occurrence of each text); extended lazily, since
    /// other builders of the same document may have appended texts.
    std::unordered_map<std::string, std::int32_t> stringTableIndex_;
    std::size_t indexedStrings_ = 0;
    /// The 16-bit range of a plain int, made once: every plain int this builder declares shares
    /// its base and bounds (types are values; the bounds are constants at no place).
    type_t defaultIntRange_;
};

/// The rewritten scenario query of an observer: SCENARIO_BOUNDS(O.lmin, O.lmax), O the
/// document's observer process, resolved in the builder's scopes. Throws std::logic_error
/// "Unresolved observer TA symbol" when the name does not resolve.
expression_t buildObserverQuery(ExpressionBuilder& builder);

}  // namespace QORL
