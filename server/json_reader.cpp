// Reader primitives of the request dialect. Every fault raises an exception where it
// is found; characters already consumed stay consumed (there is no resynchronisation).
#include "server/json_reader.h"

#include "base/utf8.h"

#include <limits>
#include <string>
#include <utility>

const char* const unexpected_eof_text = "Unexpected EOF. Please terminate by issuing a 'quit' command.";

namespace {

constexpr int end_of_input = std::char_traits<char>::eof();

// White space of the classic locale.
bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_letter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_identifier_start(int c)
{
    return is_letter(c) || c == '$' || c == '_';
}

bool is_identifier_part(int c)
{
    return is_identifier_start(c) || (c >= '0' && c <= '9');
}

void skip_space(std::istream& in)
{
    while (is_space(in.peek())) {
        in.get();
    }
}

// A character was due but the stream gave none.
[[noreturn]] void throw_missing_character(const std::istream& in)
{
    if (in.eof()) {
        throw std::runtime_error(unexpected_eof_text);
    }
    throw std::runtime_error("Unspecified error while parsing");
}

// The character that begins with head, as found where another was due: a byte that leads a
// UTF-8 sequence takes the bytes that continue it along, so that a message never quotes half
// of a character.
std::string found_character(std::streambuf& buffer, int head)
{
    std::string found(1, static_cast<char>(head));
    const std::size_t length = head >= 0xF0 ? 4 : head >= 0xE0 ? 3 : head >= 0xC0 ? 2 : 1;
    while (found.size() < length) {
        const int next = buffer.sgetc();
        if (next < 0x80 || next > 0xBF) break;
        found += static_cast<char>(buffer.sbumpc());
    }
    return found;
}

// Leaves a stream that failed inside a number readable again; at end of input the
// state stays as it is so that the request loop sees the end.
void recover_after_failed_number(std::istream& in)
{
    if (!in.eof()) {
        in.clear();
    }
}

}  // namespace

void json_reader::expect(char c)
{
    skip_space(*in);
    const int found = in->get();
    if (found == end_of_input) {
        throw_missing_character(*in);
    }
    if (found != static_cast<unsigned char>(c)) {
        std::string message = "Expected '";
        message += c;
        message += "', found '";
        message += found_character(*in->rdbuf(), found);
        message += "'.";
        throw ParseError(message);
    }
}

std::string read_identifier(std::istream& in)
{
    skip_space(in);
    const int head = in.get();
    if (head == end_of_input) {
        throw_missing_character(in);
    }
    if (!is_identifier_start(head)) {
        std::string message = "Invalid identifier character '";
        message += found_character(*in.rdbuf(), head);
        message += "' found.";
        throw json_reader::ParseError(message);
    }
    std::string identifier(1, static_cast<char>(head));
    for (;;) {
        const int next = in.peek();
        if (is_identifier_part(next)) {
            identifier += static_cast<char>(in.get());
        } else if (next == '\\') {
            in.get();
            throw json_reader::ParseError("UnicodeEscapeSequence not yet supported");
        } else {
            return identifier;
        }
    }
}

namespace {

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escapes of a quoted string (the standard JSON set) as it is read. A malformed
// escape is remembered, the string is read on to its closing quote, and then it is refused:
// the reader then stands after the string, not inside it.
class string_decoder
{
public:
    explicit string_decoder(std::streambuf& buffer) : buffer(buffer) {}

    // After the backslash. False at the end of input.
    bool escape(std::string& value)
    {
        const int c = buffer.sbumpc();
        switch (c) {
        case end_of_input: return false;
        case '"':
        case '\\':
        case '/': value += static_cast<char>(c); return true;
        case 'b': value += '\b'; return true;
        case 'f': value += '\f'; return true;
        case 'n': value += '\n'; return true;
        case 'r': value += '\r'; return true;
        case 't': value += '\t'; return true;
        case 'u': return unicode(value);
        default: {
            std::string message = "Invalid escape sequence '\\";
            message += found_character(buffer, c);
            message +=
                "' in a string (the escapes are \\\" \\\\ \\/ \\b \\f \\n \\r \\t and \\u with four hexadecimal digits)";
            refuse(std::move(message));
            return true;
        }
        }
    }

    // Raises the first fault met, if any.
    void finish() const
    {
        if (!fault.empty()) throw json_reader::ParseError(fault);
    }

private:
    std::streambuf& buffer;
    std::string fault;

    void refuse(std::string message)
    {
        if (fault.empty()) fault = std::move(message);
    }

    // Four hexadecimal digits after "\u"; -1 when they are not (the characters read stay
    // part of the string's text, so that a quote among them still ends it).
    long hex4(std::string& seen)
    {
        long code = 0;
        for (int k = 0; k < 4; ++k) {
            const int c = buffer.sgetc();
            const int digit = hex_digit_value(c);
            if (digit < 0) return -1;
            seen += static_cast<char>(buffer.sbumpc());
            code = code * 16 + digit;
        }
        return code;
    }

    bool unicode(std::string& value)
    {
        std::string seen;
        const long code = hex4(seen);
        if (code < 0) {
            refuse("Invalid escape sequence '\\u" + seen + "' in a string: \\u takes four hexadecimal digits");
            return true;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            refuse("Unpaired surrogate '\\u" + seen + "' in a string");
            return true;
        }
        if (code < 0xD800 || code > 0xDBFF) {
            base::appendUtf8(value, static_cast<std::uint32_t>(code));
            return true;
        }
        // A high surrogate: its low half must follow as a second escape.
        std::string low_seen;
        long low = -1;
        if (buffer.sgetc() == '\\') {
            buffer.sbumpc();
            if (buffer.sgetc() == 'u') {
                buffer.sbumpc();
                low = hex4(low_seen);
            } else {
                // Not a low half: the escape after it is read on its own.
                refuse("Unpaired surrogate '\\u" + seen + "' in a string");
                return escape(value);
            }
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            refuse("Unpaired surrogate '\\u" + seen + "' in a string");
            if (low >= 0) base::appendUtf8(value, static_cast<std::uint32_t>(low));
            return true;
        }
        base::appendUtf8(value, 0x10000 + ((static_cast<std::uint32_t>(code) - 0xD800) << 10) +
                                    (static_cast<std::uint32_t>(low) - 0xDC00));
        return true;
    }
};

}  // namespace

std::string read_string_value(std::istream& in)
{
    skip_space(in);
    const int head = in.get();
    if (head == end_of_input) {
        throw json_reader::ParseError("Expected string literal");
    }
    std::string value;
    if (head != '"') {
        // A value without an opening quote is the word up to the next white space.
        value += static_cast<char>(head);
        for (int next = in.peek(); next != end_of_input && !is_space(next); next = in.peek()) {
            value += static_cast<char>(in.get());
        }
        return value;
    }
    // Models arrive as one string of many kilobytes: read from the buffer directly, the plain
    // characters gathered in a block that is appended whole.
    std::streambuf* buffer = in.rdbuf();
    string_decoder decoder(*buffer);
    char block[4096];
    size_t held = 0;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c != '"' && c != '\\' && c != end_of_input) {
            block[held++] = static_cast<char>(c);
            if (held == sizeof block) {
                value.append(block, held);
                held = 0;
            }
            continue;
        }
        value.append(block, held);
        held = 0;
        if (c == '"') {
            decoder.finish();
            return value;
        }
        if (c == end_of_input || !decoder.escape(value)) {
            in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            throw json_reader::ParseError("Expected string literal");
        }
    }
}

void json_reader::read_field_name(const std::string& name)
{
    if (first) {
        first = false;
    } else {
        expect(',');
    }
    expect_quote();
    const std::string found = read_identifier(*in);
    if (found != name) {
        throw ParseError("Field name \"" + name + "\" expected, \"" + found + "\" found.");
    }
    expect_quote();
    expect(':');
}

void json_reader::read_string_field(const std::string& name, std::string& value)
{
    read_field_name(name);
    value = read_string_value(*in);
}

void json_reader::read_double_field(const std::string& name, double& value)
{
    read_field_name(name);
    read_double(value);
}

void json_reader::read_int_field(const std::string& name, int32_t& value)
{
    read_field_name(name);
    read_int(value);
}

namespace {

// The one identifier a number may be; an integer has no infinity and reads it as 0.
template <typename Number>
void read_number(std::istream& in, Number& value, Number infinity)
{
    // No white space is skipped before this look: "Infinity" must follow directly.
    if (in.peek() == 'I') {
        if (read_identifier(in) != "Infinity") {
            throw json_reader::ParseError("Expected number, got unknown identifier");
        }
        value = infinity;
        return;
    }
    Number read{};
    if (!(in >> read)) {
        recover_after_failed_number(in);
        throw json_reader::ParseError("Expected number");
    }
    value = read;
}

}  // namespace

void json_reader::read_double(double& value)
{
    read_number(*in, value, std::numeric_limits<double>::infinity());
}

void json_reader::read_int(int32_t& value)
{
    read_number<int32_t>(*in, value, 0);
}

void json_reader::read_uint(uint32_t& value)
{
    read_number<uint32_t>(*in, value, 0);
}

void json_reader::read_uint64(uint64_t& value)
{
    read_number<uint64_t>(*in, value, 0);
}

void read_args_string(json_reader& reader, std::string& args)
{
    reader.read_string_field("args", args);
    reader.expect('}');
}
