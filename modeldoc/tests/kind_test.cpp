// Kind numbering, families, operand counts and built-in function names.
#include "modeldoc/kind.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace QORL;

namespace {

// Every enumerator with its contractual value: code all over the system tests kind ranges.
const std::vector<std::pair<QORL::kind_t, int>> kindValues = {
    {PLUS, 0},
    {MINUS, 1},
    {MULT, 2},
    {DIV, 3},
    {MOD, 4},
    {BIT_AND, 5},
    {BIT_OR, 6},
    {BIT_XOR, 7},
    {BIT_LSHIFT, 8},
    {BIT_RSHIFT, 9},
    {AND, 10},
    {OR, 11},
    {XOR, 12},
    {POWER, 13},
    {MIN, 14},
    {MAX, 15},
    {RATE, 16},
    {FRACTION, 17},
    {LT, 18},
    {LE, 19},
    {EQ, 20},
    {NEQ, 21},
    {GE, 22},
    {GT, 23},
    {NOT, 24},
    {FORALL, 25},
    {EXISTS, 26},
    {SUM, 27},
    {ABS, 28},
    {FABS, 29},
    {FMOD, 30},
    {FMA, 31},
    {FMAX, 32},
    {FMIN, 33},
    {FDIM, 34},
    {EXP, 35},
    {EXP2, 36},
    {EXPM1, 37},
    {LN, 38},
    {LOG, 39},
    {LOG10, 40},
    {LOG2, 41},
    {LOG1P, 42},
    {POW, 43},
    {SQRT, 44},
    {CBRT, 45},
    {HYPOT, 46},
    {SIN, 47},
    {COS, 48},
    {TAN, 49},
    {ASIN, 50},
    {ACOS, 51},
    {ATAN, 52},
    {ATAN2, 53},
    {SINH, 54},
    {COSH, 55},
    {TANH, 56},
    {ASINH, 57},
    {ACOSH, 58},
    {ATANH, 59},
    {ERF, 60},
    {ERFC, 61},
    {TGAMMA, 62},
    {LGAMMA, 63},
    {CEIL, 64},
    {FLOOR, 65},
    {TRUNC, 66},
    {ROUND, 67},
    {FINT, 68},
    {LDEXP, 69},
    {ILOGB, 70},
    {LOGB, 71},
    {NEXTAFTER, 72},
    {COPYSIGN, 73},
    {FPCLASSIFY, 74},
    {ISFINITE, 75},
    {ISINF, 76},
    {ISNAN, 77},
    {ISNORMAL, 78},
    {SIGNBIT, 79},
    {ISUNORDERED, 80},
    {RANDOM, 81},
    {RANDOM_ARCSINE, 82},
    {RANDOM_BETA, 83},
    {RANDOM_GAMMA, 84},
    {RANDOM_NORMAL, 85},
    {RANDOM_POISSON, 86},
    {RANDOM_TRI, 87},
    {RANDOM_WEIBULL, 88},
    {ASSIGN, 89},
    {ASSIGN_PLUS, 90},
    {ASSIGN_MINUS, 91},
    {ASSIGN_DIV, 92},
    {ASSIGN_MOD, 93},
    {ASSIGN_MULT, 94},
    {ASSIGN_AND, 95},
    {ASSIGN_OR, 96},
    {ASSIGN_XOR, 97},
    {ASSIGN_LSHIFT, 98},
    {ASSIGN_RSHIFT, 99},
    {EF, 100},
    {EG, 101},
    {AF, 102},
    {AG, 103},
    {LEADS_TO, 104},
    {A_UNTIL, 105},
    {A_WEAK_UNTIL, 106},
    {AG_AF, 107},
    {UNSUPPORTED_QUERY, 108},
    {PROBA_GE_BOX, 109},
    {PROBA_GE_DIAMOND, 110},
    {PROBA_ESTIMATE_BOX, 111},
    {PROBA_ESTIMATE_DIAMOND, 112},
    {PROBA_COMPARE, 113},
    {PROBA_EXPECTED, 114},
    {SIMULATE, 115},
    {SIMULATE_PRED, 116},
    {BOX, 117},
    {DIAMOND, 118},
    {CONTROL, 119},
    {CONTROL_PARTIAL, 120},
    {CONTROL_EF, 121},
    {CONTROL_TIME_OPT, 122},
    {CONTROL_TIME_OPT_1, 123},
    {CONTROL_TIME_OPT_0, 124},
    {CONTROL_BOUNDED, 125},
    {MIN_EXP, 126},
    {MAX_EXP, 127},
    {SAVE_STRATEGY, 128},
    {LOAD_STRATEGY, 129},
    {SUP, 130},
    {INF, 131},
    {SCENARIO, 132},
    {SCENARIO_BOUNDS, 133},
    {REF_INDEX, 134},
    {IDENTIFIER, 135},
    {CONSTANT, 136},
    {ARRAY, 137},
    {POST_INCREMENT, 138},
    {PRE_INCREMENT, 139},
    {POST_DECREMENT, 140},
    {PRE_DECREMENT, 141},
    {UNARY_MINUS, 142},
    {LIST, 143},
    {DOT, 144},
    {INLINE_IF, 145},
    {COMMA, 146},
    {SYNC, 147},
    {DEADLOCK, 148},
    {CALL, 149},
    {CALL_EXTERNAL, 150},
    {UNKNOWN, 151},
    {VOID_TYPE, 152},
    {CLOCK, 153},
    {INT, 154},
    {DOUBLE, 155},
    {STRING, 156},
    {BOOL, 157},
    {SCALAR, 158},
    {LOCATION, 159},
    {LOCATION_EXPR, 160},
    {CHANNEL, 161},
    {COST, 162},
    {INVARIANT, 163},
    {INVARIANT_WR, 164},
    {GUARD, 165},
    {DIFF, 166},
    {CONSTRAINT, 167},
    {FORMULA, 168},
    {BRANCHPOINT, 169},
    {UNUSED_170, 170},
    {INSTANCE_LINE, 171},
    {LSC_MESSAGE, 172},
    {LSC_CONDITION, 173},
    {LSC_UPDATE, 174},
    {RANGE, 175},
    {LABEL, 176},
    {STRUCT, 177},
    {REF, 178},
    {URGENT, 179},
    {COMMITTED, 180},
    {BROADCAST, 181},
    {HYBRID, 182},
    {TYPEDEF, 183},
    {PROCESS, 184},
    {PROCESS_SET, 185},
    {INSTANCE, 186},
    {META, 187},
    {FUNCTION, 188},
    {EXTERNAL_FUNCTION, 189},
    {LSC_INSTANCE, 190},
    {MITL_FORMULA, 191},
    {MITL_RELEASE, 192},
    {MITL_UNTIL, 193},
    {MITL_CONJ, 194},
    {MITL_DISJ, 195},
    {MITL_NEXT, 196},
    {MITL_ATOM, 197},
    {MITL_EXISTS, 198},
    {MITL_FORALL, 199},
    {SPAWN, 200},
    {EXIT, 201},
    {NUMOF, 202},
    {FORALL_DYNAMIC, 203},
    {EXISTS_DYNAMIC, 204},
    {SUM_DYNAMIC, 205},
    {FOREACH_DYNAMIC, 206},
    {PROCESS_VAR_MEMBER, 207},
    {PROCESSVAR, 208},
    {DYNAMIC_CONSTRAINT_SUM, 209},
};
const std::vector<std::pair<QORL::kind_t, std::string>> functionNames = {
    {ABS, "abs"},
    {FABS, "fabs"},
    {FMOD, "fmod"},
    {FMA, "fma"},
    {FMAX, "fmax"},
    {FMIN, "fmin"},
    {FDIM, "fdim"},
    {EXP, "exp"},
    {EXP2, "exp2"},
    {EXPM1, "expm1"},
    {LN, "ln"},
    {LOG, "log"},
    {LOG10, "log10"},
    {LOG2, "log2"},
    {LOG1P, "log1p"},
    {POW, "pow"},
    {SQRT, "sqrt"},
    {CBRT, "cbrt"},
    {HYPOT, "hypot"},
    {SIN, "sin"},
    {COS, "cos"},
    {TAN, "tan"},
    {ASIN, "asin"},
    {ACOS, "acos"},
    {ATAN, "atan"},
    {ATAN2, "atan2"},
    {SINH, "sinh"},
    {COSH, "cosh"},
    {TANH, "tanh"},
    {ASINH, "asinh"},
    {ACOSH, "acosh"},
    {ATANH, "atanh"},
    {ERF, "erf"},
    {ERFC, "erfc"},
    {TGAMMA, "tgamma"},
    {LGAMMA, "lgamma"},
    {CEIL, "ceil"},
    {FLOOR, "floor"},
    {TRUNC, "trunc"},
    {ROUND, "round"},
    {FINT, "fint"},
    {LDEXP, "ldexp"},
    {ILOGB, "ilogb"},
    {LOGB, "logb"},
    {NEXTAFTER, "nextafter"},
    {COPYSIGN, "copysign"},
    {FPCLASSIFY, "fpclassify"},
    {ISFINITE, "isfinite"},
    {ISINF, "isinf"},
    {ISNAN, "isnan"},
    {ISNORMAL, "isnormal"},
    {SIGNBIT, "signbit"},
    {ISUNORDERED, "isunordered"},
    {RANDOM, "random"},
    {RANDOM_ARCSINE, "random_arcsine"},
    {RANDOM_BETA, "random_beta"},
    {RANDOM_GAMMA, "random_gamma"},
    {RANDOM_NORMAL, "random_normal"},
    {RANDOM_POISSON, "random_poisson"},
    {RANDOM_TRI, "random_tri"},
    {RANDOM_WEIBULL, "random_weibull"},
};

}  // namespace

TEST(Kind, EveryNameHasItsValue)
{
    ASSERT_EQ(kindValues.size(), static_cast<std::size_t>(KIND_COUNT));
    for (std::size_t i = 0; i < kindValues.size(); ++i) {
        EXPECT_EQ(static_cast<int>(kindValues[i].first), kindValues[i].second);
        EXPECT_EQ(kindValues[i].second, static_cast<int>(i));  // no gaps
    }
    EXPECT_EQ(sizeof(kind_t), 4u);
}

TEST(Kind, FamiliesHaveTheirExactBounds)
{
    for (int k = 0; k < KIND_COUNT; ++k) {
        kind_t kind = static_cast<kind_t>(k);
        EXPECT_EQ(isDynamicKind(kind), k >= 200 && k <= 205) << k;
        EXPECT_EQ(isFloatingPointKind(kind), k >= 29 && k <= 88) << k;
        EXPECT_EQ(isRandomKind(kind), k >= 81 && k <= 88) << k;
        EXPECT_EQ(isAssignmentKind(kind), k >= 89 && k <= 99) << k;
        EXPECT_EQ(isStatisticalQueryKind(kind), (k >= 108 && k <= 116) || k == 126 || k == 127 || k == 191) << k;
        EXPECT_EQ(isBuiltinFunctionKind(kind), k >= 28 && k <= 88) << k;
        EXPECT_EQ(isQueryKind(kind), k >= 100 && k <= 133) << k;
        EXPECT_EQ(isTypeKind(kind), (k >= 151 && k <= 190) || k == 208 || k == 209) << k;
        EXPECT_EQ(isMitlKind(kind), k >= 191 && k <= 199) << k;
        EXPECT_NE(kindFamily(kind), kind_family_t::none) << k;
    }
    // A value outside the list is in no family (and asking does not read outside the table).
    for (int k : {-1, KIND_COUNT, 1 << 20}) {
        EXPECT_EQ(kindFamily(static_cast<kind_t>(k)), kind_family_t::none) << k;
        EXPECT_FALSE(isAssignmentKind(static_cast<kind_t>(k))) << k;
        EXPECT_EQ(kindPrecedence(static_cast<kind_t>(k)), NO_PRECEDENCE) << k;
    }
    EXPECT_FALSE(isDynamicKind(FOREACH_DYNAMIC));
    EXPECT_FALSE(isFloatingPointKind(ABS));
    EXPECT_TRUE(isBuiltinFunctionKind(ABS));
}

TEST(Kind, BuiltinFunctionsAreNamedAndCounted)
{
    ASSERT_EQ(functionNames.size(), 61u);
    for (const auto& [kind, name] : functionNames) {
        ASSERT_NE(builtinFunctionName(kind), nullptr) << kind;
        EXPECT_EQ(builtinFunctionName(kind), name);
    }
    EXPECT_EQ(builtinFunctionName(PLUS), nullptr);
    EXPECT_EQ(builtinFunctionName(ASSIGN), nullptr);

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
