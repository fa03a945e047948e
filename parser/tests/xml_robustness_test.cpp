// Robustness of the XML model reader against documents it cannot trust: malformed and truncated
// XML, hostile DTDs and random mutations of the shared model fixtures. No read may crash or
// hang, and only the exceptions a read is specified to end with may leave it: XMLReaderError,
// XMLDocError, xpath_corrupt_error and TypeException "$Missing_nta_or_project_tag". A fixed seed
// and a time budget keep the run reproducible and short.
#include <chrono>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/type_exception.h"
#include "parser/tests/xml_reader_helpers.h"
#include "parser/xml/xml_errors.h"

namespace QORL::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Drives the reader with damaged input and judges each read by how it ends and how long it takes,
// hardly by what it built. The input comes from three sources: a handwritten list, these fixtures
// cut at regular lengths, and these fixtures after random changes. All of them go through
// checkedRead, which times the read and passes the outcome to expectAllowedOutcome together with a
// label that identifies the input in a failure message. The random test draws from a single
// generator, so adding, removing or reordering draws changes every later mutation.
const char* const FIXTURES[] = {"fischer.xml",      "train_gate.xml", "data_structures.xml",
                                "syntax_error.xml", "type_error.xml", "stochastic_coin.xml"};

/// Fails the test when a read ended with an exception it may not end with.
void expectAllowedOutcome(const XmlRead& read, const std::string& what)
{
    // An empty type means that no exception ended the read, and then the reader must have returned
    // 0.
    if (read.exceptionType.empty()) {
        EXPECT_EQ(read.result, 0) << what;
        return;
    }
    // runRead keeps only the class name of an exception, so the comparison is between typeid names
    // and a derived class does not pass for its base. NotSupportedException is stored under a
    // literal name that equals none of these, so it is rejected. A TypeException passes with this
    // one message only.
    const bool allowed =
        read.exceptionType == typeid(XMLReaderError).name() || read.exceptionType == typeid(XMLDocError).name() ||
        read.exceptionType == typeid(xpath_corrupt_error).name() ||
        (read.exceptionType == typeid(TypeException).name() && read.exception == "$Missing_nta_or_project_tag");
    EXPECT_TRUE(allowed) << read.exceptionType << ": " << read.exception << "\nfor " << what;
}

XmlRead checkedRead(const std::string& text, bool newSyntax, const std::string& what)
{
    // The duration is checked after the read returns, so a slow read is reported but not
    // interrupted. The steady clock keeps adjustments of the system time out of the measurement.
    const Clock::time_point start = Clock::now();
    XmlRead read = readXml(text, newSyntax);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "slow read of " << what;
    expectAllowedOutcome(read, what);
    return read;
}

TEST(XmlRobustness, MalformedDocuments)
{
    // Both nested documents go far beyond the reader's maxDepth of 256. This one uses a name the
    // format does not know; deepKnown uses known names and opens two levels per round, 6001 with
    // the root.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    std::string deepKnown = "<nta>";
    for (int i = 0; i < 3000; ++i) deepKnown += "<template><location id=\"x\">";
    // Each entity consists of ten references to the one before it, so a11 stands for 10^11 copies
    // of a0. Expanding it in full would exhaust memory or the time limit long before the system
    // element is reached.
    std::string laughs = "<!DOCTYPE nta [<!ENTITY a0 \"lollollollollollollol\">";
    for (int i = 1; i < 12; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><nta><declaration>&a11;</declaration><system>system P;</system></nta>";

    // Not every entry is malformed XML: the CDATA one is well formed and carries markup as plain
    // text. The entries with 100000 repeated characters are well formed too and put the load on
    // the grammar, on names and on ids.
    const std::vector<std::string> documents = {
        "<",
        "<nta",
        "<nta>",
        "</nta>",
        "<nta></template></nta>",
        "<nta><template></nta>",
        "<nta><system>system P;</nta>",
        "<nta><template><name>P</name><location id=\"a\"></template>",
        "<nta><system>system P;</system></nta></nta>",
        "<nta><system>system P;</system></nta><nta/>",
        "<nta attr=\"unclosed><system/></nta>",
        "<nta><system>&undefined;</system></nta>",
        "<nta><system>\xff\xfe\x80</system></nta>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><nta/>",
        "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><nta><system>system P;</system></nta>",
        "<nta><![CDATA[<template>]]><system>system P;</system></nta>",
        "<nta><!-- unterminated",
        "<nta><template><name>P</name><location id=\"a\"><name>A</name></location><init ref=\"a\"/>"
        "<transition><source ref=\"a\"/><target ref=\"a\"/><label kind=\"guard\">x &amp;&amp;</label>",
        "<nta><lsc><name>C</name><instance id=\"i\"><name>P(</name></instance><prechart><lsclocation>1",
        "<nta><queries><query><formula>A[]",
        deep,
        deepKnown,
        laughs,
        "<!DOCTYPE nta [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><nta><declaration>int a; &x;</declaration>"
        "<system>system P;</system></nta>",
        "<nta><declaration>" + std::string(100000, '(') + "</declaration><system>system P;</system></nta>",
        "<nta><template><name>" + std::string(100000, 'n') + "</name></template><system>system P;</system></nta>",
        "<nta><template><location id=\"" + std::string(100000, 'i') + "\"/></template></nta>",
    };
    for (const std::string& document : documents) {
        for (const bool newSyntax : {true, false}) {
            // The label is cut to 120 characters because some documents are far too long for a
            // failure message.
            XmlRead read = checkedRead(document, newSyntax, document.substr(0, 120));
            // An external entity is never read into the model.
            EXPECT_EQ(read.log().find("root:"), std::string::npos);
        }
    }
}

TEST(XmlRobustness, TruncatedFixtures)
{
    for (const char* name : FIXTURES) {
        const std::string text = fileText(fixturePath(name));
        // Without this check a fixture that could not be read would give an empty text, the loop
        // below would not run once, and the test would pass having checked nothing.
        ASSERT_FALSE(text.empty()) << name;
        // Every cut ends the read cleanly; one in a few bytes covers every kind of node.
        for (std::size_t length = 0; length < text.size(); length += 11) {
            checkedRead(text.substr(0, length), true, std::string(name) + " cut at " + std::to_string(length));
        }
    }
}

/// One random change to a document: bytes, markup characters, element names, whole elements.
std::string mutate(const std::string& text, std::mt19937& random)
{
    // Static, so the list is built once rather than on each call. Its size sets the range of the
    // draw in the insert case, so adding a piece changes the mutations a given seed produces.
    static const std::vector<std::string> PIECES = {
        "<",
        ">",
        "/",
        "\"",
        "&",
        "&lt;",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
        "<?x?>",
        "=",
        " ",
        "\n",
        "\xc3\xa9",
        "<nta>",
        "</nta>",
        "<template>",
        "</template>",
        "<location id=\"id0\">",
        "</location>",
        "<location/>",
        "<label kind=\"invariant\">",
        "<label kind=\"exponentialrate\">",
        "<label>",
        "</label>",
        "<name>",
        "</name>",
        "<init ref=\"id9\"/>",
        "<transition>",
        "</transition>",
        "<source ref=\"id0\"/>",
        "<target/>",
        "<branchpoint/>",
        "<lsc>",
        "</lsc>",
        "<instance id=\"i\">",
        "<prechart>",
        "<lsclocation>-1</lsclocation>",
        "<message>",
        "<condition>",
        "<anchor instanceid=\"i\"/>",
        "<temperature>hot</temperature>",
        "<update>",
        "<system/>",
        "<queries>",
        "</queries>",
        "<query>",
        "</query>",
        "<formula>",
        "<expect>",
        "<resource/>",
        "<result>",
        "<plot>",
        "<series>",
        "<imports/>",
        "<unknown>",
        "</unknown>",
        "<project>",
        "x <=",
        "const",
        "1x",
    };
    std::string result = text;
    // Both ends of the range are inclusive: position(size()) may return the offset just past the
    // last character, which insert, erase and substr accept, while indexing needs size() - 1. The
    // distribution's mapping is up to the standard library, so the same seed can give other
    // mutations on another platform.
    const auto position = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:  // flip a byte
        // For an empty text size() - 1 would wrap around to a huge value, hence the check. The new
        // byte may be zero, which ends the document early because readXml passes it on as a C
        // string.
        if (!result.empty()) result[position(result.size() - 1)] = static_cast<char>(random());
        break;
    case 1:  // insert a piece of markup
        result.insert(position(result.size()), PIECES[position(PIECES.size() - 1)]);
        break;
    case 2: {  // delete a run
        const std::size_t at = position(result.size());
        // erase stops at the end of the text: with 100 characters, a start of 90 and a drawn
        // length of 40, ten are removed.
        result.erase(at, position(40));
        break;
    }
    case 3: {  // duplicate a run elsewhere
        const std::size_t at = position(result.size());
        // The run is copied before the insertion shifts the text, and the copy may land inside the
        // original run.
        const std::string run = result.substr(at, position(200));
        result.insert(position(result.size()), run);
        break;
    }
    case 4: {  // rename an element: change a tag's name after "<" or "</"
        const std::size_t at = result.find('<', position(result.size()));
        // "<name>" becomes "<xname>", so it no longer matches its end tag; in "</name>" the x
        // lands before the slash and gives "<x/name>". When no "<" follows the drawn position, the
        // text stays unchanged.
        if (at != std::string::npos && at + 1 < result.size()) result.insert(at + 1, "x");
        break;
    }
    default: {  // drop a whole tag
        const std::size_t at = result.find('<', position(result.size()));
        // A failed first search is carried over as npos, so one check covers a missing "<" and a
        // missing ">". In "a<b>c" at is 1 and end is 3, so three characters go and "ac" remains.
        const std::size_t end = at == std::string::npos ? at : result.find('>', at);
        if (end != std::string::npos) result.erase(at, end - at + 1);
        break;
    }
    }
    return result;
}

TEST(XmlRobustness, RandomMutationsOfTheFixtures)
{
    std::mt19937 random(20240611);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(8);
    int reads = 0;
    // The deadline is looked at only between rounds, so a round once begun covers all six
    // fixtures. At most 400 rounds, or 2400 reads, are made.
    for (int round = 0; round < 400 && Clock::now() < deadline; ++round) {
        for (const char* name : FIXTURES) {
            // Each round starts from the unchanged fixture, so damage does not build up from round
            // to round; only the one to four changes below are stacked.
            std::string text = fileText(fixturePath(name));
            const int changes = std::uniform_int_distribution<int>(1, 4)(random);
            for (int i = 0; i < changes; ++i) text = mutate(text, random);
            checkedRead(text, round % 2 == 0, std::string(name) + " round " + std::to_string(round));
            ++reads;
        }
    }
    // Guards against a run so slow that the deadline leaves almost nothing tested. With six reads
    // per round, at least 17 rounds must finish, giving 102 reads.
    EXPECT_GT(reads, 100);
}

}  // namespace
}  // namespace QORL::testing
