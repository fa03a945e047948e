// Default answers to the parser events (see abstract_builder.h).
#include "parser/builder/abstract_builder.h"

#include "parser/builder/not_supported_exception.h"

namespace QORL {

void AbstractBuilder::unsupported(const char* operation) {
    const std::string message = std::string(operation) + " is not supported";
    throw NotSupportedException(message.c_str());
}

void AbstractBuilder::setSourceRange(std::uint32_t start, std::uint32_t end) { position = position_t(start, end); }

bool AbstractBuilder::isTypeName(const char*) { return false; }

// clang-format off
void AbstractBuilder::typeDuplicate() { unsupported("typeDuplicate"); }
void AbstractBuilder::typePop() { unsupported("typePop"); }
void AbstractBuilder::typeBool(std::uint32_t) { unsupported("typeBool"); }
void AbstractBuilder::typeInt(std::uint32_t) { unsupported("typeInt"); }
void AbstractBuilder::typeString(std::uint32_t) { unsupported("typeString"); }
void AbstractBuilder::typeDouble(std::uint32_t) { unsupported("typeDouble"); }
void AbstractBuilder::typeBoundedInt(std::uint32_t) { unsupported("typeBoundedInt"); }
void AbstractBuilder::typeChannel(std::uint32_t) { unsupported("typeChannel"); }
void AbstractBuilder::typeClock(std::uint32_t) { unsupported("typeClock"); }
void AbstractBuilder::typeVoid() { unsupported("typeVoid"); }
void AbstractBuilder::typeArrayOfSize(std::size_t) { unsupported("typeArrayOfSize"); }
void AbstractBuilder::typeArrayOfType(std::size_t) { unsupported("typeArrayOfType"); }
void AbstractBuilder::typeScalar(std::uint32_t) { unsupported("typeScalar"); }
void AbstractBuilder::typeName(std::uint32_t, const char*) { unsupported("typeName"); }
void AbstractBuilder::typeStruct(std::uint32_t, std::uint32_t) { unsupported("typeStruct"); }
void AbstractBuilder::structField(const char*) { unsupported("structField"); }
void AbstractBuilder::declTypeDef(const char*) { unsupported("declTypeDef"); }
void AbstractBuilder::declVar(const char*, bool) { unsupported("declVar"); }
void AbstractBuilder::declInitialieserList(std::uint32_t) { unsupported("declInitialieserList"); }
void AbstractBuilder::declFieldInit(const char*) { unsupported("declFieldInit"); }
void AbstractBuilder::declProgress(bool) { unsupported("declProgress"); }
void AbstractBuilder::ganttDeclStart(const char*) { unsupported("ganttDeclStart"); }
void AbstractBuilder::ganttDeclSelect(const char*) { unsupported("ganttDeclSelect"); }
void AbstractBuilder::ganttDeclEnd() { unsupported("ganttDeclEnd"); }
void AbstractBuilder::ganttStart() { unsupported("ganttStart"); }
void AbstractBuilder::ganttEntrySelect(const char*) { unsupported("ganttEntrySelect"); }
void AbstractBuilder::ganttEntryEnd() { unsupported("ganttEntryEnd"); }
void AbstractBuilder::declParameter(const char*, bool) { unsupported("declParameter"); }
void AbstractBuilder::declFuncBegin(const char*) { unsupported("declFuncBegin"); }
void AbstractBuilder::declFuncEnd() { unsupported("declFuncEnd"); }
void AbstractBuilder::dynamicLoad(const char*) { unsupported("dynamicLoad"); }
void AbstractBuilder::declExternalFunc(const char*, const char*) { unsupported("declExternalFunc"); }
void AbstractBuilder::lscProcBegin(const char*, bool, const std::string&, const std::string&) { unsupported("lscProcBegin"); }
void AbstractBuilder::procEnd() { unsupported("procEnd"); }
void AbstractBuilder::procState(const char*, bool, bool) { unsupported("procState"); }
void AbstractBuilder::procStateCommit(const char*) { unsupported("procStateCommit"); }
void AbstractBuilder::procStateUrgent(const char*) { unsupported("procStateUrgent"); }
void AbstractBuilder::procStateInit(const char*) { unsupported("procStateInit"); }
void AbstractBuilder::procEdgeBegin(const char*, const char*, bool, const char*) { unsupported("procEdgeBegin"); }
void AbstractBuilder::procEdgeEnd(const char*, const char*) { unsupported("procEdgeEnd"); }
void AbstractBuilder::procSelect(const char*) { unsupported("procSelect"); }
void AbstractBuilder::procGuard() { unsupported("procGuard"); }
void AbstractBuilder::procSync(int) { unsupported("procSync"); }
void AbstractBuilder::procUpdate() { unsupported("procUpdate"); }
void AbstractBuilder::procProb() { unsupported("procProb"); }
void AbstractBuilder::procBranchpoint(const char*) { unsupported("procBranchpoint"); }
void AbstractBuilder::procInstanceLine() { unsupported("procInstanceLine"); }
void AbstractBuilder::instanceName(const char*, bool) { unsupported("instanceName"); }
void AbstractBuilder::instanceNameBegin(const char*) { unsupported("instanceNameBegin"); }
void AbstractBuilder::instancNameEnd(const char*, std::size_t) { unsupported("instancNameEnd"); }
void AbstractBuilder::procMessage(const char*, const char*, int, bool) { unsupported("procMessage"); }
void AbstractBuilder::procMessage(int) { unsupported("procMessage"); }
void AbstractBuilder::procCondition(const std::vector<std::string>&, int, bool, bool) { unsupported("procCondition"); }
void AbstractBuilder::procCondition() { unsupported("procCondition"); }
void AbstractBuilder::procLscUpdate(const char*, int, bool) { unsupported("procLscUpdate"); }
void AbstractBuilder::procLscUpdate() { unsupported("procLscUpdate"); }
void AbstractBuilder::hasPrechart(bool) { unsupported("hasPrechart"); }
void AbstractBuilder::statementBlockBegin() { unsupported("statementBlockBegin"); }
void AbstractBuilder::statementBlockEnd() { unsupported("statementBlockEnd"); }
void AbstractBuilder::emptyStatement() { unsupported("emptyStatement"); }
void AbstractBuilder::forBegin() { unsupported("forBegin"); }
void AbstractBuilder::forEnd() { unsupported("forEnd"); }
void AbstractBuilder::iterationBegin(const char*) { unsupported("iterationBegin"); }
void AbstractBuilder::iterationEnd(const char*) { unsupported("iterationEnd"); }
void AbstractBuilder::whileBegin() { unsupported("whileBegin"); }
void AbstractBuilder::whileEnd() { unsupported("whileEnd"); }
void AbstractBuilder::doWhileBegin() { unsupported("doWhileBegin"); }
void AbstractBuilder::doWhileEnd() { unsupported("doWhileEnd"); }
void AbstractBuilder::ifBegin() { unsupported("ifBegin"); }
void AbstractBuilder::ifCondition() { unsupported("ifCondition"); }
void AbstractBuilder::ifThen() { unsupported("ifThen"); }
void AbstractBuilder::ifThenElse(bool) { unsupported("ifThenElse"); }
void AbstractBuilder::breakStatement() { unsupported("breakStatement"); }
void AbstractBuilder::continueStatement() { unsupported("continueStatement"); }
void AbstractBuilder::switchStatement() { unsupported("switchStatement"); }
void AbstractBuilder::switchEnd() { unsupported("switchEnd"); }
void AbstractBuilder::caseBegin() { unsupported("caseBegin"); }
void AbstractBuilder::caseEnd() { unsupported("caseEnd"); }
void AbstractBuilder::defaultBegin() { unsupported("defaultBegin"); }
void AbstractBuilder::defaultEnd() { unsupported("defaultEnd"); }
void AbstractBuilder::exprStatement() { unsupported("exprStatement"); }
void AbstractBuilder::returnStatement(bool) { unsupported("returnStatement"); }
void AbstractBuilder::assertStatement() { unsupported("assertStatement"); }
void AbstractBuilder::exprFalse() { unsupported("exprFalse"); }
void AbstractBuilder::exprTrue() { unsupported("exprTrue"); }
void AbstractBuilder::exprDouble(double) { unsupported("exprDouble"); }
void AbstractBuilder::exprString(const char*) { unsupported("exprString"); }
void AbstractBuilder::exprId(const char*) { unsupported("exprId"); }
void AbstractBuilder::exprLocation() { unsupported("exprLocation"); }
void AbstractBuilder::exprNar(std::int32_t) { unsupported("exprNar"); }
void AbstractBuilder::exprCallBegin() { unsupported("exprCallBegin"); }
void AbstractBuilder::exprCallEnd(std::uint32_t) { unsupported("exprCallEnd"); }
void AbstractBuilder::exprArray() { unsupported("exprArray"); }
void AbstractBuilder::exprPostIncrement() { unsupported("exprPostIncrement"); }
void AbstractBuilder::exprPreIncrement() { unsupported("exprPreIncrement"); }
void AbstractBuilder::exprPostDecrement() { unsupported("exprPostDecrement"); }
void AbstractBuilder::exprPreDecrement() { unsupported("exprPreDecrement"); }
void AbstractBuilder::exprAssignment(int) { unsupported("exprAssignment"); }
void AbstractBuilder::exprUnary(int) { unsupported("exprUnary"); }
void AbstractBuilder::exprBinary(int) { unsupported("exprBinary"); }
void AbstractBuilder::exprNary(int, std::uint32_t) { unsupported("exprNary"); }
void AbstractBuilder::exprScenario(const char*) { unsupported("exprScenario"); }
void AbstractBuilder::exprTernary(int, bool) { unsupported("exprTernary"); }
void AbstractBuilder::exprInlineIf() { unsupported("exprInlineIf"); }
void AbstractBuilder::exprComma() { unsupported("exprComma"); }
void AbstractBuilder::exprDot(const char*) { unsupported("exprDot"); }
void AbstractBuilder::exprDeadlock() { unsupported("exprDeadlock"); }
void AbstractBuilder::exprForAllBegin(const char*) { unsupported("exprForAllBegin"); }
void AbstractBuilder::exprForAllEnd(const char*) { unsupported("exprForAllEnd"); }
void AbstractBuilder::exprExistsBegin(const char*) { unsupported("exprExistsBegin"); }
void AbstractBuilder::exprExistsEnd(const char*) { unsupported("exprExistsEnd"); }
void AbstractBuilder::exprSumBegin(const char*) { unsupported("exprSumBegin"); }
void AbstractBuilder::exprSumEnd(const char*) { unsupported("exprSumEnd"); }
void AbstractBuilder::exprProbaQualitative(int, int, double) { unsupported("exprProbaQualitative"); }
void AbstractBuilder::exprProbaQuantitative(int) { unsupported("exprProbaQuantitative"); }
void AbstractBuilder::exprProbaUntil() { unsupported("exprProbaUntil"); }
void AbstractBuilder::exprProbaCompare(int, int) { unsupported("exprProbaCompare"); }
void AbstractBuilder::exprProbaExpected(const char*) { unsupported("exprProbaExpected"); }
void AbstractBuilder::exprSimulate(int, bool, int) { unsupported("exprSimulate"); }
void AbstractBuilder::exprBuiltinFunction1(int) { unsupported("exprBuiltinFunction1"); }
void AbstractBuilder::exprBuiltinFunction2(int) { unsupported("exprBuiltinFunction2"); }
void AbstractBuilder::exprBuiltinFunction3(int) { unsupported("exprBuiltinFunction3"); }
void AbstractBuilder::exprMinMaxExp(int, int, int) { unsupported("exprMinMaxExp"); }
void AbstractBuilder::exprLoadStrategy() { unsupported("exprLoadStrategy"); }
void AbstractBuilder::exprSaveStrategy() { unsupported("exprSaveStrategy"); }
void AbstractBuilder::exprMitlFormula() { unsupported("exprMitlFormula"); }
void AbstractBuilder::exprMitlUntil(int, int) { unsupported("exprMitlUntil"); }
void AbstractBuilder::exprMitlRelease(int, int) { unsupported("exprMitlRelease"); }
void AbstractBuilder::exprMitlDisj() { unsupported("exprMitlDisj"); }
void AbstractBuilder::exprMitlConj() { unsupported("exprMitlConj"); }
void AbstractBuilder::exprMitlNext() { unsupported("exprMitlNext"); }
void AbstractBuilder::exprMitlAtom() { unsupported("exprMitlAtom"); }
void AbstractBuilder::exprOptimize(int, int, int, int) { unsupported("exprOptimize"); }
void AbstractBuilder::instantiationBegin(const char*, std::size_t, const char*) { unsupported("instantiationBegin"); }
void AbstractBuilder::instantiationEnd(const char*, std::size_t, const char*, std::size_t) { unsupported("instantiationEnd"); }
void AbstractBuilder::process(const char*) { unsupported("process"); }
void AbstractBuilder::processListEnd() { unsupported("processListEnd"); }
void AbstractBuilder::documentEnd() {}
void AbstractBuilder::expectationComment(const char*) {}
void AbstractBuilder::property() { unsupported("property"); }
void AbstractBuilder::scenario(const char*) { unsupported("scenario"); }
void AbstractBuilder::parse(const char*) { unsupported("parse"); }
void AbstractBuilder::strategyDeclaration(const char*) { unsupported("strategyDeclaration"); }
void AbstractBuilder::subjection(const char*) { unsupported("subjection"); }
void AbstractBuilder::imitation(const char*) { unsupported("imitation"); }
void AbstractBuilder::beforeUpdate() { unsupported("beforeUpdate"); }
void AbstractBuilder::afterUpdate() { unsupported("afterUpdate"); }
void AbstractBuilder::beginChanPriority() { unsupported("beginChanPriority"); }
void AbstractBuilder::addChanPriority(char) { unsupported("addChanPriority"); }
void AbstractBuilder::defaultChanPriority() { unsupported("defaultChanPriority"); }
void AbstractBuilder::incProcPriority() { unsupported("incProcPriority"); }
void AbstractBuilder::procPriority(const std::string&) { unsupported("procPriority"); }
void AbstractBuilder::declDynamicTemplate(const std::string&) { unsupported("declDynamicTemplate"); }
void AbstractBuilder::exprSpawn(int) { unsupported("exprSpawn"); }
void AbstractBuilder::exprExit() { unsupported("exprExit"); }
void AbstractBuilder::exprNumOf() { unsupported("exprNumOf"); }
void AbstractBuilder::exprForAllDynamicBegin(const char*, const char*) { unsupported("exprForAllDynamicBegin"); }
void AbstractBuilder::exprForAllDynamicEnd(const char*) { unsupported("exprForAllDynamicEnd"); }
void AbstractBuilder::exprExistsAllDynamicBegin(const char*, const char*) { unsupported("exprExistsAllDynamicBegin"); }
void AbstractBuilder::exprExistsAllDynamicEnd(const char*) { unsupported("exprExistsAllDynamicEnd"); }
void AbstractBuilder::exprSumDynamicBegin(const char*, const char*) { unsupported("exprSumDynamicBegin"); }
void AbstractBuilder::exprSumDynamicEnd(const char*) { unsupported("exprSumDynamicEnd"); }
void AbstractBuilder::exprForeachDynamicBegin(const char*, const char*) { unsupported("exprForeachDynamicBegin"); }
void AbstractBuilder::exprForeachDynamicEnd(const char*) { unsupported("exprForeachDynamicEnd"); }
void AbstractBuilder::exprMITLDynamicForAllBegin(const char*, const char*) { unsupported("exprMITLDynamicForAllBegin"); }
void AbstractBuilder::exprMITLDynamicForAllEnd(const char*) { unsupported("exprMITLDynamicForAllEnd"); }
void AbstractBuilder::exprMITLDynamicExistsBegin(const char*, const char*) { unsupported("exprMITLDynamicExistsBegin"); }
void AbstractBuilder::exprMITLDynamicExistsEnd(const char*) { unsupported("exprMITLDynamicExistsEnd"); }
void AbstractBuilder::exprDynamicProcessExpr(int) { unsupported("exprDynamicProcessExpr"); }
void AbstractBuilder::modelOption(const char*, const char*) { unsupported("modelOption"); }
void AbstractBuilder::queryBegin() { unsupported("queryBegin not implemented"); }
void AbstractBuilder::queryFormula(const char*, const char*) { unsupported("queryFormula"); }
void AbstractBuilder::queryComment(const char*) { unsupported("queryComment"); }
void AbstractBuilder::queryOption(const char*, const char*) { unsupported("queryOption"); }
void AbstractBuilder::expectationBegin() { unsupported("expectationBegin"); }
void AbstractBuilder::expectationEnd() { unsupported("expectationEnd"); }
void AbstractBuilder::expectationValue(const char*, const char*, const char*) { unsupported("expectationValue"); }
void AbstractBuilder::expectResource(const char*, const char*, const char*) { unsupported("expectResource"); }
void AbstractBuilder::queryResultsBegin() { unsupported("queryResultsBegin"); }
void AbstractBuilder::queryResultsEnd() { unsupported("queryResultsEnd"); }
void AbstractBuilder::queryEnd() { unsupported("queryEnd"); }// clang-format on

}  // namespace QORL
