// Expression trees of a parsed model: the shared handle `expression_t` and its node.
//
// A handle is one counted pointer; copying it shares the node, the default handle is the empty
// expression (an absent guard, a return without value). Handles compare by node identity.
// Nodes are shared freely between parents, statements and records, so a type set through one
// handle is seen by all. Trees may be very deep (a sum of 100,000 terms): every walk over a
// whole tree, destruction included, runs on an explicit stack, never on the call stack.
//
// The handles of expressions, types, symbols and frames refer to each other's nodes, so each
// of their headers defines its handle class first, then includes the others, then defines its
// node. Inline functions here touch only this header's node.
#pragma once

#include <cassert>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modeldoc/internal/node_array.h"
#include "modeldoc/internal/node_ref.h"
#include "modeldoc/kind.h"
#include "modeldoc/position.h"

namespace QORL {

class symbol_t;
class type_t;
class frame_t;

namespace internal {
struct expression_access;
}

class expression_t
{
public:
    struct expression_data;

    expression_t() noexcept = default;

    // ---- Accessors (all but `empty` need a non-empty handle) ----
    bool empty() const noexcept { return !data; }
    kind_t getKind() const noexcept;
    const position_t& getPosition() const noexcept;
    type_t getType() const;
    void setType(type_t type) const;  // changes the shared node, seen through every handle
    /// The stored integer when the node's type is INT or STRING; otherwise 1 or 0 for a
    /// non-zero or zero integer.
    std::int32_t getValue() const;
    std::int32_t getFieldIndex() const noexcept;
    std::int32_t getIndex() const noexcept;
    std::int32_t getSync() const noexcept;
    double getDoubleValue() const noexcept;
    /// Sub-expression i by reference; the index is checked by assert only (debug builds).
    expression_t& operator[](std::uint32_t i) const noexcept;
    expression_t& at(std::uint32_t i) const noexcept { return (*this)[i]; }
    expression_t& sub(std::uint32_t i) const noexcept { return (*this)[i]; }
    expression_t get(std::uint32_t i) const noexcept { return (*this)[i]; }
    /// Number of sub-expressions by kind (the stored count for the n-ary kinds), 0 when empty.
    std::uint32_t getSize() const noexcept;
    symbol_t getSymbol() const;

    /// Identity: the same node, or both empty.
    friend bool operator==(const expression_t& a, const expression_t& b) noexcept { return a.data == b.data; }
    friend bool operator!=(const expression_t& a, const expression_t& b) noexcept { return a.data != b.data; }
    friend bool operator<(const expression_t& a, const expression_t& b) noexcept { return a.data < b.data; }

    // ---- Text (expression_text.cpp) ----
    /// Printing precedence of the node's kind; std::logic_error for kinds without one.
    int getPrecedence() const;
    static int precedenceOf(kind_t kind);
    /// Model text; empty for the empty expression. oldSyntax writes ASSIGN as " := ".
    std::string toString(bool oldSyntax = false) const;
    /// The text in the new syntax that parses back to the same expression: as toString, but
    /// doubles with every digit they need, quantifier variables with declared types, string
    /// constants as literals from `strings` (the document's string table; when null, the table
    /// of the declaration printer running on this thread, if any, else "string#N") and queries
    /// as the query grammar writes them.
    std::string toSourceString(const std::vector<std::string>* strings = nullptr) const;

    // ---- Factories ----
    static expression_t create(kind_t kind, position_t position);
    static expression_t createNary(kind_t kind, std::vector<expression_t> sub, position_t position);
    static expression_t createNary(kind_t kind, std::vector<expression_t> sub, position_t position, type_t type);
    static expression_t createUnary(kind_t kind, expression_t a, position_t position, type_t type);
    static expression_t createBinary(kind_t kind, expression_t a, expression_t b, position_t position, type_t type);
    static expression_t createTernary(kind_t kind, expression_t a, expression_t b, expression_t c, position_t position,
                                      type_t type);
    static expression_t createDot(expression_t a, std::int32_t fieldIndex, position_t position, type_t type);
    static expression_t createSync(expression_t channel, std::int32_t direction, position_t position);
    static expression_t createConstant(std::int32_t value, position_t position);
    static expression_t createRefIndex(std::int32_t value, position_t position);
    static expression_t createDouble(double value, position_t position);
    static expression_t createIdentifier(symbol_t symbol, position_t position);
    static expression_t createExit(position_t position);
    static expression_t createDeadlock(position_t position);

    // ---- Predicates (false for the empty expression unless stated) ----
    bool isDynamic() const noexcept;
    bool hasDynamicSub() const;
    bool usesFP() const;
    bool usesClock() const;
    bool usesHybrid() const;
    bool containsDeadlock() const;
    /// True for the empty expression, or an integral CONSTANT whose value is 1.
    bool isTrue() const;
    /// The symbol the expression designates (through assignments, subscripts, members, calls,
    /// the then-branch of a conditional, ...); empty when none.
    symbol_t findSymbol() const;
    /// Structural equality: kinds, value slots, symbols (by identity) and sub-expressions.
    bool equal(const expression_t& other) const;

    // ---- Copies and substitution (expression_copy.cpp) ----
    /// New node sharing this node's sub-expressions, type and symbol.
    expression_t clone() const;
    /// Every IDENTIFIER of the symbol replaced by the replacement; inner nodes are new,
    /// untouched leaves are shared.
    expression_t subst(const symbol_t& symbol, const expression_t& replacement) const;
    expression_t cloneDeep() const;
    expression_t cloneDeepReplacing(const symbol_t& from, const symbol_t& to) const;
    /// Deep copy whose symbols are looked up again by name in frame, then in fallback (unless
    /// it is the empty frame); a name found in neither gives the empty symbol.
    expression_t cloneDeepResolving(const frame_t& frame, const frame_t& fallback) const;
    /// Deep copy in which every symbol that is a key of the map designates its value; all
    /// other symbols (globals, quantified variables) are kept.
    expression_t cloneDeepMapping(const std::map<symbol_t, symbol_t>& replacements) const;

    // ---- Symbol sets (expression_symbols.cpp); each adds to the caller's set ----
    void collectLvalueSymbols(std::set<symbol_t>& symbols) const;
    void collectWrittenSymbols(std::set<symbol_t>& symbols) const;
    bool changesAnyVariable() const;
    /// With randomMarker set, a random function at the top adds the empty symbol.
    void collectReadSymbols(std::set<symbol_t>& symbols, bool randomMarker) const;

private:
    friend struct internal::expression_access;
    explicit expression_t(internal::node_ref<expression_data> node) noexcept : data(std::move(node)) {}
    static expression_t make(kind_t kind, position_t position);

    internal::node_ref<expression_data> data;
};

}  // namespace QORL

#include "modeldoc/symbol.h"
#include "modeldoc/type.h"

namespace QORL {

/// One node. The value slot holds either a 32-bit integer in its low half (the high half zero)
/// or a double over all 64 bits; which one follows from the kind and the type.
struct expression_t::expression_data : internal::ref_counted
{
    position_t position;
    kind_t kind;
    std::uint64_t slot = 0;
    symbol_t symbol;
    type_t type;
    internal::node_array<expression_t> sub;

    expression_data(kind_t k, position_t p) noexcept : position(p), kind(k) {}
    expression_data(const expression_data&) = delete;
    expression_data& operator=(const expression_data&) = delete;
    /// Releases uniquely owned descendants iteratively, so deep trees do not recurse.
    ~expression_data();

    std::int32_t value() const noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot)); }
    void setValue(std::int32_t v) noexcept { slot = static_cast<std::uint32_t>(v); }
    double doubleValue() const noexcept;
    void setDoubleValue(double d) noexcept;
};

inline kind_t expression_t::getKind() const noexcept
{
    assert(data);
    return data->kind;
}

inline const position_t& expression_t::getPosition() const noexcept
{
    assert(data);
    return data->position;
}

inline std::int32_t expression_t::getFieldIndex() const noexcept
{
    assert(data);
    return data->value();
}

inline std::int32_t expression_t::getIndex() const noexcept
{
    return getFieldIndex();
}

inline std::int32_t expression_t::getSync() const noexcept
{
    return getFieldIndex();
}

inline expression_t& expression_t::operator[](std::uint32_t i) const noexcept
{
    assert(data && i < data->sub.size());
    return data->sub[i];
}

inline std::uint32_t expression_t::getSize() const noexcept
{
    if (!data) return 0;
    int n = fixedOperandCount(data->kind);
    return n == VARIABLE_OPERANDS ? static_cast<std::uint32_t>(data->value()) : static_cast<std::uint32_t>(n);
}

}  // namespace QORL
