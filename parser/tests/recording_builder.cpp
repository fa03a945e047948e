// A builder that records every parser event as text (see recording_builder.h).
#include "parser/tests/recording_builder.h"

#include <charconv>

#include "modeldoc/kind.h"
#include "modeldoc/type_exception.h"

namespace QORL::testing {

std::string kindName(int kind) {
    static const char* const names[] = {
        "PLUS", "MINUS", "MULT", "DIV", "MOD", "BIT_AND", "BIT_OR", "BIT_XOR", "BIT_LSHIFT", "BIT_RSHIFT",
        "AND", "OR", "XOR", "POWER", "MIN", "MAX", "RATE", "FRACTION", "LT", "LE", "EQ", "NEQ", "GE", "GT",
        "NOT", "FORALL", "EXISTS", "SUM"};
    if (kind >= 0 && kind < static_cast<int>(sizeof(names) / sizeof(names[0]))) return names[kind];
    if (isBuiltinFunctionKind(static_cast<kind_t>(kind))) return builtinFunctionName(static_cast<kind_t>(kind));
    switch (kind) {
        case ASSIGN: return "ASSIGN";
        case ASSIGN_PLUS: return "ASSIGN_PLUS";
        case ASSIGN_MINUS: return "ASSIGN_MINUS";
        case ASSIGN_DIV: return "ASSIGN_DIV";
        case ASSIGN_MOD: return "ASSIGN_MOD";
        case ASSIGN_MULT: return "ASSIGN_MULT";
        case ASSIGN_AND: return "ASSIGN_AND";
        case ASSIGN_OR: return "ASSIGN_OR";
        case ASSIGN_XOR: return "ASSIGN_XOR";
        case ASSIGN_LSHIFT: return "ASSIGN_LSHIFT";
        case ASSIGN_RSHIFT: return "ASSIGN_RSHIFT";
        case EF: return "EF";
        case EG: return "EG";
        case AF: return "AF";
        case AG: return "AG";
        case LEADS_TO: return "LEADS_TO";
        case A_UNTIL: return "A_UNTIL";
        case A_WEAK_UNTIL: return "A_WEAK_UNTIL";
        case UNSUPPORTED_QUERY: return "UNSUPPORTED_QUERY";
        case BOX: return "BOX";
        case DIAMOND: return "DIAMOND";
        case CONTROL: return "CONTROL";
        case CONTROL_PARTIAL: return "CONTROL_PARTIAL";
        case CONTROL_EF: return "CONTROL_EF";
        case CONTROL_TIME_OPT: return "CONTROL_TIME_OPT";
        case CONTROL_TIME_OPT_1: return "CONTROL_TIME_OPT_1";
        case CONTROL_TIME_OPT_0: return "CONTROL_TIME_OPT_0";
        case MIN_EXP: return "MIN_EXP";
        case MAX_EXP: return "MAX_EXP";
        case SUP: return "SUP";
        case INF: return "INF";
        case LIST: return "LIST";
        default: return std::to_string(kind);
    }
}

std::string RecordingBuilder::log() const {
    std::string result;
    for (const std::string& call : calls) {
        if (!result.empty()) result += ' ';
        result += call;
    }
    return result;
}

std::string RecordingBuilder::errorLog() const {
    std::string result;
    for (const Report& error : errors) {
        if (!result.empty()) result += " | ";
        result += error.message;
    }
    return result;
}

void RecordingBuilder::addSourcePosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                                         const std::string& path) {
    positions.push_back({position, offset, line, path});
}

void RecordingBuilder::reportError(const TypeException& error) {
    errors.push_back({error.what(), this->position.start, this->position.end});
}

void RecordingBuilder::reportWarning(const TypeException& warning) {
    warnings.push_back({warning.what(), this->position.start, this->position.end});
}

bool RecordingBuilder::isTypeName(const char* name) { return typeNames.count(name) != 0; }

void RecordingBuilder::record(const char* slot, std::initializer_list<std::string> arguments) {
    std::string call = slot;
    if (arguments.size() != 0) {
        call += '(';
        bool first = true;
        for (const std::string& argument : arguments) {
            if (!first) call += ',';
            call += argument;
            first = false;
        }
        call += ')';
    }
    if (logRanges) call += "@" + std::to_string(this->position.start) + "-" + std::to_string(this->position.end);
    calls.push_back(call);
    if (failingSlots.count(slot) != 0) throw TypeException("$Failed_" + std::string(slot));
}

std::string RecordingBuilder::number(double value) {
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string RecordingBuilder::joined(const std::vector<std::string>& values) {
    std::string result = "[";
    for (std::size_t i = 0; i < values.size(); ++i) result += (i ? "," : "") + values[i];
    return result + "]";
}

// clang-format off
void RecordingBuilder::typeDuplicate() { record("typeDuplicate", {}); }
void RecordingBuilder::typePop() { record("typePop", {}); }
void RecordingBuilder::typeBool(std::uint32_t prefix) { record("typeBool", {std::to_string(prefix)}); }
void RecordingBuilder::typeInt(std::uint32_t prefix) { record("typeInt", {std::to_string(prefix)}); }
void RecordingBuilder::typeString(std::uint32_t prefix) { record("typeString", {std::to_string(prefix)}); }
void RecordingBuilder::typeDouble(std::uint32_t prefix) { record("typeDouble", {std::to_string(prefix)}); }
void RecordingBuilder::typeBoundedInt(std::uint32_t prefix) { record("typeBoundedInt", {std::to_string(prefix)}); }
void RecordingBuilder::typeChannel(std::uint32_t prefix) { record("typeChannel", {std::to_string(prefix)}); }
void RecordingBuilder::typeClock(std::uint32_t prefix) { record("typeClock", {std::to_string(prefix)}); }
void RecordingBuilder::typeVoid() { record("typeVoid", {}); }
void RecordingBuilder::typeArrayOfSize(std::size_t n) { record("typeArrayOfSize", {std::to_string(n)}); }
void RecordingBuilder::typeArrayOfType(std::size_t n) { record("typeArrayOfType", {std::to_string(n)}); }
void RecordingBuilder::typeScalar(std::uint32_t prefix) { record("typeScalar", {std::to_string(prefix)}); }
void RecordingBuilder::typeName(std::uint32_t prefix, const char* name) { record("typeName", {std::to_string(prefix), text(name)}); }
void RecordingBuilder::typeStruct(std::uint32_t prefix, std::uint32_t fields) { record("typeStruct", {std::to_string(prefix), std::to_string(fields)}); }
void RecordingBuilder::structField(const char* name) { record("structField", {text(name)}); }
void RecordingBuilder::declTypeDef(const char* name) { record("declTypeDef", {text(name)}); }
void RecordingBuilder::declVar(const char* name, bool hasInitialiser) { record("declVar", {text(name), flag(hasInitialiser)}); }
void RecordingBuilder::declInitialieserList(std::uint32_t fields) { record("declInitialieserList", {std::to_string(fields)}); }
void RecordingBuilder::declFieldInit(const char* name) { record("declFieldInit", {text(name)}); }
void RecordingBuilder::declProgress(bool hasGuard) { record("declProgress", {flag(hasGuard)}); }
void RecordingBuilder::ganttDeclStart(const char* name) { record("ganttDeclStart", {text(name)}); }
void RecordingBuilder::ganttDeclSelect(const char* name) { record("ganttDeclSelect", {text(name)}); }
void RecordingBuilder::ganttDeclEnd() { record("ganttDeclEnd", {}); }
void RecordingBuilder::ganttStart() { record("ganttStart", {}); }
void RecordingBuilder::ganttEntrySelect(const char* name) { record("ganttEntrySelect", {text(name)}); }
void RecordingBuilder::ganttEntryEnd() { record("ganttEntryEnd", {}); }
void RecordingBuilder::declParameter(const char* name, bool byReference) { record("declParameter", {text(name), flag(byReference)}); }
void RecordingBuilder::declFuncBegin(const char* name) { record("declFuncBegin", {text(name)}); }
void RecordingBuilder::declFuncEnd() { record("declFuncEnd", {}); }
void RecordingBuilder::dynamicLoad(const char* libraryLiteral) { record("dynamicLoad", {text(libraryLiteral)}); }
void RecordingBuilder::declExternalFunc(const char* librarySymbol, const char* declaredName) { record("declExternalFunc", {text(librarySymbol), text(declaredName)}); }
void RecordingBuilder::lscProcBegin(const char* name, bool isTimedAutomaton, const std::string& chartType, const std::string& chartMode) { record("lscProcBegin", {text(name), flag(isTimedAutomaton), chartType, chartMode}); }
void RecordingBuilder::procEnd() { record("procEnd", {}); }
void RecordingBuilder::procState(const char* name, bool hasInvariant, bool hasExponentialRate) { record("procState", {text(name), flag(hasInvariant), flag(hasExponentialRate)}); }
void RecordingBuilder::procStateCommit(const char* name) { record("procStateCommit", {text(name)}); }
void RecordingBuilder::procStateUrgent(const char* name) { record("procStateUrgent", {text(name)}); }
void RecordingBuilder::procStateInit(const char* name) { record("procStateInit", {text(name)}); }
void RecordingBuilder::procEdgeBegin(const char* source, const char* target, bool controllable, const char* action) { record("procEdgeBegin", {text(source), text(target), flag(controllable), text(action)}); }
void RecordingBuilder::procEdgeEnd(const char* source, const char* target) { record("procEdgeEnd", {text(source), text(target)}); }
void RecordingBuilder::procSelect(const char* name) { record("procSelect", {text(name)}); }
void RecordingBuilder::procGuard() { record("procGuard", {}); }
void RecordingBuilder::procSync(int direction) { record("procSync", {std::to_string(direction)}); }
void RecordingBuilder::procUpdate() { record("procUpdate", {}); }
void RecordingBuilder::procProb() { record("procProb", {}); }
void RecordingBuilder::procBranchpoint(const char* name) { record("procBranchpoint", {text(name)}); }
void RecordingBuilder::procInstanceLine() { record("procInstanceLine", {}); }
void RecordingBuilder::instanceName(const char* name, bool hasArguments) { record("instanceName", {text(name), flag(hasArguments)}); }
void RecordingBuilder::instanceNameBegin(const char* name) { record("instanceNameBegin", {text(name)}); }
void RecordingBuilder::instancNameEnd(const char* name, std::size_t arguments) { record("instancNameEnd", {text(name), std::to_string(arguments)}); }
void RecordingBuilder::procMessage(const char* source, const char* target, int location, bool inPrechart) { record("procMessage", {text(source), text(target), std::to_string(location), flag(inPrechart)}); }
void RecordingBuilder::procMessage(int direction) { record("procMessage", {std::to_string(direction)}); }
void RecordingBuilder::procCondition(const std::vector<std::string>& anchors, int location, bool inPrechart, bool hot) { record("procCondition", {joined(anchors), std::to_string(location), flag(inPrechart), flag(hot)}); }
void RecordingBuilder::procCondition() { record("procCondition", {}); }
void RecordingBuilder::procLscUpdate(const char* anchor, int location, bool inPrechart) { record("procLscUpdate", {text(anchor), std::to_string(location), flag(inPrechart)}); }
void RecordingBuilder::procLscUpdate() { record("procLscUpdate", {}); }
void RecordingBuilder::hasPrechart(bool prechart) { record("hasPrechart", {flag(prechart)}); }
void RecordingBuilder::statementBlockBegin() { record("statementBlockBegin", {}); }
void RecordingBuilder::statementBlockEnd() { record("statementBlockEnd", {}); }
void RecordingBuilder::emptyStatement() { record("emptyStatement", {}); }
void RecordingBuilder::forBegin() { record("forBegin", {}); }
void RecordingBuilder::forEnd() { record("forEnd", {}); }
void RecordingBuilder::iterationBegin(const char* name) { record("iterationBegin", {text(name)}); }
void RecordingBuilder::iterationEnd(const char* name) { record("iterationEnd", {text(name)}); }
void RecordingBuilder::whileBegin() { record("whileBegin", {}); }
void RecordingBuilder::whileEnd() { record("whileEnd", {}); }
void RecordingBuilder::doWhileBegin() { record("doWhileBegin", {}); }
void RecordingBuilder::doWhileEnd() { record("doWhileEnd", {}); }
void RecordingBuilder::ifBegin() { record("ifBegin", {}); }
void RecordingBuilder::ifCondition() { record("ifCondition", {}); }
void RecordingBuilder::ifThen() { record("ifThen", {}); }
void RecordingBuilder::ifThenElse(bool hasElse) { record("ifThenElse", {flag(hasElse)}); }
void RecordingBuilder::breakStatement() { record("breakStatement", {}); }
void RecordingBuilder::continueStatement() { record("continueStatement", {}); }
void RecordingBuilder::switchStatement() { record("switchStatement", {}); }
void RecordingBuilder::switchEnd() { record("switchEnd", {}); }
void RecordingBuilder::caseBegin() { record("caseBegin", {}); }
void RecordingBuilder::caseEnd() { record("caseEnd", {}); }
void RecordingBuilder::defaultBegin() { record("defaultBegin", {}); }
void RecordingBuilder::defaultEnd() { record("defaultEnd", {}); }
void RecordingBuilder::exprStatement() { record("exprStatement", {}); }
void RecordingBuilder::returnStatement(bool hasValue) { record("returnStatement", {flag(hasValue)}); }
void RecordingBuilder::assertStatement() { record("assertStatement", {}); }
void RecordingBuilder::exprFalse() { record("exprFalse", {}); }
void RecordingBuilder::exprTrue() { record("exprTrue", {}); }
void RecordingBuilder::exprDouble(double value) { record("exprDouble", {number(value)}); }
void RecordingBuilder::exprString(const char* literal) { record("exprString", {text(literal)}); }
void RecordingBuilder::exprId(const char* name) { record("exprId", {text(name)}); }
void RecordingBuilder::exprLocation() { record("exprLocation", {}); }
void RecordingBuilder::exprNar(std::int32_t value) { record("exprNar", {std::to_string(value)}); }
void RecordingBuilder::exprCallBegin() { record("exprCallBegin", {}); }
void RecordingBuilder::exprCallEnd(std::uint32_t arguments) { record("exprCallEnd", {std::to_string(arguments)}); }
void RecordingBuilder::exprArray() { record("exprArray", {}); }
void RecordingBuilder::exprPostIncrement() { record("exprPostIncrement", {}); }
void RecordingBuilder::exprPreIncrement() { record("exprPreIncrement", {}); }
void RecordingBuilder::exprPostDecrement() { record("exprPostDecrement", {}); }
void RecordingBuilder::exprPreDecrement() { record("exprPreDecrement", {}); }
void RecordingBuilder::exprAssignment(int kind) { record("exprAssignment", {kindName(kind)}); }
void RecordingBuilder::exprUnary(int kind) { record("exprUnary", {kindName(kind)}); }
void RecordingBuilder::exprBinary(int kind) { record("exprBinary", {kindName(kind)}); }
void RecordingBuilder::exprNary(int kind, std::uint32_t operands) { record("exprNary", {kindName(kind), std::to_string(operands)}); }
void RecordingBuilder::exprScenario(const char* chartName) { record("exprScenario", {text(chartName)}); }
void RecordingBuilder::exprTernary(int kind, bool firstMissing) { record("exprTernary", {kindName(kind), flag(firstMissing)}); }
void RecordingBuilder::exprInlineIf() { record("exprInlineIf", {}); }
void RecordingBuilder::exprComma() { record("exprComma", {}); }
void RecordingBuilder::exprDot(const char* member) { record("exprDot", {text(member)}); }
void RecordingBuilder::exprDeadlock() { record("exprDeadlock", {}); }
void RecordingBuilder::exprForAllBegin(const char* name) { record("exprForAllBegin", {text(name)}); }
void RecordingBuilder::exprForAllEnd(const char* name) { record("exprForAllEnd", {text(name)}); }
void RecordingBuilder::exprExistsBegin(const char* name) { record("exprExistsBegin", {text(name)}); }
void RecordingBuilder::exprExistsEnd(const char* name) { record("exprExistsEnd", {text(name)}); }
void RecordingBuilder::exprSumBegin(const char* name) { record("exprSumBegin", {text(name)}); }
void RecordingBuilder::exprSumEnd(const char* name) { record("exprSumEnd", {text(name)}); }
void RecordingBuilder::exprProbaQualitative(int pathType, int comparison, double probability) { record("exprProbaQualitative", {kindName(pathType), kindName(comparison), number(probability)}); }
void RecordingBuilder::exprProbaQuantitative(int pathType) { record("exprProbaQuantitative", {kindName(pathType)}); }
void RecordingBuilder::exprProbaUntil() { record("exprProbaUntil", {}); }
void RecordingBuilder::exprProbaCompare(int firstPathType, int secondPathType) { record("exprProbaCompare", {kindName(firstPathType), kindName(secondPathType)}); }
void RecordingBuilder::exprProbaExpected(const char* aggregate) { record("exprProbaExpected", {text(aggregate)}); }
void RecordingBuilder::exprSimulate(int expressions, bool hasFilter, int count) { record("exprSimulate", {std::to_string(expressions), flag(hasFilter), std::to_string(count)}); }
void RecordingBuilder::exprBuiltinFunction1(int kind) { record("exprBuiltinFunction1", {kindName(kind)}); }
void RecordingBuilder::exprBuiltinFunction2(int kind) { record("exprBuiltinFunction2", {kindName(kind)}); }
void RecordingBuilder::exprBuiltinFunction3(int kind) { record("exprBuiltinFunction3", {kindName(kind)}); }
void RecordingBuilder::exprMinMaxExp(int kind, int form, int pathType) { record("exprMinMaxExp", {kindName(kind), std::to_string(form), kindName(pathType)}); }
void RecordingBuilder::exprLoadStrategy() { record("exprLoadStrategy", {}); }
void RecordingBuilder::exprSaveStrategy() { record("exprSaveStrategy", {}); }
void RecordingBuilder::exprMitlFormula() { record("exprMitlFormula", {}); }
void RecordingBuilder::exprMitlUntil(int lower, int upper) { record("exprMitlUntil", {std::to_string(lower), std::to_string(upper)}); }
void RecordingBuilder::exprMitlRelease(int lower, int upper) { record("exprMitlRelease", {std::to_string(lower), std::to_string(upper)}); }
void RecordingBuilder::exprMitlDisj() { record("exprMitlDisj", {}); }
void RecordingBuilder::exprMitlConj() { record("exprMitlConj", {}); }
void RecordingBuilder::exprMitlNext() { record("exprMitlNext", {}); }
void RecordingBuilder::exprMitlAtom() { record("exprMitlAtom", {}); }
void RecordingBuilder::exprMitlEventually(int lower, int upper) { record("exprMitlEventually", {std::to_string(lower), std::to_string(upper)}); }
void RecordingBuilder::exprMitlAlways(int lower, int upper) { record("exprMitlAlways", {std::to_string(lower), std::to_string(upper)}); }
void RecordingBuilder::exprOptimize(int kind, int form, int pathType, int bound) { record("exprOptimize", {kindName(kind), std::to_string(form), kindName(pathType), std::to_string(bound)}); }
void RecordingBuilder::instantiationBegin(const char* name, std::size_t parameters, const char* templateName) { record("instantiationBegin", {text(name), std::to_string(parameters), text(templateName)}); }
void RecordingBuilder::instantiationEnd(const char* name, std::size_t parameters, const char* templateName, std::size_t arguments) { record("instantiationEnd", {text(name), std::to_string(parameters), text(templateName), std::to_string(arguments)}); }
void RecordingBuilder::process(const char* name) { record("process", {text(name)}); }
void RecordingBuilder::processListEnd() { record("processListEnd", {}); }
void RecordingBuilder::documentEnd() { record("documentEnd", {}); }
void RecordingBuilder::expectationComment(const char* comment) { record("expectationComment", {text(comment)}); }
void RecordingBuilder::property() { record("property", {}); }
void RecordingBuilder::scenario(const char* chartName) { record("scenario", {text(chartName)}); }
void RecordingBuilder::parse(const char* propertyText) { record("parse", {text(propertyText)}); }
void RecordingBuilder::strategyDeclaration(const char* strategyName) { record("strategyDeclaration", {text(strategyName)}); }
void RecordingBuilder::subjection(const char* strategyName) { record("subjection", {text(strategyName)}); }
void RecordingBuilder::imitation(const char* strategyName) { record("imitation", {text(strategyName)}); }
void RecordingBuilder::beforeUpdate() { record("beforeUpdate", {}); }
void RecordingBuilder::afterUpdate() { record("afterUpdate", {}); }
void RecordingBuilder::beginChanPriority() { record("beginChanPriority", {}); }
void RecordingBuilder::addChanPriority(char separator) { record("addChanPriority", {std::to_string(static_cast<int>(separator))}); }
void RecordingBuilder::defaultChanPriority() { record("defaultChanPriority", {}); }
void RecordingBuilder::incProcPriority() { record("incProcPriority", {}); }
void RecordingBuilder::procPriority(const std::string& processName) { record("procPriority", {processName}); }
void RecordingBuilder::declDynamicTemplate(const std::string& templateName) { record("declDynamicTemplate", {templateName}); }
void RecordingBuilder::exprSpawn(int arguments) { record("exprSpawn", {std::to_string(arguments)}); }
void RecordingBuilder::exprExit() { record("exprExit", {}); }
void RecordingBuilder::exprNumOf() { record("exprNumOf", {}); }
void RecordingBuilder::exprForAllDynamicBegin(const char* name, const char* templateName) { record("exprForAllDynamicBegin", {text(name), text(templateName)}); }
void RecordingBuilder::exprForAllDynamicEnd(const char* name) { record("exprForAllDynamicEnd", {text(name)}); }
void RecordingBuilder::exprExistsAllDynamicBegin(const char* name, const char* templateName) { record("exprExistsAllDynamicBegin", {text(name), text(templateName)}); }
void RecordingBuilder::exprExistsAllDynamicEnd(const char* name) { record("exprExistsAllDynamicEnd", {text(name)}); }
void RecordingBuilder::exprSumDynamicBegin(const char* name, const char* templateName) { record("exprSumDynamicBegin", {text(name), text(templateName)}); }
void RecordingBuilder::exprSumDynamicEnd(const char* name) { record("exprSumDynamicEnd", {text(name)}); }
void RecordingBuilder::exprForeachDynamicBegin(const char* name, const char* templateName) { record("exprForeachDynamicBegin", {text(name), text(templateName)}); }
void RecordingBuilder::exprForeachDynamicEnd(const char* name) { record("exprForeachDynamicEnd", {text(name)}); }
void RecordingBuilder::exprMITLDynamicForAllBegin(const char* name, const char* templateName) { record("exprMITLDynamicForAllBegin", {text(name), text(templateName)}); }
void RecordingBuilder::exprMITLDynamicForAllEnd(const char* name) { record("exprMITLDynamicForAllEnd", {text(name)}); }
void RecordingBuilder::exprMITLDynamicExistsBegin(const char* name, const char* templateName) { record("exprMITLDynamicExistsBegin", {text(name), text(templateName)}); }
void RecordingBuilder::exprMITLDynamicExistsEnd(const char* name) { record("exprMITLDynamicExistsEnd", {text(name)}); }
void RecordingBuilder::exprDynamicProcessExpr(int kind) { record("exprDynamicProcessExpr", {kindName(kind)}); }
void RecordingBuilder::modelOption(const char* key, const char* value) { record("modelOption", {text(key), text(value)}); }
void RecordingBuilder::queryBegin() { record("queryBegin", {}); }
void RecordingBuilder::queryFormula(const char* formula, const char* location) { record("queryFormula", {text(formula), text(location)}); }
void RecordingBuilder::queryComment(const char* comment) { record("queryComment", {text(comment)}); }
void RecordingBuilder::queryOption(const char* key, const char* value) { record("queryOption", {text(key), text(value)}); }
void RecordingBuilder::expectationBegin() { record("expectationBegin", {}); }
void RecordingBuilder::expectationEnd() { record("expectationEnd", {}); }
void RecordingBuilder::expectationValue(const char* outcome, const char* type, const char* value) { record("expectationValue", {text(outcome), text(type), text(value)}); }
void RecordingBuilder::expectResource(const char* name, const char* value, const char* unit) { record("expectResource", {text(name), text(value), text(unit)}); }
void RecordingBuilder::queryResultsBegin() { record("queryResultsBegin", {}); }
void RecordingBuilder::queryResultsEnd() { record("queryResultsEnd", {}); }
void RecordingBuilder::queryEnd() { record("queryEnd", {}); }// clang-format on

}  // namespace QORL::testing
