// The session's options: option strings applied as a whole or not at all, which changes
// count as changes of the compiled model, and the option description XML.
#include "server/engine_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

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

TEST(SessionOptions, EachStringReplacesTheWholeSet)
{
    engine_session session;
    session.reset_options("--diagnostic 1 -a 0.2 -s");
    EXPECT_EQ(3, option_code(session.current_options().optimalityCriterion));
    EXPECT_DOUBLE_EQ(0.2, session.current_options().alpha);
    EXPECT_TRUE(session.current_options().silenceProgress);

    session.reset_options("--diagnostic 0");
    EXPECT_EQ(1, option_code(session.current_options().diagnosticTrace));
    EXPECT_EQ(0, option_code(session.current_options().optimalityCriterion));
    EXPECT_DOUBLE_EQ(0.05, session.current_options().alpha);
    EXPECT_FALSE(session.current_options().silenceProgress);
    EXPECT_EQ(default_options().seed, session.current_options().seed);
}

TEST(SessionOptions, AFailingStringLeavesTheOptionsAsTheyWere)
{
    engine_session session;
    session.reset_options("-H 20 -o 1");
    EXPECT_THROW(session.reset_options("-H 30 -a 0.3 --diagnostic 7"), std::logic_error);
    EXPECT_THROW(session.reset_options("-H 30 \\"), std::runtime_error);
    EXPECT_EQ(20u, session.current_options().hashtableSize);
    EXPECT_EQ(1, option_code(session.current_options().searchOrder));
    EXPECT_DOUBLE_EQ(0.05, session.current_options().alpha);
}

TEST(SessionOptions, WhichChangesBindTheCompiledModel)
{
    const struct
    {
        const char* change;
        std::function<void(Options&)> apply;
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
        Options changed = default_options();
        c.apply(changed);
        EXPECT_EQ(c.same_model, binds_same_model(default_options(), changed)) << c.change;
    }

    // Under randomized exploration the random walk's settings count as well.
    Options randomized = default_options();
    randomized.exploration = ExplorationMode::RANDOMIZED;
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
    const char* rdepth;
};

std::string choice_head(const char* name, const char* default_value, const char* value, const char* display)
{
    return std::string("<option name='") + name + "' type='choice' default='" + default_value + "' value='" + value +
           "' display='" + display + "'>";
}

std::string reference_description(const shown_values& v)
{
    return "<?xml version='1.0' encoding='UTF-8'?><server>" +
           choice_head("--search-order", "0", v.search_order, "m_option_searchOrder") +
           "<choice name='0' display='m_option_breadthFirst'/><choice name='1' display='m_option_depthFirst'/>"
           "<choice name='2' display='m_option_randomDepthFirst'/><choice name='3' display='m_option_optimalFirst'/>"
           "<choice name='4' display='m_option_randomOptimalDepthFirst'/></option>" +
           choice_head("--exploration", v.exploration, v.exploration, "m_option_exploration") +
           "<choice name='0' display='m_option_exhaustive'/><choice name='1' display='m_option_randomized'/>"
           "</option>" +
           choice_head("--statespace-consumption", "1", v.consumption, "m_option_reduction") +
           "<choice name='0' display='m_option_none'/><choice name='1' display='m_option_conservative'/>"
           "<choice name='2' display='m_option_aggressive'/><choice name='3' display='m_option_extreme'/></option>" +
           choice_head("--state-representation", "1", v.representation, "m_option_representation") +
           "<choice name='0' display='m_option_DBM'/><choice name='1' display='m_option_compact'/>"
           "<choice name='2' display='m_option_underApproximation'/>"
           "<choice name='3' display='m_option_overApproximation'/></option>" +
           choice_head("--diagnostic", "-1", v.diagnostic, "m_option_trace") +
           "<choice name='-1' display='m_option_none'/><choice name='0' display='m_option_some'/>"
           "<choice name='1' display='m_option_shortest'/><choice name='2' display='m_option_fastest'/></option>" +
           choice_head("--backwards-order", "1", v.backwards_order, "m_option_zarn_backwardSearchOrder") +
           "<choice name='0' display='m_option_breadthFirst'/><choice name='1' display='m_option_depthFirst'/>"
           "</option>" +
           choice_head("--priority-order", "0", v.priority_order, "m_option_zarn_searchPriority") +
           "<choice name='0' display='m_option_automatic'/><choice name='1' display='m_option_zarn_mixed'/>"
           "<choice name='2' display='m_option_zarn_forwardFirst'/>"
           "<choice name='3' display='m_option_zarn_backwardFirst'/>"
           "<choice name='4' display='m_option_zarn_alternate'/></option>" +
           choice_head("--generate-strategy", "2", v.generate_strategy, "m_option_strategy") +
           "<choice name='-1' display='m_option_none'/><choice name='0' display='m_option_some_strategy'/>"
           "<choice name='1' display='m_option_winning'/><choice name='2' display='m_option_all_winning'/>"
           "</option>" +
           choice_head("--extrapolation", "0", v.extrapolation, "m_option_extrapolation") +
           "<choice name='0' display='m_option_automatic'/><choice name='1' display='m_option_none'/>"
           "<choice name='2' display='m_option_difference'/><choice name='3' display='m_option_local'/>"
           "<choice name='4' display='m_option_lowerUpper'/></option>" +
           choice_head("--hashtable-size", "27", v.hashtable_size, "m_option_hashSize") +
           "<choice name='25' display='4MB'/><choice name='27' display='16MB'/><choice name='29' display='64MB'/>"
           "<choice name='31' display='256MB'/><choice name='32' display='512MB'/></option>" +
           choice_head("--filter", "0", v.filter, "m_option_learnFilter") +
           "<choice name='2' display='m_option_globalFilter'/><choice name='0' display='m_option_localFilter'/>"
           "<choice name='1' display='m_option_sweepFilter'/></option>" +
           choice_head("--learning-method", "4", v.learning_method, "m_option_learnMethod") +
           "<choice name='-1' display='m_option_externalLearningMethod'/>"
           "<choice name='0' display='m_option_coVarianceLearnMethod'/>"
           "<choice name='1' display='m_option_splittingLearnMethod'/>"
           "<choice name='2' display='m_option_regressionLearnMethod'/>"
           "<choice name='3' display='m_option_naiveLearnMethod'/><choice name='4' display='m_option_QLearnMethod'/>"
           "<choice name='5' display='m_option_graphLearnMethod'/></option>"
           "<option name='learning' type='parameterset' display='m_option_learning'>"
           "<parameter name='--good-runs' display='m_option_successful_runs' type='integer' rangemin='1' "
           "rangemax='1000000' default='200' value='200'/>"
           "<parameter name='--total-runs' display='m_option_max_runs' type='integer' rangemin='1' "
           "rangemax='1000000' default='500' value='500'/>"
           "<parameter name='--runs-pr-state' display='m_option_good_runs' type='integer' rangemin='1' "
           "rangemax='1000000' default='100' value='100'/>"
           "<parameter name='--eval-runs' display='m_option_evaluate_runs' type='integer' rangemin='1' "
           "rangemax='1000000' default='100' value='100'/>"
           "<parameter name='--max-iterations' display='m_option_max_iterations' type='integer' rangemin='1' "
           "rangemax='1000000' default='30' value='30'/>"
           "<parameter name='--max-imitation' display='m_option_imitation_iterations' type='integer' rangemin='1' "
           "rangemax='1000000' default='5' value='5'/>"
           "<parameter name='--reset-no-better' display='m_option_reset_no_better' type='integer' rangemin='1' "
           "rangemax='1000000' default='10' value='10'/>"
           "<parameter name='--max-reset-learning' display='m_option_max_reset_learning' type='integer' "
           "rangemin='1' rangemax='1000000' default='3' value='3'/>"
           "<parameter name='--qlearning-alpha' display='m_option_q_learning_rate' type='integer' rangemin='1' "
           "rangemax='1000000' default='2' value='2'/>"
           "<parameter name='--split-upper-t' display='m_option_learning_upper_t' type='decimal' rangemin='1' "
           "rangemax='1000000' default='1.75' value='1.75' fracmin='1' fracmax='9'/>"
           "<parameter name='--split-lower-t' display='m_option_learning_lower_t' type='decimal' rangemin='0' "
           "rangemax='1' default='0.15' value='0.15' fracmin='1' fracmax='9'/>"
           "<parameter name='--split-ks' display='m_option_learning_ks_val' type='decimal' rangemin='1e-99' "
           "rangemax='1' default='0.25' value='0.25' fracmin='1' fracmax='9'/>"
           "<parameter name='--split-filter-rate' display='m_option_filter_rate' type='decimal' rangemin='1e-99' "
           "rangemax='1' default='0.02' value='0.02' fracmin='1' fracmax='9'/>"
           "<parameter name='--split-filter-val' display='m_option_filter_val' type='decimal' rangemin='1e-99' "
           "rangemax='1' default='0.99' value='0.99' fracmin='1' fracmax='9'/>"
           "<parameter name='--discount' display='m_option_discount' type='decimal' rangemin='1e-99' rangemax='1' "
           "default='0.99' value='0.99' fracmin='1' fracmax='9'/>"
           "<parameter name='--random-search-limit' display='m_option_randlim' type='decimal' rangemin='0' "
           "rangemax='1' default='0.5' value='0.5' fracmin='1' fracmax='9'/>"
           "<parameter name='--deterministic-search-limit' display='m_option_detlim' type='decimal' rangemin='0' "
           "rangemax='1' default='0.5' value='0.5' fracmin='1' fracmax='9'/>"
           "<parameter name='--indifference-scale' display='m_option_indefference' type='decimal' rangemin='0' "
           "rangemax='1' default='0.005' value='0.005' fracmin='1' fracmax='9'/>"
           "<parameter name='--indifference-smoothing' display='m_option_indef_smoothing' type='integer' "
           "rangemin='1' rangemax='2000000000' default='10' value='10'/></option>"
           "<option name='statistical' type='parameterset' display='m_option_statistical'>"
           "<parameter name='--lower-delta' display='m_option_delta_minus' type='decimal' rangemin='1e-99' "
           "rangemax='1' default='0.01' value='0.01' fracmin='1' fracmax='9'/>"
           "<parameter name='--upper-delta' display='m_option_delta_plus' type='decimal' rangemin='1e-99' "
           "rangemax='1' default='0.01' value='0.01' fracmin='1' fracmax='9'/>"
           "<parameter name='--alpha' display='m_option_alpha' type='decimal' rangemin='1e-99' rangemax='1' "
           "default='0.05' value='0.05' fracmin='1' fracmax='9'/>"
           "<parameter name='--beta' display='m_option_beta' type='decimal' rangemin='1e-99' rangemax='1' "
           "default='0.05' value='0.05' fracmin='1' fracmax='9'/>"
           "<parameter name='--epsilon' display='m_option_epsilon' type='decimal' rangemin='1e-99' rangemax='1' "
           "default='0.05' value='0.05' fracmin='1' fracmax='9'/>"
           "<parameter name='--u0' display='m_option_u0' type='decimal' rangemin='1e-99' rangemax='1e99' "
           "default='0.9' value='0.9' fracmin='1' fracmax='9'/>"
           "<parameter name='--u1' display='m_option_u1' type='decimal' rangemin='1e-99' rangemax='1e99' "
           "default='1.1' value='1.1' fracmin='1' fracmax='9'/>"
           "<parameter name='--histogram-bar-width' display='m_option_bucket_width' type='decimal' rangemin='0' "
           "rangemax='1e9' default='0' value='0' fracmin='1' fracmax='9'/>"
           "<parameter name='--histogram-bar-count' display='m_option_bucket_count' type='integer' rangemin='0' "
           "rangemax='2000' default='0' value='0'/>"
           "<parameter name='--resolution' display='m_option_resolution' type='integer' rangemin='256' "
           "rangemax='20000' default='4000' value='4000'/>"
           "<parameter name='--discretization' display='m_option_dt' type='decimal' rangemin='1e-10' "
           "rangemax='1e6' default='0.01' value='0.01' fracmin='1' fracmax='9'/>"
           "<parameter name='--truncation-error' display='m_option_trunc_error' type='decimal' rangemin='0' "
           "rangemax='1e6' default='0.01' value='0.01' fracmin='1' fracmax='9'/>"
           "<parameter name='--truncation-time-error' display='m_option_trunc_time_error' type='decimal' "
           "rangemin='0' rangemax='1e6' default='0.01' value='0.01' fracmin='1' fracmax='9'/></option>"
           "<option name='randomized' type='parameterset' display='m_option_randomized_param'>"
           "<parameter name='--rand-heur' type='choice' default='" +
           v.rand_heur + "' value='" + v.rand_heur +
           "' display='m_option_rand_heur'><choice name='0' display='m_option_RET'/>"
           "<choice name='1' display='m_option_RLC'/><choice name='2' display='m_option_RLC_A'/>"
           "<choice name='3' display='m_option_tokenized'/><choice name='4' display='m_option_semantic'/>"
           "</parameter><parameter name='--rdepth' display='m_option_rand_depth' type='integer' rangemin='1' "
           "rangemax='2000000000' default='262144' value='" +
           v.rdepth +
           "'/><parameter name='--rtimeout' display='m_option_rand_timeout' type='integer' rangemin='1' "
           "rangemax='2000000000' default='300' value='300'/></option></server>";
}

TEST(SessionOptions, WholeDescriptionMatchesTheReference)
{
    engine_session session;
    EXPECT_EQ(reference_description({"0", "0", "1", "1", "-1", "1", "0", "2", "0", "27", "0", "4", "0", "262144"}),
              options_info(session));

    // Every choice option away from its default; each diagnostic code shows as given.
    const std::string changed = "--exploration 1 -S 3 --state-representation 0 --backwards-order 0 "
                                "--priority-order 3 --generate-strategy -1 --extrapolation 2 -H 29 --filter 2 "
                                "--learning-method -1 --rand-heur 3 --rdepth 5 --diagnostic ";
    const struct
    {
        const char* diagnostic;
        const char* search_order;
    } diagnostics[] = {{"-1", "4"}, {"0", "2"}, {"1", "3"}, {"2", "1"}};
    for (const auto& d : diagnostics) {
        session.reset_options(changed + d.diagnostic + " --search-order " + d.search_order);
        EXPECT_EQ(reference_description(
                      {d.search_order, "1", "3", "0", d.diagnostic, "0", "3", "-1", "2", "29", "2", "-1", "3", "5"}),
                  options_info(session))
            << d.diagnostic;
    }
}

TEST(SessionOptions, DescriptionOfAFreshSession)
{
    const engine_session session;
    const std::string text = options_info(session);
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
    EXPECT_TRUE(contains(text, "<option name='--filter' type='choice' default='0' value='0' "
                               "display='m_option_learnFilter'><choice name='2' display='m_option_globalFilter'/>"
                               "<choice name='0' display='m_option_localFilter'/><choice name='1' "
                               "display='m_option_sweepFilter'/></option>"));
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
    EXPECT_TRUE(contains(text, "<option name='randomized' type='parameterset' display='m_option_randomized_param'>"
                               "<parameter name='--rand-heur' type='choice' default='0' value='0' "
                               "display='m_option_rand_heur'><choice name='0' display='m_option_RET'/>"));
    const std::string tail = "<parameter name='--rtimeout' display='m_option_rand_timeout' type='integer' "
                             "rangemin='1' rangemax='2000000000' default='300' value='300'/></option></server>";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
    EXPECT_EQ(std::string::npos, text.find_first_of("\n\r\t"));
    // Twelve choice options and three parameter sets.
    std::size_t options = 0;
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
    const std::string options = text.substr(0, text.find("</option>"));
    int listed = 0;
    for (std::size_t at = options.find("<choice name='"); at != std::string::npos;
         at = options.find("<choice name='", at + 1)) {
        const std::string code = options.substr(at + 14, options.find('\'', at + 14) - at - 14);
        EXPECT_EQ(std::to_string(listed), code);
        EXPECT_NO_THROW(session.reset_options("--search-order " + code)) << code;
        ++listed;
    }
    EXPECT_EQ(5, listed);
    EXPECT_ANY_THROW(session.reset_options("--search-order " + std::to_string(listed)));
}

TEST(SessionOptions, DescriptionShowsTheSessionsValues)
{
    engine_session session;
    session.reset_options("--search-order 1 --exploration 1 --diagnostic 2 -R 300 --histogram-bar-count 2000 "
                          "--filter 1 -a 0.25");
    const std::string text = options_info(session);
    EXPECT_TRUE(contains(text, "name='--search-order' type='choice' default='0' value='1'"));
    EXPECT_TRUE(contains(text, "name='--exploration' type='choice' default='1' value='1'"));
    EXPECT_TRUE(contains(text, "name='--diagnostic' type='choice' default='-1' value='2'"));
    EXPECT_TRUE(contains(text, "name='--filter' type='choice' default='0' value='1'"));
    EXPECT_TRUE(contains(text, "name='--resolution' display='m_option_resolution' type='integer' rangemin='256' "
                               "rangemax='20000' default='4000' value='300'/>"));
    EXPECT_TRUE(contains(text, "name='--histogram-bar-count' display='m_option_bucket_count' type='integer' "
                               "rangemin='0' rangemax='2000' default='0' value='2000'/>"));
    EXPECT_TRUE(contains(text, "name='--alpha' display='m_option_alpha' type='decimal' rangemin='1e-99' "
                               "rangemax='1' default='0.05' value='0.25'"));

    session.reset_options("--diagnostic 1");
    EXPECT_TRUE(contains(options_info(session), "name='--diagnostic' type='choice' default='-1' value='1'"));
}

}  // namespace
