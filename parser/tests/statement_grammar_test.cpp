// The statement grammar inside function bodies: blocks, if/else, loops, return, assert, and
// what the parser calls when a statement fails to parse.
#include <string>

#include <gtest/gtest.h>

#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace {

// Parses the statements as the body of "void f()" and returns the calls between
// declFuncBegin(f) and declFuncEnd.
Parsed body(const std::string& statements)
{
    return parseFragment("void f() { " + statements + " }", FragmentKind::Declarations, true, {"T"});
}

std::string bodyLog(const Parsed& parsed)
{
    const std::string prefix = "typeVoid declFuncBegin(f) ";
    const std::string suffix = " declFuncEnd";
    std::string log = parsed.log();
    if (log.rfind(prefix, 0) != 0 || log.size() < prefix.size() + suffix.size() ||
        log.compare(log.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return "unexpected: " + log;
    }
    return log.substr(prefix.size(), log.size() - prefix.size() - suffix.size());
}

TEST(StatementGrammar, StatementsInOrder)
{
    struct Case
    {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        {"if (a) if (b) x = 1; else x = 2;",
         "ifBegin exprId(a) ifCondition ifBegin exprId(b) ifCondition exprId(x) exprNar(1) exprAssignment(ASSIGN) "
         "exprStatement ifThen exprId(x) exprNar(2) exprAssignment(ASSIGN) exprStatement ifThenElse(true) ifThen "
         "ifThenElse(false)"},
        {"if (a) ; else if (b) ; else ;",
         "ifBegin exprId(a) ifCondition emptyStatement ifThen ifBegin exprId(b) ifCondition emptyStatement ifThen "
         "emptyStatement ifThenElse(true) ifThenElse(true)"},
        {"if (a, b) return;", "ifBegin exprId(a) exprId(b) exprComma ifCondition returnStatement(false) ifThen "
                              "ifThenElse(false)"},
        {"return x;", "exprId(x) returnStatement(true)"},
        {"for (i = 0; i < 3; i++) s();",
         "exprId(i) exprNar(0) exprAssignment(ASSIGN) exprId(i) exprNar(3) exprBinary(LT) exprId(i) exprPostIncrement "
         "forBegin exprId(s) exprCallBegin exprCallEnd(0) exprStatement forEnd"},
        {"for (i : int[0,3]) a[i] = 0;",
         "exprNar(0) exprNar(3) typeBoundedInt(0) iterationBegin(i) exprId(a) exprId(i) exprArray exprNar(0) "
         "exprAssignment(ASSIGN) exprStatement iterationEnd(i)"},
        {"for (i : T) ;", "typeName(0,T) iterationBegin(i) emptyStatement iterationEnd(i)"},
        {"while (x > 0) x--;",
         "whileBegin exprId(x) exprNar(0) exprBinary(GT) exprId(x) exprPostDecrement exprStatement whileEnd"},
        {"do { x++; } while (x < 9);",
         "doWhileBegin statementBlockBegin exprId(x) exprPostIncrement exprStatement statementBlockEnd exprId(x) "
         "exprNar(9) exprBinary(LT) doWhileEnd"},
        {"{ int y; typedef int U; y = 1; }",
         "statementBlockBegin typeInt(0) typeDuplicate declVar(y,false) typePop typeInt(0) typeDuplicate declTypeDef(U) "
         "typePop exprId(y) exprNar(1) exprAssignment(ASSIGN) exprStatement statementBlockEnd"},
        {"assert x > 0;", "exprId(x) exprNar(0) exprBinary(GT) assertStatement"},
        // break, continue and switch are identifiers.
        {"break; continue;", "exprId(break) exprStatement exprId(continue) exprStatement"},
        {";", "emptyStatement"},
    };
    for (const Case& c : cases) {
        Parsed parsed = body(c.text);
        EXPECT_EQ(parsed.result, 0) << c.text;
        EXPECT_EQ(parsed.errors(), "") << c.text;
        EXPECT_EQ(bodyLog(parsed), c.log) << c.text;
    }
}

TEST(StatementGrammar, ElseAfterALoopBelongsToTheInnerIf)
{
    Parsed parsed = body("while (a) if (b) x(); else y();");
    EXPECT_EQ(parsed.errors(), "");
    EXPECT_EQ(bodyLog(parsed),
              "whileBegin exprId(a) ifBegin exprId(b) ifCondition exprId(x) exprCallBegin exprCallEnd(0) exprStatement "
              "ifThen exprId(y) exprCallBegin exprCallEnd(0) exprStatement ifThenElse(true) whileEnd");
}

TEST(StatementGrammar, SyntaxErrors)
{
    // The three parts of a counted loop are expression lists of at least one expression.
    Parsed forever = body("for (;;) x();");
    EXPECT_EQ(forever.builder->errors.size(), 1u);
    EXPECT_EQ(forever.log().find("forBegin"), std::string::npos);

    // Declarations come before the first statement of a block.
    Parsed late = body("{ x = 1; int y; }");
    EXPECT_FALSE(late.builder->errors.empty());

    // A statement list resumes after the next ";".
    Parsed resumed = body("x = ; y = 2;");
    EXPECT_EQ(resumed.builder->errors.size(), 1u);
    EXPECT_EQ(bodyLog(resumed), "exprId(x) exprId(y) exprNar(2) exprAssignment(ASSIGN) exprStatement");
}

TEST(StatementGrammar, FailedIfConditionLeavesAFalsePlaceholder)
{
    // No slot is called for the failed condition (ifBegin only once the condition began with a
    // token that can start an expression), but a false placeholder takes its place, so that the
    // if statement built around it never takes another expression as its condition.
    Parsed empty = body("if () x = 1;");
    EXPECT_EQ(empty.builder->errors.size(), 1u);
    EXPECT_EQ(bodyLog(empty),
              "exprFalse exprId(x) exprNar(1) exprAssignment(ASSIGN) exprStatement ifThen ifThenElse(false)");

    Parsed partial = body("if (a +) ; else ;");
    EXPECT_EQ(partial.builder->errors.size(), 1u);
    EXPECT_EQ(bodyLog(partial), "ifBegin exprId(a) exprFalse emptyStatement ifThen emptyStatement ifThenElse(true)");
}

TEST(StatementGrammar, FailedLoopHeadersCallNoLoopSlots)
{
    Parsed parsed = body("while (+) x(); for (1 +) y();");
    EXPECT_EQ(parsed.builder->errors.size(), 2u);
    EXPECT_EQ(parsed.log().find("whileEnd"), std::string::npos);
    EXPECT_EQ(parsed.log().find("forEnd"), std::string::npos);
}

TEST(StatementGrammar, CallsAreLocatedAtTheSymbolsTheyBelongTo)
{
    // An inline action counts as a symbol, and a range that names it alone is the empty range at
    // the end of the symbol before it (the condition of an if, the body end of a for loop).
    struct Case
    {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        // Positions of "void f() { " end at 11; the statement starts at 12.
        {"if (a) ; else ;", "ifBegin@12-16 exprId(a)@16-17 ifCondition@16-16 emptyStatement@19-20 ifThen@12-25 "
                            "emptyStatement@26-27 ifThenElse(true)@12-27"},
        {"if (a) ;", "ifBegin@12-16 exprId(a)@16-17 ifCondition@16-16 emptyStatement@19-20 ifThen@19-20 "
                     "ifThenElse(false)@12-20"},
        {"while (a) ;", "whileBegin@12-19 exprId(a)@19-20 emptyStatement@22-23 whileEnd@19-20"},
        {"do ; while (a);", "doWhileBegin@12-14 emptyStatement@15-16 exprId(a)@24-25 doWhileEnd@14-26"},
        {"for (i : T) ;", "typeName(0,T)@21-22 iterationBegin(i)@12-23 emptyStatement@24-25 iterationEnd(i)@23-23"},
        {"for (a; b; c) ;", "exprId(a)@17-18 exprId(b)@20-21 exprId(c)@23-24 forBegin@12-25 emptyStatement@26-27 "
                            "forEnd@25-25"},
        {"{ ; }", "statementBlockBegin@12-13 emptyStatement@14-15 statementBlockEnd@13-15"},
        {"assert a;", "exprId(a)@19-20 assertStatement@12-20"},
    };
    for (const Case& c : cases) {
        Parsed parsed = parseLocated(std::string("void f() { ") + c.text + " }", FragmentKind::Declarations, {"T"});
        EXPECT_EQ(parsed.errors(), "") << c.text;
        const std::string log = parsed.log();
        const std::size_t begin = log.find("declFuncBegin(f)");
        const std::size_t end = log.rfind(" declFuncEnd");
        ASSERT_NE(begin, std::string::npos) << log;
        ASSERT_NE(end, std::string::npos) << log;
        const std::size_t first = log.find(' ', begin) + 1;
        EXPECT_EQ(log.substr(first, end - first), c.log) << c.text;
    }
}

}  // namespace
}  // namespace QORL::testing
