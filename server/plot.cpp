// The writers of the histogram, simulation and comparison plots and of their series, and the
// visitors' alternatives of both unions. A plot's series are made when it is written, from
// the payload the plot holds; the interval plots are in confidence_series.cpp.
#include "server/plot.h"

#include "server/internal/plot_writing.h"

#include <cstdio>

namespace plot_writing {

// Shared by the histogram plots and the comparison plot; the simulation plot writes its own fields
// because its curves are plain series, not members of the Series union. The five fields go out in
// the order of the calls.
void write_plot_fields(json_writer& writer, std::string_view title, std::string_view xlabel, std::string_view ylabel,
                       const std::vector<protocol::Series>& data, std::string_view comments)
{
    writer.write_field("title", title);
    writer.write_field("xlabel", xlabel);
    writer.write_field("ylabel", ylabel);
    writer.write_key("data");
    const SeriesVisitor visitor(writer);
    // The visitor writes only the fields of a series, picking the writer by the kind the union
    // holds; the array writer supplies what surrounds them.
    write_object_array(writer, data, [&visitor](const protocol::Series& series) { visitor.write(series); });
    writer.write_field("comments", comments);
}

// Takes the common base of the histogram plots, so one function serves them all. The comments text
// is computed from the alpha and epsilon stored in the plot, so a later change of the session's
// settings does not alter it.
void write_histogram_plot(json_writer& writer, const protocol::HistogramPayload& plot, std::string_view title,
                          std::string_view ylabel, const std::vector<protocol::Series>& data)
{
    write_plot_fields(writer, title, plot.data->label, ylabel, data, plot.data->describe(plot.alpha, plot.epsilon));
}

// The line rises from the x axis to y1. Each caller passes a y1 in the unit of its own plot
// (count, probability or density), so that the line matches the height of the bars.
protocol::AverageLine average_line(const FrequencyData& data, double y1)
{
    return {data.mean, 0.0, y1};
}

protocol::AverageLine cumulative_average_line(const FrequencyData& data)
{
    // The cast keeps the division in floating point. With a total of 200 and 20 remaining the line
    // ends at 0.9.
    return average_line(data, 1.0 - static_cast<double>(data.remaining) / total_of(data));
}

// A running sum that excludes the bucket itself: counts 2, 3, 5 give 0, 2, 5. Without buckets the
// result is empty and the loop does not run.
std::vector<double> counts_before(const FrequencyData& data)
{
    std::vector<double> sums(data.counts.size(), 0.0);
    for (size_t i = 1; i < sums.size(); ++i) {
        sums[i] = sums[i - 1] + data.counts[i - 1];
    }
    return sums;
}

// A NaN fails both comparisons and is returned unchanged.
double clamped(double probability)
{
    return probability < 0.0 ? 0.0 : probability > 1.0 ? 1.0 : probability;
}

}  // namespace plot_writing

using namespace plot_writing;

namespace {

constexpr const char* partition_comments = "Value 0.0 means less-than is true.\n"
                                           "Value 0.5 means probabilities are indistinguishable.\n"
                                           "Value 1.0 means greater-than is true.\n";

}  // namespace

std::string bar_type_string(double width)
{
    // "%f" of the largest double takes 316 characters.
    char text[400];
    // Six decimals are written whatever the width: 0.5 gives "b(0.500000)".
    std::snprintf(text, sizeof text, "%f", width);
    return std::string("b(") + text + ")";
}

void write_plot(const protocol::Plot& plot, json_writer& writer)
{
    PlotVisitor(writer).write(plot);
}

// --- plots --------------------------------------------------------------------------------------

void write_frequency_distribution(json_writer& writer, const protocol::FrequencyDistribution& plot)
{
    const FrequencyData& data = *plot.data;
    // Building the series from the plot copies only its payload base, that is a shared pointer and
    // two doubles, so the histogram is not duplicated. The bars come before the average line in
    // "data".
    write_histogram_plot(
        writer, plot, "Frequency Histogram", "count",
        {protocol::FrequencyDistributionData{plot}, average_line(data, static_cast<double>(data.maxCount))});
}

void write_cumulative_distribution(json_writer& writer, const protocol::CumulativeDistribution& plot)
{
    const FrequencyData& data = *plot.data;
    write_histogram_plot(writer, plot, "Cumulative Probability Distribution", "probability",
                         {protocol::CumulativeProbabilityData{plot}, cumulative_average_line(data)});
}

void write_probability_distribution(json_writer& writer, const protocol::ProbabilityDistribution& plot)
{
    const FrequencyData& data = *plot.data;
    // The line ends at the height of the tallest bar: a largest count of 30 in a total of 120
    // gives 0.25.
    write_histogram_plot(
        writer, plot, "Probability Distribution", "probability",
        {protocol::ProbabilityData{plot}, average_line(data, static_cast<double>(data.maxCount) / total_of(data))});
}

void write_density_distribution(json_writer& writer, const protocol::DensityDistribution& plot)
{
    const FrequencyData& data = *plot.data;
    // Dividing by the bucket width as well keeps the line on the scale of the density bars: 30 of
    // 120 in buckets 0.5 wide gives 0.5, the same as 30 / (120 * 0.5) in the series.
    write_histogram_plot(writer, plot, "Probability Density Distribution", "probability density",
                         {protocol::ProbDensity{plot},
                          average_line(data, static_cast<double>(data.maxCount) / total_of(data) / data.bucketWidth)});
}

void write_simulation_plot(json_writer& writer, const protocol::SimulationPlot& plot)
{
    const SimulationJob& simulation = *plot.simulation;
    // The order of the tests matters, since front() needs a non-empty vector. Returning before the
    // first field leaves the caller's object empty.
    if (simulation.series.empty() || simulation.series.front().runs.empty()) {
        return;
    }
    // The number is the runs per expression, not the curves: three expressions with ten runs each
    // are titled "Simulations (10)" but hold thirty curves.
    writer.write_field("title", "Simulations (" + std::to_string(simulation.series.front().runs.size()) + ")");
    writer.write_field("xlabel", plot.xlabel);
    writer.write_field("ylabel", "value");
    writer.write_key("data");
    // Writes the whole array, brackets included, straight to the stream, so it must directly
    // follow the key.
    write_simulation_series(writer, simulation);
    writer.write_field("comments", "");
}

void write_partition_plot(json_writer& writer, const protocol::PartitionPlot& plot)
{
    write_plot_fields(writer, "Probability Comparison", plot.comparison->label, "comparison",
                      {protocol::PartitionData{plot.comparison, plot.scale}}, partition_comments);
}

void write_simulation_series(json_writer& writer, const SimulationJob& simulation)
{
    const uint64_t expressions = simulation.series.size();
    // Every expression holds as many runs as the first.
    const uint64_t runs = expressions == 0 ? 0 : simulation.series.front().runs.size();
    std::ostream& out = writer.stream();
    out.put('[');
    for (uint64_t i = 0; i < expressions; ++i) {
        const ObservedSeries& observed = simulation.series[i];
        // The second bound protects the index below if an expression has fewer runs than the
        // first; runs beyond the first expression's number are not written.
        for (uint64_t j = 0; j < runs && j < observed.runs.size(); ++j) {
            // The brackets and commas are written by hand. Whenever anything is written, run 0 of
            // expression 0 comes first, so it alone goes without a comma.
            if (i > 0 || j > 0) {
                out.put(',');
            }
            // The run index comes before the expression index; both are plain integers, so
            // swapping them would compile and give wrong colours.
            plain_series series = series_color_string(observed.name, runs, expressions, j, i);
            // Borrowed from the simulation, not copied; the series is written before this
            // iteration ends.
            series.points = &observed.runs[j].points;
            writer.write_series(series);
        }
    }
    out.put(']');
}

// --- series ---------------------------------------------------------------------------------------

void write_frequency_distribution_data(json_writer& writer, const protocol::FrequencyDistributionData& series)
{
    const FrequencyData& data = *series.data;
    write_histogram_series(writer, "count", bar_type_string(data.bucketWidth), blue, data,
                           [&data](size_t i) { return data.counts[i]; });
}

void write_probability_data(json_writer& writer, const protocol::ProbabilityData& series)
{
    const FrequencyData& data = *series.data;
    write_histogram_series(writer, "probability", bar_type_string(data.bucketWidth), blue, data,
                           [&data](size_t i) { return clamped(data.counts[i] / total_of(data)); });
}

void write_prob_density(json_writer& writer, const protocol::ProbDensity& series)
{
    const FrequencyData& data = *series.data;
    write_histogram_series(writer, "density", bar_type_string(data.bucketWidth), blue, data, [&data](size_t i) {
        // Has no upper limit, unlike a probability: 8 of 10 in a bucket 0.1 wide gives 8. The test
        // below also turns a NaN into 0.
        const double density = data.counts[i] / (total_of(data) * data.bucketWidth);
        return density > 0.0 ? density : 0.0;
    });
}

void write_cumulative_probability_data(json_writer& writer, const protocol::CumulativeProbabilityData& series)
{
    const FrequencyData& data = *series.data;
    // Summed once up front, so each point needs only a lookup. Counts 2, 3, 5 with a total of 10
    // give 0, 0.2 and 0.5.
    const std::vector<double> before = counts_before(data);
    write_histogram_series(writer, "cumulative", "l", black, data,
                           [&](size_t i) { return before[i] / total_of(data); });
}

void write_average_line(json_writer& writer, const protocol::AverageLine& series)
{
    // Two points: index 0 is the foot of the line, index 1 its top.
    write_series_fields(writer, "average", "pl", green, 2, [&series](size_t i) {
        return std::pair<double, double>(series.x, i == 0 ? series.y0 : series.y1);
    });
}

void write_partition_data(json_writer& writer, const protocol::PartitionData& series)
{
    const StatisticalData& comparison = *series.comparison;
    write_series_fields(writer, "Probability comparison", "b", grey, comparison.values.size(), [&](size_t k) {
        // Each x is computed from its index rather than by adding steps, so rounding errors do not
        // build up: start 10 and step 5 put point 2 at 20.
        return std::pair<double, double>(static_cast<double>(k) * comparison.step + comparison.start,
                                         series.scale * comparison.values[k]);
    });
}

// --- the unions' alternatives -------------------------------------------------------------------

namespace protocol {

// clang-format off
void write_alternative(json_writer& w, const FrequencyDistribution& p) { write_frequency_distribution(w, p); }
void write_alternative(json_writer& w, const CumulativeDistribution& p) { write_cumulative_distribution(w, p); }
void write_alternative(json_writer& w, const CumulativeIntervals& p) { write_cumulative_intervals(w, p); }
void write_alternative(json_writer& w, const ProbabilityDistribution& p) { write_probability_distribution(w, p); }
void write_alternative(json_writer& w, const ProbabilityIntervals& p) { write_probability_intervals(w, p); }
void write_alternative(json_writer& w, const DensityIntervals& p) { write_density_intervals(w, p); }
void write_alternative(json_writer& w, const DensityDistribution& p) { write_density_distribution(w, p); }
void write_alternative(json_writer& w, const SimulationPlot& p) { write_simulation_plot(w, p); }
void write_alternative(json_writer& w, const PartitionPlot& p) { write_partition_plot(w, p); }

// The histogram series carry identical data, so the static type alone decides which writer runs. A
// kind added to the union needs its overload here and in the header.
void write_alternative(json_writer& w, const ProbDensity& s) { write_prob_density(w, s); }
void write_alternative(json_writer& w, const ProbDensityUpperLimit& s) { write_prob_density_upper_limit(w, s); }
void write_alternative(json_writer& w, const ProbDensityLowerLimit& s) { write_prob_density_lower_limit(w, s); }
void write_alternative(json_writer& w, const ProbabilityData& s) { write_probability_data(w, s); }
void write_alternative(json_writer& w, const ProbabilityDataUpperLimit& s) { write_probability_data_upper_limit(w, s); }
void write_alternative(json_writer& w, const ProbabilityDataLowerLimit& s) { write_probability_data_lower_limit(w, s); }
void write_alternative(json_writer& w, const CumulativeProbabilityData& s) { write_cumulative_probability_data(w, s); }
void write_alternative(json_writer& w, const PearsonUpperLimit& s) { write_pearson_upper_limit(w, s); }
void write_alternative(json_writer& w, const PearsonLowerLimit& s) { write_pearson_lower_limit(w, s); }
void write_alternative(json_writer& w, const FrequencyDistributionData& s) { write_frequency_distribution_data(w, s); }
void write_alternative(json_writer& w, const PartitionData& s) { write_partition_data(w, s); }
void write_alternative(json_writer& w, const AverageLine& s) { write_average_line(w, s); }
// clang-format on

}  // namespace protocol
