// A parser builder that accepts the events of declarations, expressions, templates, the system
// line and queries and does nothing with them, so that the parser benchmarks measure the reading
// alone. It counts the errors and the warnings reported; an event it does not list throws, as
// the abstract builder does.
#pragma once

#include <cstdint>
#include <string>

#include "parser/builder/abstract_builder.h"

namespace bench {

// Keeps two running tallies as its only state and gives every other event an empty body. No type
// or expression stack stands behind the events, so an unbalanced or misordered sequence passes
// unnoticed. Nothing here resets the tallies, so one builder can serve all iterations of a
// benchmark and be tested once after the loop.
class NullBuilder : public QORL::AbstractBuilder
{
public:
    void addSourcePosition(std::uint32_t, std::uint32_t, std::uint32_t, const std::string&) override {}
    // Returns normally, so the parser decides whether to read on; the exception's text is dropped
    // and only the tally shows that something was reported.
    void reportError(const QORL::TypeException&) override { ++errors; }
    void reportWarning(const QORL::TypeException&) override { ++warnings; }
    void exprMitlEventually(int, int) override {}
    void exprMitlAlways(int, int) override {}

    void typeDuplicate() override {}
    void typePop() override {}
    void typeInt(std::uint32_t) override {}
    void typeBool(std::uint32_t) override {}
    void typeDouble(std::uint32_t) override {}
    void typeClock(std::uint32_t) override {}
    void typeChannel(std::uint32_t) override {}
    void typeBoundedInt(std::uint32_t) override {}
    void typeArrayOfSize(std::size_t) override {}
    void typeName(std::uint32_t, const char*) override {}
    void declTypeDef(const char*) override {}
    void declVar(const char*, bool) override {}
    void declFieldInit(const char*) override {}
    void declInitialieserList(std::uint32_t) override {}
    void declParameter(const char*, bool) override {}
    void exprFalse() override {}
    void exprNar(std::int32_t) override {}
    void exprDouble(double) override {}
    // No symbol lookup happens here, so generated texts may use undeclared names, such as w and u
    // in "int v0 = 0 + w * 3 - (u << 2);", without this builder counting an error.
    void exprId(const char*) override {}
    void exprTrue() override {}
    void exprBinary(int) override {}
    void exprUnary(int) override {}
    void exprInlineIf() override {}
    void exprAssignment(int) override {}
    void exprComma() override {}
    void exprArray() override {}
    void lscProcBegin(const char*, bool, const std::string&, const std::string&) override {}
    void procEnd() override {}
    void procState(const char*, bool, bool) override {}
    void procStateCommit(const char*) override {}
    void procStateInit(const char*) override {}
    void procEdgeBegin(const char*, const char*, bool, const char*) override {}
    void procEdgeEnd(const char*, const char*) override {}
    void procGuard() override {}
    void procSync(int) override {}
    void procUpdate() override {}
    void instantiationBegin(const char*, std::size_t, const char*) override {}
    // Ignores both sizes, so they are never compared with each other or with those given to
    // instantiationBegin.
    void instantiationEnd(const char*, std::size_t, const char*, std::size_t) override {}
    void process(const char*) override {}
    void processListEnd() override {}
    void queryBegin() override {}
    void queryFormula(const char*, const char*) override {}
    void queryComment(const char*) override {}
    void queryEnd() override {}

    // Sums over all reads: one error in a text read 1000 times gives 1000, so compare with zero
    // rather than taking it as a figure per text.
    std::int64_t errors = 0;
    std::int64_t warnings = 0;
};

}  // namespace bench
