// The kinds of the nodes of parsed expression and type trees.
//
// One enumeration tags every expression node and every type node. Its values, operand counts,
// families, precedences, printed forms and texts come from one list, modeldoc/kind_list.def; this header
// generates the enumeration, the tables and the family predicates from it. The numeric values
// are a contract: never reorder or renumber them. Code that needs a group of kinds asks a
// family predicate below (or kindFamily) rather than comparing values.
#pragma once

#include <array>
#include <climits>
#include <cstdint>

namespace QORL {

/// Operand count marking kinds whose count is stored in the node (createNary).
inline constexpr std::int8_t VARIABLE_OPERANDS = -1;

/// Printing precedence of the kinds that the printer has none for (asking for it throws).
inline constexpr int NO_PRECEDENCE = INT_MIN;

/// The family of a kind, as the list gives it; every kind is in exactly one.
enum class kind_family_t : std::uint8_t {
    arithmetic,         // PLUS..BIT_RSHIFT, MIN, MAX: integer operators of two operands
    logical,            // AND, OR, XOR
    comparison,         // LT..GT
    other_operator,     // POWER, RATE, FRACTION, NOT and the expression operators from ARRAY on
    quantifier,         // FORALL, EXISTS, SUM
    integer_function,   // ABS
    float_function,     // FABS..ISUNORDERED
    random_function,    // RANDOM..RANDOM_WEIBULL
    assignment,         // ASSIGN..ASSIGN_RSHIFT
    path_query,         // EF..AG_AF
    statistical_query,  // UNSUPPORTED_QUERY..SIMULATE_PRED
    path_quantifier,    // BOX, DIAMOND: codes, never node kinds
    game_query,         // CONTROL..MAX_EXP
    strategy_query,     // SAVE_STRATEGY, LOAD_STRATEGY
    observation_query,  // SUP, INF, SCENARIO, SCENARIO_BOUNDS
    leaf,               // REF_INDEX, IDENTIFIER, CONSTANT, DEADLOCK
    type,               // the type kinds: UNKNOWN..LSC_INSTANCE, PROCESSVAR, DYNAMIC_CONSTRAINT_SUM
    mitl,               // MITL_FORMULA..MITL_FORALL
    dynamic,            // SPAWN..SUM_DYNAMIC
    dynamic_iteration,  // FOREACH_DYNAMIC
    none,               // no kind: what kindFamily answers for a value outside the list
};

/// How a node of the kind is printed, as the list gives it (see kind_list.def).
enum class print_form_t : std::uint8_t {
    infix,     // "a op b", operands parenthesised by precedence
    prefix,    // "op a", the operand parenthesised by precedence
    postfix,   // "a op", the operand parenthesised by precedence
    heading,   // "text a", the operand as it is
    trailing,  // "a text", the operand as it is
    joining,   // "a text b", the operands as they are
    call,      // "name(a,b)": the built-in functions
    own,       // printed by the printer's function of the kind's family
};

enum kind_t : std::int32_t {
#define QORL_KIND(name, value, operands, family, precedence, form, text) name = value,
#include "modeldoc/kind_list.def"
};

/// Number of kinds; every value lies in [0, KIND_COUNT).
inline constexpr std::int32_t KIND_COUNT = 0
#define QORL_KIND(name, value, operands, family, precedence, form, text) +1
#include "modeldoc/kind_list.def"
    ;

namespace detail {

struct kind_row_t
{
    std::int8_t operands = 0;
    kind_family_t family = kind_family_t::none;
    int precedence = NO_PRECEDENCE;
    print_form_t form = print_form_t::own;
    const char* text = nullptr;
};

// The list's rows indexed by value, so that the order of the rows cannot matter (a value out
// of range fails to compile; one given twice fails the static_assert below).
inline constexpr std::array<kind_row_t, KIND_COUNT> kindRows = [] {
    std::array<kind_row_t, KIND_COUNT> rows{};
#define QORL_KIND(name, value, operands, family, precedence, form, text) \
    rows[value] = kind_row_t{operands, kind_family_t::family, precedence, print_form_t::form, text};
#include "modeldoc/kind_list.def"
    return rows;
}();

constexpr bool valuesAreDense()
{
    std::array<int, KIND_COUNT> seen{};
    for (int value : {
#define QORL_KIND(name, value, operands, family, precedence, form, text) value,
#include "modeldoc/kind_list.def"
         }) {
        if (value < 0 || value >= KIND_COUNT || seen[value]++ != 0) return false;
    }
    return true;
}

}  // namespace detail

static_assert(detail::valuesAreDense(), "kind values must be 0..KIND_COUNT-1, each once");
// Anchors: the values that stored data and the code outside the list rely on.
static_assert(PLUS == 0 && SUM == 27 && ABS == 28 && FABS == 29 && RANDOM == 81 && RANDOM_WEIBULL == 88);
static_assert(ASSIGN == 89 && ASSIGN_RSHIFT == 99 && EF == 100 && PROBA_GE_BOX == 109 && SIMULATE_PRED == 116);
static_assert(BOX == 117 && CONTROL == 119 && SCENARIO_BOUNDS == 133 && REF_INDEX == 134 && CALL_EXTERNAL == 150);
static_assert(UNKNOWN == 151 && LSC_INSTANCE == 190 && MITL_FORMULA == 191 && SPAWN == 200);
static_assert(DYNAMIC_CONSTRAINT_SUM == 209 && KIND_COUNT == 210);

/// The family of the kind; kind_family_t::none for a value outside the list.
constexpr kind_family_t kindFamily(kind_t kind) noexcept
{
    return static_cast<std::uint32_t>(kind) < static_cast<std::uint32_t>(KIND_COUNT) ? detail::kindRows[kind].family
                                                                                     : kind_family_t::none;
}

/// The fixed number of operands of an expression node of the kind, or VARIABLE_OPERANDS for
/// SIMULATE, SIMULATE_PRED, LIST, CALL, CALL_EXTERNAL and SPAWN. Type kinds have 0.
constexpr int fixedOperandCount(kind_t kind) noexcept
{
    return detail::kindRows[kind].operands;
}

/// SPAWN through SUM_DYNAMIC (FOREACH_DYNAMIC is not one of them).
constexpr bool isDynamicKind(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::dynamic;
}

/// The floating-point functions and the random draws (ABS is integral and not in the family).
constexpr bool isFloatingPointKind(kind_t kind) noexcept
{
    const kind_family_t family = kindFamily(kind);
    return family == kind_family_t::float_function || family == kind_family_t::random_function;
}

/// The functions written by name: ABS and the floating-point family.
constexpr bool isBuiltinFunctionKind(kind_t kind) noexcept
{
    return kind == ABS || isFloatingPointKind(kind);
}

/// The functions that draw random numbers.
constexpr bool isRandomKind(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::random_function;
}

/// ASSIGN and the compound assignments.
constexpr bool isAssignmentKind(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::assignment;
}

/// The statistical query kinds as the property builder groups them: the statistical family,
/// MIN_EXP, MAX_EXP and MITL_FORMULA.
constexpr bool isStatisticalQueryKind(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::statistical_query || kind == MIN_EXP || kind == MAX_EXP ||
           kind == MITL_FORMULA;
}

/// The query kinds from EF to SCENARIO_BOUNDS (path, statistical, game, strategy and
/// observation queries and the path quantifier codes); MITL formulas are not among them.
constexpr bool isQueryKind(kind_t kind) noexcept
{
    switch (kindFamily(kind)) {
    case kind_family_t::path_query:
    case kind_family_t::statistical_query:
    case kind_family_t::path_quantifier:
    case kind_family_t::game_query:
    case kind_family_t::strategy_query:
    case kind_family_t::observation_query: return true;
    default: return false;
    }
}

/// The kinds of type nodes, which no expression node has.
constexpr bool isTypeKind(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::type;
}

/// MITL_FORMULA through MITL_FORALL.
constexpr bool isMitlKind(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::mitl;
}

/// The printed form of the kind; own for a value outside the list.
constexpr print_form_t printForm(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::none ? print_form_t::own : detail::kindRows[kind].form;
}

/// The text of the kind's fixed printed form (" + ", "!", "E<> ", "sqrt"); null for own.
constexpr const char* printText(kind_t kind) noexcept
{
    return printForm(kind) == print_form_t::own ? nullptr : detail::kindRows[kind].text;
}

/// The name a built-in function is written by ("fabs", "random_tri", ...); null for other kinds.
constexpr const char* builtinFunctionName(kind_t kind) noexcept
{
    return printForm(kind) == print_form_t::call ? detail::kindRows[kind].text : nullptr;
}

/// The text of an operator printed "a op b" (" + ", " <<= "); null for other kinds. ASSIGN
/// answers " = " (the old syntax writes " := ").
constexpr const char* infixOperatorText(kind_t kind) noexcept
{
    return printForm(kind) == print_form_t::infix ? detail::kindRows[kind].text : nullptr;
}

static_assert(
    [] {
        for (std::int32_t k = 0; k < KIND_COUNT; ++k) {
            const detail::kind_row_t& row = detail::kindRows[k];
            if ((row.form == print_form_t::call) != isBuiltinFunctionKind(static_cast<kind_t>(k))) return false;
            if ((row.form == print_form_t::own) != (row.text == nullptr)) return false;
        }
        return true;
    }(),
    "the built-in functions print as calls, and every fixed form has its text");

/// The printing precedence of the kind, NO_PRECEDENCE where it has none.
constexpr int kindPrecedence(kind_t kind) noexcept
{
    return kindFamily(kind) == kind_family_t::none ? NO_PRECEDENCE : detail::kindRows[kind].precedence;
}

}  // namespace QORL
