// The descriptions of the options of an option string, in seven groups joined under
// "All".
//
// Options bound to a field are written by the library when the parsed variables are
// notified; a bound switch is then written false when it was not given. The others are
// looked up by options_from_variables, or accepted and ignored. The options that select a
// numbered code take their names and help from base/option_list.def.
#include "server/option_string.h"

#include "server/option_table.h"

namespace po = boost::program_options;

// An option that selects one of the codes of Code, read by the option parser, with the help
// its choices give; one entry of an add_options chain.
#define CHOICE_OPTION(Code) \
    (option_spelling<Code>().c_str(), po::value<option_set<Code>::typed>(), option_help<Code>().c_str())

namespace {

// Only printed help would use these; the server never prints help.
constexpr unsigned line_length = 80;
// Must stay below line_length - 1, which the library asserts: 40 < 79.
constexpr unsigned min_description_length = 40;

// Gives the groups one common layout, so a change of the two widths reaches all of them.
po::options_description group(const char* caption)
{
    return po::options_description(caption, line_length, min_description_length);
}

// A value bound to a field without a default leaves that field alone when the option is not given,
// so the record's earlier value stands. The modest option works this way and needs an argument
// such as 1 or 0, while reuse-statespace is a switch without an argument. The query-index and
// random-semantics options have no field here; their values are found in the variables map alone.
po::options_description general(Options& record)
{
    // Reads the record as it is while the options are being described, before a parsed value is
    // stored: a record holding 27 gives "(default = 27)". A record already changed by an earlier
    // option string would show the changed value.
    const std::string hashtable_help =
        "Set hash table size for bit state hashing to 2**n bits\n(default = " + std::to_string(record.hashtableSize) +
        ")";
    // The library copies names and help texts into strings of its own. That is why c_str() of the
    // local hashtable_help, and of the strings in CHOICE_OPTION, may be passed although the
    // returned description outlives this function.
    po::options_description options = group("General");
    // One option a line, as the help lists them: the formatter would run the chain together.
    // clang-format off
    options.add_options()
        ("query-index", po::value<int32_t>(),
         "Index of query to verify. If not specified, all queries are verified.")
        ("hashtable-size,H", po::value<uint32_t>(&record.hashtableSize), hashtable_help.c_str())
        CHOICE_OPTION(Extrapolation)
        CHOICE_OPTION(DiagnosticTrace)
        CHOICE_OPTION(SearchOrder)
        CHOICE_OPTION(ExplorationMode)
        CHOICE_OPTION(StateRepresentation)
        CHOICE_OPTION(DiscreteCompression)
        CHOICE_OPTION(StatespaceConsumption)
        ("reuse-statespace,T", po::bool_switch(&record.reuseStatespace),
         "Reuse state space when several properties are examined.")
        ("modest,M", po::value<bool>(&record.modest), "activate Modest semantics for updates.")
        ("random-semantics", po::value<int32_t>(),
         "<0|1>\n   Semantics for random in RozeRuz\n 0: Based on syntatic model structure\n 1: Use probability "
         "distributions defined in model");
    // clang-format on
    return options;
}

// The 300 seconds in the help of rtimeout are not set here: no default value is attached, so
// without the option the field keeps what the record already holds. A change of that default
// belongs where the record gets its initial values, with this text changed to match.
po::options_description randomized(Options& record)
{
    po::options_description options = group("Randomized Options");
    // clang-format off
    options.add_options()
        CHOICE_OPTION(RandomHeuristic)
        ("rdepth", po::value<uint32_t>(&record.rdepth), "maximum random walk depth.")
        ("rtimeout", po::value<int32_t>(&record.rtimeout), "timeout in seconds (default: 300).");
    // clang-format on
    return options;
}

// Most entries write straight into the record. The exceptions are histogram-bar-count, resolution
// and probability-log, whose values stay in the variables map, and smc-coverage, which takes no
// value, so that its presence in the map is all it can tell. Short names depend on case: -p sets
// lowerDelta and -P sets upperDelta. The capital in -B for beta keeps it apart from the -b of the
// hidden group.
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

// Apart from the choice options, each entry here is bound to a field and has a long name alone.
// The type given to po::value must be that of the field, because the library stores through a
// pointer to it: counts of runs and iterations are uint64_t, limits and rates are double. The
// qlearning-alpha option is a count as well; by its help it is the n of 1/n, so 10 stands for a
// rate of 0.1.
po::options_description games_and_learning(Options& record)
{
    po::options_description options = group("ZaRn");
    // clang-format off
    options.add_options()
        CHOICE_OPTION(BackwardsOrder)
        CHOICE_OPTION(PriorityOrder)
        CHOICE_OPTION(StrategyStore)
        CHOICE_OPTION(StrategyGeneration)
        CHOICE_OPTION(LearningMethod)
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
        CHOICE_OPTION(LearningFilter)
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

// An entry that starts with a comma has a short name only, and the library then files it in the
// variables map under the dash and the letter: the warnings option is found as "-W", whereas
// post-symbolic is found by its long name. The prefix option is not bound to the record, unlike
// the other file names in this group. Mind the case of -y and -Y, and of -x and -X, which are
// different options.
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
        CHOICE_OPTION(SimulationFormat)
        ("fmu,G", po::value<std::string>(&record.fmu), "Generate FMU at given location");
    // clang-format on
    return options;
}

// The two switches carry a default of false, so notifying the variables writes both fields each
// time. A record with silenceProgress true that is parsed against a string without -s ends up with
// false. The testAlpha field, a plain bound value, is left as it was in the same case.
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

// Takes no record, since none of these options writes a field; a given one leaves just its entry
// in the variables map. They still have to be declared, because the library's parser by default
// rejects an option it does not know. The last two are filed under "-b" and "-d", having no long
// name.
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

// The result holds pointers into record, so the record must stay alive and in place until the
// parsed variables have been notified. Describing the options does not change the record; the
// writes come with the notification.
po::options_description describe_options(Options& record)
{
    po::options_description all("All");
    // Each add copies the group's entries into the joined description, so the temporary groups may
    // go at the end of the statement. Joining also puts the names into one space: a long or short
    // name used in two groups would be reported as ambiguous when it is parsed, so a new letter
    // must be checked against all groups, the hidden one included.
    all.add(general(record))
        .add(randomized(record))
        .add(smc(record))
        .add(games_and_learning(record))
        .add(output(record))
        .add(miscellaneous(record))
        .add(hidden());
    return all;
}

#undef CHOICE_OPTION
