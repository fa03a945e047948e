// The three entry points of the XML model reader: memory, file and descriptor give the same
// events, positions and reports; what they answer when no reader can be made; the prelude and
// the restart of the position space with each document.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "parser/source_position.h"
#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

// Flattens a whole read into one string, so that two reads can be compared with a single EXPECT_EQ
// and a difference shows up in the printed text. The numeric positions are part of it, so reads
// with equal events but shifted positions do not compare equal.
std::string describe(const XmlRead& read)
{
    std::string text = std::to_string(read.result) + " [" + read.exception + "]\n" + read.log() + "\nerrors: ";
    for (const RecordingBuilder::Report& error : read.builder->errors) {
        text += error.message + "@" + std::to_string(error.start) + "-" + std::to_string(error.end) + "; ";
    }
    text += "\nwarnings: " + read.warnings() + "\npositions: ";
    for (const RecordingBuilder::PositionRecord& record : read.builder->positions) {
        text += std::to_string(record.position) + "/" + std::to_string(record.offset) + "/" +
                std::to_string(record.line) + "/" + record.path + "; ";
    }
    return text;
}

// Reads the same file through one of the three entry points and returns the recorded result. The
// memory case loads the text first, the other two leave the reading of the file to the entry point
// under test.
XmlRead readFrom(Source source, const std::string& path, bool newSyntax)
{
    switch (source) {
    case Source::Memory: return readXml(fileText(path), newSyntax);
    case Source::File:
        return runRead([&](ParserBuilder* builder) { return readXmlModelFile(path.c_str(), builder, newSyntax); });
    case Source::Descriptor: {
        // The result is not tested here: if the file could not be opened, close would be called
        // with -1, and the expectation below would fail.
        const int fd = ::open(path.c_str(), O_RDONLY);
        XmlRead read = runRead([&](ParserBuilder* builder) { return readXmlModelFd(fd, builder, newSyntax); });
        // The reader leaves the descriptor open: closing it here must succeed.
        EXPECT_EQ(::close(fd), 0);
        return read;
    }
    }
    // Each case above returns, so this line is reached only with a value outside the three cases.
    return {};
}

// The class adds nothing of its own. It gives TEST_P its parameter, the file name of a fixture.
class SameDocumentFromEverySource : public ::testing::TestWithParam<const char*>
{};

TEST_P(SameDocumentFromEverySource, GivesTheSameEventsPositionsAndReports)
{
    const std::string path = fixturePath(GetParam());
    for (const bool newSyntax : {true, false}) {
        // The read from memory serves as the reference for the other two. Comparing both with the
        // same string also makes them equal to each other.
        const std::string fromMemory = describe(readFrom(Source::Memory, path, newSyntax));
        EXPECT_EQ(describe(readFrom(Source::File, path, newSyntax)), fromMemory) << newSyntax;
        EXPECT_EQ(describe(readFrom(Source::Descriptor, path, newSyntax)), fromMemory) << newSyntax;
    }
}

// The list includes a fixture with a syntax error, so the places of reports are compared between
// the entry points and not just the events of correct models.
INSTANTIATE_TEST_SUITE_P(Fixtures, SameDocumentFromEverySource,
                         ::testing::Values("fischer.xml", "train_gate.xml", "data_structures.xml", "syntax_error.xml",
                                           "type_error.xml", "stochastic_coin.xml"));

TEST(XmlEntryPoints, IndentedDocumentInMemoryReadsAsTheSameDocumentWithoutIndentation)
{
    // The line breaks and indentation lie between the elements. The blanks inside the name belong
    // to its text and therefore stand in both documents, as they count towards the positions.
    const std::string indented =
        "<nta>\n  <declaration>int x;</declaration>\n  <template>\n    <name> P </name>\n"
        "    <location id=\"a\">\n      <name>A</name>\n      <label kind=\"invariant\">x &lt; 2</label>\n"
        "    </location>\n    <init ref=\"a\"/>\n  </template>\n  <system>system P;</system>\n</nta>\n";
    const std::string flat =
        "<nta><declaration>int x;</declaration><template><name> P </name><location id=\"a\"><name>A</name>"
        "<label kind=\"invariant\">x &lt; 2</label></location><init ref=\"a\"/></template>"
        "<system>system P;</system></nta>";
    // The description holds the line of each position record. The two documents can agree only if
    // that line does not depend on where the element stands in the file, since the flat one has a
    // single line.
    EXPECT_EQ(describe(readXml(indented)), describe(readXml(flat)));
}

TEST(XmlEntryPoints, NoReaderNoCalls)
{
    // With descriptor -1 no reader can be made. The answer must be -1, with no event and no
    // position recorded, not even those of the prelude, although the new syntax is asked for.
    XmlRead negative = runRead([](ParserBuilder* builder) { return readXmlModelFd(-1, builder, true); });
    EXPECT_EQ(negative.result, -1);
    EXPECT_EQ(negative.log(), "");
    EXPECT_TRUE(negative.builder->positions.empty());

    XmlRead missing = runRead(
        [](ParserBuilder* builder) { return readXmlModelFile("/nonexistent/directory/model.xml", builder, true); });
    // libxml2 opens files lazily: either it cannot make a reader, or the first step fails.
    if (missing.result == -1) {
        EXPECT_EQ(missing.exception, "");
    } else {
        EXPECT_TRUE(missing.exception.starts_with("Unexpected end: ")) << missing.exception;
    }
    EXPECT_EQ(missing.log(), "");

    XmlRead null = runRead([](ParserBuilder* builder) { return readXmlModelBuffer(nullptr, builder, true); });
    EXPECT_EQ(null.result, -1);
    // A missing builder is refused as well. This call bypasses runRead, which hands its own
    // builder to the function it runs.
    EXPECT_EQ(readXmlModelBuffer("<nta/>", nullptr, true), -1);
}

TEST(XmlEntryPoints, EmptyOrRootlessInputEndsUnexpectedly)
{
    // Three ways to end without a model: no input at all, a known root without content, and an
    // unknown root holding only an unknown element. None may reach the builder with an event.
    for (const char* text : {"", "<nta/>", "<unknown><other/></unknown>"}) {
        XmlRead read = readXml(text);
        // The text keeps its first words and says what a model must be.
        EXPECT_TRUE(read.exception.starts_with("Unexpected end: the input ends")) << read.exception;
        EXPECT_NE(read.exception.find("root element is nta"), std::string::npos) << read.exception;
        EXPECT_EQ(read.log(), "") << text;
    }
}

TEST(XmlEntryPoints, InputWithoutARootElementIsPlacedWhereItShouldStart)
{
    // libxml2's plain parser names the fault; the place is the whole document's line and column.
    const std::pair<const char*, const char*> cases[] = {
        {"   ", " 1:4-1:5 Start tag expected, '<' not found"},
        {"<?xml version=\"1.0\"?>", " 1:22-1:23 Start tag expected, '<' not found"},
        {"this is no model", " 1:1-1:2 Start tag expected, '<' not found"},
    };
    for (const auto& [text, placed] : cases) {
        XmlRead read = readXml(text);
        // The fault arrives as a report with a place, so no exception may be recorded beside it.
        EXPECT_EQ(read.exception, "") << text;
        EXPECT_EQ(read.placedErrors(), placed) << text;
    }
}

TEST(XmlEntryPoints, FirstKnownElementMustBeTheRoot)
{
    // The document is well-formed and its element is known, but it is not one of the two permitted
    // roots. This ends the read with an exception before any event.
    XmlRead read = readXml("<declaration>int x;</declaration>");
    EXPECT_EQ(read.exception, "$Missing_nta_or_project_tag");
    EXPECT_EQ(read.log(), "");
}

TEST(XmlEntryPoints, PreludeComesFirstWithTheRootPathInTheNewSyntaxOnly)
{
    const std::string document = "<project><declaration>int x;</declaration><system>system P;</system></project>";
    XmlRead fresh = readXml(document, true);
    ASSERT_EQ(fresh.result, 0) << fresh.exception;
    ASSERT_FALSE(fresh.builder->positions.empty());
    EXPECT_EQ(fresh.builder->positions.front().path, "/project");
    // Positions start at 1 with the prelude, which is parsed under the path of the root because it
    // has no element of its own.
    EXPECT_EQ(fresh.builder->positions.front().position, 1u);
    // The 20 characters compared end within the second argument. They prove that the first
    // variable declared is the prelude's INT8_MIN and not the document's x.
    EXPECT_EQ(fresh.calls({"declVar"}).substr(0, 20), "declVar(INT8_MIN,tru");
    // The prelude's M_SQRT1_2 must be followed directly by the document's own declaration, so
    // nothing comes between the two. The flag changes from true to false at this point.
    EXPECT_NE(fresh.log().find("declVar(M_SQRT1_2,true) typePop typeInt(0) typeDuplicate declVar(x,false)"),
              std::string::npos);

    XmlRead old = readXml(document, false);
    // Without a prelude, x is the only variable declared, and the first position record belongs to
    // the declaration's text.
    EXPECT_EQ(old.calls({"declVar"}), "declVar(x,false)");
    EXPECT_EQ(old.builder->positions.front().path, "/project/declaration");
}

TEST(XmlEntryPoints, EachDocumentStartsANewPositionSpace)
{
    const std::string document = nta("<declaration>int x;</declaration><system>system P;</system>");
    XmlRead first = readXml(document);
    // Positions left over from earlier texts must not shift the next document.
    scannerPosition().position = 123456;
    XmlRead second = readXml(document);
    EXPECT_EQ(describe(first), describe(second));
}

TEST(XmlEntryPoints, MarksSaturateBelowTheUnknownPosition)
{
    // A read never starts near the limit, so a builder moves the running position there when the
    // template begins: the marks and texts after it run into the limit and must stay below it.
    struct JumpingBuilder : TypedefRecordingBuilder
    {
        void lscProcBegin(const char* name, bool isTimedAutomaton, const std::string& type,
                          const std::string& mode) override
        {
            // The event is recorded before the jump, so the log is the same as that of a plain
            // recording builder.
            TypedefRecordingBuilder::lscProcBegin(name, isTimedAutomaton, type, mode);
            // Only two positions are left below the limit. The declaration "int y;" alone has six
            // characters, so the limit is already passed in the first text after the template
            // begins.
            scannerPosition().position = ScannerPosition::LAST_POSITION - 2;
        }
    };
    JumpingBuilder builder;
    const std::string document =
        nta("<template><name>P</name><declaration>int y;</declaration>"
            "<location id=\"a\"><name>A</name><label kind=\"invariant\">y &lt; (</label></location>"
            "<location id=\"b\"><name>1b</name></location><init ref=\"a\"/></template><system>system P;</system>");
    // The reader is called directly since the test needs its own builder. The old syntax avoids
    // the prelude.
    ASSERT_EQ(readXmlModelBuffer(document.c_str(), &builder, false), 0);
    // Reports must still be made once the positions are exhausted: one for the unfinished
    // invariant and one for the name that starts with a digit.
    EXPECT_EQ(builder.errorLog(), "$syntax_error: $unexpected end of file | Identifier expected");
    std::uint32_t previous = 0;
    for (const RecordingBuilder::PositionRecord& record : builder.positions) {
        EXPECT_LE(record.position, ScannerPosition::LAST_POSITION);
        // Equal neighbours are allowed, because marks made at the limit share the same value. A
        // smaller value would mean that the position had wrapped round.
        EXPECT_GE(record.position, previous);
        previous = record.position;
    }
    for (const RecordingBuilder::Report& error : builder.errors) {
        EXPECT_LE(error.start, ScannerPosition::LAST_POSITION);
        EXPECT_LE(error.end, ScannerPosition::LAST_POSITION);
    }
    // The running position must stop exactly at the limit and stay there until the end of the
    // read.
    EXPECT_EQ(scannerPosition().position, ScannerPosition::LAST_POSITION);
}

}  // namespace
}  // namespace QORL::testing
