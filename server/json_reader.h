// Streaming reader of the request dialect: an order-bound subset of JSON. Quoted strings
// decode the JSON escapes (\" \\ \/ \b \f \n \r \t and \uXXXX, surrogate pairs to
// UTF-8) and keep raw characters, line breaks included, as they are. Each caller knows the
// fields it expects and reads them in a fixed order; there is no document tree.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

class json_reader
{
public:
    // A malformed request; the request loop answers it with {"#error":text}.
    class ParseError : public std::runtime_error
    {
    public:
        explicit ParseError(const std::string& message) : std::runtime_error(message) {}
        ~ParseError() override = default;
    };

    explicit json_reader(std::istream& input) : in(&input) {}

    std::istream& stream() const { return *in; }

    // Set by whoever consumes an opening '{': the next field reader then reads no ','.
    void set_first() { first = true; }
    bool is_first() const { return first; }

    // Skips white space, reads one character and requires it to be c. End of input
    // raises std::runtime_error with the end-of-input text.
    void expect(char c);
    void expect_quote() { expect('"'); }

    // ["," unless first] '"' name '"' ':' value. A different name raises ParseError.
    void read_string_field(const std::string& name, std::string& value);
    void read_double_field(const std::string& name, double& value);
    void read_int_field(const std::string& name, int32_t& value);

    // A bare number value: "Infinity" directly at the current character gives +inf
    // (0 for an integer); otherwise the standard stream extraction of the type.
    void read_double(double& value);
    void read_int(int32_t& value);
    void read_uint(uint32_t& value);
    void read_uint64(uint64_t& value);

    // ["," unless first] '"' name '"' ':', the head of every field; the caller reads the value.
    void read_field_name(const std::string& name);

private:
    std::istream* in;
    bool first = true;
};

// The text of the error that end of input raises wherever a character is expected.
extern const char* const unexpected_eof_text;

// Skips white space and reads [A-Za-z$_][A-Za-z0-9$_]*; the first other character
// stays unread.
std::string read_identifier(std::istream& in);

// Reads one string value (quoted, or a bare word when no quote opens it). A malformed escape
// raises ParseError after the string has been read to its closing quote.
std::string read_string_value(std::istream& in);

// The field "args" as a string, then the request's closing '}'.
void read_args_string(json_reader& reader, std::string& args);
