// The model loading entry points: what each chains (parser, type checker, feature checker),
// and what they return.
#include "typecheck/model_loading.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser/builder/document_builder.h"
#include "parser/parser.h"
#include "typecheck/messages.h"

namespace QORL {
namespace {

/// An XML model of one template whose edge carries the given guard and update; the global
/// channel c is not broadcast (so the feature checker clears stochastic) and the invariant
/// x < 5 draws the type checker's "$Strict_invariant" warning.
std::string xmlModel(const std::string& update, const std::string& invariant = "x &lt; 5")
{
    // Both arguments are pasted in as raw XML, so a caller has to escape markup characters itself,
    // as the default invariant does with &lt;. The one edge is a loop from location id0 to itself.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nta>\n"
           "<declaration>chan c; clock x; int i; bool b;</declaration>\n"
           "<template><name>P</name>\n"
           "<location id=\"id0\"><name>A</name><label kind=\"invariant\">" +
           invariant +
           "</label></location>\n"
           "<init ref=\"id0\"/>\n"
           "<transition><source ref=\"id0\"/><target ref=\"id0\"/>"
           "<label kind=\"assignment\">" +
           update +
           "</label></transition>\n"
           "</template>\n<system>system P;</system>\n</nta>\n";
}

const std::vector<std::filesystem::path> noPaths;

std::size_t countTypechecking(const std::vector<error_t>& entries)
{
    // The context tells the type checker's entries from the parser's, so a count of 0 shows that
    // the type checker has added nothing to the list.
    std::size_t n = 0;
    for (const error_t& entry : entries) n += entry.context == msg::Typechecking_context ? 1 : 0;
    return n;
}

void expectAllMethods(const Document& doc)
{
    // For models from xmlModel this doubles as proof that the feature checker did not run, since
    // their channel c would have made it clear stochastic.
    EXPECT_TRUE(doc.supportedMethods.symbolic);
    EXPECT_TRUE(doc.supportedMethods.stochastic);
    EXPECT_TRUE(doc.supportedMethods.concrete);
}

TEST(LoadXmlModel, LeavesADocumentWithSyntaxErrorsUnchecked)
{
    Document doc;
    // The update breaks off after the equals sign. The XML loaders still return 0: the result says
    // that the model could be read, not that it is correct.
    EXPECT_EQ(loadXmlModelBuffer(xmlModel("i = ").c_str(), doc, true, noPaths), 0);
    ASSERT_FALSE(doc.errors.empty());
    // rfind with start 0 can match only at the front, so a result of 0 means the message begins
    // with this prefix.
    EXPECT_EQ(doc.errors.front().message.rfind("$syntax_error", 0), 0u) << doc.errors.front().message;
    // Neither the type checker (which would warn about x < 5) nor the feature checker ran.
    EXPECT_EQ(countTypechecking(doc.errors), 0u);
    EXPECT_EQ(countTypechecking(doc.warnings), 0u);
    expectAllMethods(doc);
}

TEST(LoadXmlModel, ChecksAWellFormedModelAndRecordsItsMethods)
{
    Document doc;
    EXPECT_EQ(loadXmlModelBuffer(xmlModel("i = 1").c_str(), doc, true, noPaths), 0);
    EXPECT_TRUE(doc.errors.empty());
    ASSERT_EQ(doc.warnings.size(), 1u);
    EXPECT_EQ(doc.warnings.front().message, "$Strict_invariant");
    EXPECT_TRUE(doc.hasStrictInvariants());
    EXPECT_TRUE(doc.supportedMethods.symbolic);
    // Cleared because of the non-broadcast channel c, which shows that the feature checker ran and
    // stored its result in the document.
    EXPECT_FALSE(doc.supportedMethods.stochastic);
    EXPECT_TRUE(doc.supportedMethods.concrete);
}

TEST(LoadXmlModel, RunsTheFeatureCheckerAfterTypeErrors)
{
    Document doc;
    // The syntax is fine, but b is a bool, so the one error comes from the type checker.
    EXPECT_EQ(loadXmlModelBuffer(xmlModel("b++").c_str(), doc, true, noPaths), 0);
    ASSERT_EQ(doc.errors.size(), 1u);
    EXPECT_EQ(doc.errors.front().message, "$Integer_expected");
    EXPECT_EQ(doc.errors.front().context, "(typechecking)");
    EXPECT_FALSE(doc.supportedMethods.stochastic);
}

TEST(LoadXmlModel, FileAndDescriptorLoadersKeepAllMethods)
{
    std::string text = xmlModel("i = 1");
    // mkstemp overwrites the six X characters with the name it chose, so this has to be a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/tolmar_load_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));

    Document fromFile;
    EXPECT_EQ(loadXmlModelFile(name, fromFile, true, noPaths), 0);
    EXPECT_TRUE(fromFile.errors.empty());
    EXPECT_EQ(fromFile.warnings.size(), 1u);  // checked all the same
    // The same model loses stochastic in the buffer loader; here it does not, although the warning
    // shows that types were checked.
    expectAllMethods(fromFile);

    // Writing has left the offset of fd at the end of the file, and the descriptor loader would
    // find nothing to read there. The loader above opened the file by name and so had an offset of
    // its own.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    Document fromFd;
    EXPECT_EQ(loadXmlModelFd(fd, fromFd, true, noPaths), 0);
    EXPECT_TRUE(fromFd.errors.empty());
    EXPECT_EQ(fromFd.warnings.size(), 1u);
    expectAllMethods(fromFd);

    close(fd);
    unlink(name);
}

TEST(LoadXmlModel, ReportsWhenNothingCouldBeRead)
{
    Document missing;
    EXPECT_EQ(loadXmlModelFile("/nonexistent/tolmar/model.xml", missing, true, noPaths), -1);
    EXPECT_TRUE(missing.warnings.empty());
    // The methods keep their initial values when nothing was read, so all three being true does
    // not mean that a model was checked.
    expectAllMethods(missing);
    Document badFd;
    // A negative number is never an open descriptor, so the read fails at once.
    EXPECT_EQ(loadXmlModelFd(-1, badFd, true, noPaths), -1);
}

TEST(LoadModelText, AnswersWhetherTheModelHasNoErrors)
{
    const std::string model =
        "int i; bool b;\nprocess P() { state a; init a; trans a -> a { assign %s; }; }\nsystem P;\n";
    // The placeholder is replaced by plain string search, not by printf; the 2 is the length of
    // %s.
    auto withUpdate = [&](const std::string& update) {
        std::string text = model;
        text.replace(text.find("%s"), 2, update);
        return text;
    };
    Document clean;
    // The text loaders answer true for a model without errors, unlike the XML loaders, where 0
    // stands for success and a model with errors gives 0 as well.
    EXPECT_TRUE(loadModelText(withUpdate("i = 1").c_str(), clean, true));
    expectAllMethods(clean);  // the text loaders have no feature checker

    Document typeError;
    EXPECT_FALSE(loadModelText(withUpdate("b++").c_str(), typeError, true));
    ASSERT_EQ(typeError.errors.size(), 1u);
    EXPECT_EQ(typeError.errors.front().message, "$Integer_expected");

    Document syntaxError;
    // Text that does not parse also gives false, and as in the XML loaders the type checker is
    // then left out.
    EXPECT_FALSE(loadModelText(withUpdate("i = = 1").c_str(), syntaxError, true));
    EXPECT_EQ(countTypechecking(syntaxError.errors), 0u);

    // The old syntax reads the same model text without the new syntax's prelude.
    Document oldSyntax;
    EXPECT_TRUE(loadModelText("int i; process P() { state a; init a; trans a -> a { assign i := 1; }; } system P;",
                              oldSyntax, false))
        << (oldSyntax.errors.empty() ? "" : oldSyntax.errors.front().message);
}

TEST(LoadModelText, ReadsAnOpenFile)
{
    std::string text = "int i;\nprocess P() { state a; init a; trans a -> a { assign i = 2; }; }\nsystem P;\n";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_GE(std::fputs(text.c_str(), file), 0);
    // The stream stands at its end after the write, and C requires a repositioning between writing
    // and reading the same stream.
    std::rewind(file);
    Document doc;
    EXPECT_TRUE(loadModelTextFile(file, doc, true)) << (doc.errors.empty() ? "" : doc.errors.front().message);
    std::fclose(file);
    // One template with its one edge shows that the file was parsed into the document and not
    // merely accepted.
    ASSERT_EQ(doc.templates.size(), 1u);
    EXPECT_EQ(doc.templates.front().edges.size(), 1u);

    std::FILE* bad = std::tmpfile();
    ASSERT_NE(bad, nullptr);
    std::fputs("int i; bool b; process P() { state a; init a; trans a -> a { assign b++; }; } system P;", bad);
    std::rewind(bad);
    Document withError;
    EXPECT_FALSE(loadModelTextFile(bad, withError, true));
    std::fclose(bad);
}

TEST(LoadExpressionText, ChecksAgainstTheGlobalDeclarations)
{
    Document doc;
    // The expressions below find i and x among the globals of this document, so it has to be
    // loaded first and without errors.
    ASSERT_TRUE(loadModelText("int i; clock x; process P() { state a; init a; } system P;", doc, true));
    expression_t sum = loadExpressionText("i + 1", doc, true);
    ASSERT_FALSE(sum.empty());
    EXPECT_EQ(sum.getKind(), PLUS);
    EXPECT_TRUE(sum.getType().is(INT));
    expression_t bound = loadExpressionText("x <= 5", doc, true);
    ASSERT_FALSE(bound.empty());
    // A clock compared with a constant is typed as an invariant, not as a bool.
    EXPECT_EQ(bound.getType().getKind(), INVARIANT);

    // A type error is reported to the document; the expression is returned all the same.
    expression_t wrong = loadExpressionText("x % 2", doc, true);
    ASSERT_FALSE(wrong.empty());
    ASSERT_EQ(doc.errors.size(), 1u);
    EXPECT_EQ(doc.errors.front().message, "$Type_error");

    // Once the document has errors, expressions are parsed but not checked.
    expression_t unchecked = loadExpressionText("i - 1", doc, true);
    ASSERT_FALSE(unchecked.empty());
    EXPECT_EQ(unchecked.getKind(), MINUS);
    EXPECT_FALSE(unchecked.getType().is(INT));
    EXPECT_EQ(doc.errors.size(), 1u);
}

TEST(LoadExpressionText, GivesTheEmptyExpressionForAnythingElse)
{
    for (const char* text : {"", ")", "int"}) {
        SCOPED_TRACE(text);
        // Each text gets a new document, since an error left by the one before would satisfy the
        // last assertion by itself and would also switch off checking.
        Document doc;
        ASSERT_TRUE(loadModelText("int i; process P() { state a; init a; } system P;", doc, true));
        expression_t e = loadExpressionText(text, doc, true);
        EXPECT_TRUE(e.empty());
        EXPECT_FALSE(doc.errors.empty());
    }
}

TEST(LoadExpressionText, ParsesIntoADocumentLoadedBeforeAnother)
{
    // A's positions run further than B's, so a later parse into A must start past A's own.
    Document a;
    ASSERT_TRUE(loadModelText("int i;\nint j;\nint k;\nprocess P() { state a; init a; }\nsystem P;\n", a, true));
    Document b;
    ASSERT_TRUE(loadModelText("int n; process Q() { state q; init q; } system Q;", b, true));

    expression_t sum = loadExpressionText("i\n+ j", a, true);
    ASSERT_FALSE(sum.empty());
    EXPECT_EQ(sum.getKind(), PLUS);
    EXPECT_TRUE(a.errors.empty());
    // A declaration parsed between the two expressions takes up positions too, so the expression
    // after it has to start beyond both earlier texts.
    DocumentBuilder builder(a, {});
    EXPECT_EQ(parseModelFragment("int later;\n", &builder, true, FragmentKind::Declarations, ""), 0);

    // Errors of the later texts are found at their own lines.
    expression_t wrong = loadExpressionText("\ni + nosuch", a, true);
    ASSERT_EQ(a.errors.size(), 1u);
    EXPECT_EQ(a.errors.front().start.line, 2u);
    // The expression's own position leads back to the same line through the document's lookup,
    // which works only if its positions do not overlap those of the earlier texts.
    EXPECT_EQ(a.findPosition(wrong.getPosition().start).line, 2u);
}

}  // namespace
}  // namespace QORL
