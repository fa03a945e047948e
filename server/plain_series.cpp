// The writers of points and plain series.
#include "server/plain_series.h"

#include "server/json_fields.h"
#include "server/json_writer.h"

void json_writer::write_point(const std::pair<double, double>& point)
{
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
