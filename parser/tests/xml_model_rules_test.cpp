// The element rules of the model part of a document: templates, locations, branchpoints, init,
// transitions with their labels, instantiation and system, what each rule reports and where the
// read goes on after a fault.
#include <string>

#include <gtest/gtest.h>

#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

// It follows the template in templateWith, so a process event in a log shows that the reader came
// out of the template.
const char* const SYSTEM = "<system>system P;</system>";

std::string templateWith(const std::string& body)
{
    // The chain starts with a literal plus the std::string body, so each further + has a
    // std::string on its left and SYSTEM can be added as a plain pointer. The body has to bring
    // its own locations and init; the helper supplies just the name.
    return nta("<template><name>P</name>" + body + "</template>" + SYSTEM);
}

TEST(XmlModelRules, TemplateEventsComeInDocumentOrder)
{
    // Location C has urgent before committed and still gets procStateCommit first, so the order of
    // those two events is fixed by the reader and not by the document. The branchpoint has no name
    // and is called _d after its id. The comments label and the nails leave no events, although
    // the text of that label would not parse.
    const std::string document =
        nta("<declaration>int g;</declaration>"
            "<template><name>P</name><parameter>int r</parameter><declaration>clock x;</declaration>"
            "<location id=\"a\"><name>A</name><label kind=\"invariant\">x &lt;= 2</label><urgent/></location>"
            "<location id=\"b\"><name>B</name><committed/></location>"
            "<location id=\"c\"><name>C</name><urgent/><committed/></location>"
            "<branchpoint id=\"d\"/><init ref=\"a\"/>"
            "<transition controllable=\"false\" action=\"go\"><source ref=\"a\"/><target ref=\"d\"/>"
            "<label kind=\"select\">i : int[0,2]</label><label kind=\"guard\">x &gt; i</label>"
            "<label kind=\"synchronisation\">c!</label><label kind=\"assignment\">x = 0</label>"
            "<label kind=\"comments\">anything at all ((</label><nail x=\"1\" y=\"2\"/><nail/></transition>"
            "<transition><source ref=\"d\"/><target ref=\"b\"/><label kind=\"probability\">3</label></transition>"
            "</template>" +
            std::string(SYSTEM));
    XmlRead read = readXml(document, false);
    EXPECT_EQ(read.result, 0) << read.exception;
    EXPECT_EQ(read.errors(), "");
    // No filter is applied here, so an unexpected event fails the test just as a missing one does.
    // An expression comes before the call that uses it: the bounds 0 and 2 and typeBoundedInt
    // precede procSelect(i), and x, 2 and LE precede procState(A,true,false). The second
    // transition has neither controllable nor action and gets the defaults true and SKIP.
    EXPECT_EQ(read.log(), "typeInt(0) typeDuplicate declVar(g,false) typePop "
                          "typeInt(0) typeDuplicate declParameter(r,true) typePop lscProcBegin(P,true,,) "
                          "typeClock(0) typeDuplicate declVar(x,false) typePop "
                          "exprId(x) exprNar(2) exprBinary(LE) procState(A,true,false) procStateUrgent(A) "
                          "procState(B,false,false) procStateCommit(B) "
                          "procState(C,false,false) procStateCommit(C) procStateUrgent(C) "
                          "procBranchpoint(_d) procStateInit(A) "
                          "procEdgeBegin(A,_d,false,go) exprNar(0) exprNar(2) typeBoundedInt(0) procSelect(i) "
                          "exprId(x) exprId(i) exprBinary(GT) procGuard exprId(c) procSync(1) "
                          "exprId(x) exprNar(0) exprAssignment(ASSIGN) procUpdate procEdgeEnd(A,_d) "
                          "procEdgeBegin(_d,B,true,SKIP) exprNar(3) procProb procEdgeEnd(_d,B) procEnd "
                          "process(P) processListEnd documentEnd");
}

TEST(XmlModelRules, BranchpointsMayStandAmongTheLocations)
{
    // Editors write a branchpoint before the locations or between them: each is read in its
    // place, and the init, the edges and the system after them are found.
    for (const char* children :
         {"<branchpoint id=\"d\"/><location id=\"a\"><name>A</name></location><location id=\"b\"/>",
          "<location id=\"a\"><name>A</name></location><branchpoint id=\"d\"/><location id=\"b\"/>"}) {
        // One transition goes to the branchpoint and one leaves it, so both resolve only if it was
        // registered where it stood.
        XmlRead read = readXml(templateWith(std::string(children) +
                                            "<init ref=\"a\"/><transition><source ref=\"a\"/><target ref=\"d\"/>"
                                            "</transition><transition><source ref=\"d\"/><target ref=\"b\"/>"
                                            "</transition>"));
        EXPECT_EQ(read.result, 0) << read.exception;
        EXPECT_EQ(read.errors(), "") << children;
        // Both orders of the children must give the same text. Location b has no name and appears
        // in the second edge as _b, formed from its id like the _d of the branchpoint.
        EXPECT_EQ(read.calls({"procBranchpoint", "procStateInit", "procEdgeBegin", "procEnd", "process"}),
                  "procBranchpoint(_d) procStateInit(A) procEdgeBegin(A,_d,true,SKIP) procEdgeBegin(_d,_b,true,SKIP) "
                  "procEnd process(P)")
            << children;
    }
}

TEST(XmlModelRules, ErrorsLibxmlRecoversFromWithoutRepairLeaveTheModelAsRead)
{
    // Not malformed: an element of an undeclared namespace prefix (unknown, so read through),
    // and an entity that the external definitions a document names may declare.
    for (const std::string& document :
         {nta("<z:extra/><system>system P;</system>"),
          "<!DOCTYPE nta PUBLIC '-//Example//DTD 1//EN' 'http://example.invalid/a.dtd'>" +
              nta("<declaration>int v; // &nbsp;</declaration><system>system P;</system>")}) {
        // In the second document the entity stands behind // in the declaration, so the
        // declaration itself is just int v; and does not depend on what the entity would turn
        // into.
        XmlRead read = readXml(document);
        EXPECT_EQ(read.exception, "") << document;
        EXPECT_EQ(read.errors(), "") << document;
        // An empty error list would also fit a read that broke off early, so documentEnd is
        // checked as well.
        EXPECT_EQ(read.calls({"documentEnd"}), "documentEnd") << document;
    }
}

TEST(XmlModelRules, ControllableAndActionAttributes)
{
    struct Case
    {
        const char* attributes;
        const char* edge;
    };
    // An absent controllable means true, but of the values given here only the exact lower-case
    // true does: True and the empty value both give false. For action, absence gives SKIP while an
    // empty value is kept as an empty name.
    const Case cases[] = {
        {"", "procEdgeBegin(A,A,true,SKIP)"},
        {" controllable=\"true\"", "procEdgeBegin(A,A,true,SKIP)"},
        {" controllable=\"false\"", "procEdgeBegin(A,A,false,SKIP)"},
        {" controllable=\"True\"", "procEdgeBegin(A,A,false,SKIP)"},
        {" controllable=\"\"", "procEdgeBegin(A,A,false,SKIP)"},
        {" action=\"a1\"", "procEdgeBegin(A,A,true,a1)"},
        {" action=\"\"", "procEdgeBegin(A,A,true,)"},
    };
    for (const Case& test : cases) {
        // Each attribute text brings its own leading blank, because it is joined directly to the
        // tag name; the empty one leaves a plain transition tag.
        XmlRead read = readXml(templateWith("<location id=\"a\"><name>A</name></location><init ref=\"a\"/>"
                                            "<transition" +
                                            std::string(test.attributes) +
                                            "><source ref=\"a\"/><target ref=\"a\"/></transition>"));
        EXPECT_EQ(read.calls({"procEdgeBegin"}), test.edge) << test.attributes;
    }
}

TEST(XmlModelRules, LocationWithoutIdIsReportedOnceAndSkipped)
{
    // No attribute, an empty one, and one of blanks and a tab all count as having no id.
    for (const char* id : {"", " id=\"\"", " id=\" \t\""}) {
        // This location carries a name, an invariant and urgent, so an event from inside it would
        // show up in the log if it were not skipped as a whole.
        const std::string location = std::string("<location") + id +
                                     "><name>Lost</name><label kind=\"invariant\">x &lt; 1</label><urgent/></location>";
        // The faulty location comes twice between two good ones, once with content and once as an
        // empty element, since the skipping has to end at the right place in both forms. Skipping
        // too much would lose B and its init.
        XmlRead read =
            readXml(templateWith("<location id=\"a\"><name>A</name></location>" + location + "<location" + id +
                                 "/><location id=\"b\"><name>B</name></location>"
                                 "<init ref=\"b\"/>"),
                    false);
        EXPECT_EQ(read.result, 0) << read.exception;
        // Both errors carry the path of location[1], which is A: a location without an id sets no
        // path of its own, so the last one set is reported. Two faulty elements give exactly two
        // errors, with no further ones caused by them.
        EXPECT_EQ(read.locatedErrors(),
                  "/nta/template[1]/location[1]: Every location must have a unique id attribute value | "
                  "/nta/template[1]/location[1]: Every location must have a unique id attribute value")
            << id;
        // The absence of exprId shows that the invariant of the skipped location is not parsed,
        // and the absence of procStateUrgent that its mark is not passed on.
        EXPECT_EQ(read.calls({"procState", "procStateUrgent", "procStateInit", "exprId"}),
                  "procState(A,false,false) procState(B,false,false) procStateInit(B)")
            << id;
    }
}

TEST(XmlModelRules, FaultInsideAnElementLeavesTheReaderThereAndStopsTheSearchesAfterIt)
{
    // The fault is reported at the last mark or text; the reader stays at the faulty child, which
    // stops the searches of the rules that follow: the rest of the template, and the system, are
    // not read, and the read still ends normally.
    XmlRead read =
        readXml(templateWith("<location id=\"a\"><name>A</name><label>x</label></location><location id=\"b\"/>"
                             "<init ref=\"a\"/>"),
                false);
    EXPECT_EQ(read.result, 0) << read.exception;
    // The path ends in name because A was the last text read when the label failed. The other two
    // errors only follow from the first: the init and the system are in the document, but the
    // reader no longer reaches them.
    EXPECT_EQ(read.locatedErrors(), "/nta/template[1]/location[1]/name: A label must have a \"kind\" attribute | "
                                    "/nta/template[1]: $Missing_initial_location | /nta: $Missing_system_tag");
    // Even procState for A is absent, because the label fails before the location is handed to the
    // builder. procEnd and documentEnd still come, so the builder sees a closed template although
    // its content broke off.
    EXPECT_EQ(read.calls({"lscProcBegin", "procState", "procStateInit", "procEdgeBegin", "procEdgeEnd", "procEnd",
                          "process", "processListEnd", "documentEnd"}),
              "lscProcBegin(P,true,,) procEnd documentEnd");
}

TEST(XmlModelRules, AFaultyTransitionIsReportedAtItselfAndTheElementsAfterItAreRead)
{
    // Without an end, or with a label that has no kind, a transition is reported at its own
    // element; the rest of it is passed over, and the next transition and the system are read.
    struct Case
    {
        const char* body;
        const char* errors;
        // The part of the log before the common tail. Each text ends with a blank so that the tail
        // can be joined to it directly.
        const char* events;
    };
    // The tail is the same for each case: the good second transition, the end of the template and
    // the system, none of which the fault may affect.
    const std::string next =
        "procEdgeBegin(A,A,true,SKIP) procEdgeEnd(A,A) procEnd process(P) processListEnd documentEnd";
    // What the builder has seen depends on when the fault is found. The label without a kind comes
    // after source and target, so procEdgeBegin has already been sent and procEdgeEnd must close
    // it. Without a source or a target neither call is made. The guard text ( in three of the
    // cases would give a syntax error if it were parsed, so the single error shows that the rest
    // of the transition was passed over.
    const Case cases[] = {
        {"<location id=\"a\"><name>A</name></location><init ref=\"a\"/>"
         "<transition><source ref=\"a\"/><target ref=\"a\"/><label>x</label><label kind=\"guard\">(</label>"
         "</transition><transition><source ref=\"a\"/><target ref=\"a\"/></transition>",
         "/nta/template[1]/transition[1]: A label must have a \"kind\" attribute",
         "lscProcBegin(P,true,,) procState(A,false,false) procStateInit(A) procEdgeBegin(A,A,true,SKIP) "
         "procEdgeEnd(A,A) "},
        {"<location id=\"a\"><name>A</name></location><init ref=\"a\"/>"
         "<transition><target ref=\"a\"/><label kind=\"guard\">(</label></transition>"
         "<transition><source ref=\"a\"/><target ref=\"a\"/></transition>",
         "/nta/template[1]/transition[1]: Missing source element",
         "lscProcBegin(P,true,,) procState(A,false,false) procStateInit(A) "},
        {"<location id=\"a\"><name>A</name></location><init ref=\"a\"/>"
         "<transition><source ref=\"a\"/></transition><transition><source ref=\"a\"/><target ref=\"a\"/>"
         "</transition>",
         "/nta/template[1]/transition[1]: Missing target element",
         "lscProcBegin(P,true,,) procState(A,false,false) procStateInit(A) "},
        {"<location id=\"a\"><name>A</name></location><init ref=\"a\"/>"
         "<transition><source ref=\"a\"/><nail/><label kind=\"guard\">(</label></transition>"
         "<transition><source ref=\"a\"/><target ref=\"a\"/></transition>",
         "/nta/template[1]/transition[1]: Missing target element",
         "lscProcBegin(P,true,,) procState(A,false,false) procStateInit(A) "},
    };
    for (const Case& test : cases) {
        XmlRead read = readXml(templateWith(test.body), false);
        EXPECT_EQ(read.result, 0) << test.body << read.exception;
        EXPECT_EQ(read.locatedErrors(), test.errors) << test.body;
        EXPECT_EQ(read.calls({"lscProcBegin", "procState", "procStateInit", "procEdgeBegin", "procEdgeEnd", "procEnd",
                              "process", "processListEnd", "documentEnd"}),
                  test.events + next)
            << test.body;
    }
}

TEST(XmlModelRules, FaultsOfBranchpointsAndInitAreReportedAndTheTemplateGoesOn)
{
    // A blank id on a branchpoint counts as missing, as it does on a location. The good
    // branchpoint comes after the two faulty ones and is then used as a source, so the last
    // transition depends on the reader going on past both.
    XmlRead read = readXml(templateWith("<location id=\"a\"><name>A</name></location>"
                                        "<branchpoint/><branchpoint id=\" \"/><branchpoint id=\"b\"/>"
                                        "<init/>"
                                        "<transition><source ref=\"b\"/><target ref=\"a\"/></transition>"));
    EXPECT_EQ(read.result, 0) << read.exception;
    // An init without a ref is reported with the same message as an init that is not found at all.
    // None of the three faults keeps the reader from the system, as no missing system tag is
    // listed.
    EXPECT_EQ(read.errors(),
              "Branchpoint must have a unique \"id\" attribute | Branchpoint must have a unique \"id\" attribute | "
              "$Missing_initial_location");
    EXPECT_EQ(read.calls({"procBranchpoint", "procEdgeBegin", "procEnd", "processListEnd"}),
              "procBranchpoint(_b) procEdgeBegin(_b,A,true,SKIP) procEnd processListEnd");
}

TEST(XmlModelRules, TransitionsBeforeLocationsEndTheReadAtTheFirstReference)
{
    // The init is looked for before the transitions, and that search stops at the transition, so
    // the init behind it counts as missing. The transition is then read and refers to a, whose
    // location has not been reached yet: an id can be referred to only after its element has been
    // read.
    XmlRead read = readXml(templateWith("<transition><source ref=\"a\"/><target ref=\"a\"/></transition>"
                                        "<location id=\"a\"/><init ref=\"a\"/>"));
    EXPECT_EQ(read.exception, "");
    // The unknown reference is the last error: no missing system follows it, because the read ends
    // there. It still arrives through the error list, and the exception text stays empty.
    EXPECT_EQ(read.locatedErrors(), "/nta/template[1]: $Missing_initial_location | "
                                    "/nta/template[1]/transition[1]/source: Missing reference: no element before it "
                                    "has the id \"a\" (line 1)");
}

TEST(XmlModelRules, SystemElement)
{
    struct Case
    {
        const char* afterTemplates;
        const char* errors;
        const char* events;
    };
    // Four forms of a system without text of its own give the same syntax error and no
    // processListEnd; text inside a nested element such as b does not count as the system's text.
    // An empty instantiation is no fault, though an empty system is. With a filled one, R = P();
    // is logged as a begin and an end, and R can then be used in the system.
    const Case cases[] = {
        {"<system>system P;</system>", "", "process(P) processListEnd documentEnd"},
        {"<system/>", "/nta/system: $syntax_error: $unexpected $end", "documentEnd"},
        {"<system>  \n </system>", "/nta/system: $syntax_error: $unexpected $end", "documentEnd"},
        {"<system><!-- later --></system>", "/nta/system: $syntax_error: $unexpected $end", "documentEnd"},
        {"<system><b>system P;</b></system>", "/nta/system: $syntax_error: $unexpected $end", "documentEnd"},
        // An element the root does not expect there ends its searches.
        {"<imports/><system>system P;</system>", "/nta: $Missing_system_tag", "documentEnd"},
        {"<queries/>", "/nta: $Missing_system_tag", "documentEnd"},
        {"<instantiation>R = P();</instantiation><system>system R;</system>", "",
         "instantiationBegin(R,0,P) instantiationEnd(R,0,P,0) process(R) processListEnd documentEnd"},
        {"<instantiation/><system>system P;</system>", "", "process(P) processListEnd documentEnd"},
    };
    for (const Case& test : cases) {
        XmlRead read = readXml(nta(test.afterTemplates));
        EXPECT_EQ(read.result, 0) << test.afterTemplates << read.exception;
        EXPECT_EQ(read.locatedErrors(), test.errors) << test.afterTemplates;
        // documentEnd is in each expected text: these faults are reported and the document is
        // still closed in order.
        EXPECT_EQ(read.calls({"instantiationBegin", "instantiationEnd", "process", "processListEnd", "documentEnd"}),
                  test.events)
            << test.afterTemplates;
    }
}

TEST(XmlModelRules, MissingSystemAtTheEndOfTheDocumentRunsOutOfInput)
{
    // No element follows here at which the search for the system could stop, so it runs off the
    // end of the input and the read ends in an exception. With queries behind it, as in
    // SystemElement, the same lack is an ordinary error. Only the start of the text is compared,
    // so the rest of it is left open.
    EXPECT_TRUE(readXml(nta("<declaration>int x;</declaration>")).exception.starts_with("Unexpected end: "));
}

TEST(XmlModelRules, CommentsAndInstructionsBeforeEndTagsAreInsignificant)
{
    // The comments and the instruction stand where the reader looks for the next element or for an
    // end tag: after the system, inside a query, between the queries and before the end of the
    // root. If one were taken for an element, it would end a search too early.
    const std::string document =
        "<nta><system>system P;</system><!-- after the system --><?editor layout?>\n"
        "<queries><query><formula>A[] true</formula><!-- c --></query><!-- between -->"
        "<query><formula>E&lt;&gt; true</formula></query><!-- last --></queries><!-- end --></nta>";
    XmlRead read = readXml(document);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.exception, "");
    // The second formula has the path query[2], so the comment between the queries is not counted.
    // The formula text reaches the builder decoded, with E&lt;&gt; as E<>.
    EXPECT_EQ(read.calls({"queryBegin", "queryFormula", "queryEnd", "documentEnd"}),
              "queryBegin queryFormula(A[] true,/nta/queries/query[1]/formula) queryEnd "
              "queryBegin queryFormula(E<> true,/nta/queries/query[2]/formula) queryEnd documentEnd");

    // The same without queries: after the system only a comment is left before the root closes,
    // and the read must not run out of input there.
    XmlRead short_ = readXml("<nta><system>system P;</system><!-- the end --></nta>");
    EXPECT_EQ(short_.exception, "");
    EXPECT_EQ(short_.calls({"documentEnd"}), "documentEnd");
}

TEST(XmlModelRules, CommentsBeforeTextsDoNotHideThem)
{
    // In each element whose text is checked, a comment or an instruction is the first child and
    // the text comes after it. A reader that looked at the first child alone would take these
    // elements for empty, which for a system would mean the syntax error seen in SystemElement.
    const std::string document =
        nta("<declaration><!-- globals -->int g;</declaration>"
            "<template><name><?editor?>P</name><location id=\"a\"><name>A</name>"
            "<label kind=\"invariant\"><!-- bound -->g &lt; 2</label></location><init ref=\"a\"/>"
            "<transition><source ref=\"a\"/><target ref=\"a\"/><label kind=\"guard\"><!-- g -->g &gt; 0</label>"
            "</transition></template><system><!-- processes -->system P;</system>"
            "<queries><query><formula><!-- f -->A[] g &lt; 2</formula><comment><!-- c -->bounded</comment></query>"
            "</queries>");
    XmlRead read = readXml(document, false);
    EXPECT_EQ(read.errors(), "");
    // The true in procState(A,true,false) shows that the invariant behind its comment was found
    // and parsed. Formula and query comment are passed on without the XML comment in front of
    // them.
    EXPECT_EQ(
        read.calls({"declVar", "lscProcBegin", "procState", "procGuard", "process", "queryFormula", "queryComment"}),
        "declVar(g,false) lscProcBegin(P,true,,) procState(A,true,false) procGuard process(P) "
        "queryFormula(A[] g < 2,/nta/queries/query[1]/formula) queryComment(bounded)");
}

TEST(XmlModelRules, FaultyTemplateStopsTheReadingOfTheModelButNotOfTheDocument)
{
    // A builder fault in lscProcBegin leaves the reader inside the template: the later templates
    // and the system are not read, and the missing system is reported.
    struct FailingBegin : TypedefRecordingBuilder
    {
        void lscProcBegin(const char*, bool, const std::string&, const std::string&) override
        {
            throw TypeException("$Failed_lscProcBegin");
        }
    };
    FailingBegin builder;
    const std::string document =
        nta("<template><name>P</name><declaration>int x;</declaration><location id=\"a\"/></template>"
            "<template><name>Q</name></template><system>system P;</system>");
    // The reader is called directly here because the test brings its own builder. The exception
    // must not leave the call: it becomes an entry in the error log and the result stays 0. If
    // that fails, ASSERT ends the test before the logs are compared.
    ASSERT_EQ(readXmlModelBuffer(document.c_str(), &builder, false), 0);
    // Reading the second template would call lscProcBegin again and add a second
    // $Failed_lscProcBegin, so the single entry shows that Q was not reached.
    EXPECT_EQ(builder.errorLog(), "$Failed_lscProcBegin | $Missing_system_tag");
    // No procEnd is logged, since the template never began for the builder. A fault inside a
    // location is different: there the begin has succeeded and procEnd follows. The declaration of
    // x leaves no event either.
    EXPECT_EQ(builder.log(), "documentEnd");
}

TEST(XmlModelRules, EmptyRootRunsOutOfInput)
{
    // Both root names behave alike when empty: the search for content meets the end of the input,
    // which ends the read as an exception and not as an entry in the error list.
    EXPECT_TRUE(readXml("<nta/>").exception.starts_with("Unexpected end: "));
    EXPECT_TRUE(readXml("<project></project>").exception.starts_with("Unexpected end: "));
}

}  // namespace
}  // namespace QORL::testing
