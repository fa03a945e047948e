// The labels of a location: the invariant and the exponential rate reach the builder as two
// expressions taken in fixed roles (the rate on top), so each label's text is parsed in its own
// role whatever the order of the labels, and each keeps its own element path.
#include <string>

#include <gtest/gtest.h>

#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

std::string locationWith(const std::string& labels)
{
    return nta("<template><name>P</name><location id=\"a\"><name>A</name>" + labels +
               "</location><init ref=\"a\"/></template><system>system P;</system>");
}

// The expression events of the labels and the location, without the prelude.
std::string labelEvents(const XmlRead& read)
{
    return read.calls({"exprId", "exprNar", "exprBinary", "procState"});
}

TEST(XmlLocationLabels, InvariantIsBuiltBeforeTheRateInEitherOrder)
{
    const char* const invariant = "<label kind=\"invariant\">x &lt;= 4</label>";
    const char* const rate = "<label kind=\"exponentialrate\">1 : 3</label>";
    const std::string expected =
        "exprId(x) exprNar(4) exprBinary(LE) exprNar(1) exprNar(3) exprBinary(FRACTION) procState(A,true,true)";
    EXPECT_EQ(labelEvents(readXml(locationWith(std::string(invariant) + rate), false)), expected);
    EXPECT_EQ(labelEvents(readXml(locationWith(std::string(rate) + invariant), false)), expected);
}

TEST(XmlLocationLabels, EachLabelKeepsItsOwnPath)
{
    XmlRead read = readXml(locationWith("<label kind=\"exponentialrate\">2 :</label>"
                                        "<label kind=\"comments\">not read</label>"
                                        "<label kind=\"invariant\">x &lt;</label>"),
                           false);
    EXPECT_EQ(read.locatedErrors(), "/nta/template[1]/location[1]/label[3]: $syntax_error: $unexpected end of file | "
                                    "/nta/template[1]/location[1]/label[1]: $syntax_error: $unexpected end of file");
}

TEST(XmlLocationLabels, FlagsFollowWhatParsed)
{
    struct Case
    {
        const char* labels;
        const char* location;
    };
    const Case cases[] = {
        {"", "procState(A,false,false)"},
        {"<label kind=\"invariant\">x &lt; 1</label>", "procState(A,true,false)"},
        {"<label kind=\"exponentialrate\">2</label>", "procState(A,false,true)"},
        // Other kinds, empty labels and labels without text change nothing.
        {"<label kind=\"guard\">x &gt; 1</label><label kind=\"comments\">c</label>", "procState(A,false,false)"},
        {"<label kind=\"invariant\"/><label kind=\"exponentialrate\"><!-- c --></label>", "procState(A,false,false)"},
        // A text the grammar gives up on sets no flag.
        {"<label kind=\"invariant\">((((</label><label kind=\"exponentialrate\">3</label>", "procState(A,false,true)"},
    };
    for (const Case& test : cases) {
        XmlRead read = readXml(locationWith(test.labels), false);
        EXPECT_EQ(read.calls({"procState"}), test.location) << test.labels;
    }
}

TEST(XmlLocationLabels, LabelsBeforeAFaultyOneAreStillParsed)
{
    XmlRead read = readXml(locationWith("<label kind=\"exponentialrate\">(</label><label kind=\"invariant\">x</label>"
                                        "<label>no kind</label>"),
                           false);
    EXPECT_EQ(read.calls({"exprId", "procState"}), "exprId(x)");
    EXPECT_EQ(read.locatedErrors(), "/nta/template[1]/location[1]/label[1]: $syntax_error: $unexpected end of file | "
                                    "/nta/template[1]/location[1]/label[1]: A label must have a \"kind\" attribute | "
                                    "/nta/template[1]: $Missing_initial_location | /nta: $Missing_system_tag");
}

}  // namespace
}  // namespace QORL::testing
