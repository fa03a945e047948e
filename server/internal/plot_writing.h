// What the plot writers of plot.cpp and confidence_series.cpp share: the plot object's
// fields, a histogram series computed point by point, and the named colours.
#pragma once

#include "base/frequency_data.h"
#include "server/json_fields.h"
#include "server/json_writer.h"
#include "server/plot.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace plot_writing {

inline constexpr const char* black = "0x000000";
inline constexpr const char* blue = "0x0000FF";
inline constexpr const char* dark_blue = "0x0000DD";
inline constexpr const char* dark_red = "0xDD0000";
inline constexpr const char* light_blue = "0xA0A0FF";
inline constexpr const char* green = "0x00DD00";
inline constexpr const char* grey = "0xA0A0A0";

// "title", "xlabel", "ylabel", "data" (each series in braces), "comments".
void write_plot_fields(json_writer& writer, std::string_view title, std::string_view xlabel, std::string_view ylabel,
                       const std::vector<protocol::Series>& data, std::string_view comments);

// The plot fields of a histogram plot: x label the data's label, comments its description.
void write_histogram_plot(json_writer& writer, const protocol::HistogramPayload& plot, std::string_view title,
                          std::string_view ylabel, const std::vector<protocol::Series>& data);

// The runs of the histogram, as a double.
inline double total_of(const FrequencyData& data)
{
    return static_cast<double>(data.total);
}

// The average line of a histogram: x = mean, from 0 to y1.
protocol::AverageLine average_line(const FrequencyData& data, double y1);
// The average line of the cumulative plots: up to the share of the runs that gave a value.
protocol::AverageLine cumulative_average_line(const FrequencyData& data);

// "title", "type", "color", then "points" with the points point_of(i) for i from 0 to count - 1.
template <typename PointOf>
void write_series_fields(json_writer& writer, std::string_view title, std::string_view type, std::string_view color,
                         size_t count, PointOf&& point_of)
{
    writer.write_field("title", title);
    writer.write_field("type", type);
    writer.write_field("color", color);
    writer.write_key("points");
    std::ostream& out = writer.stream();
    out.put('[');
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out.put(',');
        }
        writer.write_point(point_of(i));
    }
    out.put(']');
}

// The series fields with one point per bucket i: (i * bucketWidth + min, y_of(i)).
template <typename YOf>
void write_histogram_series(json_writer& writer, std::string_view title, std::string_view type, std::string_view color,
                            const FrequencyData& data, YOf&& y_of)
{
    write_series_fields(writer, title, type, color, data.counts.size(), [&data, &y_of](size_t i) {
        return std::pair<double, double>(static_cast<double>(i) * data.bucketWidth + data.min, y_of(i));
    });
}

// The counts of the buckets before each bucket: 0 first, the last bucket left out.
std::vector<double> counts_before(const FrequencyData& data);

// Limited to [0, 1].
double clamped(double probability);

}  // namespace plot_writing
