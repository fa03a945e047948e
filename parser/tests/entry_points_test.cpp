// The parse entry points: start productions per fragment kind, the prelude, files, source
// positions across texts and documents, builder exceptions and the module-level state.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "modeldoc/type_exception.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/parser.h"
#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace {

// A query text without a query is accepted, not reported as a syntax error. Blank lines and spaces
// produce no builder call either, so a caller that counts property calls sees zero for each of
// these texts.
TEST(EntryPoints, EmptyQueryTextParsesToNothing)
{
    for (const char* text : {"", "\n\n", "  \n\t\n"}) {
        Parsed parsed = parseQuery(text);
        EXPECT_EQ(parsed.result, 0) << text;
        EXPECT_EQ(parsed.log(), "") << text;
        EXPECT_EQ(parsed.errors(), "") << text;
    }
}

// The kind chooses the start production before the text is read. A value below or above the known
// kinds chooses none, so even a plain identifier fails at its first token: the result is -1 and
// the error names T_ID.
TEST(EntryPoints, KindOutsideTheTableSelectsNoStartProduction)
{
    for (int kind : {-1, 21, 1000}) {
        Parsed parsed = parseFragment("x", static_cast<FragmentKind>(kind));
        EXPECT_EQ(parsed.result, -1);
        EXPECT_EQ(parsed.errors(), "$syntax_error: $unexpected T_ID");
    }
}

// Runs one minimal text per row and compares the exact sequence of builder calls. A kind wired to
// the wrong production shows up as a syntax error or a different log. Kinds whose grammar depends
// on the syntax version have a row for each version.
TEST(EntryPoints, EachKindSelectsItsStartProduction)
{
    struct Case
    {
        FragmentKind kind;
        bool newSyntax;
        const char* text;
        const char* log;
    };
    // The rows with the same kind show where the syntaxes differ. In the old one a constant needs
    // neither type nor equals sign, a comma in a guard or invariant means AND, and a parameter is
    // declared with true instead of false. In the declaration rows the type is duplicated before
    // the declaration uses it, and typePop removes the one left over.
    const Case cases[] = {
        {FragmentKind::Declarations, true, "int x;", "typeInt(0) typeDuplicate declVar(x,false) typePop"},
        {FragmentKind::Declarations, false, "const c 1;",
         "typeInt(1) typeDuplicate exprNar(1) declVar(c,true) typePop"},
        {FragmentKind::LocalDeclarations, true, "bool b;", "typeBool(0) typeDuplicate declVar(b,false) typePop"},
        {FragmentKind::LocalDeclarations, false, "int y;", "typeInt(0) typeDuplicate declVar(y,false) typePop"},
        {FragmentKind::Instantiations, true, "A = P();", "instantiationBegin(A,0,P) instantiationEnd(A,0,P,0)"},
        {FragmentKind::Instantiations, false, "A = P();", "instantiationBegin(A,0,P) instantiationEnd(A,0,P,0)"},
        {FragmentKind::System, true, "system A;", "process(A) processListEnd"},
        {FragmentKind::System, false, "system A;", "process(A) processListEnd"},
        {FragmentKind::Parameters, true, "int a", "typeInt(0) declParameter(a,false)"},
        {FragmentKind::Parameters, false, "int a", "typeInt(0) typeDuplicate declParameter(a,true) typePop"},
        {FragmentKind::Invariant, true, "x", "exprId(x)"},
        {FragmentKind::Invariant, false, "x, y", "exprId(x) exprId(y) exprBinary(AND)"},
        {FragmentKind::ExponentialRate, true, "2", "exprNar(2)"},
        {FragmentKind::Select, true, "i : T", "typeName(0,T) procSelect(i)"},
        {FragmentKind::Guard, true, "g", "exprId(g) procGuard"},
        {FragmentKind::Guard, false, "g, h", "exprId(g) exprId(h) exprBinary(AND) procGuard"},
        {FragmentKind::Sync, true, "c!", "exprId(c) procSync(1)"},
        {FragmentKind::Update, true, "u", "exprId(u) procUpdate"},
        {FragmentKind::Update, false, "u", "exprId(u) procUpdate"},
        {FragmentKind::Expression, true, "e", "exprId(e)"},
        {FragmentKind::ExpressionList, true, "e, f", "exprId(e) exprId(f) exprComma"},
        {FragmentKind::Property, true, "A[] p", "exprId(p) exprUnary(AG) property"},
        {FragmentKind::Process, true, "process P() { }", "lscProcBegin(P,true,,) procEnd"},
        {FragmentKind::Probability, true, "3", "exprNar(3) procProb"},
        {FragmentKind::InstanceLine, true, "L", "instanceName(L,false)"},
        {FragmentKind::Message, true, "m", "exprId(m) procMessage(0)"},
        {FragmentKind::LscUpdate, true, "u", "exprId(u) procLscUpdate"},
        {FragmentKind::Condition, true, "c", "exprId(c) procCondition"},
        {FragmentKind::WholeModel, true, "system P;", "process(P) processListEnd documentEnd"},
        {FragmentKind::WholeModel, false, "system P;", "process(P) processListEnd documentEnd"},
    };
    for (const Case& c : cases) {
        // T is passed as a known type name, because the Select row must read it as a type and
        // produce typeName rather than exprId.
        Parsed parsed = parseFragment(c.text, c.kind, c.newSyntax, {"T"});
        EXPECT_EQ(parsed.result, 0) << c.text;
        EXPECT_EQ(parsed.errors(), "") << c.text;
        // The kind is printed along with the text because several rows share a text, such as "x"
        // or "A = P();".
        EXPECT_EQ(parsed.log(), c.log) << static_cast<int>(c.kind) << ": " << c.text;
    }
}

TEST(EntryPoints, PreludeDeclaresTheStandardNames)
{
    Parsed parsed = parseFragment(builtinPrelude(), FragmentKind::Declarations);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.errors(), "");
    const std::string log = parsed.log();
    // The minimum has to arrive as one constant. Read as a minus applied to 2147483648, its
    // operand would not fit a 32-bit int.
    EXPECT_NE(log.find("typeInt(1) typeDuplicate exprNar(-2147483648) declVar(INT32_MIN,true) typePop"),
              std::string::npos);
    EXPECT_NE(log.find("typeBoundedInt(0) typeDuplicate declTypeDef(uint8_t) typePop"), std::string::npos) << log;
    EXPECT_NE(log.find("exprDouble(3.141592653589793) declVar(M_PI,true)"), std::string::npos);
    // The doubles are compared by their printed digits, so a constant rounded in the prelude or by
    // the scanner fails here.
    EXPECT_NE(log.find("exprDouble(1.7976931348623157e+308) declVar(DBL_MAX,true)"), std::string::npos);
    EXPECT_NE(log.find("declVar(M_SQRT1_2,true)"), std::string::npos);
}

// A new-syntax model is two texts in one parse: the prelude, then the model. Both report positions
// to the same builder, so the model's positions depend on the length of the prelude.
TEST(EntryPoints, ModelTextReportsThePreludePositionsFirst)
{
    RecordingBuilder builder;
    EXPECT_EQ(parseModelText("int x;\nsystem P;", &builder, true), 0);
    EXPECT_EQ(builder.errorLog(), "");
    const std::size_t preludeLength = std::strlen(builtinPrelude());
    // The number of line ends in the prelude. It must follow any line added to or removed from the
    // prelude, since the record indexes below are computed from it.
    const std::size_t preludeLines = 30;
    // One record for the prelude's start, 30 for its following lines, one for the model's start
    // and one for the model's second line: 33 in total.
    ASSERT_EQ(builder.positions.size(), 1 + preludeLines + 1 + 1);
    // The prelude starts at position 1, line 1, and records the start of each following line.
    EXPECT_EQ(builder.positions[0].position, 1u);
    EXPECT_EQ(builder.positions[0].line, 1u);
    EXPECT_EQ(builder.positions[preludeLines].line, preludeLines + 1);
    // The last prelude record lies just behind its final character, which holds because the
    // prelude ends with a line end.
    EXPECT_EQ(builder.positions[preludeLines].position, 1 + preludeLength);
    // The model starts one past the end of the prelude, on line 1.
    const auto& modelStart = builder.positions[preludeLines + 1];
    // The skipped position keeps this record strictly behind the prelude's last one, which is at 1
    // + preludeLength. Offset and line start again, as they count within one text.
    EXPECT_EQ(modelStart.position, 2 + preludeLength);
    EXPECT_EQ(modelStart.offset, 0u);
    EXPECT_EQ(modelStart.line, 1u);
    EXPECT_EQ(builder.positions.back().line, 2u);
    // "int x;" and its line end are seven characters, so the second line starts seven positions
    // after the first.
    EXPECT_EQ(builder.positions.back().position, modelStart.position + 7);
    EXPECT_NE(
        builder.log().find("typeInt(0) typeDuplicate declVar(x,false) typePop process(P) processListEnd documentEnd"),
        std::string::npos);
}

// Without the prelude the log holds the model's calls alone, and a one-line text leaves a single
// position record.
TEST(EntryPoints, OldSyntaxModelHasNoPrelude)
{
    RecordingBuilder builder;
    EXPECT_EQ(parseModelText("int x; system P;", &builder, false), 0);
    EXPECT_EQ(builder.log(), "typeInt(0) typeDuplicate declVar(x,false) typePop process(P) processListEnd documentEnd");
    ASSERT_EQ(builder.positions.size(), 1u);
    EXPECT_EQ(builder.positions[0].position, 1u);
}

// A temporary file holding the text; closed by the caller.
std::FILE* fileWith(const std::string& text)
{
    // The stream is removed by the system when it is closed, so no test has to delete a file.
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    // Moves back to the start, where the parser begins to read. C also requires a repositioning or
    // flush between writing to a stream and reading from it.
    std::rewind(file);
    return file;
}

TEST(EntryPoints, FilesAreReadLikeTexts)
{
    // Longer than the scanner's 16384-byte file buffer, so that it refills.
    std::string model;
    // The declarations take 8 to 11 bytes each, 20890 in total, and the system line adds 10. Half
    // as many declarations would be 9890 bytes and fit into one buffer, so the refill would go
    // untested.
    for (int i = 0; i < 2000; ++i) model += "int v" + std::to_string(i) + ";\n";
    model += "system P;\n";
    std::FILE* file = fileWith(model);
    RecordingBuilder fromFile;
    EXPECT_EQ(parseModelTextFile(file, &fromFile, true), 0);
    // The parser leaves the stream open, and closing it remains the caller's task.
    std::fclose(file);
    RecordingBuilder fromText;
    EXPECT_EQ(parseModelText(model.c_str(), &fromText, true), 0);
    // Equal call sequences prove that no token was split or lost where the buffer was refilled.
    EXPECT_EQ(fromFile.calls, fromText.calls);
    EXPECT_EQ(fromFile.errorLog(), "");
    EXPECT_NE(fromFile.log().find("declVar(v1999,false)"), std::string::npos);

    std::FILE* queries = fileWith("A[] p\nE<> q\n");
    RecordingBuilder fromQueryFile;
    EXPECT_EQ(parseQueryFile(queries, &fromQueryFile), 0);
    std::fclose(queries);
    EXPECT_EQ(fromQueryFile.log(), "exprId(p) exprUnary(AG) property exprId(q) exprUnary(EF) property");
}

// Only parsing a model restarts the numbering. The guard and the queries that follow continue from
// it, which keeps the positions of one document unique. The model therefore has to be parsed
// first.
TEST(EntryPoints, PositionsIncreaseAcrossTheTextsOfADocument)
{
    RecordingBuilder builder;
    ASSERT_EQ(parseModelText("int x; system P;", &builder, false), 0);
    ASSERT_EQ(parseModelFragment("x > 1", &builder, true, FragmentKind::Guard, "/nta/template[1]/transition[1]"), 0);
    ASSERT_EQ(parseQueryText("A[] x > 0\nE<> x < 0", &builder, "/nta/queries/query[1]"), 0);
    // The model, the guard and each of the two query lines give one record.
    ASSERT_EQ(builder.positions.size(), 4u);
    for (std::size_t i = 1; i < builder.positions.size(); ++i) {
        EXPECT_GT(builder.positions[i].position, builder.positions[i - 1].position);
    }
    EXPECT_EQ(builder.positions[1].path, "/nta/template[1]/transition[1]");
    EXPECT_EQ(builder.positions[3].path, "/nta/queries/query[1]");
    EXPECT_EQ(builder.positions[3].line, 2u);
}

// No reset is called here: parseModelText restarts the counter itself, so every round begins at
// position 1.
TEST(EntryPoints, PositionsRestartWithEachDocument)
{
    // A long-lived process parsing many documents must not run the position counter out.
    for (int document = 0; document < 3; ++document) {
        RecordingBuilder builder;
        ASSERT_EQ(parseModelText("int x; system P;", &builder, false), 0);
        ASSERT_EQ(builder.positions.size(), 1u);
        EXPECT_EQ(builder.positions[0].position, 1u);
    }
}

// The 15-character text starts five positions below the limit, so the counter reaches it midway.
// It must stay there rather than wrap round, and the parse must still succeed.
TEST(EntryPoints, PositionsStopBelowTheUnknownPosition)
{
    scannerPosition().position = ScannerPosition::LAST_POSITION - 5;
    RecordingBuilder builder;
    builder.logRanges = true;
    EXPECT_EQ(parseModelFragment("int x;\nint yy;\n", &builder, true, FragmentKind::Declarations, ""), 0);
    EXPECT_EQ(builder.errorLog(), "");
    std::uint32_t previous = 0;
    for (const auto& record : builder.positions) {
        EXPECT_LE(record.position, ScannerPosition::LAST_POSITION);
        // Equal positions are allowed here, unlike in the test across texts, because records made
        // after the limit is reached share the same value.
        EXPECT_GE(record.position, previous);
        previous = record.position;
    }
    EXPECT_EQ(scannerPosition().position, ScannerPosition::LAST_POSITION);
    EXPECT_LT(builder.position.end, 0x7fffffffu);
    // The counter is module-level state and a fragment does not restart it. Without this reset,
    // later tests would begin at the limit.
    resetSourcePositions();
}

// A type exception is caught around the single builder call. The parse continues, so exprBinary
// still runs after both identifiers failed, and the result stays 0 because the syntax was correct.
TEST(EntryPoints, TypeExceptionsOfTheBuilderAreReportedAndTheParseGoesOn)
{
    RecordingBuilder builder;
    builder.failingSlots = {"exprId"};
    builder.logRanges = true;
    // Makes the text start at position 1, on which the expected ranges rely.
    resetSourcePositions();
    EXPECT_EQ(parseModelFragment("a + bb", &builder, true, FragmentKind::Expression, ""), 0);
    EXPECT_EQ(builder.errorLog(), "$Failed_exprId | $Failed_exprId");
    // Ranges exclude their end: "a" is 1-2, "bb" begins after four characters and is 5-7, and the
    // sum covers both, 1-7.
    EXPECT_EQ(builder.log(), "exprId(a)@1-2 exprId(bb)@5-7 exprBinary(PLUS)@1-7");
    // Each error lies at the range set before the failing call.
    EXPECT_EQ(builder.errors[1].start, 5u);
    EXPECT_EQ(builder.errors[1].end, 7u);
}

// A builder whose identifiers start another parse.
class ReentrantBuilder : public RecordingBuilder
{
public:
    // The inner parse has its own builder and is refused all the same, since the parser's state is
    // shared by the module. The logic_error is not treated as a type exception, so it leaves the
    // outer parse as well.
    void exprId(const char* name) override
    {
        RecordingBuilder inner;
        parseModelFragment(name, &inner, true, FragmentKind::Expression, "");
    }
};

TEST(EntryPoints, ABuilderCannotStartAnotherParse)
{
    ReentrantBuilder builder;
    EXPECT_THROW(parseModelFragment("x", &builder, true, FragmentKind::Expression, ""), std::logic_error);
    // The outer parse was cleaned up.
    Parsed parsed = parseFragment("y", FragmentKind::Expression);
    // Had the outer parse still been marked as running after the exception, this one would be
    // refused.
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.log(), "exprId(y)");
}

// A builder whose first position record fails, as a document's index does when positions go
// backwards.
class RejectingBuilder : public RecordingBuilder
{
public:
    // The record for the start of the text is the first one made, so this failure comes at the
    // very beginning of a parse, where the cleanup must already work.
    void addSourcePosition(std::uint32_t, std::uint32_t, std::uint32_t, const std::string&) override
    {
        throw std::logic_error("Positions must be monotonically increasing");
    }
};

TEST(EntryPoints, AFailingPositionRecordLeavesTheParserIdle)
{
    RejectingBuilder builder;
    EXPECT_THROW(parseModelFragment("x", &builder, true, FragmentKind::Expression, ""), std::logic_error);
    Parsed parsed = parseFragment("y", FragmentKind::Expression);
    EXPECT_EQ(parsed.result, 0);
}

// Null is refused for the text, the file and the builder alike. The last parse shows that a
// refused call does not leave the parser busy.
TEST(EntryPoints, MissingTextOrBuilderIsAnError)
{
    RecordingBuilder builder;
    EXPECT_THROW(parseModelFragment(nullptr, &builder, true, FragmentKind::Expression, ""), std::invalid_argument);
    EXPECT_THROW(parseQueryFile(nullptr, &builder), std::invalid_argument);
    EXPECT_THROW(parseQueryText("A[] p", nullptr, ""), std::invalid_argument);
    EXPECT_EQ(parseFragment("y", FragmentKind::Expression).result, 0);
}

}  // namespace
}  // namespace QORL::testing
