// The advertised numeric options and the range check of option strings against them.
#include "server/option_ranges.h"

#include "server/options_exception.h"

#include <boost/any.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Holds the numeric options of each parameter set and refuses parsed values outside a row's range.
// check_numeric_ranges looks each row up in the parsed variables and hands a found value to
// check_if, which passes it to check_value once its stored type matches. The outcome is an
// OptionsException or nothing; no value is changed here. options_from_variables runs this before
// clamping, so --discount 2 is refused instead of becoming 1.
const std::vector<numeric_option> learning_options = {
    {"--good-runs", "m_option_successful_runs", "1", "1000000", &Options::goodRuns},
    {"--total-runs", "m_option_max_runs", "1", "1000000", &Options::totalRuns},
    {"--runs-pr-state", "m_option_good_runs", "1", "1000000", &Options::runsPrState},
    {"--eval-runs", "m_option_evaluate_runs", "1", "1000000", &Options::evalRuns},
    {"--max-iterations", "m_option_max_iterations", "1", "1000000", &Options::maxIterations},
    {"--max-imitation", "m_option_imitation_iterations", "1", "1000000", &Options::maxImitation},
    {"--reset-no-better", "m_option_reset_no_better", "1", "1000000", &Options::resetNoBetter},
    {"--max-reset-learning", "m_option_max_reset_learning", "1", "1000000", &Options::maxResetLearning},
    {"--qlearning-alpha", "m_option_q_learning_rate", "1", "1000000", &Options::qlearningAlpha},
    {"--split-upper-t", "m_option_learning_upper_t", "1", "1000000", &Options::splitUpperT},
    {"--split-lower-t", "m_option_learning_lower_t", "0", "1", &Options::splitLowerT},
    {"--split-ks", "m_option_learning_ks_val", "1e-99", "1", &Options::splitKs},
    {"--split-filter-rate", "m_option_filter_rate", "1e-99", "1", &Options::splitFilterRate},
    {"--split-filter-val", "m_option_filter_val", "1e-99", "1", &Options::splitFilterVal},
    {"--discount", "m_option_discount", "1e-99", "1", &Options::discount},
    {"--random-search-limit", "m_option_randlim", "0", "1", &Options::randomSearchLimit},
    {"--deterministic-search-limit", "m_option_detlim", "0", "1", &Options::deterministicSearchLimit},
    {"--indifference-scale", "m_option_indefference", "0", "1", &Options::indifferenceScale},
    {"--indifference-smoothing", "m_option_indef_smoothing", "1", "2000000000", &Options::indifferenceSmoothing},
};

// Trailing flags fill shown_unsigned first and below_max second, so --alpha must spell out false
// to reach below_max. A minimum of 1e-99 shuts out zero although the bound itself is included.
const std::vector<numeric_option> statistical_options = {
    {"--lower-delta", "m_option_delta_minus", "1e-99", "1", &Options::lowerDelta},
    {"--upper-delta", "m_option_delta_plus", "1e-99", "1", &Options::upperDelta},
    {"--alpha", "m_option_alpha", "1e-99", "1", &Options::alpha, false, true},
    {"--beta", "m_option_beta", "1e-99", "1", &Options::beta},
    {"--epsilon", "m_option_epsilon", "1e-99", "1", &Options::epsilon},
    {"--u0", "m_option_u0", "1e-99", "1e99", &Options::u0},
    {"--u1", "m_option_u1", "1e-99", "1e99", &Options::u1},
    {"--histogram-bar-width", "m_option_bucket_width", "0", "1e9", &Options::histogramBarWidth},
    {"--histogram-bar-count", "m_option_bucket_count", "0", "2000", &Options::histogramBarCount, true},
    {"--resolution", "m_option_resolution", "256", "20000", &Options::resolution, true},
    {"--discretization", "m_option_dt", "1e-10", "1e6", &Options::discretization},
    {"--truncation-error", "m_option_trunc_error", "0", "1e6", &Options::truncationError},
    {"--truncation-time-error", "m_option_trunc_time_error", "0", "1e6", &Options::truncationTimeError},
};

const std::vector<numeric_option> randomized_options = {
    {"--rdepth", "m_option_rand_depth", "1", "2000000000", &Options::rdepth},
    {"--rtimeout", "m_option_rand_timeout", "1", "2000000000", &Options::rtimeout},
};

// Decided by the record field, not by the parsed type: an option read as a double still counts as
// an integer when its field is one, and check_value then rounds it.
bool integer_option(const numeric_option& option)
{
    return !std::holds_alternative<double Options::*>(option.field);
}

bool within(const numeric_option& option, double value)
{
    // The bounds are kept as advertised text and become numbers only here. None has a decimal
    // point, so strtod reads them alike under any locale; keep new rows that way. For --alpha 1
    // the test is 1 < 1 and fails, while --beta 1 passes.
    const double low = std::strtod(option.range_min, nullptr);
    const double high = std::strtod(option.range_max, nullptr);
    // Written so that NaN, which lies in no range, fails.
    return value >= low && (option.below_max ? value < high : value <= high);
}

// Refuses value, of the type the option was parsed as, when it lies outside the range.
template <typename T>
void check_value(const numeric_option& option, T value)
{
    double judged = static_cast<double>(value);
    if constexpr (std::is_floating_point_v<T>) {
        if (integer_option(option)) {
            // Rounds half away from zero, as rounded_count does when storing, so the number judged
            // is the number kept: --resolution 255.5 becomes 256 and passes, 255.4 becomes 255 and
            // fails.
            judged = std::round(value);
        }
    }
    if (within(option, judged)) {
        return;
    }
    // For --histogram-bar-count, 2001.0 is reported as the integer 2001, while 2000.6, also judged
    // as 2001, keeps its decimals. The limit keeps the cast to int32_t defined, so 3e9 is reported
    // as a double.
    if constexpr (std::is_floating_point_v<T>) {
        // A whole count is shown as one.
        if (integer_option(option) && value == judged && std::abs(value) <= std::numeric_limits<int32_t>::max()) {
            throw OptionsException(option.name, static_cast<int32_t>(value));
        }
    }
    throw OptionsException(option.name, value);
}

// True means value held exactly a T and lay in range; false means it held another type and nothing
// was judged. The pointer form of any_cast gives null on a mismatch instead of throwing, so the
// caller can try one type after another.
template <typename T>
bool check_if(const numeric_option& option, const boost::any& value)
{
    const T* typed = boost::any_cast<T>(&value);
    if (typed != nullptr) {
        check_value(option, *typed);
    }
    return typed != nullptr;
}

}  // namespace

const std::vector<numeric_option>& numeric_options(parameter_set set)
{
    switch (set) {
    case parameter_set::learning: return learning_options;
    case parameter_set::statistical: return statistical_options;
    case parameter_set::randomized: break;
    }
    return randomized_options;
}

void check_numeric_ranges(const boost::program_options::variables_map& variables)
{
    // Table order, not the order in the option string, decides which failure is reported: --alpha
    // 1 --good-runs 0 fails on --good-runs.
    for (const parameter_set set : {parameter_set::learning, parameter_set::statistical, parameter_set::randomized}) {
        for (const numeric_option& option : numeric_options(set)) {
            const auto found = variables.find(option.name + 2);  // the map names options without "--"
            if (found == variables.end() || found->second.empty()) {
                continue;
            }
            const boost::any& value = found->second.value();
            if (check_if<double>(option, value) || check_if<uint64_t>(option, value) ||
                check_if<uint32_t>(option, value)) {
                continue;
            }
            check_if<int32_t>(option, value);
        }
    }
}
