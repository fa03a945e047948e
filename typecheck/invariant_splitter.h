// Takes a location invariant apart into its clock part, its rate equations and its cost rate.
//
// The location check makes one splitter per invariant (on the stack), calls split(invariant,
// false) once and reads the fields: the rebuilt invariant (the literal 1 conjoined, in order,
// with every conjunct but the cost-rate equations), the cost rate (the value of the last
// cost-rate equation) and how many cost-rate equations there were.
#pragma once

#include "modeldoc/expression.h"

namespace QORL {

struct InvariantSplitter
{
    expression_t costRate;       ///< right-hand side of the last cost-rate equation; empty if none
    expression_t invariant;      ///< the rebuilt invariant, starting with the literal 1
    bool strict = false;         ///< a conjunct `<` was met in the clock part
    bool rates = false;          ///< an equation fixing the rate of a non-cost variable was met
    unsigned costRateCount = 0;  ///< cost-rate equations met (the caller allows one)

    InvariantSplitter();

    /// Splits one invariant that passed the invariant-with-rate type test. With noAdd set,
    /// conjuncts are only inspected for flags and cost rates, not appended.
    void split(const expression_t& expression, bool noAdd);

private:
    void append(const expression_t& conjunct, kind_t typeKind);
};

}  // namespace QORL
