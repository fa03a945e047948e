// Option strings parsed into a default record: the transfers and their order, the
// clamps, the failures with their exact texts, and the two strings that end the server.
#include "server/option_string.h"
#include "server/options_exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>

namespace po = boost::program_options;

namespace {

// Each call works on its own copy of the defaults, so no case sees values left by another.
// Whatever the parser throws passes through to the caller, and the partly filled copy is lost with
// it.
Options parsed(const std::string& text)
{
    Options record = default_options();
    parse_option_string(record, text);
    return record;
}

// The text of what parsing text throws, or "" when it succeeds.
std::string failure(const std::string& text)
{
    // Catching std::exception covers the parser's own OptionsException as well as the errors of
    // the option library. The text is copied into the returned string before the exception object
    // goes away.
    try {
        parsed(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// An option string that must fail, and the text of its failure.
struct rejection
{
    const char* text;
    const char* message;
};

// A string that is accepted gives "", which differs from the messages in the tables and so shows
// up as a mismatch. The loop carries on after a failed case, and the option string is printed to
// tell which one it was.
void expect_rejected(std::initializer_list<rejection> cases)
{
    for (const rejection& c : cases) {
        EXPECT_EQ(c.message, failure(c.text)) << c.text;
    }
}

// The enumerated fields are compared through option_code(), as the numbers they stand for. These
// defaults matter beyond this test: the parsing tests below start from the same record and check
// that options not given keep them.
TEST(OptionsRecord, DefaultsAndTheStartUpSeed)
{
    const Options& defaults = default_options();
    EXPECT_EQ(1, option_code(defaults.stateRepresentation));
    EXPECT_EQ(2, option_code(defaults.generateStrategy));
    EXPECT_EQ(4, option_code(defaults.learningMethod));
    EXPECT_EQ(27u, defaults.hashtableSize);
    EXPECT_EQ(4000, defaults.resolution);
    EXPECT_EQ(262144u, defaults.rdepth);
    EXPECT_EQ(-1, defaults.queryIndex);
    EXPECT_DOUBLE_EQ(0.005, defaults.indifferenceScale);
    // The switches start as an option string without them leaves them.
    EXPECT_FALSE(defaults.reuseStatespace);
    EXPECT_FALSE(defaults.silenceProgress);
    EXPECT_TRUE(defaults.parametricComp);
    // The seed is not a fixed number, so only a lower bound can be checked here. The comparison
    // further down then shows that parsing does not draw a new one.
    EXPECT_GT(defaults.seed, 1600000000);

    // A string without a seed keeps the start-up seed, however late it comes.
    EXPECT_EQ(defaults.seed, parsed("--alpha 0.1").seed);
    EXPECT_EQ(42, parsed("-r 42").seed);
}

TEST(OptionsRecord, OldSyntaxIsThePresenceOfItsVariableAtConstruction)
{
    // Remembered because the environment belongs to the whole process: the test changes the
    // variable and has to put its presence back for whatever runs afterwards.
    const bool present_at_start = std::getenv("TOLMAR_OLD_SYNTAX") != nullptr;
    // The last argument makes setenv replace a value that is already there, so the variable is
    // present and empty whatever the starting state was.
    ASSERT_EQ(0, setenv("TOLMAR_OLD_SYNTAX", "", 1));  // present, even empty
    // The constructor reads the variable, so each record must be built between the right two
    // changes: this one while the variable is set, the next one after it is removed.
    const Options old_syntax;
    ASSERT_EQ(0, unsetenv("TOLMAR_OLD_SYNTAX"));
    const Options new_syntax;
    EXPECT_TRUE(old_syntax.oldSyntax);
    EXPECT_FALSE(new_syntax.oldSyntax);
    // The process-wide flag was read at start-up and stays as it was then.
    EXPECT_EQ(present_at_start, old_syntax_flag());
    // The original value is not kept; an empty one is enough, because only the presence of the
    // variable counts.
    if (present_at_start) {
        setenv("TOLMAR_OLD_SYNTAX", "", 1);
    }
}

TEST(OptionString, EmptyStringsTurnTheBoundSwitchesOff)
{
    // Unknown options, their values and stray words raise no error and have no effect, so these
    // four strings must leave the same record behind.
    for (const char* text : {"", "   \t ", "--no-such-option 5 word", "word"}) {
        SCOPED_TRACE(text);
        const Options record = parsed(text);
        EXPECT_FALSE(record.reuseStatespace);
        EXPECT_FALSE(record.silenceProgress);
        EXPECT_FALSE(record.noSummary);
        EXPECT_FALSE(record.summary);
        EXPECT_EQ(27u, record.hashtableSize);
        EXPECT_EQ(1, option_code(record.stateRepresentation));
        EXPECT_DOUBLE_EQ(0.05, record.alpha);
    }
    // The counterpart of the loop: the four switches take no value, and their mere presence turns
    // them on.
    const Options record = parsed("-T -q -s -u");
    EXPECT_TRUE(record.reuseStatespace && record.noSummary && record.silenceProgress && record.summary);
}

// Each row carries its own check, since the strings touch different fields. The function gets the
// finished record and makes its expectations itself.
struct accepted_case
{
    const char* text;
    std::function<void(const Options&)> check;
};

TEST(OptionString, AcceptedStrings)
{
    // Several rows settle which option wins. A number given with --state-representation beats -Z;
    // among the short forms -C beats -Z, and -Z beats -A. For the search order it is the other way
    // round: -d beats --search-order 3, and -b beats -d. An unknown representation such as 7 is
    // not refused but falls back to 1.
    const accepted_case cases[] = {
        {"-H 5", [](const Options& o) { EXPECT_EQ(5u, o.hashtableSize); }},
        {"--hashtable-size=32", [](const Options& o) { EXPECT_EQ(32u, o.hashtableSize); }},
        {"--hashtable 30", [](const Options& o) { EXPECT_EQ(30u, o.hashtableSize); }},  // an abbreviation
        {"-H25", [](const Options& o) { EXPECT_EQ(25u, o.hashtableSize); }},
        {"--test-alpha 0.5", [](const Options& o) { EXPECT_DOUBLE_EQ(0.5, o.testAlpha); }},
        {"--state-representation 7", [](const Options& o) { EXPECT_EQ(1, option_code(o.stateRepresentation)); }},
        {"-Z", [](const Options& o) { EXPECT_EQ(2, option_code(o.stateRepresentation)); }},
        {"--state-representation 1 -Z", [](const Options& o) { EXPECT_EQ(1, option_code(o.stateRepresentation)); }},
        {"-A -Z -C", [](const Options& o) { EXPECT_EQ(0, option_code(o.stateRepresentation)); }},
        {"-A -Z", [](const Options& o) { EXPECT_EQ(2, option_code(o.stateRepresentation)); }},
        {"-A", [](const Options& o) { EXPECT_EQ(3, option_code(o.stateRepresentation)); }},
        {"-b -d", [](const Options& o) { EXPECT_EQ(0, option_code(o.searchOrder)); }},
        {"-bd", [](const Options& o) { EXPECT_EQ(0, option_code(o.searchOrder)); }},
        {"-d --search-order 3", [](const Options& o) { EXPECT_EQ(1, option_code(o.searchOrder)); }},
        {"-o 4", [](const Options& o) { EXPECT_EQ(4, option_code(o.searchOrder)); }},
        {"--deterministic-search-limit 0.2 --random-search-limit 0.4",
         [](const Options& o) {
             // The deterministic limit was given as 0.2 and is raised to the random limit of 0.4,
             // while the random limit stays as given.
             EXPECT_DOUBLE_EQ(0.4, o.randomSearchLimit);
             EXPECT_DOUBLE_EQ(0.4, o.deterministicSearchLimit);
         }},
        {"--resolution 300.5", [](const Options& o) { EXPECT_EQ(301, o.resolution); }},
        {"--histogram-bar-count 2.5", [](const Options& o) { EXPECT_EQ(3, o.histogramBarCount); }},
        // The ends of the ranges "getOptionsInfo" advertises; a count is judged rounded.
        {"--histogram-bar-count 2000 --resolution 255.5 --alpha 0.999 --u0 1e-99 --u1 1e99",
         [](const Options& o) {
             // Halves round away from zero, so 255.5 becomes 256 and is accepted. Rounding to the
             // even neighbour would turn 300.5 into 300 and 2.5 into 2, which the two rows above
             // rule out.
             EXPECT_EQ(2000, o.histogramBarCount);
             EXPECT_EQ(256, o.resolution);
             EXPECT_DOUBLE_EQ(0.999, o.alpha);
             EXPECT_DOUBLE_EQ(1e-99, o.u0);
             EXPECT_DOUBLE_EQ(1e99, o.u1);
         }},
        {"--qlearning-alpha 1 --split-upper-t 1000000 --discount 1 --split-lower-t 0 --rdepth 2000000000",
         [](const Options& o) {
             // These ends belong to their ranges: a discount of exactly 1 is accepted, whereas
             // --alpha 1 is refused. The neighbours outside, such as --qlearning-alpha 0 and
             // 1000001, are in the table of rejected strings.
             EXPECT_EQ(1u, o.qlearningAlpha);
             EXPECT_DOUBLE_EQ(1000000, o.splitUpperT);
             EXPECT_DOUBLE_EQ(1, o.discount);
             EXPECT_DOUBLE_EQ(0, o.splitLowerT);
             EXPECT_EQ(2000000000u, o.rdepth);
         }},
        {"--diagnostic -1",
         [](const Options& o) {
             // -1 means no trace and is stored as code 0, so the stored codes do not equal the
             // numbers given: option 0 is stored as 1, and options 1 and 2 are both stored as 2.
             EXPECT_EQ(0, option_code(o.diagnosticTrace));
             EXPECT_EQ(0, option_code(o.optimalityCriterion));
         }},
        {"-t 0", [](const Options& o) { EXPECT_EQ(1, option_code(o.diagnosticTrace)); }},
        {"-t 1",
         [](const Options& o) {
             // Options 1 and 2 store the same trace code and differ only in the optimality
             // criterion: 3 for the shortest trace here, 1 for the fastest in the next row.
             EXPECT_EQ(2, option_code(o.diagnosticTrace));
             EXPECT_EQ(3, option_code(o.optimalityCriterion));
         }},
        {"-t 2",
         [](const Options& o) {
             EXPECT_EQ(2, option_code(o.diagnosticTrace));
             EXPECT_EQ(1, option_code(o.optimalityCriterion));
         }},
        {"--simulation-format stdout", [](const Options& o) { EXPECT_EQ(0, option_code(o.simulationFormat)); }},
        {"-O csvfile", [](const Options& o) { EXPECT_EQ(1, option_code(o.simulationFormat)); }},
        {"--discrete-representation 1", [](const Options& o) { EXPECT_EQ(0, option_code(o.discreteCompression)); }},
        {"--discrete-representation 0", [](const Options& o) { EXPECT_EQ(1, option_code(o.discreteCompression)); }},
        {"-S 3 -n 4 --exploration 1 --rand-heur 4",
         [](const Options& o) {
             // These numbers are stored as they are given, unlike the discrete representation in
             // the two rows above, where 1 is stored as 0 and 0 as 1.
             EXPECT_EQ(3, option_code(o.statespaceConsumption));
             EXPECT_EQ(4, option_code(o.extrapolation));
             EXPECT_EQ(1, option_code(o.exploration));
             EXPECT_EQ(4, option_code(o.randHeur));
         }},
        {"--learning-method -1 --backwards-order 0 --generate-strategy -1 --priority-order 4 --strategy-store 1 "
         "--filter 2",
         [](const Options& o) {
             // A value of -1 is taken as the argument of its option, although it begins with a
             // dash like a short option.
             EXPECT_EQ(-1, option_code(o.learningMethod));
             EXPECT_EQ(0, option_code(o.backwardsOrder));
             EXPECT_EQ(-1, option_code(o.generateStrategy));
             EXPECT_EQ(4, option_code(o.priorityOrder));
             EXPECT_EQ(1, option_code(o.strategyStore));
             EXPECT_EQ(2u, option_code(o.filter));
         }},
        {"--query-index 3", [](const Options& o) { EXPECT_EQ(3, o.queryIndex); }},
        {"-M true -c 0",
         [](const Options& o) {
             // Both options need an explicit value, and both the word and the digit form are
             // understood. -M alone is an error, as the rejected strings show.
             EXPECT_TRUE(o.modest);
             EXPECT_FALSE(o.parametricComp);
         }},
        {"-f out",
         [](const Options& o) {
             // Naming a prefix also switches on writing traces to files and symbolic traces,
             // without -y being given.
             EXPECT_EQ("out", o.prefix);
             EXPECT_TRUE(o.tracesToFiles && o.symbolicTraces);
         }},
        {"-y", [](const Options& o) { EXPECT_TRUE(o.symbolicTraces && !o.preSymbolicTraces); }},
        {"-Y -y", [](const Options& o) { EXPECT_TRUE(o.symbolicTraces && o.preSymbolicTraces); }},
        {"-X trace.xml",
         [](const Options& o) {
             // The request is recorded in a flag of its own beside the file name.
             EXPECT_EQ("trace.xml", o.saveTrace);
             EXPECT_TRUE(o.saveTraceRequested);
         }},
        {"-L 'my log.txt' -x doc.xml -G here",
         [](const Options& o) {
             // Single quotes keep the blank inside one word. The next row gets there with an
             // escaped blank and a double-quoted part: pieces that touch are joined, and the
             // escaped quote stays as a character, which gives my quoted" log.
             EXPECT_EQ("my log.txt", o.probabilityLog);
             EXPECT_EQ("doc.xml", o.saveDocument);
             EXPECT_EQ("here", o.fmu);
         }},
        {R"(-L my\ "quoted\" log")", [](const Options& o) { EXPECT_EQ("my quoted\" log", o.probabilityLog); }},
        {"-V -W --random-semantics 1", [](const Options& o) { EXPECT_EQ(1, option_code(o.stateRepresentation)); }},
    };
    for (const accepted_case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh record for each case; without it the expectations of one row could be met by
        // values an earlier row had stored.
        Options record = default_options();
        // Stops the whole test at the first string that throws, because the check would otherwise
        // read a record that was only partly filled.
        ASSERT_NO_THROW(parse_option_string(record, c.text));
        c.check(record);
    }
}

// The help texts of the options that select a numbered code, as the option list documents
// them (made from the same rows as the codes the parser accepts).
TEST(OptionString, HelpTextsOfTheNumberedOptions)
{
    // The texts are compared whole, with their tabs, line breaks and leading blanks, so a change
    // of wording in the option list has to be repeated here.
    const struct
    {
        const char* name;
        const char* help;
    } cases[] = {
        {"extrapolation",
         "<0|1|2|3|4>\nSelect extrapolation operator (default 0):\n 0:\tAutomatic,\n 1:\tNo extrapolation (use with "
         "care),\n 2:\tDifference extrapolation,\n 3:\tLocation based extrapolation,\n 4:\tLower/upper (LU) "
         "extrapolation"},
        {"diagnostic",
         "<0|1|2>\nGenerate diagnostic information on stderr.\n 0:\tSome trace\n 1:\tShortest trace (disables "
         "reuse)\n 2:\tFastest trace (disables reuse)"},
        {"search-order",
         "<0|1|2|3|4>\nSelect search order.  Only 0 and 1 for ZARN properties.\n 0:\tBreadth first (short-hand "
         "-b)\n 1:\tDepth first (short-hand -d)\n 2:\tRandom depth first\n 3:\tOptimal first (requires -t1 or "
         "-t2)\n 4:\tRandom optimal depth first (requires -t1 or -t2)"},
        {"exploration",
         "<0|1>\nState space exploration (default 0):\n 0:\tExhaustive (based on symbolic techniques),\n "
         "1:\tRandomized heuristics (based on concrete states)"},
        {"state-representation",
         "<0|1|2|3>\nSymbolic state (zone) representation (default 1):\n 0:\tDifference Bound Matrix (DBM, "
         "short-hand -C),\n 1:\tcompact DBM (uses less space but more time than plain DBM),\n 2:\tbit-state hashing "
         "under-approximation (short-hand -Z),\n 3:\tconvex-hull over-approximation (short-hand -A)."},
        {"discrete-representation",
         "<0|1>\nDiscrete state (location and integer) representation:\n 0:\thashmap with compression,\n "
         "1:\thashmap with raw copy"},
        {"statespace-consumption",
         "<0|1|2|3>\nReduce memory space consumption (default 1):\n 0:\tno optimizations,\n 1:\tconservative,\n "
         "2:\taggressive,\n 3:\textreme"},
        {"rand-heur",
         "<0|1|2|3>Randomized heuristic (default 0): 0:\trandom enabled transition (RET, targets rare events),\n "
         "1:\trandom least coverage (RLC, targets unexplored edges),\n 2:\trandom least coverage accumulative "
         "(RLC-A, w/o coverage reset),\n 3:\ttokenized (experimental),\n 4:\tsemantic (SEM, uses uniform delay "
         "distribution for all delays)."},
        {"backwards-order", "<0|1>\n\t0: Breadth first\n\t1: Depth first (default)"},
        {"priority-order",
         " <0|1|2|3|4>\n  0: Automatic (default); reachability = -o0O1F3; safety = -o0O0F2\n  1: Mixed search, "
         "i.e., one queue\n  2: Forward first\n  3: Backward first\n  4: Alternate forward/backward"},
        {"strategy-store", "<0|1> store (ZARN) strategies using\n   0: federations\n   1: CDDs (default)"},
        {"generate-strategy",
         "Generate strategies (ZARN)\n1 and 2: no E<> control: or time optimal properties.\n  0: Some strategy\n  "
         "1: All winning actions of the current result (the search ends as soon\n\tas the initial state is known "
         "to be losing or winning)\n  2: All winning actions of all the states (explore them all)"},
        {"learning-method",
         "<0-5>\nLearning method used for ZARN-SMC\n -1: External Learning (experimental)\n  0: Covariance "
         "Matrix\n  1: Splitting\n  2: Logistic Regression\n  3: Naive\n  4: Q-learning\n  5: Model-Learning\n"},
        {"filter", "<0|1|2>\n  Filter method used for ZARN-SMC\n      0: Local Heap filtering method\n      1: Sweep "
                   "filtering method\n      2: Global Heap filtering method\n"},
        {"simulation-format",
         "write the filtered simulation trajectories to:\nstd: \tone trajectory per line into standard output "
         "(default)\ncsv: \tone trajectory per file in comma-separated-values format."},
    };
    Options record = default_options();
    const po::options_description descriptions = describe_options(record);
    for (const auto& c : cases) {
        // The false turns off matching by abbreviation, so the full name must exist. An unknown
        // name makes find() throw, which ends the test instead of giving a null reference.
        EXPECT_EQ(c.help, descriptions.find(c.name, false).description()) << c.name;
    }
    // The short names stay.
    for (const char* spelling : {"-o", "-n", "-t", "-S", "-O"}) {
        // find_nothrow() returns null for an unknown name, so the loop goes on and reports each
        // missing spelling. The last argument keeps upper and lower case apart for short names,
        // which matters because -o and -O are different options.
        EXPECT_NE(nullptr, descriptions.find_nothrow(spelling, false, false, false)) << spelling;
    }
}

// The texts are part of the contract and are compared exactly, even where their wording differs:
// some name the option with its dashes, others use a phrase such as "hash table size".
TEST(OptionString, RejectedStringsAndTheirTexts)
{
    // Real numbers are printed with six decimals, so 0.6 appears as 0.600000. The two count
    // options print a whole number that fits 32 bits without decimals: 100000000 and -300 appear
    // as they are, but 1e10 and 2000.6 appear as 10000000000.000000 and 2000.600000. Rounding
    // comes before the range check, so 2000.6 is judged as 2001, yet the message shows the number
    // the user gave. The reuse conflict is found for -Z as well as for representation 2.
    expect_rejected({
        {"--hashtable-size 33", "Invalid value 33 used for hash table size"},
        {"-H 4", "Invalid value 4 used for hash table size"},
        {"--test-alpha 0.6", "Invalid value 0.600000 used for --test-alpha"},
        {"--test-alpha -0.1", "Invalid value -0.100000 used for --test-alpha"},
        {"--test-alpha nan", "Invalid value nan used for --test-alpha"},
        {"--diagnostic 5", "Invalid value 5 used for diagnostic"},
        {"--query-index -2", "Invalid value -2 used for query-index"},
        {"-S 4", "Invalid value 4 used for state-space optimization"},
        {"-S -1", "Invalid value -1 used for state-space optimization"},
        {"--exploration 2", "Invalid value 2 used for exploration"},
        {"--rand-heur 5", "Invalid value 5 used for randomized heuristic"},
        {"--discrete-representation 2", "Invalid value 2 used for discrete representation"},
        {"-n 5", "Invalid value 5 used for extrapolation"},
        {"-Z --reuse-statespace", "Cannot optimize time consumption when bit-state hashing is used."},
        {"--state-representation 2 -T", "Cannot optimize time consumption when bit-state hashing is used."},
        {"--search-order 5", "Invalid value 5 used for search order"},
        {"--learning-method 6", "Invalid value 6 used for learning method"},
        {"--backwards-order 2", "Invalid value 2 used for backward order"},
        {"--generate-strategy -2", "Invalid value -2 used for strategy type"},
        {"--priority-order 5", "Invalid value 5 used for ZARN search priority"},
        {"--filter 3", "Invalid value 3 used for --filter"},
        {"--strategy-store 2", "Invalid value 2 used for --strategy-store"},
        {"--resolution nan", "Invalid value nan used for --resolution"},
        {"--resolution 1e10", "Invalid value 10000000000.000000 used for --resolution"},
        {"--histogram-bar-count inf", "Invalid value inf used for --histogram-bar-count"},
        {"--histogram-bar-count -3e9", "Invalid value -3000000000.000000 used for --histogram-bar-count"},
        // Outside the ranges "getOptionsInfo" advertises, and --alpha 1, which leaves a
        // confidence interval no room.
        {"--histogram-bar-count 100000000", "Invalid value 100000000 used for --histogram-bar-count"},
        {"--histogram-bar-count 2000.6", "Invalid value 2000.600000 used for --histogram-bar-count"},
        {"--histogram-bar-count -2.5", "Invalid value -2.500000 used for --histogram-bar-count"},
        {"--resolution 100.6", "Invalid value 100.600000 used for --resolution"},
        {"-R -300", "Invalid value -300 used for --resolution"},
        {"--alpha 2", "Invalid value 2.000000 used for --alpha"},
        {"-a 1", "Invalid value 1.000000 used for --alpha"},
        {"--alpha 0", "Invalid value 0.000000 used for --alpha"},
        {"-E -1", "Invalid value -1.000000 used for --epsilon"},
        {"--upper-delta 0", "Invalid value 0.000000 used for --upper-delta"},
        {"--u0 nan", "Invalid value nan used for --u0"},
        {"-D -3", "Invalid value -3.000000 used for --discretization"},
        {"--discretization 1e7", "Invalid value 10000000.000000 used for --discretization"},
        {"--truncation-error -1", "Invalid value -1.000000 used for --truncation-error"},
        {"--truncation-time-error 2e6", "Invalid value 2000000.000000 used for --truncation-time-error"},
        {"--histogram-bar-width -1", "Invalid value -1.000000 used for --histogram-bar-width"},
        {"--discount 1.5", "Invalid value 1.500000 used for --discount"},
        {"--split-upper-t 0.5", "Invalid value 0.500000 used for --split-upper-t"},
        {"--qlearning-alpha 0", "Invalid value 0 used for --qlearning-alpha"},
        {"--qlearning-alpha 1000001", "Invalid value 1000001 used for --qlearning-alpha"},
        {"--max-iterations 0", "Invalid value 0 used for --max-iterations"},
        {"--indifference-smoothing 2000000001", "Invalid value 2000000001 used for --indifference-smoothing"},
        {"--rdepth 0", "Invalid value 0 used for --rdepth"},
        {"--rtimeout -5", "Invalid value -5 used for --rtimeout"},
        // The splitter's and the library's own errors pass unchanged.
        {"-H 5 \\", "cannot end with escape"},
        {"-H 5 \\x", "unknown escape sequence"},
        {"-H abc", "the argument ('abc') for option '--hashtable-size' is invalid"},
        {"-H 5 -H 6", "option '--hashtable-size' cannot be specified more than once"},
        {"-M", "the required argument for option '--modest' is missing"},
    });
}

// Each word must come back in the message character for character. In the fourth string the
// hexadecimal escape ends before the p, which is no hexadecimal digit, so the word is one control
// character followed by "p%". In the last string the word is not quoted at all, since the repeated
// option is reported instead.
TEST(OptionString, UserWordsThatLookLikePlaceholdersAreInsertedAsTheyAre)
{
    // The library replaces a placeholder until none is left: "%value%" in a value used to
    // make that loop for ever.
    expect_rejected({
        {"--beta x%value%", "the argument ('x%value%') for option '--beta' is invalid"},
        {"--alpha=%value%%option%", "the argument ('%value%%option%') for option '--alpha' is invalid"},
        {"-H %canonical_option%", "the argument ('%canonical_option%') for option '--hashtable-size' is invalid"},
        {"--alpha \x01p%", "the argument ('\x01p%') for option '--alpha' is invalid"},
        {"--alpha 1 --alpha %prefix%", "option '--alpha' cannot be specified more than once"},
    });
}

TEST(OptionString, ExceptionTextsOfEachValueKind)
{
    // The braces fix the type of the argument and with it the constructor. The unsigned cases use
    // the largest value of their type, which would print as -1 if it passed through a signed
    // integer of the same width.
    EXPECT_STREQ("Invalid value -7 used for x", OptionsException("x", int32_t{-7}).what());
    EXPECT_STREQ("Invalid value 4294967295 used for x", OptionsException("x", uint32_t{4294967295u}).what());
    EXPECT_STREQ("Invalid value 18446744073709551615 used for x",
                 OptionsException("x", uint64_t{18446744073709551615u}).what());
    EXPECT_STREQ("Invalid value 0.600000 used for x", OptionsException("x", 0.6).what());
    // With a single argument the text is used unchanged, without the "Invalid value" frame.
    EXPECT_STREQ("as it is", OptionsException("as it is").what());
}

TEST(OptionString, AFailureKeepsWhatWasStoredBeforeIt)
{
    // The record is kept outside the call, since parsed() would lose it when the exception leaves.
    Options record = default_options();
    // Options are stored one after another with no rollback. The exploration value 2 throws after
    // the table size, alpha and the trace option have been stored, and before the search order is,
    // so -o 1 has no effect. A caller that catches the exception is left with a partly changed
    // record.
    EXPECT_THROW(parse_option_string(record, "-H 20 -a 0.2 -t 0 --exploration 2 -o 1"), OptionsException);
    EXPECT_EQ(20u, record.hashtableSize);
    EXPECT_DOUBLE_EQ(0.2, record.alpha);
    EXPECT_EQ(1, option_code(record.diagnosticTrace));
    // The refused value itself is not stored either; the field keeps its default.
    EXPECT_EQ(0, option_code(record.exploration));
    EXPECT_EQ(0, option_code(record.searchOrder));
}

TEST(OptionString, TraceOptimisationWithReuseOnlyWarns)
{
    // Capturing has to start before the parse and ends where the captured text is fetched. The
    // whole text is compared, so an extra line on stderr would fail the test too.
    testing::internal::CaptureStderr();
    const Options record = parsed("-t 1 -T");
    EXPECT_EQ("Cannot reuse state space when trace length optimisation is used.\n",
              testing::internal::GetCapturedStderr());
    // Both settings survive the warning: reuse stays on and the criterion of -t 1 stays 3. Reuse
    // together with bit-state hashing, by contrast, is refused with an exception.
    EXPECT_TRUE(record.reuseStatespace);
    EXPECT_EQ(3, option_code(record.optimalityCriterion));
}

// The message of the fatal_option_error that text or map throws, or "none".
template <typename Parse>
std::string fatal_option_message(Parse parse)
{
    // Only fatal_option_error is caught. Other exceptions pass on and fail the calling test, so an
    // ordinary rejection cannot be mistaken for "none".
    try {
        parse();
    } catch (const fatal_option_error& e) {
        return e.what();
    }
    return "none";
}

TEST(OptionString, OptionsTheServerCannotGoOnWithThrowTheFatalOptionError)
{
    EXPECT_EQ("Could not recognize the output format: xml",
              fatal_option_message([] { parsed("--simulation-format xml"); }));
    // The control case: a known format must not raise the fatal error. Together with "csvfile"
    // among the accepted strings, it shows that the short and the longer spelling both pass.
    EXPECT_EQ("none", fatal_option_message([] { parsed("--simulation-format csv"); }));
    // The splitter drops empty words, so only a map made by hand holds an empty name.
    Options record = default_options();
    // The map is filled directly and handed to options_from_variables(), which skips splitting and
    // parsing and tests the transfer into the record alone.
    po::variables_map variables;
    // The false marks the value as given by the user and not filled in as a default.
    variables.insert({"save-document", po::variable_value(std::string(), false)});
    EXPECT_EQ("--save-document used with invalid argument.",
              fatal_option_message([&] { options_from_variables(variables, record); }));
}

}  // namespace
