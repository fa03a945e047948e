// The reader and writer as every command function receives them: variants with one
// alternative each, always used through visitation.
#pragma once

#include "server/json_reader.h"
#include "server/json_writer.h"

#include <variant>

using message_reader = std::variant<json_reader>;
using message_writer = std::variant<json_writer>;

inline json_reader& as_json(message_reader& reader)
{
    return std::visit([](json_reader& r) -> json_reader& { return r; }, reader);
}

inline json_writer& as_json(message_writer& writer)
{
    return std::visit([](json_writer& w) -> json_writer& { return w; }, writer);
}

// {"res":"ok","info":<written by write_info>}, a newline and a flush.
template <typename WriteInfo>
void write_ok_reply(json_writer& writer, WriteInfo&& write_info)
{
    writer.open_object();
    writer.write_field("res", "ok");
    writer.write_key("info");
    write_info(writer);
    writer.close_object();
    writer.stream().put('\n');
    writer.stream().flush();
}
