// The walk of the model that reaches the clock constraints of invariants, guards and
// updates.
#include "model/extrapolation_info.h"

#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"

ExtrapolationInfo::ExtrapolationInfo()
{
    upper[0] = 0;
    lower[0] = 0;
}

void ExtrapolationInfo::visitLocation(Location& location)
{
    if (location.invariant) {
        location.invariant->accept(*this);
    }
}

void ExtrapolationInfo::visitEdge(Edge& edge)
{
    if (edge.constraintGuard) {
        edge.constraintGuard->accept(*this);
    }
    if (edge.assign) {
        edge.assign->accept(*this);
    }
}
