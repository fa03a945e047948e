// The result types the expression rules give: childless primitives at the unknown position.
#pragma once

#include "modeldoc/type.h"

namespace QORL::internal {

inline type_t resultType(kind_t kind)
{
    return type_t::createPrimitive(kind, position_t::unknown());
}

}  // namespace QORL::internal
