// An error or a warning of a model, located in the model document.
//
// It holds copies of the position records that cover the start and the end of the fault, so
// it stays valid without the document; the command server throws it to report a located
// error.
#pragma once

#include <string>
#include <utility>

#include "modeldoc/position.h"
#include "modeldoc/position_index.h"

namespace QORL {

struct error_t
{
    position_index_t::line_t start;  ///< the record covering the start of the fault
    position_index_t::line_t end;    ///< the record covering its end
    position_t position;             ///< the character range
    std::string message;             ///< as a rule a message key beginning with "$"
    std::string context;             ///< the phase or place, e.g. "(typechecking)"

    error_t(position_index_t::line_t start, position_index_t::line_t end, position_t position, std::string message,
            std::string context)
        : start(std::move(start)),
          end(std::move(end)),
          position(position),
          message(std::move(message)),
          context(std::move(context))
    {
    }
};

}  // namespace QORL
