// Document building of templates: where declarations go, templates and dynamic templates,
// locations, branchpoints, edges with their labels and select variables, and the handling of
// edges that cannot be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

std::string endName(const location_t* location, const branchpoint_t* branchpoint)
{
    if (location != nullptr) return location->uid.getName();
    if (branchpoint != nullptr) return branchpoint->uid.getName();
    return "<none>";
}

std::string edgeText(const edge_t& edge)
{
    return endName(edge.src, edge.srcBranchpoint) + "->" + endName(edge.dst, edge.dstBranchpoint);
}

// An edge written without a source takes the source of the edge before it, not its destination:
// after "a -> b" the text "-> a" gives a->a, not b->a.
TEST(Templates, ContinuedEdgesStartAtTheLastCompleteEdgesSource)
{
    BuiltDocument built;
    built.model("process P() { state a, b; init a; trans a -> b {}, -> a {}; } system P;");
    ASSERT_EQ(built.errors(), Texts{});
    const template_t& p = built.templ("P");
    ASSERT_EQ(p.edges.size(), 2u);
    EXPECT_EQ(edgeText(p.edges[0]), "a->b");
    EXPECT_EQ(edgeText(p.edges[1]), "a->a");
    // An edge with an empty body gets the constant 1 as guard, assignment and probability, so
    // these can be read without asking whether they were written. The synchronisation has no such
    // default and must be tested with empty().
    for (const edge_t& edge : p.edges) {
        EXPECT_EQ(edge.guard.getKind(), CONSTANT);
        EXPECT_EQ(edge.guard.getValue(), 1);
        EXPECT_EQ(edge.assign.getValue(), 1);
        EXPECT_EQ(edge.prob.getValue(), 1);
        EXPECT_TRUE(edge.sync.empty());
        EXPECT_TRUE(edge.controllable);
    }
    EXPECT_EQ(p.edges[0].nr, 0);
    EXPECT_EQ(p.edges[1].nr, 1);
    EXPECT_EQ(p.init.getName(), "a");
    EXPECT_EQ(built.builder->frames.size(), 1u);
}

// The declarations before and after the process show that the template block is both entered and
// left: g and h are global, x and f belong to P. The function's own list holds its local but not
// its parameter v, hence the size of 1.
TEST(Templates, DeclarationsGoToTheTemplateBlock)
{
    BuiltDocument built;
    built.model("int g;\n"
                "process P(int n) {\n"
                "  clock x; int f(int v) { int local; return v + n; }\n"
                "  state a; init a;\n"
                "}\n"
                "int h;\n"
                "system P;");
    ASSERT_EQ(built.errors(), Texts{});
    const template_t& p = built.templ("P");
    ASSERT_EQ(p.variables.size(), 1u);
    EXPECT_EQ(p.variables.front().uid.getName(), "x");
    ASSERT_EQ(p.functions.size(), 1u);
    EXPECT_EQ(p.functions.front().variables.size(), 1u);
    EXPECT_GE(p.frame.getIndexOf("n"), 0);
    EXPECT_GE(p.frame.getIndexOf("x"), 0);
    // The lookup covers the template's own frame and not the enclosing one, so the global g is not
    // found although the body could use it.
    EXPECT_EQ(p.frame.getIndexOf("g"), -1);
    EXPECT_EQ(built.global("h").getType().getKind(), RANGE);
    EXPECT_TRUE(p.isTA);
    EXPECT_EQ(p.unbound, 1u);
}

// The error does not discard the second template: both records are kept under the same name, so a
// lookup by name cannot be taken as unique after this error.
TEST(Templates, DuplicateTemplateIsReportedAndAdded)
{
    BuiltDocument built;
    built.model("process P() { state a; init a; } process P() { state b; init b; } system P;");
    EXPECT_EQ(built.errors(), Texts{"$Duplicate_definition_of P"});
    EXPECT_EQ(built.document.templates.size(), 2u);
}

TEST(Templates, EmptyBodyOpensAndClosesTheTemplate)
{
    BuiltDocument built;
    built.model("process P() { } system P;");
    EXPECT_EQ(built.errors(), Texts{});
    EXPECT_TRUE(built.templ("P").locations.empty());
    // Null shows that the end of the template was handled even though the body is empty; the empty
    // list of locations could not show that.
    EXPECT_EQ(built.builder->currentTemplate, nullptr);
}

// The same call opens both kinds. A name becomes a chart only if it was put into lscTemplateNames
// beforehand; T was not announced, so it becomes an ordinary timed automaton and its type and mode
// texts are dropped.
TEST(Templates, AnnouncedChartBecomesAChart)
{
    BuiltDocument built;
    built.fragment("int g;");
    built.builder->lscTemplateNames.push_back("C");
    built.builder->lscProcBegin("C", true, "existential", "invariant");
    built.builder->procEnd();
    built.builder->lscProcBegin("T", true, "ignored", "ignored");
    built.builder->procEnd();
    const template_t& c = built.templ("C");
    EXPECT_FALSE(c.isTA);
    EXPECT_EQ(c.type, "existential");
    EXPECT_EQ(c.mode, "invariant");
    EXPECT_EQ(built.global("C").getType().getKind(), LSC_INSTANCE);
    const template_t& t = built.templ("T");
    EXPECT_TRUE(t.isTA);
    EXPECT_EQ(t.type, "");
    EXPECT_EQ(t.mode, "");
    EXPECT_EQ(built.builder->frames.size(), 1u);
}

struct DynamicCase
{
    const char* text;
    Texts errors;
};

class DynamicTemplates : public ::testing::TestWithParam<DynamicCase>
{};

TEST_P(DynamicTemplates, ParametersAreChecked)
{
    BuiltDocument built;
    built.fragment(GetParam().text);
    EXPECT_EQ(built.errors(), GetParam().errors) << GetParam().text;
    // The scope count must be right in the rows with errors too: a body whose parameters disagree
    // with the declaration still has to close what it opened.
    EXPECT_EQ(built.builder->frames.size(), 1u);
}

// A definition is compared with its declaration position by position, by name and by type.
// Swapping the names in (int a, bool b) to (int b, bool a) keeps the types but gives two errors,
// one for each position. A different number of parameters gives a single error. Parameter types
// that a dynamic template cannot take are reported once per parameter, so c, d and e give three
// messages.
INSTANTIATE_TEST_SUITE_P(
    Table, DynamicTemplates,
    ::testing::Values(
        DynamicCase{"dynamic D(int a, bool b); process D(int a, bool b) { state s; init s; }", {}},
        DynamicCase{"dynamic D(int a, bool b); process D(int b, bool a) { state s; init s; }",
                    {"Inconsistent parameters", "Inconsistent parameters"}},
        DynamicCase{"dynamic D(int a, bool b); process D(int a) { state s; init s; }", {"Inconsistent parameters"}},
        DynamicCase{"dynamic D(int a); process D(bool a) { state s; init s; }", {"Inconsistent parameters"}},
        DynamicCase{"dynamic D(int a); process D(int a) { state s; init s; } process D(int a) { state t; init t; }",
                    {}},
        DynamicCase{"dynamic D(int &a, bool &b, broadcast chan &c);", {}},
        DynamicCase{"dynamic D(clock c, double d, chan &e);",
                    {"Dynamic template parameters can either be boolean or integer and cannot be references",
                     "Dynamic template parameters can either be boolean or integer and cannot be references",
                     "Dynamic template parameters can either be boolean or integer and cannot be references"}},
        DynamicCase{"int D; dynamic D();", {"$Duplicate_definition_of D"}}));

TEST(Templates, DynamicTemplateBodyUsesTheDeclaredScope)
{
    BuiltDocument built;
    // The definition fills the record made by the declaration instead of adding another: the list
    // of ordinary templates stays empty and the single dynamic template holds the body's variables
    // and locations.
    built.fragment("dynamic D(int a); int g; process D(int a) { int local = a; state s; init s; }");
    ASSERT_EQ(built.errors(), Texts{});
    ASSERT_EQ(built.document.dynamicTemplates.size(), 1u);
    const template_t& d = built.document.dynamicTemplates.front();
    EXPECT_TRUE(d.isDefined);
    EXPECT_TRUE(d.isDynamic);
    EXPECT_TRUE(built.document.templates.empty());
    ASSERT_EQ(d.variables.size(), 1u);
    // The local's initialiser reads the declaration's parameter, not the body's repetition of it.
    EXPECT_EQ(d.variables.front().init.getSymbol(), d.parameters[0]);
    EXPECT_EQ(d.locations.size(), 1u);
}

TEST(Locations, InvariantAndRateTakeTheirOwnRoles)
{
    BuiltDocument built;
    // The semicolon separates the two roles: what stands before it is the invariant, what stands
    // after it the rate. So "{ ; 4 }" gives a rate without an invariant, and "{ x <= 5 }" an
    // invariant without a rate.
    built.model("clock x;\n"
                "process P() { state a { x < 3; 2 : 3 }, b { ; 4 }, c { x <= 5 }, d; init a; }\n"
                "system P;");
    ASSERT_EQ(built.errors(), Texts{});
    const template_t& p = built.templ("P");
    ASSERT_EQ(p.locations.size(), 4u);
    EXPECT_EQ(p.locations[0].invariant.toString(), "x < 3");
    EXPECT_EQ(p.locations[0].exponentialRate.getKind(), FRACTION);
    // A part that was not written stays an empty expression, unlike an edge's guard, which
    // defaults to the constant 1. Code reading a location has to test for this.
    EXPECT_TRUE(p.locations[1].invariant.empty());
    EXPECT_EQ(p.locations[1].exponentialRate.toString(), "4");
    EXPECT_EQ(p.locations[2].invariant.toString(), "x <= 5");
    EXPECT_TRUE(p.locations[2].exponentialRate.empty());
    EXPECT_TRUE(p.locations[3].invariant.empty());
    // Numbers follow the order of declaration from 0, so d, the fourth location, has 3.
    EXPECT_EQ(p.locations[3].nr, 3);
}

struct LocationCase
{
    const char* body;
    Texts errors;
};

class LocationMarks : public ::testing::TestWithParam<LocationCase>
{};

TEST_P(LocationMarks, ReportExactTexts)
{
    BuiltDocument built;
    // The global v gives the rows a name that resolves to something other than a location.
    built.model(std::string("int v;\nprocess P() { ") + GetParam().body + " }\nsystem P;");
    EXPECT_EQ(built.errors(), GetParam().errors) << GetParam().body;
}

// Both orders of the conflicting marks give the same message. "Location_expected" covers a name
// that is unknown and one that resolves to a variable. In the last row the location x is declared
// after the variable x; the clash is reported, yet init then finds the location, so no second
// error follows.
INSTANTIATE_TEST_SUITE_P(Table, LocationMarks,
                         ::testing::Values(LocationCase{"state a, b; commit a; urgent b; init a;", {}},
                                           LocationCase{"state a; urgent a; commit a; init a;",
                                                        {"$States_cannot_be_committed_and_urgent_at_the_same_time"}},
                                           LocationCase{"state a; commit a; urgent a; init a;",
                                                        {"$States_cannot_be_committed_and_urgent_at_the_same_time"}},
                                           LocationCase{"state a; commit v; init a;", {"$Location_expected"}},
                                           LocationCase{"state a; urgent nowhere; init a;", {"$Location_expected"}},
                                           LocationCase{"state a; init v;", {"$Location_expected"}},
                                           LocationCase{"state a, a; init a;", {"$Duplicate_definition_of a"}},
                                           // The branchpoint now shadows the location, so init finds no location.
                                           LocationCase{"state a; branchpoint a; init a;",
                                                        {"$Duplicate_definition_of a", "$Location_expected"}},
                                           LocationCase{"int x; state x; init x;", {"$Duplicate_definition_of x"}}));

// A mark wraps the type, and repeating it is no error but wraps again: "commit a, a" gives
// COMMITTED around COMMITTED around the location type. Code that looks for the plain location type
// must therefore unwrap until it gets there and not assume a single layer.
TEST(Locations, MarksWrapTheLocationType)
{
    BuiltDocument built;
    built.model("process P() { state a, b, c; commit a, a; urgent b; init c; } system P;");
    ASSERT_EQ(built.errors(), Texts{});
    const template_t& p = built.templ("P");
    EXPECT_EQ(p.locations[0].uid.getType().getKind(), COMMITTED);
    EXPECT_EQ(p.locations[0].uid.getType().get(0).getKind(), COMMITTED);
    EXPECT_EQ(p.locations[1].uid.getType().getKind(), URGENT);
    EXPECT_EQ(p.locations[2].uid.getType().getKind(), LOCATION);
    EXPECT_EQ(p.init, p.locations[2].uid);
}

// Looking one layer down shows that the refused mark was added neither outside nor inside the
// existing one: the type is still URGENT directly around LOCATION.
TEST(Locations, ConflictingMarkLeavesTheTypeAsItWas)
{
    BuiltDocument built;
    built.model("process P() { state a; urgent a; commit a; init a; } system P;");
    const template_t& p = built.templ("P");
    EXPECT_EQ(p.locations[0].uid.getType().getKind(), URGENT);
    EXPECT_EQ(p.locations[0].uid.getType().get(0).getKind(), LOCATION);
}

TEST(Edges, LabelsAndBranchpoints)
{
    BuiltDocument built;
    // The four edges cover the three forms of synchronisation and both ways of naming a
    // branchpoint as an end. The last edge leaves out its source, and "-u->" marks an edge as not
    // controllable.
    built.model("clock x; int n; chan c; broadcast chan b;\n"
                "process P() {\n"
                "  state a, z; branchpoint bp; init a;\n"
                "  trans a -> bp { guard x > 1; sync c!; assign n = 1, x = 0; },\n"
                "        bp -> z { probability 3; },\n"
                "        z -u-> a { sync b?; },\n"
                "        -> z { sync c; };\n"
                "}\n"
                "system P;");
    ASSERT_EQ(built.errors(), Texts{});
    const template_t& p = built.templ("P");
    ASSERT_EQ(p.edges.size(), 4u);
    EXPECT_EQ(edgeText(p.edges[0]), "a->bp");
    EXPECT_EQ(p.edges[0].guard.toString(), "x > 1");
    EXPECT_EQ(p.edges[0].sync.getKind(), SYNC);
    // The synchronisation codes checked in this test are 1 for "c!", 0 for "b?" and 2 for a
    // channel without a direction mark.
    EXPECT_EQ(p.edges[0].sync.getSync(), 1);
    // Several assignments become one expression with COMMA at its root, so the edge needs a single
    // field for them.
    EXPECT_EQ(p.edges[0].assign.getKind(), COMMA);
    EXPECT_EQ(edgeText(p.edges[1]), "bp->z");
    EXPECT_EQ(p.edges[1].prob.toString(), "3");
    EXPECT_EQ(edgeText(p.edges[2]), "z->a");
    EXPECT_FALSE(p.edges[2].controllable);
    EXPECT_EQ(p.edges[2].sync.getSync(), 0);
    // The source z is taken over from "z -u-> a", again from its source and not from its
    // destination a.
    EXPECT_EQ(edgeText(p.edges[3]), "z->z");
    EXPECT_EQ(p.edges[3].sync.getSync(), 2);
    EXPECT_EQ(built.builder->frames.size(), 1u);
}

TEST(Edges, SelectVariablesAreConstantsOfTheEdgesScope)
{
    BuiltDocument built;
    // Six variables are declared and four are kept. "k : const int" is refused for lacking a range
    // and "l : bool" for being neither an integer nor a scalar set, while the plain "int" of j is
    // accepted and gets the default integer range.
    built.model("int g; typedef scalar[2] S;\n"
                "process P() { state a; init a;\n"
                "  trans a -> a { select i : int[0,3], j : int, k : const int, l : bool, g : int[0,1], s : S;\n"
                "                 guard i < 2; };\n"
                "}\n"
                "system P;");
    EXPECT_EQ(built.errors(), (Texts{"$Range_expected", "$Scalar_set_or_integer_expected"}));
    // Hiding the global g is worth a warning only: the select variable is still added and comes
    // third, at index 2, because k and l before it were dropped.
    EXPECT_EQ(built.warnings(), Texts{"g $shadows_a_variable"});
    const edge_t& edge = built.templ("P").edges[0];
    ASSERT_EQ(edge.select.getSize(), 4u);
    EXPECT_EQ(edge.select[0].getName(), "i");
    // The texts do not say const; the builder adds the CONSTANT layer itself, so that a select
    // variable can be read but not assigned.
    EXPECT_EQ(typeTree(edge.select[0].getType()), "CONSTANT(RANGE(INT, 0, 3))");
    EXPECT_EQ(typeTree(edge.select[1].getType()), "CONSTANT(RANGE(INT, -32768, 32767))");
    EXPECT_EQ(edge.select[2].getName(), "g");
    EXPECT_EQ(edge.select[3].getName(), "s");
    // The guard reads the select variable.
    EXPECT_EQ(edge.guard[0].getSymbol(), edge.select[0]);
}

// An edge whose end does not resolve is not made; its labels are dropped silently instead of
// being written onto the edge made before it.
TEST(Edges, LabelsOfAFailedEdgeAreDropped)
{
    BuiltDocument built;
    built.model("int n;\n"
                "process P() { state a, b; init a;\n"
                "  trans a -> b { guard n > 0; assign n = 1; },\n"
                "        nowhere -> b { select i : int[0,2]; guard n == i; sync nosuch!; assign n = 2; },\n"
                "        a -> elsewhere { guard n < 0; };\n"
                "}\n"
                "system P;");
    // The labels of a failed edge are dropped, but they are still parsed and their names looked
    // up, which is why "nosuch" is reported. The select variable i is not reported as unknown in
    // "n == i", so the failed edge has a working scope for its select variables as well.
    EXPECT_EQ(built.errors(), (Texts{"$No_such_location_or_branchpoint_(source)", "$Unknown_identifier: nosuch",
                                     "$No_such_location_or_branchpoint_(destination)"}));
    const template_t& p = built.templ("P");
    ASSERT_EQ(p.edges.size(), 1u);
    EXPECT_EQ(p.edges[0].guard.toString(), "n > 0");
    EXPECT_EQ(p.edges[0].assign.toString(), "n = 1");
    EXPECT_TRUE(p.edges[0].sync.empty());
    // The edge's scope, its label expressions and the type fragment of "int[0,2]" must all be
    // given back although there is no edge to store them in. Anything left over would shift what
    // the next declaration finds on the stacks.
    EXPECT_EQ(built.builder->frames.size(), 1u);
    EXPECT_EQ(built.builder->exprStack().size(), 0u);
    EXPECT_TRUE(built.builder->typeFragments.empty());
}

// A branchpoint resolves a choice into a location: an edge from one branchpoint to another
// (or to itself) has no meaning and is not made, reported at the edge.
TEST(Edges, AnEdgeBetweenTwoBranchpointsIsRefused)
{
    BuiltDocument built;
    // Refused edges stand between valid ones on purpose: of the five written, "p -> q" and "p ->
    // p" fall away, one error each, and the edges after them are still made with their own ends.
    built.model("int n;\n"
                "process P() { state a; branchpoint p, q; init a;\n"
                "  trans a -> p { }, p -> q { probability 1; }, p -> p { }, q -> a { assign n = 1; }, p -> a { }; }\n"
                "system P;");
    const std::string refused =
        "A transition from a branchpoint must lead to a location: it cannot join two branchpoints";
    EXPECT_EQ(built.errors(), (Texts{refused, refused}));
    std::vector<std::string> made;
    for (const edge_t& edge : built.templ("P").edges) made.push_back(edgeText(edge));
    EXPECT_EQ(made, (std::vector<std::string>{"a->p", "q->a", "p->a"}));
}

TEST(Edges, FailedEdgeDoesNotReachIntoAnotherTemplate)
{
    BuiltDocument built;
    // Q has no edge when its guard arrives, so the edge made most recently belongs to P. Attaching
    // the label to that one would turn P's guard into "n > 5".
    built.model("int n;\n"
                "process P() { state a; init a; trans a -> a { guard n > 0; }; }\n"
                "process Q() { state q; init q; trans q -> gone { guard n > 5; }; }\n"
                "system P, Q;");
    EXPECT_EQ(built.errors(), Texts{"$No_such_location_or_branchpoint_(destination)"});
    EXPECT_EQ(built.templ("P").edges[0].guard.toString(), "n > 0");
    EXPECT_TRUE(built.templ("Q").edges.empty());
}

TEST(Edges, LabelOutsideAnyEdgeIsReported)
{
    BuiltDocument built;
    // No template is open, so there is no edge at all. Each label gives its own error, and its
    // expression is still taken off the stack.
    built.fragment("int n;");
    built.fragment("n > 0", FragmentKind::Guard);
    built.fragment("n = 1", FragmentKind::Update);
    EXPECT_EQ(built.errors(), (Texts{"Must be declared inside of an edge", "Must be declared inside of an edge"}));
    EXPECT_EQ(built.builder->exprStack().size(), 0u);
}

TEST(Edges, LabelAfterTheTemplateEndedIsReported)
{
    // Labels reported by the XML reader arrive as separate texts between the edge's begin and
    // end; once the template has ended they belong to no edge.
    BuiltDocument built;
    built.model("int n; process P() { state a; init a; trans a -> a { }; } system P;");
    built.fragment("n > 0", FragmentKind::Guard);
    EXPECT_EQ(built.errors(), Texts{"Must be declared inside of an edge"});
    // The guard keeps the default it got when the edge was made, so the late text did not reach
    // the edge that was made last.
    EXPECT_TRUE(built.templ("P").edges[0].guard.isTrue());
}

TEST(Edges, LabelTextsBetweenBeginAndEndGoIntoTheEdge)
{
    BuiltDocument built;
    TestDocumentBuilder& builder = *built.builder;
    built.fragment("int n; chan c;");
    // Q was not announced as a chart, so this call opens an ordinary template, which can hold
    // locations and edges.
    builder.lscProcBegin("Q", true, "", "");
    builder.procState("s", false, false);
    builder.procState("t", false, false);
    // The edge names its ends by text, so both locations have to be declared before it. The edge
    // stays open for labels until procEdgeEnd.
    builder.procEdgeBegin("s", "t", true, "act");
    // The select text has to come before the labels that use it: i exists only in the scope of
    // this edge, and both the guard and the update read it.
    built.fragment("i : int[0,1]", FragmentKind::Select);
    built.fragment("n > i", FragmentKind::Guard);
    built.fragment("c?", FragmentKind::Sync);
    built.fragment("n = i", FragmentKind::Update);
    builder.procEdgeEnd("s", "t");
    builder.procEnd();
    const template_t& q = built.templ("Q");
    ASSERT_EQ(q.edges.size(), 1u);
    EXPECT_EQ(q.edges[0].actionName, "act");
    EXPECT_EQ(q.edges[0].guard.toString(), "n > i");
    EXPECT_EQ(q.edges[0].sync.getSync(), 0);
    EXPECT_EQ(q.edges[0].assign.toString(), "n = i");
    EXPECT_EQ(q.edges[0].select.getSize(), 1u);
    // Ending the edge and then the template closes both scopes, in that order, which leaves only
    // the global one.
    EXPECT_EQ(builder.frames.size(), 1u);
}

}  // namespace
}  // namespace QORL::testing
