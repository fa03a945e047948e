// Expression text: the text of each kind, parentheses by precedence, constants and errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

// Holds ready-made operands and two checkers, one for expected texts and one for expected errors.
// The operands are shared handles, so a test must not change their types or operands while
// building several trees from them.
class ExpressionText : public ::testing::Test
{
protected:
    // Must stay above the expressions: members are initialised in the order of declaration, and
    // each initialiser below declares its name in this scope.
    scope_t s;
    expression_t a = id(s.declare("a"));
    expression_t b = id(s.declare("b"));
    expression_t c = id(s.declare("c"));
    expression_t d = id(s.declare("d"));
    expression_t x = id(s.declare("x"));
    expression_t y = id(s.declare("y"));
    expression_t z = id(s.declare("z"));
    expression_t clk = id(s.declare("clk", prim(CLOCK)));
    expression_t f = id(s.declare("f"));

    struct case_t
    {
        expression_t e;
        std::string text;
    };

    // Uses a non-fatal check, so one wrong text does not hide the cases after it. With oldSyntax
    // set, the whole table is printed with := for plain assignment.
    void expectTexts(const std::vector<case_t>& cases, bool oldSyntax = false)
    {
        for (const case_t& cs : cases) EXPECT_EQ(cs.e.toString(oldSyntax), cs.text);
    }

    static void expectError(const expression_t& e, const char* text)
    {
        try {
            // Printing is what raises the error; building the faulty tree does not. If nothing is
            // thrown, FAIL reports it and leaves the function. An exception of another type passes
            // the handler below and fails the test in the framework.
            e.toString();
            FAIL() << "expected std::logic_error " << text;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
};

}  // namespace

// A left operand is parenthesised when it binds more weakly than its parent, a right operand also
// when it binds equally. Hence a + b + c stays bare, but a + (b + c) keeps its parentheses
// although the sum is the same.
TEST_F(ExpressionText, ParenthesesFollowPrecedenceAndLeftGrouping)
{
    // Worked through: in a < b == c >= d the comparisons have 50 and the equality 40, so neither
    // side needs parentheses. In (a * b) ** c the product has 80 against 85 and gets them. XOR is
    // an exception that wraps both operands regardless of what they are.
    expectTexts({
        {bin(PLUS, bin(PLUS, a, b), c), "a + b + c"},
        {bin(PLUS, a, bin(PLUS, b, c)), "a + (b + c)"},
        {bin(MULT, bin(PLUS, a, b), c), "(a + b) * c"},
        {bin(PLUS, a, bin(MULT, b, c)), "a + b * c"},
        {bin(MINUS, bin(MINUS, a, b), c), "a - b - c"},
        {bin(MINUS, a, bin(MINUS, b, c)), "a - (b - c)"},
        {bin(AND, bin(OR, a, b), c), "(a || b) && c"},
        {bin(OR, bin(AND, a, b), c), "a && b || c"},
        {bin(EQ, bin(LT, a, b), bin(GE, c, d)), "a < b == c >= d"},
        {bin(BIT_AND, bin(BIT_OR, a, b), bin(BIT_XOR, c, d)), "(a | b) & (c ^ d)"},
        {bin(POWER, bin(MULT, a, b), c), "(a * b) ** c"},
        {bin(MIN, a, bin(MAX, b, c)), "a <? (b >? c)"},
        {bin(FRACTION, a, b), "a : b"},
        {bin(BIT_LSHIFT, a, bin(BIT_RSHIFT, b, c)), "a << (b >> c)"},
        {bin(MOD, a, b), "a % b"},
        {bin(DIV, a, b), "a / b"},
        {bin(NEQ, a, b), "a != b"},
        {bin(LE, a, b), "a <= b"},
        {bin(GT, a, b), "a > b"},
        // Signs alike stay apart: "--x" would read back as a decrement.
        {un(UNARY_MINUS, un(UNARY_MINUS, x)), "- -x"},
        {un(UNARY_MINUS, un(PRE_DECREMENT, x)), "- --x"},
        {un(UNARY_MINUS, num(-1)), "- -1"},
        {un(UNARY_MINUS, un(UNARY_MINUS, un(UNARY_MINUS, x))), "- - -x"},
        {bin(MINUS, x, un(UNARY_MINUS, y)), "x - -y"},
        {un(UNARY_MINUS, bin(PLUS, x, y)), "-(x + y)"},
        {un(NOT, bin(EQ, a, b)), "!(a == b)"},
        {un(NOT, un(NOT, a)), "!!a"},
        {bin(XOR, a, b), "(a) xor (b)"},
        {bin(AND, bin(XOR, a, b), c), "((a) xor (b)) && c"},
        {tern(INLINE_IF, c, x, tern(INLINE_IF, d, y, z)), "c ? x : (d ? y : z)"},
        {tern(INLINE_IF, bin(AND, c, d), x, y), "c && d ? x : y"},
        {bin(PLUS, a, nary(LIST, {b, c})), "a + (b, c)"},  // LIST has precedence -1
        {bin(ASSIGN, x, bin(ASSIGN, y, num(1))), "x = (y = 1)"},
    });
}

// Nested operators of every kind of form, each text checked against how the grammar groups
// it: postfix operators, array access, member access and calls bind tightest (left to right),
// then the unary operators, then ** and the binary operators (all grouping left), then the
// conditional and the assignments (grouping right), and a quantifier's body runs as far as it
// can. Parentheses the grammar needs are written; a few that it does not need are too.
TEST_F(ExpressionText, NestedFormsGroupAsTheGrammarReadsThem)
{
    // Two record types, one nested in the other, so that a member can be taken of a member. Member
    // names are found through the type of the operand, not through the member access node.
    type_t pair = type_t::createRecord({prim(INT), prim(INT)}, {"lo", "hi"});
    type_t outer = type_t::createRecord({pair, prim(INT)}, {"in", "n"});
    expression_t r = id(s.declare("r", outer));
    expression_t rs = id(s.declare("rs"));
    // The result type is passed explicitly because the next access needs it: r.in.hi can name hi
    // only if r.in is known to be a pair.
    expression_t inner = expression_t::createDot(r, 0, {}, pair);
    expression_t element = expression_t::createBinary(ARRAY, rs, x, {}, pair);  // rs[x], a pair
    // The quantified variables live in a scope of their own, apart from the fixture's operands,
    // and carry a range type that is printed with them.
    scope_t bound;
    type_t range = type_t::createRange(prim(INT), num(0), num(3), position_t());
    expression_t i = id(bound.declare("i", range));
    expression_t j = id(bound.declare("j", range));
    // This is how a range from 0 to 3 is written inside a binder, with its bounds in quotes. It is
    // spliced into each expected text with a quantifier.
    const std::string type = "(range (int) \"0\" \"3\")";
    // The texts follow from the precedence numbers. Unary minus (90) binds tighter than ** (85),
    // so -x ** y means (-x) ** y, and the other grouping is written -(x ** y). A postfix step
    // (110) wraps a unary operand: (-x)++. A conditional (15) fits bare under an assignment (10),
    // but an assignment inside a conditional is wrapped. Operands enclosed by brackets, such as an
    // index or a call argument, stay bare even when they are conditionals.
    expectTexts({
        // Unary, postfix and **.
        {un(UNARY_MINUS, bin(POWER, x, y)), "-(x ** y)"},
        {bin(POWER, un(UNARY_MINUS, x), y), "-x ** y"},
        {bin(POWER, bin(POWER, a, b), c), "a ** b ** c"},
        {bin(POWER, a, bin(POWER, b, c)), "a ** (b ** c)"},
        {bin(MULT, un(UNARY_MINUS, x), y), "-x * y"},
        {un(UNARY_MINUS, bin(MULT, x, y)), "-(x * y)"},
        {un(UNARY_MINUS, un(POST_INCREMENT, x)), "-x++"},
        {un(POST_INCREMENT, un(UNARY_MINUS, x)), "(-x)++"},
        {un(PRE_DECREMENT, un(PRE_DECREMENT, x)), "----x"},
        {un(NOT, un(UNARY_MINUS, x)), "!-x"},
        {un(NOT, bin(ARRAY, a, x)), "!a[x]"},
        {un(PRE_INCREMENT, bin(ARRAY, a, x)), "++a[x]"},
        {bin(EQ, un(RATE, clk), num(2)), "clk' == 2"},
        {un(RATE, bin(ARRAY, clk, x)), "clk[x]'"},
        // The conditional.
        {tern(INLINE_IF, tern(INLINE_IF, c, x, y), a, b), "(c ? x : y) ? a : b"},
        {tern(INLINE_IF, c, tern(INLINE_IF, d, x, y), z), "c ? (d ? x : y) : z"},
        {tern(INLINE_IF, bin(OR, c, d), bin(PLUS, x, num(1)), un(UNARY_MINUS, y)), "c || d ? x + 1 : -y"},
        {bin(PLUS, tern(INLINE_IF, c, x, y), a), "(c ? x : y) + a"},
        {bin(PLUS, a, tern(INLINE_IF, c, x, y)), "a + (c ? x : y)"},
        {bin(ASSIGN, z, tern(INLINE_IF, c, x, y)), "z = c ? x : y"},
        {tern(INLINE_IF, c, bin(ASSIGN, x, num(1)), y), "c ? (x = 1) : y"},
        // Assignments.
        {bin(ASSIGN, x, bin(OR, a, b)), "x = a || b"},
        {bin(AND, bin(ASSIGN, x, y), c), "(x = y) && c"},
        {bin(ASSIGN_PLUS, bin(ARRAY, a, x), bin(MULT, y, num(2))), "a[x] += y * 2"},
        {bin(ASSIGN_MINUS, x, bin(ASSIGN_MINUS, y, num(1))), "x -= (y -= 1)"},
        // Quantifiers: the body is not parenthesised, the quantifier inside an operator is.
        {bin(FORALL, i, bin(AND, bin(GT, bin(ARRAY, a, i), num(0)), x)), "forall (i:" + type + ") a[i] > 0 && x"},
        {bin(AND, bin(EXISTS, i, bin(ARRAY, a, i)), x), "(exists (i:" + type + ") a[i]) && x"},
        {un(NOT, bin(FORALL, i, bin(ARRAY, a, i))), "!(forall (i:" + type + ") a[i])"},
        {bin(PLUS, bin(SUM, i, bin(ARRAY, a, i)), num(1)), "(sum (i:" + type + ") a[i]) + 1"},
        {bin(FORALL, i, bin(EXISTS, j, bin(EQ, bin(ARRAY, a, i), bin(ARRAY, b, j)))),
         "forall (i:" + type + ") exists (j:" + type + ") a[i] == b[j]"},
        // Array and member access.
        {bin(ARRAY, bin(ARRAY, a, x), bin(ARRAY, b, y)), "a[x][b[y]]"},
        {bin(ARRAY, a, bin(ARRAY, a, bin(ARRAY, a, x))), "a[a[a[x]]]"},
        {bin(ARRAY, nary(CALL, {f, x}), y), "f(x)[y]"},
        {expression_t::createDot(inner, 1, {}, prim(INT)), "r.in.hi"},
        {expression_t::createDot(element, 0, {}, prim(INT)), "rs[x].lo"},
        {bin(ARRAY, expression_t::createDot(inner, 0, {}, prim(INT)), x), "(r.in.lo)[x]"},  // needless, harmless
        {un(UNARY_MINUS, expression_t::createDot(r, 1, {}, prim(INT))), "-r.n"},
        {un(POST_INCREMENT, expression_t::createDot(r, 1, {}, prim(INT))), "(r.n)++"},  // needless, harmless
        {bin(MULT, expression_t::createDot(element, 1, {}, prim(INT)), bin(PLUS, x, num(1))), "rs[x].hi * (x + 1)"},
        // Calls.
        {bin(PLUS, nary(CALL, {f, x}), num(1)), "f(x) + 1"},
        {nary(CALL, {f, bin(PLUS, x, y), nary(CALL, {f, z}), tern(INLINE_IF, c, x, y)}), "f(x + y, f(z), c ? x : y)"},
        {un(UNARY_MINUS, un(SQRT, x)), "-sqrt(x)"},
        {bin(POW, bin(PLUS, x, num(1)), tern(INLINE_IF, c, x, y)), "pow(x + 1,c ? x : y)"},
        {bin(MULT, un(ABS, x), nary(CALL_EXTERNAL, {f, x})), "abs(x) * f(x)"},
        {un(FLOOR, bin(DIV, x, un(FABS, y))), "floor(x / fabs(y))"},
    });
    // The old syntax reaches operands inside every form.
    expectTexts(
        {
            {tern(INLINE_IF, c, bin(ASSIGN, x, num(1)), y), "c ? (x := 1) : y"},
            {nary(CALL, {f, bin(ASSIGN, x, num(1))}), "f(x := 1)"},
            {bin(ARRAY, a, bin(ASSIGN, x, num(1))), "a[x := 1]"},
            {un(EF, bin(AND, bin(ASSIGN, x, num(1)), y)), "E<> (x := 1) && y"},
        },
        true);
}

// Prints each assignment form in both syntaxes. Only the plain one differs, = against :=, while
// the compound operators read the same in either.
TEST_F(ExpressionText, Assignments)
{
    const std::vector<std::pair<kind_t, std::string>> operators = {
        {ASSIGN_PLUS, " += "},    {ASSIGN_MINUS, " -= "},  {ASSIGN_DIV, " /= "}, {ASSIGN_MOD, " %= "},
        {ASSIGN_MULT, " *= "},    {ASSIGN_AND, " &= "},    {ASSIGN_OR, " |= "},  {ASSIGN_XOR, " ^= "},
        {ASSIGN_LSHIFT, " <<= "}, {ASSIGN_RSHIFT, " >>= "}};
    for (const auto& [kind, op] : operators) {
        // The table's operators include their blanks, so the expected text is a plain
        // concatenation, for example x += 1.
        EXPECT_EQ(bin(kind, x, num(1)).toString(), "x" + op + "1");
        EXPECT_EQ(bin(kind, x, num(1)).toString(true), "x" + op + "1");
    }
    EXPECT_EQ(bin(ASSIGN, x, num(1)).toString(), "x = 1");
    EXPECT_EQ(bin(ASSIGN, x, num(1)).toString(true), "x := 1");
    // The old syntax reaches nested assignments.
    EXPECT_EQ(bin(COMMA, bin(ASSIGN, x, num(1)), bin(ASSIGN, y, num(2))).toString(true), "x := 1, y := 2");
}

// The type decides the form. Doubles get six decimals, booleans become words, and a string
// constant shows its index, since the node holds only the number and no characters. A reference
// index prints like an integer.
TEST_F(ExpressionText, Constants)
{
    expression_t ref = expression_t::createRefIndex(4, position_t());
    expectTexts({
        {dbl(0.5), "0.500000"},
        {dbl(-2.0), "-2.000000"},
        {num(-12), "-12"},
        {typedConstant(1, BOOL), "true"},
        {typedConstant(0, BOOL), "false"},
        {typedConstant(3, STRING), "string#3"},
        {ref, "4"},
    });
}

// Source text writes a string constant as its literal from the document's table; texts the
// language cannot write (a double quote inside, or empty) are written so that reading fails.
TEST_F(ExpressionText, SourceTextWritesStringLiterals)
{
    // The second entry holds real backslashes and a real line break after C++ has read the
    // literal. They are written out unchanged; only a double quote gets a backslash in front.
    const std::vector<std::string> table = {"out.json", "C:\\dir\\f\nline two", "say \"hi\"", ""};
    struct literal_case_t
    {
        std::int32_t index;
        const char* text;
    };
    for (const literal_case_t& c : std::vector<literal_case_t>{
             {0, "\"out.json\""},
             {1, "\"C:\\dir\\f\nline two\""},
             {2, "\"say \\\"hi\\\"\""},
             {3, "\"\""},
             {4, "string#4"},  // outside the table
         }) {
        // The constant stores the index into the table, not the string. Index 4 is one past the
        // last entry, so it must fall back to the numbered form instead of reading beyond the
        // table.
        expression_t constant = typedConstant(c.index, STRING);
        EXPECT_EQ(constant.toSourceString(&table), c.text);
        // The message text has no access to a table and keeps the numbered form, whatever
        // toSourceString wrote for the same node.
        EXPECT_EQ(constant.toString(), "string#" + std::to_string(c.index));
    }
    EXPECT_EQ(typedConstant(0, STRING).toSourceString(), "string#0");  // no table known
}

// Numbers are printed whole: a 64-byte area would cut 1e100 after 63 characters, and reading
// the text back would give another value.
TEST_F(ExpressionText, LargeDoublesPrintEveryDigit)
{
    // The largest finite double has 309 digits before the point, and the negative value adds a
    // sign, so the room needed depends on the value and not on a fixed width.
    for (double value : {1e100, -1e100, 1.7976931348623157e308, 123456789012345678901234567890.0}) {
        std::string text = dbl(value).toString();
        // The last seven characters are the point and six decimals. A number cut off at the end
        // would lose them.
        EXPECT_EQ(text.substr(text.size() - 7), ".000000") << text;
        // Exact comparison is intended: the complete digits must read back to the identical
        // double, not merely to a close one.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    // 1e100 takes 101 digits plus the point and six decimals, 108 characters in all.
    EXPECT_GT(dbl(1e100).toString().size(), 100u);
}

// The buffer starts at 16 bytes; a name much longer than four times that must still fit.
TEST_F(ExpressionText, LongNamesPrintWhole)
{
    // The lengths sit on and around 16 and 64, where a buffer of that size would just fill up,
    // followed by two that need it to grow several times over in a single step.
    for (std::size_t length : {15u, 16u, 63u, 64u, 65u, 1000u, 70000u}) {
        std::string name(length, 'n');
        expression_t e = bin(PLUS, id(s.declare(name)), num(1));
        // The text after the name must survive as well: a name of 63 characters gives 67 in total,
        // so the end crosses the 64 mark even where the name alone does not.
        EXPECT_EQ(e.toString(), name + " + 1") << length;
    }
}

TEST_F(ExpressionText, OperatorsAndFunctions)
{
    // A process type gives the dynamic forms an operand to name. Its frame is empty because only
    // the name p is printed.
    symbol_t p = s.declare("p", type_t::createProcess(frame_t::createFrame()));
    // Separators differ by form and are part of the expected text: built-in functions join
    // arguments with a bare comma, as in pow(x,2), while calls and lists add a blank, as in f(x,
    // 1). The value of a synchronisation chooses its suffix: 0 gives a question mark, 1 an
    // exclamation mark, 2 nothing. SPAWN prints its keyword and drops its operands.
    expectTexts({
        {un(RATE, clk), "clk'"},
        {un(SQRT, x), "sqrt(x)"},
        {bin(POW, x, num(2)), "pow(x,2)"},
        {tern(FMA, x, y, z), "fma(x,y,z)"},
        {un(ABS, bin(MINUS, x, y)), "abs(x - y)"},
        {tern(RANDOM_TRI, x, y, z), "random_tri(x,y,z)"},
        {bin(ARRAY, a, bin(PLUS, x, num(1))), "a[x + 1]"},
        {bin(ARRAY, bin(ARRAY, a, x), y), "a[x][y]"},
        {un(POST_INCREMENT, x), "x++"},
        {un(POST_DECREMENT, bin(ARRAY, a, x)), "(a[x])--"},  // ARRAY binds less tightly than x--
        {un(POST_INCREMENT, bin(PLUS, x, y)), "(x + y)++"},
        {un(PRE_INCREMENT, x), "++x"},
        {un(PRE_DECREMENT, x), "--x"},
        {nary(LIST, {num(1), num(2), num(3)}), "1, 2, 3"},
        {bin(COMMA, x, y), "x, y"},
        {expression_t::createSync(a, 0, position_t()), "a?"},
        {expression_t::createSync(a, 1, position_t()), "a!"},
        {expression_t::createSync(a, 2, position_t()), "a"},
        {expression_t::createDeadlock(position_t()), "deadlock"},
        {nary(CALL, {f, x, num(1)}), "f(x, 1)"},
        {nary(CALL_EXTERNAL, {f}), "f()"},
        {un(NUMOF, id(p)), "numof(p)"},
        {nary(SPAWN, {id(p), x}), "SPAWN"},
        {expression_t::createExit(position_t()), "EXIT"},
        {tern(FORALL_DYNAMIC, x, id(p), bin(GT, y, num(0))), "forall (x : p )( y > 0)"},
        {tern(EXISTS_DYNAMIC, x, id(p), y), "exists (x : p )( y)"},
        {tern(SUM_DYNAMIC, x, id(p), y), "sum (x : p )( y)"},
        {tern(FOREACH_DYNAMIC, x, id(p), bin(ASSIGN, y, num(0))), "foreach (x : p )( y = 0)"},
        {bin(PROCESS_VAR_MEMBER, y, x), "x.y"},
    });
}

TEST_F(ExpressionText, BoundVariablesPrintWithTheirType)
{
    scope_t bound;
    type_t range = type_t::createRange(prim(INT), num(0), num(3), position_t());
    symbol_t i = bound.declare("i", range);
    // The body names i through another identifier node of the same symbol. There it prints as the
    // bare name; only the first operand of the quantifier is written with its type.
    expression_t body = bin(GT, bin(ARRAY, a, id(i)), num(0));
    const std::string type = "(range (int) \"0\" \"3\")";
    // Without the parentheses in the last case, anything written after the quantifier would be
    // drawn into its body, which extends as far as it can.
    expectTexts({
        {bin(FORALL, id(i), body), "forall (i:" + type + ") a[i] > 0"},
        {bin(EXISTS, id(i), body), "exists (i:" + type + ") a[i] > 0"},
        {bin(SUM, id(i), bin(ARRAY, a, id(i))), "sum (i:" + type + ") a[i]"},
        {bin(AND, x, bin(FORALL, id(i), body)), "x && (forall (i:" + type + ") a[i] > 0)"},
    });
}

TEST_F(ExpressionText, MemberAccess)
{
    // The members of a process are the symbols of its frame, in order of declaration: index 0 is
    // state and index 1 is count.
    scope_t members;
    members.declare("state");
    members.declare("count");
    type_t process = type_t::createProcess(members.frame);
    expression_t p = id(s.declare("P", process));
    type_t record = type_t::createRecord({prim(INT), prim(BOOL)}, {"lo", "hi"});
    // The record type sits behind a constant prefix, so the printer must look through it to find
    // the member names.
    expression_t r = id(s.declare("r", record.createPrefix(CONSTANT)));
    // The index 0x7fffffff does not select a symbol of the frame; it prints as the word location.
    expectTexts({
        {expression_t::createDot(p, 1, {}, {}), "P.count"},
        {expression_t::createDot(p, 0x7fffffff, {}, {}), "P.location"},
        {expression_t::createDot(r, 1, {}, {}), "r.hi"},
        {bin(PLUS, expression_t::createDot(r, 0, {}, {}), num(1)), "r.lo + 1"},
        // A member of anything but a process or a record writes nothing at all.
        {expression_t::createDot(x, 0, {}, {}), ""},
    });
}

// Query forms put their keyword or path symbol in front of the printed operands. The trailing
// blank after the until forms and after the A[] ... A<> form is part of their text.
TEST_F(ExpressionText, SymbolicAndGameQueries)
{
    expression_t p = bin(GT, x, num(0));
    expression_t q = bin(LT, y, num(5));
    // loadStrategy shows its two feature lists only when both operands are lists; if either is the
    // constant 1, the lists are left out. In control[#<=10] the first operand 0 becomes the # sign
    // and the second is the limit.
    expectTexts({
        {un(EF, p), "E<> x > 0"},
        {un(EG, p), "E[] x > 0"},
        {un(AF, p), "A<> x > 0"},
        {un(AG, p), "A[] x > 0"},
        {bin(LEADS_TO, p, q), "x > 0 --> y < 5"},
        {bin(A_UNTIL, p, q), "A[x > 0 U y < 5] "},
        {bin(A_WEAK_UNTIL, p, q), "A[x > 0 W y < 5] "},
        {bin(AG_AF, p, q), "A[] ((x > 0) and A<> y < 5) "},
        {un(CONTROL, un(AG, p)), "control: A[] x > 0"},
        {bin(CONTROL_PARTIAL, nary(LIST, {x, y}), un(AF, p)), "{ x, y} control: A<> x > 0"},
        {un(CONTROL_EF, p), "E<> control: x > 0"},
        {tern(CONTROL_TIME_OPT, x, y, p), "control_t*(x,y): x > 0"},
        {bin(CONTROL_TIME_OPT_1, x, p), "control_t*(x): x > 0"},
        {un(CONTROL_TIME_OPT_0, p), "control_t*: x > 0"},
        {tern(CONTROL_BOUNDED, num(0), num(10), p), "control[#<=10]: x > 0"},
        {un(SAVE_STRATEGY, x), "saveStrategy (...)"},
        {tern(LOAD_STRATEGY, x, num(1), num(1)), "loadStrategy (x)"},
        {tern(LOAD_STRATEGY, x, nary(LIST, {y}), nary(LIST, {z})), "loadStrategy (x, {y} -> {z})"},
        {tern(LOAD_STRATEGY, x, nary(LIST, {y}), num(1)), "loadStrategy (x)"},
        {bin(SUP, p, nary(LIST, {x, y})), "sup{x > 0}: x, y"},
        {bin(INF, p, y), "inf{x > 0}: y"},
    });
}

TEST_F(ExpressionText, StatisticalQueries)
{
    // A run count of 0 does not appear in the probability queries below; a count of 200 does show
    // up in the expected value queries, after the limit.
    expression_t runs = num(0);
    expression_t path = bin(GT, x, num(1));
    // Keeps the five operands in a fixed order: runs, what the bound measures, its limit, the path
    // or direction, and a last value whose role depends on the kind.
    auto query5 = [](kind_t kind, expression_t s0, expression_t s1, expression_t s2, expression_t s3, expression_t s4) {
        return nary(kind, {s0, s1, s2, s3, s4});
    };
    // The second operand selects how the bound begins: 0 writes #, 1 writes nothing, and any other
    // expression, such as clk, is printed itself. In the expected value queries the fourth operand
    // chooses max for 1 and min for 0. A simulation lists its operands from the fourth on, so
    // three operands leave the braces empty.
    expectTexts({
        {query5(PROBA_GE_DIAMOND, runs, num(0), num(100), path, dbl(0.5)), "Pr[#<=100](<> x > 1) >= 0.500000"},
        {query5(PROBA_GE_BOX, runs, num(1), num(100), path, dbl(0.25)), "Pr[<=100]([] x > 1) >= 0.250000"},
        {query5(PROBA_ESTIMATE_BOX, runs, clk, num(100), path, num(1)), "Pr[clk<=100]([] x > 1) ?"},
        {query5(PROBA_ESTIMATE_DIAMOND, runs, num(0), num(7), path, num(1)), "Pr[#<=7](<> x > 1) ?"},
        {query5(PROBA_EXPECTED, num(200), num(1), num(100), num(1), x), "E[<=100; 200] (max: x)"},
        {query5(PROBA_EXPECTED, num(200), num(0), num(100), num(0), x), "E[#<=100; 200] (min: x)"},
        {nary(SIMULATE, {num(10), num(1), num(100), x, y, z}), "simulate[10x <=100]{x, y, z}"},
        {nary(SIMULATE, {num(1), clk, num(5)}), "simulate[1x clk<=5]{}"},
    });
    // A bound expression is written in the new syntax even when the rest uses the old one.
    expression_t assigningBound = bin(ASSIGN, y, num(1));
    // Both parts of the bound are assignments, to show where the syntax switch applies: the
    // measured expression y = 1 ignores the old syntax, while the limit z := 2 follows it.
    expression_t q = query5(PROBA_ESTIMATE_DIAMOND, runs, assigningBound, bin(ASSIGN, z, num(2)), path, num(1));
    EXPECT_EQ(q.toString(true), "Pr[y = 1<=z := 2](<> x > 1) ?");
}

TEST_F(ExpressionText, MitlFormulas)
{
    // An atom adds no text of its own, so the wrapped x > 0 appears bare between the temporal
    // operators.
    expression_t p = un(MITL_ATOM, bin(GT, x, num(0)));
    expression_t q = un(MITL_ATOM, y);
    // Until and release take four operands: left formula, lower bound, upper bound, right formula.
    // So p, 1, 2, q becomes x > 0U[1;2]y, with no blanks around the operator.
    expectTexts({
        {un(MITL_FORMULA, nary(MITL_RELEASE, {p, num(0), num(10), q})), "MITL: x > 0R[0;10]y"},
        {nary(MITL_UNTIL, {p, num(1), num(2), q}), "x > 0U[1;2]y"},
        {bin(MITL_CONJ, p, q), "x > 0/\\y"},
        {bin(MITL_DISJ, p, q), "x > 0\\/y"},
        {un(MITL_NEXT, p), "X(x > 0)"},
        {tern(MITL_EXISTS, x, y, p), "exists (x : y )( x > 0)"},
    });
}

TEST_F(ExpressionText, QueriesOnlyTheGrammarWritesUseItsText)
{
    // These kinds have no text of their own for messages; both texts are the query grammar's.
    expression_t p = bin(GT, x, num(1));
    // Two groups of four operands, each holding what the bound measures, its limit, the path kind
    // stored as a constant, and the formula. The first group gives Pr[<=10](<> x > 1), the second
    // Pr[clk<=20]([] y).
    expression_t compare = nary(PROBA_COMPARE, {num(1), num(10), num(DIAMOND), p, clk, num(20), num(BOX), y});
    // The order in the text differs from the order of the operands: the predicate comes before the
    // last count in the node, but the count 2 is written first. The expressions x and y fill the
    // places in between.
    expression_t filtered = nary(SIMULATE_PRED, {num(3), num(0), num(5), x, y, p, num(2)});
    expression_t features = nary(LIST, {x});
    expression_t minE = nary(MIN_EXP, {num(1), num(10), p, num(1), num(0), num(1), num(1)});
    expression_t maxE = nary(MAX_EXP, {num(0), num(10), p, y, num(0), features, nary(LIST, {y, z})});
    // Giving the goal p again as the fourth operand selects maxPr. With another expression there,
    // as y in the case above, the text is maxE(y), and the constant 1 in minE writes no argument.
    // The constants 1 at the end mean that no feature lists are written.
    expression_t maxPr = nary(MAX_EXP, {num(1), num(10), p, p, num(0), num(1), num(1)});
    struct text_case_t
    {
        expression_t e;
        const char* text;
    };
    for (const text_case_t& c : std::vector<text_case_t>{
             {compare, "Pr[<=10](<> x > 1) >= Pr[clk<=20]([] y)"},
             {filtered, "simulate[#<=5; 3]{x, y} : 2 : x > 1"},
             {minE, "minE [<=10] : <> x > 1"},
             {maxE, "maxE(y) [#<=10] {x} -> {y, z} : <> x > 1"},
             {maxPr, "maxPr [<=10] : <> x > 1"},
             {un(SCENARIO, a), "sat: a"},
         }) {
        // Both printers must give the same text for these kinds, so each case is checked through
        // toString and toSourceString.
        EXPECT_EQ(c.e.toString(), c.text);
        EXPECT_EQ(c.e.toSourceString(), c.text);
    }
    // The comparison is a weak operand (precedence 3) below a negation (90), so it is
    // parenthesised as a whole.
    EXPECT_EQ(un(NOT, compare).toString(), "!(Pr[<=10](<> x > 1) >= Pr[clk<=20]([] y))");
}

// Two messages mark two different gaps. A kind without a precedence raises the first; a kind that
// has a precedence but no text raises the second.
TEST_F(ExpressionText, KindsWithoutTextRaise)
{
    // What the grammar never builds: the disabled Pmax query, path codes, type kinds.
    expression_t pmax = un(UNSUPPORTED_QUERY, x);
    expectError(pmax, "Unknown precedence of the expression");
    // The faulty node is an operand here, and then an operand of an operand. The error must come
    // out unchanged from any depth, not leave a partial text behind.
    expectError(bin(PLUS, x, pmax), "Unknown precedence of the expression");
    expectError(bin(PLUS, bin(MULT, x, pmax), y), "Unknown precedence of the expression");
    for (kind_t kind : {UNSUPPORTED_QUERY, BOX, DIAMOND, INT, DYNAMIC_CONSTRAINT_SUM})
        expectError(expression_t::create(kind, position_t()), "Unknown precedence of the expression");

    // The observer's bounds stand for a scenario query only once the observer is composed.
    expression_t bounds = bin(SCENARIO_BOUNDS, x, y);
    // The same message is expected whether the node is printed alone or below a negation, so its
    // precedence can be asked for without an error.
    expectError(bounds, "Support is not implemented for the given expression type");
    expectError(un(NOT, bounds), "Support is not implemented for the given expression type");
    expectError(expression_t::create(PROCESSVAR, position_t()),
                "Support is not implemented for the given expression type");
    // The error of the first faulty node in text order wins.
    expectError(bin(PLUS, bounds, pmax), "Support is not implemented for the given expression type");
    // The left operand is handled before the right one. With pmax first its missing precedence is
    // reported, and with the operands swapped, as above, the missing text of bounds.
    expectError(bin(PLUS, pmax, bounds), "Unknown precedence of the expression");
}

// Pins the numbers on which the parentheses in the other tests rest. Changing one can add or
// remove parentheses in printed text, and the operator table of the random tree test has to
// follow.
TEST(ExpressionPrecedence, Table)
{
    struct case_t
    {
        kind_t kind;
        int precedence;
    };
    // Small gaps matter: a postfix step (110) stands above array access (105), which gives
    // (a[x])--, and array access above member access (100), which gives (r.in.lo)[x]. At the low
    // end, the value -1 is below the other entries, so a list used as an operand of + is wrapped.
    const std::vector<case_t> cases = {
        {FABS, 110},
        {IDENTIFIER, 110},
        {CALL, 110},
        {POST_INCREMENT, 110},
        {ARRAY, 105},
        {DOT, 100},
        {RATE, 100},
        {NOT, 90},
        {UNARY_MINUS, 90},
        {POWER, 85},
        {MOD, 80},
        {MINUS, 70},
        {BIT_RSHIFT, 60},
        {MAX, 55},
        {SIMULATE, 50},
        {GT, 50},
        {NEQ, 40},
        {BIT_AND, 37},
        {BIT_XOR, 35},
        {BIT_OR, 30},
        {AND, 25},
        {OR, 22},
        {XOR, 20},
        {INLINE_IF, 15},
        {FRACTION, 14},
        {ASSIGN_XOR, 10},
        {SUM, 8},
        {AG_AF, 7},
        {EG, 6},
        {LEADS_TO, 5},
        {SCENARIO, 5},
        {COMMA, 4},
        {PROBA_EXPECTED, 3},
        {MIN_EXP, 3},
        {INF, 3},
        {SYNC, 0},
        {LIST, -1},
        {MITL_EXISTS, -1},
        {PROCESSVAR, -1},
        {SPAWN, -1},
        {PROBA_COMPARE, 3},
        {SIMULATE_PRED, 50},
        {MITL_FORALL, -1},
    };
    for (const case_t& c : cases) EXPECT_EQ(expression_t::precedenceOf(c.kind), c.precedence) << c.kind;
    EXPECT_EQ(num(1).getPrecedence(), 110);
    // A kind without an entry throws instead of returning a default number, so it cannot be
    // printed with wrong grouping unnoticed. PROCESSVAR, by contrast, has an entry above and fails
    // only when its text is asked for.
    for (kind_t kind : {UNSUPPORTED_QUERY, BOX, DIAMOND, UNKNOWN, LSC_INSTANCE, DYNAMIC_CONSTRAINT_SUM})
        EXPECT_THROW(expression_t::precedenceOf(kind), std::logic_error) << kind;
}
