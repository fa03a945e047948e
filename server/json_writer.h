// Streaming writer of the reply dialect: fields go straight onto the stream in a fixed
// order, without white space. Strings follow the standard quoted-string insertion: a
// backslash before every quote and backslash, nothing else escaped (a newline inside a
// text stays a raw newline on the wire). A reply is UTF-8 whatever its texts hold: a byte
// that begins no UTF-8 character is written as U+FFFD.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <utility>

struct error_record;
struct plain_series;

class json_writer
{
public:
    explicit json_writer(std::ostream& output) : out(&output) {}

    std::ostream& stream() const { return *out; }

    // Set by the writer of an opening '{': the next field writes no ','.
    void set_first() { first = true; }
    // Cleared before a nested object's '}', so that the enclosing object's next field
    // gets its comma.
    void clear_first() { first = false; }
    bool is_first() const { return first; }

    // '{' and the first-item flag set.
    void open_object();
    // The flag cleared and '}'.
    void close_object();

    // The comma rule, then "key":. The caller writes the value.
    void write_key(std::string_view key);
    // The comma rule, "key": and the quoted text.
    void write_field(std::string_view key, std::string_view text);
    void write_null_field(std::string_view key);
    void write_uint_field(std::string_view key, uint64_t value);
    void write_int_field(std::string_view key, int64_t value);

    // {"res":"error","info":{<the record>}}, a newline and a flush.
    void write_error_reply(const error_record& record);

    // Plot data (plain_series.cpp). {"x":x,"y":y}.
    void write_point(const std::pair<double, double>& point);
    // {"title":...,"type":...,"color":...,"points":[point, ...]}.
    void write_series(const plain_series& series);

private:
    void write_comma();

    std::ostream* out;
    bool first = true;
};

// The quoted text: a backslash before every quote and every backslash, U+FFFD for each byte
// that begins no well-formed UTF-8 sequence.
void write_quoted(std::ostream& out, std::string_view text);

// The quoted key and ':'.
void json_write_key(std::ostream& out, std::string_view key);

// A double in the stream's format; a magnitude above the largest finite double is the
// bare token Infinity, whatever its sign.
void write_double(std::ostream& out, double value);

// The stream writes doubles in the reply number format (set_reply_number_format, no width,
// sign or case flags): format_reply_double gives the same text.
bool in_reply_number_format(const std::ostream& out);
// Room for one double in the reply format.
inline constexpr int max_double_text = 32;
// The text of value in the reply number format at `at` (at most max_double_text characters,
// Infinity for a magnitude above the largest finite double); the end of the text.
char* format_reply_double(char* at, double value);

// true or false, switching the stream to alphabetic booleans.
void write_bool(std::ostream& out, bool value);

// The number format of every reply: scientific with 18 digits after the point, so
// that 0.5 reads 5.000000000000000000e-01. Set once on standard output at start-up.
inline constexpr std::streamsize reply_digits = 18;
void set_reply_number_format(std::ostream& out);

// {"#error":text} and a flush; no newline follows.
void write_hash_error(std::string_view text, json_writer& writer);
