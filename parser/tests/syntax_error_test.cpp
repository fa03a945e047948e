// Syntax errors: their message keys, the tokens they name, where they are reported, how the
// parser resumes, and the limit on nesting.
#include <string>

#include <gtest/gtest.h>

#include "parser/parser.h"
#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace {

/// A text of a kind, what parsing it gives (the errors or the event log, as the test says) and
/// the entry point's result.
struct Case
{
    FragmentKind kind;
    const char* text;
    const char* expected;
    int result;
};

TEST(SyntaxErrors, MessagesNameTheLookaheadAndUpToFourExpectedTokens)
{
    const Case cases[] = {
        // More than four tokens could follow "=": none is named; the declaration list resumes.
        {FragmentKind::Declarations, "int x = ;", "$syntax_error: $unexpected ';'", 0},
        {FragmentKind::Declarations, "int x", "$syntax_error: $unexpected end of file, $expecting ';' $or ','", -1},
        {FragmentKind::Expression, "2147483648", "$syntax_error: $unexpected T_POS_NEG_MAX", -1},
        {FragmentKind::Expression, "2147483649", "$Overflow | $syntax_error: $unexpected T_ERROR", -1},
        // After a complete expression the parser reduces by default to the start symbol, which
        // accepts only the end of the text.
        {FragmentKind::Expression, "x =< y",
         "$Unknown_symbol | $syntax_error: $unexpected T_ERROR, $expecting end of file", -1},
        {FragmentKind::Expression, "a \"", "$syntax_error: $unexpected invalid token, $expecting end of file", -1},
        {FragmentKind::Expression, "x y", "$syntax_error: $unexpected T_ID, $expecting end of file", -1},
        {FragmentKind::Expression, "", "$syntax_error: $unexpected end of file", -1},
        {FragmentKind::Sync, "c! d", "$syntax_error: $unexpected T_ID, $expecting end of file", -1},
    };
    for (const Case& c : cases) {
        Parsed parsed = parseFragment(c.text, c.kind);
        EXPECT_EQ(parsed.errors(), c.expected) << c.text;
        EXPECT_EQ(parsed.result, c.result) << c.text;
    }
}

// A keyword used as a name is reported as a keyword out of place, at the keyword, never by the
// grammar's name for its token ("$unexpected T_EXIT" told a user nothing). Keywords of one
// syntax mode only are names in the others.
TEST(SyntaxErrors, AKeywordUsedAsANameIsReportedAsAKeywordAtItsPlace)
{
    const std::string keyword = "$Keywords_are_not_allowed_here";
    const struct
    {
        FragmentKind kind;
        const char* text;
        const char* name;  // the keyword, whose range the error covers; null for no error
        bool newSyntax = true;
        bool query = false;  // parsed as a query text (its own syntax mode)
    } cases[] = {
        {FragmentKind::Declarations, "int exit;", "exit"},
        {FragmentKind::Declarations, "int x, spawn = 1;", "spawn"},
        {FragmentKind::Declarations, "clock while;", "while"},
        {FragmentKind::Declarations, "int[0,1] select[2];", "select"},
        {FragmentKind::Declarations, "void exit() {}", "exit"},
        {FragmentKind::Declarations, "int f(int exit) { return exit; }", "exit"},
        {FragmentKind::Declarations, "typedef int[0,3] location;", "location"},
        {FragmentKind::Declarations, "struct { int dynamic; } s;", "dynamic"},
        {FragmentKind::Declarations, "const int progress = 2;", "progress"},
        {FragmentKind::LocalDeclarations, "int string;", "string"},
        {FragmentKind::LocalDeclarations, "clock int;", "int"},
        {FragmentKind::Parameters, "int &exit", "exit"},
        {FragmentKind::Instantiations, "exit = P();", "exit"},
        {FragmentKind::System, "system exit;", "exit"},
        {FragmentKind::Select, "exit : int[0,2]", "exit"},
        {FragmentKind::Update, "x = while", "while"},
        {FragmentKind::Guard, "import > 0", "import"},
        // The same words are names where they are no keywords: "exit" in a query and in the old
        // syntax, "for" in the old syntax.
        {FragmentKind::Property, "E<> exit > 0", nullptr, true, true},
        {FragmentKind::Declarations, "int exit;", nullptr, false},
        {FragmentKind::Declarations, "int for;", nullptr, false},
        // A keyword of the query language used as a name in a query.
        {FragmentKind::Property, "A[] simulate > 0", "simulate", true, true},
        {FragmentKind::Property, "sup: control", "control", true, true},
    };
    for (const auto& c : cases) {
        resetSourcePositions();
        Parsed parsed = c.query ? parseQuery(c.text) : parseFragment(c.text, c.kind, c.newSyntax);
        if (c.name == nullptr) {
            EXPECT_EQ(parsed.errors(), "") << c.text;
            continue;
        }
        ASSERT_FALSE(parsed.builder->errors.empty()) << c.text;
        EXPECT_EQ(parsed.builder->errors[0].message, keyword) << c.text;
        // Positions start at 1.
        const std::size_t at = std::string(c.text).find(c.name) + 1;
        EXPECT_EQ(parsed.builder->errors[0].start, at) << c.text;
        EXPECT_EQ(parsed.builder->errors[0].end, at + std::string(c.name).size()) << c.text;
    }
}

TEST(SyntaxErrors, OldSyntaxAcceptsTheOldComparisons)
{
    Parsed parsed = parseFragment("x =< y, y => z", FragmentKind::Invariant, false);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.errors(), "");
    EXPECT_EQ(parsed.log(), "exprId(x) exprId(y) exprBinary(LE) exprId(y) exprId(z) exprBinary(GE) exprBinary(AND)");
}

TEST(SyntaxErrors, ReportedAtTheLookaheadToken)
{
    resetSourcePositions();
    Parsed parsed = parseFragment("int x = ;", FragmentKind::Declarations);
    ASSERT_EQ(parsed.builder->errors.size(), 1u);
    // The text starts at position 1; ";" is its ninth character.
    EXPECT_EQ(parsed.builder->errors[0].start, 9u);
    EXPECT_EQ(parsed.builder->errors[0].end, 10u);
}

TEST(SyntaxErrors, DeclarationListResumesAfterTheNextSemicolon)
{
    Parsed parsed = parseFragment("int x = ; int y = 1 + ; bool z;", FragmentKind::Declarations);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.errors(), "$syntax_error: $unexpected ';' | $syntax_error: $unexpected ';'");
    EXPECT_NE(parsed.log().find("typeBool(0) typeDuplicate declVar(z,false) typePop"), std::string::npos);
}

TEST(SyntaxErrors, NoNewReportUntilThreeTokensWereShifted)
{
    // After the first error the parser resumes at the ";"; the ")" follows within three shifted
    // tokens and goes unreported, and the declaration it spoils is dropped up to its ";".
    Parsed parsed = parseFragment("int = ; int ) z; int y;", FragmentKind::Declarations);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.errors(), "$syntax_error: $unexpected T_ASSIGNMENT");
    EXPECT_EQ(parsed.log().find("declVar(z"), std::string::npos);
    EXPECT_NE(parsed.log().find("typeInt(0) typeDuplicate declVar(y,false) typePop"), std::string::npos);

    // Three tokens later a new error is reported again.
    Parsed twice = parseFragment("int = ; int x; int ) z; int y;", FragmentKind::Declarations);
    EXPECT_EQ(twice.result, 0);
    EXPECT_EQ(twice.builder->errors.size(), 2u);
}

std::string nested(int depth, const std::string& inner)
{
    return std::string(static_cast<std::size_t>(depth), '(') + inner +
           std::string(static_cast<std::size_t>(depth), ')');
}

TEST(SyntaxErrors, AnUnexpectedTokenBetweenDeclarationsEndsTheParse)
{
    // The complete declaration list is reduced by default before the ")" is examined, and the
    // start state has no error production to resume at.
    Parsed parsed = parseFragment("int x; ) int y;", FragmentKind::Declarations);
    EXPECT_EQ(parsed.result, -1);
    EXPECT_EQ(parsed.errors(), "$syntax_error: $unexpected ')', $expecting end of file");
}

TEST(SyntaxErrors, NestingDeeperThanTheStackNamesTheLimit)
{
    Parsed deep = parseFragment(nested(195, "x"), FragmentKind::Expression);
    EXPECT_EQ(deep.result, 0);
    EXPECT_EQ(deep.errors(), "");
    EXPECT_EQ(deep.log(), "exprId(x)");

    Parsed tooDeep = parseFragment(nested(196, "x"), FragmentKind::Expression);
    EXPECT_EQ(tooDeep.result, -1);
    EXPECT_EQ(tooDeep.errors(), "Nested too deeply for the parser: its stack holds 200 entries (about 195 nested "
                                "parentheses, or 98 chained assignments)");
}

std::string assignments(int count)
{
    std::string text = "a";
    for (int i = 0; i < count; ++i) text += " = a";
    return text;
}

TEST(SyntaxErrors, AssignmentChainsFillTheStackToo)
{
    Parsed chain = parseFragment(assignments(98), FragmentKind::Expression);
    EXPECT_EQ(chain.result, 0);
    EXPECT_EQ(chain.errors(), "");
    Parsed tooLong = parseFragment(assignments(99), FragmentKind::Expression);
    EXPECT_EQ(tooLong.result, -1);
    EXPECT_EQ(tooLong.errors(), "Nested too deeply for the parser: its stack holds 200 entries (about 195 nested "
                                "parentheses, or 98 chained assignments)");
}

TEST(SyntaxErrors, ErrorsInsideParenthesesLeavePlaceholders)
{
    struct Case
    {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        {"(1 +) + 2", "exprNar(1) exprFalse exprNar(2) exprBinary(PLUS)"},
        {"a[1 +]", "exprId(a) exprNar(1) exprFalse"},
        {"f(1, +)", "exprId(f) exprCallBegin exprNar(1) exprCallEnd(0)"},
    };
    for (const Case& c : cases) {
        Parsed parsed = parseFragment(c.text, FragmentKind::Expression);
        EXPECT_EQ(parsed.result, 0) << c.text;
        EXPECT_EQ(parsed.builder->errors.size(), 1u) << c.text;
        EXPECT_EQ(parsed.log(), c.log) << c.text;
    }
}

TEST(SyntaxErrors, AnErrorInAQuantifierBodyStillEndsTheQuantifier)
{
    // The End event closes the scope that the Begin event opened; it gets a false placeholder
    // body, and the error goes on to the recovery it would have met otherwise: the declaration
    // list resumes after the ";", a query text gives up. Expected: the event log.
    const Case cases[] = {
        {FragmentKind::Expression, "forall (i : T) a[i] +",
         "typeName(0,T) exprForAllBegin(i) exprId(a) exprId(i) exprArray exprFalse exprForAllEnd(i)", -1},
        {FragmentKind::Expression, "exists (i : T) ) && b",
         "typeName(0,T) exprExistsBegin(i) exprFalse exprExistsEnd(i)", -1},
        {FragmentKind::Expression, "sum (i : T) sum (j : T) i *",
         "typeName(0,T) exprSumBegin(i) typeName(0,T) exprSumBegin(j) exprId(i) exprFalse exprSumEnd(j) exprFalse "
         "exprSumEnd(i)",
         -1},
        // An error that a production inside the body recovers from ends the quantifier as usual.
        {FragmentKind::Expression, "forall (i : T) (i +) || b",
         "typeName(0,T) exprForAllBegin(i) exprId(i) exprFalse exprId(b) exprBinary(OR) exprForAllEnd(i)", 0},
        {FragmentKind::Expression, "forall (p : P) (p.x > )",
         "exprId(P) exprForAllDynamicBegin(p,P) exprId(p) exprDot(x) exprFalse exprForAllDynamicEnd(p)", -1},
        {FragmentKind::Expression, "exists (p : P) p",
         "exprId(P) exprExistsAllDynamicBegin(p,P) exprFalse exprExistsAllDynamicEnd(p)", -1},
        {FragmentKind::Declarations, "int v = sum (p : P) p. ; bool z;",
         "typeInt(0) typeDuplicate exprId(P) exprSumDynamicBegin(p,P) exprId(p) exprFalse exprSumDynamicEnd(p) "
         "typeBool(0) typeDuplicate declVar(z,false) typePop",
         0},
    };
    for (const Case& c : cases) {
        Parsed parsed = parseFragment(c.text, c.kind, true, {"T"});
        EXPECT_EQ(parsed.log(), c.expected) << c.text;
        EXPECT_EQ(parsed.builder->errors.size(), 1u) << c.text;
        EXPECT_EQ(parsed.result, c.result) << c.text;
    }

    Parsed query = parseQuery("E<> foreach (p : P) p.x = \nA<> r");
    EXPECT_EQ(query.log(), "exprId(P) exprForeachDynamicBegin(p,P) exprId(p) exprDot(x) exprFalse "
                           "exprForeachDynamicEnd(p)");
    EXPECT_EQ(query.result, -1);
}

TEST(SyntaxErrors, QueryTextGivesUpAtTheFirstBadLine)
{
    Parsed parsed = parseQuery("A[] p\nE<> (q\nA<> r");
    EXPECT_EQ(parsed.result, -1);
    EXPECT_EQ(parsed.log(), "exprId(p) exprUnary(AG) property exprId(q)");
    EXPECT_EQ(parsed.builder->errors.size(), 1u);
}

}  // namespace
}  // namespace QORL::testing
