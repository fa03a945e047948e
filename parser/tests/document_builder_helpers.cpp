// Shared pieces of the statement and document builder tests (see document_builder_helpers.h).
#include "parser/tests/document_builder_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "parser/source_position.h"

namespace QORL::testing {

// Runs model texts through the real parser into one document and looks up the results by name.
// model and fragment share the document and builder, so later texts see earlier declarations and
// messages accumulate. The record lookups all go through global and cast the symbol's data to the
// requested type.
BuiltDocument::BuiltDocument(std::vector<std::filesystem::path> libraryPaths)
    : builder(std::make_unique<TestDocumentBuilder>(document, std::move(libraryPaths)))
{
    // Fragments do not restart the position space themselves, so without this a test using only
    // fragments would continue from the positions of an earlier one.
    resetSourcePositions();
}

int BuiltDocument::model(const std::string& text)
{
    return parseModelText(text.c_str(), builder.get(), true);
}

int BuiltDocument::fragment(const std::string& text, FragmentKind kind)
{
    return parseModelFragment(text.c_str(), builder.get(), true, kind, "");
}

std::vector<std::string> BuiltDocument::errors() const
{
    std::vector<std::string> texts;
    for (const QORL::error_t& error : document.errors) texts.push_back(error.message);
    return texts;
}

std::vector<std::string> BuiltDocument::warnings() const
{
    std::vector<std::string> texts;
    for (const QORL::error_t& warning : document.warnings) texts.push_back(warning.message);
    return texts;
}

symbol_t BuiltDocument::global(const std::string& name) const
{
    symbol_t symbol;
    if (!document.globals.frame.resolve(name, symbol)) {
        ADD_FAILURE() << "no global named " << name;
        // The function must return a symbol, so a fatal gtest assertion, which returns nothing,
        // cannot be used here; the exception ends the test instead.
        throw std::logic_error("no global named " + name);
    }
    return symbol;
}

variable_t& BuiltDocument::variable(const std::string& name) const
{
    // The cast is unchecked: the name must belong to a variable, as only a symbol without data is
    // detected.
    auto* record = static_cast<variable_t*>(global(name).getData());
    if (record == nullptr) throw std::logic_error(name + " has no record");
    return *record;
}

function_t& BuiltDocument::function(const std::string& name) const
{
    auto* record = static_cast<function_t*>(global(name).getData());
    if (record == nullptr) throw std::logic_error(name + " has no record");
    return *record;
}

template_t& BuiltDocument::templ(const std::string& name) const
{
    // A template's symbol designates the instance part of its record.
    auto* record = static_cast<instance_t*>(global(name).getData());
    if (record == nullptr || record->templ == nullptr) throw std::logic_error(name + " is no template");
    return *record->templ;
}

std::string text(const Statement& statement)
{
    return statement.toString("");
}

std::vector<std::string> bodyTexts(const function_t& function)
{
    std::vector<std::string> texts;
    // A function without a body gives the same empty list as one whose body has no statements.
    if (!function.body) return texts;
    for (const statement_ptr& statement : function.body->statements) texts.push_back(text(*statement));
    return texts;
}

}  // namespace QORL::testing
