// The confidence-interval plots of a histogram and their limit series: per bucket, or per
// point of the cumulative curve, the exact binomial limits of the probability that a run's
// value falls there. The runs are the trials, the values in the bucket (or before the point)
// the successes; each limit is one-sided at alpha / 2, so that together they bound the
// probability at confidence 1 - alpha.
#include "base/statistics.h"
#include "server/internal/plot_writing.h"
#include "server/plot.h"

using namespace plot_writing;

namespace {

constexpr const char* upper_title = "upper limit";
constexpr const char* lower_title = "lower limit";

double lower(const protocol::HistogramPayload& payload, double successes)
{
    return clopperPearsonLower(total_of(*payload.data), successes, payload.alpha / 2);
}

double upper(const protocol::HistogramPayload& payload, double successes)
{
    return clopperPearsonUpper(total_of(*payload.data), successes, payload.alpha / 2);
}

// The upper limit of the fullest bucket.
double upper_of_fullest(const protocol::HistogramPayload& payload)
{
    return upper(payload, static_cast<double>(payload.data->maxCount));
}

}  // namespace

// --- plots --------------------------------------------------------------------------------------

void write_cumulative_intervals(json_writer& writer, const protocol::CumulativeIntervals& plot)
{
    const FrequencyData& data = *plot.data;
    write_histogram_plot(writer, plot, "Cumulative Probability Confidence Intervals", "probability",
                         {protocol::PearsonUpperLimit{plot}, protocol::PearsonLowerLimit{plot},
                          protocol::CumulativeProbabilityData{plot}, cumulative_average_line(data)});
}

void write_probability_intervals(json_writer& writer, const protocol::ProbabilityIntervals& plot)
{
    write_histogram_plot(writer, plot, "Probability Confidence Intervals", "probability",
                         {protocol::ProbabilityDataUpperLimit{plot}, protocol::ProbabilityDataLowerLimit{plot},
                          average_line(*plot.data, upper_of_fullest(plot))});
}

void write_density_intervals(json_writer& writer, const protocol::DensityIntervals& plot)
{
    const FrequencyData& data = *plot.data;
    write_histogram_plot(writer, plot, "Probability Density Confidence Intervals", "probability density",
                         {protocol::ProbDensityUpperLimit{plot}, protocol::ProbDensityLowerLimit{plot},
                          average_line(data, upper_of_fullest(plot) / data.bucketWidth)});
}

// --- series -------------------------------------------------------------------------------------

void write_pearson_upper_limit(json_writer& writer, const protocol::PearsonUpperLimit& series)
{
    const std::vector<double> before = counts_before(*series.data);
    write_histogram_series(writer, upper_title, "k", dark_blue, *series.data,
                           [&](size_t i) { return clamped(upper(series, before[i])); });
}

void write_pearson_lower_limit(json_writer& writer, const protocol::PearsonLowerLimit& series)
{
    const std::vector<double> before = counts_before(*series.data);
    write_histogram_series(writer, lower_title, "k", dark_red, *series.data,
                           [&](size_t i) { return clamped(lower(series, before[i])); });
}

void write_probability_data_upper_limit(json_writer& writer, const protocol::ProbabilityDataUpperLimit& series)
{
    const FrequencyData& data = *series.data;
    write_histogram_series(writer, upper_title, bar_type_string(data.bucketWidth), light_blue, data,
                           [&](size_t i) { return clamped(upper(series, data.counts[i])); });
}

void write_probability_data_lower_limit(json_writer& writer, const protocol::ProbabilityDataLowerLimit& series)
{
    const FrequencyData& data = *series.data;
    write_histogram_series(writer, lower_title, bar_type_string(data.bucketWidth), blue, data,
                           [&](size_t i) { return clamped(lower(series, data.counts[i])); });
}

// The density limits are the probability limits over the bucket width, not clamped.
void write_prob_density_upper_limit(json_writer& writer, const protocol::ProbDensityUpperLimit& series)
{
    const FrequencyData& data = *series.data;
    write_histogram_series(writer, upper_title, bar_type_string(data.bucketWidth), light_blue, data,
                           [&](size_t i) { return upper(series, data.counts[i]) / data.bucketWidth; });
}

void write_prob_density_lower_limit(json_writer& writer, const protocol::ProbDensityLowerLimit& series)
{
    const FrequencyData& data = *series.data;
    write_histogram_series(writer, lower_title, bar_type_string(data.bucketWidth), light_blue, data,
                           [&](size_t i) { return lower(series, data.counts[i]) / data.bucketWidth; });
}
