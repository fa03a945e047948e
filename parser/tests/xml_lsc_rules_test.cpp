// The element rules of live sequence charts: instances, prechart, messages, conditions and
// updates with their location numbers, and what each rule reports.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

// The smallest template the charts need: one location that is also the initial one. It gives the
// instances a P to name and the system line a process to start. It stands before the chart, so its
// own begin and end events precede those of the chart.
const char* const TEMPLATE = "<template><name>P</name><location id=\"a\"/><init ref=\"a\"/></template>";

std::string chart(const std::string& body)
{
    // The parentheses join the literals to the string first, so that TEMPLATE, a plain pointer, is
    // then added to a std::string. Without them two pointers would be added, which does not
    // compile. The system element stands last, so finding it shows that the reader got out of the
    // chart.
    return nta(TEMPLATE + ("<lsc>" + body + "</lsc><system>system P;</system>"));
}

std::string chartEvents(const XmlRead& read)
{
    // These are the event names as the expected texts have them, instancNameEnd included; another
    // spelling here would not pick that event. Template and chart share lscProcBegin and procEnd,
    // so the events of both appear in the result.
    return read.calls({"lscProcBegin", "procEnd", "procInstanceLine", "instanceName", "instanceNameBegin",
                       "instancNameEnd", "hasPrechart", "procMessage", "procCondition", "procLscUpdate"});
}

// The two names are logged differently: P as a single instanceName event, Q(1) as a begin and an
// end. The blanks around Q(1) matter to the expected texts, since messages and anchors repeat the
// name as it was written, as in procMessage(P, Q(1) ,2,true).
const std::string INSTANCES =
    "<instance id=\"i1\"><name>P</name></instance><instance id=\"i2\"><name> Q(1) </name></instance>";

TEST(XmlLscRules, ChartEventsInDocumentOrder)
{
    // The prechart location is 3, and an element counts as inside the prechart when its number is
    // strictly smaller: the message at 2 gives true, the one at 3 gives false, and so does the
    // update at 4. For the conditions, 1 with hot yields true,true and 5 with cold yields
    // false,false.
    const std::string document = chart(
        "<name>Chart</name><parameter>int n</parameter><type>Universal</type><mode>invariant</mode>"
        "<declaration>int k;</declaration><yloccoord number=\"0\" y=\"1\"/><yloccoord number=\"1\" y=\"2\"/>" +
        INSTANCES +
        "<prechart><lsclocation>3</lsclocation></prechart>"
        "<message><source ref=\"i1\"/><target ref=\"i2\"/><lsclocation>2</lsclocation>"
        "<label kind=\"message\">c</label></message>"
        "<message><source ref=\"i2\"/><target ref=\"i1\"/><lsclocation>3</lsclocation>"
        "<label kind=\"message\">d</label></message>"
        "<condition><anchor instanceid=\"i1\"/><anchor instanceid=\"i2\"/><lsclocation>1</lsclocation>"
        "<temperature>hot</temperature><label kind=\"condition\">k &gt; 0</label></condition>"
        "<condition><anchor instanceid=\"i1\"/><lsclocation>5</lsclocation><temperature> cold </temperature>"
        "<label kind=\"condition\">k == 0</label></condition>"
        "<update><anchor instanceid=\"i2\"/><lsclocation>4</lsclocation><label kind=\"update\">k = 1</label></update>");
    XmlRead read = readXml(document, false);
    EXPECT_EQ(read.result, 0) << read.exception;
    EXPECT_EQ(read.errors(), "");
    // The template P also begins with lscProcBegin, but with true as its second value; the list of
    // chart names must hold the chart alone.
    EXPECT_EQ(read.builder->lscTemplateNames, std::vector<std::string>{"Chart"});
    // Messages, conditions and updates are each logged twice: first with their ends or anchors and
    // the location number, then as the call made for their label.
    EXPECT_EQ(
        chartEvents(read),
        "lscProcBegin(P,true,,) procEnd lscProcBegin(Chart,false,Universal,invariant) "
        "procInstanceLine instanceName(P,false) procInstanceLine instanceNameBegin(Q) instancNameEnd(Q,1) "
        "hasPrechart(true) procMessage(P, Q(1) ,2,true) procMessage(0) procMessage( Q(1) ,P,3,false) procMessage(0) "
        "procCondition([P, Q(1) ],1,true,true) procCondition procCondition([P],5,false,false) procCondition "
        "procLscUpdate( Q(1) ,4,false) procLscUpdate procEnd");
    // The chart's parameter and its own variable go through the same declaration events, with the
    // same flags, as those of a template.
    EXPECT_EQ(read.calls({"declParameter", "declVar"}), "declParameter(n,true) declVar(k,false)");
}

TEST(XmlLscRules, ChartWithoutPrechartHasNothingInIt)
{
    // The builder is told of the absence with hasPrechart(false), before the first message.
    // Location 0 would lie below a prechart location of 1 or more, so the false in procMessage
    // comes from the missing prechart and not from the number.
    XmlRead read = readXml(chart("<name>C</name>" + INSTANCES +
                                 "<message><source ref=\"i1\"/><target ref=\"i2\"/><lsclocation>0</lsclocation>"
                                 "<label kind=\"message\">c</label></message>"),
                           false);
    EXPECT_EQ(read.calls({"hasPrechart", "procMessage"}),
              "hasPrechart(false) procMessage(P, Q(1) ,0,false) procMessage(0)");
}

TEST(XmlLscRules, EachChartStartsWithoutAPrechart)
{
    // The second chart's prechart cannot be read: its messages must not be compared with the
    // prechart of the chart before it.
    const std::string first = "<lsc><name>A</name><instance id=\"i\"><name>P</name></instance>"
                              "<prechart><lsclocation>5</lsclocation></prechart></lsc>";
    // The x is no number, so this chart gets no prechart location. Its message stands at 2:
    // compared with the 5 of the first chart it would be logged as true, so the false expected
    // below shows that the 5 was dropped.
    const std::string second = "<lsc><name>B</name><instance id=\"j\"><name>P</name></instance>"
                               "<prechart><lsclocation>x</lsclocation></prechart>"
                               "<message><source ref=\"j\"/><target ref=\"j\"/><lsclocation>2</lsclocation>"
                               "<label kind=\"message\">c</label></message></lsc>";
    XmlRead read = readXml(nta(TEMPLATE + first + second + "<system>system P;</system>"), false);
    // One error and no missing system: a bad number in the prechart does not stop the search for
    // the messages and the system, unlike a bad number in a message, which LocationNumbers covers.
    EXPECT_EQ(read.errors(), "Invalid LSC location");
    // The single hasPrechart comes from the first chart. For the second one neither true nor false
    // is sent.
    EXPECT_EQ(read.calls({"hasPrechart", "procMessage"}), "hasPrechart(true) procMessage(P,P,2,false) procMessage(0)");
    EXPECT_EQ(read.builder->lscTemplateNames, (std::vector<std::string>{"A", "B"}));
}

TEST(XmlLscRules, ExistentialChartsMustNotHaveAPrechart)
{
    // The same type in three spellings, so the comparison must not depend on upper or lower case.
    for (const char* type : {"existential", "Existential", "EXISTENTIAL"}) {
        XmlRead read = readXml(chart(std::string("<name>C</name><type>") + type + "</type>" + INSTANCES +
                                     "<prechart><lsclocation>1</lsclocation></prechart>"),
                               false);
        EXPECT_EQ(read.locatedErrors(), "/nta/lscTemplate[1]/prechart: $Existential_charts_must_not_have_prechart")
            << type;
        // The error does not hold the prechart back: the builder is still told that there is one.
        EXPECT_EQ(read.calls({"hasPrechart"}), "hasPrechart(true)") << type;
    }
}

TEST(XmlLscRules, LocationNumbers)
{
    struct Case
    {
        const char* text;
        const char* message;    // the procMessage call, empty when none is made
        const char* errors;     // located
        const char* exception;  // that ended the read
    };
    // The number has to fit a 32-bit int: both limits pass and one step beyond either is invalid.
    // Text after the digits is ignored, but a blank before them is not. A value of -1 acts like an
    // absent number and ends the read with an exception; -01 does the same, so the value counts
    // and not its spelling.
    const Case cases[] = {
        {"7", "procMessage(P,P,7,false)", "", ""},
        {"7 and more", "procMessage(P,P,7,false)", "", ""},
        // Without a prechart nothing is in it, also below the -1 that stands for "no prechart".
        {"-2147483648", "procMessage(P,P,-2147483648,false)", "", ""},
        {"2147483647", "procMessage(P,P,2147483647,false)", "", ""},
        {"-0", "procMessage(P,P,0,false)", "", ""},
        {"-1", "", "", "Missing LSC location"},
        {"-01", "", "", "Missing LSC location"},
        {"2147483648", "",
         "/nta/lscTemplate[1]/message[1]/lsclocation: Invalid LSC location | /nta: $Missing_system_tag", ""},
        {"-2147483649", "",
         "/nta/lscTemplate[1]/message[1]/lsclocation: Invalid LSC location | /nta: $Missing_system_tag", ""},
        {"99999999999999999999999", "",
         "/nta/lscTemplate[1]/message[1]/lsclocation: Invalid LSC location | /nta: $Missing_system_tag", ""},
        {" 3", "", "/nta/lscTemplate[1]/message[1]/lsclocation: Invalid LSC location | /nta: $Missing_system_tag", ""},
        {"-", "", "/nta/lscTemplate[1]/message[1]/lsclocation: Invalid LSC location | /nta: $Missing_system_tag", ""},
        {"x", "", "/nta/lscTemplate[1]/message[1]/lsclocation: Invalid LSC location | /nta: $Missing_system_tag", ""},
    };
    for (const Case& test : cases) {
        XmlRead read = readXml(chart(std::string("<name>C</name><instance id=\"i\"><name>P</name></instance>"
                                                 "<message><source ref=\"i\"/><target ref=\"i\"/><lsclocation>") +
                                     test.text + "</lsclocation><label kind=\"message\">c</label></message>"),
                               false);
        // A message that is read also logs procMessage(0) for its label, so only the leading part
        // is compared. For the text 7 that is the first 24 characters, up to the closing
        // parenthesis.
        EXPECT_EQ(read.calls({"procMessage"}).substr(0, std::string(test.message).size()), test.message) << test.text;
        // For an empty expectation the prefix above has length 0 and matches whatever was logged,
        // so the absence of the call needs a check of its own.
        if (*test.message == '\0') {
            EXPECT_EQ(read.calls({"procMessage"}), "") << test.text;
        }
        // An invalid number leaves the reader inside the message, which is why a missing system
        // follows it in the table. With -1 the exception ends the read before such an error is
        // logged.
        EXPECT_EQ(read.locatedErrors(), test.errors) << test.text;
        EXPECT_EQ(read.exception, test.exception) << test.text;
    }
}

TEST(XmlLscRules, MissingLocationElementOrTextEndsTheRead)
{
    // Four ways of having no number: no element, an empty element in both notations, and an
    // element that holds a child but no text. Each ends in an exception, while a text that cannot
    // be read as a number is an ordinary error.
    for (const char* location :
         {"", "<lsclocation/>", "<lsclocation></lsclocation>", "<lsclocation><x/></lsclocation>"}) {
        XmlRead read =
            readXml(chart(std::string("<name>C</name>") + INSTANCES + "<prechart>" + location + "</prechart>"), false);
        EXPECT_EQ(read.exception, "Missing LSC location") << location;
    }
}

TEST(XmlLscRules, FaultsOfMessagesConditionsUpdatesAndInstances)
{
    struct Case
    {
        const char* body;
        const char* errors;
    };
    // A fault other than a missing label leaves the reader inside the element, so the chart's
    // later searches stop there and the system is not found.
    const Case cases[] = {
        {"<message><source ref=\"i1\"/><target ref=\"i2\"/><lsclocation>1</lsclocation></message>",
         "/nta/lscTemplate[1]/message[1]: $Message_label_is_required"},
        {"<update><anchor instanceid=\"i1\"/><lsclocation>1</lsclocation></update>",
         "/nta/lscTemplate[1]/update[1]: $Update_label_is_required"},
        {"<condition><anchor instanceid=\"i1\"/><lsclocation>1</lsclocation><temperature>hot</temperature>"
         "</condition>",
         "/nta/lscTemplate[1]/condition[1]/temperature[1]: $Condition_label_is_required"},
        {"<condition><lsclocation>1</lsclocation></condition>",
         "/nta/lscTemplate[1]/instance[2]/name: Missing anchor element | /nta: $Missing_system_tag"},
        {"<update><lsclocation>1</lsclocation></update>",
         "/nta/lscTemplate[1]/instance[2]/name: Missing anchor element | /nta: $Missing_system_tag"},
        {"<condition><anchor instanceid=\"i1\"/><lsclocation>1</lsclocation><label kind=\"condition\">1</label>"
         "</condition>",
         "/nta/lscTemplate[1]/condition[1]: Missing temperature | /nta: $Missing_system_tag"},
        {"<message><target ref=\"i1\"/></message>",
         "/nta/lscTemplate[1]/instance[2]/name: Missing source element | /nta: $Missing_system_tag"},
    };
    for (const Case& test : cases) {
        // The instances come first, so the last text read before the body is the name of the
        // second one. A missing anchor or source is noticed before the new element has set a path
        // of its own, which is why those cases are reported at instance[2]/name.
        XmlRead read = readXml(chart(std::string("<name>C</name>") + INSTANCES + test.body), false);
        // Faults of this kind are collected as errors and do not change the result, which stays 0.
        EXPECT_EQ(read.result, 0) << test.body << read.exception;
        EXPECT_EQ(read.locatedErrors(), test.errors) << test.body;
    }
}

TEST(XmlLscRules, InstanceRules)
{
    // Without an id the reader stays at the instance, so the system behind the chart is not found
    // either.
    XmlRead read = readXml(chart("<name>C</name><instance><name>A</name></instance>"), false);
    EXPECT_EQ(read.locatedErrors(),
              "/nta/lscTemplate[1]: Instance tag must have a unique \"id\" attribute | /nta: $Missing_system_tag");

    // The empty name is still parsed as the instance line, with the path of the element the
    // search for the name stopped at.
    XmlRead unnamed = readXml(chart("<name>C</name><instance id=\"i\"/>"), false);
    EXPECT_EQ(unnamed.locatedErrors(), "/nta/lscTemplate[1]/instance[1]: $Instance_name_is_required | "
                                       "/nta/system: $syntax_error: $unexpected end of file");
    EXPECT_EQ(unnamed.calls({"procInstanceLine"}), "procInstanceLine");

    XmlRead keyword = readXml(chart("<name>C</name><instance id=\"i\"><name>int</name></instance>"), false);
    // The first 30 characters are exactly the length of the message key; what may follow the key
    // is left open.
    EXPECT_EQ(keyword.errors().substr(0, 30), "$Keywords_are_not_allowed_here");
}

}  // namespace
}  // namespace QORL::testing
