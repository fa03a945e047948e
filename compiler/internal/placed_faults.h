// Faults raised while a piece of the model compiles are faults of that piece: one raised
// without a place of its own (a folded ln(0.0), a compile error of generated code) takes the
// position of the innermost enclosing expression that has one.
#pragma once

#include "model/exceptions.h"
#include "modeldoc/position.h"

namespace compiler_internal {

// Runs emit; a CannotEvaluateExpression or CompileError it raises without a position gets
// position, when that is known.
template <typename Emit>
decltype(auto) placingFaults(const QORL::position_t& position, Emit&& emit)
{
    try {
        return emit();
    } catch (CannotEvaluateExpression& error) {
        if (error.getPosition().isUnknown()) {
            error.setPosition(position);
        }
        throw;
    } catch (const CompileError& error) {
        if (error.getPosition().isUnknown() && !position.isUnknown()) {
            throw CompileError(error.what(), position);
        }
        throw;
    }
}

}  // namespace compiler_internal
