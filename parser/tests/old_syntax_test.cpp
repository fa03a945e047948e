// The old model syntax: constants, parameter groups, conjunctive invariants and guards, edges
// without select or probability, and its recovery points.
#include <string>

#include <gtest/gtest.h>

#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace {

// Reads texts in the old syntax and compares the builder events they make. Texts without errors go
// through expectOld, which also requires a zero result and an empty error log. Texts with an error
// are parsed directly, and there the number of errors is checked together with the events that
// survive recovery. The constant is passed as the newSyntax argument, which would otherwise
// default to true.
constexpr bool OLD = false;

// The text, read in the old syntax as `kind`, is read without an error into exactly `log`.
void expectOld(const char* text, FragmentKind kind, const char* log)
{
    expectClean(parseFragment(text, kind, OLD), log, text);
}

// The type is announced once and shared by the whole list: each name works on a duplicate, and
// typePop removes the original at the end. Constants have typeInt(1) where plain variables have
// typeInt(0). An array's size is logged before its initialiser, and the list event carries the
// number of elements, 2 for {1, 2}.
TEST(OldSyntax, ConstantsNameTheirInitialiserWithoutAssignment)
{
    expectOld("const a 1, b[2] {1, 2};", FragmentKind::Declarations,
              "typeInt(1) typeDuplicate exprNar(1) declVar(a,true) typeDuplicate exprNar(2) typeArrayOfSize(0) "
              "exprNar(1) declFieldInit() exprNar(2) declFieldInit() declInitialieserList(2) declVar(b,true) typePop");

    Parsed withAssignment = parseFragment("const a = 1;", FragmentKind::Declarations, OLD);
    EXPECT_EQ(withAssignment.builder->errors.size(), 1u);
    EXPECT_EQ(withAssignment.log().find("declVar"), std::string::npos);
}

// Parameters of an int or bool group share one type by duplicate and pop. A const group does not:
// each name gets a typeInt(1) of its own, so "const c, d[2]" logs it twice and has no typePop.
TEST(OldSyntax, ParameterGroups)
{
    expectOld("int a, b; const c; bool d", FragmentKind::Parameters,
              "typeInt(0) typeDuplicate declParameter(a,true) typeDuplicate declParameter(b,true) typePop typeInt(1) "
              "declParameter(c,false) typeBool(0) typeDuplicate declParameter(d,true) typePop");

    expectOld("const c, d[2]", FragmentKind::Parameters,
              "typeInt(1) declParameter(c,false) typeInt(1) exprNar(2) typeArrayOfSize(0) declParameter(d,false)");
}

// Commas are logged as AND and group to the left, so three conditions make two ANDs. A guard is
// closed by procGuard, while an invariant ends with its expression alone.
TEST(OldSyntax, InvariantsAndGuardsAreConjunctions)
{
    expectOld("x < 3, y > 1", FragmentKind::Invariant,
              "exprId(x) exprNar(3) exprBinary(LT) exprId(y) exprNar(1) exprBinary(GT) exprBinary(AND)");

    expectOld("a, b, c", FragmentKind::Guard,
              "exprId(a) exprId(b) exprBinary(AND) exprId(c) exprBinary(AND) procGuard");
}

// The second edge, "-> a", names no source and takes that of the edge before it, so it runs from a
// to a. The spelling =< is logged as LE like <=. In procState the first flag is true for a, which
// has an invariant, and false for b.
TEST(OldSyntax, WholeModel)
{
    expectOld("int x; const k 2;\n"
              "process P(int v; const n) { int y; state a { x =< 3 }, b; commit b; init a;\n"
              "  trans a -> b { guard x >= 1, v > 0; sync c!; assign x := 0; }, -> a { }; }\n"
              "P1 := P(x, 1); system P1;",
              FragmentKind::WholeModel,
              "typeInt(0) typeDuplicate declVar(x,false) typePop typeInt(1) typeDuplicate exprNar(2) declVar(k,true) "
              "typePop typeInt(0) typeDuplicate declParameter(v,true) typePop typeInt(1) declParameter(n,false) "
              "lscProcBegin(P,true,,) typeInt(0) typeDuplicate declVar(y,false) typePop exprId(x) exprNar(3) "
              "exprBinary(LE) procState(a,true,false) procState(b,false,false) procStateCommit(b) procStateInit(a) "
              "procEdgeBegin(a,b,true,) exprId(x) exprNar(1) exprBinary(GE) exprId(v) exprNar(0) exprBinary(GT) "
              "exprBinary(AND) procGuard exprId(c) procSync(1) exprId(x) exprNar(0) exprAssignment(ASSIGN) procUpdate "
              "procEdgeEnd(a,b) procEdgeBegin(a,a,true,) procEdgeEnd(a,a) procEnd instantiationBegin(P1,0,P) exprId(x) "
              "exprNar(1) instantiationEnd(P1,0,P,2) process(P1) processListEnd documentEnd");
}

// The words for and select are keywords of the new syntax only, so here they may name variables.
TEST(OldSyntax, NewSyntaxWordsAreIdentifiers)
{
    expectOld("int for, select, progress;", FragmentKind::Declarations,
              "typeInt(0) typeDuplicate declVar(for,false) typeDuplicate declVar(select,false) "
              "typeDuplicate declVar(progress,false) typePop");
}

// A damaged header must still open the template, otherwise the states after it would belong to no
// process. When the name itself is unreadable, "_" takes its place.
TEST(OldSyntax, HeaderErrorsStillOpenTheTemplate)
{
    struct Case
    {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        {"process P x { state a; init a; }",
         "lscProcBegin(P,true,,) procState(a,false,false) procStateInit(a) procEnd"},
        {"process P() x { state a; init a; }",
         "lscProcBegin(P,true,,) procState(a,false,false) procStateInit(a) procEnd"},
        {"process 1 { state a; init a; }", "lscProcBegin(_,true,,) procState(a,false,false) procStateInit(a) procEnd"},
        // Without "state" the location list is an error up to its ";".
        {"process P() { a, b; init a; }", "lscProcBegin(P,true,,) procStateInit(a) procEnd"},
    };
    for (const Case& c : cases) {
        Parsed parsed = parseFragment(c.text, FragmentKind::Declarations, OLD);
        // Exactly one error for each text shows that parsing picks up again without follow-up
        // errors.
        EXPECT_EQ(parsed.builder->errors.size(), 1u) << c.text;
        EXPECT_EQ(parsed.log(), c.log) << c.text;
    }
}

// The arrow -u-> is a syntax error here, and no edge is begun for it, so the builder never sees a
// half-made edge.
TEST(OldSyntax, NoUncontrollableEdges)
{
    Parsed parsed =
        parseFragment("process P() { state a; init a; trans a -u-> a { }; }", FragmentKind::Declarations, OLD);
    EXPECT_EQ(parsed.builder->errors.size(), 1u);
    EXPECT_EQ(parsed.log().find("procEdgeBegin"), std::string::npos);
}

}  // namespace
}  // namespace QORL::testing
