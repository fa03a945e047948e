// The declaration grammar: variables, array declarators, initialisers, types and prefixes,
// records, functions, imports, parameters, dynamic templates, update hooks and priorities.
#include <string>

#include <gtest/gtest.h>

#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace declaration_grammar_test {
namespace {

// Parses declaration texts in the new syntax, with T known as a type name, and compares the whole
// sequence of builder calls with an expected log. The logs read like a stack program: operands
// come before the operation that uses them, a declared type is duplicated for each declarator, and
// typePop drops the original at the end of the declaration. Tests of errors or positions call
// parseFragment or parseLocated themselves, since they look at more than the log.
void expectDeclarations(const std::vector<LogCase>& cases)
{
    expectLogs(cases, [](const char* text) { return parseFragment(text, FragmentKind::Declarations, true, {"T"}); });
}

// All dimensions are read from left to right and then applied from the last to the first, so that
// the leftmost ends up outermost. The argument of the array calls counts the index types still
// waiting above the element type. For a[2][T][4], [4] is applied with 1 because T is waiting, [T]
// with 1 because it counts itself, and [2] with 0. In an initialiser each field ends in
// declFieldInit, with an empty name if it has none, and the list call gives the number of fields.
TEST(DeclarationGrammar, VariableWithDimensionsAndInitialiser)
{
    expectDeclarations({
        {"int[0,3] a[2][T][4] = {1, x: 2}, b;",
         "exprNar(0) exprNar(3) typeBoundedInt(0) "
         "typeDuplicate exprNar(2) typeName(0,T) exprNar(4) typeArrayOfSize(1) typeArrayOfType(1) typeArrayOfSize(0) "
         "exprNar(1) declFieldInit() exprNar(2) declFieldInit(x) declInitialieserList(2) declVar(a,true) "
         "typeDuplicate declVar(b,false) typePop"},
        {"int x[2][3];", "typeInt(0) typeDuplicate exprNar(2) exprNar(3) typeArrayOfSize(0) typeArrayOfSize(0) "
                         "declVar(x,false) typePop"},
        {"int x, y;", "typeInt(0) typeDuplicate declVar(x,false) typeDuplicate declVar(y,false) typePop"},
        {"int s = {{1}, 2};",
         "typeInt(0) typeDuplicate exprNar(1) declFieldInit() declInitialieserList(1) "
         "declFieldInit() exprNar(2) declFieldInit() declInitialieserList(2) declVar(s,true) typePop"},
    });
}

// The record used as a dimension has an array field of its own, whose count starts from 0 although
// T already waits outside: b[2] gives typeArrayOfSize(0). After the record closes, the outer count
// must be back, giving 2 for [3], then 2 and 1 for the two index types.
TEST(DeclarationGrammar, RecordTypeAsDimensionKeepsTheOuterCount)
{
    // Two index types (T and the record) lie above the element type when [3] is applied.
    expectDeclarations({
        {"int a[T][struct { int b[2]; }][3];",
         "typeInt(0) typeDuplicate typeName(0,T) typeInt(0) typeDuplicate exprNar(2) typeArrayOfSize(0) "
         "structField(b) typePop typeStruct(0,1) exprNar(3) typeArrayOfSize(2) typeArrayOfType(2) "
         "typeArrayOfType(1) declVar(a,false) typePop"},
    });
}

// The first argument of the type calls is a sum of prefix bits: const is 1, urgent 2, broadcast 4,
// meta 8 and hybrid 16, so an urgent broadcast channel gives 2 + 4 = 6. Bounds and scalar sizes
// are reported before the type that uses them. A typedef with several names duplicates its base
// type for each one, just as variables do.
TEST(DeclarationGrammar, TypesAndPrefixes)
{
    expectDeclarations({
        {"urgent broadcast chan c;", "typeChannel(6) typeDuplicate declVar(c,false) typePop"},
        {"urgent chan c;", "typeChannel(2) typeDuplicate declVar(c,false) typePop"},
        {"broadcast chan c;", "typeChannel(4) typeDuplicate declVar(c,false) typePop"},
        {"const int x = 1;", "typeInt(1) typeDuplicate exprNar(1) declVar(x,true) typePop"},
        {"meta int m;", "typeInt(8) typeDuplicate declVar(m,false) typePop"},
        {"hybrid clock h;", "typeClock(16) typeDuplicate declVar(h,false) typePop"},
        {"clock x; bool b; double d; string s; chan c;",
         "typeClock(0) typeDuplicate declVar(x,false) typePop typeBool(0) typeDuplicate declVar(b,false) typePop "
         "typeDouble(0) typeDuplicate declVar(d,false) typePop typeString(0) typeDuplicate declVar(s,false) typePop "
         "typeChannel(0) typeDuplicate declVar(c,false) typePop"},
        {"const T t = 1;", "typeName(1,T) typeDuplicate exprNar(1) declVar(t,true) typePop"},
        {"scalar[3] s; const scalar[2] t;",
         "exprNar(3) typeScalar(0) typeDuplicate declVar(s,false) typePop exprNar(2) typeScalar(1) typeDuplicate "
         "declVar(t,false) typePop"},
        {"const int[1,2] r;", "exprNar(1) exprNar(2) typeBoundedInt(1) typeDuplicate declVar(r,false) typePop"},
        {"typedef int[0,5] R, S[2];", "exprNar(0) exprNar(5) typeBoundedInt(0) typeDuplicate declTypeDef(R) "
                                      "typeDuplicate exprNar(2) typeArrayOfSize(0) declTypeDef(S) typePop"},
    });
}

TEST(DeclarationGrammar, HybridClockIsLocatedAtTheWordHybrid)
{
    Parsed parsed = parseLocated("hybrid clock h;", FragmentKind::Declarations);
    // The range 1-7 covers the six letters of hybrid, with the end one past the last letter. A
    // location taken from the word clock would be 8-13 instead.
    EXPECT_EQ(parsed.builder->calls.front(), "typeClock(16)@1-7");
}

// The prefix of a record is written before its fields but reported after them, in typeStruct, so
// it has to survive the declarations of the fields in between. The second argument counts fields,
// not field declarations: "int a, b; bool c;" gives 3.
TEST(DeclarationGrammar, Records)
{
    expectDeclarations({
        {"struct { int a, b; bool c; } s;",
         "typeInt(0) typeDuplicate structField(a) typeDuplicate structField(b) typePop typeBool(0) typeDuplicate "
         "structField(c) typePop typeStruct(0,3) typeDuplicate declVar(s,false) typePop"},
        {"const struct { int a; } s = {1};",
         "typeInt(0) typeDuplicate structField(a) typePop typeStruct(1,1) typeDuplicate exprNar(1) declFieldInit() "
         "declInitialieserList(1) declVar(s,true) typePop"},
    });
    // A syntax error in the fields drops the prefix too.
    Parsed parsed = parseFragment("const struct { int ; } s;", FragmentKind::Declarations);
    // The parser resumed after the error and reached the end of the text, so the result is 0 and
    // only the builder's error list shows the fault.
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.builder->errors.size(), 1u);
    // The first 0 is the prefix, although const was written, and the second is the number of
    // fields. The variable after the broken record is still declared.
    EXPECT_NE(parsed.log().find("typeStruct(0,0) typeDuplicate declVar(s,false) typePop"), std::string::npos);
}

// Parameters come before declFuncBegin, each with a type of its own and therefore without
// typeDuplicate or typePop. The flag of declParameter is true for a reference, as in "int &a", and
// that of returnStatement is true when a value is returned.
TEST(DeclarationGrammar, Functions)
{
    expectDeclarations({
        {"int f(int &a, bool b[2]) { return a; }",
         "typeInt(0) typeInt(0) declParameter(a,true) typeBool(0) exprNar(2) typeArrayOfSize(0) declParameter(b,false) "
         "declFuncBegin(f) exprId(a) returnStatement(true) declFuncEnd"},
        {"void g() { int y; y = 1; }",
         "typeVoid declFuncBegin(g) typeInt(0) typeDuplicate declVar(y,false) typePop exprId(y) exprNar(1) "
         "exprAssignment(ASSIGN) exprStatement declFuncEnd"},
    });
    // A function without parameters still needs "()".
    Parsed parsed = parseFragment("void f { }", FragmentKind::Declarations);
    // Without parentheses f reads as a variable name, which is why the message expects the tokens
    // that may follow a variable.
    EXPECT_EQ(parsed.errors(), "$syntax_error: $unexpected '{', $expecting ';' $or ','");
    EXPECT_EQ(parsed.log().find("declFuncBegin"), std::string::npos);
}

// The text stops inside the body, with no closing brace. declFuncEnd must still come, so that a
// builder which opened a function at declFuncBegin can close it. The left side x was reported
// before the error and stays in the log; the assignment is never reported.
TEST(DeclarationGrammar, FunctionBodyEndedByAnErrorStillEnds)
{
    Parsed parsed = parseFragment("void f() { x = ; ", FragmentKind::Declarations);
    EXPECT_EQ(parsed.log(), "typeVoid declFuncBegin(f) exprId(x) declFuncEnd");
    EXPECT_FALSE(parsed.builder->errors.empty());
}

// declExternalFunc takes the name in the library first and the name in the model second: "g =
// double h()" gives (h,g), and without renaming both are the same. The library path reaches
// dynamicLoad with its quotes, before any function of that library.
TEST(DeclarationGrammar, Imports)
{
    expectDeclarations({
        {"import \"lib.so\" { int f(int x); g = double h(); };",
         "dynamicLoad(\"lib.so\") typeInt(0) typeInt(0) declParameter(x,false) declExternalFunc(f,f) typeDouble(0) "
         "declExternalFunc(h,g)"},
        {"import \"lib\" void f();", "dynamicLoad(\"lib\") typeVoid declExternalFunc(f,f)"},
    });
}

TEST(DeclarationGrammar, ImportedLibraryPathIsKeptWhole)
{
    // The path has 1 + 4100 + 3 = 4104 characters, more than a 4096-character buffer would hold,
    // so a path cut at that size would fail the comparison.
    const std::string path = "/" + std::string(4100, 'p') + ".so";
    Parsed parsed = parseFragment("import \"" + path + "\" void f();", FragmentKind::Declarations);
    EXPECT_EQ(parsed.errors(), "");
    EXPECT_EQ(parsed.builder->calls.front(), "dynamicLoad(\"" + path + "\")");
}

// The argument of addChanPriority is the character code of the separator before the entry, 44 for
// ',' and 60 for '<'. The first entry has no separator and goes to beginChanPriority. An
// instantiation gives its parameter count in both calls and its argument count only at the end,
// when the arguments have been read: Q has 1 parameter and passes 2 arguments. Several updates in
// one hook are joined by exprComma, so the hook receives a single expression.
TEST(DeclarationGrammar, DynamicTemplatesUpdateHooksAndPriorities)
{
    expectDeclarations({
        {"dynamic P(int x);", "typeInt(0) declParameter(x,false) declDynamicTemplate(P)"},
        {"before_update { a = 1 } after_update { b++, c-- }",
         "exprId(a) exprNar(1) exprAssignment(ASSIGN) beforeUpdate exprId(b) exprPostIncrement exprId(c) "
         "exprPostDecrement exprComma afterUpdate"},
        {"chan priority a, b < default;",
         "exprId(a) beginChanPriority exprId(b) addChanPriority(44) defaultChanPriority addChanPriority(60)"},
        {"chan priority c[1] < d;", "exprId(c) exprNar(1) exprArray beginChanPriority exprId(d) addChanPriority(60)"},
        {"Q(int a) = P(a, 1);", "typeInt(0) declParameter(a,false) instantiationBegin(Q,1,P) exprId(a) exprNar(1) "
                                "instantiationEnd(Q,1,P,2)"},
        {"R() = P();", "instantiationBegin(R,0,P) instantiationEnd(R,0,P,0)"},
    });
}

// Each text has one fault, and the parse must report it once, resume and reach the end. Calls made
// before the fault stay in the log, while the faulty piece adds none: in "int a[+][2];" the first
// dimension vanishes and a becomes an array with the single dimension 2.
TEST(DeclarationGrammar, RecoveryPoints)
{
    struct RecoveryCase
    {
        const char* text;
        const char* log;
    };
    const RecoveryCase cases[] = {
        // In a variable declaration after its type.
        {"int 1; bool b;", "typeInt(0) typeBool(0) typeDuplicate declVar(b,false) typePop"},
        // In a type definition after "typedef".
        {"typedef 1; bool b;", "typeBool(0) typeDuplicate declVar(b,false) typePop"},
        // Inside a parameter list.
        {"void f(int) { }", "typeVoid typeInt(0) declFuncBegin(f) declFuncEnd"},
        // Inside an array dimension.
        {"int a[+][2];", "typeInt(0) typeDuplicate exprNar(2) typeArrayOfSize(0) declVar(a,false) typePop"},
        // Inside channel priorities.
        {"chan priority +; int x;", "typeInt(0) typeDuplicate declVar(x,false) typePop"},
    };
    for (const RecoveryCase& c : cases) {
        Parsed parsed = parseFragment(c.text, FragmentKind::Declarations);
        EXPECT_EQ(parsed.result, 0) << c.text;
        // Exactly one error also rules out follow-up errors from resuming at a bad place.
        EXPECT_EQ(parsed.builder->errors.size(), 1u) << c.text;
        EXPECT_EQ(parsed.log(), c.log) << c.text;
    }
}

// These letters are operators in the query language. In declarations they must remain ordinary
// identifiers, or models using them as names would no longer parse.
TEST(DeclarationGrammar, QueryLettersNameVariablesFunctionsAndParameters)
{
    expectDeclarations({
        {"int A, U; bool W[2]; void E(int R) { }",
         "typeInt(0) typeDuplicate declVar(A,false) typeDuplicate declVar(U,false) typePop typeBool(0) typeDuplicate "
         "exprNar(2) typeArrayOfSize(0) declVar(W,false) typePop typeVoid typeInt(0) declParameter(R,false) "
         "declFuncBegin(E) declFuncEnd"},
    });
}

}  // namespace
}  // namespace declaration_grammar_test
}  // namespace QORL::testing
