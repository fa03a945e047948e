// Tables indexed by kind: operand counts and the names of the built-in functions.
#include "modeldoc/kind.h"

#include <array>

namespace QORL {

namespace {

// Works by layers: a loop fills a range of kinds, then single lines overwrite the exceptions, so
// an exception moved above its loop would be lost. The ranges follow the numeric values of the
// enumeration.
constexpr std::array<std::int8_t, KIND_COUNT> makeOperandCounts() {
    // A kind with operands that gets no line below also stays at 0, and the compiler does not
    // report it.
    std::array<std::int8_t, KIND_COUNT> n{};  // type kinds and leaves stay 0
    for (int k = PLUS; k <= SUM; ++k) n[k] = 2;
    n[RATE] = 1;
    n[NOT] = 1;
    // One operand is the default from ABS to RANDOM_WEIBULL; the list and the two lines after it
    // raise some kinds to 2 or 3.
    for (int k = ABS; k <= RANDOM_WEIBULL; ++k) n[k] = 1;
    for (kind_t k : {FMOD, FMAX, FMIN, FDIM, POW, HYPOT, ATAN2, LDEXP, NEXTAFTER, COPYSIGN, RANDOM_ARCSINE,
                     RANDOM_BETA, RANDOM_GAMMA, RANDOM_NORMAL, RANDOM_WEIBULL})
        n[k] = 2;
    n[FMA] = 3;
    n[RANDOM_TRI] = 3;
    for (int k = ASSIGN; k <= ASSIGN_RSHIFT; ++k) n[k] = 2;
    for (int k = EF; k <= AG; ++k) n[k] = 1;
    for (int k = LEADS_TO; k <= AG_AF; ++k) n[k] = 2;
    n[UNSUPPORTED_QUERY] = 1;
    for (int k = PROBA_GE_BOX; k <= PROBA_ESTIMATE_DIAMOND; ++k) n[k] = 5;
    n[PROBA_COMPARE] = 8;
    n[PROBA_EXPECTED] = 5;
    // The marker is -1, not a count: test for it before using an entry as a size. The element type
    // must stay signed to hold it.
    n[SIMULATE] = VARIABLE_OPERANDS;
    n[SIMULATE_PRED] = VARIABLE_OPERANDS;
    n[CONTROL] = 1;
    n[CONTROL_PARTIAL] = 2;
    n[CONTROL_EF] = 1;
    n[CONTROL_TIME_OPT] = 3;
    n[CONTROL_TIME_OPT_1] = 2;
    n[CONTROL_TIME_OPT_0] = 1;
    n[CONTROL_BOUNDED] = 3;
    n[MIN_EXP] = 7;
    n[MAX_EXP] = 7;
    n[SAVE_STRATEGY] = 1;
    n[LOAD_STRATEGY] = 3;
    n[SUP] = 2;
    n[INF] = 2;
    n[SCENARIO] = 1;
    n[SCENARIO_BOUNDS] = 2;
    n[ARRAY] = 2;
    for (int k = POST_INCREMENT; k <= UNARY_MINUS; ++k) n[k] = 1;
    n[LIST] = VARIABLE_OPERANDS;
    n[DOT] = 1;
    n[INLINE_IF] = 3;
    n[COMMA] = 2;
    n[SYNC] = 1;
    n[CALL] = VARIABLE_OPERANDS;
    n[CALL_EXTERNAL] = VARIABLE_OPERANDS;
    n[MITL_FORMULA] = 1;
    n[MITL_RELEASE] = 4;
    n[MITL_UNTIL] = 4;
    n[MITL_CONJ] = 2;
    n[MITL_DISJ] = 2;
    n[MITL_NEXT] = 1;
    n[MITL_ATOM] = 1;
    n[MITL_EXISTS] = 3;
    n[MITL_FORALL] = 3;
    n[SPAWN] = VARIABLE_OPERANDS;
    n[NUMOF] = 1;
    // This range runs one family further than isDynamicKind, which leaves out FOREACH_DYNAMIC.
    for (int k = FORALL_DYNAMIC; k <= FOREACH_DYNAMIC; ++k) n[k] = 3;
    n[PROCESS_VAR_MEMBER] = 2;
    return n;
}

// Indexed by kind minus ABS, so the order must match the enumeration: RANDOM is 81 and ABS 28,
// giving entry 53, "random". A surplus name fails to compile, but a missing one leaves a null
// pointer at the end.
constexpr const char* functionNames[RANDOM_WEIBULL - ABS + 1] = {
    "abs",        "fabs",          "fmod",        "fma",          "fmax",          "fmin",
    "fdim",       "exp",           "exp2",        "expm1",        "ln",            "log",
    "log10",      "log2",          "log1p",       "pow",          "sqrt",          "cbrt",
    "hypot",      "sin",           "cos",         "tan",          "asin",          "acos",
    "atan",       "atan2",         "sinh",        "cosh",         "tanh",          "asinh",
    "acosh",      "atanh",         "erf",         "erfc",         "tgamma",        "lgamma",
    "ceil",       "floor",         "trunc",       "round",        "fint",          "ldexp",
    "ilogb",      "logb",          "nextafter",   "copysign",     "fpclassify",    "isfinite",
    "isinf",      "isnan",         "isnormal",    "signbit",      "isunordered",   "random",
    "random_arcsine", "random_beta", "random_gamma", "random_normal", "random_poisson", "random_tri",
    "random_weibull"};

}  // namespace

namespace detail {
// Without extern, a const object at namespace scope would be local to this source file.
extern const std::array<std::int8_t, KIND_COUNT> kindOperandCount = makeOperandCounts();
}  // namespace detail

const char* builtinFunctionName(kind_t kind) noexcept {
    // The test has to come before the subtraction is used: PLUS would give index -28.
    return isBuiltinFunctionKind(kind) ? functionNames[kind - ABS] : nullptr;
}

}  // namespace QORL
