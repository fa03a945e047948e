// error_record, its JSON fields and the conversion from a located document error.
#include "server/error_record.h"

#include "base/utf8.h"
#include "modeldoc/error.h"
#include "server/json_fields.h"
#include "server/json_writer.h"

#include <algorithm>

error_record error_record::plain(std::string message)
{
    error_record record;
    record.msg = std::move(message);
    return record;
}

void write_error_record(const error_record& record, json_writer& writer)
{
    writer.write_field("path", record.path);
    writer.write_uint_field("begln", record.begln);
    writer.write_uint_field("begcol", record.begcol);
    writer.write_uint_field("endln", record.endln);
    writer.write_uint_field("endcol", record.endcol);
    writer.write_field("msg", record.msg);
    writer.write_field("ctx", record.ctx);
}

namespace {

// The part of source at [offset, offset + length), cut to the text: a span that
// points past the end (a stale or foreign position) gives what remains, never a throw. A
// span that ends or begins inside a UTF-8 character takes the whole character: half of one
// is no text.
std::string cut_context(const std::string& source, uint32_t offset, uint32_t length)
{
    const std::size_t begin = std::min<std::size_t>(offset, source.size());
    const std::size_t end = begin + std::min<std::size_t>(length, source.size() - begin);
    const std::size_t from = base::utf8CharacterStart(source, begin);
    return source.substr(from, base::utf8CharacterEnd(source, end) - from);
}

}  // namespace

void write_located_message(error_record& record, const located_error_parts& error, const std::string* source)
{
    record.path = std::string(error.path);
    record.msg = std::string(error.message);
    const bool unplaced =
        error.span_start == QORL::position_t::UNKNOWN_POSITION || error.span_end == QORL::position_t::UNKNOWN_POSITION;
    if (unplaced) {
        // No place at all: line and column 0, never a column read off the unknown position.
        record.begln = 0;
        record.begcol = 0;
        record.endln = 0;
        record.endcol = 0;
    } else if (error.span_start < error.start_line_position || error.span_end < error.end_line_position) {
        // The span does not lie in its lines: the place is lost.
        record.begln = 0;
        record.begcol = 1;
        record.endln = UINT32_MAX;
        record.endcol = 0;
        record.ctx = std::string(error.context);
        return;
    } else {
        record.begln = error.start_line;
        record.begcol = error.span_start - error.start_line_position + 1;
        record.endln = error.end_line;
        record.endcol = error.span_end - error.end_line_position + 1;
    }
    if (!error.path.empty()) {
        record.ctx = std::string(error.context);
    } else if (source != nullptr) {
        const bool has_span = error.span_start >= 1 && error.span_start <= 2147483646 && error.span_end != 0 &&
                              error.start_line_position != 0;
        if (has_span) {
            // An inverted span (end before start) selects nothing.
            const uint32_t length = error.span_end >= error.span_start ? error.span_end - error.span_start : 0;
            record.ctx = cut_context(*source, error.span_start - error.start_line_position, length);
        } else {
            record.ctx = *source;
        }
    } else {
        // Neither a path nor a text to quote: the error's own context.
        record.ctx = std::string(error.context);
    }
}

void write_located_message(error_record& record, const QORL::error_t& error, const std::string* source)
{
    const located_error_parts parts{
        .path = error.start.path,
        .start_line_position = error.start.position,
        .start_line = error.start.line,
        .end_line_position = error.end.position,
        .end_line = error.end.line,
        .span_start = error.position.start,
        .span_end = error.position.end,
        .message = error.message,
        .context = error.context,
    };
    write_located_message(record, parts, source);
}

void write_error_item(const QORL::error_t& error, json_writer& writer)
{
    error_record record;
    write_located_message(record, error, nullptr);
    write_error_record(record, writer);
}

void write_error_items(json_writer& writer, const std::vector<QORL::error_t>& items)
{
    write_object_array(writer, items, [&writer](const QORL::error_t& item) { write_error_item(item, writer); });
}
