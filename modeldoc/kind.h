// The kinds of the nodes of parsed expression and type trees.
//
// One enumeration tags every expression node and every type node. The numeric values are a
// contract: code all over the system tests kinds by range (the floating-point functions are
// FABS..RANDOM_WEIBULL, the assignments ASSIGN..ASSIGN_RSHIFT, and so on), so never reorder or
// insert values. Some values serve both trees (RATE, FRACTION, CONSTANT, ARRAY, LIST).
#pragma once

#include <array>
#include <cstdint>

namespace QORL {

enum kind_t : std::int32_t {
    // Binary operators.
    PLUS = 0,
    MINUS = 1,
    MULT = 2,
    DIV = 3,
    MOD = 4,
    BIT_AND = 5,
    BIT_OR = 6,
    BIT_XOR = 7,
    BIT_LSHIFT = 8,
    BIT_RSHIFT = 9,
    AND = 10,
    OR = 11,
    XOR = 12,
    POWER = 13,
    MIN = 14,
    MAX = 15,
    RATE = 16,      // one operand, the clock (x'); also a type kind
    FRACTION = 17,  // written "a : b"; also a type kind
    LT = 18,
    LE = 19,
    EQ = 20,
    NEQ = 21,
    GE = 22,
    GT = 23,
    NOT = 24,
    FORALL = 25,  // bound identifier, body
    EXISTS = 26,
    SUM = 27,

    // Built-in functions; FABS..RANDOM_WEIBULL are the floating-point family.
    ABS = 28,
    FABS = 29,
    FMOD = 30,
    FMA = 31,
    FMAX = 32,
    FMIN = 33,
    FDIM = 34,
    EXP = 35,
    EXP2 = 36,
    EXPM1 = 37,
    LN = 38,
    LOG = 39,
    LOG10 = 40,
    LOG2 = 41,
    LOG1P = 42,
    POW = 43,
    SQRT = 44,
    CBRT = 45,
    HYPOT = 46,
    SIN = 47,
    COS = 48,
    TAN = 49,
    ASIN = 50,
    ACOS = 51,
    ATAN = 52,
    ATAN2 = 53,
    SINH = 54,
    COSH = 55,
    TANH = 56,
    ASINH = 57,
    ACOSH = 58,
    ATANH = 59,
    ERF = 60,
    ERFC = 61,
    TGAMMA = 62,
    LGAMMA = 63,
    CEIL = 64,
    FLOOR = 65,
    TRUNC = 66,
    ROUND = 67,
    FINT = 68,
    LDEXP = 69,
    ILOGB = 70,
    LOGB = 71,
    NEXTAFTER = 72,
    COPYSIGN = 73,
    FPCLASSIFY = 74,
    ISFINITE = 75,
    ISINF = 76,
    ISNAN = 77,
    ISNORMAL = 78,
    SIGNBIT = 79,
    ISUNORDERED = 80,
    RANDOM = 81,
    RANDOM_ARCSINE = 82,
    RANDOM_BETA = 83,
    RANDOM_GAMMA = 84,
    RANDOM_NORMAL = 85,
    RANDOM_POISSON = 86,
    RANDOM_TRI = 87,
    RANDOM_WEIBULL = 88,

    // Assignments: lvalue, value.
    ASSIGN = 89,
    ASSIGN_PLUS = 90,
    ASSIGN_MINUS = 91,
    ASSIGN_DIV = 92,
    ASSIGN_MOD = 93,
    ASSIGN_MULT = 94,
    ASSIGN_AND = 95,
    ASSIGN_OR = 96,
    ASSIGN_XOR = 97,
    ASSIGN_LSHIFT = 98,
    ASSIGN_RSHIFT = 99,

    // Symbolic queries and path formulas.
    EF = 100,
    EG = 101,
    AF = 102,
    AG = 103,
    LEADS_TO = 104,
    A_UNTIL = 105,
    A_WEAK_UNTIL = 106,
    AG_AF = 107,
    UNSUPPORTED_QUERY = 108,

    // Statistical queries.
    PROBA_GE_BOX = 109,
    PROBA_GE_DIAMOND = 110,
    PROBA_ESTIMATE_BOX = 111,
    PROBA_ESTIMATE_DIAMOND = 112,
    PROBA_COMPARE = 113,
    PROBA_EXPECTED = 114,
    SIMULATE = 115,
    SIMULATE_PRED = 116,
    BOX = 117,      // path quantifier code, never a node kind
    DIAMOND = 118,  // path quantifier code, never a node kind

    // Game, strategy and scenario queries.
    CONTROL = 119,
    CONTROL_PARTIAL = 120,
    CONTROL_EF = 121,
    CONTROL_TIME_OPT = 122,
    CONTROL_TIME_OPT_1 = 123,
    CONTROL_TIME_OPT_0 = 124,
    CONTROL_BOUNDED = 125,
    MIN_EXP = 126,
    MAX_EXP = 127,
    SAVE_STRATEGY = 128,
    LOAD_STRATEGY = 129,
    SUP = 130,
    INF = 131,
    SCENARIO = 132,
    SCENARIO_BOUNDS = 133,

    // Leaves and other expression operators.
    REF_INDEX = 134,
    IDENTIFIER = 135,
    CONSTANT = 136,  // also the type qualifier "const"
    ARRAY = 137,     // also the type kind of arrays
    POST_INCREMENT = 138,
    PRE_INCREMENT = 139,
    POST_DECREMENT = 140,
    PRE_DECREMENT = 141,
    UNARY_MINUS = 142,
    LIST = 143,
    DOT = 144,
    INLINE_IF = 145,
    COMMA = 146,
    SYNC = 147,
    DEADLOCK = 148,
    CALL = 149,
    CALL_EXTERNAL = 150,

    // Type kinds; no expression node has these.
    UNKNOWN = 151,
    VOID_TYPE = 152,
    CLOCK = 153,
    INT = 154,
    DOUBLE = 155,
    STRING = 156,
    BOOL = 157,
    SCALAR = 158,
    LOCATION = 159,
    LOCATION_EXPR = 160,
    CHANNEL = 161,
    COST = 162,
    INVARIANT = 163,
    INVARIANT_WR = 164,
    GUARD = 165,
    DIFF = 166,
    CONSTRAINT = 167,
    FORMULA = 168,
    BRANCHPOINT = 169,
    UNUSED_170 = 170,
    INSTANCE_LINE = 171,
    LSC_MESSAGE = 172,
    LSC_CONDITION = 173,
    LSC_UPDATE = 174,
    RANGE = 175,
    LABEL = 176,
    STRUCT = 177,
    REF = 178,
    URGENT = 179,
    COMMITTED = 180,
    BROADCAST = 181,
    HYBRID = 182,
    TYPEDEF = 183,
    PROCESS = 184,
    PROCESS_SET = 185,
    INSTANCE = 186,
    META = 187,
    FUNCTION = 188,
    EXTERNAL_FUNCTION = 189,
    LSC_INSTANCE = 190,

    // MITL formulas.
    MITL_FORMULA = 191,
    MITL_RELEASE = 192,
    MITL_UNTIL = 193,
    MITL_CONJ = 194,
    MITL_DISJ = 195,
    MITL_NEXT = 196,
    MITL_ATOM = 197,
    MITL_EXISTS = 198,
    MITL_FORALL = 199,

    // Dynamic processes.
    SPAWN = 200,
    EXIT = 201,
    NUMOF = 202,
    FORALL_DYNAMIC = 203,
    EXISTS_DYNAMIC = 204,
    SUM_DYNAMIC = 205,
    FOREACH_DYNAMIC = 206,
    PROCESS_VAR_MEMBER = 207,
    PROCESSVAR = 208,              // type kind only
    DYNAMIC_CONSTRAINT_SUM = 209,  // type kind only
};

/// Number of kinds; every value lies in [0, KIND_COUNT).
inline constexpr std::int32_t KIND_COUNT = 210;

/// Operand count marking kinds whose count is stored in the node (createNary).
inline constexpr std::int8_t VARIABLE_OPERANDS = -1;

namespace detail {
extern const std::array<std::int8_t, KIND_COUNT> kindOperandCount;
}

/// The fixed number of operands of an expression node of the kind, or VARIABLE_OPERANDS for
/// SIMULATE, SIMULATE_PRED, LIST, CALL, CALL_EXTERNAL and SPAWN. Type kinds have 0.
inline int fixedOperandCount(kind_t kind) noexcept {
    return detail::kindOperandCount[kind];
}

/// SPAWN through SUM_DYNAMIC (FOREACH_DYNAMIC is not one of them).
constexpr bool isDynamicKind(kind_t kind) noexcept { return kind >= SPAWN && kind <= SUM_DYNAMIC; }

/// ABS through RANDOM_WEIBULL: the functions written by name.
constexpr bool isBuiltinFunctionKind(kind_t kind) noexcept { return kind >= ABS && kind <= RANDOM_WEIBULL; }

/// FABS through RANDOM_WEIBULL (ABS is integral and not in the family).
constexpr bool isFloatingPointKind(kind_t kind) noexcept { return kind >= FABS && kind <= RANDOM_WEIBULL; }

/// RANDOM through RANDOM_WEIBULL.
constexpr bool isRandomKind(kind_t kind) noexcept { return kind >= RANDOM && kind <= RANDOM_WEIBULL; }

/// ASSIGN through ASSIGN_RSHIFT.
constexpr bool isAssignmentKind(kind_t kind) noexcept { return kind >= ASSIGN && kind <= ASSIGN_RSHIFT; }

/// The statistical query kinds as the property builder groups them: 108..116, MIN_EXP, MAX_EXP
/// and MITL_FORMULA.
constexpr bool isStatisticalQueryKind(kind_t kind) noexcept {
    return (kind >= UNSUPPORTED_QUERY && kind <= SIMULATE_PRED) || kind == MIN_EXP || kind == MAX_EXP ||
           kind == MITL_FORMULA;
}

/// The name a built-in function is written by ("fabs", "random_tri", ...); null for other kinds.
const char* builtinFunctionName(kind_t kind) noexcept;

}  // namespace QORL
