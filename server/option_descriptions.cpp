// The descriptions of the options of an option string, in seven groups joined under
// "All".
//
// Options bound to a field are written by the library when the parsed variables are
// notified; a bound switch is then written false when it was not given. The others are
// looked up by options_from_variables, or accepted and ignored.
#include "server/option_string.h"

namespace po = boost::program_options;

namespace {

// Only printed help would use these; the server never prints help.
constexpr unsigned line_length = 80;
constexpr unsigned min_description_length = 40;

po::options_description group(const char* caption)
{
    return po::options_description(caption, line_length, min_description_length);
}

po::options_description general(Options& record)
{
    const std::string hashtable_help =
        "Set hash table size for bit state hashing to 2**n bits\n(default = " + std::to_string(record.hashtableSize) +
        ")";
    po::options_description options = group("General");
    // One option a line, as the help lists them: the formatter would run the chain together.
    // clang-format off
    options.add_options()
        ("query-index", po::value<int32_t>(),
         "Index of query to verify. If not specified, all queries are verified.")
        ("hashtable-size,H", po::value<uint32_t>(&record.hashtableSize), hashtable_help.c_str())
        ("extrapolation,n", po::value<int32_t>(),
         "<0|1|2|3|4>\nSelect extrapolation operator (default 0):\n 0:\tAutomatic,\n 1:\tNo extrapolation (use "
         "with care),\n 2:\tDifference extrapolation,\n 3:\tLocation based extrapolation,\n 4:\tLower/upper (LU) "
         "extrapolation")
        ("diagnostic,t", po::value<int32_t>(),
         "<0|1|2>\nGenerate diagnostic information on stderr.\n 0:\tSome trace\n 1:\tShortest trace (disables "
         "reuse)\n 2:\tFastest trace (disables reuse)")
        ("search-order,o", po::value<int32_t>(),
         "<0|1|2|3|4>\nSelect search order.  Only 0 and 1 for ZARN properties.\n 0:\tBreadth first (short-hand "
         "-b)\n 1:\tDepth first (short-hand -d)\n 2:\tRandom depth first\n 3:\tOptimal first (requires -t1 or "
         "-t2)\n 4:\tRandom optimal depth first (requires -t1 or -t2)")
        ("exploration", po::value<int32_t>(),
         "<0|1>\nState space exploration (default 0):\n 0:\tExhaustive (based on symbolic techniques),\n "
         "1:\tRandomized heuristics (based on concrete states)")
        ("state-representation", po::value<int32_t>(),
         "<0|1|2|3>\nSymbolic state (zone) representation (default 1):\n 0:\tDifference Bound Matrix (DBM, "
         "short-hand -C),\n 1:\tcompact DBM (uses less space but more time than plain DBM),\n 2:\tbit-state "
         "hashing under-approximation (short-hand -Z),\n 3:\tconvex-hull over-approximation (short-hand -A).")
        ("discrete-representation", po::value<int32_t>(),
         "<0|1>\nDiscrete state (location and integer) representation:\n 0:\thashmap with compression,\n "
         "1:\thashmap with raw copy")
        ("statespace-consumption,S", po::value<int32_t>(),
         "<0|1|2|3>\nReduce memory space consumption (default 1):\n 0:\tno optimizations,\n 1:\tconservative,\n "
         "2:\taggressive,\n 3:\textreme")
        ("reuse-statespace,T", po::bool_switch(&record.reuseStatespace),
         "Reuse state space when several properties are examined.")
        ("modest,M", po::value<bool>(&record.modest), "activate Modest semantics for updates.")
        ("random-semantics", po::value<int32_t>(),
         "<0|1>\n   Semantics for random in RozeRuz\n 0: Based on syntatic model structure\n 1: Use probability "
         "distributions defined in model");
    // clang-format on
    return options;
}

po::options_description randomized(Options& record)
{
    po::options_description options = group("Randomized Options");
    // clang-format off
    options.add_options()
        ("rand-heur", po::value<int32_t>(),
         "<0|1|2|3>Randomized heuristic (default 0): 0:\trandom enabled transition (RET, targets rare events),\n "
         "1:\trandom least coverage (RLC, targets unexplored edges),\n 2:\trandom least coverage accumulative "
         "(RLC-A, w/o coverage reset),\n 3:\ttokenized (experimental),\n 4:\tsemantic (SEM, uses uniform delay "
         "distribution for all delays).")
        ("rdepth", po::value<uint32_t>(&record.rdepth), "maximum random walk depth.")
        ("rtimeout", po::value<int32_t>(&record.rtimeout), "timeout in seconds (default: 300).");
    // clang-format on
    return options;
}

po::options_description smc(Options& record)
{
    po::options_description options = group("SMC");
    // clang-format off
    options.add_options()
        ("lower-delta,p", po::value<double>(&record.lowerDelta), "lower (delta) probabilistic uncertainty.")
        ("upper-delta,P", po::value<double>(&record.upperDelta), "upper (delta) probabilistic uncertainty.")
        ("alpha,a", po::value<double>(&record.alpha), "probability of false negatives (alpha).")
        ("beta,B", po::value<double>(&record.beta), "probability of false positives (beta).")
        ("epsilon,E", po::value<double>(&record.epsilon), "probability uncertainty (epsilon).")
        ("u0,i", po::value<double>(&record.u0), "threshold u0 for comparing probabilities.")
        ("u1,j", po::value<double>(&record.u1), "threshold u1 for comparing probabilities.")
        ("histogram-bar-width,w", po::value<double>(&record.histogramBarWidth),
         "width of buckets in histogram (default: 0, automatic). Mutually exclusive with --histogram-bar-count")
        ("histogram-bar-count", po::value<double>(),
         "number of buckets in histogram (default: 0, automatic). Mutually exclusive with --histogram-bar-width")
        ("parametric-comp,c", po::value<bool>(&record.parametricComp),
         "<0|1>\nactivate (1) or not (0) the SMC parametric comparison.")
        ("smc-coverage,V", "activate SMC coverage.")
        ("resolution,R", po::value<double>(), "simulation resolution (pixels).")
        ("discretization,D", po::value<double>(&record.discretization),
         "discretization step size (time) for hybrid systems.")
        ("truncation-error", po::value<double>(&record.truncationError),
         "bound on error estimate for adaptive step-size (minimum delta enforced by -D).")
        ("truncation-time-error", po::value<double>(&record.truncationTimeError),
         "bound on error estimate for adaptive step-size over time (minimum delta enforced by -D).")
        ("probability-log,L", po::value<std::string>(), "SMC-Log file.")
        ("sampling-time,F", po::value<double>(&record.samplingTime),
         "outputs to a file a sampling of simulations (when simulate is used).")
        ("seed,r", po::value<int64_t>(&record.seed), "Set seed for random number generator (default is current time).");
    // clang-format on
    return options;
}

po::options_description games_and_learning(Options& record)
{
    po::options_description options = group("ZaRn");
    // clang-format off
    options.add_options()
        ("backwards-order", po::value<int32_t>(), "<0|1>\n\t0: Breadth first\n\t1: Depth first (default)")
        ("priority-order", po::value<int32_t>(),
         " <0|1|2|3|4>\n  0: Automatic (default); reachability = -o0O1F3; safety = -o0O0F2\n  1: Mixed search, "
         "i.e., one queue\n  2: Forward first\n  3: Backward first\n  4: Alternate forward/backward")
        ("strategy-store", po::value<int32_t>(),
         "<0|1> store (ZARN) strategies using\n   0: federations\n   1: CDDs (default)")
        ("generate-strategy", po::value<int32_t>(),
         "Generate strategies (ZARN)\n1 and 2: no E<> control: or time optimal properties.\n  0: Some strategy\n  "
         "1: All winning actions of the current result (the search ends as soon\n\tas the initial state is known "
         "to be losing or winning)\n  2: All winning actions of all the states (explore them all)")
        ("learning-method", po::value<int32_t>(),
         "<0-5>\nLearning method used for ZARN-SMC\n -1: External Learning (experimental)\n  0: Covariance "
         "Matrix\n  1: Splitting\n  2: Logistic Regression\n  3: Naive\n  4: Q-learning\n  5: Model-Learning\n")
        ("good-runs", po::value<uint64_t>(&record.goodRuns), "Use <number> good runs for each learning")
        ("total-runs", po::value<uint64_t>(&record.totalRuns), "Number of total runs to attempt for learning")
        ("runs-pr-state", po::value<uint64_t>(&record.runsPrState), "Number of good runs stored per discrete state")
        ("eval-runs", po::value<uint64_t>(&record.evalRuns), "Number of runs used for evaluation of strategies")
        ("max-iterations", po::value<uint64_t>(&record.maxIterations),
         "Maximal total number of iterations in the learning algorithm")
        ("max-imitation", po::value<uint64_t>(&record.maxImitation),
         "Maximal number of iterations to use for imitations")
        ("reset-no-better", po::value<uint64_t>(&record.resetNoBetter),
         "Number of iterations performed in which the strategy does not improve before resetting")
        ("max-reset-learning", po::value<uint64_t>(&record.maxResetLearning),
         "The maximum number of resets to do in the learning algorithm")
        ("filter", po::value<uint64_t>(&record.filter),
         "<0|1|2>\n  Filter method used for ZARN-SMC\n      0: Local Heap filtering method\n      1: Sweep "
         "filtering method\n      2: Global Heap filtering method\n")
        ("random-search-limit", po::value<double>(&record.randomSearchLimit),
         "Percentage of runs in a batch before where fully random strategy is used for sampling (only Q and M "
         "learning)")
        ("deterministic-search-limit", po::value<double>(&record.deterministicSearchLimit),
         "Percentage of runs in a batch before pure deterministic strategy is used for sampling (only Q and M "
         "learning)")
        ("qlearning-alpha", po::value<uint64_t>(&record.qlearningAlpha), "1/n learning-rate for q-learning")
        ("split-upper-t", po::value<double>(&record.splitUpperT), "Upper limit for t-measure")
        ("split-lower-t", po::value<double>(&record.splitLowerT), "Lower limit for t-measure")
        ("split-ks", po::value<double>(&record.splitKs), "Critical value for KS-test")
        ("split-filter-rate", po::value<double>(&record.splitFilterRate), "Rate of increase for splitting filter")
        ("split-filter-val", po::value<double>(&record.splitFilterVal), "Critical value for splitting filter")
        ("discount", po::value<double>(&record.discount),
         "Discount-value used to avoid infinite positive/negative cycles when learning")
        ("indifference-smoothing", po::value<uint64_t>(&record.indifferenceSmoothing),
         "Number of previous runs to smooth indiference over")
        ("indifference-scale", po::value<double>(&record.indifferenceScale), "Multiplier of indifference");
    // clang-format on
    return options;
}

po::options_description output(Options& record)
{
    po::options_description options = group("Output");
    // clang-format off
    options.add_options()
        ("prefix,f", po::value<std::string>(), "Write symbolic traces to files 'prefix-n.xtr' rather than to stderr.")
        (",W", "Disable warnings")
        ("post-symbolic,y", "Display traces symbolically (post-stable).")
        ("pre-symbolic,Y", "Display traces symbolically (pre- and post-stable).")
        ("nosummary,q", po::bool_switch(&record.noSummary), "Do not display the option summary.")
        ("save-document,x", po::value<std::string>(&record.saveDocument),
         "Save the (modified) document in XML format, in file 'arg'.\nIf the document has been modified, an "
         "associated query file is created.")
        ("save-trace,X", po::value<std::string>(&record.saveTrace),
         "Save the symbolic trace in file 'prefixPropertynumber.xml'")
        ("simulation-format,O", po::value<std::string>(),
         "write the filtered simulation trajectories to:\nstd: \tone trajectory per line into standard output "
         "(default)\ncsv: \tone trajectory per file in comma-separated-values format.")
        ("fmu,G", po::value<std::string>(&record.fmu), "Generate FMU at given location");
    // clang-format on
    return options;
}

po::options_description miscellaneous(Options& record)
{
    po::options_description options = group("Miscellaneous");
    // clang-format off
    options.add_options()
        ("silence-progress,s", po::bool_switch(&record.silenceProgress), "Do not display the progress indicator.")
        ("summary,u", po::bool_switch(&record.summary),
         "Show verification summary at the end (incorrect for liveness properties).")
        ("test-alpha", po::value<double>(&record.testAlpha),
         "test mode: check the results against expectation with this level of significance. Only the queries "
         "with EXPECT comment or field are executed. Values: [0.0,0.5], where 0 (default) disables testing.");
    // clang-format on
    return options;
}

po::options_description hidden()
{
    po::options_description options = group("Hidden");
    // clang-format off
    options.add_options()
        ("convex-hull,A", "Use convex-hull approximation.")
        ("disable-memory-reduction,C", "Disable most memory reduction techniques.")
        ("bit-state-hashing,Z", "Use bit-state hashing")
        (",b", "Breadth first search")
        (",d", "Depth first search");
    // clang-format on
    return options;
}

}  // namespace

po::options_description describe_options(Options& record)
{
    po::options_description all("All");
    all.add(general(record))
        .add(randomized(record))
        .add(smc(record))
        .add(games_and_learning(record))
        .add(output(record))
        .add(miscellaneous(record))
        .add(hidden());
    return all;
}
