// Composite values of the reply dialect built on json_writer: arrays ('[', the items
// separated by commas, ']') and boolean fields. An item writer writes one whole value;
// objects inside it set and clear the writer's first-field flag themselves.
#pragma once

#include "server/json_writer.h"

#include <ostream>
#include <string_view>

// [item, item, ...] with write_item(item) writing each; [] for no items.
template <typename Items, typename WriteItem>
void write_array(json_writer& writer, const Items& items, WriteItem&& write_item)
{
    std::ostream& out = writer.stream();
    out.put('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            out.put(',');
        }
        first = false;
        write_item(item);
    }
    out.put(']');
}

// write_array with each item an object: '{', write_fields(item) with the first-field flag
// set, '}'.
template <typename Items, typename WriteFields>
void write_object_array(json_writer& writer, const Items& items, WriteFields&& write_fields)
{
    write_array(writer, items, [&writer, &write_fields](const auto& item) {
        writer.open_object();
        write_fields(item);
        writer.close_object();
    });
}

// The comma rule, "key": and true or false.
inline void write_bool_field(json_writer& writer, std::string_view key, bool value)
{
    writer.write_key(key);
    write_bool(writer.stream(), value);
}
