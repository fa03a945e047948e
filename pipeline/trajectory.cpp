// The point simplification of trajectories. It looks at the last three points at most:
// P (before the last), L (the last) and Q (before P).
#include "pipeline/trajectory.h"

#include "model/exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double EPSILON = 1e-9;

bool within(double value, double bound)
{
    return -bound <= value && value <= bound;
}

}  // namespace

bool Trajectory::addPoint(const PendingPoint& pending, const std::string& name, QORL::position_t position, double x,
                          double y, double resolution)
{
    if (std::isnan(y) || std::fabs(y) > std::numeric_limits<double>::max()) {
        throw CannotEvaluateExpression("Overflow on observed variable: " + name, position);
    }
    const size_t n = points.size();
    if (n > 0) {
        const auto [lx, ly] = points.back();
        if (-EPSILON < x - lx && x - lx < EPSILON && -EPSILON < y - ly && y - ly < EPSILON) {
            return false;
        }
    }
    if (n >= 2) {
        const auto [px, py] = points[n - 2];
        const auto [lx, ly] = points[n - 1];
        const double dx1 = lx - px;
        const double dy1 = ly - py;
        const double dx2 = x - px;
        const double dy2 = y - py;
        const double cross = dx1 * dy2 - dy1 * dx2;
        // L ends a vertical step (a value that changed at one abscissa, as a location does when
        // its edge is taken) and the point holds the new value further on: moving L there would
        // draw the step as a slope that ends after it.
        const bool holdsStep = dx1 == 0 && dy1 != 0 && x != lx && y == ly;
        if (within(cross, EPSILON) || (within(dx1, resolution) && within(dx2, resolution))) {
            if (dx1 * dx2 + dy1 * dy2 >= 0) {
                if (holdsStep) {
                    return false;
                }
                // Ahead of P in L's direction: it replaces L when it lies farther out.
                if (dx2 * dx2 + dy2 * dy2 > dx1 * dx1 + dy1 * dy1) {
                    points.back() = {x, y};
                    return true;
                }
                return false;
            }
            // It turns back: within one resolution step of Q, P gives way to L and L to it.
            if (n >= 3) {
                const double qx = points[n - 3].first;
                if (std::max({std::fabs(px - qx), std::fabs(lx - qx), std::fabs(x - qx)}) <= resolution) {
                    points[n - 2] = points[n - 1];
                    points[n - 1] = {x, y};
                    return true;
                }
            }
        }
    }
    // A pending point that was swallowed is written out first. NaN never equals.
    if (!pending.stored && (points.empty() || points.back().first != pending.x || points.back().second != pending.y)) {
        points.emplace_back(pending.x, pending.y);
    }
    if (!points.empty() && points.back().first == x && points.back().second == y) {
        return true;
    }
    points.emplace_back(x, y);
    return true;
}
