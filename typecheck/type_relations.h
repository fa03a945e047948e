// Sameness of scalar-set types, the one type relation that is not a member of TypeChecker
// (the others are declared in type_checker.h).
#pragma once

#include "modeldoc/type.h"

namespace QORL {

/// Whether two scalar-set types, or two array index types, are the same: const, meta and
/// reference wrappers are ignored, typedef names must agree, scalar sets must be the same
/// declaration and integer ranges must have structurally equal bounds.
bool isSameScalarType(const type_t& a, const type_t& b);

}  // namespace QORL
