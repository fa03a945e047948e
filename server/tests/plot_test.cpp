// The plots of statistical results as the client reads them: the fields and series of every
// plot kind, the histogram and limit series' points, the simulation curves with their
// colours, the comparison plot, and the colour and bar-type helpers.
#include "server/plot.h"

#include "base/frequency_data.h"
#include "server/json_writer.h"
#include "server/tests/reply_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using reply_numbers::number;

// The plot's object, braces included, in the reply number format.
std::string written(const protocol::Plot& plot)
{
    // write_plot puts fields into an object that is already open, so the braces come from here and
    // a plot with nothing to draw reads "{}". The number format is set before the first write, or
    // the numbers would not match what number() gives.
    std::ostringstream out;
    set_reply_number_format(out);
    json_writer writer(out);
    writer.open_object();
    write_plot(plot, writer);
    writer.close_object();
    return out.str();
}

// The same for one series. Callers hand over a bare series or plot kind, and its conversion to
// Series or Plot picks the overload.
std::string written(const protocol::Series& series)
{
    std::ostringstream out;
    set_reply_number_format(out);
    json_writer writer(out);
    writer.open_object();
    SeriesVisitor(writer).write(series);
    writer.close_object();
    return out.str();
}

std::string point(double x, double y)
{
    // Expected points take their numbers from number(), so they follow the reply format digit for
    // digit; x stands before y, without blanks.
    return R"({"x":)" + number(x) + R"(,"y":)" + number(y) + "}";
}

// The values of every field named key, in order (quoted texts without their quotes).
std::vector<std::string> fields(const std::string& text, const std::string& key)
{
    std::vector<std::string> found;
    // A value is either a quoted text up to the next quote or a bare run up to a comma or closing
    // brace. The quote and colon around the key keep "x" from matching "xlabel". The key goes into
    // the pattern unescaped, so it must be a plain word.
    const std::regex pattern("\"" + key + "\":(\"[^\"]*\"|[^,}]*)");
    // The iterator keeps pointers into text and to pattern, so both must outlive the loop; a
    // temporary passed as text lives until the call returns.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        std::string value = (*it)[1];
        // A quoted match has at least its two quotes, so an empty text "" becomes an empty string
        // and still counts as one entry.
        if (!value.empty() && value.front() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        found.push_back(value);
    }
    return found;
}

// The y of every point, in order.
std::vector<double> ys(const std::string& text)
{
    std::vector<double> values;
    for (const std::string& y : fields(text, "y")) {
        // strtod also reads infinities, and it gives 0 for a text that is no number instead of
        // throwing.
        values.push_back(std::strtod(y.c_str(), nullptr));
    }
    return values;
}

// A histogram of 100 runs over buckets of width 0.5 from 2: counts 10, 0, 60, 20, the 10
// remaining runs gave no value.
std::shared_ptr<FrequencyData> four_buckets()
{
    auto data = std::make_shared<FrequencyData>();
    data->label = "run duration in time";
    // The values agree with the counts in number only: 10 + 0 + 60 + 20 = 90, and 100 - 90 leaves
    // the 10 remaining runs.
    data->values.assign(90, 3.0);
    data->counts = {10, 0, 60, 20};
    data->bucketCount = 4;
    data->bucketWidth = 0.5;
    data->min = 2;
    data->max = 3.5;
    // Set by hand and different from the mean of the values above, 3.0, so a test can tell that
    // the average line uses this field.
    data->mean = 3.1;
    data->total = 100;
    data->remaining = 10;
    data->maxCount = 60;
    return data;
}

protocol::HistogramPayload payload(std::shared_ptr<FrequencyData> data, double alpha = 0.05)
{
    // The payload shares ownership of the data, so a test may keep its own pointer. Both numbers
    // must equal those given to describe() in the titles test, or the expected comments would
    // differ.
    return {std::move(data), alpha, 0.01};
}

TEST(Plots, EachHistogramKindHasItsTitlesLabelsAndSeries)
{
    const protocol::HistogramPayload p = payload(four_buckets());
    const struct
    {
        protocol::Plot plot;
        std::string ylabel;
        // The plot's title, then its series' titles.
        std::vector<std::string> titles;
    } cases[] = {
        {protocol::FrequencyDistribution{p}, "count", {"Frequency Histogram", "count", "average"}},
        {protocol::CumulativeDistribution{p},
         "probability",
         {"Cumulative Probability Distribution", "cumulative", "average"}},
        {protocol::CumulativeIntervals{p},
         "probability",
         {"Cumulative Probability Confidence Intervals", "upper limit", "lower limit", "cumulative", "average"}},
        {protocol::ProbabilityDistribution{p}, "probability", {"Probability Distribution", "probability", "average"}},
        {protocol::ProbabilityIntervals{p},
         "probability",
         {"Probability Confidence Intervals", "upper limit", "lower limit", "average"}},
        {protocol::DensityIntervals{p},
         "probability density",
         {"Probability Density Confidence Intervals", "upper limit", "lower limit", "average"}},
        {protocol::DensityDistribution{p},
         "probability density",
         {"Probability Density Distribution", "density", "average"}},
    };
    const std::string comments = p.data->describe(0.05, 0.01);
    // Without a line break in the description, the check below that comments keep theirs would
    // prove nothing.
    ASSERT_NE(std::string::npos, comments.find('\n'));
    for (const auto& c : cases) {
        const std::string text = written(c.plot);
        const std::string& title = c.titles.front();
        // Position 0 is demanded, not mere presence, which fixes the order of the leading fields:
        // title, xlabel, ylabel, data.
        EXPECT_EQ(0u, text.find(R"({"title":")" + title + R"(","xlabel":"run duration in time","ylabel":")" + c.ylabel +
                                R"(","data":[{"title":)"))
            << text;
        // The plot's own title is met first, then one per series, so this one comparison fixes the
        // number and the order of the series.
        EXPECT_EQ(c.titles, fields(text, "title")) << title;
        // The comments keep their line breaks.
        EXPECT_EQ(R"(}]}],"comments":")" + comments + "\"}", text.substr(text.rfind("}]}]"))) << title;
    }
}

TEST(Plots, HistogramSeriesPointsAtTheBuckets)
{
    const protocol::HistogramPayload p = payload(four_buckets());
    const std::string bars = "b(0.500000)";
    // Probability divides by all 100 runs, the ones without a value included: 10 / 100 = 0.1, and
    // the four bars add up to 0.9, not 1. Density divides that by the width: 0.6 / 0.5 = 1.2,
    // which may exceed 1.
    const struct
    {
        protocol::Series series;
        std::string type;
        std::string color;
        std::vector<double> ys;
    } cases[] = {
        {protocol::FrequencyDistributionData{p}, bars, "0x0000FF", {10, 0, 60, 20}},
        {protocol::ProbabilityData{p}, bars, "0x0000FF", {0.1, 0, 0.6, 0.2}},
        {protocol::ProbDensity{p}, bars, "0x0000FF", {0.2, 0, 1.2, 0.4}},
        // The buckets before each point: the last bucket is left out.
        {protocol::CumulativeProbabilityData{p}, "l", "0x000000", {0, 0.1, 0.1, 0.7}},
    };
    for (const auto& c : cases) {
        const std::string text = written(c.series);
        EXPECT_EQ((std::vector<std::string>{c.type}), fields(text, "type")) << text;
        EXPECT_EQ((std::vector<std::string>{c.color}), fields(text, "color")) << text;
        // Each point stands at its bucket's lower edge, min + i * width: 2, 2.5, 3, 3.5.
        EXPECT_EQ((std::vector<std::string>{number(2), number(2.5), number(3), number(3.5)}), fields(text, "x"))
            << text;
        const std::vector<double> y = ys(text);
        // The sizes must agree before the loop, which indexes the expected values by the length of
        // the written ones.
        ASSERT_EQ(c.ys.size(), y.size()) << text;
        for (size_t i = 0; i < y.size(); ++i) {
            EXPECT_NEAR(c.ys[i], y[i], 1e-15) << text;
        }
    }

    // A record that does not add up: probability clamped to [0, 1], density not.
    auto odd = four_buckets();
    // Over 100 runs these are probabilities -0.1 and 1.5, written as 0 and 1. Density keeps the
    // excess, 1.5 / 0.5 = 3, but the negative count still comes out as 0 there.
    odd->counts = {-10, 150, 0, 0};
    const std::vector<double> probability = ys(written(protocol::ProbabilityData{payload(odd)}));
    const std::vector<double> density = ys(written(protocol::ProbDensity{payload(odd)}));
    EXPECT_EQ((std::vector<double>{0, 1, 0, 0}), probability);
    EXPECT_EQ((std::vector<double>{0, 3, 0, 0}), density);

    // An average line is two points at the same x, from the second number up to the third; an
    // infinite end goes through the number format like any other value.
    EXPECT_EQ(R"({"title":"average","type":"pl","color":"0x00DD00","points":[)" + point(1.5, 0) + "," +
                  point(1.5, std::numeric_limits<double>::infinity()) + "]}",
              written(protocol::AverageLine{1.5, 0, std::numeric_limits<double>::infinity()}));
}

TEST(Plots, AverageLinesStandAtTheMean)
{
    const protocol::HistogramPayload p = payload(four_buckets());
    // Index 2 is the bucket with 60 runs. The height is read from the written limit series, so the
    // test ties the line to that series and not to a formula of its own.
    const double upper60 = ys(written(protocol::ProbabilityDataUpperLimit{p}))[2];
    // Each line reaches the top of its plot: the largest count 60, its probability 0.6, its
    // density 0.6 / 0.5 = 1.2. The cumulative plots use 0.9, the share of runs with a value,
    // although their last point is only at 0.7.
    const struct
    {
        protocol::Plot plot;
        double y1;
    } cases[] = {
        {protocol::FrequencyDistribution{p}, 60},
        {protocol::CumulativeDistribution{p}, 0.9},
        {protocol::CumulativeIntervals{p}, 0.9},
        {protocol::ProbabilityDistribution{p}, 0.6},
        {protocol::DensityDistribution{p}, 1.2},
        // The upper limit of the fullest bucket.
        {protocol::ProbabilityIntervals{p}, upper60},
        {protocol::DensityIntervals{p}, upper60 / 0.5},
    };
    for (const auto& c : cases) {
        const std::string text = written(c.plot);
        // The average is the last series, so cutting from its title leaves just its two points for
        // the checks below.
        const std::string average = text.substr(text.rfind(R"({"title":"average")"));
        EXPECT_EQ((std::vector<std::string>{number(3.1), number(3.1)}), fields(average, "x")) << text;
        const std::vector<double> y = ys(average);
        ASSERT_EQ(2u, y.size());
        EXPECT_EQ(0, y[0]);
        EXPECT_NEAR(c.y1, y[1], 1e-15) << text;
    }
}

TEST(Plots, LimitsAreExactBinomialBounds)
{
    // 100 runs, alpha 0.05: an empty bucket reaches 1 - 0.025^(1/100), a full one starts at
    // 0.025^(1/100).
    auto data = std::make_shared<FrequencyData>();
    data->counts = {0, 100, 0};
    data->bucketCount = 3;
    data->bucketWidth = 0.25;
    data->total = 100;
    data->maxCount = 100;
    const protocol::HistogramPayload p = payload(data);
    // With no hit in 100 runs the upper bound p solves (1 - p)^100 = alpha / 2 = 0.025. The
    // exponent 0.01 is 1 / 100 runs, not the payload's last number.
    const double empty_upper = 1 - std::pow(0.025, 0.01);
    const double full_lower = std::pow(0.025, 0.01);
    // Checks the expected value itself against a rounded constant, so that a slip in the formula
    // above cannot pass unnoticed.
    EXPECT_NEAR(0.0362, empty_upper, 1e-4);

    const std::vector<double> upper = ys(written(protocol::ProbabilityDataUpperLimit{p}));
    const std::vector<double> lower = ys(written(protocol::ProbabilityDataLowerLimit{p}));
    ASSERT_EQ(3u, upper.size());
    ASSERT_EQ(3u, lower.size());
    EXPECT_NEAR(empty_upper, upper[0], 1e-12);
    // The outer bounds are exact, 1 for a full bucket and 0 for an empty one, so they are compared
    // without a tolerance.
    EXPECT_EQ(1, upper[1]);
    EXPECT_EQ(0, lower[0]);
    EXPECT_NEAR(full_lower, lower[1], 1e-12);

    // Density limits: the same over the width, unclamped.
    const std::vector<double> density_upper = ys(written(protocol::ProbDensityUpperLimit{p}));
    const std::vector<double> density_lower = ys(written(protocol::ProbDensityLowerLimit{p}));
    // Dividing by the width 0.25 multiplies by 4: 0.0362 becomes about 0.145, and the full
    // bucket's bound 1 becomes 4.
    EXPECT_NEAR(empty_upper * 4, density_upper[0], 1e-12);
    EXPECT_EQ(4, density_upper[1]);
    EXPECT_NEAR(full_lower * 4, density_lower[1], 1e-12);

    // The Pearson series over the counts before each point: 0, 0, 100.
    const std::vector<double> pearson_upper = ys(written(protocol::PearsonUpperLimit{p}));
    const std::vector<double> pearson_lower = ys(written(protocol::PearsonLowerLimit{p}));
    EXPECT_NEAR(empty_upper, pearson_upper[0], 1e-12);
    // Bucket 1 holds every run, yet its point still has the empty bound, since only the buckets
    // before it count; the full bounds appear at index 2.
    EXPECT_NEAR(empty_upper, pearson_upper[1], 1e-12);
    EXPECT_EQ(1, pearson_upper[2]);
    ASSERT_EQ(3u, pearson_lower.size());
    EXPECT_EQ(0, pearson_lower[0]);
    EXPECT_EQ(0, pearson_lower[1]);
    EXPECT_NEAR(full_lower, pearson_lower[2], 1e-12);

    // Titles repeat between the kinds, so type and colour tell them apart. The lower limit of
    // probability has its own colour, while the lower limit of density shares the colour of the
    // upper one.
    const struct
    {
        protocol::Series series;
        std::string title;
        std::string type;
        std::string color;
    } shapes[] = {
        {protocol::PearsonUpperLimit{p}, "upper limit", "k", "0x0000DD"},
        {protocol::PearsonLowerLimit{p}, "lower limit", "k", "0xDD0000"},
        {protocol::ProbabilityDataUpperLimit{p}, "upper limit", "b(0.250000)", "0xA0A0FF"},
        {protocol::ProbabilityDataLowerLimit{p}, "lower limit", "b(0.250000)", "0x0000FF"},
        {protocol::ProbDensityUpperLimit{p}, "upper limit", "b(0.250000)", "0xA0A0FF"},
        {protocol::ProbDensityLowerLimit{p}, "lower limit", "b(0.250000)", "0xA0A0FF"},
    };
    for (const auto& s : shapes) {
        const std::string text = written(s.series);
        EXPECT_EQ(0u, text.find(R"({"title":")" + s.title + R"(","type":")" + s.type + R"(","color":")" + s.color +
                                R"(","points":[)"))
            << text;
    }
}

TEST(Plots, OneBucketGivesOnePointSeries)
{
    FrequencyData built;
    // A hundred equal values have no spread, yet the builder must give a usable bucket: one at 1,
    // of width 1, holding all 100 runs.
    built.build(false, 0, std::vector<double>(100, 1.0), 100, "max: n", 0);
    auto data = std::make_shared<FrequencyData>(built);
    const protocol::HistogramPayload p = payload(data);
    // Spelled out digit by digit, unlike the other tests, so a change of the number format shows
    // here even if number() changes with it.
    const std::string one = "1.000000000000000000e+00";
    EXPECT_EQ(R"j({"title":"count","type":"b(1.000000)","color":"0x0000FF","points":[{"x":)j" + one +
                  R"(,"y":1.000000000000000000e+02}]})",
              written(protocol::FrequencyDistributionData{p}));
    // No bucket lies before the only point, so the cumulative curve is a single point at 0.
    EXPECT_EQ(R"({"title":"cumulative","type":"l","color":"0x000000","points":[)" + point(1, 0) + "]}",
              written(protocol::CumulativeProbabilityData{p}));
    for (const protocol::Series& series :
         {protocol::Series(protocol::ProbDensity{p}), protocol::Series(protocol::ProbabilityData{p}),
          protocol::Series(protocol::PearsonUpperLimit{p}), protocol::Series(protocol::PearsonLowerLimit{p}),
          protocol::Series(protocol::ProbabilityDataUpperLimit{p}),
          protocol::Series(protocol::ProbDensityLowerLimit{p})}) {
        EXPECT_EQ((std::vector<std::string>{number(1)}), fields(written(series), "x"));
    }
}

TEST(Plots, TheComparisonPlotShowsOneOutcomePerPoint)
{
    auto comparison = std::make_shared<StatisticalData>();
    comparison->label = "time";
    comparison->values = {1.0, 0.5, 0.0};
    comparison->start = 0;
    // Points stand at start + i * step: 0, 2 and 4. The end, 6, gets no point of its own.
    comparison->step = 2;
    comparison->end = 6;
    comparison->count = 3;
    // The plot's title and the series' title differ in the case of one letter. The bars carry no
    // width in their type, and the comments are a fixed legend whose line breaks are written as
    // they are.
    EXPECT_EQ(R"({"title":"Probability Comparison","xlabel":"time","ylabel":"comparison","data":[)"
              R"({"title":"Probability comparison","type":"b","color":"0xA0A0A0","points":[)" +
                  point(0, 1) + "," + point(2, 0.5) + "," + point(4, 0) +
                  "]}],\"comments\":\"Value 0.0 means less-than is true.\nValue 0.5 means probabilities are "
                  "indistinguishable.\nValue 1.0 means greater-than is true.\n\"}",
              written(protocol::PartitionPlot{comparison, 1.0}));
    // The scale multiplies the outcomes.
    EXPECT_EQ((std::vector<double>{3, 1.5, 0}), ys(written(protocol::PartitionData{comparison, 3.0})));
}

std::shared_ptr<SimulationJob> simulation(const std::vector<std::string>& names, size_t runs)
{
    auto job = std::make_shared<SimulationJob>();
    for (const std::string& name : names) {
        job->series.emplace_back(name, nullptr);
        for (size_t j = 0; j < runs; ++j) {
            Trajectory run;
            // Run j ends at x = j + 1, so the last point tells which run a curve came from. With
            // no runs the series stays without curves.
            run.points = {{0, 0}, {static_cast<double>(j) + 1, 1}};
            job->series.back().runs.push_back(run);
        }
    }
    return job;
}

TEST(Plots, ASimulationPlotHasOneCurvePerExpressionAndRun)
{
    const std::string text = written(protocol::SimulationPlot{simulation({"n"}, 3), "time"});
    // The number in the title counts runs, not curves: it stays 3 for two expressions. Each run
    // loses 0.35 / 3 of saturation, which lifts the weaker channels by 255 * 0.1167 = 29.75,
    // rounded to 0x1e, then by 59.5, rounded to 0x3c.
    EXPECT_EQ(R"j({"title":"Simulations (3)","xlabel":"time","ylabel":"value","data":[)j"
              R"({"title":"n","type":"l","color":"0xff0000","points":[)" +
                  point(0, 0) + "," + point(1, 1) + R"(]},{"title":"","type":"l","color":"0xff1e1e","points":[)" +
                  point(0, 0) + "," + point(2, 1) + R"(]},{"title":"","type":"l","color":"0xff3c3c","points":[)" +
                  point(0, 0) + "," + point(3, 1) + R"(]}],"comments":""})",
              text);

    // Two expressions: hues 0 and 180, each named at its first run.
    const std::string two = written(protocol::SimulationPlot{simulation({"n", "x + 1"}, 3), "steps"});
    // Curves come expression by expression with the runs inside; the later runs have an empty
    // title, not a missing one.
    EXPECT_EQ((std::vector<std::string>{"Simulations (3)", "n", "", "", "x + 1", "", ""}), fields(two, "title"));
    EXPECT_EQ((std::vector<std::string>{"0xff0000", "0xff1e1e", "0xff3c3c", "0x00ffff", "0x1effff", "0x3cffff"}),
              fields(two, "color"));

    // Nothing to draw: no field at all.
    EXPECT_EQ("{}", written(protocol::SimulationPlot{simulation({}, 0), "time"}));
    // An expression without runs counts as nothing to draw, just like having no expression.
    EXPECT_EQ("{}", written(protocol::SimulationPlot{simulation({"n"}, 0), "time"}));
}

TEST(PlotColors, HsvPaletteAndHexDigits)
{
    // Saturation and value are clamped to [0, 1], so 2 acts as 1 and -1 as 0. A hue outside [0,
    // 360), or NaN, is not wrapped round but gives a grey of the value alone: 360 is white, not
    // red. That grey cuts 127.5 down to 0x7f, where the coloured case rounds it up to 0x80.
    const struct
    {
        float h;
        float s;
        float v;
        uint32_t rgb;
    } cases[] = {
        {0, 1, 1, 0xff0000},
        {180, 1, 1, 0x00ffff},
        {120, 1, 1, 0x00ff00},
        {240, 1, 1, 0x0000ff},
        {300, 1, 1, 0xff00ff},
        {60, 1, 1, 0xffff00},
        {90, 0.5, 1, 0xbfff80},  // p = 127.5 rounded up
        {360, 1, 1, 0xffffff},
        {-1, 1, 1, 0xffffff},
        {400, 1, 0.5, 0x7f7f7f},
        {0, 2, 2, 0xff0000},
        {0, -1, -1, 0x000000},
        {30, 0, 1, 0xffffff},
        {std::numeric_limits<float>::quiet_NaN(), 1, 1, 0xffffff},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rgb, hsvToRgb(c.h, c.s, c.v)) << c.h << " " << c.s << " " << c.v;
    }
    // The third of three runs has saturation 1 - 0.35 * 2 / 3.
    EXPECT_EQ(hsvToRgb(180, 1.0f - 0.35f / 3.0f * 2.0f, 1), paletteColor(3, 2, 2, 1));
    // The arguments are the numbers of runs and expressions, then the run and the expression
    // counted from 0; the first of both is pure red.
    EXPECT_EQ(0xff0000u, paletteColor(3, 2, 0, 0));
    EXPECT_EQ("00ffff", colorToHex(hsvToRgb(180, 1, 1)));
    // Six lower-case digits padded with zeros, without the 0x that the series' color field
    // carries.
    EXPECT_EQ("00001e", colorToHex(0x1e));
    EXPECT_EQ("ff0000", colorToHex(0xff0000));

    EXPECT_EQ("b(0.250000)", bar_type_string(0.25));
    EXPECT_EQ("b(1.000000)", bar_type_string(1));
    // Six decimals are kept, so a tiny width is written as zero.
    EXPECT_EQ("b(0.000000)", bar_type_string(1e-9));
    const std::string widest = bar_type_string(std::numeric_limits<double>::max());
    EXPECT_EQ(0u, widest.find("b(17976931348623157"));
    // The largest double has 309 digits before the point. With "b(", the point and six decimals,
    // and ")" that makes 319 characters, none of which may be cut off.
    EXPECT_EQ(2 + 309 + 7 + 1, widest.size());
}

}  // namespace
