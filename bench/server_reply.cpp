// Writing the points of a simulate reply: one plain series of 10^5 points (the run times and
// values a trajectory records) through json_writer::write_series into a string stream in the
// reply number format. Reports points and bytes of reply per second.
#include "server/json_writer.h"
#include "server/plain_series.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace {

constexpr size_t pointCount = 100000;

void BM_WriteSimulateSeries(benchmark::State& state)
{
    std::mt19937_64 random(3);
    std::exponential_distribution<double> delay(1.0);
    std::vector<std::pair<double, double>> points;
    double time = 0;
    for (size_t i = 0; i < pointCount; ++i) {
        time += delay(random);
        points.emplace_back(time, static_cast<double>(random() % 7));
    }
    const plain_series series{"run 1", "l", "0xff0000", &points};
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        set_reply_number_format(out);
        json_writer writer(out);
        writer.write_series(series);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pointCount));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteSimulateSeries)->Unit(benchmark::kMillisecond);

}  // namespace
