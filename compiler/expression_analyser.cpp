// The range analysis: value ranges of expressions, the cells of lvalues and the read and write
// sets of expressions, over the compiler's symbol tree and variables, without running code.
//
// Bounds are computed in 64 bits: run-time arithmetic wraps modulo 2^32, so a bound that leaves
// int32 widens the range to the whole of int32 (a clock bound then fails its limit check).
// Left-leaning chains of binary operators and commas (a sum of 100,000 terms) are walked by a
// loop over the chain, not by one call per level: only right operands and other kinds recurse.
#include "compiler/compiler.h"
#include "compiler/internal/unrolling.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/variable.h"
#include "modeldoc/type_exception.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using QORL::expression_t;
using QORL::kind_t;
using QORL::type_t;
using range_t = ExpressionAnalyser::range_t;
using indexrange_t = ExpressionAnalyser::indexrange_t;

namespace {

constexpr range_t fullRange{INT32_MIN, INT32_MAX};
constexpr range_t trueRange{1, 1};
constexpr range_t falseRange{0, 0};
constexpr range_t unknownTruth{0, 1};
// The field index of a process's location.
constexpr int32_t locationField = INT32_MAX;

const char* const outOfBounds = "Array index out of bounds";
// The message with what a user needs to mend the index: its value (or range) and the bounds.
std::string outOfBoundsText(range_t index, int32_t lower, int32_t upper)
{
    const std::string value = index.low == index.high
                                  ? std::to_string(index.low)
                                  : "[" + std::to_string(index.low) + ", " + std::to_string(index.high) + "]";
    return std::string(outOfBounds) + ": the index " + value + " lies outside the bounds [" + std::to_string(lower) +
           ", " + std::to_string(upper) + "]";
}

const char* const indexNotImplemented =
    "Not Implemented: Symbol* ExpressionAnalyser::collectPossibleIndex(QORL::expression_t, "
    "ExpressionAnalyser::indexrange_t&)";

[[noreturn]] void unsupported(const expression_t& e)
{
    throw Bug("Expression not supported (" + std::to_string(e.getKind()) + ")");
}

bool isExactly(range_t r, int32_t v)
{
    return r.low == v && r.high == v;
}

bool containsZero(range_t r)
{
    return r.low <= 0 && 0 <= r.high;
}

// The range of values lo..hi computed in 64 bits. Run-time arithmetic wraps modulo 2^32, so
// a bound beyond int32 means the wrapped value may be any: the whole range.
range_t fitted(int64_t lo, int64_t hi)
{
    if (lo < INT32_MIN || hi > INT32_MAX || lo > INT32_MAX || hi < INT32_MIN) {
        return fullRange;
    }
    return {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
}

// The truth of every value of r: surely 0, surely not 0.
bool isFalse(range_t r)
{
    return isExactly(r, 0);
}

bool isTrue(range_t r)
{
    return !containsZero(r);
}

range_t hull(int64_t a, int64_t b, int64_t c, int64_t d)
{
    return fitted(std::min({a, b, c, d}), std::max({a, b, c, d}));
}

// Shift counts as the byte code uses them: a negative count fails at run time, and only the
// count modulo 32 shifts, so a count range leaving 0..31 may shift by any of them.
range_t shiftCounts(range_t b)
{
    const int32_t low = std::max(b.low, 0);
    if (b.high > 31 || low > b.high) {
        return {0, 31};
    }
    return {low, b.high};
}

// a << s and a >> s are monotone in a and in s, so the corners bound them.
range_t shiftRange(range_t a, kind_t op, range_t b)
{
    const range_t s = shiftCounts(b);
    const auto shift = [op](int64_t value, int32_t count) {
        return op == QORL::BIT_LSHIFT ? value * (int64_t{1} << count) : value >> count;
    };
    return hull(shift(a.low, s.low), shift(a.low, s.high), shift(a.high, s.low), shift(a.high, s.high));
}

// a / b truncating; false for a division by zero. In 64 bits, the lowest value by -1 does not
// trap here: its quotient leaves int32 and so widens to the whole range.
bool quotient(int64_t a, int64_t b, int64_t& out)
{
    if (b == 0) {
        return false;
    }
    out = a / b;
    return true;
}

int64_t magnitude(int32_t v)
{
    return std::llabs(static_cast<int64_t>(v));
}

range_t divisionRange(range_t a, range_t b)
{
    int64_t q[4];
    // The divisor keeps one sign: the four corner quotients bound the result.
    if ((b.low > 0 && b.high > 0) || (b.low < 0 && b.high < 0)) {
        if (!quotient(a.low, b.low, q[0]) || !quotient(a.low, b.high, q[1]) || !quotient(a.high, b.low, q[2]) ||
            !quotient(a.high, b.high, q[3])) {
            return fullRange;
        }
        return hull(q[0], q[1], q[2], q[3]);
    }
    const int64_t negLow = -static_cast<int64_t>(a.low);
    const int64_t negHigh = -static_cast<int64_t>(a.high);
    if ((b.low != 0) == (b.high != 0)) {
        return hull(a.low, negLow, a.high, negHigh);
    }
    if (b.high == 0) {
        if (!quotient(a.low, b.low, q[0]) || !quotient(a.high, b.low, q[1])) {
            return fullRange;
        }
        return hull(q[0], negLow, q[1], negHigh);
    }
    if (!quotient(a.low, b.high, q[0]) || !quotient(a.high, b.high, q[1])) {
        return fullRange;
    }
    return hull(a.low, q[0], a.high, q[1]);
}

range_t remainderRange(range_t a, range_t b)
{
    if (a.low == a.high && b.low == b.high) {
        if (b.low == 0) {
            return fullRange;
        }
        // INT32_MIN % -1 is 0, but the division traps.
        const int32_t r = b.low == -1 ? 0 : a.low % b.low;
        return {r, r};
    }
    // |a % b| < |b|; in 64 bits, so that a divisor reaching INT32_MIN bounds nothing less.
    const int64_t m = std::max(magnitude(b.low), magnitude(b.high));
    const int64_t low = std::max<int64_t>(std::min<int64_t>(a.low, 0), -m);
    const int64_t high = std::min<int64_t>(std::max<int64_t>(a.high, 0), m);
    return {static_cast<int32_t>(std::max<int64_t>(low, INT32_MIN)),
            static_cast<int32_t>(std::min<int64_t>(high, INT32_MAX))};
}

// Every value of a & b, a | b and a ^ b lies below the least power of two p above the largest
// magnitude: in [0, p - 1] when the result cannot be negative, else in [-p, p - 1].
range_t bitwiseRange(kind_t op, range_t a, range_t b)
{
    const int64_t m = std::max({magnitude(a.low), magnitude(a.high), magnitude(b.low), magnitude(b.high)});
    int64_t p = 1;
    while (p <= m && p < (int64_t{1} << 31)) {
        p <<= 1;
    }
    const bool aNatural = a.low >= 0;
    const bool bNatural = b.low >= 0;
    const bool natural = op == QORL::BIT_AND ? (aNatural || bNatural) : (aNatural && bNatural);
    const auto high = static_cast<int32_t>(p - 1);
    return natural ? range_t{0, high} : range_t{static_cast<int32_t>(std::max<int64_t>(-p, INT32_MIN)), high};
}

range_t lessRange(range_t a, range_t b)
{
    if (b.low > a.high) {
        return trueRange;
    }
    if (a.low > b.high && a.low > b.low) {
        return falseRange;
    }
    return unknownTruth;
}

range_t lessEqualRange(range_t a, range_t b)
{
    if (b.low > a.high) {
        return trueRange;
    }
    if (a.low > b.high) {
        return a.low > b.low ? falseRange : unknownTruth;
    }
    if (b.high < a.high) {
        return unknownTruth;
    }
    return a.high == b.low ? trueRange : unknownTruth;
}

range_t equalRange(range_t a, range_t b, bool equal)
{
    const range_t yes = equal ? trueRange : falseRange;
    const range_t no = equal ? falseRange : trueRange;
    if ((a.low <= b.low && b.low > a.high) || (a.low > b.low && a.low > b.high)) {
        return no;
    }
    if (std::min(a.low, b.low) == std::max(a.high, b.high)) {
        return yes;
    }
    return unknownTruth;
}

// The operators whose range rangeOfBinary gives: the integer operators, && and ||, and the
// comparisons (xor has no rule).
bool hasBinaryRange(kind_t kind)
{
    const QORL::kind_family_t family = QORL::kindFamily(kind);
    return family == QORL::kind_family_t::arithmetic || family == QORL::kind_family_t::comparison ||
           kind == QORL::AND || kind == QORL::OR;
}

// The range of a op b; false when op has no rule.
bool binaryRange(range_t a, kind_t op, range_t b, range_t& out)
{
    switch (op) {
    case QORL::PLUS: out = fitted(int64_t{a.low} + b.low, int64_t{a.high} + b.high); return true;
    case QORL::MINUS: out = fitted(int64_t{a.low} - b.high, int64_t{a.high} - b.low); return true;
    case QORL::MULT:
        out = hull(int64_t{a.low} * b.low, int64_t{a.low} * b.high, int64_t{a.high} * b.low, int64_t{a.high} * b.high);
        return true;
    case QORL::DIV: out = divisionRange(a, b); return true;
    case QORL::MOD: out = remainderRange(a, b); return true;
    case QORL::BIT_AND:
    case QORL::BIT_OR:
    case QORL::BIT_XOR: out = bitwiseRange(op, a, b); return true;
    case QORL::BIT_LSHIFT:
    case QORL::BIT_RSHIFT: out = shiftRange(a, op, b); return true;
    // && and || give 0 or 1 whatever their operands hold.
    case QORL::AND:
        out = isFalse(a) || isFalse(b) ? falseRange : (isTrue(a) && isTrue(b) ? trueRange : unknownTruth);
        return true;
    case QORL::OR:
        out = isTrue(a) || isTrue(b) ? trueRange : (isFalse(a) && isFalse(b) ? falseRange : unknownTruth);
        return true;
    case QORL::MIN: out = {std::min(a.low, b.low), std::min(a.high, b.high)}; return true;
    case QORL::MAX: out = {std::max(a.low, b.low), std::max(a.high, b.high)}; return true;
    case QORL::LT: out = lessRange(a, b); return true;
    case QORL::LE: out = lessEqualRange(a, b); return true;
    case QORL::GT: out = lessRange(b, a); return true;
    case QORL::GE: out = lessEqualRange(b, a); return true;
    case QORL::EQ: out = equalRange(a, b, true); return true;
    case QORL::NEQ: out = equalRange(a, b, false); return true;
    default: return false;
    }
}

range_t checkedBinaryRange(range_t a, kind_t op, range_t b, const expression_t& x, const expression_t& y)
{
    range_t out;
    if (!binaryRange(a, op, b, out)) {
        throw UndefinedRangeException("rangeOfBinary: " + x.toString() + " " + y.toString());
    }
    return out;
}

kind_t assignmentOperator(kind_t kind)
{
    switch (kind) {
    case QORL::ASSIGN_PLUS: return QORL::PLUS;
    case QORL::ASSIGN_MINUS: return QORL::MINUS;
    case QORL::ASSIGN_MULT: return QORL::MULT;
    case QORL::ASSIGN_DIV: return QORL::DIV;
    case QORL::ASSIGN_MOD: return QORL::MOD;
    case QORL::ASSIGN_AND: return QORL::BIT_AND;
    case QORL::ASSIGN_OR: return QORL::BIT_OR;
    case QORL::ASSIGN_XOR: return QORL::BIT_XOR;
    case QORL::ASSIGN_LSHIFT: return QORL::BIT_LSHIFT;
    case QORL::ASSIGN_RSHIFT: return QORL::BIT_RSHIFT;
    default: throw Bug("Not a compound assignment");
    }
}

range_t intersect(range_t declared, range_t value)
{
    return {std::max(declared.low, value.low), std::min(declared.high, value.high)};
}

// The left operands of a chain, outermost first, down to the first node not in the chain
// (which is not included).
template <typename InChain>
std::vector<const expression_t*> leftSpine(const expression_t& root, InChain inChain)
{
    std::vector<const expression_t*> spine;
    for (const expression_t* node = &root; inChain(node->getKind()); node = &(*node)[0]) {
        spine.push_back(node);
    }
    return spine;
}

// Operators whose reads are those of both operands and then the cells of both: the integer,
// logical and comparison operators and a : b.
bool readsBothWithCells(kind_t kind)
{
    const QORL::kind_family_t family = QORL::kindFamily(kind);
    return family == QORL::kind_family_t::arithmetic || family == QORL::kind_family_t::logical ||
           family == QORL::kind_family_t::comparison || kind == QORL::FRACTION;
}

bool readsChainKind(kind_t kind)
{
    return readsBothWithCells(kind) || kind == QORL::COMMA;
}

bool writesChainKind(kind_t kind)
{
    return readsBothWithCells(kind) || kind == QORL::ARRAY || kind == QORL::COMMA;
}

// The kinds no collector handles: powers, query operators, deadlock, type kinds and MITL.
bool isQueryOrTypeKind(kind_t kind)
{
    return QORL::isQueryKind(kind) || QORL::isTypeKind(kind) || QORL::isMitlKind(kind) || kind == QORL::POWER ||
           kind == QORL::REF_INDEX || kind == QORL::DEADLOCK || kind == QORL::FOREACH_DYNAMIC;
}

// Kinds that may designate storage; every other expression occupies no cells.
bool mayDesignateStorage(kind_t kind)
{
    switch (kind) {
    case QORL::IDENTIFIER:
    case QORL::ARRAY:
    case QORL::DOT:
    case QORL::PRE_INCREMENT:
    case QORL::PRE_DECREMENT:
    case QORL::INLINE_IF:
    case QORL::COMMA:
    case QORL::CALL:
    case QORL::CALL_EXTERNAL: return true;
    default: return QORL::isAssignmentKind(kind);
    }
}

// The node describing referenced storage, stepping through references.
Symbol* throughReferences(Symbol* s)
{
    while (s != nullptr && s->isReference) {
        s = s->children.empty() ? nullptr : s->children.front().get();
    }
    return s;
}

Symbol* firstChild(Symbol* s)
{
    return s == nullptr || s->children.empty() ? nullptr : s->children.front().get();
}

int32_t shifted(int32_t offset, int64_t by)
{
    return static_cast<int32_t>(static_cast<int64_t>(offset) + by);
}

// The key of a process's function in the function table: "P(1).f" for the callee P[1].f.
std::string processFunctionKey(const expression_t& callee)
{
    std::string key = callee.toString();
    std::replace(key.begin(), key.end(), '[', '(');
    std::replace(key.begin(), key.end(), ']', ')');
    return key;
}

}  // namespace

ExpressionAnalyser::ExpressionAnalyser(Compiler& compiler) : compiler(compiler) {}

void ExpressionAnalyser::setScope(std::shared_ptr<Symbol> newScope)
{
    scope = std::move(newScope);
}

range_t ExpressionAnalyser::getRange(const type_t& type)
{
    switch (type.getKind()) {
    case QORL::CONSTANT:
    case QORL::ARRAY:
    case QORL::LABEL:
    case QORL::REF:
    case QORL::URGENT:
    case QORL::COMMITTED:
    case QORL::META: return getRange(type[0]);
    case QORL::CLOCK:
    case QORL::DOUBLE: return fullRange;
    case QORL::INT: return {-32768, 32767};
    case QORL::STRING:
    case QORL::LOCATION_EXPR: return {0, INT32_MAX};
    case QORL::BOOL:
    case QORL::LOCATION: return {0, 1};
    case QORL::RANGE: {
        const auto [lower, upper] = type.getRange();
        return {compiler.evaluate(lower), compiler.evaluate(upper)};
    }
    default: throw UndefinedRangeException("ExpressionAnalyser::getRange(type_t): " + type.toString());
    }
}

range_t ExpressionAnalyser::rangeOfBinary(const expression_t& x, kind_t op, const expression_t& y)
{
    const range_t a = getRange(x);
    const range_t b = getRange(y);
    return checkedBinaryRange(a, op, b, x, y);
}

range_t ExpressionAnalyser::getRange(const expression_t& e)
{
    const kind_t kind = e.getKind();
    if (hasBinaryRange(kind)) {
        const std::vector<const expression_t*> spine = leftSpine(e, hasBinaryRange);
        range_t a = getRange((*spine.back())[0]);
        for (auto link = spine.rbegin(); link != spine.rend(); ++link) {
            const expression_t& node = **link;
            a = checkedBinaryRange(a, node.getKind(), getRange(node[1]), node[0], node[1]);
        }
        return a;
    }
    if (QORL::isFloatingPointKind(kind) || kind == QORL::ABS) {
        switch (kind) {
        case QORL::ABS:
        case QORL::FABS: {
            const range_t r = getRange(e[0]);
            if (r.low >= 0) {
                return r;
            }
            if (r.high < 0) {
                return fitted(-int64_t{r.high}, -int64_t{r.low});
            }
            return fitted(0, std::max(-int64_t{r.low}, int64_t{r.high}));
        }
        case QORL::FDIM: return {0, INT32_MAX};
        case QORL::SIN:
        case QORL::COS: return {-1, 1};
        case QORL::ASIN:
        case QORL::ACOS:
        case QORL::ATAN:
        case QORL::ATAN2: return {-2, 2};
        case QORL::CEIL:
        case QORL::FLOOR:
        case QORL::TRUNC:
        case QORL::ROUND:
        case QORL::FINT: return getRange(e[0]);
        case QORL::FPCLASSIFY: return {0, 4};
        case QORL::ISFINITE:
        case QORL::ISINF:
        case QORL::ISNAN:
        case QORL::ISNORMAL:
        case QORL::SIGNBIT:
        case QORL::ISUNORDERED: return {0, 1};
        default: return fullRange;
        }
    }
    switch (kind) {
    case QORL::NOT: {
        const range_t r = getRange(e[0]);
        if (isExactly(r, 0)) {
            return trueRange;
        }
        return containsZero(r) ? unknownTruth : falseRange;
    }
    case QORL::SUM: return sumRange(e);
    case QORL::XOR: {
        const range_t a = getRange(e[0]);
        const range_t b = getRange(e[1]);
        if ((!isFalse(a) && !isTrue(a)) || (!isFalse(b) && !isTrue(b))) {
            return unknownTruth;
        }
        return isTrue(a) != isTrue(b) ? trueRange : falseRange;
    }
    case QORL::FORALL:
    case QORL::EXISTS: return unknownTruth;
    case QORL::ASSIGN: {
        const range_t declared = getDeclaredRange(e[0]);
        return intersect(declared, getRange(e[1]));
    }
    case QORL::ASSIGN_PLUS:
    case QORL::ASSIGN_MINUS:
    case QORL::ASSIGN_MULT:
    case QORL::ASSIGN_DIV:
    case QORL::ASSIGN_MOD:
    case QORL::ASSIGN_AND:
    case QORL::ASSIGN_OR:
    case QORL::ASSIGN_XOR:
    case QORL::ASSIGN_LSHIFT:
    case QORL::ASSIGN_RSHIFT: {
        const range_t declared = getDeclaredRange(e[0]);
        return intersect(declared, rangeOfBinary(e[0], assignmentOperator(kind), e[1]));
    }
    case QORL::IDENTIFIER:
    case QORL::ARRAY:
    case QORL::DOT: return getDeclaredRange(e);
    case QORL::CONSTANT: return {e.getValue(), e.getValue()};
    case QORL::POST_INCREMENT:
    case QORL::POST_DECREMENT: return getRange(e[0]);
    case QORL::PRE_INCREMENT:
    case QORL::PRE_DECREMENT: {
        const range_t r = getDeclaredRange(e[0]);
        const int32_t step = kind == QORL::PRE_INCREMENT ? 1 : -1;
        return fitted(int64_t{r.low} + step, int64_t{r.high} + step);
    }
    case QORL::UNARY_MINUS: {
        const range_t r = getRange(e[0]);
        return fitted(-int64_t{r.high}, -int64_t{r.low});
    }
    case QORL::INLINE_IF: {
        const range_t condition = getRange(e[0]);
        if (isExactly(condition, 0)) {
            return getRange(e[2]);
        }
        if (!containsZero(condition)) {
            return getRange(e[1]);
        }
        const range_t whenTrue = getRange(e[1]);
        const range_t whenFalse = getRange(e[2]);
        return {std::min(whenTrue.low, whenFalse.low), std::max(whenTrue.high, whenFalse.high)};
    }
    case QORL::COMMA: return getRange(e[1]);
    case QORL::CALL:
    case QORL::CALL_EXTERNAL: return getRange(e.getType());
    default: throw UndefinedRangeException("getRange: " + e.toString());
    }
}

range_t ExpressionAnalyser::sumRange(const expression_t& e)
{
    const QORL::symbol_t variable = e[0].getSymbol();
    const auto [lower, upper] = variable.getType().getRange();
    const int32_t lo = compiler.evaluate(lower);
    const int32_t hi = compiler.evaluate(upper);
    // The bounds of the terms added up, then widened to hold 0, the value of an empty sum.
    // In 64 bits: at most 2^32 terms of at most 2^31 each cannot overflow, and only whether the
    // final bounds fit int32 matters (wrapping sums of any order agree modulo 2^32).
    int64_t low = 0;
    int64_t high = 0;
    compiler_internal::UnrollingScope unrolling(compiler, e);
    for (int64_t i = lo; i <= hi; ++i) {
        unrolling.nextCopy();
        const range_t r = getRange(substituteConstant(e[1], variable, static_cast<int32_t>(i)));
        low += r.low;
        high += r.high;
    }
    return fitted(std::min<int64_t>(0, low), std::max<int64_t>(0, high));
}

range_t ExpressionAnalyser::getDeclaredRange(const expression_t& e)
{
    Symbol* s = resolveSymbol(e);
    if (s == nullptr) {
        return getRange(e.getType());
    }
    if (!s->isBound) {
        if (!s->type.is(QORL::CONSTANT)) {
            return getRange(s->type);
        }
        indexrange_t offsets;
        collectPossibleIndex(e, offsets);
        range_t values{INT32_MAX, INT32_MIN};
        bool fractional = false;
        offsets.forEach([&](int32_t offset) {
            Variable* variable = compiler.variableAt(offset);
            if (dynamic_cast<ConstantFPVariable*>(variable) != nullptr) {
                fractional = true;
                return;
            }
            if (dynamic_cast<ConstantVariable*>(variable) == nullptr) {
                throw Bug("Problem in getDeclaredRange(). Please report this.");
            }
            const int32_t v = variable->getValue(globalEvaluationContext);
            values = {std::min(values.low, v), std::max(values.high, v)};
        });
        // A double constant has no integer values of its own.
        return fractional ? fullRange : values;
    }
    if (s->isReference && !s->expression.empty()) {
        if (Symbol* argument = resolveSymbol(s->expression)) {
            return getRange(argument->type);
        }
    } else if (s->isReference) {
        return getRange(s->type);
    }
    return s->expression.empty() ? getRange(s->type) : getRange(s->expression);
}

Symbol* ExpressionAnalyser::resolveSymbol(const expression_t& e)
{
    switch (e.getKind()) {
    case QORL::ARRAY: return firstChild(throughReferences(resolveSymbol(e[0])));
    case QORL::DOT: {
        const kind_t base = e[0].getKind();
        if (base == QORL::CALL || base == QORL::CALL_EXTERNAL) {
            return nullptr;
        }
        Symbol* record = resolveSymbol(e[0]);
        if (record == nullptr) {
            throw QORL::errInvalidType(e.toString());
        }
        return throughReferences(record)->findByIndex(e.getIndex());
    }
    default: {
        const QORL::symbol_t symbol = e.getSymbol();
        // Hidden nodes have no parser symbol: an expression without one names none of them.
        return symbol.empty() ? nullptr : scope->find(symbol);
    }
    }
}

Symbol* ExpressionAnalyser::collectPossibleIndex(const expression_t& e, indexrange_t& out)
{
    const kind_t kind = e.getKind();
    switch (kind) {
    case QORL::IDENTIFIER: {
        const QORL::symbol_t symbol = e.getSymbol();
        Symbol* s = symbol.empty() ? nullptr : scope->find(symbol);
        if (s == nullptr) {
            return nullptr;
        }
        if (!s->isReference) {
            const int32_t offset = s->getAbsoluteOffset();
            addRange(out, {offset, offset});
            return s;
        }
        if (!s->isBound) {
            throw Bug(indexNotImplemented);
        }
        if (s->expression.empty()) {
            return s;
        }
        if (s->expression.getKind() == QORL::REF_INDEX) {
            const int32_t cell = s->expression.getValue();
            addRange(out, {cell, cell});
            return s;
        }
        return collectPossibleIndex(s->expression, out);
    }
    case QORL::ARRAY: {
        Symbol* element = nullptr;
        collectArrayIndex(e, out, element);
        return element;
    }
    case QORL::DOT: return collectField(e, out);
    case QORL::PRE_INCREMENT:
    case QORL::PRE_DECREMENT: return collectPossibleIndex(e[0], out);
    case QORL::INLINE_IF: collectPossibleIndex(e[1], out); return collectPossibleIndex(e[2], out);
    case QORL::COMMA: return collectPossibleIndex(e[1], out);
    case QORL::CALL:
    case QORL::CALL_EXTERNAL: addRange(out, {0, 0}); return resolveSymbol(e);
    default: break;
    }
    if (QORL::isAssignmentKind(kind)) {
        return collectPossibleIndex(e[0], out);
    }
    // a xor b is a value, like the other logical operators: it designates no storage.
    // The kinds no collector handles, but for E<>, E[], A<>, A[], -->, a scenario and deadlock,
    // which designate nothing.
    const bool designatesNothing = kind == QORL::EF || kind == QORL::EG || kind == QORL::AF || kind == QORL::AG ||
                                   kind == QORL::LEADS_TO || kind == QORL::SCENARIO || kind == QORL::DEADLOCK;
    const bool unsupportedKind = isQueryOrTypeKind(kind) && !designatesNothing;
    if (unsupportedKind) {
        unsupported(e);
    }
    return nullptr;
}

void ExpressionAnalyser::collectArrayIndex(const expression_t& e, indexrange_t& out, Symbol*& element)
{
    const range_t index = getRange(e[1]);
    indexrange_t bases;
    Symbol* array = throughReferences(collectPossibleIndex(e[0], bases));
    element = firstChild(array);
    if (element == nullptr) {
        return;
    }
    const int64_t lower = array->arrayLower;
    const int64_t first = std::max<int64_t>(index.low, lower);
    const int64_t last = std::min<int64_t>(index.high, array->arrayUpper);
    if (last < first) {
        throw CompileError(outOfBoundsText(index, array->arrayLower, array->arrayUpper), e[1].getPosition());
    }
    const int64_t kLo = first - lower;
    const int64_t kHi = last - lower;
    const int64_t n = element->size;
    if (n == 1) {
        for (const IndexRange& base : bases) {
            addRange(out, {shifted(base.low, kLo), shifted(base.high, kHi)});
        }
    } else if (kLo == kHi) {
        for (const IndexRange& base : bases) {
            addRange(out, {shifted(base.low, n * kLo), shifted(base.high, n * kLo)});
        }
    } else {
        // Elements of several cells with a varying index: only their first cells are starts.
        bases.forEach([&](int32_t base) {
            for (int64_t k = kLo; k <= kHi; ++k) {
                const int32_t start = shifted(base, n * k);
                addRange(out, {start, start});
            }
        });
    }
}

Symbol* ExpressionAnalyser::collectField(const expression_t& e, indexrange_t& out)
{
    indexrange_t bases;
    Symbol* record = throughReferences(collectPossibleIndex(e[0], bases));
    if (record == nullptr) {
        return nullptr;
    }
    if (e.getType().is(QORL::LOCATION_EXPR)) {
        Symbol* last = nullptr;
        if (bases.empty()) {
            return nullptr;
        }
        const int32_t first = bases.ranges.front().low;
        for (const std::shared_ptr<Symbol>& child : record->children) {
            if (child->type.is(QORL::LOCATION)) {
                const int32_t cell = shifted(first, child->offset);
                addRange(out, {cell, cell});
                last = child.get();
            }
        }
        return last;
    }
    Symbol* field = record->findByIndex(e.getIndex());
    if (field == nullptr) {
        throw Bug("Problem in collectPossibleIndex()::DOT. Please report this.");
    }
    if (bases.empty()) {
        return field;
    }
    if (field->isReference) {
        if (!field->isBound) {
            throw Bug(indexNotImplemented);
        }
        // The bound argument does not depend on the record's place.
        return collectPossibleIndex(field->expression, out);
    }
    for (const IndexRange& base : bases) {
        addRange(out, {shifted(base.low, field->offset), shifted(base.high, field->offset)});
    }
    return field;
}

indexrange_t ExpressionAnalyser::getCells(const expression_t& e)
{
    indexrange_t starts;
    const Symbol* s = collectPossibleIndex(e, starts);
    indexrange_t cells;
    if (s == nullptr || s->size < 1) {
        return cells;
    }
    // Consecutive starts of values of n cells cover one run of cells.
    const int64_t n = s->size;
    for (const IndexRange& start : starts) {
        addRange(cells, {start.low, shifted(start.high, n - 1)});
    }
    return cells;
}

void ExpressionAnalyser::uniteCells(const expression_t& e, indexrange_t& out)
{
    // Operands such as a xor b hold values, not storage, and add nothing.
    if (!e.empty() && mayDesignateStorage(e.getKind())) {
        uniteRanges(out, getCells(e));
    }
}

void ExpressionAnalyser::collectReads(const expression_t& e, indexrange_t& out)
{
    if (e.empty()) {
        return;
    }
    if (!readsChainKind(e.getKind())) {
        collectReadsOf(e, out);
        return;
    }
    const std::vector<const expression_t*> spine = leftSpine(e, readsChainKind);
    collectReadsOf((*spine.back())[0], out);
    for (auto link = spine.rbegin(); link != spine.rend(); ++link) {
        const expression_t& node = **link;
        collectReads(node[1], out);
        if (node.getKind() != QORL::COMMA) {
            uniteCells(node[0], out);
            uniteCells(node[1], out);
        }
    }
}

void ExpressionAnalyser::collectReadsOf(const expression_t& e, indexrange_t& out)
{
    if (e.empty()) {
        return;
    }
    const kind_t kind = e.getKind();
    if (readsChainKind(kind)) {
        collectReads(e, out);
        return;
    }
    const auto readsAndCells = [&](const expression_t& operand) {
        collectReads(operand, out);
        uniteCells(operand, out);
    };
    if (QORL::isFloatingPointKind(kind)) {
        for (uint32_t i = 0; i < e.getSize(); ++i) {
            readsAndCells(e[i]);
        }
        return;
    }
    if (QORL::isAssignmentKind(kind)) {
        collectReads(e[0], out);
        collectReads(e[1], out);
        uniteCells(e[1], out);
        return;
    }
    switch (kind) {
    case QORL::RATE:
    case QORL::NOT:
    case QORL::UNARY_MINUS:
    case QORL::ABS:
    case QORL::POST_INCREMENT:
    case QORL::PRE_INCREMENT:
    case QORL::POST_DECREMENT:
    case QORL::PRE_DECREMENT: readsAndCells(e[0]); return;
    case QORL::FORALL:
    case QORL::EXISTS:
    case QORL::SUM: {
        const QORL::symbol_t variable = e[0].getSymbol();
        const auto [lower, upper] = variable.getType().getRange();
        const int32_t lo = compiler.evaluate(lower);
        const int32_t hi = compiler.evaluate(upper);
        compiler_internal::UnrollingScope unrolling(compiler, e);
        for (int64_t i = lo; i <= hi; ++i) {
            unrolling.nextCopy();
            readsAndCells(substituteConstant(e[1], variable, static_cast<int32_t>(i)));
        }
        return;
    }
    case QORL::ARRAY:
        collectReads(e[0], out);
        collectReads(e[1], out);
        uniteCells(e[1], out);
        return;
    case QORL::LIST:
        for (uint32_t i = 0; i < e.getSize(); ++i) {
            readsAndCells(e[i]);
        }
        return;
    case QORL::DOT:
        if (!e[0].getType().is(QORL::PROCESS)) {
            collectReads(e[0], out);
        } else if (e.getType().is(QORL::LOCATION_EXPR)) {
            collectPossibleIndex(e, out);
        } else if (e.getIndex() == locationField) {
            uniteCells(e[0], out);
        } else if (Symbol* process = resolveSymbol(e[0])) {
            if (const Symbol* field = process->findByIndex(e.getIndex())) {
                const int32_t cell = field->getAbsoluteOffset();
                addRange(out, {cell, cell});
            }
        }
        return;
    case QORL::INLINE_IF:
        collectReads(e[0], out);
        collectReads(e[1], out);
        collectReads(e[2], out);
        uniteCells(e[0], out);
        return;
    case QORL::SYNC: collectReads(e[0], out); return;
    case QORL::CALL:
    case QORL::CALL_EXTERNAL: {
        for (uint32_t i = 1; i < e.getSize(); ++i) {
            readsAndCells(e[i]);
        }
        uniteRanges(out, calleeReads(e));
        return;
    }
    default: break;
    }
    if (isQueryOrTypeKind(kind)) {
        unsupported(e);
    }
    // Identifiers, constants and the dynamic-process kinds read nothing of their own.
}

const ExpressionAnalyser::indexrange_t& ExpressionAnalyser::calleeReads(const expression_t& call)
{
    const expression_t& callee = call[0];
    const std::string key = callee.getKind() == QORL::DOT ? processFunctionKey(callee) : callee.getSymbol().getName();
    return compiler.getFunctionAccess(key).reads;
}

void ExpressionAnalyser::collectWrites(const expression_t& e, indexrange_t& out)
{
    if (e.empty()) {
        return;
    }
    if (!writesChainKind(e.getKind())) {
        collectWritesOf(e, out);
        return;
    }
    const std::vector<const expression_t*> spine = leftSpine(e, writesChainKind);
    collectWritesOf((*spine.back())[0], out);
    for (auto link = spine.rbegin(); link != spine.rend(); ++link) {
        const kind_t kind = (*link)->getKind();
        // The right operand of a logical operator may not run: its writes are left out.
        if (kind != QORL::AND && kind != QORL::OR && kind != QORL::XOR) {
            collectWrites((**link)[1], out);
        }
    }
}

void ExpressionAnalyser::collectSureWrites(const expression_t& e, indexrange_t& out)
{
    if (e.empty()) {
        return;
    }
    const auto isComma = [](kind_t kind) { return kind == QORL::COMMA; };
    const std::vector<const expression_t*> spine = leftSpine(e, isComma);
    const auto assigned = [&](const expression_t& x) {
        if (x.getKind() == QORL::COMMA) {
            collectSureWrites(x, out);
            return;
        }
        if (x.empty() || !QORL::isAssignmentKind(x.getKind())) {
            return;
        }
        indexrange_t starts;
        if (collectPossibleIndex(x[0], starts) != nullptr && starts.size() == 1) {
            uniteRanges(out, getCells(x[0]));
        }
    };
    if (spine.empty()) {
        assigned(e);
        return;
    }
    assigned((*spine.back())[0]);
    for (auto link = spine.rbegin(); link != spine.rend(); ++link) {
        assigned((**link)[1]);
    }
}

void ExpressionAnalyser::collectWritesOf(const expression_t& e, indexrange_t& out)
{
    if (e.empty()) {
        return;
    }
    const kind_t kind = e.getKind();
    if (writesChainKind(kind)) {
        collectWrites(e, out);
        return;
    }
    if (QORL::isBuiltinFunctionKind(kind)) {
        for (uint32_t i = 0; i < e.getSize(); ++i) {
            collectWrites(e[i], out);
        }
        return;
    }
    if (QORL::isAssignmentKind(kind)) {
        collectWrites(e[0], out);
        collectWrites(e[1], out);
        uniteRanges(out, getCells(e[0]));
        return;
    }
    switch (kind) {
    case QORL::RATE:
    case QORL::NOT:
    case QORL::UNARY_MINUS:
    case QORL::DOT:
    case QORL::SYNC: collectWrites(e[0], out); return;
    case QORL::FORALL:
    case QORL::EXISTS:
    case QORL::SUM: collectWrites(e[1], out); return;
    case QORL::POST_INCREMENT:
    case QORL::PRE_INCREMENT:
    case QORL::POST_DECREMENT:
    case QORL::PRE_DECREMENT:
        collectWrites(e[0], out);
        uniteRanges(out, getCells(e[0]));
        return;
    case QORL::INLINE_IF:
        collectWrites(e[0], out);
        collectWrites(e[1], out);
        collectWrites(e[2], out);
        return;
    case QORL::CALL:
    case QORL::CALL_EXTERNAL: {
        const expression_t& callee = e[0];
        const std::string key =
            callee.getKind() == QORL::DOT ? processFunctionKey(callee) : callee.getSymbol().getName();
        uniteRanges(out, compiler.getFunctionAccess(key).writes);
        // What the body writes through a reference parameter is the argument's storage: a
        // non-constant reference counts as written, as the type checker counts it.
        const QORL::type_t signature = callee.getType();
        const uint32_t parameters = signature.empty() ? 0 : signature.getSize();
        for (uint32_t i = 1; i < e.getSize(); ++i) {
            collectWrites(e[i], out);
            if (i < parameters && signature[i].is(QORL::REF) && !signature[i].isConstant()) {
                uniteCells(e[i], out);
            }
        }
        return;
    }
    default: break;
    }
    if (isQueryOrTypeKind(kind) || kind == QORL::LIST) {
        unsupported(e);
    }
}
