// Property: the text of random operator trees reads back as the same tree under a small
// left-grouping precedence parser, so parentheses are exactly where they are needed.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

// One row of the reader's grammar; a higher precedence binds tighter. The numbers have to order
// the operators as expression_t::precedenceOf does, or correct parentheses would be read into a
// different tree.
struct binary_op_t
{
    const char* text;
    kind_t kind;
    int precedence;
};

// The modelling language's binary operators with their binding strength.
const std::vector<binary_op_t> binaryOperators = {
    {"**", POWER, 85}, {"*", MULT, 80},        {"/", DIV, 80},         {"%", MOD, 80},    {"+", PLUS, 70},
    {"-", MINUS, 70},  {"<<", BIT_LSHIFT, 60}, {">>", BIT_RSHIFT, 60}, {"<?", MIN, 55},   {">?", MAX, 55},
    {"<", LT, 50},     {"<=", LE, 50},         {">", GT, 50},          {">=", GE, 50},    {"==", EQ, 40},
    {"!=", NEQ, 40},   {"&", BIT_AND, 37},     {"^", BIT_XOR, 35},     {"|", BIT_OR, 30}, {"&&", AND, 25},
    {"||", OR, 22},
};

// Splits the text into tokens once in the constructor, then parses by recursive descent while next
// moves forward only. An instance can therefore read its text a single time. It keeps a reference
// to the name map, which must outlive it, but does not keep the text.
class reader_t
{
public:
    reader_t(const std::string& text, const std::map<std::string, symbol_t>& names) : names(names)
    {
        // Two-character operators are tried at each symbol, and a match replaces the single
        // character. Without them <= would split into < and an unreadable =.
        static const char* longTokens[] = {"<?", ">?", "**", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == ' ') {
                ++i;
            } else if (std::isalnum(static_cast<unsigned char>(text[i]))) {
                std::size_t j = i;
                while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
                tokens.push_back(text.substr(i, j - i));
                i = j;
            } else {
                std::string token(1, text[i]);
                for (const char* t : longTokens)
                    if (text.compare(i, 2, t) == 0) token = t;
                tokens.push_back(token);
                i += token.size();
            }
        }
    }

    expression_t readAll()
    {
        expression_t e = read(0);
        // Catches text that parses as a complete expression too early, such as a surplus closing
        // parenthesis.
        EXPECT_EQ(next, tokens.size()) << "trailing tokens";
        return e;
    }

private:
    const binary_op_t* peekBinary() const
    {
        if (next >= tokens.size()) return nullptr;
        for (const binary_op_t& op : binaryOperators)
            if (tokens[next] == op.text) return &op;
        return nullptr;
    }

    // Precedence climbing: reads one operand, then folds in operators that bind at least as
    // tightly as minPrecedence.
    expression_t read(int minPrecedence)
    {
        expression_t left = readUnary();
        while (const binary_op_t* op = peekBinary()) {
            // The operator is left unconsumed, so the calling loop, which has a lower limit, can
            // take it.
            if (op->precedence < minPrecedence) break;
            ++next;
            // The + 1 keeps an equal operator out of the right operand. In a - b - c the right
            // side is read with limit 71, stops at the second minus (70) and returns b, which
            // gives (a - b) - c.
            left = bin(op->kind, left, read(op->precedence + 1));  // groups from the left
        }
        return left;
    }

    expression_t readUnary()
    {
        // The reference stays valid through the recursion because tokens does not change after
        // construction. Running out of tokens makes at throw, which fails the test.
        const std::string& t = tokens.at(next++);
        // The operand is another unary, not a full expression, so a prefix operator binds tighter
        // than the binary ones: -x ** y reads as (-x) ** y.
        if (t == "-") return un(UNARY_MINUS, readUnary());
        if (t == "!") return un(NOT, readUnary());
        if (t == "(") {
            expression_t e = read(0);
            EXPECT_EQ(tokens.at(next++), ")");
            return e;
        }
        if (std::isdigit(static_cast<unsigned char>(t[0]))) return num(std::stoi(t));
        return id(names.at(t));
    }

    const std::map<std::string, symbol_t>& names;
    std::vector<std::string> tokens;
    std::size_t next = 0;
};

}  // namespace

TEST(ExpressionReparse, RandomOperatorTreesReadBackEqual)
{
    scope_t s;
    std::map<std::string, symbol_t> names;
    for (const char* n : {"a", "b", "c", "d"}) names[n] = s.declare(n);
    // The fixed seed repeats the same number sequence on each run, so a failure can be reproduced
    // with the same build.
    std::mt19937 random(20240607);

    // Depth-limited random trees, a unary minus over another among them.
    std::function<expression_t(int)> make = [&](int depth) -> expression_t {
        // Values 0 and 1 end a branch early, 2 and 3 give the two prefix operators, and 4 to 9 a
        // binary one. At depth 0 a leaf is forced, which bounds the recursion.
        int choice = static_cast<int>(random() % 10);
        if (depth == 0 || choice < 2) {
            // Constants run from 0 to 99 and are never negative: -5 would be read back as a unary
            // minus over 5, which is not the same tree.
            if (random() % 2) return num(static_cast<int>(random() % 100));
            return id(names[std::string(1, static_cast<char>('a' + random() % 4))]);
        }
        if (choice == 2) return un(UNARY_MINUS, make(depth - 1));
        if (choice == 3) return un(NOT, make(depth - 1));
        const binary_op_t& op = binaryOperators[random() % binaryOperators.size()];
        // The order in which the two operands are made is up to the compiler, so the trees may
        // differ between compilers even with the same seed.
        return bin(op.kind, make(depth - 1), make(depth - 1));
    };

    for (int i = 0; i < 2000; ++i) {
        expression_t tree = make(6);
        std::string text = tree.toString();
        expression_t back = reader_t(text, names).readAll();
        // equal compares symbols by identity, so the reader must use the same map the tree was
        // built from. The first mismatch ends the test and prints both texts.
        ASSERT_TRUE(back.equal(tree)) << text << " read back as " << back.toString();
    }
}
