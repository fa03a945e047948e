// Clock names by clock number, through the table of clock positions.
#include "model/system_clock_accessor.h"

#include "model/evaluation_context.h"
#include "model/system.h"
#include "model/variable.h"

SystemClockAccessor::SystemClockAccessor(const System& system, DiscreteState* state) : system(&system)
{
    EvaluationContext context(state, nullptr);
    const size_t count = system.clockCount();
    table.reserve(count);
    for (size_t p = 0; p < count; ++p) {
        const int32_t number = system.getClock(p)->getValue(context);
        table.push_back(number < 0 ? 0u : static_cast<uint32_t>(number));
    }
}

const std::string& SystemClockAccessor::getClockName(uint32_t c) const
{
    // A clock owns its name: clock arrays do not share their elements' names.
    return system->getClock(table[c])->name.ownText();
}
