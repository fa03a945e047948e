// The keyword table (see keywords.h).
#include "parser/keywords.h"

#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "parser/grammar.hpp"

namespace QORL {

namespace {

using Table = std::unordered_map<std::string_view, Keyword>;

// The rows below join these bits with |, and a lookup later masks them with the parse's mode. A
// word carrying OLD_SYNTAX, NEW_SYNTAX and QUERY has flags 1 + 2 + 4 = 7, which meets mode 9 in
// bit 1, mode 10 in bit 2 and mode 4 in bit 4. The model bit 8 has no flag here, so modes 9 and 10
// are told apart by bits 1 and 2 alone; a flag of value 8 would match in both.
constexpr std::uint32_t OLD_SYNTAX = Keyword::OLD_SYNTAX;
constexpr std::uint32_t NEW_SYNTAX = Keyword::NEW_SYNTAX;
// Rows with this bit but neither syntax bit, such as "deadlock", match in query mode only: 4 & 9
// and 4 & 10 are both 0, so isKeyword answers false for them in either model mode.
constexpr std::uint32_t QUERY = Keyword::QUERY;
// 0x10 lies outside modes 9, 10 and 4, so a row needs QUERY beside it to match: "control" has
// 0x14, and 0x14 & 4 = 4.
constexpr std::uint32_t STRATEGY = Keyword::STRATEGY;
// This bit does not cancel the others. "Pmax" has 0x24, and 0x24 & 4 is not 0, so code that must
// skip disabled words has to test this bit on the entry itself.
constexpr std::uint32_t DISABLED = Keyword::DISABLED;

// Every keyword with its token and the syntax modes that know it.
constexpr std::pair<std::string_view, Keyword> entries[] = {
    // old syntax and new syntax
    {"const", {T_CONST, OLD_SYNTAX | NEW_SYNTAX}},
    {"guard", {T_GUARD, OLD_SYNTAX | NEW_SYNTAX}},
    {"sync", {T_SYNC, OLD_SYNTAX | NEW_SYNTAX}},
    {"assign", {T_ASSIGN, OLD_SYNTAX | NEW_SYNTAX}},
    {"probability", {T_PROBABILITY, OLD_SYNTAX | NEW_SYNTAX}},
    {"process", {T_PROCESS, OLD_SYNTAX | NEW_SYNTAX}},
    {"state", {T_STATE, OLD_SYNTAX | NEW_SYNTAX}},
    {"branchpoint", {T_BRANCHPOINT, OLD_SYNTAX | NEW_SYNTAX}},
    {"init", {T_INIT, OLD_SYNTAX | NEW_SYNTAX}},
    {"trans", {T_TRANS, OLD_SYNTAX | NEW_SYNTAX}},
    {"urgent", {T_URGENT, OLD_SYNTAX | NEW_SYNTAX}},
    {"commit", {T_COMMIT, OLD_SYNTAX | NEW_SYNTAX}},
    {"broadcast", {T_BROADCAST, OLD_SYNTAX | NEW_SYNTAX}},
    {"priority", {T_PRIORITY, OLD_SYNTAX | NEW_SYNTAX}},
    {"bool", {T_BOOL, OLD_SYNTAX | NEW_SYNTAX}},
    {"double", {T_DOUBLE, OLD_SYNTAX | NEW_SYNTAX}},
    {"chan", {T_CHAN, OLD_SYNTAX | NEW_SYNTAX}},
    {"clock", {T_CLOCK, OLD_SYNTAX | NEW_SYNTAX}},
    {"void", {T_VOID, OLD_SYNTAX | NEW_SYNTAX}},
    // old syntax and new syntax and query
    {"system", {T_SYSTEM, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"true", {T_TRUE, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"false", {T_FALSE, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"and", {T_KW_AND, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"or", {T_KW_OR, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"not", {T_KW_NOT, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"imply", {T_KW_IMPLY, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"int", {T_INT, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    {"scalar", {T_SCALAR, OLD_SYNTAX | NEW_SYNTAX | QUERY}},
    // new syntax
    {"select", {T_SELECT, NEW_SYNTAX}},
    {"xor", {T_KW_XOR, NEW_SYNTAX}},
    {"for", {T_FOR, NEW_SYNTAX}},
    {"while", {T_WHILE, NEW_SYNTAX}},
    {"do", {T_DO, NEW_SYNTAX}},
    {"if", {T_IF, NEW_SYNTAX}},
    {"else", {T_ELSE, NEW_SYNTAX}},
    {"default", {T_DEFAULT, NEW_SYNTAX}},
    {"return", {T_RETURN, NEW_SYNTAX}},
    {"typedef", {T_TYPEDEF, NEW_SYNTAX}},
    {"struct", {T_STRUCT, NEW_SYNTAX}},
    {"import", {T_IMPORT, NEW_SYNTAX}},
    {"meta", {T_META, NEW_SYNTAX}},
    {"before_update", {T_BEFORE, NEW_SYNTAX}},
    {"after_update", {T_AFTER, NEW_SYNTAX}},
    {"progress", {T_PROGRESS, NEW_SYNTAX}},
    {"gantt", {T_GANTT, NEW_SYNTAX}},
    {"assert", {T_ASSERT, NEW_SYNTAX}},
    {"IO", {T_IO, NEW_SYNTAX}},
    {"string", {T_STRING, NEW_SYNTAX}},
    {"hybrid", {T_HYBRID, NEW_SYNTAX}},
    {"dynamic", {T_DYNAMIC, NEW_SYNTAX}},
    {"spawn", {T_SPAWN, NEW_SYNTAX}},
    {"exit", {T_EXIT, NEW_SYNTAX}},
    {"query", {T_QUERY, NEW_SYNTAX}},
    {"location", {T_LOCATION, NEW_SYNTAX}},
    // query
    {"deadlock", {T_DEADLOCK, QUERY}},
    {"simulate", {T_SIMULATE, QUERY}},
    {"sat", {T_SCENARIO, QUERY}},
    {"inf", {T_INF, QUERY}},
    {"sup", {T_SUP, QUERY}},
    {"Pr", {T_PROBA, QUERY}},
    {"X", {T_MITL_NEXT, QUERY}},
    {"numOf", {T_NUMOF, QUERY}},
    {"foreach", {T_FOREACH, QUERY}},
    // query and strategy
    {"control", {T_CONTROL, QUERY | STRATEGY}},
    {"control_t", {T_CONTROL_T, QUERY | STRATEGY}},
    {"simulation", {T_SIMULATION, QUERY | STRATEGY}},
    {"minE", {T_MINEXP, QUERY | STRATEGY}},
    {"maxE", {T_MAXEXP, QUERY | STRATEGY}},
    {"minPr", {T_MINPR, QUERY | STRATEGY}},
    {"maxPr", {T_MAXPR, QUERY | STRATEGY}},
    {"loadStrategy", {T_LOAD_STRAT, QUERY | STRATEGY}},
    {"saveStrategy", {T_SAVE_STRAT, QUERY | STRATEGY}},
    {"under", {T_SUBJECT, QUERY | STRATEGY}},
    {"imitate", {T_IMITATE, QUERY | STRATEGY}},
    {"strategy", {T_STRATEGY, QUERY | STRATEGY}},
    // query and disabled
    {"Pmax", {T_PMAX, QUERY | DISABLED}},
    // new syntax and query
    {"forall", {T_FORALL, NEW_SYNTAX | QUERY}},
    {"exists", {T_EXISTS, NEW_SYNTAX | QUERY}},
    {"sum", {T_SUM, NEW_SYNTAX | QUERY}},
    {"abs", {T_ABS, NEW_SYNTAX | QUERY}},
    {"fabs", {T_FABS, NEW_SYNTAX | QUERY}},
    {"fmod", {T_FMOD, NEW_SYNTAX | QUERY}},
    {"fma", {T_FMA, NEW_SYNTAX | QUERY}},
    {"fmax", {T_FMAX, NEW_SYNTAX | QUERY}},
    {"fmin", {T_FMIN, NEW_SYNTAX | QUERY}},
    {"fdim", {T_FDIM, NEW_SYNTAX | QUERY}},
    {"exp", {T_EXP, NEW_SYNTAX | QUERY}},
    {"exp2", {T_EXP2, NEW_SYNTAX | QUERY}},
    {"expm1", {T_EXPM1, NEW_SYNTAX | QUERY}},
    {"ln", {T_LN, NEW_SYNTAX | QUERY}},
    {"log", {T_LOG, NEW_SYNTAX | QUERY}},
    {"log10", {T_LOG10, NEW_SYNTAX | QUERY}},
    {"log2", {T_LOG2, NEW_SYNTAX | QUERY}},
    {"log1p", {T_LOG1P, NEW_SYNTAX | QUERY}},
    {"pow", {T_POW, NEW_SYNTAX | QUERY}},
    {"sqrt", {T_SQRT, NEW_SYNTAX | QUERY}},
    {"cbrt", {T_CBRT, NEW_SYNTAX | QUERY}},
    {"hypot", {T_HYPOT, NEW_SYNTAX | QUERY}},
    {"sin", {T_SIN, NEW_SYNTAX | QUERY}},
    {"cos", {T_COS, NEW_SYNTAX | QUERY}},
    {"tan", {T_TAN, NEW_SYNTAX | QUERY}},
    {"asin", {T_ASIN, NEW_SYNTAX | QUERY}},
    {"acos", {T_ACOS, NEW_SYNTAX | QUERY}},
    {"atan", {T_ATAN, NEW_SYNTAX | QUERY}},
    {"atan2", {T_ATAN2, NEW_SYNTAX | QUERY}},
    {"sinh", {T_SINH, NEW_SYNTAX | QUERY}},
    {"cosh", {T_COSH, NEW_SYNTAX | QUERY}},
    {"tanh", {T_TANH, NEW_SYNTAX | QUERY}},
    {"asinh", {T_ASINH, NEW_SYNTAX | QUERY}},
    {"acosh", {T_ACOSH, NEW_SYNTAX | QUERY}},
    {"atanh", {T_ATANH, NEW_SYNTAX | QUERY}},
    {"erf", {T_ERF, NEW_SYNTAX | QUERY}},
    {"erfc", {T_ERFC, NEW_SYNTAX | QUERY}},
    {"tgamma", {T_TGAMMA, NEW_SYNTAX | QUERY}},
    {"lgamma", {T_LGAMMA, NEW_SYNTAX | QUERY}},
    {"ceil", {T_CEIL, NEW_SYNTAX | QUERY}},
    {"floor", {T_FLOOR, NEW_SYNTAX | QUERY}},
    {"trunc", {T_TRUNC, NEW_SYNTAX | QUERY}},
    {"round", {T_ROUND, NEW_SYNTAX | QUERY}},
    {"fint", {T_FINT, NEW_SYNTAX | QUERY}},
    {"ldexp", {T_LDEXP, NEW_SYNTAX | QUERY}},
    {"ilogb", {T_ILOGB, NEW_SYNTAX | QUERY}},
    {"logb", {T_LOGB, NEW_SYNTAX | QUERY}},
    {"nextafter", {T_NEXTAFTER, NEW_SYNTAX | QUERY}},
    {"copysign", {T_COPYSIGN, NEW_SYNTAX | QUERY}},
    {"fpclassify", {T_FPCLASSIFY, NEW_SYNTAX | QUERY}},
    {"isfinite", {T_ISFINITE, NEW_SYNTAX | QUERY}},
    {"isinf", {T_ISINF, NEW_SYNTAX | QUERY}},
    {"isnan", {T_ISNAN, NEW_SYNTAX | QUERY}},
    {"isnormal", {T_ISNORMAL, NEW_SYNTAX | QUERY}},
    {"signbit", {T_SIGNBIT, NEW_SYNTAX | QUERY}},
    {"isunordered", {T_ISUNORDERED, NEW_SYNTAX | QUERY}},
    {"random", {T_RANDOM, NEW_SYNTAX | QUERY}},
    {"random_arcsine", {T_RANDOM_ARCSINE, NEW_SYNTAX | QUERY}},
    {"random_beta", {T_RANDOM_BETA, NEW_SYNTAX | QUERY}},
    {"random_gamma", {T_RANDOM_GAMMA, NEW_SYNTAX | QUERY}},
    {"random_normal", {T_RANDOM_NORMAL, NEW_SYNTAX | QUERY}},
    {"random_poisson", {T_RANDOM_POISSON, NEW_SYNTAX | QUERY}},
    {"random_tri", {T_RANDOM_TRI, NEW_SYNTAX | QUERY}},
    {"random_weibull", {T_RANDOM_WEIBULL, NEW_SYNTAX | QUERY}},
};

// A static inside the function is built on the first call, whoever makes it, so a lookup from
// another source file's static initialiser still finds a full table. The rows are constexpr and
// therefore ready before any such call.
const Table& table()
{
    // The keys are views of the string literals in the rows, which live as long as the program; a
    // key viewing a temporary string would dangle. The map holds one entry per spelling and does
    // not merge flags, so a word's modes must all stand in a single row, with one token for all of
    // them.
    static const Table keywords(std::begin(entries), std::end(entries));
    return keywords;
}

// Builds the table during program start-up rather than at the first identifier.
[[maybe_unused]] const Table& builtAtStartUp = table();

}  // namespace

// The mode plays no part here, so the caller must check the entry's flags. The match is exact and
// case-sensitive over length characters, and no terminating NUL is needed: "integer" with length 3
// finds "int", with length 7 it gives null.
const Keyword* findKeyword(const char* name, std::size_t length)
{
    const Table& keywords = table();
    const auto found = keywords.find(std::string_view(name, length));
    // The pointer leads into the map's own entry. It stays valid because the map is never changed
    // after it is built, and the caller must not free it.
    return found == keywords.end() ? nullptr : &found->second;
}

// One shared bit is enough. "select" has flags 2: mode 10 gives 2 & 10 = 2, a keyword, while mode
// 9 gives 2 & 9 = 0, an ordinary name. Mode 0 matches nothing.
bool isKeyword(const char* name, std::size_t length, std::uint32_t mode)
{
    const Keyword* keyword = findKeyword(name, length);
    // The null test must come first, since a name outside the table has no flags to read. The
    // inner parentheses matter too: != binds tighter than &, so without them flags would be masked
    // with the truth value 1, and "select" in mode 10 would give 2 & 1 = 0.
    return keyword != nullptr && (keyword->flags & mode) != 0;
}

}  // namespace QORL
