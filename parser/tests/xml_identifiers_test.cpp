// Names read from element texts (templates, locations, chart types) and the id references
// between elements: validation and its messages, the names the reader makes for unnamed
// locations and branchpoints, repeated ids and references that name nothing.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

// Takes the whole name element instead of its text, so that a caller can also pass an empty string
// and get a template without one. The system line names P whatever the template is called.
std::string templateNamed(const std::string& nameElement)
{
    return nta("<template>" + nameElement +
               "<location id=\"a\"/><init ref=\"a\"/></template><system>system P;</system>");
}

TEST(XmlIdentifiers, TemplateNameTexts)
{
    struct Case
    {
        const char* nameElement;
        const char* name;   // as passed to lscProcBegin
        const char* error;  // reported at the name's text
    };
    // The message depends on where the fault lies. A wrong first character gives "Identifier
    // expected", a wrong later one "Invalid identifier", so the same accented letter gives one or
    // the other. The characters # and $ are accepted after the first place only, and whitespace
    // around a name is dropped.
    const Case cases[] = {
        {"<name> x1 </name>", "x1", ""},
        {"<name>\n\tTrain_2\n</name>", "Train_2", ""},
        {"<name>_a#$1</name>", "_a#$1", ""},
        {"<name>1x</name>", "", "/nta/template[1]/name: Identifier expected"},
        {"<name>#a</name>", "", "/nta/template[1]/name: Identifier expected"},
        {"<name>a b</name>", "", "/nta/template[1]/name: Invalid identifier"},
        {"<name>a-b</name>", "", "/nta/template[1]/name: Invalid identifier"},
        {"<name>caf\xc3\xa9</name>", "", "/nta/template[1]/name: Invalid identifier"},
        {"<name>\xc3\xa9t\xc3\xa9</name>", "", "/nta/template[1]/name: Identifier expected"},
        // Keywords of the old syntax and of queries are rejected, those of the new syntax only are not.
        {"<name>const</name>", "", "/nta/template[1]/name: $Keywords_are_not_allowed_here"},
        {"<name> int </name>", "", "/nta/template[1]/name: $Keywords_are_not_allowed_here"},
        {"<name>deadlock</name>", "", "/nta/template[1]/name: $Keywords_are_not_allowed_here"},
        {"<name>control</name>", "", "/nta/template[1]/name: $Keywords_are_not_allowed_here"},
        {"<name>Pmax</name>", "", "/nta/template[1]/name: $Keywords_are_not_allowed_here"},
        {"<name>for</name>", "for", ""},
        {"<name>select</name>", "select", ""},
        // No text to read: no name and nothing reported.
        {"<name></name>", "", ""},
        {"<name>   </name>", "", ""},
        {"<name><!-- none --></name>", "", ""},
        {"", "", ""},
    };
    for (const Case& test : cases) {
        XmlRead read = readXml(templateNamed(test.nameElement));
        EXPECT_EQ(read.result, 0) << test.nameElement << read.exception;
        // A rejected or absent name does not stop the template from being announced. The builder
        // then gets an empty name and the read goes on.
        EXPECT_EQ(read.calls({"lscProcBegin"}), std::string("lscProcBegin(") + test.name + ",true,,)")
            << test.nameElement;
        EXPECT_EQ(read.locatedErrors(), test.error) << test.nameElement;
    }
}

TEST(XmlIdentifiers, RejectedNameIsReportedOverTheWholeText)
{
    XmlRead read = readXml(templateNamed("<name>a b c</name>"));
    // The error is accessed by index below, so the test must stop here if the list is empty.
    ASSERT_EQ(read.builder->errors.size(), 1u);
    // The text "a b c" has five characters. A range that ended at the first blank, where the name
    // becomes invalid, would be shorter.
    EXPECT_EQ(read.builder->errors[0].end - read.builder->errors[0].start, 5u);
}

TEST(XmlIdentifiers, LocationsWithoutAUsableNameAreNamedAfterTheirId)
{
    // The four locations cover a missing name, a blank one, a rejected one and a good one. The
    // references use the ids throughout, so the edges show whether an id leads to the name that
    // was finally given.
    const std::string document = nta("<template><name>P</name>"
                                     "<location id=\"id0\"/>"
                                     "<location id=\"id1\"><name>  </name></location>"
                                     "<location id=\"id2\"><name>2nd</name></location>"
                                     "<location id=\"id3\"><name>Named</name></location>"
                                     "<init ref=\"id0\"/>"
                                     "<transition><source ref=\"id0\"/><target ref=\"id2\"/></transition>"
                                     "<transition><source ref=\"id3\"/><target ref=\"id1\"/></transition>"
                                     "</template><system>system P;</system>");
    XmlRead read = readXml(document);
    // A made name is the id with an underscore in front, so id0 becomes _id0. The initial location
    // and the edges must use the same name as the declaration, or the builder could not match
    // them.
    EXPECT_EQ(read.calls({"procState", "procStateInit", "procEdgeBegin"}),
              "procState(_id0,false,false) procState(_id1,false,false) procState(_id2,false,false) "
              "procState(Named,false,false) procStateInit(_id0) procEdgeBegin(_id0,_id2,true,SKIP) "
              "procEdgeBegin(Named,_id1,true,SKIP)");
    // Only the rejected name is reported. A missing or blank one is replaced silently.
    EXPECT_EQ(read.locatedErrors(), "/nta/template[1]/location[3]/name: Identifier expected");
}

TEST(XmlIdentifiers, RepeatedIdIsWarnedAboutAndLaterReferencesNameTheLastElement)
{
    // The id a is given three times within the first template, to two locations and a branchpoint.
    // The second template uses it again as the source of an edge, although none of its own
    // elements has that id.
    const std::string document = nta("<template><name>P</name>"
                                     "<location id=\"a\"><name>First</name></location>"
                                     "<location id=\"a\"><name>Second</name></location>"
                                     "<branchpoint id=\"a\"/>"
                                     "<init ref=\"a\"/></template>"
                                     "<template><name>Q</name><location id=\"b\"/><init ref=\"b\"/>"
                                     "<transition><source ref=\"a\"/><target ref=\"b\"/></transition></template>"
                                     "<system>system P, Q;</system>");
    XmlRead read = readXml(document);
    // The first use of an id is in order and each repetition gives one warning, so three elements
    // with the same id make two warnings.
    EXPECT_EQ(read.warnings(), "$Non-unique_id_attribute_value: a | $Non-unique_id_attribute_value: a");
    // Both locations are declared; the branchpoint took the id last, and ids are shared by the
    // whole document.
    EXPECT_EQ(read.calls({"procState", "procBranchpoint", "procStateInit", "procEdgeBegin"}),
              "procState(First,false,false) procState(Second,false,false) procBranchpoint(_a) procStateInit(_a) "
              "procState(_b,false,false) procStateInit(_b) procEdgeBegin(_a,_b,true,SKIP)");
}

TEST(XmlIdentifiers, ReferenceToNoEarlierIdEndsTheRead)
{
    // Each document and its one error: at the referring element, the id (or its absence) and
    // the element's line.
    const std::pair<const char*, const char*> documents[] = {
        {"<nta><template><location id=\"a\"/><init ref=\"b\"/></template><system>system P;</system></nta>",
         "/nta/template[1]/init 1:1-1:2 Missing reference: no element before it has the id \"b\" (line 1)"},
        {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source/><target ref=\"a\"/>"
         "</transition></template><system>system P;</system></nta>",
         "/nta/template[1]/transition[1]/source 1:1-1:2 Missing reference: the reference attribute is absent "
         "(line 1)"},
        // A reference may only name an element met before it.
        {"<nta><template><location id=\"a\"/><init ref=\"a\"/><transition><source ref=\"a\"/>\n<target "
         "ref=\"z\"/></transition></template><template><location id=\"z\"/><init ref=\"z\"/></template></nta>",
         "/nta/template[1]/transition[1]/target 1:1-1:2 Missing reference: no element before it has the id \"z\" "
         "(line 2)"},
    };
    for (const auto& [document, placed] : documents) {
        XmlRead read = readXml(document);
        // An unresolved reference is reported like an error in the model and not thrown, so the
        // exception stays empty.
        EXPECT_EQ(read.exception, "") << document;
        EXPECT_EQ(read.placedErrors(), placed) << document;
        // The read stops at the reference: the template is never closed and the document never
        // ended. A builder therefore cannot count on procEnd following each lscProcBegin.
        EXPECT_EQ(read.calls({"procEnd", "documentEnd"}), "") << document;
    }
}

}  // namespace
}  // namespace QORL::testing
