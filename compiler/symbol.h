// Symbol: one node of the compiler's symbol tree, which resolves every name of model code to
// its declaration and places the declaration in the variable layout (one cell per variable,
// the static variables first, then the dynamic ones).
//
// The root is the global scope; globals, functions and processes hang below it, a process
// holds its parameters and locals, a function its "return value", parameters and every local
// of its body, a record its fields, an array the layout of one element, a reference the layout
// of what it refers to. Lookups go by parser symbol, never by name, nearest scope first. A
// node's `offset` is relative to its parent; the absolute offset is the sum up to the root.
//
// Children are kept in a vector (not a sibling chain), so releasing a scope with a long list
// of declarations never recurses along the list. A scope with many children keeps a hash
// index of their parser symbols, so that a template with tens of thousands of locations does
// not make every name lookup below it scan them all; the index keeps the first child of each
// symbol, as the scan in list order finds it.
#pragma once

#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/position.h"
#include "modeldoc/statement_visitor.h"
#include "modeldoc/symbol.h"
#include "modeldoc/type.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace QORL {
struct instance_t;
struct template_t;
}  // namespace QORL

class Symbol : public QORL::AbstractStatementVisitor, public std::enable_shared_from_this<Symbol>
{
public:
    std::string name;
    // As declared, with prefixes such as const or meta, ranges and references.
    QORL::type_t type;
    // The initialiser of a variable, or the argument bound to a parameter; may be empty.
    QORL::expression_t expression;
    // `expression` belongs to this node (a value-holding declaration with a record, or a
    // bound parameter).
    bool hasExpression = false;
    // `expression` is the argument bound to a parameter.
    bool isBound = false;
    // One cell holding the absolute offset of the referenced storage (described by the child).
    bool isReference = false;
    int32_t arrayLower = 0;
    int32_t arrayUpper = 0;
    // For a function: global index of its return-address variable.
    int32_t returnIndex = 0;
    // Cells the declaration occupies.
    int32_t size = 0;
    // Position in the parser frame, or of a field in its record type; -1 when neither.
    int32_t index = -1;
    // Written only through setSymbol: the parent's index keys on it.
    QORL::symbol_t symbol;
    // Relative to the parent's absolute offset.
    int32_t offset = 0;
    // The document record of the declaration (variable_t, function_t, instance_t, ...); not owned.
    void* data = nullptr;
    std::vector<std::shared_ptr<Symbol>> children;
    // Null at the root and at standalone nodes.
    Symbol* parent = nullptr;

    // Nodes exist only as shared objects, so that any of them can become a scope.
    static std::shared_ptr<Symbol> create(std::string name = {}, QORL::type_t type = {});

    Symbol(const Symbol&) = delete;
    Symbol& operator=(const Symbol&) = delete;
    ~Symbol() override = default;

    // Appends a new child and returns it (owned by this node).
    Symbol* addChild(std::string name, QORL::type_t type);
    // Adds the subtree of one declaration under this node; null for void and for kinds that
    // are not laid out (type definitions, templates, ...). record is the declaring document
    // record or null.
    Symbol* addSymbol(const std::string& name, const QORL::type_t& type, void* record, QORL::position_t position);
    // addSymbol for every symbol of the frame, setting each node's index and parser symbol.
    void addFrame(const QORL::frame_t& frame, QORL::position_t position);
    // Adds the scope of a dynamic template (empty name) with its parameters and locals.
    Symbol* addDynamicTemplate(QORL::template_t& templ);

    // The nearest declaration of the parser symbol: the children of this node, then of each
    // ancestor in turn; null when none.
    Symbol* find(const QORL::symbol_t& parserSymbol) const;
    // The first direct child with the parser symbol, or null.
    Symbol* findChild(const QORL::symbol_t& parserSymbol) const;
    // Sets `symbol`; drops the parent's index when it may hold the old one.
    void setSymbol(QORL::symbol_t parserSymbol);
    // The first direct child with the index, or null.
    Symbol* findByIndex(int32_t i) const;

    // The position of the initialiser, or of the type when there is none.
    QORL::position_t getPosition() const { return expression.empty() ? type.getPosition() : expression.getPosition(); }

    int32_t getAbsoluteOffset() const noexcept;
    // Sets `offset` so that the absolute offset becomes a.
    void setAbsoluteOffset(int32_t a) noexcept;

    // This node and its subtree, one line each, children indented by four more blanks.
    void dump(const std::string& indentation) const;
    void dump(std::ostream& os, const std::string& indentation) const;

    // Function bodies: every block adds its frame, every iteration statement its loop
    // variable, before their statements are visited.
    int32_t visitBlockStatement(QORL::BlockStatement* statement) override;
    int32_t visitIterationStatement(QORL::IterationStatement* statement) override;

private:
    // Scopes with fewer children are scanned: an index would cost more than it saves.
    static constexpr size_t indexThreshold = 16;
    // The first child of each parser symbol among children[0, indexedChildren); made by
    // findChild on the first search of a large scope and extended by it as children are added.
    mutable std::unordered_map<QORL::symbol_t, Symbol*> childIndex;
    mutable size_t indexedChildren = 0;

    Symbol(std::string name, QORL::type_t type);
    // The first child with the parser symbol by a scan in list order.
    Symbol* scanChildren(const QORL::symbol_t& parserSymbol) const;
    // The parameters (bound to the instance's arguments) and locals of a process scope.
    void addProcessScope(QORL::instance_t& instance);
};

// Whether a declaration of the type holds values (and so owns its initialiser).
bool typeHoldsValues(const QORL::type_t& type);
// The type with every reference removed, prefixes rebuilt around what they wrapped.
QORL::type_t stripReferences(const QORL::type_t& type);
