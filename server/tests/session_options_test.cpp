// The session's options: option strings applied as a whole or not at all, which changes
// count as changes of the compiled model, and the option description XML.
#include "server/engine_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes the session as const, so producing the description cannot alter the options it shows. The
// result is a snapshot: after a reset it has to be fetched again.
std::string options_info(const engine_session& session)
{
    std::ostringstream out;
    session.write_options_info(out);
    return out.str();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A reset starts from the defaults, not from the previous options. The second string names just
// --diagnostic, so the alpha of 0.2 set by the first falls back to 0.05 and progress is no longer
// silenced.
TEST(SessionOptions, EachStringReplacesTheWholeSet)
{
    engine_session session;
    session.reset_options("--diagnostic 1 -a 0.2 -s");
    // The string names no optimality criterion: --diagnostic 1 alone brings it to 3. One
    // diagnostic code thus spreads over two fields, and --diagnostic 0 below gives trace 1 with
    // criterion 0.
    EXPECT_EQ(3, option_code(session.current_options().optimalityCriterion));
    EXPECT_DOUBLE_EQ(0.2, session.current_options().alpha);
    EXPECT_TRUE(session.current_options().silenceProgress);

    session.reset_options("--diagnostic 0");
    EXPECT_EQ(1, option_code(session.current_options().diagnosticTrace));
    EXPECT_EQ(0, option_code(session.current_options().optimalityCriterion));
    EXPECT_DOUBLE_EQ(0.05, session.current_options().alpha);
    EXPECT_FALSE(session.current_options().silenceProgress);
    // default_options() is called anew here, so this holds only if the default seed stays the same
    // from call to call.
    EXPECT_EQ(default_options().seed, session.current_options().seed);
}

TEST(SessionOptions, AFailingStringLeavesTheOptionsAsTheyWere)
{
    engine_session session;
    session.reset_options("-H 20 -o 1");
    // Two acceptable options stand before the bad code 7, which lies outside -1 to 2. If the
    // values were stored while parsing, 30 and 0.3 would be left behind in the session.
    EXPECT_THROW(session.reset_options("-H 30 -a 0.3 --diagnostic 7"), std::logic_error);
    // The lone backslash at the end fails with a different exception type, and again after an
    // acceptable -H 30.
    EXPECT_THROW(session.reset_options("-H 30 \\"), std::runtime_error);
    // 20 and search order 1 come from the first string. Alpha was not named there, so its
    // untouched value is the default 0.05.
    EXPECT_EQ(20u, session.current_options().hashtableSize);
    EXPECT_EQ(1, option_code(session.current_options().searchOrder));
    EXPECT_DOUBLE_EQ(0.05, session.current_options().alpha);
}

TEST(SessionOptions, WhichChangesBindTheCompiledModel)
{
    const struct
    {
        // Used as the failure message, since a lambda cannot be printed.
        const char* change;
        // Every lambda has its own type; std::function gives them a common one so that they fit in
        // one array.
        std::function<void(Options&)> apply;
        // True when the compiled model still fits after the change, false when the change counts
        // as a change of the model.
        bool same_model;
    } cases[] = {
        {"alpha", [](Options& o) { o.alpha = 0.2; }, true},
        {"search order", [](Options& o) { o.searchOrder = SearchOrder::DEPTH_FIRST; }, true},
        {"optimality criterion", [](Options& o) { o.optimalityCriterion = OptimalityCriterion::FASTEST; }, true},
        {"rdepth while exhaustive", [](Options& o) { o.rdepth = 7; }, true},
        {"hash table size", [](Options& o) { o.hashtableSize = 20; }, false},
        {"reuse", [](Options& o) { o.reuseStatespace = true; }, false},
        {"modest", [](Options& o) { o.modest = true; }, false},
        {"extrapolation", [](Options& o) { o.extrapolation = Extrapolation::DIFFERENCE; }, false},
        {"statespace consumption", [](Options& o) { o.statespaceConsumption = StatespaceConsumption::NONE; }, false},
        {"strategy store", [](Options& o) { o.strategyStore = StrategyStore::DECISION_DIAGRAMS; }, false},
        {"state representation", [](Options& o) { o.stateRepresentation = StateRepresentation::DBM; }, false},
        {"discrete compression", [](Options& o) { o.discreteCompression = DiscreteCompression::RAW_COPY; }, false},
        {"exploration", [](Options& o) { o.exploration = ExplorationMode::RANDOMIZED; }, false},
    };
    for (const auto& c : cases) {
        // Starting again from the defaults leaves one differing field per case, so an earlier
        // change cannot decide a later result.
        Options changed = default_options();
        c.apply(changed);
        EXPECT_EQ(c.same_model, binds_same_model(default_options(), changed)) << c.change;
    }

    // Under randomized exploration the random walk's settings count as well.
    Options randomized = default_options();
    // Set on the common starting point, so both sides of each comparison below are randomized and
    // the exploration mode itself makes no difference.
    randomized.exploration = ExplorationMode::RANDOMIZED;
    // The list type is spelled out because a braced list of differently typed lambdas has no
    // element type to deduce. The rdepth change is the one that keeps the same model in the table
    // above, where exploration is exhaustive.
    for (const std::function<void(Options&)>& change : std::initializer_list<std::function<void(Options&)>>{
             [](Options& o) { o.rdepth = 7; }, [](Options& o) { o.rtimeout = 7; },
             [](Options& o) { o.randHeur = RandomHeuristic::RLC_A; },
             [](Options& o) { o.diagnosticTrace = DiagnosticTrace::SOME; }}) {
        Options changed = randomized;
        change(changed);
        EXPECT_FALSE(binds_same_model(randomized, changed));
    }
}

// The whole description, written out from the documented option tables: the twelve choice
// options with their codes and keys, then the three parameter sets. Search orders 3 and 4
// are listed because the parser accepts them. Only the defaults and values vary.
struct shown_values
{
    // The callers fill this struct by position and all fields have the same type, so the compiler
    // will not notice two swapped values. A new field must go into the same place in each
    // initializer list.
    const char* search_order;
    const char* exploration;  // the session's value is shown as the default too
    const char* consumption;
    const char* representation;
    const char* diagnostic;
    const char* backwards_order;
    const char* priority_order;
    const char* generate_strategy;
    const char* extrapolation;
    const char* hashtable_size;
    const char* filter;
    const char* learning_method;
    const char* rand_heur;  // likewise shown as the default
    // The one number parameter that varies; the other numbers are expected at their defaults.
    const char* rdepth;
};

struct choice_option
{
    // Filled by position in this order: name, default, value, display. The pointers are not owned,
    // so the texts must live as long as the struct; here they are literals or values passed in by
    // the caller.
    const char* name;
    const char* default_value;
    const char* value;
    const char* display;
    // Every code, in the order shown, with its display key.
    std::vector<std::pair<const char*, const char*>> codes;
};

// A choice with its codes, as an option or as a parameter of a set.
std::string choice(const char* element, const choice_option& o)
{
    // The texts go in unescaped between single quotes, so they must not contain a quote or markup
    // characters. The element name is used for both the opening and the closing tag.
    std::string text = std::string("<") + element + " name='" + o.name + "' type='choice' default='" + o.default_value +
                       "' value='" + o.value + "' display='" + o.display + "'>";
    // The code becomes the name and the key the display: {"0", "m_option_DBM"} gives <choice
    // name='0' display='m_option_DBM'/>. The list order is kept, which matters for --filter, where
    // 2 comes before 0 and 1.
    for (const auto& [code, key] : o.codes) {
        text += std::string("<choice name='") + code + "' display='" + key + "'/>";
    }
    return text + "</" + element + ">";
}

// A number parameter of a set, shown with its default as its value unless another is given.
struct parameter
{
    // Names the owning set. One list holds the parameters of all three sets, and parameter_set
    // picks its own by this field.
    const char* set;
    const char* name;
    const char* display;
    // Selects the type text and also whether the fracmin and fracmax attributes are written.
    bool decimal;
    // Bounds and values are text, not numbers, so that forms such as 1e-99 and 2000000000 are
    // compared exactly as they must be printed.
    const char* min;
    const char* max;
    const char* default_value;
    // Null stands for the default value, which lets a row leave this field out.
    const char* value = nullptr;
};

// The set's parameters, after the text given.
std::string parameter_set(const char* name, const char* display, const std::vector<parameter>& parameters,
                          const std::string& before = "")
{
    // The extra text lands between the opening tag and the first number parameter. It must already
    // be complete markup, as it is copied unchanged.
    std::string text =
        std::string("<option name='") + name + "' type='parameterset' display='" + display + "'>" + before;
    for (const parameter& p : parameters) {
        // Converting one side to std::string compares the characters; two plain pointers would
        // compare addresses.
        if (std::string(p.set) != name) continue;
        // Unlike in a choice, display comes before type here. The --rtimeout row ends in
        // type='integer' rangemin='1' rangemax='2000000000' default='300' value='300'/>, while a
        // decimal row adds fracmin and fracmax after its value.
        text += std::string("<parameter name='") + p.name + "' display='" + p.display + "' type='" +
                (p.decimal ? "decimal" : "integer") + "' rangemin='" + p.min + "' rangemax='" + p.max + "' default='" +
                p.default_value + "' value='" + (p.value != nullptr ? p.value : p.default_value) +
                (p.decimal ? "' fracmin='1' fracmax='9'/>" : "'/>");
    }
    return text + "</option>";
}

// Builds the expected text from the tables below and the given values, without asking the server
// for anything. The comparison is for exact equality, so attribute order, spacing and row order
// all count.
std::string reference_description(const shown_values& v)
{
    // Within one set, the row order is the output order. The --rdepth row is the one that passes a
    // separate value, so a changed depth still shows 262144 as its default.
    const std::vector<parameter> parameters = {
        {"learning", "--good-runs", "m_option_successful_runs", false, "1", "1000000", "200"},
        {"learning", "--total-runs", "m_option_max_runs", false, "1", "1000000", "500"},
        {"learning", "--runs-pr-state", "m_option_good_runs", false, "1", "1000000", "100"},
        {"learning", "--eval-runs", "m_option_evaluate_runs", false, "1", "1000000", "100"},
        {"learning", "--max-iterations", "m_option_max_iterations", false, "1", "1000000", "30"},
        {"learning", "--max-imitation", "m_option_imitation_iterations", false, "1", "1000000", "5"},
        {"learning", "--reset-no-better", "m_option_reset_no_better", false, "1", "1000000", "10"},
        {"learning", "--max-reset-learning", "m_option_max_reset_learning", false, "1", "1000000", "3"},
        {"learning", "--qlearning-alpha", "m_option_q_learning_rate", false, "1", "1000000", "2"},
        {"learning", "--split-upper-t", "m_option_learning_upper_t", true, "1", "1000000", "1.75"},
        {"learning", "--split-lower-t", "m_option_learning_lower_t", true, "0", "1", "0.15"},
        {"learning", "--split-ks", "m_option_learning_ks_val", true, "1e-99", "1", "0.25"},
        {"learning", "--split-filter-rate", "m_option_filter_rate", true, "1e-99", "1", "0.02"},
        {"learning", "--split-filter-val", "m_option_filter_val", true, "1e-99", "1", "0.99"},
        {"learning", "--discount", "m_option_discount", true, "1e-99", "1", "0.99"},
        {"learning", "--random-search-limit", "m_option_randlim", true, "0", "1", "0.5"},
        {"learning", "--deterministic-search-limit", "m_option_detlim", true, "0", "1", "0.5"},
        {"learning", "--indifference-scale", "m_option_indefference", true, "0", "1", "0.005"},
        {"learning", "--indifference-smoothing", "m_option_indef_smoothing", false, "1", "2000000000", "10"},
        {"statistical", "--lower-delta", "m_option_delta_minus", true, "1e-99", "1", "0.01"},
        {"statistical", "--upper-delta", "m_option_delta_plus", true, "1e-99", "1", "0.01"},
        {"statistical", "--alpha", "m_option_alpha", true, "1e-99", "1", "0.05"},
        {"statistical", "--beta", "m_option_beta", true, "1e-99", "1", "0.05"},
        {"statistical", "--epsilon", "m_option_epsilon", true, "1e-99", "1", "0.05"},
        {"statistical", "--u0", "m_option_u0", true, "1e-99", "1e99", "0.9"},
        {"statistical", "--u1", "m_option_u1", true, "1e-99", "1e99", "1.1"},
        {"statistical", "--histogram-bar-width", "m_option_bucket_width", true, "0", "1e9", "0"},
        {"statistical", "--histogram-bar-count", "m_option_bucket_count", false, "0", "2000", "0"},
        {"statistical", "--resolution", "m_option_resolution", false, "256", "20000", "4000"},
        {"statistical", "--discretization", "m_option_dt", true, "1e-10", "1e6", "0.01"},
        {"statistical", "--truncation-error", "m_option_trunc_error", true, "0", "1e6", "0.01"},
        {"statistical", "--truncation-time-error", "m_option_trunc_time_error", true, "0", "1e6", "0.01"},
        {"randomized", "--rdepth", "m_option_rand_depth", false, "1", "2000000000", "262144", v.rdepth},
        {"randomized", "--rtimeout", "m_option_rand_timeout", false, "1", "2000000000", "300"},
    };
    // clang-format off
    const std::vector<choice_option> options = {
        {"--search-order", "0", v.search_order, "m_option_searchOrder",
         {{"0", "m_option_breadthFirst"}, {"1", "m_option_depthFirst"}, {"2", "m_option_randomDepthFirst"},
          {"3", "m_option_optimalFirst"}, {"4", "m_option_randomOptimalDepthFirst"}}},
        {"--exploration", v.exploration, v.exploration, "m_option_exploration",
         {{"0", "m_option_exhaustive"}, {"1", "m_option_randomized"}}},
        {"--statespace-consumption", "1", v.consumption, "m_option_reduction",
         {{"0", "m_option_none"}, {"1", "m_option_conservative"}, {"2", "m_option_aggressive"},
          {"3", "m_option_extreme"}}},
        {"--state-representation", "1", v.representation, "m_option_representation",
         {{"0", "m_option_DBM"}, {"1", "m_option_compact"}, {"2", "m_option_underApproximation"},
          {"3", "m_option_overApproximation"}}},
        {"--diagnostic", "-1", v.diagnostic, "m_option_trace",
         {{"-1", "m_option_none"}, {"0", "m_option_some"}, {"1", "m_option_shortest"}, {"2", "m_option_fastest"}}},
        {"--backwards-order", "1", v.backwards_order, "m_option_zarn_backwardSearchOrder",
         {{"0", "m_option_breadthFirst"}, {"1", "m_option_depthFirst"}}},
        {"--priority-order", "0", v.priority_order, "m_option_zarn_searchPriority",
         {{"0", "m_option_automatic"}, {"1", "m_option_zarn_mixed"}, {"2", "m_option_zarn_forwardFirst"},
          {"3", "m_option_zarn_backwardFirst"}, {"4", "m_option_zarn_alternate"}}},
        {"--generate-strategy", "2", v.generate_strategy, "m_option_strategy",
         {{"-1", "m_option_none"}, {"0", "m_option_some_strategy"}, {"1", "m_option_winning"},
          {"2", "m_option_all_winning"}}},
        {"--extrapolation", "0", v.extrapolation, "m_option_extrapolation",
         {{"0", "m_option_automatic"}, {"1", "m_option_none"}, {"2", "m_option_difference"}, {"3", "m_option_local"},
          {"4", "m_option_lowerUpper"}}},
        {"--hashtable-size", "27", v.hashtable_size, "m_option_hashSize",
         {{"25", "4MB"}, {"27", "16MB"}, {"29", "64MB"}, {"31", "256MB"}, {"32", "512MB"}}},
        {"--filter", "0", v.filter, "m_option_learnFilter",
         {{"2", "m_option_globalFilter"}, {"0", "m_option_localFilter"}, {"1", "m_option_sweepFilter"}}},
        {"--learning-method", "4", v.learning_method, "m_option_learnMethod",
         {{"-1", "m_option_externalLearningMethod"}, {"0", "m_option_coVarianceLearnMethod"},
          {"1", "m_option_splittingLearnMethod"}, {"2", "m_option_regressionLearnMethod"},
          {"3", "m_option_naiveLearnMethod"}, {"4", "m_option_QLearnMethod"}, {"5", "m_option_graphLearnMethod"}}},
    };
    // clang-format on
    std::string text = "<?xml version='1.0' encoding='UTF-8'?><server>";
    // The plain choice options come first, in table order, before any parameter set.
    for (const choice_option& o : options) {
        text += choice("option", o);
    }
    // --rand-heur has the form of a choice but belongs to the randomized set, so it is written as
    // a parameter element and handed over as the text before --rdepth. It gets the same value
    // twice, as default and as value.
    return text + parameter_set("learning", "m_option_learning", parameters) +
           parameter_set("statistical", "m_option_statistical", parameters) +
           parameter_set("randomized", "m_option_randomized_param", parameters,
                         choice("parameter", {"--rand-heur",
                                              v.rand_heur,
                                              v.rand_heur,
                                              "m_option_rand_heur",
                                              {{"0", "m_option_RET"},
                                               {"1", "m_option_RLC"},
                                               {"2", "m_option_RLC_A"},
                                               {"3", "m_option_tokenized"},
                                               {"4", "m_option_semantic"}}})) +
           "</server>";
}

TEST(SessionOptions, WholeDescriptionMatchesTheReference)
{
    engine_session session;
    // The values follow the fields of shown_values: search order 0, exploration 0, consumption 1,
    // and so on to hash table size 27 and depth 262144.
    EXPECT_EQ(reference_description({"0", "0", "1", "1", "-1", "1", "0", "2", "0", "27", "0", "4", "0", "262144"}),
              options_info(session));

    // Every choice option away from its default; each diagnostic code shows as given.
    const std::string changed = "--exploration 1 -S 3 --state-representation 0 --backwards-order 0 "
                                "--priority-order 3 --generate-strategy -1 --extrapolation 2 -H 29 --filter 2 "
                                "--learning-method -1 --rand-heur 3 --rdepth 5 --diagnostic ";
    const struct
    {
        // Each diagnostic code is paired with a different search order, so the four rounds also
        // cover the search orders 1 to 4, all those away from the default 0.
        const char* diagnostic;
        const char* search_order;
    } diagnostics[] = {{"-1", "4"}, {"0", "2"}, {"1", "3"}, {"2", "1"}};
    for (const auto& d : diagnostics) {
        // The common string ends in "--diagnostic " with its space, so the code can be appended
        // directly. Nothing carries over between rounds, because a reset replaces the whole set.
        session.reset_options(changed + d.diagnostic + " --search-order " + d.search_order);
        // The short forms must show under the long names: -S 3 as the consumption and -H 29 as the
        // hash table size. The diagnostic code has to be recovered from the options, where code 1,
        // for instance, is held as an optimality criterion of 3.
        EXPECT_EQ(reference_description(
                      {d.search_order, "1", "3", "0", d.diagnostic, "0", "3", "-1", "2", "29", "2", "-1", "3", "5"}),
                  options_info(session))
            << d.diagnostic;
    }
}

// The excerpts are written out as literal text instead of being built by the helpers above, so a
// mistake in those helpers cannot hide here.
TEST(SessionOptions, DescriptionOfAFreshSession)
{
    const engine_session session;
    const std::string text = options_info(session);
    // Position 0 ties the excerpt to the very start, so nothing may come before the XML
    // declaration and --search-order must be the first option.
    EXPECT_EQ(0u, text.find("<?xml version='1.0' encoding='UTF-8'?><server><option name='--search-order' "
                            "type='choice' default='0' value='0' display='m_option_searchOrder'><choice name='0' "
                            "display='m_option_breadthFirst'/><choice name='1' display='m_option_depthFirst'/>"
                            "<choice name='2' display='m_option_randomDepthFirst'/><choice name='3' "
                            "display='m_option_optimalFirst'/><choice name='4' "
                            "display='m_option_randomOptimalDepthFirst'/></option><option "
                            "name='--exploration' type='choice' default='0' value='0'"))
        << text;
    EXPECT_TRUE(contains(text, "<option name='--diagnostic' type='choice' default='-1' value='-1' "
                               "display='m_option_trace'><choice name='-1' display='m_option_none'/>"));
    EXPECT_TRUE(contains(text, "<option name='--hashtable-size' type='choice' default='27' value='27' "
                               "display='m_option_hashSize'><choice name='25' display='4MB'/>"));
    // Runs to the closing tag, which fixes the code order 2, 0, 1 and rules out further codes.
    EXPECT_TRUE(contains(text, "<option name='--filter' type='choice' default='0' value='0' "
                               "display='m_option_learnFilter'><choice name='2' display='m_option_globalFilter'/>"
                               "<choice name='0' display='m_option_localFilter'/><choice name='1' "
                               "display='m_option_sweepFilter'/></option>"));
    // The excerpt joins the set's opening tag to --good-runs, so no parameter may come between
    // them.
    EXPECT_TRUE(contains(text, "<option name='learning' type='parameterset' display='m_option_learning'><parameter "
                               "name='--good-runs' display='m_option_successful_runs' type='integer' rangemin='1' "
                               "rangemax='1000000' default='200' value='200'/>"));
    EXPECT_TRUE(contains(text, "<parameter name='--indifference-scale' display='m_option_indefference' "
                               "type='decimal' rangemin='0' rangemax='1' default='0.005' value='0.005' fracmin='1' "
                               "fracmax='9'/>"));
    EXPECT_TRUE(contains(text, "<parameter name='--u0' display='m_option_u0' type='decimal' rangemin='1e-99' "
                               "rangemax='1e99' default='0.9' value='0.9' fracmin='1' fracmax='9'/>"));
    EXPECT_TRUE(contains(text, "<parameter name='--resolution' display='m_option_resolution' type='integer' "
                               "rangemin='256' rangemax='20000' default='4000' value='4000'/>"));
    // Shows the choice parameter directly after the opening tag, ahead of the set's numbers.
    EXPECT_TRUE(contains(text, "<option name='randomized' type='parameterset' display='m_option_randomized_param'>"
                               "<parameter name='--rand-heur' type='choice' default='0' value='0' "
                               "display='m_option_rand_heur'><choice name='0' display='m_option_RET'/>"));
    const std::string tail = "<parameter name='--rtimeout' display='m_option_rand_timeout' type='integer' "
                             "rangemin='1' rangemax='2000000000' default='300' value='300'/></option></server>";
    // Without this check, a shorter text would make the unsigned subtraction below wrap around,
    // and substr would throw instead of the test reporting a failure.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
    // The description has to stay on one line, with no line breaks or tabs between elements.
    EXPECT_EQ(std::string::npos, text.find_first_of("\n\r\t"));
    // Twelve choice options and three parameter sets.
    std::size_t options = 0;
    // The space after the word keeps closing tags out of the count. Parameter sets are option
    // elements too, which is why 12 and 3 add up to 15.
    for (std::size_t at = text.find("<option "); at != std::string::npos; at = text.find("<option ", at + 1)) {
        ++options;
    }
    EXPECT_EQ(15u, options);
}

// Every search order the description lists is accepted, and none beyond it.
TEST(SessionOptions, DescriptionListsTheAcceptedSearchOrders)
{
    engine_session session;
    const std::string text = options_info(session);
    // The search order is the first option, so cutting at the first closing tag leaves its choices
    // and no others.
    const std::string options = text.substr(0, text.find("</option>"));
    int listed = 0;
    for (std::size_t at = options.find("<choice name='"); at != std::string::npos;
         at = options.find("<choice name='", at + 1)) {
        // 14 is the length of <choice name=' including the quote. The code runs from there to the
        // next quote: for <choice name='3' the length works out as 1 and the code as 3.
        const std::string code = options.substr(at + 14, options.find('\'', at + 14) - at - 14);
        // The codes must count up from 0 without a gap. That makes the count after the loop the
        // first code not listed.
        EXPECT_EQ(std::to_string(listed), code);
        // Resetting the session here does not disturb the loop, which walks a copy of the text
        // taken beforehand.
        EXPECT_NO_THROW(session.reset_options("--search-order " + code)) << code;
        ++listed;
    }
    EXPECT_EQ(5, listed);
    // After five codes, 0 to 4, this tries --search-order 5.
    EXPECT_ANY_THROW(session.reset_options("--search-order " + std::to_string(listed)));
}

TEST(SessionOptions, DescriptionShowsTheSessionsValues)
{
    engine_session session;
    // The string mixes long and short forms: -R sets the resolution and -a the alpha. Every option
    // checked below is moved away from its default.
    session.reset_options("--search-order 1 --exploration 1 --diagnostic 2 -R 300 --histogram-bar-count 2000 "
                          "--filter 1 -a 0.25");
    const std::string text = options_info(session);
    EXPECT_TRUE(contains(text, "name='--search-order' type='choice' default='0' value='1'"));
    // The default reads 1 as well, because this option shows the session's value in both places.
    // The diagnostic option below keeps its default of -1 while its value is 2.
    EXPECT_TRUE(contains(text, "name='--exploration' type='choice' default='1' value='1'"));
    EXPECT_TRUE(contains(text, "name='--diagnostic' type='choice' default='-1' value='2'"));
    EXPECT_TRUE(contains(text, "name='--filter' type='choice' default='0' value='1'"));
    EXPECT_TRUE(contains(text, "name='--resolution' display='m_option_resolution' type='integer' rangemin='256' "
                               "rangemax='20000' default='4000' value='300'/>"));
    // 2000 is the upper end of the range shown, so the bound itself must be accepted.
    EXPECT_TRUE(contains(text, "name='--histogram-bar-count' display='m_option_bucket_count' type='integer' "
                               "rangemin='0' rangemax='2000' default='0' value='2000'/>"));
    EXPECT_TRUE(contains(text, "name='--alpha' display='m_option_alpha' type='decimal' rangemin='1e-99' "
                               "rangemax='1' default='0.05' value='0.25'"));

    // The same session is described again after a second reset, so code 1 must replace the earlier
    // 2. The text above still holds the old values, hence the new call.
    session.reset_options("--diagnostic 1");
    EXPECT_TRUE(contains(options_info(session), "name='--diagnostic' type='choice' default='-1' value='1'"));
}

}  // namespace
