// Cleaning a simulation's output.
#include "pipeline/simulation_job.h"

#include <algorithm>
#include <cmath>

// Erases from the inside out, points before runs before series, because each later test looks for
// containers the earlier step emptied; infinite values stay.
void SimulationJob::dropNaN()
{
    for (ObservedSeries& s : series) {
        for (Trajectory& t : s.runs) {
            std::erase_if(t.points, [](const std::pair<double, double>& p) { return std::isnan(p.second); });
        }
        std::erase_if(s.runs, [](const Trajectory& t) { return t.points.empty(); });
    }
    std::erase_if(series, [](const ObservedSeries& s) { return s.runs.empty(); });
}
