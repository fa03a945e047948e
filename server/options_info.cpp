// The option description XML of "getOptionsInfo": one line listing the choice options
// and the three parameter sets a client offers in its settings dialogs, with display
// keys ("m_option_...") that the client translates. Defaults come from the default
// record, values from the session's; numbers use the stream's own format.
#include "server/engine_session.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

struct choice
{
    const char* code;
    const char* display;
};

struct choice_option
{
    const char* name;
    const char* display;
    int64_t default_value;
    int64_t value;
    std::vector<choice> choices;
};

void write_choices(std::ostream& out, const std::vector<choice>& choices)
{
    for (const choice& c : choices) {
        out << "<choice name='" << c.code << "' display='" << c.display << "'/>";
    }
}

void write_choice_option(std::ostream& out, const choice_option& option)
{
    out << "<option name='" << option.name << "' type='choice' default='" << option.default_value << "' value='"
        << option.value << "' display='" << option.display << "'>";
    write_choices(out, option.choices);
    out << "</option>";
}

// The code of the --diagnostic option that yields the given trace kind and criterion.
int64_t diagnostic_code(const Options& record)
{
    const int64_t trace = record.diagnosticTrace;
    if (trace <= 1) {
        return trace - 1;
    }
    return trace - 1 + (record.optimalityCriterion != 3 ? 1 : 0);
}

// The learning method's filter, shown as its low 32 bits read signed.
int64_t filter_code(const Options& record)
{
    return static_cast<int32_t>(static_cast<uint32_t>(record.filter));
}

void write_choice_options(std::ostream& out, const Options& defaults, const Options& current)
{
    const choice_option options[] = {
        {"--search-order", "m_option_searchOrder", defaults.searchOrder, current.searchOrder,
         {{"0", "m_option_breadthFirst"},
          {"1", "m_option_depthFirst"},
          {"2", "m_option_randomDepthFirst"},
          {"3", "m_option_optimalFirst"},
          {"4", "m_option_randomOptimalDepthFirst"}}},
        // Its default shown is the session's own value.
        {"--exploration", "m_option_exploration", current.exploration, current.exploration,
         {{"0", "m_option_exhaustive"}, {"1", "m_option_randomized"}}},
        {"--statespace-consumption", "m_option_reduction", defaults.statespaceConsumption,
         current.statespaceConsumption,
         {{"0", "m_option_none"},
          {"1", "m_option_conservative"},
          {"2", "m_option_aggressive"},
          {"3", "m_option_extreme"}}},
        {"--state-representation", "m_option_representation", defaults.stateRepresentation,
         current.stateRepresentation,
         {{"0", "m_option_DBM"},
          {"1", "m_option_compact"},
          {"2", "m_option_underApproximation"},
          {"3", "m_option_overApproximation"}}},
        {"--diagnostic", "m_option_trace", diagnostic_code(defaults), diagnostic_code(current),
         {{"-1", "m_option_none"}, {"0", "m_option_some"}, {"1", "m_option_shortest"}, {"2", "m_option_fastest"}}},
        {"--backwards-order", "m_option_zarn_backwardSearchOrder", defaults.backwardsOrder, current.backwardsOrder,
         {{"0", "m_option_breadthFirst"}, {"1", "m_option_depthFirst"}}},
        {"--priority-order", "m_option_zarn_searchPriority", defaults.priorityOrder, current.priorityOrder,
         {{"0", "m_option_automatic"},
          {"1", "m_option_zarn_mixed"},
          {"2", "m_option_zarn_forwardFirst"},
          {"3", "m_option_zarn_backwardFirst"},
          {"4", "m_option_zarn_alternate"}}},
        {"--generate-strategy", "m_option_strategy", defaults.generateStrategy, current.generateStrategy,
         {{"-1", "m_option_none"},
          {"0", "m_option_some_strategy"},
          {"1", "m_option_winning"},
          {"2", "m_option_all_winning"}}},
        {"--extrapolation", "m_option_extrapolation", defaults.extrapolation, current.extrapolation,
         {{"0", "m_option_automatic"},
          {"1", "m_option_none"},
          {"2", "m_option_difference"},
          {"3", "m_option_local"},
          {"4", "m_option_lowerUpper"}}},
        // The choices are table sizes, shown as they are rather than translated.
        {"--hashtable-size", "m_option_hashSize", defaults.hashtableSize, current.hashtableSize,
         {{"25", "4MB"}, {"27", "16MB"}, {"29", "64MB"}, {"31", "256MB"}, {"32", "512MB"}}},
        {"--filter", "m_option_learnFilter", filter_code(defaults), filter_code(current),
         {{"2", "m_option_globalFilter"}, {"0", "m_option_localFilter"}, {"1", "m_option_sweepFilter"}}},
        {"--learning-method", "m_option_learnMethod", defaults.learningMethod, current.learningMethod,
         {{"-1", "m_option_externalLearningMethod"},
          {"0", "m_option_coVarianceLearnMethod"},
          {"1", "m_option_splittingLearnMethod"},
          {"2", "m_option_regressionLearnMethod"},
          {"3", "m_option_naiveLearnMethod"},
          {"4", "m_option_QLearnMethod"},
          {"5", "m_option_graphLearnMethod"}}},
    };
    for (const choice_option& option : options) {
        write_choice_option(out, option);
    }
}

// One numeric parameter of a set: an integer, or a decimal with fraction digits 1 to 9.
template <typename T>
void write_parameter(std::ostream& out, const char* name, const char* display, const char* range_min,
                     const char* range_max, T default_value, T value)
{
    constexpr bool integer = std::is_integral_v<T>;
    out << "<parameter name='" << name << "' display='" << display << "' type='" << (integer ? "integer" : "decimal")
        << "' rangemin='" << range_min << "' rangemax='" << range_max << "' default='" << default_value
        << "' value='" << value << (integer ? "'/>" : "' fracmin='1' fracmax='9'/>");
}

// The parameter whose field is member, default and value from the two records.
template <typename T>
void write_field(std::ostream& out, const char* name, const char* display, const char* range_min,
                 const char* range_max, const Options& defaults, const Options& current, T Options::*member)
{
    write_parameter(out, name, display, range_min, range_max, defaults.*member, current.*member);
}

void write_learning_set(std::ostream& out, const Options& d, const Options& c)
{
    out << "<option name='learning' type='parameterset' display='m_option_learning'>";
    write_field(out, "--good-runs", "m_option_successful_runs", "1", "1000000", d, c, &Options::goodRuns);
    write_field(out, "--total-runs", "m_option_max_runs", "1", "1000000", d, c, &Options::totalRuns);
    write_field(out, "--runs-pr-state", "m_option_good_runs", "1", "1000000", d, c, &Options::runsPrState);
    write_field(out, "--eval-runs", "m_option_evaluate_runs", "1", "1000000", d, c, &Options::evalRuns);
    write_field(out, "--max-iterations", "m_option_max_iterations", "1", "1000000", d, c, &Options::maxIterations);
    write_field(out, "--max-imitation", "m_option_imitation_iterations", "1", "1000000", d, c,
                &Options::maxImitation);
    write_field(out, "--reset-no-better", "m_option_reset_no_better", "1", "1000000", d, c, &Options::resetNoBetter);
    write_field(out, "--max-reset-learning", "m_option_max_reset_learning", "1", "1000000", d, c,
                &Options::maxResetLearning);
    write_field(out, "--qlearning-alpha", "m_option_q_learning_rate", "1", "1000000", d, c, &Options::qlearningAlpha);
    write_field(out, "--split-upper-t", "m_option_learning_upper_t", "1", "1000000", d, c, &Options::splitUpperT);
    write_field(out, "--split-lower-t", "m_option_learning_lower_t", "0", "1", d, c, &Options::splitLowerT);
    write_field(out, "--split-ks", "m_option_learning_ks_val", "1e-99", "1", d, c, &Options::splitKs);
    write_field(out, "--split-filter-rate", "m_option_filter_rate", "1e-99", "1", d, c, &Options::splitFilterRate);
    write_field(out, "--split-filter-val", "m_option_filter_val", "1e-99", "1", d, c, &Options::splitFilterVal);
    write_field(out, "--discount", "m_option_discount", "1e-99", "1", d, c, &Options::discount);
    write_field(out, "--random-search-limit", "m_option_randlim", "0", "1", d, c, &Options::randomSearchLimit);
    write_field(out, "--deterministic-search-limit", "m_option_detlim", "0", "1", d, c,
                &Options::deterministicSearchLimit);
    write_field(out, "--indifference-scale", "m_option_indefference", "0", "1", d, c, &Options::indifferenceScale);
    write_field(out, "--indifference-smoothing", "m_option_indef_smoothing", "1", "2000000000", d, c,
                &Options::indifferenceSmoothing);
    out << "</option>";
}

void write_statistical_set(std::ostream& out, const Options& d, const Options& c)
{
    out << "<option name='statistical' type='parameterset' display='m_option_statistical'>";
    write_field(out, "--lower-delta", "m_option_delta_minus", "1e-99", "1", d, c, &Options::lowerDelta);
    write_field(out, "--upper-delta", "m_option_delta_plus", "1e-99", "1", d, c, &Options::upperDelta);
    write_field(out, "--alpha", "m_option_alpha", "1e-99", "1", d, c, &Options::alpha);
    write_field(out, "--beta", "m_option_beta", "1e-99", "1", d, c, &Options::beta);
    write_field(out, "--epsilon", "m_option_epsilon", "1e-99", "1", d, c, &Options::epsilon);
    write_field(out, "--u0", "m_option_u0", "1e-99", "1e99", d, c, &Options::u0);
    write_field(out, "--u1", "m_option_u1", "1e-99", "1e99", d, c, &Options::u1);
    write_field(out, "--histogram-bar-width", "m_option_bucket_width", "0", "1e9", d, c, &Options::histogramBarWidth);
    // Both counts are shown unsigned.
    write_parameter(out, "--histogram-bar-count", "m_option_bucket_count", "0", "2000",
                    static_cast<uint32_t>(d.histogramBarCount), static_cast<uint32_t>(c.histogramBarCount));
    write_parameter(out, "--resolution", "m_option_resolution", "256", "20000", static_cast<uint32_t>(d.resolution),
                    static_cast<uint32_t>(c.resolution));
    write_field(out, "--discretization", "m_option_dt", "1e-10", "1e6", d, c, &Options::discretization);
    write_field(out, "--truncation-error", "m_option_trunc_error", "0", "1e6", d, c, &Options::truncationError);
    write_field(out, "--truncation-time-error", "m_option_trunc_time_error", "0", "1e6", d, c,
                &Options::truncationTimeError);
    out << "</option>";
}

void write_randomized_set(std::ostream& out, const Options& d, const Options& c)
{
    out << "<option name='randomized' type='parameterset' display='m_option_randomized_param'>";
    // Its default shown is the session's own value.
    out << "<parameter name='--rand-heur' type='choice' default='" << c.randHeur << "' value='" << c.randHeur
        << "' display='m_option_rand_heur'>";
    write_choices(out, {{"0", "m_option_RET"},
                        {"1", "m_option_RLC"},
                        {"2", "m_option_RLC_A"},
                        {"3", "m_option_tokenized"},
                        {"4", "m_option_semantic"}});
    out << "</parameter>";
    write_field(out, "--rdepth", "m_option_rand_depth", "1", "2000000000", d, c, &Options::rdepth);
    write_field(out, "--rtimeout", "m_option_rand_timeout", "1", "2000000000", d, c, &Options::rtimeout);
    out << "</option>";
}

}  // namespace

std::ostream& engine_session::write_options_info(std::ostream& out) const
{
    const Options& defaults = default_options();
    out << "<?xml version='1.0' encoding='UTF-8'?><server>";
    write_choice_options(out, defaults, options);
    write_learning_set(out, defaults, options);
    write_statistical_set(out, defaults, options);
    write_randomized_set(out, defaults, options);
    out << "</server>";
    return out;
}
