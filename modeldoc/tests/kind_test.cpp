// What the kind list guarantees: dense values, families that are contiguous
// runs between their named ends, family predicates and printed names that agree
// with the list's columns, and the operand counts that the builders and the
// printer rely on.
#include "modeldoc/kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace QORL;

namespace {

// The list's rows as the list writes them, read through the list itself.
struct row_t
{
    std::string name;
    kind_t kind;
    kind_family_t family;
};

const std::vector<row_t>& rows()
{
    static const std::vector<row_t> list = {
#define QORL_KIND(name, value, operands, family, precedence, form, text) {#name, name, kind_family_t::family},
#include "modeldoc/kind_list.def"
    };
    return list;
}

bool inFamily(kind_t kind, std::initializer_list<kind_family_t> families)
{
    return std::find(families.begin(), families.end(), kindFamily(kind)) != families.end();
}

}  // namespace

TEST(Kind, ValuesAreDense)
{
    ASSERT_EQ(rows().size(), static_cast<std::size_t>(KIND_COUNT));
    std::set<int> values;
    std::set<std::string> names;
    for (const row_t& row : rows()) {
        EXPECT_GE(row.kind, 0) << row.name;
        EXPECT_LT(row.kind, KIND_COUNT) << row.name;
        EXPECT_TRUE(values.insert(row.kind).second) << row.name << " repeats value " << row.kind;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
    EXPECT_EQ(values.size(), static_cast<std::size_t>(KIND_COUNT));
    EXPECT_EQ(sizeof(kind_t), 4u);  // stored as 32 bits
}

// The families that code reads as ranges are runs of consecutive values between
// the named ends (the values of these ends are anchored in kind.h); nothing of
// the family lies outside.
TEST(Kind, FamiliesAreRunsBetweenTheirAnchors)
{
    struct run_t
    {
        kind_family_t family;
        kind_t first;
        kind_t last;
    };
    const std::vector<run_t> runs = {
        {kind_family_t::comparison, LT, GT},
        {kind_family_t::quantifier, FORALL, SUM},
        {kind_family_t::float_function, FABS, ISUNORDERED},
        {kind_family_t::random_function, RANDOM, RANDOM_WEIBULL},
        {kind_family_t::assignment, ASSIGN, ASSIGN_RSHIFT},
        {kind_family_t::path_query, EF, AG_AF},
        {kind_family_t::statistical_query, UNSUPPORTED_QUERY, SIMULATE_PRED},
        {kind_family_t::path_quantifier, BOX, DIAMOND},
        {kind_family_t::game_query, CONTROL, MAX_EXP},
        {kind_family_t::strategy_query, SAVE_STRATEGY, LOAD_STRATEGY},
        {kind_family_t::observation_query, SUP, SCENARIO_BOUNDS},
        {kind_family_t::mitl, MITL_FORMULA, MITL_FORALL},
        {kind_family_t::dynamic, SPAWN, SUM_DYNAMIC},
    };
    for (const run_t& run : runs) {
        for (const row_t& row : rows()) {
            const bool inside = row.kind >= run.first && row.kind <= run.last;
            EXPECT_EQ(row.family == run.family, inside)
                << row.name << " against the run " << run.first << ".." << run.last;
        }
    }
    // The query kinds are one run from EF to SCENARIO_BOUNDS, and the type kinds
    // one run from UNKNOWN to LSC_INSTANCE and the two dynamic type kinds after
    // it.
    for (const row_t& row : rows()) {
        EXPECT_EQ(isQueryKind(row.kind), row.kind >= EF && row.kind <= SCENARIO_BOUNDS) << row.name;
        EXPECT_EQ(isTypeKind(row.kind), (row.kind >= UNKNOWN && row.kind <= LSC_INSTANCE) || row.kind == PROCESSVAR ||
                                            row.kind == DYNAMIC_CONSTRAINT_SUM)
            << row.name;
    }
}

TEST(Kind, FamilyPredicatesAgreeWithTheList)
{
    using f = kind_family_t;
    for (const row_t& row : rows()) {
        const kind_t kind = row.kind;
        EXPECT_EQ(kindFamily(kind), row.family) << row.name;
        EXPECT_EQ(isDynamicKind(kind), row.family == f::dynamic) << row.name;
        EXPECT_EQ(isFloatingPointKind(kind), inFamily(kind, {f::float_function, f::random_function})) << row.name;
        EXPECT_EQ(isRandomKind(kind), row.family == f::random_function) << row.name;
        EXPECT_EQ(isAssignmentKind(kind), row.family == f::assignment) << row.name;
        EXPECT_EQ(isStatisticalQueryKind(kind),
                  row.family == f::statistical_query || kind == MIN_EXP || kind == MAX_EXP || kind == MITL_FORMULA)
            << row.name;
        EXPECT_EQ(isBuiltinFunctionKind(kind),
                  inFamily(kind, {f::integer_function, f::float_function, f::random_function}))
            << row.name;
        EXPECT_EQ(isQueryKind(kind), inFamily(kind, {f::path_query, f::statistical_query, f::path_quantifier,
                                                     f::game_query, f::strategy_query, f::observation_query}))
            << row.name;
        EXPECT_EQ(isTypeKind(kind), row.family == f::type) << row.name;
        EXPECT_EQ(isMitlKind(kind), row.family == f::mitl) << row.name;
        EXPECT_NE(row.family, f::none) << row.name;
    }
    // A value outside the list is in no family (and asking does not read outside
    // the table).
    for (int k : {-1, KIND_COUNT, 1 << 20}) {
        EXPECT_EQ(kindFamily(static_cast<kind_t>(k)), kind_family_t::none) << k;
        EXPECT_FALSE(isAssignmentKind(static_cast<kind_t>(k))) << k;
        EXPECT_EQ(kindPrecedence(static_cast<kind_t>(k)), NO_PRECEDENCE) << k;
    }
    EXPECT_FALSE(isDynamicKind(FOREACH_DYNAMIC));
    EXPECT_FALSE(isFloatingPointKind(ABS));
    EXPECT_TRUE(isBuiltinFunctionKind(ABS));
}

// A built-in function is written by its enumerator's name in lower case; no
// other kind has a function name, and none of them an infix text.
TEST(Kind, BuiltinFunctionsAreWrittenByTheirNames)
{
    int functions = 0;
    for (const row_t& row : rows()) {
        if (!isBuiltinFunctionKind(row.kind)) {
            EXPECT_EQ(builtinFunctionName(row.kind), nullptr) << row.name;
            continue;
        }
        ++functions;
        std::string lower = row.name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        ASSERT_NE(builtinFunctionName(row.kind), nullptr) << row.name;
        EXPECT_EQ(builtinFunctionName(row.kind), lower);
        EXPECT_EQ(infixOperatorText(row.kind), nullptr) << row.name;
    }
    EXPECT_EQ(functions, 61);
}

// The printer writes a fixed form from the operands the form names and
// parenthesises by precedence: each kind of a fixed form has that many operands
// and a precedence.
TEST(Kind, FixedFormsFitTheirKinds)
{
    for (const row_t& row : rows()) {
        const print_form_t form = printForm(row.kind);
        if (form == print_form_t::own) {
            EXPECT_EQ(printText(row.kind), nullptr) << row.name;
            continue;
        }
        ASSERT_NE(printText(row.kind), nullptr) << row.name;
        EXPECT_NE(kindPrecedence(row.kind), NO_PRECEDENCE) << row.name;
        switch (form) {
        case print_form_t::infix:
        case print_form_t::joining: EXPECT_EQ(fixedOperandCount(row.kind), 2) << row.name; break;
        case print_form_t::prefix:
        case print_form_t::postfix:
        case print_form_t::heading:
        case print_form_t::trailing: EXPECT_EQ(fixedOperandCount(row.kind), 1) << row.name; break;
        case print_form_t::call: EXPECT_GE(fixedOperandCount(row.kind), 1) << row.name; break;
        case print_form_t::own: break;
        }
        EXPECT_EQ(infixOperatorText(row.kind) != nullptr, form == print_form_t::infix) << row.name;
    }
    EXPECT_EQ(printForm(static_cast<kind_t>(KIND_COUNT)), print_form_t::own);
}

// The arities of the built-in functions: the C library's, and the parameters of
// the distributions.
TEST(Kind, BuiltinFunctionArities)
{
    const std::vector<kind_t> twoArguments = {FMOD,           FMAX,        FMIN,         FDIM,          POW,
                                              HYPOT,          ATAN2,       LDEXP,        NEXTAFTER,     COPYSIGN,
                                              RANDOM_ARCSINE, RANDOM_BETA, RANDOM_GAMMA, RANDOM_NORMAL, RANDOM_WEIBULL};
    for (int k = ABS; k <= RANDOM_WEIBULL; ++k) {
        kind_t kind = static_cast<kind_t>(k);
        int expected = 1;
        if (kind == FMA || kind == RANDOM_TRI) expected = 3;
        for (kind_t two : twoArguments)
            if (kind == two) expected = 2;
        EXPECT_EQ(fixedOperandCount(kind), expected) << k;
    }
}

TEST(Kind, OperandCounts)
{
    struct case_t
    {
        kind_t kind;
        int count;
    };
    const std::vector<case_t> cases = {
        {PLUS, 2},
        {RATE, 1},
        {NOT, 1},
        {SUM, 2},
        {ASSIGN_RSHIFT, 2},
        {EF, 1},
        {AG_AF, 2},
        {UNSUPPORTED_QUERY, 1},
        {PROBA_GE_BOX, 5},
        {PROBA_COMPARE, 8},
        {PROBA_EXPECTED, 5},
        {BOX, 0},
        {CONTROL_PARTIAL, 2},
        {CONTROL_TIME_OPT, 3},
        {CONTROL_BOUNDED, 3},
        {MIN_EXP, 7},
        {LOAD_STRATEGY, 3},
        {SCENARIO_BOUNDS, 2},
        {REF_INDEX, 0},
        {IDENTIFIER, 0},
        {CONSTANT, 0},
        {ARRAY, 2},
        {UNARY_MINUS, 1},
        {DOT, 1},
        {INLINE_IF, 3},
        {SYNC, 1},
        {DEADLOCK, 0},
        {INT, 0},
        {MITL_RELEASE, 4},
        {MITL_FORALL, 3},
        {EXIT, 0},
        {NUMOF, 1},
        {FOREACH_DYNAMIC, 3},
        {PROCESS_VAR_MEMBER, 2},
        {PROCESSVAR, 0},
        {DYNAMIC_CONSTRAINT_SUM, 0},
        {SIMULATE, VARIABLE_OPERANDS},
        {SIMULATE_PRED, VARIABLE_OPERANDS},
        {LIST, VARIABLE_OPERANDS},
        {CALL, VARIABLE_OPERANDS},
        {CALL_EXTERNAL, VARIABLE_OPERANDS},
        {SPAWN, VARIABLE_OPERANDS},
    };
    for (const case_t& c : cases) EXPECT_EQ(fixedOperandCount(c.kind), c.count) << c.kind;
    for (int k = UNKNOWN; k <= LSC_INSTANCE; ++k) EXPECT_EQ(fixedOperandCount(static_cast<kind_t>(k)), 0) << k;
}
