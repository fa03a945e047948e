// Element paths: where the reader says a text or an element lies ("/nta/template[2]/location[3]"),
// with indices that count same-named siblings only, and the faults of paths through elements the
// format does not know.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

// The second template mixes its three locations with an unknown-note element and a sketch. Only
// siblings of the same name may count, so the last location must still come out as location[3]
// although it is the sixth child of its template.
TEST(XmlElementPaths, ErrorInTheThirdLocationOfTheSecondTemplate)
{
    // Two texts break off after an operator, the invariant "x <= " and the guard "i >". The
    // guard's transition starts with a well-formed select label, so its faulty label must be
    // counted as label[2], whereas the invariant is label[1] of its location.
    const std::string document =
        nta("<template><name>P</name><location id=\"p0\"><name>A</name></location><init ref=\"p0\"/></template>"
            "<template><name>Q</name>"
            "<location id=\"q0\"><name>A</name></location>"
            "<unknown-note>ignored <b>entirely</b></unknown-note>"
            "<location id=\"q1\"><name>B</name><label kind=\"comments\">x</label></location>"
            "<sketch/>"
            "<location id=\"q2\"><name>C</name><label kind=\"invariant\">x &lt;= </label></location>"
            "<init ref=\"q0\"/>"
            "<transition><source ref=\"q0\"/><target ref=\"q1\"/></transition>"
            "<transition><source ref=\"q1\"/><target ref=\"q2\"/>"
            "<label kind=\"select\">i : int[0,1]</label><label kind=\"guard\">i &gt;</label></transition>"
            "</template><system>system P, Q;</system>");
    XmlRead read = readXml(document);
    // A syntax error in a label does not end the read, so the result stays 0 and both faults are
    // collected in one pass.
    EXPECT_EQ(read.result, 0) << read.exception;
    EXPECT_EQ(read.locatedErrors(), "/nta/template[2]/location[3]/label[1]: $syntax_error: $unexpected end of file | "
                                    "/nta/template[2]/transition[2]/label[2]: $syntax_error: $unexpected end of file");
}

TEST(XmlElementPaths, TextsAndMarksCarryTheirElementPaths)
{
    // The root here is project instead of nta, and the paths must start with the root that was
    // really met. The lsc element is written as lscTemplate[1] in a path, so the path step differs
    // from the tag.
    const std::string document = "<project><declaration>int g;</declaration>"
                                 "<template><name>P</name><parameter>int a</parameter><declaration>int l;</declaration>"
                                 "<location id=\"a\"><name>A</name></location><init ref=\"a\"/></template>"
                                 "<lsc><name>C</name><declaration>int c;</declaration></lsc>"
                                 "<instantiation>R = P(1);</instantiation><system>system R;</system></project>";
    // The old syntax is chosen because the new one parses a prelude first, which would put extra
    // records with the root's path in front of the expected list.
    XmlRead read = readXml(document, false);
    ASSERT_EQ(read.result, 0) << read.exception;
    std::string paths;
    // A space follows every path, the last one included, which is why the expected string also
    // ends in a space.
    for (const RecordingBuilder::PositionRecord& record : read.builder->positions) paths += record.path + " ";
    // The order of the records counts as much as their paths. Entries that stop at template[1],
    // location[1] or lscTemplate[1] are marks of the elements themselves, between those of the
    // texts. Names, parameters and declarations carry no index, while templates and locations do
    // even when there is just one.
    EXPECT_EQ(paths, "/project/declaration /project/template[1]/name /project/template[1]/parameter "
                     "/project/template[1] /project/template[1]/declaration /project/template[1]/location[1]/name "
                     "/project/template[1]/location[1] /project/template[1] /project/template[1] "
                     "/project/lscTemplate[1]/name /project/lscTemplate[1] /project/lscTemplate[1]/declaration "
                     "/project/lscTemplate[1] /project/instantiation /project/system ");
    EXPECT_EQ(read.builder->lscTemplateNames, std::vector<std::string>{"C"});
}

TEST(XmlElementPaths, ElementMarksLocateTheReportsOfTheRules)
{
    // The first template has no init element and the second has one without a ref. Both must give
    // the same report, placed on the template and told apart by its index. The empty system
    // element is a third fault, located at the element since it has no text.
    const std::string document =
        nta("<template><name>P</name><location id=\"a\"><name>A</name></location></template>"
            "<template><name>Q</name><location id=\"b\"><name>B</name></location><init/></template><system/>"
            "<queries><query><formula>A[] true</formula></query></queries>");
    XmlRead read = readXml(document);
    EXPECT_EQ(read.result, 0) << read.exception;
    EXPECT_EQ(read.locatedErrors(),
              "/nta/template[1]: $Missing_initial_location | /nta/template[2]: $Missing_initial_location | "
              "/nta/system: $syntax_error: $unexpected $end");
    // Reading goes on with the queries after an empty system.
    EXPECT_EQ(read.calls({"queryFormula"}), "queryFormula(A[] true,/nta/queries/query[1]/formula)");
}

TEST(XmlElementPaths, EmptySiblingsCountAndNamespacesAreIgnored)
{
    // The first query is empty and gives no event, yet it must count, so the formula lies in
    // query[2]. The prefix m is bound to a namespace, and neither the recognition of the elements
    // nor the path may depend on it.
    const std::string document = "<m:nta xmlns:m=\"urn:model\"><m:system>system P;</m:system><m:queries><m:query/>"
                                 "<m:query><m:formula>E&lt;&gt; true</m:formula></m:query></m:queries></m:nta>";
    XmlRead read = readXml(document);
    EXPECT_EQ(read.result, 0) << read.exception;
    EXPECT_EQ(read.structure(), "queryBegin queryFormula(E<> true,/nta/queries/query[2]/formula) queryEnd documentEnd");
}

// An unknown element is harmless as long as nothing known lies in it, as the unknown-note in the
// first test shows. Once a known element inside one needs a path, none can be written and the read
// ends with an exception.
TEST(XmlElementPaths, TextInsideAnUnknownElementCorruptsThePath)
{
    struct Case
    {
        const char* document;
        const char* log;  // the reader's events before the read ended
    };
    // The first document fails before any template has begun, so its log is empty. The other two
    // fail after the template was announced, which leaves lscProcBegin as the one event. The third
    // shows that a location without any text needs a path too.
    const Case cases[] = {
        {"<nta><wrapper><declaration>int x;</declaration></wrapper><system>system P;</system></nta>", ""},
        {"<nta><template><name>P</name><box><declaration>int x;</declaration></box></template></nta>",
         "lscProcBegin(P,true,,)"},
        {"<nta><template><name>P</name><box><location id=\"a\"/></box></template></nta>", "lscProcBegin(P,true,,)"},
    };
    for (const Case& test : cases) {
        XmlRead read = readXml(test.document);
        EXPECT_EQ(read.exception, "XPath is corrupted") << test.document;
        EXPECT_EQ(read.structure(), test.log) << test.document;
    }
}

TEST(XmlElementPaths, DeepUnknownNestingAroundKnownElementsIsWalkedThrough)
{
    // An unknown root wrapper is stepped into; a path below it cannot be written, so the prelude
    // of the new syntax (parsed with the root's path) already fails, while the old syntax reads
    // up to the first text.
    std::string document;
    for (int i = 0; i < 200; ++i) document += "<wrap>";
    document += "<nta><system>system P;</system></nta>";
    // The closing tags must match the opening ones in number, otherwise the document would not be
    // well-formed and could fail for another reason than its path.
    for (int i = 0; i < 200; ++i) document += "</wrap>";
    EXPECT_EQ(readXml(document, true).exception, "XPath is corrupted");
    EXPECT_EQ(readXml(document, false).exception, "XPath is corrupted");
}

}  // namespace
}  // namespace QORL::testing
