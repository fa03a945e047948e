// The run bound of a statistical query: Pr[<=5](...) bounds time, Pr[#<=5](...) bounds
// steps. The parser records the kind as a constant operand; every reader asks here, so that
// the code the parser writes is known in one place.
#pragma once

#include "modeldoc/expression.h"

namespace query {

// True when the constant bound-kind operand marks a step bound ("#<="); the parser writes 0
// for a step bound and 1 for a time bound.
inline bool isStepBound(const QORL::expression_t& kind)
{
    return kind.getValue() == 0;
}

}  // namespace query
