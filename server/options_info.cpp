// The option description XML of "getOptionsInfo": one line listing the choice options
// and the three parameter sets a client offers in its settings dialogs, with display
// keys ("m_option_...") that the client translates. Defaults come from the default
// record, values from the session's; numbers use the stream's own format.
#include "server/engine_session.h"
#include "server/option_ranges.h"

#include <cstdint>
#include <type_traits>
#include <variant>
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
    const int64_t trace = option_code(record.diagnosticTrace);
    if (trace <= 1) {
        return trace - 1;
    }
    return trace - 1 + (record.optimalityCriterion != OptimalityCriterion::SHORTEST ? 1 : 0);
}

// The learning method's filter, shown as its low 32 bits read signed.
int64_t filter_code(const Options& record)
{
    return static_cast<int32_t>(static_cast<uint32_t>(record.filter));
}

void write_choice_options(std::ostream& out, const Options& defaults, const Options& current)
{
    const choice_option options[] = {
        {"--search-order",
         "m_option_searchOrder",
         option_code(defaults.searchOrder),
         option_code(current.searchOrder),
         {{"0", "m_option_breadthFirst"},
          {"1", "m_option_depthFirst"},
          {"2", "m_option_randomDepthFirst"},
          {"3", "m_option_optimalFirst"},
          {"4", "m_option_randomOptimalDepthFirst"}}},
        // Its default shown is the session's own value.
        {"--exploration",
         "m_option_exploration",
         option_code(current.exploration),
         option_code(current.exploration),
         {{"0", "m_option_exhaustive"}, {"1", "m_option_randomized"}}},
        {"--statespace-consumption",
         "m_option_reduction",
         option_code(defaults.statespaceConsumption),
         option_code(current.statespaceConsumption),
         {{"0", "m_option_none"},
          {"1", "m_option_conservative"},
          {"2", "m_option_aggressive"},
          {"3", "m_option_extreme"}}},
        {"--state-representation",
         "m_option_representation",
         option_code(defaults.stateRepresentation),
         option_code(current.stateRepresentation),
         {{"0", "m_option_DBM"},
          {"1", "m_option_compact"},
          {"2", "m_option_underApproximation"},
          {"3", "m_option_overApproximation"}}},
        {"--diagnostic",
         "m_option_trace",
         diagnostic_code(defaults),
         diagnostic_code(current),
         {{"-1", "m_option_none"}, {"0", "m_option_some"}, {"1", "m_option_shortest"}, {"2", "m_option_fastest"}}},
        {"--backwards-order",
         "m_option_zarn_backwardSearchOrder",
         option_code(defaults.backwardsOrder),
         option_code(current.backwardsOrder),
         {{"0", "m_option_breadthFirst"}, {"1", "m_option_depthFirst"}}},
        {"--priority-order",
         "m_option_zarn_searchPriority",
         option_code(defaults.priorityOrder),
         option_code(current.priorityOrder),
         {{"0", "m_option_automatic"},
          {"1", "m_option_zarn_mixed"},
          {"2", "m_option_zarn_forwardFirst"},
          {"3", "m_option_zarn_backwardFirst"},
          {"4", "m_option_zarn_alternate"}}},
        {"--generate-strategy",
         "m_option_strategy",
         option_code(defaults.generateStrategy),
         option_code(current.generateStrategy),
         {{"-1", "m_option_none"},
          {"0", "m_option_some_strategy"},
          {"1", "m_option_winning"},
          {"2", "m_option_all_winning"}}},
        {"--extrapolation",
         "m_option_extrapolation",
         option_code(defaults.extrapolation),
         option_code(current.extrapolation),
         {{"0", "m_option_automatic"},
          {"1", "m_option_none"},
          {"2", "m_option_difference"},
          {"3", "m_option_local"},
          {"4", "m_option_lowerUpper"}}},
        // The choices are table sizes, shown as they are rather than translated.
        {"--hashtable-size",
         "m_option_hashSize",
         defaults.hashtableSize,
         current.hashtableSize,
         {{"25", "4MB"}, {"27", "16MB"}, {"29", "64MB"}, {"31", "256MB"}, {"32", "512MB"}}},
        {"--filter",
         "m_option_learnFilter",
         filter_code(defaults),
         filter_code(current),
         {{"2", "m_option_globalFilter"}, {"0", "m_option_localFilter"}, {"1", "m_option_sweepFilter"}}},
        {"--learning-method",
         "m_option_learnMethod",
         option_code(defaults.learningMethod),
         option_code(current.learningMethod),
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
        << "' rangemin='" << range_min << "' rangemax='" << range_max << "' default='" << default_value << "' value='"
        << value << (integer ? "'/>" : "' fracmin='1' fracmax='9'/>");
}

// A numeric parameter of the advertised table, default and value from the two records.
void write_numeric(std::ostream& out, const numeric_option& option, const Options& defaults, const Options& current)
{
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(defaults.*member)>;
            if constexpr (std::is_integral_v<T>) {
                if (option.shown_unsigned) {
                    write_parameter(out, option.name, option.display, option.range_min, option.range_max,
                                    static_cast<uint32_t>(defaults.*member), static_cast<uint32_t>(current.*member));
                    return;
                }
            }
            write_parameter(out, option.name, option.display, option.range_min, option.range_max, defaults.*member,
                            current.*member);
        },
        option.field);
}

void write_numeric_set(std::ostream& out, parameter_set set, const Options& d, const Options& c)
{
    for (const numeric_option& option : numeric_options(set)) {
        write_numeric(out, option, d, c);
    }
}

void write_learning_set(std::ostream& out, const Options& d, const Options& c)
{
    out << "<option name='learning' type='parameterset' display='m_option_learning'>";
    write_numeric_set(out, parameter_set::learning, d, c);
    out << "</option>";
}

void write_statistical_set(std::ostream& out, const Options& d, const Options& c)
{
    out << "<option name='statistical' type='parameterset' display='m_option_statistical'>";
    write_numeric_set(out, parameter_set::statistical, d, c);
    out << "</option>";
}

void write_randomized_set(std::ostream& out, const Options& d, const Options& c)
{
    out << "<option name='randomized' type='parameterset' display='m_option_randomized_param'>";
    // Its default shown is the session's own value.
    out << "<parameter name='--rand-heur' type='choice' default='" << option_code(c.randHeur) << "' value='"
        << option_code(c.randHeur) << "' display='m_option_rand_heur'>";
    write_choices(out, {{"0", "m_option_RET"},
                        {"1", "m_option_RLC"},
                        {"2", "m_option_RLC_A"},
                        {"3", "m_option_tokenized"},
                        {"4", "m_option_semantic"}});
    out << "</parameter>";
    write_numeric_set(out, parameter_set::randomized, d, c);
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
