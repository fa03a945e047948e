// The scanner on its own: tokens, token values, lexical errors, keywords per syntax mode, and the
// source positions it reports.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/grammar.hpp"
#include "parser/internal/parse_state.h"
#include "parser/source_position.h"
#include "parser/tests/recording_builder.h"

// Declared outside the namespace because the scanner function lives at global scope; a declaration
// inside QORL::testing would name a different function.
int qorl_lex();

namespace QORL::testing {
namespace {

using internal::parserState;

constexpr std::uint32_t NEW_MODEL = internal::MODE_NEW_MODEL;
constexpr std::uint32_t OLD_MODEL = internal::MODE_OLD_MODEL;
constexpr std::uint32_t QUERY = internal::MODE_QUERY;

// A copy of what the scanner leaves in its globals after one token. The next call overwrites
// those, so the values have to be taken at once. A number or floating value is filled in only for
// T_NAT or T_FLOATING and stays zero for other codes, T_POS_NEG_MAX included.
struct Token
{
    int code;
    std::string text;  // for T_ID, T_TYPENAME and T_CHARARR
    std::int32_t number = 0;
    double floating = 0.0;
    internal::SourceRange range{};
};

// Keeps the tokens together with the builder that heard the events, so a test can set typeNames
// before the scan and look at errors and positions after it.
struct Scanned
{
    std::vector<Token> tokens;
    RecordingBuilder builder;

    std::vector<int> codes() const
    {
        std::vector<int> result;
        for (const Token& token : tokens) result.push_back(token.code);
        return result;
    }
};

// Runs the scanner alone over the text, the way the parser would, until the end of the text.
void scan(Scanned& out, const std::string& text, std::uint32_t mode)
{
    // Puts the first character at position 0, whatever earlier scans consumed. The state below has
    // to be in place before the first call of qorl_lex, since the scanner consults the builder and
    // the mode while it reads.
    resetSourcePositions();
    parserState.builder = &out.builder;
    parserState.syntax = mode;
    parserState.startToken = 0;
    internal::scanText(text.data(), text.size());
    // The bound turns a scanner that never reports the end into a failed comparison instead of a
    // hanging test. Code 0 is the usual end of input for a generated parser.
    for (int guard = 0; guard < 100000; ++guard) {
        const int code = qorl_lex();
        if (code == 0) break;
        Token token{code, ""};
        // The member of qorl_lval to read depends on the code. Assigning to a std::string copies
        // the characters, so the token no longer depends on the scanner's storage.
        if (code == T_ID || code == T_TYPENAME || code == T_CHARARR) token.text = qorl_lval.string;
        if (code == T_NAT) token.number = qorl_lval.number;
        if (code == T_FLOATING) token.floating = qorl_lval.floating;
        token.range = qorl_lloc;
        out.tokens.push_back(token);
    }
    // The builder belongs to the caller and may be gone before the next scan, so the global
    // pointer to it is cleared along with the collected texts.
    internal::scanEnd();
    parserState.builder = nullptr;
    parserState.texts.clear();
}

// Shortcut for tests that look at token codes alone; the builder and its errors are dropped.
std::vector<int> codes(const std::string& text, std::uint32_t mode = NEW_MODEL)
{
    Scanned scanned;
    scan(scanned, text, mode);
    return scanned.codes();
}

using Codes = std::vector<int>;

// The longest lexeme wins: "-->" is one T_LEADSTO, not "--" followed by ">", and "[]" directly
// after a name is one T_BOX rather than two brackets. "=" and ":=" share a code. Several single
// characters, "&" among them, are returned as their own character code.
TEST(Scanner, OperatorsAndPunctuation)
{
    struct Case
    {
        const char* text;
        Codes expected;
    };
    const Case cases[] = {
        {"a-->b", {T_ID, T_LEADSTO, T_ID}},
        {"a->b -u-> c", {T_ID, T_ARROW, T_ID, T_UNCONTROL_ARROW, T_ID}},
        {"= := == !=", {T_ASSIGNMENT, T_ASSIGNMENT, T_EQ, T_NEQ}},
        {"+= -= *= /= %= |= &= ^= <<= >>=",
         {T_ASSPLUS, T_ASSMINUS, T_ASSMULT, T_ASSDIV, T_ASSMOD, T_ASSOR, T_ASSAND, T_ASSXOR, T_ASSLSHIFT, T_ASSRSHIFT}},
        {"<? >? + - * / % **", {T_MIN, T_MAX, T_PLUS, T_MINUS, T_MULT, T_DIV, T_MOD, T_POWOP}},
        {"& ^ << >> && | ||", {'&', T_XOR, T_LSHIFT, T_RSHIFT, T_BOOL_AND, T_OR, T_BOOL_OR}},
        {"/\\ \\/ <= >= < > ++ --", {T_MITL_AND, T_MITL_OR, T_LEQ, T_GEQ, T_LT, T_GT, T_INCREMENT, T_DECREMENT}},
        {". , ; : { } [ ] ( ) ? ' !", {'.', ',', ';', ':', '{', '}', '[', ']', '(', ')', '?', '\'', T_EXCLAM}},
        {"[] <> #", {T_BOX, T_DIAMOND, T_HASH}},
        {"a[]", {T_ID, T_BOX}},
        {"\\", {'\\'}},
    };
    for (const Case& c : cases) EXPECT_EQ(codes(c.text), c.expected) << c.text;
}

// A capital letter is a token of its own only when it stands alone; with a letter, digit or
// underscore behind it, it becomes an identifier. "A[]+" and "A[]*" are single tokens, distinct
// from "A[]". All three modes must agree on this.
TEST(Scanner, QueryLettersAndPathOperators)
{
    for (std::uint32_t mode : {NEW_MODEL, OLD_MODEL, QUERY}) {
        EXPECT_EQ(codes("A E U R W", mode), (Codes{'A', 'E', 'U', 'R', 'W'})) << mode;
        EXPECT_EQ(codes("AB A1 A_ E2 Ux", mode), (Codes{T_ID, T_ID, T_ID, T_ID, T_ID})) << mode;
        EXPECT_EQ(codes("A<> A[] E<> E[]", mode), (Codes{T_AF, T_AG, T_EF, T_EG})) << mode;
        EXPECT_EQ(codes("A[]+ E<>+ A[]* E<>*", mode), (Codes{T_AG_PLUS, T_EF_PLUS, T_AG_MULT, T_EF_MULT})) << mode;
        EXPECT_EQ(codes("A[]x", mode), (Codes{T_AG, T_ID})) << mode;
        EXPECT_EQ(codes("location", mode), (Codes{T_LOCATION})) << mode;
    }
}

// "$" and "#" may continue an identifier but not begin one. A leading "#" is T_HASH and the name
// follows separately, while a leading "$" is an error, after which scanning resumes with the "x".
TEST(Scanner, IdentifierCharacters)
{
    Scanned scanned;
    scan(scanned, "a$b#c _x9 #y", NEW_MODEL);
    EXPECT_EQ(scanned.codes(), (Codes{T_ID, T_ID, T_HASH, T_ID}));
    EXPECT_EQ(scanned.tokens[0].text, "a$b#c");
    EXPECT_TRUE(scanned.builder.errors.empty());

    Scanned dollar;
    scan(dollar, "$x", NEW_MODEL);
    EXPECT_EQ(dollar.codes(), (Codes{T_ERROR, T_ID}));
    EXPECT_EQ(dollar.builder.errorLog(), "$Unknown_symbol");
}

TEST(Scanner, NumbersAndTheirValues)
{
    Scanned scanned;
    // A point needs digits on both sides and an exponent needs digits behind it. "1." is a natural
    // and a point, ".5" a point and a natural, "1e" a natural and the identifier "e", which makes
    // 13 tokens out of 10 words. 2147483648 is one more than a 32-bit signed integer holds, though
    // its negation fits, and has a token of its own. Leading zeros change nothing.
    scan(scanned, "1. .5 1e5 1e 1.5e-3 0.25 000 2147483647 2147483648 0002147483648", NEW_MODEL);
    EXPECT_EQ(scanned.codes(), (Codes{T_NAT, '.', '.', T_NAT, T_FLOATING, T_NAT, T_ID, T_FLOATING, T_FLOATING, T_NAT,
                                      T_NAT, T_POS_NEG_MAX, T_POS_NEG_MAX}));
    EXPECT_EQ(scanned.tokens[0].number, 1);
    EXPECT_EQ(scanned.tokens[3].number, 5);
    EXPECT_EQ(scanned.tokens[4].floating, 1e5);
    EXPECT_EQ(scanned.tokens[6].text, "e");
    EXPECT_EQ(scanned.tokens[7].floating, 1.5e-3);
    EXPECT_EQ(scanned.tokens[8].floating, 0.25);
    EXPECT_EQ(scanned.tokens[9].number, 0);
    EXPECT_EQ(scanned.tokens[10].number, 2147483647);
    EXPECT_TRUE(scanned.builder.errors.empty());
}

// The smallest value lies just above the one with its own token. 4294967296 and 4294967297 are
// 2^32 and 2^32 + 1, which 32-bit arithmetic would wrap to 0 and 1, and the last text exceeds 64
// bits as well. Each gives one error token, not several.
TEST(Scanner, NaturalsAboveTheLimitOverflow)
{
    for (const char* text :
         {"2147483649", "4294967296", "4294967297", "99999999999", "123456789012345678901234567890"}) {
        Scanned scanned;
        scan(scanned, text, NEW_MODEL);
        EXPECT_EQ(scanned.codes(), (Codes{T_ERROR})) << text;
        EXPECT_EQ(scanned.builder.errorLog(), "$Overflow") << text;
    }
}

TEST(Scanner, FloatingValuesOutOfRange)
{
    Scanned scanned;
    // Values beyond the range of a double are no lexical errors: they become infinity or zero, and
    // the token stays T_FLOATING.
    scan(scanned, "1e400 1e-400", NEW_MODEL);
    ASSERT_EQ(scanned.codes(), (Codes{T_FLOATING, T_FLOATING}));
    EXPECT_TRUE(std::isinf(scanned.tokens[0].floating));
    EXPECT_EQ(scanned.tokens[1].floating, 0.0);

    // Without an exponent the place of the first significant digit decides: many zeros after
    // the point underflow to zero, many digits before it overflow to infinity.
    const std::string zeros(400, '0');
    Scanned written;
    // With 400 zeros the values are about 1e-401, 1e400, 1e-398, 1e-401 and 1e397. A double ends
    // near 1.8e308 and 4.9e-324, so they give zero, infinity, zero, zero and infinity. The third
    // and the last show that the exponent and the place of the first significant digit count
    // together: a moderate exponent does not rescue a value that is far too small.
    scan(written, "0." + zeros + "1 1" + zeros + ".5 00.00" + zeros + "1e5 0.1e-400 0.001e+400", NEW_MODEL);
    ASSERT_EQ(written.codes(), (Codes{T_FLOATING, T_FLOATING, T_FLOATING, T_FLOATING, T_FLOATING}));
    EXPECT_EQ(written.tokens[0].floating, 0.0);
    EXPECT_TRUE(std::isinf(written.tokens[1].floating));
    EXPECT_EQ(written.tokens[2].floating, 0.0);
    EXPECT_EQ(written.tokens[3].floating, 0.0);
    EXPECT_TRUE(std::isinf(written.tokens[4].floating));
    EXPECT_TRUE(written.builder.errors.empty());
}

TEST(Scanner, StringLiterals)
{
    Scanned scanned;
    // A literal may run across a line break, and its text keeps the surrounding quotes.
    scan(scanned, "\"a\nb\" \"\"", NEW_MODEL);
    // Two double quotes in a row are two invalid tokens, not an empty string.
    EXPECT_EQ(scanned.codes(), (Codes{T_CHARARR, '"', '"'}));
    EXPECT_EQ(scanned.tokens[0].text, "\"a\nb\"");
}

TEST(Scanner, LinesInsideAStringLiteralCount)
{
    Scanned scanned;
    scan(scanned, "\"a\nb\" x\ny", NEW_MODEL);
    ASSERT_EQ(scanned.codes(), (Codes{T_CHARARR, T_ID, T_ID}));
    using Record = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    std::vector<Record> records;
    for (const auto& p : scanned.builder.positions) records.emplace_back(p.position, p.offset, p.line);
    EXPECT_EQ(records, (std::vector<Record>{{3, 3, 2}, {8, 8, 3}}));
}

TEST(Scanner, LongStringLiteralIsKeptWhole)
{
    // The body is longer than the 4000 characters at which identifiers are cut, and the closing
    // "y" shows that the end of the literal survives.
    const std::string body(5000, 'x');
    Scanned scanned;
    scan(scanned, "\"" + body + "y\"", NEW_MODEL);
    ASSERT_EQ(scanned.codes(), (Codes{T_CHARARR}));
    EXPECT_EQ(scanned.tokens[0].text, "\"" + body + "y\"");
    EXPECT_TRUE(scanned.builder.errors.empty());
}

TEST(Scanner, LongIdentifierIsReportedAndCut)
{
    // The name is 4002 characters long and loses its last two. The error must carry the same range
    // as the token, so that the message points at the name itself.
    const std::string name = std::string(4000, 'a') + "bc";
    Scanned scanned;
    scanned.builder.typeNames = {name};  // isTypeName sees the whole lexeme
    scan(scanned, name + " x", NEW_MODEL);
    ASSERT_EQ(scanned.codes(), (Codes{T_TYPENAME, T_ID}));
    EXPECT_EQ(scanned.tokens[0].text, std::string(4000, 'a'));
    EXPECT_EQ(scanned.builder.errorLog(), "$Identifier_is_too_long._Limit_length_is_4000.");
    EXPECT_EQ(scanned.builder.errors[0].start, scanned.tokens[0].range.start);
    EXPECT_EQ(scanned.builder.errors[0].end, scanned.tokens[0].range.end);
}

TEST(Scanner, BytesOutsideAsciiAreUnknownSymbols)
{
    // A character of two bytes is one symbol; a byte that begins no character is one alone.
    Scanned scanned;
    scan(scanned, "a\xc3\xa9 \x80\xff", NEW_MODEL);
    EXPECT_EQ(scanned.codes(), (Codes{T_ID, T_ERROR, T_ERROR, T_ERROR}));
    EXPECT_EQ(scanned.tokens[0].text, "a");
    EXPECT_EQ(scanned.tokens[1].range.end - scanned.tokens[1].range.start, 2u);
    EXPECT_EQ(scanned.builder.errors.size(), 3u);
    EXPECT_EQ(scanned.builder.errors[0].start, scanned.tokens[1].range.start);
    EXPECT_EQ(scanned.builder.errors[0].end, scanned.tokens[1].range.end);

    // Each well-formed sequence of two to four bytes is one symbol over all its bytes, at both
    // ends of each range the encoding allows; an ill-formed one is a symbol per byte.
    const struct
    {
        const char* text;
        std::size_t symbols;
    } sequences[] = {
        {"\xc2\x80", 1},         {"\xdf\xbf", 1},         {"\xe0\xa0\x80", 1},
        {"\xe1\x80\x80", 1},     {"\xed\x9f\xbf", 1},     {"\xee\x80\x80", 1},
        {"\xef\xbf\xbf", 1},     {"\xf0\x90\x80\x80", 1}, {"\xf3\xbf\xbf\xbf", 1},
        {"\xf4\x8f\xbf\xbf", 1}, {"\xc0\xaf", 2},         {"\xc1\xbf", 2},
        {"\xe0\x80\xaf", 3},     {"\xed\xa0\x80", 3},     {"\xf0\x80\x80\x80", 4},
        {"\xf4\x90\x80\x80", 4}, {"\xf5\x80\x80\x80", 4}, {"\xc3", 1},
        {"\xe2\x82", 2},         {"\xc3\xa9\xa9", 2},
    };
    // An ill-formed sequence gives one error per byte: the overlong form e0 80 af counts 3, the
    // surrogate ed a0 80 counts 3, and f4 90 80 80, beyond the last code point, counts 4. The last
    // entry is one good character and a stray continuation byte, hence 2.
    for (const auto& sequence : sequences) {
        Scanned one;
        scan(one, sequence.text, QUERY);
        // The parentheses matter: they ask for that many copies of T_ERROR, whereas braces would
        // make a list of two numbers.
        EXPECT_EQ(one.codes(), Codes(sequence.symbols, T_ERROR)) << sequence.text;
        // Where one symbol is expected, its range must also cover all bytes of the text; a single
        // error token of width 1 would otherwise pass with the other bytes skipped.
        if (sequence.symbols == 1) {
            EXPECT_EQ(one.tokens.at(0).range.end - one.tokens.at(0).range.start, std::strlen(sequence.text))
                << sequence.text;
        }
    }

    // Every byte value above 127 alone.
    for (int byte = 128; byte < 256; ++byte) {
        Scanned one;
        scan(one, std::string(1, static_cast<char>(byte)), QUERY);
        EXPECT_EQ(one.codes(), (Codes{T_ERROR})) << byte;
    }
}

// "=<" and "=>" are comparisons in the old syntax only. In the other modes each is a single
// unknown symbol over both characters, so there is one error per operator and not an assignment
// followed by a comparison.
TEST(Scanner, OldSyntaxComparisons)
{
    Scanned modern;
    scan(modern, "x =< y => z", NEW_MODEL);
    EXPECT_EQ(modern.codes(), (Codes{T_ID, T_ERROR, T_ID, T_ERROR, T_ID}));
    EXPECT_EQ(modern.builder.errorLog(), "$Unknown_symbol | $Unknown_symbol");
    EXPECT_EQ(codes("x =< y => z", QUERY), (Codes{T_ID, T_ERROR, T_ID, T_ERROR, T_ID}));
    EXPECT_EQ(codes("x =< y => z", OLD_MODEL), (Codes{T_ID, T_LEQ, T_ID, T_GEQ, T_ID}));
}

// The same six words go through all three modes. "select" and "for" are keywords in the new syntax
// alone, "deadlock" and "sat" in queries alone, and "const" has a different token in each model
// syntax but is a plain name in a query. "Pmax" is an identifier everywhere, as are the C keywords
// in the last line.
TEST(Scanner, KeywordsDependOnTheMode)
{
    EXPECT_EQ(codes("for const deadlock sat Pmax select", NEW_MODEL),
              (Codes{T_FOR, T_CONST, T_ID, T_ID, T_ID, T_SELECT}));
    EXPECT_EQ(codes("for const deadlock sat Pmax select", OLD_MODEL),
              (Codes{T_ID, T_OLDCONST, T_ID, T_ID, T_ID, T_ID}));
    EXPECT_EQ(codes("for const deadlock sat Pmax select", QUERY),
              (Codes{T_ID, T_ID, T_DEADLOCK, T_SCENARIO, T_ID, T_ID}));
    EXPECT_EQ(codes("break continue switch case nexttoward", NEW_MODEL), (Codes{T_ID, T_ID, T_ID, T_ID, T_ID}));
}

TEST(Scanner, TypeNamesComeFromTheBuilder)
{
    Scanned scanned;
    scanned.builder.typeNames = {"T"};
    scan(scanned, "T t", NEW_MODEL);
    EXPECT_EQ(scanned.codes(), (Codes{T_TYPENAME, T_ID}));
}

TEST(Scanner, NewlinesAreTokensInQueriesOnly)
{
    // A run of line breaks yields one token, and "\r\n" counts as one break, so blank lines
    // between queries do not reach the grammar as extra tokens.
    EXPECT_EQ(codes("a\n\nb\r\nc", QUERY), (Codes{T_ID, '\n', T_ID, '\n', T_ID}));
    EXPECT_EQ(codes("a\n\nb\r\nc", NEW_MODEL), (Codes{T_ID, T_ID, T_ID}));
    // A backslash before the line break continues the line.
    EXPECT_EQ(codes("a \\  \nb", QUERY), (Codes{T_ID, T_ID}));
    // A lone carriage return is not a line break.
    Scanned lone;
    scan(lone, "a\rb", QUERY);
    EXPECT_EQ(lone.codes(), (Codes{T_ID, T_ERROR, T_ID}));
    EXPECT_EQ(lone.builder.errorLog(), "$Unknown_symbol");
}

TEST(Scanner, LineStartsAreReportedWithPositionAndOffset)
{
    Scanned scanned;
    scan(scanned, "ab\n\ncd\r\n\r\ne \\\nf /* x\ny */ g", NEW_MODEL);
    using Record = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
    std::vector<Record> records;
    for (const auto& p : scanned.builder.positions) records.emplace_back(p.position, p.offset, p.line);
    // The scanner starts at position 0 here (no entry point added its own first record).
    EXPECT_EQ(records, (std::vector<Record>{{4, 4, 3}, {10, 10, 5}, {14, 14, 6}, {21, 21, 7}}));
    ASSERT_EQ(scanned.codes(), (Codes{T_ID, T_ID, T_ID, T_ID, T_ID}));
    EXPECT_EQ(scanned.tokens[0].range.start, 0u);
    EXPECT_EQ(scanned.tokens[0].range.end, 2u);
    EXPECT_EQ(scanned.tokens[1].range.start, 4u);
    EXPECT_EQ(scanned.tokens[4].range.start, 26u);
}

TEST(Scanner, CommentsAndExpectations)
{
    Scanned scanned;
    scan(scanned, "a // rest EXPECT:no\n/* EXPECT:true more EXPECT:maybe*/ b /*EXPECT:x*/c", QUERY);
    EXPECT_EQ(scanned.codes(), (Codes{T_ID, '\n', T_ID, T_ID}));
    EXPECT_EQ(scanned.builder.log(), "expectationComment(true) expectationComment(maybe) expectationComment(x)");
    EXPECT_TRUE(scanned.builder.errors.empty());
}

TEST(Scanner, UnclosedCommentEndsTheText)
{
    Scanned scanned;
    scan(scanned, "a /* never closed\n", NEW_MODEL);
    EXPECT_EQ(scanned.codes(), (Codes{T_ID}));
    EXPECT_EQ(scanned.builder.errorLog(), "$Comment_not_closed");
    // Reported at the last lexeme read: the final newline inside the comment.
    EXPECT_EQ(scanned.builder.errors[0].start, 17u);
    EXPECT_EQ(scanned.builder.errors[0].end, 18u);
}

// Blanks and comments produce no token but still advance the position: after "x1" at 2 to 4, the
// blanks and the empty comment put "2" at 10. Ranges are half open, so the last one ends at 11,
// the length of the text, and scannerPosition still gives that after the scan has ended.
TEST(Scanner, EveryLexemeMovesTheRange)
{
    Scanned scanned;
    scanned.builder.logRanges = true;
    scan(scanned, "  x1 /**/ 2", NEW_MODEL);
    ASSERT_EQ(scanned.codes(), (Codes{T_ID, T_NAT}));
    EXPECT_EQ(scanned.tokens[0].range.start, 2u);
    EXPECT_EQ(scanned.tokens[0].range.end, 4u);
    EXPECT_EQ(scanned.tokens[1].range.start, 10u);
    EXPECT_EQ(scanned.tokens[1].range.end, 11u);
    EXPECT_EQ(scannerPosition().position, 11u);
    EXPECT_EQ(scannerPosition().offset, 11u);
}

}  // namespace
}  // namespace QORL::testing
