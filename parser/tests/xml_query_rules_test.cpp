// The "queries" part of a document: model options, then each query with its formula, comment,
// options, expected result and earlier results, handed to the builder in that order.
#include <string>

#include <gtest/gtest.h>

#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

// Feeds small documents to the XML reader and compares the builder calls they cause, joined into
// one string, with the expected sequence. This function wraps a queries fragment in a minimal
// document, readXml runs it into a recording builder, and queryEvents filters the recorded calls.
// The wrapper puts a system element before the fragment, so the main table can also demand an
// empty error log; one test leaves that element out on purpose. The last test calls the reader
// directly, because readXml supplies its own builder and catches the exception that test is about.
std::string withQueries(const std::string& queries)
{
    return nta("<system>system P;</system>" + queries);
}

// A call whose slot is not in this list is dropped silently, so a new query callback must be added
// here before these tests can notice it. The calls keep their recorded order, and documentEnd is
// included so that an expectation also shows how far the read came.
std::string queryEvents(const XmlRead& read)
{
    return read.calls({"modelOption", "queryBegin", "queryFormula", "queryComment", "queryOption", "expectationBegin",
                       "expectationValue", "expectResource", "expectationEnd", "queryEnd", "documentEnd"});
}

TEST(XmlQueryRules, QueriesInDocumentOrder)
{
    struct Case
    {
        const char* queries;
        const char* events;
    };
    // Small differences in spelling matter here: an empty-element query or formula gives no call,
    // while a start and end tag with nothing between them gives one, with (null) as the formula's
    // text. The index in a formula's path counts query siblings from 1, and the query nested
    // inside a result does not advance it, so the formula g is still found under query[2]. A model
    // option placed after the queries, such as d, is not delivered.
    const Case cases[] = {
        {"<queries/>", "documentEnd"},
        {"<queries></queries>", "documentEnd"},
        {"<queries><query/><query></query></queries>", "queryBegin queryEnd documentEnd"},
        {"<queries><option key=\"a\" value=\"1\"/><option key=\"b\"></option><query><formula>f</formula>"
         "<option key=\"c\" value=\"3\"/></query><option key=\"d\" value=\"4\"/></queries>",
         "modelOption(a,1) modelOption(b,(null)) queryBegin queryFormula(f,/nta/queries/query[1]/formula) "
         "queryOption(c,3) queryEnd documentEnd"},
        {"<queries><option value=\"1\"/><query><option/></query></queries>",
         "modelOption((null),1) queryBegin queryOption((null),(null)) queryEnd documentEnd"},
        {"<queries><query><formula>A[] x &lt; 2</formula><comment>safe</comment></query></queries>",
         "queryBegin queryFormula(A[] x < 2,/nta/queries/query[1]/formula) queryComment(safe) queryEnd documentEnd"},
        // Texts are stored unchanged, CDATA included.
        {"<queries><query><formula><![CDATA[E<> a && b]]></formula><comment>\n two\n lines </comment></query>"
         "</queries>",
         "queryBegin queryFormula(E<> a && b,/nta/queries/query[1]/formula) queryComment(\n two\n lines ) queryEnd "
         "documentEnd"},
        // Elements without content give no text.
        {"<queries><query><formula></formula><comment></comment></query></queries>",
         "queryBegin queryFormula((null),/nta/queries/query[1]/formula) queryComment((null)) queryEnd documentEnd"},
        {"<queries><query><formula/><comment/></query></queries>", "queryBegin queryEnd documentEnd"},
        {"<queries><query><formula>f</formula><expect outcome=\"maybe_false\" value=\"12\">"
         "<resource type=\"time\" value=\"3\" unit=\"s\"/><resource type=\"memory\" value=\"9\"/></expect></query>"
         "</queries>",
         "queryBegin queryFormula(f,/nta/queries/query[1]/formula) expectationBegin "
         "expectationValue(maybe_false,(null),12) expectResource(time,3,s) expectResource(memory,9,(null)) "
         "expectationEnd queryEnd documentEnd"},
        {"<queries><query><formula>f</formula><expect outcome=\"success\" type=\"Probability\"/></query></queries>",
         "queryBegin queryFormula(f,/nta/queries/query[1]/formula) queryEnd documentEnd"},
        {"<queries><query><expect><resource/><resource value=\"1\"></resource></expect></query></queries>",
         "queryBegin expectationBegin expectationValue((null),(null),(null)) expectResource((null),(null),(null)) "
         "expectResource((null),1,(null)) expectationEnd queryEnd documentEnd"},
        // Earlier results are passed over with everything inside them.
        {"<queries><query><formula>f</formula><result outcome=\"success\"><details>d</details>"
         "<plot><series>1,2</series><query><formula>inner</formula></query></plot><samples/></result>"
         "<result/></query><query><formula>g</formula></query></queries>",
         "queryBegin queryFormula(f,/nta/queries/query[1]/formula) queryEnd queryBegin "
         "queryFormula(g,/nta/queries/query[2]/formula) queryEnd documentEnd"},
    };
    for (const Case& test : cases) {
        XmlRead read = readXml(withQueries(test.queries));
        // The result keeps its initial 0 when the read throws, so it is the trailing documentEnd
        // in the events that proves the read finished. The exception text is appended to explain a
        // failure.
        EXPECT_EQ(read.result, 0) << test.queries << read.exception;
        EXPECT_EQ(queryEvents(read), test.events) << test.queries;
        EXPECT_EQ(read.errors(), "") << test.queries;
    }
}

TEST(XmlQueryRules, ElementsOutOfOrderEndThatQueryOnly)
{
    // The comment comes before the formula here, so the formula, option and expectation after it
    // produce no calls, yet queryEnd still closes the query. The following query is read normally,
    // and its index 2 shows that the broken one was counted.
    XmlRead read = readXml(
        withQueries("<queries><query><comment>c</comment><formula>lost</formula><option key=\"k\" value=\"v\"/>"
                    "<expect outcome=\"success\"></expect></query><query><formula>next</formula></query></queries>"));
    EXPECT_EQ(queryEvents(read),
              "queryBegin queryComment(c) queryEnd queryBegin queryFormula(next,/nta/queries/query[2]/formula) "
              "queryEnd documentEnd");
}

TEST(XmlQueryRules, QueriesDoNotNeedASystem)
{
    XmlRead read = readXml(nta("<queries><query><formula>f</formula></query></queries>"));
    // The absent system is the one error reported, and the query calls arrive all the same.
    EXPECT_EQ(read.errors(), "$Missing_system_tag");
    EXPECT_EQ(queryEvents(read), "queryBegin queryFormula(f,/nta/queries/query[1]/formula) queryEnd documentEnd");
}

TEST(XmlQueryRules, BuilderWithoutQuerySlotsEndsTheReadWithItsException)
{
    // A builder that does not take queries (the defaults throw) leaves the read through them.
    struct NoQueries : TypedefRecordingBuilder
    {
        // Naming AbstractBuilder explicitly bypasses the recording override and reaches the
        // default that throws.
        void queryBegin() override { AbstractBuilder::queryBegin(); }
    };
    NoQueries builder;
    const std::string document = withQueries("<queries><query><formula>f</formula></query></queries>");
    try {
        readXmlModelBuffer(document.c_str(), &builder, false);
        // Reached only when no exception came. An exception of another class is not caught here,
        // so it leaves the test body and fails the test too.
        FAIL() << "the read went on";
    } catch (const NotSupportedException& error) {
        EXPECT_STREQ(error.what(), "queryBegin not implemented is not supported");
    }
}

}  // namespace
}  // namespace QORL::testing
