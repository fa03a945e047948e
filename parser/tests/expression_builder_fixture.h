// Shared pieces of the ExpressionBuilder tests: a builder that also takes the events a query or
// declaration text ends with, a document with declarations made directly through the model
// document's adders, and a structural printer of built trees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/document.h"
#include "modeldoc/type.h"
#include "parser/builder/expression_builder.h"
#include "parser/parser.h"

namespace QORL::testing {

/// Prints a type structurally: KIND(child, ...), a label as LABEL<name>(child), the bounds of
/// a range as expression texts: RANGE(INT, 0, 5).
std::string typeTree(const type_t& type);

/// An ExpressionBuilder that also answers the few events that close a declaration or a query,
/// so texts of those kinds can be built with it; its stacks are open to the tests.
class TestExpressionBuilder : public ExpressionBuilder
{
public:
    explicit TestExpressionBuilder(Document& document) : ExpressionBuilder(document) {}

    /// "name:type" for each declared variable, the type as typeTree prints it.
    std::vector<std::string> declared;
    /// The property nodes taken from the stack, in order.
    std::vector<expression_t> properties;

    void declVar(const char* name, bool hasInitialiser) override
    {
        if (hasInitialiser) fragments.pop();
        declared.push_back(std::string(name) + ":" + typeTree(typeFragments.back()));
        typeFragments.pop_back();
    }
    void property() override
    {
        properties.push_back(fragments.get(0));
        fragments.pop();
    }
    void scenario(const char*) override {}
    void subjection(const char*) override {}

    using ExpressionBuilder::currentTemplate;
    using ExpressionBuilder::dynamicFrames;
    using ExpressionBuilder::frames;
    using ExpressionBuilder::scalarCount;
    using ExpressionBuilder::typeFragments;
};

/// Prints a tree structurally: identifiers by name, integer constants by value, doubles in
/// shortest form, other nodes as KIND(operand, ...); an empty expression as "<empty>".
std::string tree(const expression_t& e);

/// The messages of the document's errors joined by " | ".
std::string errorTexts(const Document& document);

/// A document with a few declarations made through the model document's adders.
class ExpressionBuilderTest : public ::testing::Test
{
protected:
    Document document;

    /// A global variable of the type; no initialiser unless given.
    symbol_t declare(const std::string& name, type_t type, expression_t init = expression_t());
    /// A global int variable with range [-32768, 32767].
    symbol_t declareInt(const std::string& name);
    /// A global function with int parameters and an int result.
    symbol_t declareFunction(const std::string& name, std::uint32_t parameters);
    /// A type name of the global frame.
    void declareTypedef(const std::string& name, type_t type);

    /// Parses one expression with a new builder into `builder`; returns the entry point's result.
    int parse(const std::string& text, FragmentKind kind = FragmentKind::Expression);
    /// Parses query text with a new builder into `builder`.
    int parseQueries(const std::string& text);
    /// The tree of the only expression the last parse left on the stack ("" when it left none,
    /// "<n entries>" when it left several).
    std::string built();

    /// An expression's text, the tree it builds and the messages of the errors it reports
    /// (joined by " | ", "" for none).
    struct BuiltCase
    {
        const char* text;
        const char* tree;
        const char* errors;
    };
    /// The text parses (result 0) into its tree, reporting exactly its errors.
    void expectBuilt(const BuiltCase& c);

    std::unique_ptr<TestExpressionBuilder> builder;
};

}  // namespace QORL::testing
