// Declarations blocks: adding function records.
#include "modeldoc/declarations.h"

#include <utility>

namespace QORL {

// Appends a function record and its symbol, looking the name up before adding it, since afterwards
// the name would be found even without a duplicate.
bool declarations_t::addFunction(type_t type, const std::string& name, position_t position, function_t*& out)
{
    std::int32_t previous = frame.getIndexOf(name);
    function_t& record = functions.emplace_back();
    out = &record;
    record.uid = frame.addSymbol(name, std::move(type), position, &record);
    return previous == -1;
}

}  // namespace QORL
