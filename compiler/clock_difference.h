// ClockDifference: the normal form clockI - clockJ ~ bound of a comparison over clocks,
// shared by clock constraints in byte code and in formulas. For lhs ~ rhs, lhs is added
// negated and rhs as it is: a clock added with a negative sign becomes clockI, one with a
// positive sign clockJ, and every non-clock term joins the bound (rhs minus lhs). An empty
// clock is the reference clock (number 0), an empty bound is 0.
#pragma once

#include "modeldoc/expression.h"

struct ClockDifference
{
    QORL::expression_t clockI;
    QORL::expression_t clockJ;
    QORL::expression_t bound;

    // Adds the term with a negative sign when negated. Sums and differences are walked; a
    // later clock term of the same sign replaces an earlier one. Bug for a string term.
    void add(const QORL::expression_t& term, bool negated);
};
