// Templates, locations and edges, edge and location labels, the system line, progress measures,
// gantt charts, whole textual models and the LSC fragments.
#include <string>

#include <gtest/gtest.h>

#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace template_grammar_test {
namespace {

// One fragment and the calls it must cause, in order, as one string. Adjacent literals are joined
// by the compiler, so a piece that is continued ends with the blank that separates two calls.
struct Case
{
    FragmentKind kind;
    const char* text;
    const char* log;
};

// Parses in the new syntax with T as a known type name, which is why j : T is logged as
// typeName(0,T).
void expectFragments(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        expectClean(parseFragment(c.text, c.kind, true, {"T"}), c.log, c.text);
    }
}

// An arrow without a source reuses the earlier one: after a -> b, the text -> a begins the edge
// (a,a), not (b,a). The flags of procState stand for invariant, then rate: b { ; 2 : 3 } gives
// (false,true) and c { x < 1; 4 } gives (true,true). The label expressions are logged ahead of
// procState, so the flags tell which of them belong to the location.
TEST(TemplateGrammar, Templates)
{
    expectFragments({
        {FragmentKind::Process, "process P() { state a, b; init a; trans a -> b {}, -> a {}; }",
         "lscProcBegin(P,true,,) procState(a,false,false) procState(b,false,false) procStateInit(a) "
         "procEdgeBegin(a,b,true,) procEdgeEnd(a,b) procEdgeBegin(a,a,true,) procEdgeEnd(a,a) procEnd"},
        // A continuation starts at the source of the last complete edge, however many follow.
        {FragmentKind::Process, "process P() { state a, b, c; init a; trans a -> b {}, -> c {}, b -> a {}, -> c {}; }",
         "lscProcBegin(P,true,,) procState(a,false,false) procState(b,false,false) procState(c,false,false) "
         "procStateInit(a) procEdgeBegin(a,b,true,) procEdgeEnd(a,b) procEdgeBegin(a,c,true,) procEdgeEnd(a,c) "
         "procEdgeBegin(b,a,true,) procEdgeEnd(b,a) procEdgeBegin(b,c,true,) procEdgeEnd(b,c) procEnd"},
        {FragmentKind::Process, "process P() { }", "lscProcBegin(P,true,,) procEnd"},
        {FragmentKind::Process, "process P(int n, chan &c) { int x; void f() { } state a; init a; }",
         "typeInt(0) declParameter(n,false) typeChannel(0) declParameter(c,true) lscProcBegin(P,true,,) typeInt(0) "
         "typeDuplicate declVar(x,false) typePop typeVoid declFuncBegin(f) declFuncEnd procState(a,false,false) "
         "procStateInit(a) procEnd"},
        {FragmentKind::Process,
         "process P() { state a { x < 3 }, b { ; 2 : 3 }, c { x < 1; 4 }; branchpoint p, q; "
         "urgent a; commit b; urgent c; init a; }",
         "lscProcBegin(P,true,,) exprId(x) exprNar(3) exprBinary(LT) procState(a,true,false) exprNar(2) exprNar(3) "
         "exprBinary(FRACTION) procState(b,false,true) exprId(x) exprNar(1) exprBinary(LT) exprNar(4) "
         "procState(c,true,true) procBranchpoint(p) procBranchpoint(q) procStateUrgent(a) procStateCommit(b) "
         "procStateUrgent(c) procStateInit(a) procEnd"},
    });
}

// The -u-> arrow turns the third argument of procEdgeBegin to false, where -> gives true. The
// comma has two meanings here: in select it separates entries, with one procSelect for i and one
// for j, while in assign it builds one expression, so both assignments are joined by exprComma
// ahead of a single procUpdate.
TEST(TemplateGrammar, EdgeLabelsInOrder)
{
    expectFragments({
        {FragmentKind::Process,
         "process P() { state a; init a; trans a -u-> a { select i : int[0,2], j : T; guard x > i; sync c[i]!; "
         "assign x = 0, y = 1; probability 2; }; }",
         "lscProcBegin(P,true,,) procState(a,false,false) procStateInit(a) procEdgeBegin(a,a,false,) exprNar(0) "
         "exprNar(2) typeBoundedInt(0) procSelect(i) typeName(0,T) procSelect(j) exprId(x) exprId(i) exprBinary(GT) "
         "procGuard exprId(c) exprId(i) exprArray procSync(1) exprId(x) exprNar(0) exprAssignment(ASSIGN) exprId(y) "
         "exprNar(1) exprAssignment(ASSIGN) exprComma procUpdate exprNar(2) procProb procEdgeEnd(a,a) procEnd"},
    });
}

// The argument of procSync is 0 for ?, 1 for ! and 2 when neither mark ends the label. In c ? a :
// b the question mark belongs to a conditional expression, so exprInlineIf comes first and then 2.
// Invariant and ExponentialRate add no closing call of their own; the expression is the whole
// result.
TEST(TemplateGrammar, LabelFragments)
{
    expectFragments({
        {FragmentKind::Sync, "c?", "exprId(c) procSync(0)"},
        {FragmentKind::Sync, "c[1]!", "exprId(c) exprNar(1) exprArray procSync(1)"},
        {FragmentKind::Sync, "c ? a : b", "exprId(c) exprId(a) exprId(b) exprInlineIf procSync(2)"},
        {FragmentKind::Guard, "x > 1 && y", "exprId(x) exprNar(1) exprBinary(GT) exprId(y) exprBinary(AND) procGuard"},
        {FragmentKind::Update, "x = 1, y = 2",
         "exprId(x) exprNar(1) exprAssignment(ASSIGN) exprId(y) exprNar(2) exprAssignment(ASSIGN) exprComma procUpdate"},
        {FragmentKind::Probability, "w + 1", "exprId(w) exprNar(1) exprBinary(PLUS) procProb"},
        {FragmentKind::Select, "i : int[0,3], j : T",
         "exprNar(0) exprNar(3) typeBoundedInt(0) procSelect(i) typeName(0,T) procSelect(j)"},
        {FragmentKind::Invariant, "x <= 5", "exprId(x) exprNar(5) exprBinary(LE)"},
        {FragmentKind::ExponentialRate, "2 : 3", "exprNar(2) exprNar(3) exprBinary(FRACTION)"},
        {FragmentKind::Parameters, "int a, bool &b[2]",
         "typeInt(0) declParameter(a,false) typeBool(0) exprNar(2) typeArrayOfSize(0) declParameter(b,true)"},
        {FragmentKind::LocalDeclarations, "int x; void f() { }",
         "typeInt(0) typeDuplicate declVar(x,false) typePop typeVoid declFuncBegin(f) declFuncEnd"},
    });
}

// A name with arguments is bracketed by a begin and an end call, the latter carrying the number of
// arguments, 2 for L(1, x); a bare name takes a single call. The spelling instancNameEnd is part
// of the expected text.
TEST(TemplateGrammar, LiveSequenceChartFragments)
{
    expectFragments({
        {FragmentKind::InstanceLine, "L", "instanceName(L,false)"},
        {FragmentKind::InstanceLine, "L(1, x)", "instanceNameBegin(L) exprNar(1) exprId(x) instancNameEnd(L,2)"},
        {FragmentKind::Message, "c[2]", "exprId(c) exprNar(2) exprArray procMessage(0)"},
        {FragmentKind::LscUpdate, "x = 1", "exprId(x) exprNar(1) exprAssignment(ASSIGN) procLscUpdate"},
        {FragmentKind::Condition, "x > 0", "exprId(x) exprNar(0) exprBinary(GT) procCondition"},
    });
}

// A < logs incProcPriority between two processes and a comma logs nothing, so in P < Q, R the last
// two share a level. The last argument of instantiationEnd counts the arguments given, 1 for P(1).
// declProgress(true) means that a guard expression precedes the measure. A plain gantt entry logs
// ganttStart after its two expressions, one with for logs it before its selection.
TEST(TemplateGrammar, SystemLineAndPriorities)
{
    expectFragments({
        {FragmentKind::System, "system P < Q, R;", "process(P) incProcPriority process(Q) process(R) processListEnd"},
        {FragmentKind::System, "system A, B < C < D;",
         "process(A) process(B) incProcPriority process(C) incProcPriority process(D) processListEnd"},
        {FragmentKind::System, "P1 = P(1); system P1;",
         "instantiationBegin(P1,0,P) exprNar(1) instantiationEnd(P1,0,P,1) process(P1) processListEnd"},
        {FragmentKind::System, "system P; progress { x > 0 : y; z; }",
         "process(P) processListEnd exprId(x) exprNar(0) exprBinary(GT) exprId(y) declProgress(true) exprId(z) "
         "declProgress(false)"},
        {FragmentKind::System, "system P; gantt { G(i : int[0,2]) : a -> 1, for (j : T) b[j] -> 2; H : c -> d; }",
         "process(P) processListEnd ganttDeclStart(G) exprNar(0) exprNar(2) typeBoundedInt(0) ganttDeclSelect(i) "
         "exprId(a) exprNar(1) ganttStart ganttEntryEnd ganttStart typeName(0,T) ganttEntrySelect(j) exprId(b) "
         "exprId(j) exprArray exprNar(2) ganttEntryEnd ganttDeclEnd ganttDeclStart(H) exprId(c) exprId(d) "
         "ganttStart ganttEntryEnd ganttDeclEnd"},
    });
    // A system line with a syntax error still ends.
    Parsed parsed = parseFragment("system P, ;", FragmentKind::System);
    EXPECT_EQ(parsed.builder->errors.size(), 1u);
    // P was read before the error, so it stays in the process list.
    EXPECT_EQ(parsed.log(), "process(P) processListEnd");
}

// The expression of a query is followed by property, and documentEnd comes once, after the last
// query block.
TEST(TemplateGrammar, WholeModelWithQueries)
{
    expectFragments({
        {FragmentKind::WholeModel,
         "int x; process P() { state a; init a; } Q = P(); system Q; query { A[] x >= 0 } query { E<> x > 1 }",
         "typeInt(0) typeDuplicate declVar(x,false) typePop lscProcBegin(P,true,,) procState(a,false,false) "
         "procStateInit(a) procEnd instantiationBegin(Q,0,P) instantiationEnd(Q,0,P,0) process(Q) processListEnd "
         "exprId(x) exprNar(0) exprBinary(GE) exprUnary(AG) property exprId(x) exprNar(1) exprBinary(GT) "
         "exprUnary(EF) property documentEnd"},
    });
    // A syntax error inside a query block resumes at its closing brace.
    Parsed parsed = parseFragment("system P; query { A[] + } query { E<> y }", FragmentKind::WholeModel);
    // The result is 0 although an error was recorded: recovery inside the query block lets the
    // parse reach the end of the text.
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.builder->errors.size(), 1u);
    // Looks for the tail alone, so what the failed first query logs is left open, while the second
    // query and the end of the document must come through complete.
    EXPECT_NE(parsed.log().find("exprId(y) exprUnary(EF) property documentEnd"), std::string::npos);
}

// The failed label leaves both flags false, as for a location without labels. Dropping the
// location instead would leave init a naming something undeclared.
TEST(TemplateGrammar, FailedLabelsStillDeclareTheLocation)
{
    Parsed parsed = parseFragment("process P() { state a { + }, b; init a; }", FragmentKind::Process);
    EXPECT_EQ(parsed.builder->errors.size(), 1u);
    EXPECT_EQ(parsed.log(), "lscProcBegin(P,true,,) procState(a,false,false) procState(b,false,false) "
                            "procStateInit(a) procEnd");
}

TEST(TemplateGrammar, CallsAreLocatedAtTheSymbolsTheyBelongTo)
{
    // An edge ends at its last label but one (the update of a complete edge, the synchronisation
    // of a continuation), not at its closing brace; the template ends from its body to its brace.
    const Case cases[] = {
        {FragmentKind::Process, "process P() { state a, b; init a; trans a -> b { guard x; }, -> a { }; }",
         "lscProcBegin(P,true,,)@1-14 procState(a,false,false)@21-22 procState(b,false,false)@24-25 "
         "procStateInit(a)@27-34 procEdgeBegin(a,b,true,)@41-47 exprId(x)@56-57 procGuard@56-57 "
         "procEdgeEnd(a,b)@41-58 procEdgeBegin(a,a,true,)@62-66 procEdgeEnd(a,a)@62-68 procEnd@14-73"},
        {FragmentKind::System, "system P < Q;",
         "process(P)@8-9 incProcPriority@10-11 process(Q)@12-13 processListEnd@1-7"},
    };
    // Ranges count from 1 and exclude their end. In the first text x is at 56 and its semicolon at
    // 57, so the edge ends at 58, although its closing brace stands at 59. In the second text
    // processListEnd covers just the word system, 1-7.
    for (const Case& c : cases) {
        expectClean(parseLocated(c.text, c.kind), c.log, c.text);
    }
}

TEST(TemplateGrammar, BranchpointsComeRightAfterTheLocations)
{
    // The commit line stands between the locations and the branchpoint. That is one error, and the
    // misplaced branchpoint is dropped without a call. In the Templates test the branchpoints
    // precede the urgent and commit lines and are accepted.
    Parsed late = parseFragment("process P() { state a; commit a; branchpoint b; init a; }", FragmentKind::Process);
    EXPECT_EQ(late.builder->errors.size(), 1u);
    EXPECT_EQ(late.log().find("procBranchpoint"), std::string::npos);
    // Query letters name locations and the edges between them.
    expectFragments({
        {FragmentKind::Process, "process P() { state A, E; branchpoint U; init A; trans A -> E {}; }",
         "lscProcBegin(P,true,,) procState(A,false,false) procState(E,false,false) procBranchpoint(U) "
         "procStateInit(A) procEdgeBegin(A,E,true,) procEdgeEnd(A,E) procEnd"},
    });
}

}  // namespace
}  // namespace template_grammar_test
}  // namespace QORL::testing
