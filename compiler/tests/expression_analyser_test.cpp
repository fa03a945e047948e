// The range analysis on compiled global declarations: value ranges (rules, wrapping, the
// bitwise and division bounds checked against brute force), the cells of lvalues, and the
// read and write sets of compiled expressions.
#include "compiler_fixture.h"

#include "model/exceptions.h"
#include "model/program_expression.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using compiler_testing::CompilerTest;
using Range = ExpressionAnalyser::range_t;
using Set = ExpressionAnalyser::indexrange_t;

// Bounds the values of expressions and collects the cells they may read or write, over
// declarations whose ranges sit on edges. A text is parsed and analysed, and the result is
// compared with an exact range or set, or with values computed by brute force or sampling, where
// only containment is required. Expected cells are written relative to the compiled layout and not
// as fixed numbers.
class ExpressionAnalyserTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        // low holds the two lowest int32 values and top the 48 highest, so one more step leaves
        // int32. k16 reaches 65536, whose square is 2^32. big runs from -2 to 1073741825, and the
        // product of these bounds, -2147483650, wraps to a positive number. outside starts just
        // past the last index of a, partly has 6 and 7 inside and 8 and 9 outside, and each
        // element of pairs takes two cells.
        load("int v; int[0,7] w; int[2,9] p; int[-4,3] q; int[0,5] f; int[0,1] g; int[-1,5] h;"
             "int[-1,-1] m1; int[-2,-2] m2; int[-2,1073741825] big; int[-2147483648,-2147483647] low;"
             "const int K[3] = {4, -2, 9}; int[0,2] ki;"
             "int a[8]; int[8,9] outside; int[6,9] partly; int x; int y;"
             "typedef struct { int first; int second; } Pair; Pair pairs[4]; int[1,2] pi; int[0,3] pj;"
             "clock c; double d;"
             "int[0,65536] k16; int[0,31] s5; int[-3,40] sh; int[2147483600,2147483647] top;"
             "int[-2147483648,2147483647] all; int[-70000,70000] wide; bool b;");
    }

    ExpressionAnalyser& analyser() { return *compiler->analyser; }
    Range range(const std::string& text) { return analyser().getRange(parse(text)); }
    int32_t cell(const std::string& name) { return global(name).getAbsoluteOffset(); }
};

TEST_F(ExpressionAnalyserTest, RangesFollowTheRules)
{
    struct Case
    {
        const char* text;
        Range expected;
    };
    // A few traced by hand: p * q takes its extremes from 9 * -4 = -36 and 9 * 3 = 27. p / q
    // reaches 9 and -9 through the divisors 1 and -1 inside q. f & f widens 5 to the mask 7. In
    // the shift by s5 - 1 the count -1 fails at run time, so counts 0 to 30 remain and the highest
    // value is 2^30. The sum of top and -top is bounded by 2147483647 - 2147483600 = 47. Operands
    // are taken as independent, so w - w may be 1.
    const Case cases[] = {
        {"v", {-32768, 32767}},
        {"w", {0, 7}},
        {"w = 20", {20, 7}},  // passed on unchanged
        {"w += 3", {3, 7}},
        {"0 ? 3 : 5", {5, 5}},
        {"1 ? 3 : 5", {3, 3}},
        {"g ? 3 : 5", {3, 5}},
        {"sum (i : int[1,3]) i", {0, 6}},
        {"sum (i : int[3,2]) i", {0, 0}},
        {"sum (i : int[1,3]) -i", {-6, 0}},
        {"sum (i : int[-1,1]) i * g", {-1, 1}},
        {"5 % 3", {2, 2}},
        {"p % q", {0, 4}},
        {"f & f", {0, 7}},
        {"g & g", {0, 1}},
        {"!(w - w + 0 == 1)", {0, 1}},
        {"!0", {1, 1}},
        {"!p", {0, 0}},
        {"g || 1", {1, 1}},
        {"g && 0", {0, 0}},
        {"p + q", {-2, 12}},
        {"p - q", {-1, 13}},
        {"p * q", {-36, 27}},
        {"p / q", {-9, 9}},
        {"-p", {-9, -2}},
        {"abs(q)", {0, 4}},
        {"p < 10", {1, 1}},
        {"p > 10", {0, 0}},
        {"p <= q", {0, 1}},
        {"p == 10", {0, 0}},
        {"p != 10", {1, 1}},
        {"p <? q", {-4, 3}},
        {"p >? q", {2, 9}},
        {"++w", {1, 8}},
        {"w--", {0, 7}},
        {"K[ki]", {-2, 9}},
        {"K[1]", {-2, -2}},
        {"sin(d)", {-1, 1}},
        {"isnan(d)", {0, 1}},
        {"fint(d)", {INT_MIN, INT_MAX}},
        {"c", {INT_MIN, INT_MAX}},
        // Bounds leaving int32 wrap at run time, so the value may be any.
        {"-low", {INT_MIN, INT_MAX}},
        {"low - 1", {INT_MIN, INT_MAX}},
        {"k16 * k16", {INT_MIN, INT_MAX}},
        {"1 << s5", {INT_MIN, INT_MAX}},
        {"1 << (s5 - 1)", {1, 1073741824}},
        {"-1 << 3", {-8, -8}},
        {"-16 >> s5", {-16, -1}},
        {"top + 1", {INT_MIN, INT_MAX}},
        {"abs(all)", {INT_MIN, INT_MAX}},
        {"sum (i : int[0,3]) top", {INT_MIN, INT_MAX}},
        {"sum (i : int[0,1]) (i == 0 ? top : -top)", {-47, 47}},
        // xor of truth values, and quantifiers, are truth values.
        {"b xor g", {0, 1}},
        {"1 xor 0", {1, 1}},
        {"p xor 5", {0, 0}},
        {"forall (i : int[0,2]) K[i] > 0", {0, 1}},
        {"exists (i : int[0,2]) K[i] > 0", {0, 1}},
    };
    for (const Case& c : cases) {
        const Range r = range(c.text);
        EXPECT_EQ(r, c.expected) << c.text << " gave (" << r.low << ", " << r.high << ")";
    }
}

TEST_F(ExpressionAnalyserTest, TypesHaveRanges)
{
    EXPECT_EQ(analyser().getRange(global("v").type), (Range{-32768, 32767}));
    EXPECT_EQ(analyser().getRange(global("w").type), (Range{0, 7}));
    // The type alone gives the default int range of the elements. The constants 4, -2 and 9 narrow
    // the range only when an element is read, as in K[ki].
    EXPECT_EQ(analyser().getRange(global("K").type), (Range{-32768, 32767}));
    EXPECT_EQ(analyser().getRange(global("d").type), (Range{INT_MIN, INT_MAX}));
    EXPECT_THROW(analyser().getRange(global("pairs").type), UndefinedRangeException);
}

// Quotients and remainders that trap at run time are not computed while bounding them.
TEST_F(ExpressionAnalyserTest, TrappingQuotientsGiveTheFullRange)
{
    EXPECT_EQ(range("(-2147483647 - 1) / -1"), (Range{INT_MIN, INT_MAX}));
    EXPECT_EQ(range("low / -1"), (Range{INT_MIN, INT_MAX}));
    EXPECT_EQ(range("7 % (1 - 1)"), (Range{INT_MIN, INT_MAX}));
    // A remainder by -1 is 0 whatever the dividend, so the range can be exact without computing
    // the % that would trap for the lowest value.
    EXPECT_EQ(range("(-2147483647 - 1) % -1"), (Range{0, 0}));
    // A divisor reaching the lowest value bounds the remainder by the largest magnitude.
    const Range r = range("p % low");
    EXPECT_LE(r.low, 0);
    // The magnitudes of low's values exceed 9, so the remainder is p itself and reaches 9. The
    // lower bound is only required not to rise above 0.
    EXPECT_EQ(r.high, 9);
}

// Bitwise operators against every value pair of small operand ranges.
TEST_F(ExpressionAnalyserTest, BitwiseAndDivisionBoundsContainEveryResult)
{
    // The ranges are small enough to try all pairs, and they cover non-negative, mixed and purely
    // negative operands.
    const char* const names[] = {"f", "g", "h", "m1", "m2", "q", "p"};
    const char* const operators[] = {"&", "|", "^", "/"};
    for (const char* left : names) {
        const Range a = range(left);
        for (const char* right : names) {
            const Range b = range(right);
            for (const char* op : operators) {
                const std::string text = std::string(left) + " " + op + " " + right;
                const Range r = range(text);
                for (int32_t x = a.low; x <= a.high; ++x) {
                    for (int32_t y = b.low; y <= b.high; ++y) {
                        int32_t value = 0;
                        switch (op[0]) {
                        case '&': value = x & y; break;
                        case '|': value = x | y; break;
                        case '^': value = x ^ y; break;
                        default:
                            if (y == 0) {
                                continue;
                            }
                            value = x / y;
                        }
                        EXPECT_TRUE(r.low <= value && value <= r.high)
                            << text << " misses " << x << op << y << " = " << value << " in (" << r.low << ", "
                            << r.high << ")";
                    }
                }
            }
        }
    }
    // The wrapping product of the divisor's bounds is positive; the signs are not.
    const Range quotient = range("p / big");
    EXPECT_LE(quotient.low, 2);
    EXPECT_GE(quotient.high, 9);
    EXPECT_EQ(range("m1 ^ m2"), (Range{-4, 3}));
}

// The value the byte code computes for x op y (wrapping modulo 2^32, shift counts modulo 32,
// the lowest value by -1 wrapping); false where the code fails instead (a zero divisor, a
// negative shift count).
bool codeValue(const std::string& op, int32_t x, int32_t y, int32_t& out)
{
    // Arithmetic goes through uint32_t because signed overflow is undefined in C++, while unsigned
    // arithmetic wraps as the byte code does.
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    const auto s = [](uint32_t v) { return static_cast<int32_t>(v); };
    if (op == "+")
        out = s(u(x) + u(y));
    else if (op == "-")
        out = s(u(x) - u(y));
    else if (op == "*")
        out = s(u(x) * u(y));
    else if (op == "/" || op == "%") {
        if (y == 0) return false;
        // Dividing by -1 is a negation modulo 2^32, so the lowest value stays itself, and the
        // remainder is 0. C++ leaves the lowest value by -1 undefined for both / and %, so -1 is
        // handled apart.
        out = y == -1 ? (op == "/" ? s(0u - u(x)) : 0) : (op == "/" ? x / y : x % y);
    } else if (op == "&")
        out = x & y;
    else if (op == "|")
        out = x | y;
    else if (op == "^")
        out = x ^ y;
    else if (op == "<<" || op == ">>") {
        if (y < 0) return false;
        // The count is masked first, so 33 shifts by 1. The left shift works on unsigned bits; the
        // right shift works on the signed x and copies the sign, so -16 >> 31 is -1.
        out = op == "<<" ? s(u(x) << (u(y) & 31u)) : x >> (u(y) & 31u);
    } else if (op == "&&")
        out = x != 0 && y != 0;
    else if (op == "||")
        out = x != 0 || y != 0;
    else if (op == "xor")
        out = (x != 0) != (y != 0);
    else if (op == "<")
        out = x < y;
    else if (op == "<=")
        out = x <= y;
    else if (op == ">")
        out = x > y;
    else if (op == ">=")
        out = x >= y;
    else if (op == "==")
        out = x == y;
    else if (op == "!=")
        out = x != y;
    else if (op == "<?")
        out = std::min(x, y);
    else if (op == ">?")
        out = std::max(x, y);
    else
        throw std::logic_error("no operator " + op);
    return true;
}

// Values of a range to try: both ends and their neighbours, 0 and -1 when inside, and a
// spread of values between.
std::vector<int32_t> samples(Range r)
{
    // The candidates are 64-bit, so the neighbour of an end of int32 does not overflow. Some fall
    // outside the range, such as 0 for top, and are dropped below; duplicates stay.
    std::vector<int64_t> candidates{r.low, int64_t{r.low} + 1, r.high, int64_t{r.high} - 1, 0, -1, 1};
    // The seed comes from the range alone, so a range gives the same samples on every run and a
    // failure can be repeated.
    uint64_t state =
        0x9e3779b97f4a7c15u ^ static_cast<uint32_t>(r.low) ^ (uint64_t{static_cast<uint32_t>(r.high)} << 32);
    // The full int32 range has 2^32 values, one more than a uint32_t can hold. The caller must
    // pass a range with low not above high: with low equal to high + 1 the width would be 0 and
    // the modulo below undefined.
    const uint64_t width = static_cast<uint64_t>(int64_t{r.high} - r.low) + 1;
    for (int i = 0; i < 12; ++i) {
        // A linear congruential step that wraps modulo 2^64. Its low bits repeat quickly, so 11 of
        // them are dropped before the modulo.
        state = state * 6364136223846793005u + 1442695040888963407u;
        candidates.push_back(r.low + static_cast<int64_t>((state >> 11) % width));
    }
    std::vector<int32_t> values;
    for (const int64_t v : candidates) {
        if (v >= r.low && v <= r.high) {
            values.push_back(static_cast<int32_t>(v));
        }
    }
    return values;
}

// Every binary operator over operand ranges small and wide, near the ends of int32 and across
// them: the value the code computes for sampled operand values lies in the range.
TEST_F(ExpressionAnalyserTest, RangesContainTheValuesTheCodeComputes)
{
    const char* const names[] = {"g", "h", "q", "m2", "sh", "s5", "k16", "wide", "top", "low", "all", "big"};
    const char* const operators[] = {"+",  "-",   "*", "/",  "%", "&",  "|",  "^",  "<<", ">>", "&&",
                                     "||", "xor", "<", "<=", ">", ">=", "==", "!=", "<?", ">?"};
    for (const char* left : names) {
        const Range a = range(left);
        const std::vector<int32_t> xs = samples(a);
        for (const char* right : names) {
            const Range b = range(right);
            const std::vector<int32_t> ys = samples(b);
            for (const std::string op : operators) {
                const std::string text = std::string(left) + " " + op + " " + right;
                const Range r = range(text);
                for (const int32_t x : xs) {
                    for (const int32_t y : ys) {
                        int32_t value = 0;
                        if (!codeValue(op, x, y, value)) {
                            continue;
                        }
                        EXPECT_TRUE(r.low <= value && value <= r.high)
                            << text << " misses " << x << " " << op << " " << y << " = " << value << " in (" << r.low
                            << ", " << r.high << ")";
                    }
                }
            }
        }
    }
    // The unary operators.
    for (const char* name : names) {
        const std::vector<int32_t> xs = samples(range(name));
        const Range negated = range(std::string("-") + name);
        const Range magnitude = range(std::string("abs(") + name + ")");
        for (const int32_t x : xs) {
            const int32_t minus = static_cast<int32_t>(0u - static_cast<uint32_t>(x));
            EXPECT_TRUE(negated.low <= minus && minus <= negated.high) << "-" << name << " misses " << minus;
            // The lowest value is its own magnitude here, since its negation wraps, so the range
            // of abs must contain a negative number when the operand reaches it.
            const int32_t absolute = x < 0 ? minus : x;
            EXPECT_TRUE(magnitude.low <= absolute && absolute <= magnitude.high)
                << "abs " << name << " misses " << absolute;
        }
    }
}

TEST_F(ExpressionAnalyserTest, ArrayIndicesOutsideTheBoundsAreRefused)
{
    const QORL::expression_t access = parse("a[outside]");
    try {
        // No index in 8..9 is valid, so the access could only fail and is refused at compile time.
        analyser().getCells(access);
        FAIL() << "index (8, 9) into a[8] accepted";
    } catch (const CompileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Array index out of bounds: the index [8, 9] lies outside the bounds [0, 7]");
        EXPECT_EQ(error.getPosition(), access[1].getPosition());
    }
    const int32_t base = cell("a");
    // An index that may be valid is accepted: 6..9 is clipped to the bounds, leaving cells 6 and
    // 7.
    EXPECT_EQ(analyser().getCells(parse("a[partly]")), (Set{{base + 6, base + 7}}));
    EXPECT_EQ(analyser().getCells(parse("a")), (Set{{base, base + 7}}));
    EXPECT_EQ(analyser().getCells(parse("a[3]")), (Set{{base + 3, base + 3}}));
}

TEST_F(ExpressionAnalyserTest, CellsOfRecordsAndTheirArrays)
{
    const int32_t base = cell("pairs");
    // Elements of two cells: a varying index enumerates the elements' starts.
    Set starts;
    // pi is 1 or 2 and an element takes two cells, so the elements start at 2 and 4. Only the
    // starts are collected here; getCells covers the whole elements.
    EXPECT_NE(analyser().collectPossibleIndex(parse("pairs[pi]"), starts), nullptr);
    EXPECT_EQ(starts, (Set{{base + 2, base + 2}, {base + 4, base + 4}}));
    // Cells 2..3 and 4..5 touch and become one range, while the second fields at 3 and 5 have a
    // gap between them and stay apart.
    EXPECT_EQ(analyser().getCells(parse("pairs[pi]")), (Set{{base + 2, base + 5}}));
    EXPECT_EQ(analyser().getCells(parse("pairs[pi].second")), (Set{{base + 3, base + 3}, {base + 5, base + 5}}));
    EXPECT_EQ(analyser().getCells(parse("pairs[pj].first")),
              (Set{{base, base}, {base + 2, base + 2}, {base + 4, base + 4}, {base + 6, base + 6}}));
    EXPECT_EQ(analyser().getCells(parse("pairs[2].second")), (Set{{base + 5, base + 5}}));
    // Either branch may be chosen, so both count. The single range holds because x and y lie side
    // by side.
    EXPECT_EQ(analyser().getCells(parse("g ? x : y")), (Set{{cell("x"), cell("y")}}));
    EXPECT_TRUE(analyser().getCells(parse("x + 1")).empty());
}

TEST_F(ExpressionAnalyserTest, ReadAndWriteSets)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> reads;
        std::vector<int32_t> writes;
    };
    const auto cells = [](const std::vector<int32_t>& list) {
        Set set;
        for (const int32_t i : list) {
            // Going through addRange makes neighbouring cells join as they do in the analyser's
            // sets, so the comparison does not depend on the order of the list.
            addRange(set, {i, i});
        }
        return set;
    };
    const int32_t x = cell("x");
    const int32_t y = cell("y");
    const int32_t a = cell("a");
    const int32_t g = cell("g");
    // Assigning to a[partly] reads the index and x but not the old elements, and it may write
    // either of the cells 6 and 7.
    const Case cases[] = {
        {"x = y + 1", {y}, {x}},
        {"x += y", {y}, {x}},
        {"x++", {x}, {x}},
        {"a[partly] = x", {x, cell("partly")}, {a + 6, a + 7}},
        {"x = (y > 0 ? y : x)", {x, y}, {x}},
        // The right operand of && may not run: its writes are left out, its cells read.
        {"g && (x = 1)", {g, x}, {}},
        {"x = sum (i : int[0,2]) a[i]", {a, a + 1, a + 2}, {x}},
    };
    for (const Case& c : cases) {
        const QORL::expression_t e = parse(c.text);
        Set reads;
        analyser().collectReads(e, reads);
        Set writes;
        analyser().collectWrites(e, writes);
        EXPECT_EQ(reads, cells(c.reads)) << c.text;
        EXPECT_EQ(writes, cells(c.writes)) << c.text;
    }

    const std::shared_ptr<Expression> compiled = compiler->compileExpression(parse("a[partly] + y"));
    const auto* code = dynamic_cast<const ProgramExpression*>(compiled.get());
    ASSERT_NE(code, nullptr);
    // The compiled expression carries its own read and write sets. The index variable counts as a
    // read beside the cells it may select.
    EXPECT_EQ(code->reads, cells({cell("partly"), a + 6, a + 7, y}));
    EXPECT_TRUE(code->writes.empty());
}

// A function writes its callers' storage through its non-constant reference parameters, also
// when it hands them on to another function: a call writes the argument's cells.
class ReferenceWritesTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        // setv writes through its parameter, peek cannot because its reference is const, copy also
        // takes a plain value, viaOther writes only by way of setv, and restart does it with a
        // clock.
        load("int x; int y; int a[4]; clock c;"
             "void setv(int &r) { r = 3; } int peek(const int &r) { return r; }"
             "void copy(int &r, int s) { r = s; } void viaOther(int &r) { setv(r); }"
             "void restart(clock &k) { k = 0; }");
    }

    // The cells of the named globals, each moved by shift.
    Set cells(const std::vector<const char*>& names, int32_t shift = 0)
    {
        Set set;
        for (const char* name : names) {
            const int32_t cell = global(name).getAbsoluteOffset() + shift;
            addRange(set, {cell, cell});
        }
        return set;
    }
};

TEST_F(ReferenceWritesTest, ACallWritesWhatItsReferenceParametersDesignate)
{
    // copy(y, x) writes y alone, as s is a value parameter. viaOther(a[2]) writes one cell, the
    // base of a plus 2, and not the whole array.
    const struct
    {
        const char* text;
        Set writes;
    } cases[] = {
        {"setv(x)", cells({"x"})},    {"peek(x)", {}},
        {"copy(y, x)", cells({"y"})}, {"viaOther(a[2])", cells({"a"}, 2)},
        {"restart(c)", cells({"c"})}, {"x = peek(y) + 1", cells({"x"})},
    };
    for (const auto& c : cases) {
        Set writes;
        (*compiler->analyser).collectWrites(parse(c.text), writes);
        EXPECT_EQ(writes, c.writes) << c.text;
    }
    // The compiled update carries them, so that the edge's writes are known.
    const std::shared_ptr<Expression> compiled = compiler->compileExpression(parse("setv(x)"));
    const auto* code = dynamic_cast<const ProgramExpression*>(compiled.get());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->writes, cells({"x"}));
}

// The read set of a process's function is found under the process's name and the function's:
// the call's own arguments do not become part of the key.
TEST(ProcessFunctionCallTest, ReadsOfAProcessFunctionAreKeyedByTheCallee)
{
    QORL::Document doc;
    const char* text = "int g(int a) { return a; }"
                       "process Q(int[0,1] id) { int f(int a) { return a + id; } state s; init s; } system Q;";
    ASSERT_TRUE(QORL::loadModelText(text, doc, true)) << doc.errors.front().message;
    Compiler compiler(doc);
    compiler.compile(0);
    const QORL::expression_t call = QORL::loadExpressionText("Q(1).f(g(2))", doc, true);
    ASSERT_FALSE(call.empty());
    ASSERT_TRUE(doc.errors.empty()) << doc.errors.front().message;
    // The cells 1000 and 1001 are made up and entered by hand under the callee's key, so that
    // finding them in the result shows that the lookup used Q(1).f without the argument g(2).
    compiler.functionAccess["Q(1).f"].reads = Set{{1000, 1001}};
    Set reads;
    compiler.analyser->collectReads(call, reads);
    EXPECT_TRUE(reads.contains(1000) && reads.contains(1001));
}

// Long left-leaning chains are analysed without a call per level (ASan's stack would not hold
// 100,000 frames of these functions).
TEST_F(ExpressionAnalyserTest, LongChainsDoNotRecursePerLevel)
{
    std::string text = "w";
    // Odd steps append - g and even ones + w, which gives 50,000 of each together with the first
    // w.
    for (int i = 1; i < 100000; ++i) {
        text += i % 2 == 0 ? " + w" : " - g";
    }
    const QORL::expression_t chain = parse(text);
    Set reads;
    analyser().collectReads(chain, reads);
    EXPECT_EQ(reads, (Set{{cell("w"), cell("w")}, {cell("g"), cell("g")}}));
    Set writes;
    analyser().collectWrites(chain, writes);
    EXPECT_TRUE(writes.empty());
    // 50,000 terms w in (0, 7) and 50,000 terms -g in (-1, 0).
    EXPECT_EQ(analyser().getRange(chain), (Range{-50000, 350000}));
}

}  // namespace
