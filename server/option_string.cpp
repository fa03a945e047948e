// Parsing an option string: split into words, parse against describe_options, let the
// library store the bound options, check the advertised numeric ranges, then transfer,
// clamp and check the rest in a fixed order. The first failure ends the parse; nothing
// already stored is undone.
#include "server/option_string.h"

#include "server/option_ranges.h"
#include "server/option_table.h"
#include "server/options_exception.h"

#include <boost/program_options/parsers.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>

namespace po = boost::program_options;

namespace {

// The value of a given option of type T, or nothing when it was not given.
template <typename T>
const T* given(const po::variables_map& variables, const char* name)
{
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : &found->second.as<T>();
}

// value rounded half away from zero. A value whose rounding does not fit 32 bits (also
// NaN and the infinities) fails with label rather than wrapping into an arbitrary count.
int32_t rounded_count(double value, const char* label)
{
    const double rounded = std::round(value);
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max())) {
        throw OptionsException(label, value);
    }
    return static_cast<int32_t>(rounded);
}

// Stores the code a given option selects; a value that types no code fails with the set's
// label.
template <typename Code>
void transfer_choice(const po::variables_map& variables, Options& record)
{
    using set = option_set<Code>;
    if (const auto* typed = given<typename set::typed>(variables, set::name)) {
        const option_choice<Code>* choice = typed_choice<Code>(*typed);
        if (choice == nullptr) {
            throw OptionsException(set::label, *typed);
        }
        record.*set::field = choice->value;
    }
}

// Ends the server for an option the session cannot go on with; no reply is written.
[[noreturn]] void end_with_message(const std::string& message)
{
    throw fatal_option_error(message);
}

void clamp_bound_values(Options& record)
{
    constexpr double largest = std::numeric_limits<double>::max();
    record.discretization = std::clamp(record.discretization, 0.0, largest);
    for (double* probability : {&record.lowerDelta, &record.upperDelta, &record.alpha, &record.beta, &record.epsilon}) {
        *probability = std::clamp(*probability, 0.0, 1.0);
    }
    record.randomSearchLimit = std::clamp(record.randomSearchLimit, 0.0, 1.0);
    record.deterministicSearchLimit = std::clamp(record.deterministicSearchLimit, record.randomSearchLimit, 1.0);
    if (record.qlearningAlpha == 0) {
        record.qlearningAlpha = 1;
    }
    record.splitUpperT = std::clamp(record.splitUpperT, 1.0, largest);
    for (double* fraction : {&record.splitLowerT, &record.splitKs, &record.splitFilterRate, &record.splitFilterVal,
                             &record.discount, &record.indifferenceScale}) {
        *fraction = std::clamp(*fraction, 0.0, 1.0);
    }
}

void transfer_state_representation(const po::variables_map& variables, Options& record)
{
    using set = option_set<StateRepresentation>;
    if (const auto* typed = given<set::typed>(variables, set::name)) {
        // An unknown representation is ignored rather than refused.
        if (const option_choice<StateRepresentation>* choice = typed_choice<StateRepresentation>(*typed)) {
            record.stateRepresentation = choice->value;
        }
    } else if (variables.count("disable-memory-reduction") != 0) {
        record.stateRepresentation = StateRepresentation::DBM;
    } else if (variables.count("bit-state-hashing") != 0) {
        record.stateRepresentation = StateRepresentation::BIT_STATE_HASHING;
    } else if (variables.count("convex-hull") != 0) {
        record.stateRepresentation = StateRepresentation::CONVEX_HULL;
    }
}

void transfer_search_order(const po::variables_map& variables, Options& record)
{
    if (variables.count("-b") != 0) {
        record.searchOrder = SearchOrder::BREADTH_FIRST;
    } else if (variables.count("-d") != 0) {
        record.searchOrder = SearchOrder::DEPTH_FIRST;
    } else {
        transfer_choice<SearchOrder>(variables, record);
    }
}

// One code sets the trace kind and, for an optimal trace, the criterion.
void transfer_diagnostic(const po::variables_map& variables, Options& record)
{
    using set = option_set<DiagnosticTrace>;
    const auto* typed = given<set::typed>(variables, set::name);
    if (typed == nullptr) {
        return;
    }
    const diagnostic_choice* choice = typed_diagnostic(*typed);
    if (choice == nullptr) {
        throw OptionsException(set::label, *typed);
    }
    record.diagnosticTrace = choice->trace;
    if (choice->criterion.has_value()) {
        record.optimalityCriterion = *choice->criterion;
    }
}

void transfer_trace_output(const po::variables_map& variables, Options& record)
{
    if (variables.count("save-trace") != 0) {
        record.saveTraceRequested = true;
    }
    if (const std::string* prefix = given<std::string>(variables, "prefix")) {
        record.prefix = *prefix;
        record.tracesToFiles = true;
        record.symbolicTraces = true;
    }
}

void transfer_symbolic_traces(const po::variables_map& variables, Options& record)
{
    if (variables.count("post-symbolic") != 0) {
        record.symbolicTraces = true;
        record.preSymbolicTraces = false;
    }
    if (variables.count("pre-symbolic") != 0) {
        record.symbolicTraces = true;
        record.preSymbolicTraces = true;
    }
}

void transfer_simulation_format(const po::variables_map& variables, Options& record)
{
    using set = option_set<SimulationFormat>;
    const auto* typed = given<set::typed>(variables, set::name);
    if (typed == nullptr) {
        return;
    }
    const option_choice<SimulationFormat>* choice = typed_choice<SimulationFormat>(*typed);
    if (choice == nullptr) {
        end_with_message("Could not recognize the output format: " + *typed);
    }
    record.simulationFormat = choice->value;
}

// The library fills its message templates by replacing each placeholder until none is left:
// a user's value that holds a placeholder ("%value%") would be replaced for ever. The
// substitutions are escaped so that no '%' of theirs remains during the formatting, then
// restored in the finished text.
class escaped_substitutions : public po::error_with_option_name
{
public:
    static std::string text(po::error_with_option_name& error)
    {
        // Read through a pointer to the base's member: a derived class may name it so.
        const std::map<std::string, std::string> values = error.*(&escaped_substitutions::m_substitutions);
        for (const auto& [name, value] : values) {
            error.set_substitute(name, escaped(value));
        }
        return restored(error.what());
    }

private:
    static constexpr char mark = '\x01';

    static std::string escaped(const std::string& value)
    {
        std::string out;
        for (const char c : value) {
            if (c == '%' || c == mark) {
                out += mark;
                out += c == '%' ? 'p' : 'm';
            } else {
                out += c;
            }
        }
        return out;
    }

    static std::string restored(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == mark && i + 1 < text.size()) {
                out += text[++i] == 'p' ? '%' : mark;
            } else {
                out += text[i];
            }
        }
        return out;
    }
};

}  // namespace

std::string option_error_text(po::error_with_option_name& error)
{
    return escaped_substitutions::text(error);
}

void options_from_variables(const po::variables_map& variables, Options& record)
{
    // Values a client would not offer are refused rather than taken or clamped.
    check_numeric_ranges(variables);
    clamp_bound_values(record);
    if (const int32_t* index = given<int32_t>(variables, "query-index")) {
        if (*index < 0) {
            throw OptionsException("query-index", *index);
        }
        record.queryIndex = *index;
    }
    if (record.hashtableSize < 5 || record.hashtableSize > 32) {
        throw OptionsException("hash table size", record.hashtableSize);
    }
    transfer_choice<StatespaceConsumption>(variables, record);
    transfer_trace_output(variables, record);
    transfer_diagnostic(variables, record);
    if (const double* resolution = given<double>(variables, "resolution")) {
        record.resolution = rounded_count(*resolution, "--resolution");
    }
    if (const double* count = given<double>(variables, "histogram-bar-count")) {
        record.histogramBarCount = rounded_count(*count, "--histogram-bar-count");
    }
    transfer_state_representation(variables, record);
    transfer_choice<ExplorationMode>(variables, record);
    transfer_choice<RandomHeuristic>(variables, record);
    transfer_choice<DiscreteCompression>(variables, record);
    transfer_choice<Extrapolation>(variables, record);
    if (record.reuseStatespace && record.stateRepresentation == StateRepresentation::BIT_STATE_HASHING) {
        throw OptionsException("Cannot optimize time consumption when bit-state hashing is used.");
    }
    transfer_search_order(variables, record);
    if (const std::string* log = given<std::string>(variables, "probability-log")) {
        record.probabilityLog = *log;
    }
    transfer_choice<LearningMethod>(variables, record);
    transfer_symbolic_traces(variables, record);
    transfer_choice<BackwardsOrder>(variables, record);
    transfer_choice<StrategyGeneration>(variables, record);
    transfer_choice<PriorityOrder>(variables, record);
    transfer_choice<LearningFilter>(variables, record);
    transfer_simulation_format(variables, record);
    transfer_choice<StrategyStore>(variables, record);
    if (const std::string* document = given<std::string>(variables, "save-document"); document && document->empty()) {
        end_with_message("--save-document used with invalid argument.");
    }
    if (record.optimalityCriterion != OptimalityCriterion::NONE && record.reuseStatespace) {
        std::cerr << "Cannot reuse state space when trace length optimisation is used.\n";
    }
    // Written so that NaN, which lies in no range, fails too.
    if (!(record.testAlpha >= 0 && record.testAlpha <= 0.5)) {
        throw OptionsException("--test-alpha", record.testAlpha);
    }
}

namespace {

// The parser reads "-5" as an unsigned count by wrapping it round (18446744073709551611): a
// negative count is refused here, with the value as the client wrote it.
void refuse_negative_counts(const po::parsed_options& parsed, const po::variables_map& variables)
{
    for (const po::option& given : parsed.options) {
        if (given.unregistered || given.value.size() != 1) continue;
        const auto found = variables.find(given.string_key);
        if (found == variables.end() || found->second.empty()) continue;
        const boost::any& value = found->second.value();
        const bool count = boost::any_cast<uint64_t>(&value) != nullptr || boost::any_cast<uint32_t>(&value) != nullptr;
        if (count && std::strtod(given.value.front().c_str(), nullptr) < 0) {
            throw OptionsException("Invalid value " + given.value.front() + " used for --" + given.string_key);
        }
    }
}

}  // namespace

void parse_option_string(Options& record, const std::string& text)
{
    const std::vector<std::string> words = po::split_unix(text);
    const po::options_description descriptions = describe_options(record);
    po::variables_map variables;
    try {
        const po::parsed_options parsed =
            po::command_line_parser(words).options(descriptions).allow_unregistered().run();
        po::store(parsed, variables);
        po::notify(variables);
        refuse_negative_counts(parsed, variables);
    } catch (po::error_with_option_name& e) {
        throw po::error(option_error_text(e));
    }
    options_from_variables(variables, record);
}
