// Trajectory: one curve of a simulate query (or of the concrete horizon command), the points
// (x, y) in the order stored: x is the run's abscissa (time, or steps for step-bounded runs),
// y the observed value. `addPoint` keeps curves small while keeping their shape: runs of
// collinear points shrink to their two ends, points within one resolution step on the
// abscissa collapse into the last one, and a point that was swallowed is written out before
// the next different point, so corners survive. A writer keeps a PendingPoint per curve: the
// last point it offered and whether it was stored.
#pragma once

#include "modeldoc/position.h"

#include <string>
#include <utility>
#include <vector>

// The last point offered to a trajectory and whether addPoint stored it.
struct PendingPoint
{
    bool stored = true;
    double x = 0.0;
    double y = -1.0;
};

class Trajectory
{
public:
    std::vector<std::pair<double, double>> points;

    // Offers (x, y); whether (x, y) is now the last point (appended, or replacing the last
    // one). The caller stores {result, x, y} into pending afterwards. A value that is NaN or
    // infinite throws CannotEvaluateExpression "Overflow on observed variable: " + name at
    // position, leaving the trajectory as it was. Allocates only to append.
    bool addPoint(const PendingPoint& pending, const std::string& name, QORL::position_t position, double x, double y,
                  double resolution);
};
