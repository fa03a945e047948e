// Robustness of the scanner and the parser against arbitrary input: random bytes, random token
// sequences and mutations of valid texts, through every entry point. Nothing may crash or hang,
// every entry point answers 0 or -1, and the only exception that leaves an entry point is
// NotSupportedException from a builder that lacks a slot. A fixed seed keeps runs reproducible.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/builder/not_supported_exception.h"
#include "parser/parser.h"
#include "parser/source_position.h"
#include "parser/tests/parse_helpers.h"

namespace QORL::testing {
namespace {

// Lexemes of every kind the scanner knows, and a few it rejects.
const std::vector<std::string> VOCABULARY = {
    "int",
    "bool",
    "double",
    "clock",
    "chan",
    "const",
    "urgent",
    "broadcast",
    "meta",
    "hybrid",
    "void",
    "scalar",
    "string",
    "struct",
    "typedef",
    "process",
    "state",
    "init",
    "trans",
    "commit",
    "branchpoint",
    "guard",
    "sync",
    "assign",
    "probability",
    "select",
    "system",
    "progress",
    "gantt",
    "import",
    "dynamic",
    "spawn",
    "exit",
    "numOf",
    "before_update",
    "after_update",
    "priority",
    "default",
    "query",
    "if",
    "else",
    "for",
    "while",
    "do",
    "return",
    "assert",
    "forall",
    "exists",
    "sum",
    "foreach",
    "deadlock",
    "true",
    "false",
    "and",
    "or",
    "not",
    "imply",
    "xor",
    "A[]",
    "A<>",
    "E<>",
    "E[]",
    "-->",
    "A",
    "E",
    "U",
    "W",
    "R",
    "X",
    "Pr",
    "sup",
    "inf",
    "simulate",
    "control",
    "control_t",
    "minE",
    "maxPr",
    "strategy",
    "under",
    "imitate",
    "saveStrategy",
    "loadStrategy",
    "sat",
    "location",
    "x",
    "y",
    "T",
    "P",
    "f",
    "0",
    "1",
    "42",
    "2147483648",
    "2147483649",
    "1.5",
    "0.9",
    "\"s\"",
    "+",
    "-",
    "*",
    "/",
    "%",
    "**",
    "=",
    ":=",
    "+=",
    "<<=",
    "==",
    "!=",
    "<",
    "<=",
    ">",
    ">=",
    "=<",
    "&&",
    "||",
    "&",
    "|",
    "^",
    "<<",
    ">>",
    "<?",
    ">?",
    "!",
    "?",
    ":",
    "'",
    "++",
    "--",
    "->",
    "-u->",
    "(",
    ")",
    "[",
    "]",
    "{",
    "}",
    ";",
    ",",
    ".",
    "#",
    "[]",
    "<>",
    "\n",
    "\\\n",
    "/* EXPECT:x */",
    "//c\n",
    "$",
    "\\",
    "\"",
    "\r",
};

// Valid texts whose mutations reach deep into the grammar.
const std::vector<std::string> CORPUS = {
    "int[0,3] a[2][T][4] = {1, x: 2}, b;\nconst int N = 3;\ntypedef struct { int a; bool b[2]; } S;\n"
    "int f(int &x, bool y) { int z; for (i : int[0,3]) z += i; while (x > 0) x--; if (y) return 1; else return 2; }\n"
    "process P(int n) { clock c; state a { c <= 3 }, b { ; 2 : 3 }; commit b; init a;\n"
    "  trans a -> b { select i : int[0,2]; guard c > i; sync ch!; assign c = 0; probability 2; }, -> a { }; }\n"
    "Q = P(1); system Q < P; progress { c > 0 : c; } gantt { G(i : int[0,2]) : a -> 1; }\n"
    "query { A[] forall (i : int[0,3]) a[i] >= 0 }\n",
    "A[] not deadlock\nE<> P.location && x > 1\nPr[<=10](<> p) >= 0.9\nsimulate[#<=5; 3]{x, y} : 2 : x > 0\n"
    "strategy S = control: A<> goal\nminE(c) [<=10] {x} -> {y} : <> goal under S\nsup{c}: a, b\n"
    "Pr (a U[0,10] b)\nE[<=10; 100](max: x)\n{a} control: A[] p\nsaveStrategy(\"f\", S)\n",
    "const a 1, b[2] {1, 2}; process P(int a, b; const c) { state s { x < 3, y > 1 }; init s;\n"
    "trans s -> s { guard x =< 3, y => 1; sync c?; assign x := 0; }; } P1 = P(1, 2, 3); system P1;",
};

// The length runs from 0 to 120 inclusive, so the empty text also comes up. None of the three
// generators puts a NUL into its result, which lets parseSomehow hand over text.c_str() without
// losing the tail of the input.
std::string randomBytes(std::mt19937& random)
{
    std::uniform_int_distribution<int> length(0, 120);
    // The byte is drawn as an int and cast afterwards because the standard does not allow
    // character types as the result type of uniform_int_distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : text) {
        c = static_cast<char>(byte(random));
        if (c == '\0') c = ' ';  // memory texts end at the first NUL
    }
    return text;
}

// Joins up to 60 lexemes. The blank after each one keeps neighbours apart: "<" followed by "="
// stays two lexemes instead of turning into "<=". Counting down from a single draw fixes the
// number of lexemes before the first pick.
std::string randomTokens(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(0, 60);
    std::uniform_int_distribution<std::size_t> pick(0, VOCABULARY.size() - 1);
    std::string text;
    for (int i = count(random); i > 0; --i) text += VOCABULARY[pick(random)] + " ";
    return text;
}

// Applies one to six edits, one after the other, to a copy of one corpus text. Every edit picks
// its place in the text as the earlier edits left it, so the emptiness test belongs in the loop
// condition: after an erase that removes everything, text.size() - 1 would wrap round to a huge
// index.
std::string mutation(std::mt19937& random)
{
    std::string text = CORPUS[std::uniform_int_distribution<std::size_t>(0, CORPUS.size() - 1)(random)];
    std::uniform_int_distribution<int> edits(1, 6);
    for (int i = edits(random); i > 0 && !text.empty(); --i) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
        // erase cuts the count off at the end of the text, so a draw of 8 at the last character
        // removes just that one character.
        case 0: text.erase(at, std::uniform_int_distribution<std::size_t>(1, 8)(random)); break;
        case 1:
            text.insert(at, VOCABULARY[std::uniform_int_distribution<std::size_t>(0, VOCABULARY.size() - 1)(random)]);
            break;
        // The range begins at 1 so that an overwritten character cannot become a NUL and cut the
        // text short.
        default: text[at] = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random)); break;
        }
    }
    return text;
}

// Runs one text through one randomly chosen entry point and checks the outcome.
template <typename Builder>
void parseSomehow(const std::string& text, Builder& builder, std::mt19937& random)
{
    // Drawn before the switch although the query entry points ignore it. All choices come from the
    // one generator, so moving, adding or dropping a draw changes every input that follows it.
    const bool newSyntax = random() % 2 == 0;
    int result = 0;
    // One draw in eight goes to each of the query text, the model text and the stream. The other
    // five go to the fragments, which have 23 kinds to spread over.
    switch (random() % 8) {
    case 0: result = parseQueryText(text.c_str(), &builder, "/q"); break;
    case 1: result = parseModelText(text.c_str(), &builder, newSyntax); break;
    case 2: {
        // The stream reads straight from the buffer of text, so text has to stay alive and
        // unchanged until fclose. Mode "r" does not write, which is what makes the const_cast
        // acceptable.
        std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        if (file == nullptr) {
            result = parseQueryText("", &builder, "");  // an empty text cannot be opened as a stream
            break;
        }
        // An exception may pass through here, as NotSupportedException does with a minimal
        // builder. The stream is closed first, and the rethrow leaves the verdict on the exception
        // to the calling test.
        try {
            result = random() % 2 == 0 ? parseQueryFile(file, &builder) : parseModelTextFile(file, &builder, newSyntax);
        } catch (...) {
            std::fclose(file);
            throw;
        }
        std::fclose(file);
        break;
    }
    default: {
        // The cast to int comes before the subtraction. The generator returns an unsigned value,
        // so a remainder of 0 would otherwise wrap round instead of giving -1.
        const int kind = static_cast<int>(random() % 23) - 1;  // -1 .. 21
        result = parseModelFragment(text.c_str(), &builder, newSyntax, static_cast<FragmentKind>(kind), "/p");
    }
    }
    // Reached only when the entry point returns. If it throws, the handler in the calling test
    // judges the text instead.
    EXPECT_TRUE(result == 0 || result == -1) << text;
}

// The tests pass i % 3, so the three sorts of input take turns: 1000 of each in a run of 3000
// texts, 500 of each in a run of 1500.
std::string generate(int kind, std::mt19937& random)
{
    switch (kind) {
    case 0: return randomBytes(random);
    case 1: return randomTokens(random);
    default: return mutation(random);
    }
}

// RecordingBuilder overrides every event slot, so NotSupportedException has no excuse here and any
// std::exception counts as a failure. One generator feeds the texts, the failing slots and the
// choice of entry point, so a failing text can be repeated only with all the draws before it.
TEST(ParserRobustness, RandomInputNeverEscapesABuilderThatImplementsEverything)
{
    std::mt19937 random(20240613);
    const char* slots[] = {"exprId",   "exprBinary",  "typeInt",       "declVar",       "procState",
                           "property", "exprCallEnd", "typeDuplicate", "procEdgeBegin", "exprNar"};
    for (int i = 0; i < 3000; ++i) {
        const std::string text = generate(i % 3, random);
        RecordingBuilder builder;
        builder.typeNames = {"T", "S"};
        // Some slots answer with type errors, which the parser reports and gets over.
        for (const char* slot : slots) {
            // Each of the ten slots fails independently in one run out of four. All ten work in
            // about 0.75^10, or 6 percent, of the runs, so the error paths are exercised in nearly
            // all of them while some runs still go through undisturbed.
            if (random() % 4 == 0) builder.failingSlots.insert(slot);
        }
        try {
            parseSomehow(text, builder, random);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception \"" << e.what() << "\" for input: " << text;
        }
        // Positions within a document never go backwards.
        for (std::size_t p = 1; p < builder.positions.size(); ++p) {
            // Equal neighbours pass, and so do zero or one records, because the loop starts at the
            // second. ASSERT ends the whole test at the first step backwards rather than repeating
            // the message for later texts.
            ASSERT_GE(builder.positions[p].position, builder.positions[p - 1].position) << text;
        }
    }
}

TEST(ParserRobustness, OnlyNotSupportedLeavesTheParserForAMinimalBuilder)
{
    std::mt19937 random(77);
    // Counts the texts that ended in NotSupportedException. Without the lower bound checked after
    // the loop, the test would also pass if no text ever reached a missing slot, and would then
    // prove nothing.
    int escaped = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string text = generate(i % 3, random);
        MinimalBuilder builder;
        try {
            parseSomehow(text, builder, random);
        } catch (const NotSupportedException&) {
            ++escaped;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception \"" << e.what() << "\" for input: " << text;
        }
    }
    // Most texts reach a slot that the minimal builder lacks.
    EXPECT_GT(escaped, 100);
    // And the parser is idle afterwards.
    Parsed parsed = parseFragment("x + 1", FragmentKind::Expression);
    // Many of the parses above were cut off by an exception in the middle of a text. A complete
    // result with exactly these three events shows that nothing of them leaks into the next parse.
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.log(), "exprId(x) exprNar(1) exprBinary(PLUS)");
}

TEST(ParserRobustness, DeepAndLongInputs)
{
    // Nesting of every bracket kind stays within the fixed stack or is reported.
    for (const char* open : {"(", "[", "{", "-", "!", "++", "a = ", "a ? b : "}) {
        std::string text;
        for (int i = 0; i < 5000; ++i) text += open;
        RecordingBuilder builder;
        const int result = parseModelFragment(text.c_str(), &builder, true, FragmentKind::Declarations, "");
        // The openers are never closed and no declaration is ever completed, so -1 is the right
        // answer whether the parser stops at its stack limit or at a syntax error.
        EXPECT_EQ(result, -1) << open;
    }
    // A long flat text parses in one go.
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    RecordingBuilder builder;
    EXPECT_EQ(parseModelFragment(many.c_str(), &builder, true, FragmentKind::Declarations, ""), 0);
    EXPECT_EQ(builder.errorLog(), "");
    // One record comes from the entry point for the first line, and one from each of the 20000
    // line breaks. The last break counts too, although only the end of the text follows it.
    EXPECT_EQ(builder.positions.size(), 20001u);
}

}  // namespace
}  // namespace QORL::testing
