// The writers of points and plain series.
#include "server/plain_series.h"

#include "server/json_fields.h"
#include "server/json_writer.h"

#include <string_view>

void json_writer::write_point(const std::pair<double, double>& point)
{
    std::ostream& out = stream();
    // Plots hold millions of points: each goes out in one piece, as the fields below write it.
    if (in_reply_number_format(out)) {
        char text[2 * max_double_text + 16];
        char* end = text;
        for (const char c : std::string_view("{\"x\":")) *end++ = c;
        end = format_reply_double(end, point.first);
        for (const char c : std::string_view(",\"y\":")) *end++ = c;
        end = format_reply_double(end, point.second);
        *end++ = '}';
        out.write(text, end - text);
        first = false;
        return;
    }
    open_object();
    write_key("x");
    write_double(stream(), point.first);
    write_key("y");
    write_double(stream(), point.second);
    close_object();
}

void json_writer::write_series(const plain_series& series)
{
    open_object();
    write_field("title", series.title);
    write_field("type", series.type);
    write_field("color", series.color);
    write_key("points");
    write_array(*this, *series.points, [this](const std::pair<double, double>& point) { write_point(point); });
    close_object();
}
