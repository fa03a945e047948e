// Random mutations of valid query and expression texts never crash the parser or the checker,
// and a check that fails has always said why. A bounded, seeded run.
#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "typecheck/tests/query_fixture.h"

namespace typecheck_test {
namespace {

// Each round takes a text from a corpus, applies one to three random edits, parses it with a fresh
// builder and checks whatever trees the builder holds, even after a failed parse. Starting from
// well-formed texts lets enough mutants get through the parser to reach the checker. The names in
// the corpora and tokens refer to what SetUp declares, so the lists and SetUp have to change
// together. The counters at the end of each test prove that both accepted and refused trees came
// up.
const std::vector<std::string> queryCorpus = {
    "E<> p",
    "A[] x < 5 && i != 2",
    "p --> q",
    "A[p U q]",
    "A[] (p and A<> q)",
    "E<> deadlock",
    "control: A<> p",
    "control_t*(i, 3): A<> p",
    "{i, p} control: A[] p",
    "sup{true}: x, i",
    "inf{p}: x",
    "Pr[<=100](<> goal) >= 0.9",
    "Pr[<=100]([] safe) <= 0.1",
    "Pr[#<=10; 500]([] safe)",
    "Pr[x<=5](p U q)",
    "Pr[<=10](<> p) >= Pr[<=20]([] q)",
    "E[<=10; 200](max: i)",
    "simulate[<=10]{x, v}",
    "simulate[#<=5; 3]{x, i} : 2 : x > 0",
    "Pr (a[0] > 1 U[0,10] (X q))",
    "Pr ((<>[0,5] p) && ([][1,3] q))",
    "minE(i) [<=10] {i} -> {x} : <> goal",
    "maxPr [<=10] : <> goal",
    "E<> forall (k : int[0,2]) a[k] > 0",
    "E<> exists (r : D) (r.count > 0)",
    "E<> sum (r : D) (r.count) > 2",
    "Pr[<=10](<> numOf(D) > 1) >= 0.5",
};

// These go through the parser's entry for model expressions, not the one for query lines. D is the
// dynamic template from SetUp, and r.c and r.count name its variables.
const std::vector<std::string> expressionCorpus = {
    "forall (k : int[0,3]) a[k] > 0",
    "exists (k : int[0,2]) x < 5",
    "sum (k : int[0,2]) a[k] * v",
    "spawn D(1, 2)",
    "exit()",
    "numOf(D) + 1",
    "sum (r : D) (r.c)",
    "forall (r : D) (r.count > i)",
    "s.f + a[i]++",
};

// Material for the insert edit. Some entries are left open on purpose to unbalance the text, and
// the newline can split one query into two lines.
const std::vector<std::string> tokens = {
    "(",
    ")",
    "[",
    "]",
    "{",
    "}",
    "<=",
    ">=",
    "<>",
    "[]",
    "#",
    ";",
    ":",
    ",",
    "U",
    "W",
    "X",
    "&&",
    "||",
    "!",
    "-->",
    "+",
    "++",
    "=",
    "'",
    "1",
    "0.5",
    "-1",
    "i",
    "x",
    "v",
    "s",
    "p",
    "a",
    ".",
    "forall (k : int[0,2]) ",
    "exists (r : D) ",
    "sum (k : bool) ",
    "E<>",
    "A[]",
    "Pr",
    "simulate",
    "E",
    "sup",
    "inf",
    "control:",
    "spawn D(",
    "exit()",
    "numOf(D)",
    "\n",
    "deadlock",
    "minE",
    "maxPr",
    "->",
    "min:",
    "max:",
    "str",
};

class QueryRobustness : public QueryFixture
{
protected:
    void SetUp() override
    {
        boolVar("p");
        boolVar("q");
        boolVar("goal");
        boolVar("safe");
        intVar("i");
        clockVar("x");
        doubleVar("v");
        declare("str", prim(STRING));
        declare("a", arrayOf(intType(), 3));
        declare("s", record({{"f", intType()}}));
        // Two integer parameters, to match spawn D(1, 2) in the corpus.
        frame_t parameters = frame_t::createFrame();
        parameters.addSymbol("m", intType(), fresh(), nullptr);
        parameters.addSymbol("o", intType(), fresh(), nullptr);
        template_t* d = doc.addDynamicTemplate("D", parameters, fresh());
        d->isDefined = true;
        doc.addVariable(*d, range(0, 5), "count", expression_t(), fresh());
        doc.addVariable(*d, prim(CLOCK), "c", expression_t(), fresh());
        checker();  // set up before the trees grow
    }

    // The corpus is passed in for the splice edit, so that a query is joined with the tail of
    // another query and an expression with that of another expression.
    std::string mutate(std::string text, const std::vector<std::string>& corpus)
    {
        int rounds = 1 + static_cast<int>(rng() % 3);
        for (int round = 0; round < rounds; ++round) {
            // The position may equal the length: for the 7 characters of "p --> q" it runs from 0
            // to 7. Insert and splice can use 7 as the end, while delete and replace skip it.
            std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
            switch (rng() % 5) {
            case 0:  // delete a few characters
                if (at < text.size()) text.erase(at, 1 + rng() % 3);
                break;
            case 1:  // insert a token
                text.insert(at, tokens[rng() % tokens.size()]);
                break;
            case 2:  // replace a character
                // Gives the codes 32 to 126, the printable ASCII characters, so this edit puts in
                // no zero that would cut the text short at c_str().
                if (at < text.size()) text[at] = static_cast<char>(' ' + rng() % 95);
                break;
            case 3: {  // swap two characters
                if (text.size() > 1) {
                    std::size_t other = rng() % text.size();
                    // The remainder turns a position at the very end into 0, which keeps the index
                    // inside the text.
                    std::swap(text[at % text.size()], text[other]);
                }
                break;
            }
            default: {  // splice the tail of another text
                const std::string& donor = corpus[rng() % corpus.size()];
                // The donor's offset may equal its length; then nothing is added and the text is
                // just cut at the position.
                text = text.substr(0, at) + donor.substr(rng() % (donor.size() + 1));
                break;
            }
            }
        }
        return text;
    }

    /// Checks a tree twice over (a checked tree may be checked again) and runs the clock
    /// comparison walk over it; a failed check has reported something.
    void checkTree(const expression_t& e, const std::string& text)
    {
        if (e.empty()) return;
        // Errors from trees checked earlier in the round may still be in the list, so a failed
        // check must make it longer, not merely leave it filled.
        std::size_t before = doc.errors.size();
        if (check(e)) {
            ++passedTrees;
        } else {
            ++failedTrees;
            EXPECT_GT(doc.errors.size(), before) << text;
        }
        // The result is ignored, as the second check just has to get through. The walk after it
        // also runs on refused trees, so it must cope with nodes left without a type.
        check(e);
        checker().checkClockComparisons(e);
    }

    // The fixed seed makes a failure repeatable. GoogleTest builds a new fixture for each test, so
    // both tests start from this seed with counters at zero. Taking remainders of the raw output,
    // whose sequence the C++ standard fixes, avoids distributions that differ between libraries.
    std::mt19937 rng{20261212};
    int passedTrees = 0;  ///< trees the checker accepted
    int failedTrees = 0;  ///< trees it refused
};

TEST_F(QueryRobustness, MutatedQueriesNeverCrashTheParserOrTheChecker)
{
    for (int n = 0; n < 2500; ++n) {
        std::string text = mutate(queryCorpus[rng() % queryCorpus.size()], queryCorpus);
        SCOPED_TRACE(text);
        // Stands outside the try block so that the properties finished before an exception can
        // still be checked.
        TestQueryBuilder builder(doc);
        try {
            QORL::parseQueryText(text.c_str(), &builder, "");
        } catch (const std::exception&) {
            // A slot the test builder lacks ends the parse; what was built is checked anyway.
        }
        doc.errors.clear();
        for (const expression_t& property : builder.properties) checkTree(property, text);
        doc.errors.clear();
        doc.warnings.clear();
    }
    // The mutations reach the checker with good and bad trees alike.
    EXPECT_GT(passedTrees, 300);
    // Low limits rather than exact counts, since a change to a corpus, the tokens or the grammar
    // shifts the numbers.
    EXPECT_GT(failedTrees, 20);
}

TEST_F(QueryRobustness, MutatedExpressionsNeverCrashTheParserOrTheChecker)
{
    for (int n = 0; n < 1500; ++n) {
        std::string text = mutate(expressionCorpus[rng() % expressionCorpus.size()], expressionCorpus);
        SCOPED_TRACE(text);
        TestQueryBuilder builder(doc);
        try {
            QORL::parseModelFragment(text.c_str(), &builder, true, QORL::FragmentKind::Expression, "");
        } catch (const std::exception&) {
        }
        doc.errors.clear();
        QORL::ExprStack& stack = builder.exprStack();
        // After a broken parse the stack may hold several unfinished pieces or none, so each entry
        // is checked instead of expecting a single one.
        for (std::uint32_t k = 0; k < stack.size(); ++k) checkTree(stack.get(k), text);
        doc.errors.clear();
        doc.warnings.clear();
    }
    EXPECT_GT(passedTrees, 200);
    EXPECT_GT(failedTrees, 50);
}

}  // namespace
}  // namespace typecheck_test
