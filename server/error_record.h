// The located error of every error reply: where in the model document a fault lies and
// what it says, and its conversion from a located error of the parsed document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class json_writer;

namespace QORL {
struct error_t;
}

struct error_record
{
    std::string path;     // document path of the faulty element, or empty
    uint32_t begln = 0;   // line of the first character; 0 when there is no place
    uint32_t begcol = 0;  // column of the first character, from 1; 0 when there is no place
    uint32_t endln = 0;
    uint32_t endcol = 0;
    std::string msg;  // often a message key beginning with "$"
    std::string ctx;  // the text the fault concerns, or a fallback

    // A record with only a message: empty path and context, no place.
    static error_record plain(std::string message);
};

// The seven fields in the order path, begln, begcol, endln, endcol, msg, ctx; the
// caller writes the braces.
void write_error_record(const error_record& record, json_writer& writer);

// What a located error of the document says, flattened: the line records that cover
// the start and the end of the fault, the fault's span in the document's position
// space, its message and its context. Kept apart from the document's error type so that
// the conversion can be used (and tested) on its own.
struct located_error_parts
{
    std::string_view path;         // path of the start line record
    uint32_t start_line_position;  // where the start record's line begins
    uint32_t start_line;
    uint32_t end_line_position;  // where the end record's line begins
    uint32_t end_line;
    uint32_t span_start;
    uint32_t span_end;
    std::string_view message;
    std::string_view context;
};

// Fills record from a located error. source is the text the span points into (a query
// text), or null; it only supplies the context of errors without a path.
void write_located_message(error_record& record, const located_error_parts& error, const std::string* source);

// Fills record from a located error of the document: its start and end line records, its
// span, message and context. source as above.
void write_located_message(error_record& record, const QORL::error_t& error, const std::string* source);

// Converts a document error or warning with no source text and writes its seven fields;
// the caller writes the braces.
void write_error_item(const QORL::error_t& error, json_writer& writer);

// The document's error or warning list as an array of objects, each with the fields of
// write_error_item; [] for an empty list.
void write_error_items(json_writer& writer, const std::vector<QORL::error_t>& items);
