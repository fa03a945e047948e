// The model loading entry points: a builder and a parser entry, then the type checker's walk
// (and, for XML buffers, the feature checker) when parsing left no error.
#include "typecheck/model_loading.h"

#include <string>
#include <utility>

#include "parser/builder/document_builder.h"
#include "parser/builder/expression_builder.h"
#include "parser/parser.h"
#include "parser/xml/reader.h"
#include "typecheck/feature_checker.h"
#include "typecheck/type_checker.h"

namespace QORL {

namespace {

/// The type checker's walk of a parsed document.
void typeCheck(Document& doc)
{
    TypeChecker checker(doc, false);
    doc.accept(checker);
}

/// Reads an XML model with the given reader entry and checks it when it was read without
/// errors; withFeatures also records the supported analysis methods.
template <class Read>
int loadXml(Read read, Document& doc, bool newSyntax, const std::vector<std::filesystem::path>& libraryPaths,
            bool withFeatures)
{
    DocumentBuilder builder(doc, libraryPaths);
    int result = read(&builder, newSyntax);
    if (result == 0 && !doc.hasErrors()) {
        typeCheck(doc);
        if (withFeatures) {
            FeatureChecker features(doc);
            doc.setSupportedMethods(features.symbolic, features.stochastic, features.concrete);
        }
    }
    return result;
}

}  // namespace

bool loadModelTextFile(std::FILE* file, Document& doc, bool newSyntax)
{
    DocumentBuilder builder(doc, {});
    parseModelTextFile(file, &builder, newSyntax);  // syntax errors are in the document
    if (!doc.hasErrors()) typeCheck(doc);
    return !doc.hasErrors();
}

bool loadModelText(const char* text, Document& doc, bool newSyntax)
{
    DocumentBuilder builder(doc, {});
    parseModelText(text, &builder, newSyntax);
    if (!doc.hasErrors()) typeCheck(doc);
    return !doc.hasErrors();
}

int loadXmlModelBuffer(const char* buffer, Document& doc, bool newSyntax,
                       const std::vector<std::filesystem::path>& libraryPaths)
{
    return loadXml([buffer](ParserBuilder* b, bool syntax) { return readXmlModelBuffer(buffer, b, syntax); }, doc,
                   newSyntax, libraryPaths, true);
}

int loadXmlModelFile(const char* filename, Document& doc, bool newSyntax,
                     const std::vector<std::filesystem::path>& libraryPaths)
{
    return loadXml([filename](ParserBuilder* b, bool syntax) { return readXmlModelFile(filename, b, syntax); }, doc,
                   newSyntax, libraryPaths, false);
}

int loadXmlModelFd(int fd, Document& doc, bool newSyntax, const std::vector<std::filesystem::path>& libraryPaths)
{
    return loadXml([fd](ParserBuilder* b, bool syntax) { return readXmlModelFd(fd, b, syntax); }, doc, newSyntax,
                   libraryPaths, false);
}

expression_t loadExpressionText(const char* text, Document& doc, bool newSyntax)
{
    ExpressionBuilder builder(doc);
    parseModelFragment(text, &builder, newSyntax, FragmentKind::Expression, std::string());
    // A text that is no expression may leave nothing on the stack.
    expression_t result = builder.exprStack().empty() ? expression_t() : builder.exprStack().get(0);
    if (!doc.hasErrors()) {
        TypeChecker checker(doc, false);
        checker.checkExpression(result);
    }
    return result;
}

}  // namespace QORL
