// Symbols: the out-of-line accessors of the handle.
#include "modeldoc/symbol.h"

#include <utility>

namespace QORL {

void symbol_t::setName(std::string name) const
{
    assert(data);
    // Replaces the text_ref rather than editing the text shared with frame indexes.
    data->name = internal::text_ref(std::move(name));
}

type_t symbol_t::getType() const
{
    assert(data);
    return data->type;
}

void symbol_t::setType(type_t type) const
{
    assert(data);
    data->type = std::move(type);
}

frame_t symbol_t::getFrame() const
{
    assert(data);
    // A null from lock(), once the frame's record is gone, gives the empty frame.
    return frame_t(data->frame.lock());
}

}  // namespace QORL
