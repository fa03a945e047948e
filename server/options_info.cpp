// The option description XML of "getOptionsInfo": one line listing the choice options
// and the three parameter sets a client offers in its settings dialogs, with display
// keys ("m_option_...") that the client translates. Defaults come from the default
// record, values from the session's; numbers use the stream's own format.
#include "server/engine_session.h"
#include "server/option_ranges.h"
#include "server/option_table.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

// The choices of one option in the order "getOptionsInfo" lists them.
void write_choices(std::ostream& out, std::vector<choice_text> choices)
{
    std::erase_if(choices, [](const choice_text& c) { return c.shown_at == NOT_SHOWN; });
    std::ranges::sort(choices, {}, &choice_text::shown_at);
    for (const choice_text& c : choices) {
        out << "<choice name='" << c.code << "' display='" << c.display << "'/>";
    }
}

void write_choice_head(std::ostream& out, const char* element, const std::string& name,
                       const std::string& default_value, const std::string& value, const char* display)
{
    out << "<" << element << " name='" << name << "' type='choice' default='" << default_value << "' value='" << value
        << "' display='" << display << "'>";
}

// The head of a choice option or parameter: its name as an option string writes it, the
// default and value as given.
template <typename Code>
void write_choice_head(std::ostream& out, const char* element, const std::string& default_value,
                       const std::string& value)
{
    using set = option_set<Code>;
    write_choice_head(out, element, std::string("--") + set::name, default_value, value, set::display);
}

// A choice option with its codes.
template <typename Code>
void write_choice_option(std::ostream& out, const std::string& default_value, const std::string& value)
{
    write_choice_head<Code>(out, "option", default_value, value);
    write_choices(out, choice_texts<Code>());
    out << "</option>";
}

template <typename Code>
std::string shown_code(const Options& record)
{
    return std::to_string(option_code(record.*option_set<Code>::field));
}

// A choice option with its default from the default record and its value from the session's.
template <typename Code>
void write_choice_option(std::ostream& out, const Options& defaults, const Options& current)
{
    write_choice_option<Code>(out, shown_code<Code>(defaults), shown_code<Code>(current));
}

// The sizes of the bit-state hash table a client offers, shown as they are rather than
// translated.
void write_hashtable_size(std::ostream& out, const Options& defaults, const Options& current)
{
    write_choice_head(out, "option", "--hashtable-size", std::to_string(defaults.hashtableSize),
                      std::to_string(current.hashtableSize), "m_option_hashSize");
    write_choices(out, {{"25", 0, "4MB", nullptr},
                        {"27", 1, "16MB", nullptr},
                        {"29", 2, "64MB", nullptr},
                        {"31", 3, "256MB", nullptr},
                        {"32", 4, "512MB", nullptr}});
    out << "</option>";
}

void write_choice_options(std::ostream& out, const Options& defaults, const Options& current)
{
    write_choice_option<SearchOrder>(out, defaults, current);
    // Its default shown is the session's own value.
    write_choice_option<ExplorationMode>(out, current, current);
    write_choice_option<StatespaceConsumption>(out, defaults, current);
    write_choice_option<StateRepresentation>(out, defaults, current);
    write_choice_option<DiagnosticTrace>(out, shown_diagnostic(defaults).text.code,
                                         shown_diagnostic(current).text.code);
    write_choice_option<BackwardsOrder>(out, defaults, current);
    write_choice_option<PriorityOrder>(out, defaults, current);
    write_choice_option<StrategyGeneration>(out, defaults, current);
    write_choice_option<Extrapolation>(out, defaults, current);
    write_hashtable_size(out, defaults, current);
    write_choice_option<LearningFilter>(out, defaults, current);
    write_choice_option<LearningMethod>(out, defaults, current);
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
    const std::string heuristic = shown_code<RandomHeuristic>(c);
    write_choice_head<RandomHeuristic>(out, "parameter", heuristic, heuristic);
    write_choices(out, choice_texts<RandomHeuristic>());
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
