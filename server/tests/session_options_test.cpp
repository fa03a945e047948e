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
