// A model under test for the document walk: model text parsed by the real parser, checked by
// the type checker, and its errors and warnings rendered as "message @ text", the text being
// the part of the parsed source the entry points at ("message @ ?" for an unknown position).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modeldoc/declarations.h"
#include "modeldoc/document.h"
#include "modeldoc/error.h"
#include "modeldoc/expression.h"
#include "modeldoc/symbol.h"
#include "modeldoc/template.h"

namespace QORL::walktest {

class WalkModel
{
public:
    /// Loads the model text (new syntax) through loadModelText; loaded() is its result.
    static WalkModel load(const std::string& text);
    /// Parses the model text without checking it; check() runs the walk later.
    static WalkModel parse(const std::string& text);

    /// Parses one more expression against the global declarations, unchecked (for records the
    /// grammar has no syntax for, such as I/O declarations).
    expression_t expression(const std::string& text);
    /// Runs the type checker's walk over the document.
    void check(bool refinementWarnings = false);
    /// Registers a text parsed into the document last (by a parser entry the model does not
    /// drive itself), so that entries pointing into it can be rendered.
    void registerSource(const std::string& text);

    bool loaded() const { return loadResult; }
    std::vector<std::string> errors() const { return render(doc->errors); }
    std::vector<std::string> warnings() const { return render(doc->warnings); }
    /// The part of the parsed texts the range covers; "?" when it lies in none of them.
    std::string textAt(const position_t& range) const;

    /// The first template (P of withTemplate).
    template_t& templ() const { return doc->templates.front(); }
    /// The location of the first template with the name; fails the test when there is none.
    location_t& location(const std::string& name) const;
    /// The global symbol of the name; the empty symbol (and a failed test) when there is none.
    symbol_t global(const std::string& name) const;
    /// The global function of the name; fails the test when there is none.
    function_t& function(const std::string& name) const;
    /// Gives the global symbol a new type, also in the identifiers the parser typed with the
    /// old one in the first template's invariants and edges (for types the text syntax cannot
    /// declare, such as cost). Meant for a parsed document that is checked afterwards.
    void retypeGlobal(const std::string& name, const type_t& type);

    std::unique_ptr<Document> doc = std::make_unique<Document>();

private:
    struct source_t
    {
        std::uint32_t base;  // position of the text's first character
        std::string text;
    };
    std::vector<std::string> render(const std::vector<error_t>& entries) const;

    std::vector<source_t> sources;
    bool loadResult = false;
};

/// A model text: the global declarations, one template P with the given body, and a system
/// line running P.
std::string withTemplate(const std::string& globals, const std::string& body);

/// Rows of tables: the errors and warnings a model text gives, rendered as by WalkModel.
struct expected_t
{
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

}  // namespace QORL::walktest
