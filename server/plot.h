// The plots that a statistical result carries and the series inside them. A plot is one of
// nine kinds, a series one of twelve; neither writes its kind: the client tells them apart by
// their titles. A plot holds what it is drawn from (the histogram of the job, the simulate
// query's curves or the comparison outcomes) and builds its series only when it is written,
// so a result costs no more than its shared payloads until the reply goes out.
//
// Every writer here writes fields with the writer's first-field flag set, inside braces that
// its caller writes: plot objects {"title","xlabel","ylabel","data","comments"}, series objects
// {"title","type","color","points"}. The confidence-interval plots and their limit series are
// written in confidence_series.cpp, the others in plot.cpp, the colours in plot_colors.cpp.
#pragma once

#include "pipeline/abstract_job.h"
#include "pipeline/simulation_job.h"
#include "server/accepts_writer.h"
#include "server/plain_series.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class FrequencyData;
class json_writer;

namespace protocol {

// What the histogram plots and series are drawn from: one copy of the job's histogram shared
// by all the plots of a result, with the session's alpha and epsilon when the result was made.
struct HistogramPayload
{
    std::shared_ptr<const FrequencyData> data;
    double alpha = 0.05;
    double epsilon = 0.05;
};

struct FrequencyDistribution : HistogramPayload
{};
struct CumulativeDistribution : HistogramPayload
{};
struct CumulativeIntervals : HistogramPayload
{};
struct ProbabilityDistribution : HistogramPayload
{};
struct ProbabilityIntervals : HistogramPayload
{};
struct DensityIntervals : HistogramPayload
{};
struct DensityDistribution : HistogramPayload
{};

// The curves of a simulate query; x label "steps", "time" or the bounding clock's text.
struct SimulationPlot
{
    std::shared_ptr<const SimulationJob> simulation;
    std::string xlabel;
};

// The outcomes of a probability comparison, one per comparison point, scaled on the y axis.
// The record is a copy of the job's, so the plot does not depend on the job's lifetime.
struct PartitionPlot
{
    std::shared_ptr<const StatisticalData> comparison;
    double scale = 1.0;
};

using Plot = std::variant<FrequencyDistribution, CumulativeDistribution, CumulativeIntervals, ProbabilityDistribution,
                          ProbabilityIntervals, DensityIntervals, DensityDistribution, SimulationPlot, PartitionPlot>;

struct ProbDensity : HistogramPayload
{};
struct ProbDensityUpperLimit : HistogramPayload
{};
struct ProbDensityLowerLimit : HistogramPayload
{};
struct ProbabilityData : HistogramPayload
{};
struct ProbabilityDataUpperLimit : HistogramPayload
{};
struct ProbabilityDataLowerLimit : HistogramPayload
{};
struct CumulativeProbabilityData : HistogramPayload
{};
struct PearsonUpperLimit : HistogramPayload
{};
struct PearsonLowerLimit : HistogramPayload
{};
struct FrequencyDistributionData : HistogramPayload
{};

struct PartitionData
{
    std::shared_ptr<const StatisticalData> comparison;
    double scale = 1.0;
};

// A vertical line at the mean of a histogram: the points (x, y0) and (x, y1).
struct AverageLine
{
    double x = 0;
    double y0 = 0;
    double y1 = 0;
};

using Series =
    std::variant<ProbDensity, ProbDensityUpperLimit, ProbDensityLowerLimit, ProbabilityData, ProbabilityDataUpperLimit,
                 ProbabilityDataLowerLimit, CumulativeProbabilityData, PearsonUpperLimit, PearsonLowerLimit,
                 FrequencyDistributionData, PartitionData, AverageLine>;

// The alternatives' writers, for PlotVisitor and SeriesVisitor: each calls the writer of its
// kind below.
void write_alternative(json_writer& writer, const FrequencyDistribution& plot);
void write_alternative(json_writer& writer, const CumulativeDistribution& plot);
void write_alternative(json_writer& writer, const CumulativeIntervals& plot);
void write_alternative(json_writer& writer, const ProbabilityDistribution& plot);
void write_alternative(json_writer& writer, const ProbabilityIntervals& plot);
void write_alternative(json_writer& writer, const DensityIntervals& plot);
void write_alternative(json_writer& writer, const DensityDistribution& plot);
void write_alternative(json_writer& writer, const SimulationPlot& plot);
void write_alternative(json_writer& writer, const PartitionPlot& plot);

void write_alternative(json_writer& writer, const ProbDensity& series);
void write_alternative(json_writer& writer, const ProbDensityUpperLimit& series);
void write_alternative(json_writer& writer, const ProbDensityLowerLimit& series);
void write_alternative(json_writer& writer, const ProbabilityData& series);
void write_alternative(json_writer& writer, const ProbabilityDataUpperLimit& series);
void write_alternative(json_writer& writer, const ProbabilityDataLowerLimit& series);
void write_alternative(json_writer& writer, const CumulativeProbabilityData& series);
void write_alternative(json_writer& writer, const PearsonUpperLimit& series);
void write_alternative(json_writer& writer, const PearsonLowerLimit& series);
void write_alternative(json_writer& writer, const FrequencyDistributionData& series);
void write_alternative(json_writer& writer, const PartitionData& series);
void write_alternative(json_writer& writer, const AverageLine& series);

}  // namespace protocol

// Write whichever kind a plot or a series holds; a union without a value throws
// std::bad_variant_access.
using PlotVisitor = visitor::accepts_writer<protocol::Plot, json_writer>;
using SeriesVisitor = visitor::accepts_writer<protocol::Series, json_writer>;

// The fields of one plot (the default plot hook of the result writer).
void write_plot(const protocol::Plot& plot, json_writer& writer);

// Plot writers (plot.cpp).
void write_frequency_distribution(json_writer& writer, const protocol::FrequencyDistribution& plot);
void write_cumulative_distribution(json_writer& writer, const protocol::CumulativeDistribution& plot);
void write_probability_distribution(json_writer& writer, const protocol::ProbabilityDistribution& plot);
void write_density_distribution(json_writer& writer, const protocol::DensityDistribution& plot);
// No field at all (the object {}) when the simulation holds no expression or the first holds
// no run.
void write_simulation_plot(json_writer& writer, const protocol::SimulationPlot& plot);
void write_partition_plot(json_writer& writer, const protocol::PartitionPlot& plot);
// Interval plot writers (confidence_series.cpp).
void write_cumulative_intervals(json_writer& writer, const protocol::CumulativeIntervals& plot);
void write_probability_intervals(json_writer& writer, const protocol::ProbabilityIntervals& plot);
void write_density_intervals(json_writer& writer, const protocol::DensityIntervals& plot);

// Series writers (plot.cpp). In a histogram series bucket i has the point x = i * bucketWidth
// + min.
void write_frequency_distribution_data(json_writer& writer, const protocol::FrequencyDistributionData& series);
// count / total, clamped to [0, 1].
void write_probability_data(json_writer& writer, const protocol::ProbabilityData& series);
// count / (total * bucketWidth) when above 0, else 0.
void write_prob_density(json_writer& writer, const protocol::ProbDensity& series);
// The counts of the buckets before i over total: from 0, the last bucket left out.
void write_cumulative_probability_data(json_writer& writer, const protocol::CumulativeProbabilityData& series);
void write_average_line(json_writer& writer, const protocol::AverageLine& series);
void write_partition_data(json_writer& writer, const protocol::PartitionData& series);
// Limit series writers (confidence_series.cpp).
void write_pearson_upper_limit(json_writer& writer, const protocol::PearsonUpperLimit& series);
void write_pearson_lower_limit(json_writer& writer, const protocol::PearsonLowerLimit& series);
void write_probability_data_upper_limit(json_writer& writer, const protocol::ProbabilityDataUpperLimit& series);
void write_probability_data_lower_limit(json_writer& writer, const protocol::ProbabilityDataLowerLimit& series);
void write_prob_density_upper_limit(json_writer& writer, const protocol::ProbDensityUpperLimit& series);
void write_prob_density_lower_limit(json_writer& writer, const protocol::ProbDensityLowerLimit& series);

// The series objects of a simulation plot: per expression, per run, one plain series.
void write_simulation_series(json_writer& writer, const SimulationJob& simulation);

// The type string of bars of width w: "b(" + w as printf "%f" writes it + ")".
std::string bar_type_string(double width);

// --- colours (plot_colors.cpp) ----------------------------------------------------------------

// The title, type and colour of the series of run `run` of expression `expression` in a
// simulation of `runs` runs per expression of `expressions` expressions; points not set.
plain_series series_color_string(const std::string& expression_text, uint64_t runs, uint64_t expressions, uint64_t run,
                                 uint64_t expression);

// Single precision throughout: each expression its own hue, evenly spaced, the runs fading
// from full saturation towards 0.65. A 24-bit RGB value.
uint32_t paletteColor(uint64_t runs, uint64_t expressions, uint64_t run, uint64_t expression);
// h in degrees [0, 360] (outside: grey), s and v in [0, 1]; a 24-bit RGB value.
uint32_t hsvToRgb(float h, float s, float v);
// Six lower-case hexadecimal digits, zero-filled.
std::string colorToHex(uint32_t rgb);
