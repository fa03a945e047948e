// Type queries that look through wrappers (qualifiers, RANGE, REF, LABEL), each by its rule.
//
// A wrapper node without children (the childless LIST, PROCESSVAR and DYNAMIC_CONSTRAINT_SUM
// types) stops every walk: it is treated as its own base type.
#include <array>
#include <cstddef>
#include <initializer_list>

#include "modeldoc/type.h"

namespace QORL {

namespace {

constexpr std::array<bool, KIND_COUNT> makeNonPrefixKinds()
{
    std::array<bool, KIND_COUNT> table{};
    for (kind_t k : {RATE,          FRACTION,   ARRAY,       UNKNOWN,     VOID_TYPE,     CLOCK,
                     INT,           DOUBLE,     STRING,      BOOL,        SCALAR,        LOCATION,
                     LOCATION_EXPR, CHANNEL,    COST,        INVARIANT,   INVARIANT_WR,  GUARD,
                     DIFF,          CONSTRAINT, FORMULA,     BRANCHPOINT, INSTANCE_LINE, LSC_MESSAGE,
                     LSC_CONDITION, LSC_UPDATE, RANGE,       LABEL,       STRUCT,        REF,
                     TYPEDEF,       PROCESS,    PROCESS_SET, INSTANCE,    FUNCTION,      EXTERNAL_FUNCTION,
                     LSC_INSTANCE})
        table[k] = true;
    return table;
}

constexpr std::array<bool, KIND_COUNT> nonPrefixKinds = makeNonPrefixKinds();

// The wrappers is and isOneOf step through, in one lookup: the prefixes, RANGE, REF and LABEL.
// PROCESSVAR and DYNAMIC_CONSTRAINT_SUM are their own base types even with a child.
constexpr std::array<bool, KIND_COUNT> makeWrapsForIs()
{
    std::array<bool, KIND_COUNT> table{};
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = !nonPrefixKinds[k];
    table[RANGE] = table[REF] = table[LABEL] = true;
    table[PROCESSVAR] = table[DYNAMIC_CONSTRAINT_SUM] = false;
    return table;
}

constexpr std::array<bool, KIND_COUNT> wrapsForIs = makeWrapsForIs();

/// Which wrappers a walk steps through besides the prefixes.
enum walk_t : unsigned { PREFIXES = 0, THROUGH_RANGE = 1, THROUGH_REF_LABEL = 2, THROUGH_ALL = 3 };

}  // namespace

bool type_t::isPrefixKind(kind_t kind) noexcept
{
    return !nonPrefixKinds[kind];
}

bool type_t::isPrefix() const noexcept
{
    return isPrefixKind(getKind());
}

namespace {

/// Whether a walk of the given sort steps from this node into its child 0.
bool stepsInto(const type_t& t, unsigned walk)
{
    if (t.empty() || t.getSize() == 0) return false;
    kind_t k = t.getKind();
    return type_t::isPrefixKind(k) || ((walk & THROUGH_RANGE) && k == RANGE) ||
           ((walk & THROUGH_REF_LABEL) && (k == REF || k == LABEL));
}

/// The first node at which the walk stops.
type_t walkDown(type_t t, unsigned walk)
{
    while (stepsInto(t, walk)) t = t.get(0);
    return t;
}

}  // namespace

bool type_t::is(kind_t kind) const noexcept
{
    const type_data* node = data.get();
    for (;;) {
        if (node == nullptr) return kind == UNKNOWN;
        const kind_t k = node->kind;
        if (k == kind) return true;
        if (!wrapsForIs[k] || node->children->empty()) return false;
        node = (*node->children)[0].child.data.get();
    }
}

namespace {

// The kinds of each family of kinds that the type queries below look for: one table each,
// indexed by kind.
using family_t = std::array<bool, KIND_COUNT>;

constexpr family_t familyOf(std::initializer_list<kind_t> kinds)
{
    family_t family{};
    for (kind_t k : kinds) family[k] = true;
    return family;
}

constexpr family_t integralKinds = familyOf({INT, BOOL, PROCESSVAR, LOCATION, LOCATION_EXPR});
constexpr family_t invariantKinds = familyOf({INVARIANT, INT, BOOL, PROCESSVAR, LOCATION, LOCATION_EXPR});
constexpr family_t guardKinds = familyOf({GUARD, INVARIANT, INT, BOOL, PROCESSVAR, LOCATION, LOCATION_EXPR});
constexpr family_t constraintKinds =
    familyOf({CONSTRAINT, GUARD, INVARIANT, INT, BOOL, PROCESSVAR, LOCATION, LOCATION_EXPR});
constexpr family_t formulaKinds =
    familyOf({FORMULA, CONSTRAINT, GUARD, INVARIANT, INT, BOOL, PROCESSVAR, LOCATION, LOCATION_EXPR});
constexpr family_t numericKinds = familyOf({UNUSED_170, INT, DOUBLE, CLOCK});

}  // namespace

bool type_t::isOneOf(const bool* family) const noexcept
{
    // is(k) walks the same nodes whatever k is, and stops at the same node unless it meets k
    // on the way: one walk answers for a whole family, which the checker and the compiler
    // ask about many times over for every expression of a model.
    const type_data* node = data.get();
    for (;;) {
        if (node == nullptr) return family[UNKNOWN];
        const kind_t k = node->kind;
        if (family[k]) return true;
        if (!wrapsForIs[k] || node->children->empty()) return false;
        node = (*node->children)[0].child.data.get();
    }
}

bool type_t::isIntegral() const noexcept
{
    return isOneOf(integralKinds.data());
}

bool type_t::isInvariant() const noexcept
{
    return isOneOf(invariantKinds.data());
}

bool type_t::isGuard() const noexcept
{
    return isOneOf(guardKinds.data());
}

bool type_t::isConstraint() const noexcept
{
    return isOneOf(constraintKinds.data());
}

bool type_t::isFormula() const noexcept
{
    return isOneOf(formulaKinds.data());
}

bool type_t::isNumeric() const noexcept
{
    return isOneOf(numericKinds.data());
}

bool type_t::isConstant() const noexcept
{
    const type_data* node = data.get();
    while (node != nullptr) {
        switch (node->kind) {
        case STRUCT:
            for (const child_t& field : *node->children)
                if (!field.child.isConstant()) return false;
            return true;
        case CONSTANT: return true;
        case PROCESS:
        case INSTANCE:
        case FUNCTION:
        case EXTERNAL_FUNCTION:
        case LSC_INSTANCE: return false;
        default:
            if (node->children->empty()) return false;
            node = (*node->children)[0].child.data.get();
        }
    }
    return false;  // the null type answers as a childless node
}

bool type_t::isNonConstant() const noexcept
{
    const type_data* node = data.get();
    while (node != nullptr) {
        switch (node->kind) {
        case CONSTANT:
        case PROCESS:
        case INSTANCE:
        case FUNCTION:
        case EXTERNAL_FUNCTION:
        case LSC_INSTANCE: return false;
        case STRUCT:
            for (const child_t& field : *node->children)
                if (!field.child.isNonConstant()) return false;
            return true;
        default:
            if (node->children->empty()) return true;
            node = (*node->children)[0].child.data.get();
        }
    }
    return true;  // the null type answers as a childless node
}

type_t type_t::strip() const
{
    return walkDown(*this, THROUGH_ALL);
}

type_t type_t::stripArray() const
{
    type_t t = strip();
    while (t.getKind() == ARRAY && t.getSize() > 0) t = t.get(0).strip();
    return t;
}

namespace {

/// Child i of the node that the walk dropping REF and LABEL ends at, wrapped again in the
/// qualifiers passed on the way (outermost outside).
type_t subWithPrefixes(type_t t, std::uint32_t i)
{
    std::vector<kind_t> prefixes;
    while (stepsInto(t, THROUGH_REF_LABEL)) {
        if (type_t::isPrefixKind(t.getKind())) prefixes.push_back(t.getKind());
        t = t.get(0);
    }
    type_t result = (!t.empty() && i < t.getSize()) ? t.get(i) : type_t();
    for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it)
        result = result.createPrefix(*it, position_t::unknown());
    return result;
}

}  // namespace

type_t type_t::getSub() const
{
    return subWithPrefixes(*this, 0);
}

type_t type_t::getSubField(std::uint32_t i) const
{
    return subWithPrefixes(*this, i);
}

type_t type_t::getArraySize() const
{
    type_t t = walkDown(*this, THROUGH_REF_LABEL);
    return (!t.empty() && t.getSize() > 1) ? t.get(1) : type_t();
}

std::uint32_t type_t::getRecordSize() const
{
    type_t t = walkDown(*this, THROUGH_REF_LABEL);
    return t.empty() ? 0 : t.getSize();
}

std::string type_t::getRecordLabel(std::uint32_t i) const
{
    if (i == 0x7fffffff) return "location";
    type_t t = walkDown(*this, THROUGH_REF_LABEL);
    return (!t.empty() && i < t.getSize()) ? t.getLabel(i) : std::string();
}

std::int32_t type_t::findIndexOf(const std::string& label) const
{
    type_t t = strip();
    if (t.empty()) return -1;
    for (std::uint32_t i = 0; i < t.getSize(); ++i)
        if (t.getLabel(i) == label) return static_cast<std::int32_t>(i);
    return -1;
}

std::pair<expression_t, expression_t> type_t::getRange() const
{
    const type_data* node = data.get();
    while (node != nullptr && node->kind != RANGE) {
        if (node->children->empty()) return {};
        node = (*node->children)[0].child.data.get();
    }
    if (node == nullptr || node->children->size() < 3) return {};
    const type_t& lower = (*node->children)[1].child;
    const type_t& upper = (*node->children)[2].child;
    return {lower.empty() ? expression_t() : lower.data->expr, upper.empty() ? expression_t() : upper.data->expr};
}

}  // namespace QORL
