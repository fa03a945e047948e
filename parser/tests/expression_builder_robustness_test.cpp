// ExpressionBuilder under mutated texts: expressions and queries with tokens dropped, repeated,
// swapped or inserted go through the entry points without crashing, without leaving any
// exception but NotSupportedException, and with the global frame still at the bottom.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/template.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

// Splits seed texts into tokens at spaces, makes a few random edits, joins the tokens again and
// passes the result to the parser. The outcome of a parse is not compared with anything: survive
// only checks which exceptions leave the entry point and what lies at the bottom of the frame
// stack. The generator has a fixed seed and is shared by all rounds, so each run produces the same
// texts, and adding a seed text or an extra draw changes those that follow.
std::vector<std::string> tokens(const std::string& text)
{
    std::vector<std::string> result;
    std::string current;
    for (char c : text) {
        if (c == ' ') {
            // Repeated or trailing spaces give no empty token. Since only spaces split, "int[0,2]"
            // and "U[0,10]" are edited as one piece.
            if (!current.empty()) result.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last token has no space after it and would be lost without this.
    if (!current.empty()) result.push_back(current);
    return result;
}

std::string mutate(const std::vector<std::string>& seed, std::mt19937& random)
{
    static const std::vector<std::string> vocabulary = {
        "(", ")",  "[",   "]",     "{",        "}",      ",",     ":",        ";",       ".",      "+",  "-",
        "*", "=",  "==",  "<=",    "&&",       "?",      "x",     "s",        "P",       "D",      "f",  "T",
        "p", "1",  "0.5", "\"t\"", "forall",   "exists", "sum",   "int[0,2]", "bool",    "U[0,3]", "<>", "[]",
        "X", "Pr", "E",   "max",   "simulate", "#",      "spawn", "numOf",    "location"};
    std::vector<std::string> t = seed;
    // One to three edits keep the text close to its seed, so that it still gets some way into the
    // grammar.
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
        // The check avoids a modulo by zero once deletions have emptied the list. Position 0 is
        // then still valid for the insertion, the one edit that works on an empty list.
        const std::size_t at = t.empty() ? 0 : random() % t.size();
        switch (random() % 4) {
        case 0:
            if (!t.empty()) t.erase(t.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            if (!t.empty()) t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), t[at]);
            break;
        case 2:
            // Both draws may give the same index, which leaves the text unchanged.
            if (t.size() > 1) std::swap(t[at], t[random() % t.size()]);
            break;
        default: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), vocabulary[random() % vocabulary.size()]); break;
        }
    }
    std::string text;
    // The space keeps neighbours apart: a doubled "+" is read as two plus signs and not as "++".
    for (const std::string& token : t) text += token + " ";
    return text;
}

class ExpressionBuilderRobustness : public ExpressionBuilderTest
{
protected:
    void SetUp() override
    {
        declareInt("x");
        declare("s", type_t::createRecord({type_t::createPrimitive(INT)}, {"a"}));
        declareFunction("f", 1);
        declareTypedef("T", type_t::createPrimitive(BOOL));
        // The seed "Tmpl ( 1 ) . location" needs a process whose template has a parameter to
        // receive the 1.
        frame_t parameters = frame_t::createFrame();
        parameters.addSymbol("k", type_t::createPrimitive(INT), position_t());
        template_t* t = document.addTemplate("Tmpl", parameters, position_t(), true, "", "");
        document.addProcess(*t, position_t());
        template_t* d = document.addDynamicTemplate("D", frame_t::createFrame(), position_t());
        // No text defines D here, so the flag is set by hand; the seeds spawn D and read its
        // variable v through p.
        d->isDefined = true;
        document.addVariable(*d, type_t::createPrimitive(INT), "v", expression_t(), position_t());
    }

    /// Parses the text; fails the test on any exception but NotSupportedException.
    void survive(const std::string& text, bool query)
    {
        // The parse status is ignored, since most edits may well break the syntax. The specific
        // handler stands first because the first matching one is taken.
        try {
            if (query) {
                parseQueries(text);
            } else {
                parse(text, FragmentKind::ExpressionList);
            }
        } catch (const NotSupportedException&) {
            // a slot this builder lacks: allowed to leave the entry point
        } catch (const std::exception& e) {
            ADD_FAILURE() << text << ": " << e.what();
        }
        // Stops before front() is called on an empty container. It leaves only survive, so the
        // remaining texts still run.
        ASSERT_FALSE(builder->frames.empty()) << text;
        // Only the bottom frame is checked; a quantifier cut short may leave frames above it.
        EXPECT_TRUE(builder->frames.front() == document.globals.frame) << text;
    }
};

TEST_F(ExpressionBuilderRobustness, MutatedExpressionsAndQueries)
{
    const std::vector<std::string> expressions = {
        "f ( x + 1 , 2 ) * - x",
        "s . a = x ++ , x -- ? 1 : 2",
        "forall ( i : int[0,2] ) x [ i ] > 0",
        "sum ( i : T ) i",
        "forall ( p : D ) ( p . v > 0 ) && Tmpl ( 1 ) . location",
        "spawn D ( 1 , 2 ) + exit ( ) + \"text\"",
    };
    const std::vector<std::string> queries = {
        "Pr [ <= 10 ] ( <> x > 1 ) >= 0.5",
        "Pr [ # <= 5 ; 100 ] ( [] x ) ",
        "Pr [ <= 10 ] ( <> x ) >= Pr [ <= 20 ] ( [] x )",
        "E [ <= 10 ; 5 ] ( max : x )",
        "simulate [ <= 10 ; 3 ] { x , x + 1 } : 2 : x > 0",
        "Pr ( x U[0,10] ( X x ) ) ",
        "minE ( x ) [ <= 10 ] { x } -> { x } : <> x",
        "E<> numOf ( D ) > 0 && exists ( p : D ) ( p . v == 1 )",
        "sup : x , f ( 1 )",
    };
    // With 15 seed texts and 150 rounds, 2250 texts are tried.
    std::mt19937 random(20240611u);
    for (int round = 0; round < 150; ++round) {
        for (const std::string& seed : expressions) survive(mutate(tokens(seed), random), false);
        for (const std::string& seed : queries) survive(mutate(tokens(seed), random), true);
    }
}

}  // namespace
}  // namespace QORL::testing
