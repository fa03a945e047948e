// Types of a parsed model: the shared handle `type_t` over immutable type nodes.
//
// Qualifiers (CONSTANT, URGENT, COMMITTED, BROADCAST, HYBRID, META) are nodes with one child,
// the qualified type; a bounded integer is a RANGE over its base; a reference a REF; a named
// type a LABEL. The queries look through these wrappers, each by its own rule, so a constant
// bounded integer is an INT, has a range and is constant. A node never changes once built; a
// changed type is a new node. The null handle answers as a childless UNKNOWN node to the
// few operations that accept it (getKind, isUnknown, isPrefix, is and the kind families,
// strip, stripArray, the two texts).
//
// A childless node of a wrapper kind (LIST, PROCESSVAR, DYNAMIC_CONSTRAINT_SUM) counts as its
// own base type: the look-through walks stop at it instead of reading a missing child.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/internal/node_ref.h"
#include "modeldoc/kind.h"
#include "modeldoc/position.h"

namespace QORL {

class expression_t;
class symbol_t;
class frame_t;

class type_t
{
public:
    struct type_data;
    struct child_t;
    struct child_list;

    /// The null type.
    type_t() noexcept = default;

    // ---- Constructors ----
    /// A node with n unlabelled null children and no expression.
    static type_t create(kind_t kind, position_t position = {}, std::uint32_t n = 0);
    static type_t createPrimitive(kind_t kind, position_t position = {});
    /// This type wrapped in a node of the kind (a qualifier or REF).
    type_t createPrefix(kind_t kind, position_t position = {}) const;
    /// This type named: a LABEL node whose only child is this type labelled name.
    type_t createLabel(const std::string& name, position_t position = {}) const;
    /// This node again at another place: same kind, children and expression (shared).
    type_t placedAt(position_t position) const;
    static type_t createTypeDef(const std::string& name, const type_t& type, position_t position = {});
    /// RANGE over base; children 1 and 2 are UNKNOWN carriers of the bound expressions.
    static type_t createRange(const type_t& base, const expression_t& lower, const expression_t& upper,
                              position_t position = {});
    static type_t createArray(const type_t& element, const type_t& size, position_t position = {});
    static type_t createRecord(const std::vector<type_t>& types, const std::vector<std::string>& labels,
                               position_t position = {});
    static type_t createFunction(const type_t& result, const std::vector<type_t>& parameters,
                                 const std::vector<std::string>& labels, position_t position = {});
    static type_t createExternalFunction(const type_t& result, const std::vector<type_t>& parameters,
                                         const std::vector<std::string>& labels, position_t position = {});
    /// One child per symbol of the frame, labelled with its name, holding its current type.
    static type_t createInstance(const frame_t& frame, position_t position = {});
    static type_t createLscInstance(const frame_t& frame, position_t position = {});
    static type_t createProcess(const frame_t& frame, position_t position = {});
    /// PROCESS_SET with the labels and (shared) child types of the given type.
    static type_t createProcessSet(const type_t& type, position_t position = {});

    // ---- Copies (type_copy.cpp) ----
    /// Deep copy in which a LABEL whose name is `from` is named `to`.
    type_t rename(const std::string& from, const std::string& to) const;
    /// Deep copy in which every carried expression has the symbol replaced by the expression.
    type_t subst(const symbol_t& symbol, const expression_t& expression) const;

    // ---- Accessors of this node ----
    bool empty() const noexcept { return !data; }
    kind_t getKind() const noexcept;
    bool isUnknown() const noexcept { return getKind() == UNKNOWN; }
    const position_t& getPosition() const noexcept;
    expression_t getExpression() const;
    std::uint32_t getSize() const noexcept;
    type_t get(std::uint32_t i) const noexcept;
    type_t operator[](std::uint32_t i) const noexcept { return get(i); }
    const std::string& getLabel(std::uint32_t i) const noexcept;

    // ---- Queries that look through wrappers (type_queries.cpp) ----
    bool isPrefix() const noexcept;
    static bool isPrefixKind(kind_t kind) noexcept;
    /// This type, or the type it wraps through prefixes, RANGE, REF and LABEL, is of the kind.
    bool is(kind_t kind) const noexcept;
    bool isIntegral() const noexcept;
    bool isInvariant() const noexcept;
    bool isGuard() const noexcept;
    bool isConstraint() const noexcept;
    bool isFormula() const noexcept;
    bool isNumeric() const noexcept;
    bool isConstant() const noexcept;
    bool isNonConstant() const noexcept;
    /// Without prefixes, RANGE, REF and LABEL wrappers.
    type_t strip() const;
    /// The innermost element type of (nested) arrays, stripped.
    type_t stripArray() const;
    /// The element type (child 0) wrapped again in the qualifiers passed on the way.
    type_t getSub() const;
    /// Child i wrapped again in the qualifiers passed on the way.
    type_t getSubField(std::uint32_t i) const;
    /// The size type (child 1) of an array; the null type when the shape has none.
    type_t getArraySize() const;
    std::uint32_t getRecordSize() const;
    /// The label of field i; "location" for 0x7fffffff (a process's location pseudo-field).
    std::string getRecordLabel(std::uint32_t i) const;
    /// Index of the first field labelled so, or -1.
    std::int32_t findIndexOf(const std::string& label) const;
    /// The (lower, upper) bound expressions of the first RANGE down the child-0 chain; two
    /// empty expressions when there is none.
    std::pair<expression_t, expression_t> getRange() const;

    // ---- Text (type_text.cpp) ----
    /// Structural text, e.g. "(const (int))".
    std::string toString() const;
    /// Declaration text close to the modelling language, e.g. "const int[0,5]".
    std::string toDeclarationString() const;

    friend bool operator==(const type_t& a, const type_t& b) noexcept { return a.data == b.data; }
    friend bool operator!=(const type_t& a, const type_t& b) noexcept { return a.data != b.data; }
    friend bool operator<(const type_t& a, const type_t& b) noexcept { return a.data < b.data; }

private:
    explicit type_t(internal::node_ref<type_data> node) noexcept : data(std::move(node)) {}
    /// is(k) for one of the kinds k whose entry in family (indexed by kind) is true, in one walk.
    bool isOneOf(const bool* family) const noexcept;
    static type_t make(kind_t kind, position_t position, std::vector<child_t> children);
    static type_t make(kind_t kind, position_t position, internal::node_ref<child_list> children);

    internal::node_ref<type_data> data;
};

}  // namespace QORL

#include "modeldoc/expression.h"

namespace QORL {

struct type_t::child_t
{
    internal::text_ref label;  // field, parameter or type name; empty when unnamed
    type_t child;
};

/// The children of a node, kept in the one block with their count. Shared between a type and
/// its copies placed elsewhere: nothing changes a built list.
struct type_t::child_list : internal::ref_counted
{
    /// A list holding the children (moved in); every childless node shares one empty list.
    static internal::node_ref<child_list> make(std::vector<child_t> children);

    std::uint32_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const child_t* begin() const noexcept { return items(); }
    const child_t* end() const noexcept { return items() + count; }
    const child_t& operator[](std::size_t i) const noexcept { return items()[i]; }

    ~child_list();
    static void operator delete(void* block) noexcept;

private:
    child_list() noexcept = default;
    const child_t* items() const noexcept
    {
        return std::launder(reinterpret_cast<const child_t*>(reinterpret_cast<const char*>(this) + sizeof(child_list)));
    }

    std::uint32_t count = 0;
};

struct type_t::type_data : internal::ref_counted
{
    kind_t kind;
    position_t position;
    expression_t expr;  // only the bound carriers of a RANGE have one
    internal::node_ref<child_list> children;
};

inline kind_t type_t::getKind() const noexcept
{
    return data ? data->kind : UNKNOWN;
}

inline const position_t& type_t::getPosition() const noexcept
{
    assert(data);
    return data->position;
}

inline std::uint32_t type_t::getSize() const noexcept
{
    assert(data);
    return static_cast<std::uint32_t>(data->children->size());
}

inline type_t type_t::get(std::uint32_t i) const noexcept
{
    assert(data && i < data->children->size());
    return (*data->children)[i].child;
}

inline const std::string& type_t::getLabel(std::uint32_t i) const noexcept
{
    assert(data && i < data->children->size());
    return (*data->children)[i].label.str();
}

}  // namespace QORL
