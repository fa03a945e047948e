// The model under test of the walk tests: parsing, checking and rendering of entries.
#include "typecheck/tests/walk_fixture.h"

#include <gtest/gtest.h>

#include <vector>

#include "parser/builder/document_builder.h"
#include "parser/builder/expression_builder.h"
#include "parser/parser.h"
#include "typecheck/model_loading.h"
#include "typecheck/type_checker.h"

namespace QORL::walktest {

WalkModel WalkModel::load(const std::string& text)
{
    WalkModel model;
    model.loadResult = loadModelText(text.c_str(), *model.doc, true);
    // This has to follow the parse, because registerSource looks for the line records which that
    // parse has just added.
    model.registerSource(text);
    return model;
}

WalkModel WalkModel::parse(const std::string& text)
{
    WalkModel model;
    {
        DocumentBuilder builder(*model.doc, {});
        parseModelText(text.c_str(), &builder, true);
    }
    model.registerSource(text);
    // Reflects parsing alone: a later check() can add entries to the document but leaves this
    // value as it is.
    model.loadResult = !model.doc->hasErrors();
    return model;
}

expression_t WalkModel::expression(const std::string& text)
{
    ExpressionBuilder builder(*doc);
    parseModelFragment(text.c_str(), &builder, true, FragmentKind::Expression, std::string());
    registerSource(text);
    return builder.exprStack().empty() ? expression_t() : builder.exprStack().get(0);
}

void WalkModel::check(bool refinementWarnings)
{
    TypeChecker checker(*doc, refinementWarnings);
    doc->accept(checker);
}

void WalkModel::registerSource(const std::string& text)
{
    // Each parse starts its text at a fresh position with a line record (offset 0, line 1);
    // the text parsed last owns the last such record. The index is searched from its end.
    std::uint32_t base = 0;
    std::uint32_t probe = position_t::UNKNOWN_POSITION - 1;
    while (!doc->positions.empty()) {
        const position_index_t::line_t& record = doc->positions.find(probe);
        if ((record.line == 1 && record.offset == 0) || record.position == 0) {
            base = record.position;
            break;
        }
        probe = record.position - 1;
    }
    sources.push_back({base, text});
}

std::string WalkModel::textAt(const position_t& range) const
{
    if (range.isUnknown()) return "?";
    const source_t* best = nullptr;
    // The source with the greatest base not beyond the range's start wins. With bases 0 and 120,
    // the range 125 to 126 belongs to the second text and yields the one character at offset 5.
    for (const source_t& source : sources)
        if (source.base <= range.start && (best == nullptr || source.base > best->base)) best = &source;
    // A range that runs backwards or past the end of the text gives ? instead of reaching substr.
    if (best == nullptr || range.end < range.start || range.end - best->base > best->text.size()) return "?";
    return best->text.substr(range.start - best->base, range.end - range.start);
}

std::vector<std::string> WalkModel::render(const std::vector<error_t>& entries) const
{
    std::vector<std::string> lines;
    for (const error_t& entry : entries) lines.push_back(entry.message + " @ " + textAt(entry.position));
    return lines;
}

location_t& WalkModel::location(const std::string& name) const
{
    for (location_t& location : templ().locations)
        if (location.uid.getName() == name) return location;
    // The failure is recorded but the function carries on and still returns a reference, which
    // needs a template with at least one location.
    ADD_FAILURE() << "no location " << name;
    return templ().locations.front();
}

symbol_t WalkModel::global(const std::string& name) const
{
    symbol_t symbol;
    if (!doc->globals.frame.resolve(name, symbol)) ADD_FAILURE() << "no global " << name;
    return symbol;
}

function_t& WalkModel::function(const std::string& name) const
{
    for (function_t& function : doc->globals.functions)
        if (function.uid.getName() == name) return function;
    ADD_FAILURE() << "no function " << name;
    return doc->globals.functions.front();
}

void WalkModel::retypeGlobal(const std::string& name, const type_t& type)
{
    symbol_t symbol = global(name);
    if (symbol.empty()) return;
    symbol.setType(type);
    // Parsed expressions hold their own type, so changing the symbol is not enough. The walk
    // updates its uses in the invariants and edge labels of templ(); uses elsewhere, such as in
    // functions, are not visited.
    std::vector<expression_t> stack;
    for (const location_t& location : templ().locations) stack.push_back(location.invariant);
    for (const edge_t& edge : templ().edges)
        for (const expression_t& label : {edge.guard, edge.sync, edge.assign, edge.prob}) stack.push_back(label);
    while (!stack.empty()) {
        expression_t e = std::move(stack.back());
        stack.pop_back();
        if (e.empty()) continue;
        // Compares symbols, not names, so a local of the same name is left alone.
        if (e.getKind() == IDENTIFIER && e.getSymbol() == symbol) e.setType(type);
        for (std::uint32_t i = 0; i < e.getSize(); ++i) stack.push_back(e[i]);
    }
}

std::string withTemplate(const std::string& globals, const std::string& body)
{
    return globals + "\nprocess P() {\n" + body + "\n}\nsystem P;\n";
}

}  // namespace QORL::walktest
