// Shared pieces of the statement and document builder tests: a document built from model texts
// through the real parse entry points by a DocumentBuilder, with lookups into the result.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/statement.h"
#include "parser/builder/document_builder.h"
#include "parser/parser.h"

namespace QORL::testing {

/// A DocumentBuilder whose state is open to the tests.
class TestDocumentBuilder : public DocumentBuilder
{
public:
    using DocumentBuilder::DocumentBuilder;
    using DocumentBuilder::blocks;
    using DocumentBuilder::currentEdge;
    using DocumentBuilder::currentFun;
    using DocumentBuilder::currentTemplate;
    using DocumentBuilder::fieldTypes;
    using DocumentBuilder::frames;
    using DocumentBuilder::params;
    using DocumentBuilder::typeFragments;
};

/// A new document and a builder over it. The document's position space starts anew.
class BuiltDocument
{
public:
    explicit BuiltDocument(std::vector<std::filesystem::path> libraryPaths = {});

    /// A whole model in the new syntax (the prelude first); the entry point's result.
    int model(const std::string& text);
    /// A piece of a model of the kind, parsed into the same document.
    int fragment(const std::string& text, FragmentKind kind = FragmentKind::Declarations);

    /// The messages of the document's errors, in order.
    std::vector<std::string> errors() const;
    std::vector<std::string> warnings() const;

    /// The symbol of the name in the global frame; a test failure when there is none.
    symbol_t global(const std::string& name) const;
    /// The record of a global variable, function or template; a test failure when there is none.
    variable_t& variable(const std::string& name) const;
    function_t& function(const std::string& name) const;
    template_t& templ(const std::string& name) const;

    Document document;
    std::unique_ptr<TestDocumentBuilder> builder;
};

/// Messages as the document reports them, in order.
using Texts = std::vector<std::string>;

/// The text of a statement at no indentation.
std::string text(const Statement& statement);

/// The statements of a function body, one text per statement.
std::vector<std::string> bodyTexts(const function_t& function);

}  // namespace QORL::testing
