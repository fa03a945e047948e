// ExtrapolationInfo: the constants clocks are compared with, collected from the compiled
// model for extrapolation: per clock number the largest lower and upper bound (plain
// bounds, not raw ones; an absent clock counts as -1073741823, never compared), and the
// difference constraints met. Clock 0 starts with bound 0 in both maps. Every location
// owns one; a global one is built per query.
#pragma once

#include "model/visitors.h"
#include "zones/constraint.h"

#include <cstdint>
#include <map>
#include <set>

class ExtrapolationInfo : public ModelVisitor, public ExpressionVisitor
{
public:
    std::map<uint32_t, int32_t> lower;
    std::map<uint32_t, int32_t> upper;
    std::set<dbm::clock_constraint_t> differences;

    ExtrapolationInfo();
    ExtrapolationInfo(const ExtrapolationInfo&) = default;
    ExtrapolationInfo& operator=(const ExtrapolationInfo&) = default;
    ExtrapolationInfo(ExtrapolationInfo&&) = default;
    ExtrapolationInfo& operator=(ExtrapolationInfo&&) = default;

    void visitSystem(System&) override {}
    void visitProcess(Process&) override {}
    // The location's invariant accepts this record.
    void visitLocation(Location& location) override;
    // The edge's constraint-form guard, then its update, accept this record.
    void visitEdge(Edge& edge) override;
    void visitVariable(Variable&) override {}
};
