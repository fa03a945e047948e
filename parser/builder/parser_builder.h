// The interface of parser events: what the text parser and the XML model reader report.
//
// Event sources report what they recognise bottom-up and in source order; a builder turns the
// events into a document (or query records, or observer automata). Before every event the source
// calls setSourceRange with the range the event belongs to. Names and texts are NUL-terminated
// and valid only during the call: a builder copies what it keeps. A kind is a QORL::kind_t value
// passed as an int; a prefix is one of the PREFIX values below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QORL {

class TypeException;

class ParserBuilder {
public:
    /// Type prefixes as the grammar passes them: one value, not a set of independent bits.
    enum PREFIX : std::uint32_t {
        PREFIX_NONE = 0,
        PREFIX_CONST = 1,
        PREFIX_URGENT = 2,
        PREFIX_BROADCAST = 4,
        PREFIX_URGENT_BROADCAST = 6,
        PREFIX_META = 8,
        PREFIX_HYBRID = 16,
    };

    virtual ~ParserBuilder() = default;

    // Source positions, errors and scanner queries.
    virtual void addSourcePosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                                   const std::string& path) = 0;
    /// The highest position the builder's target already holds (0 for none): a text parsed into
    /// a document loaded before another starts past the document's own positions.
    virtual std::uint32_t lastSourcePosition() const { return 0; }
    virtual void setSourceRange(std::uint32_t start, std::uint32_t end) = 0;
    virtual void reportError(const TypeException& error) = 0;
    virtual void reportWarning(const TypeException& warning) = 0;
    /// Whether the identifier names a type in the current scope (the scanner asks for each one).
    virtual bool isTypeName(const char* name) = 0;

    // Types.
    virtual void typeDuplicate() = 0;
    virtual void typePop() = 0;
    virtual void typeBool(std::uint32_t prefix) = 0;
    virtual void typeInt(std::uint32_t prefix) = 0;
    virtual void typeString(std::uint32_t prefix) = 0;
    virtual void typeDouble(std::uint32_t prefix) = 0;
    virtual void typeBoundedInt(std::uint32_t prefix) = 0;
    virtual void typeChannel(std::uint32_t prefix) = 0;
    virtual void typeClock(std::uint32_t prefix) = 0;
    virtual void typeVoid() = 0;
    /// n: how far below the top of the type stack the element type lies.
    virtual void typeArrayOfSize(std::size_t n) = 0;
    virtual void typeArrayOfType(std::size_t n) = 0;
    virtual void typeScalar(std::uint32_t prefix) = 0;
    virtual void typeName(std::uint32_t prefix, const char* name) = 0;
    virtual void typeStruct(std::uint32_t prefix, std::uint32_t fields) = 0;
    virtual void structField(const char* name) = 0;

    // Declarations, progress measures and gantt charts.
    virtual void declTypeDef(const char* name) = 0;
    virtual void declVar(const char* name, bool hasInitialiser) = 0;
    virtual void declInitialieserList(std::uint32_t fields) = 0;
    /// name is "" for an unnamed field initialiser.
    virtual void declFieldInit(const char* name) = 0;
    virtual void declProgress(bool hasGuard) = 0;
    virtual void ganttDeclStart(const char* name) = 0;
    virtual void ganttDeclSelect(const char* name) = 0;
    virtual void ganttDeclEnd() = 0;
    virtual void ganttStart() = 0;
    virtual void ganttEntrySelect(const char* name) = 0;
    virtual void ganttEntryEnd() = 0;
    virtual void declParameter(const char* name, bool byReference) = 0;
    virtual void declFuncBegin(const char* name) = 0;
    virtual void declFuncEnd() = 0;
    /// The library name as written: a string literal with its quotes.
    virtual void dynamicLoad(const char* libraryLiteral) = 0;
    virtual void declExternalFunc(const char* librarySymbol, const char* declaredName) = 0;

    // Templates, locations and edges.
    virtual void lscProcBegin(const char* name, bool isTimedAutomaton, const std::string& chartType,
                              const std::string& chartMode) = 0;
    virtual void procEnd() = 0;
    virtual void procState(const char* name, bool hasInvariant, bool hasExponentialRate) = 0;
    virtual void procStateCommit(const char* name) = 0;
    virtual void procStateUrgent(const char* name) = 0;
    virtual void procStateInit(const char* name) = 0;
    virtual void procEdgeBegin(const char* source, const char* target, bool controllable, const char* action) = 0;
    virtual void procEdgeEnd(const char* source, const char* target) = 0;
    virtual void procSelect(const char* name) = 0;
    virtual void procGuard() = 0;
    /// direction: 0 receive ("?"), 1 send ("!"), 2 no marker.
    virtual void procSync(int direction) = 0;
    virtual void procUpdate() = 0;
    virtual void procProb() = 0;
    virtual void procBranchpoint(const char* name) = 0;

    // Live sequence charts and instance names.
    virtual void procInstanceLine() = 0;
    virtual void instanceName(const char* name, bool hasArguments) = 0;
    virtual void instanceNameBegin(const char* name) = 0;
    virtual void instancNameEnd(const char* name, std::size_t arguments) = 0;
    virtual void procMessage(const char* source, const char* target, int location, bool inPrechart) = 0;
    virtual void procMessage(int direction) = 0;
    virtual void procCondition(const std::vector<std::string>& anchors, int location, bool inPrechart, bool hot) = 0;
    virtual void procCondition() = 0;
    virtual void procLscUpdate(const char* anchor, int location, bool inPrechart) = 0;
    virtual void procLscUpdate() = 0;
    virtual void hasPrechart(bool prechart) = 0;

    // Statements.
    virtual void statementBlockBegin() = 0;
    virtual void statementBlockEnd() = 0;
    virtual void emptyStatement() = 0;
    virtual void forBegin() = 0;
    virtual void forEnd() = 0;
    virtual void iterationBegin(const char* name) = 0;
    virtual void iterationEnd(const char* name) = 0;
    virtual void whileBegin() = 0;
    virtual void whileEnd() = 0;
    virtual void doWhileBegin() = 0;
    virtual void doWhileEnd() = 0;
    virtual void ifBegin() = 0;
    virtual void ifCondition() = 0;
    virtual void ifThen() = 0;
    virtual void ifThenElse(bool hasElse) = 0;
    virtual void breakStatement() = 0;
    virtual void continueStatement() = 0;
    virtual void switchStatement() = 0;
    virtual void switchEnd() = 0;
    virtual void caseBegin() = 0;
    virtual void caseEnd() = 0;
    virtual void defaultBegin() = 0;
    virtual void defaultEnd() = 0;
    virtual void exprStatement() = 0;
    virtual void returnStatement(bool hasValue) = 0;
    virtual void assertStatement() = 0;

    // Expressions.
    virtual void exprFalse() = 0;
    virtual void exprTrue() = 0;
    virtual void exprDouble(double value) = 0;
    /// The token text of a string literal, with its quotes.
    virtual void exprString(const char* literal) = 0;
    virtual void exprId(const char* name) = 0;
    virtual void exprLocation() = 0;
    virtual void exprNar(std::int32_t value) = 0;
    virtual void exprCallBegin() = 0;
    virtual void exprCallEnd(std::uint32_t arguments) = 0;
    virtual void exprArray() = 0;
    virtual void exprPostIncrement() = 0;
    virtual void exprPreIncrement() = 0;
    virtual void exprPostDecrement() = 0;
    virtual void exprPreDecrement() = 0;
    virtual void exprAssignment(int kind) = 0;
    virtual void exprUnary(int kind) = 0;
    virtual void exprBinary(int kind) = 0;
    virtual void exprNary(int kind, std::uint32_t operands) = 0;
    virtual void exprScenario(const char* chartName) = 0;
    virtual void exprTernary(int kind, bool firstMissing) = 0;
    virtual void exprInlineIf() = 0;
    virtual void exprComma() = 0;
    virtual void exprDot(const char* member) = 0;
    virtual void exprDeadlock() = 0;
    virtual void exprForAllBegin(const char* name) = 0;
    virtual void exprForAllEnd(const char* name) = 0;
    virtual void exprExistsBegin(const char* name) = 0;
    virtual void exprExistsEnd(const char* name) = 0;
    virtual void exprSumBegin(const char* name) = 0;
    virtual void exprSumEnd(const char* name) = 0;

    // Query expressions.
    /// pathType BOX or DIAMOND, comparison GE or LE.
    virtual void exprProbaQualitative(int pathType, int comparison, double probability) = 0;
    virtual void exprProbaQuantitative(int pathType) = 0;
    /// "Pr[..](a U b)": the run bound, a and b are on the stack (b on top).
    virtual void exprProbaUntil() = 0;
    virtual void exprProbaCompare(int firstPathType, int secondPathType) = 0;
    virtual void exprProbaExpected(const char* aggregate) = 0;
    /// count: the number written before the filter, 0 when absent.
    virtual void exprSimulate(int expressions, bool hasFilter, int count) = 0;
    virtual void exprBuiltinFunction1(int kind) = 0;
    virtual void exprBuiltinFunction2(int kind) = 0;
    virtual void exprBuiltinFunction3(int kind) = 0;
    /// form: 1 with a parenthesised expression after the quantifier, 0 without, 2 for minPr/maxPr.
    virtual void exprMinMaxExp(int kind, int form, int pathType) = 0;
    virtual void exprLoadStrategy() = 0;
    virtual void exprSaveStrategy() = 0;
    virtual void exprMitlFormula() = 0;
    virtual void exprMitlUntil(int lower, int upper) = 0;
    virtual void exprMitlRelease(int lower, int upper) = 0;
    virtual void exprMitlDisj() = 0;
    virtual void exprMitlConj() = 0;
    virtual void exprMitlNext() = 0;
    virtual void exprMitlAtom() = 0;
    virtual void exprMitlEventually(int lower, int upper) = 0;
    virtual void exprMitlAlways(int lower, int upper) = 0;
    /// Never called by the parser; kept for the game query builder.
    virtual void exprOptimize(int kind, int form, int pathType, int bound) = 0;

    // System line, end of document and queries.
    virtual void instantiationBegin(const char* name, std::size_t parameters, const char* templateName) = 0;
    virtual void instantiationEnd(const char* name, std::size_t parameters, const char* templateName,
                                  std::size_t arguments) = 0;
    virtual void process(const char* name) = 0;
    virtual void processListEnd() = 0;
    virtual void documentEnd() = 0;
    virtual void expectationComment(const char* text) = 0;
    virtual void property() = 0;
    virtual void scenario(const char* chartName) = 0;
    virtual void parse(const char* propertyText) = 0;
    virtual void strategyDeclaration(const char* strategyName) = 0;
    virtual void subjection(const char* strategyName) = 0;
    virtual void imitation(const char* strategyName) = 0;

    // Update hooks, priorities, dynamic templates and dynamic processes.
    virtual void beforeUpdate() = 0;
    virtual void afterUpdate() = 0;
    virtual void beginChanPriority() = 0;
    /// separator: ',' same level, '<' next level.
    virtual void addChanPriority(char separator) = 0;
    virtual void defaultChanPriority() = 0;
    virtual void incProcPriority() = 0;
    virtual void procPriority(const std::string& processName) = 0;
    virtual void declDynamicTemplate(const std::string& templateName) = 0;
    virtual void exprSpawn(int arguments) = 0;
    virtual void exprExit() = 0;
    virtual void exprNumOf() = 0;
    virtual void exprForAllDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprForAllDynamicEnd(const char* name) = 0;
    virtual void exprExistsAllDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprExistsAllDynamicEnd(const char* name) = 0;
    virtual void exprSumDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprSumDynamicEnd(const char* name) = 0;
    virtual void exprForeachDynamicBegin(const char* name, const char* templateName) = 0;
    virtual void exprForeachDynamicEnd(const char* name) = 0;
    // The next five are never called by the parser.
    virtual void exprMITLDynamicForAllBegin(const char* name, const char* templateName) = 0;
    virtual void exprMITLDynamicForAllEnd(const char* name) = 0;
    virtual void exprMITLDynamicExistsBegin(const char* name, const char* templateName) = 0;
    virtual void exprMITLDynamicExistsEnd(const char* name) = 0;
    virtual void exprDynamicProcessExpr(int kind) = 0;

    // Queries of an XML model (the XML reader calls these).
    virtual void modelOption(const char* key, const char* value) = 0;
    virtual void queryBegin() = 0;
    virtual void queryFormula(const char* formula, const char* location) = 0;
    virtual void queryComment(const char* comment) = 0;
    virtual void queryOption(const char* key, const char* value) = 0;
    virtual void expectationBegin() = 0;
    virtual void expectationEnd() = 0;
    virtual void expectationValue(const char* outcome, const char* type, const char* value) = 0;
    /// unit is null when the document gives none.
    virtual void expectResource(const char* name, const char* value, const char* unit) = 0;
    virtual void queryResultsBegin() = 0;
    virtual void queryResultsEnd() = 0;
    virtual void queryEnd() = 0;
};

}  // namespace QORL
