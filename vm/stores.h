// The writes of a block of byte code that only stores constants into plain variables (an
// update such as x = 0, id = pid once its parameters are folded: storeI and storeIPop
// instructions, then halt), applied without the interpreter. A hot loop that fires edges
// may take them and apply them itself, without the interpreter's dispatch, when every write
// goes to a static integer slot or a clock and the variable accepts the value.
#pragma once

#include "model/evaluation_context.h"

#include <cstdint>
#include <vector>

class Expression;

namespace vm {

// One write of a constant: to an integer slot of the state (a static StateVariable), or to
// a clock (a static ClockVariable, by its clock number).
struct Store
{
    enum Kind : uint8_t { INT, CLOCK };
    Kind kind;
    uint32_t target;
    int32_t value;

    // What the variable's setValue does with an accepted value.
    void apply(EvaluationContext& context) const
    {
        if (kind == CLOCK) {
            context.assignValue(target, value);
        } else {
            context.setInt(target, value);
        }
    }
};

// out := the writes of e in order, true, when e is a block of constant stores into static
// integer slots and clocks that accept the values and whose evaluation polls nothing; false
// otherwise (out then empty). A refused value (out of an integer's range, a negative value
// for a clock that is not hybrid) leaves the block to the interpreter, which reports it.
bool directStores(const Expression& e, std::vector<Store>& out);

inline void applyAll(const std::vector<Store>& stores, EvaluationContext& context)
{
    for (const Store& s : stores) {
        s.apply(context);
    }
}

}  // namespace vm
