// A builder for the parser's tests: it records every event as one line of text.
//
// Calls are logged as "slot(arg,arg)" ("typePop" without arguments); kinds are written by name
// ("exprBinary(PLUS)"). Errors and warnings are kept with the range they were reported at, and
// the position records with their four values. Slots named in failingSlots throw a
// TypeException after recording, to exercise the parser's guards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "parser/builder/abstract_builder.h"

namespace QORL::testing {

/// The name of a kind as the tests write it ("PLUS", "MIN_EXP"); the number for others.
std::string kindName(int kind);

class RecordingBuilder : public AbstractBuilder {
public:
    struct Report {
        std::string message;
        std::uint32_t start;
        std::uint32_t end;
    };
    struct PositionRecord {
        std::uint32_t position;
        std::uint32_t offset;
        std::uint32_t line;
        std::string path;
    };

    std::vector<std::string> calls;
    std::vector<Report> errors;
    std::vector<Report> warnings;
    std::vector<PositionRecord> positions;
    /// Identifiers that isTypeName answers true for.
    std::set<std::string> typeNames;
    /// Slots that throw TypeException("$Failed_<slot>") after recording.
    std::set<std::string> failingSlots;
    /// When set, each logged call carries the source range it was made at: "slot(args)@start-end".
    bool logRanges = false;

    /// Every call joined by single blanks.
    std::string log() const;
    /// The error messages joined by " | ".
    std::string errorLog() const;

    void addSourcePosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                           const std::string& path) override;
    void reportError(const TypeException& error) override;
    void reportWarning(const TypeException& warning) override;
    bool isTypeName(const char* name) override;

    // Every event slot, recorded.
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
    void typeArrayOfSize(std::size_t n) override;
    void typeArrayOfType(std::size_t n) override;
    void typeScalar(std::uint32_t prefix) override;
    void typeName(std::uint32_t prefix, const char* name) override;
    void typeStruct(std::uint32_t prefix, std::uint32_t fields) override;
    void structField(const char* name) override;
    void declTypeDef(const char* name) override;
    void declVar(const char* name, bool hasInitialiser) override;
    void declInitialieserList(std::uint32_t fields) override;
    void declFieldInit(const char* name) override;
    void declProgress(bool hasGuard) override;
    void ganttDeclStart(const char* name) override;
    void ganttDeclSelect(const char* name) override;
    void ganttDeclEnd() override;
    void ganttStart() override;
    void ganttEntrySelect(const char* name) override;
    void ganttEntryEnd() override;
    void declParameter(const char* name, bool byReference) override;
    void declFuncBegin(const char* name) override;
    void declFuncEnd() override;
    void dynamicLoad(const char* libraryLiteral) override;
    void declExternalFunc(const char* librarySymbol, const char* declaredName) override;
    void lscProcBegin(const char* name, bool isTimedAutomaton, const std::string& chartType, const std::string& chartMode) override;
    void procEnd() override;
    void procState(const char* name, bool hasInvariant, bool hasExponentialRate) override;
    void procStateCommit(const char* name) override;
    void procStateUrgent(const char* name) override;
    void procStateInit(const char* name) override;
    void procEdgeBegin(const char* source, const char* target, bool controllable, const char* action) override;
    void procEdgeEnd(const char* source, const char* target) override;
    void procSelect(const char* name) override;
    void procGuard() override;
    void procSync(int direction) override;
    void procUpdate() override;
    void procProb() override;
    void procBranchpoint(const char* name) override;
    void procInstanceLine() override;
    void instanceName(const char* name, bool hasArguments) override;
    void instanceNameBegin(const char* name) override;
    void instancNameEnd(const char* name, std::size_t arguments) override;
    void procMessage(const char* source, const char* target, int location, bool inPrechart) override;
    void procMessage(int direction) override;
    void procCondition(const std::vector<std::string>& anchors, int location, bool inPrechart, bool hot) override;
    void procCondition() override;
    void procLscUpdate(const char* anchor, int location, bool inPrechart) override;
    void procLscUpdate() override;
    void hasPrechart(bool prechart) override;
    void statementBlockBegin() override;
    void statementBlockEnd() override;
    void emptyStatement() override;
    void forBegin() override;
    void forEnd() override;
    void iterationBegin(const char* name) override;
    void iterationEnd(const char* name) override;
    void whileBegin() override;
    void whileEnd() override;
    void doWhileBegin() override;
    void doWhileEnd() override;
    void ifBegin() override;
    void ifCondition() override;
    void ifThen() override;
    void ifThenElse(bool hasElse) override;
    void breakStatement() override;
    void continueStatement() override;
    void switchStatement() override;
    void switchEnd() override;
    void caseBegin() override;
    void caseEnd() override;
    void defaultBegin() override;
    void defaultEnd() override;
    void exprStatement() override;
    void returnStatement(bool hasValue) override;
    void assertStatement() override;
    void exprFalse() override;
    void exprTrue() override;
    void exprDouble(double value) override;
    void exprString(const char* literal) override;
    void exprId(const char* name) override;
    void exprLocation() override;
    void exprNar(std::int32_t value) override;
    void exprCallBegin() override;
    void exprCallEnd(std::uint32_t arguments) override;
    void exprArray() override;
    void exprPostIncrement() override;
    void exprPreIncrement() override;
    void exprPostDecrement() override;
    void exprPreDecrement() override;
    void exprAssignment(int kind) override;
    void exprUnary(int kind) override;
    void exprBinary(int kind) override;
    void exprNary(int kind, std::uint32_t operands) override;
    void exprScenario(const char* chartName) override;
    void exprTernary(int kind, bool firstMissing) override;
    void exprInlineIf() override;
    void exprComma() override;
    void exprDot(const char* member) override;
    void exprDeadlock() override;
    void exprForAllBegin(const char* name) override;
    void exprForAllEnd(const char* name) override;
    void exprExistsBegin(const char* name) override;
    void exprExistsEnd(const char* name) override;
    void exprSumBegin(const char* name) override;
    void exprSumEnd(const char* name) override;
    void exprProbaQualitative(int pathType, int comparison, double probability) override;
    void exprProbaQuantitative(int pathType) override;
    void exprProbaUntil() override;
    void exprProbaCompare(int firstPathType, int secondPathType) override;
    void exprProbaExpected(const char* aggregate) override;
    void exprSimulate(int expressions, bool hasFilter, int count) override;
    void exprBuiltinFunction1(int kind) override;
    void exprBuiltinFunction2(int kind) override;
    void exprBuiltinFunction3(int kind) override;
    void exprMinMaxExp(int kind, int form, int pathType) override;
    void exprLoadStrategy() override;
    void exprSaveStrategy() override;
    void exprMitlFormula() override;
    void exprMitlUntil(int lower, int upper) override;
    void exprMitlRelease(int lower, int upper) override;
    void exprMitlDisj() override;
    void exprMitlConj() override;
    void exprMitlNext() override;
    void exprMitlAtom() override;
    void exprMitlEventually(int lower, int upper) override;
    void exprMitlAlways(int lower, int upper) override;
    void exprOptimize(int kind, int form, int pathType, int bound) override;
    void instantiationBegin(const char* name, std::size_t parameters, const char* templateName) override;
    void instantiationEnd(const char* name, std::size_t parameters, const char* templateName, std::size_t arguments) override;
    void process(const char* name) override;
    void processListEnd() override;
    void documentEnd() override;
    void expectationComment(const char* text) override;
    void property() override;
    void scenario(const char* chartName) override;
    void parse(const char* propertyText) override;
    void strategyDeclaration(const char* strategyName) override;
    void subjection(const char* strategyName) override;
    void imitation(const char* strategyName) override;
    void beforeUpdate() override;
    void afterUpdate() override;
    void beginChanPriority() override;
    void addChanPriority(char separator) override;
    void defaultChanPriority() override;
    void incProcPriority() override;
    void procPriority(const std::string& processName) override;
    void declDynamicTemplate(const std::string& templateName) override;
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
    void exprMITLDynamicForAllBegin(const char* name, const char* templateName) override;
    void exprMITLDynamicForAllEnd(const char* name) override;
    void exprMITLDynamicExistsBegin(const char* name, const char* templateName) override;
    void exprMITLDynamicExistsEnd(const char* name) override;
    void exprDynamicProcessExpr(int kind) override;
    void modelOption(const char* key, const char* value) override;
    void queryBegin() override;
    void queryFormula(const char* formula, const char* location) override;
    void queryComment(const char* comment) override;
    void queryOption(const char* key, const char* value) override;
    void expectationBegin() override;
    void expectationEnd() override;
    void expectationValue(const char* outcome, const char* type, const char* value) override;
    void expectResource(const char* name, const char* value, const char* unit) override;
    void queryResultsBegin() override;
    void queryResultsEnd() override;
    void queryEnd() override;
private:
    void record(const char* slot, std::initializer_list<std::string> arguments);
    static std::string flag(bool value) { return value ? "true" : "false"; }
    static std::string text(const char* value) { return value == nullptr ? "(null)" : value; }
    static std::string number(double value);
    static std::string joined(const std::vector<std::string>& values);
};

}  // namespace QORL::testing
