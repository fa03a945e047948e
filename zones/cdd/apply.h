// Conjunction of decision diagrams, and the union and difference built from it.
//
// Results carry no reference of their own: the caller takes one (normally by putting the
// value into a cdd_handle) before the next operation. Operands must be held by the caller.
// cdd_null in, or a node that cannot be made (more than the maximum entries), gives
// cdd_null out.
#pragma once

#include "zones/cdd/value.h"

inline constexpr int cdd_op_and = 0;

// a AND b, memoised in the conjunction cache. Only cdd_op_and is supported; another code
// reports -7 and gives cdd_null.
cdd_value cdd_apply(cdd_value a, cdd_value b, int op);

inline cdd_value cdd_and(cdd_value a, cdd_value b)
{
    return cdd_apply(a, b, cdd_op_and);
}
// a OR b as NOT (NOT a AND NOT b).
inline cdd_value cdd_or(cdd_value a, cdd_value b)
{
    return cdd_not(cdd_and(cdd_not(a), cdd_not(b)));
}
// a AND NOT b.
inline cdd_value cdd_minus(cdd_value a, cdd_value b)
{
    return cdd_and(a, cdd_not(b));
}
