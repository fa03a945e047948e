// Writer primitives of the reply dialect and the two fixed error forms.
#include "server/json_writer.h"

#include "base/utf8.h"
#include "server/error_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// Copies the text in runs: begin is the first byte not yet written, and flush_to writes from there
// up to a byte that needs treatment. For a"b the quote is met at i = 1, so the a goes out, then a
// backslash, and the last flush writes the quote together with the b.
void write_quoted(std::ostream& out, std::string_view text)
{
    out.put('"');
    std::string_view::size_type begin = 0;
    std::string_view::size_type i = 0;
    const auto flush_to = [&](std::string_view::size_type end) {
        out.write(text.data() + begin, static_cast<std::streamsize>(end - begin));
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            flush_to(i);
            out.put('\\');
            // The quote or backslash itself is still unwritten and goes out as the head of the
            // next run.
            begin = i;
            ++i;
        } else if (c < 0x80) {
            ++i;
        } else if (const std::size_t length = base::utf8SequenceLength(text, i); length != 0) {
            // A whole multi-byte character stays in the run; stepping into its middle would turn
            // its later bytes into replacements.
            i += length;
        } else {
            // A byte that begins no character (a client's text cut or sent in another
            // encoding) would make the whole reply unreadable to a strict decoder.
            flush_to(i);
            out.write(base::utf8Replacement.data(), static_cast<std::streamsize>(base::utf8Replacement.size()));
            // Just one byte is passed over, so the next is judged afresh: two stray bytes in a row
            // give two replacements.
            begin = ++i;
        }
    }
    flush_to(text.size());
    out.put('"');
}

void json_write_key(std::ostream& out, std::string_view key)
{
    write_quoted(out, key);
    out.put(':');
}

// Compares the flags that change the text of a double. A pending width counts too, since << would
// pad to it while an unformatted write would not.
bool in_reply_number_format(const std::ostream& out)
{
    constexpr std::ios_base::fmtflags layout =
        std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase;
    return (out.flags() & layout) == std::ios_base::scientific && out.precision() == reply_digits && out.width() == 0;
}

// The text gets no terminating zero, so callers need the returned end. The longest case is
// -1.797693134862315708e+308: sign, digit, point, 18 digits and five characters of exponent make
// 26, within max_double_text.
char* format_reply_double(char* at, double value)
{
    if (std::fabs(value) > std::numeric_limits<double>::max()) {
        constexpr std::string_view infinity = "Infinity";
        return std::copy(infinity.begin(), infinity.end(), at);
    }
    // The characters the stream would write (both are printf's %.18e), without its
    // multi-precision formatting, which dominated long replies. At most 26 characters.
    return std::to_chars(at, at + max_double_text, value, std::chars_format::scientific, static_cast<int>(reply_digits))
        .ptr;
}

void write_double(std::ostream& out, double value)
{
    if (in_reply_number_format(out)) {
        char text[max_double_text];
        out.write(text, format_reply_double(text, value) - text);
    } else if (std::fabs(value) > std::numeric_limits<double>::max()) {
        out << "Infinity";
    } else {
        out << value;
    }
}

void write_bool(std::ostream& out, bool value)
{
    out << std::boolalpha << value;
}

void set_reply_number_format(std::ostream& out)
{
    // The mask clears a fixed setting while scientific is set; in_reply_number_format compares the
    // whole field and would fail with both bits on.
    out.setf(std::ios_base::scientific, std::ios_base::floatfield);
    out.precision(reply_digits);
}

void json_writer::write_comma()
{
    if (!first) {
        out->put(',');
    }
    first = false;
}

void json_writer::open_object()
{
    out->put('{');
    first = true;
}

// Clearing the flag matters for an empty object: in {"a":{},"b":1} no inner field has cleared it,
// and the comma before "b" depends on it.
void json_writer::close_object()
{
    first = false;
    out->put('}');
}

void json_writer::write_key(std::string_view key)
{
    write_comma();
    json_write_key(*out, key);
}

void json_writer::write_field(std::string_view key, std::string_view text)
{
    write_key(key);
    write_quoted(*out, text);
}

void json_writer::write_null_field(std::string_view key)
{
    write_key(key);
    *out << "null";
}

void json_writer::write_uint_field(std::string_view key, uint64_t value)
{
    write_key(key);
    *out << value;
}

void json_writer::write_int_field(std::string_view key, int64_t value)
{
    write_key(key);
    *out << value;
}

void json_writer::write_error_reply(const error_record& record)
{
    // The flag is set first so that the reply is well formed whatever a failed command
    // left behind.
    open_object();
    write_field("res", "error");
    write_key("info");
    open_object();
    write_error_record(record, *this);
    close_object();
    close_object();
    out->put('\n');
    out->flush();
}

void write_hash_error(std::string_view text, json_writer& writer)
{
    writer.set_first();
    writer.open_object();
    writer.write_field("#error", text);
    writer.close_object();
    writer.stream().flush();
}
