// A double as every reply writes it (scientific, 18 digits after the point, Infinity).
#pragma once

#include "server/json_writer.h"

#include <sstream>
#include <string>

namespace reply_numbers {

inline std::string number(double value)
{
    std::ostringstream out;
    set_reply_number_format(out);
    write_double(out, value);
    return out.str();
}

}  // namespace reply_numbers
