// The operands of a binary operator's type rule and the classes every such rule asks of both
// first.
#pragma once

#include "modeldoc/expression.h"
#include "typecheck/type_predicates.h"

namespace QORL::internal {

struct binary_operands_t
{
    explicit binary_operands_t(const expression_t& e)
        : a(e[0]),
          b(e[1]),
          integral(hasIntegralType(a) && hasIntegralType(b)),
          numeric(hasNumericType(a) && hasNumericType(b))
    {
    }

    const expression_t& a;
    const expression_t& b;
    bool integral;  ///< both operands integral
    bool numeric;   ///< both operands numeric
};

}  // namespace QORL::internal
