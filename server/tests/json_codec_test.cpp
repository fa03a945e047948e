// The codec cases of the request and reply dialect, one table per direction: what a
// field reader makes of a piece of input, and what the writer puts on the wire.
#include "server/json_reader.h"
#include "server/json_writer.h"

#include "base/tests/utf8_testing.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// Runs json_reader and json_writer over in-memory string streams and compares the outcome with
// expected text. Two tables pin single fields: the reader's takes a piece of input to a value or
// an exact error message, the writer's takes a few writer calls to the exact output. The other
// tests check against an independent oracle: the stream's own number formatting, a separate UTF-8
// decoder, or an encoder built here from the ranges of the encoding. One test joins both
// directions by reading back what was written. A new stream and a new reader or writer serve each
// case, so no state passes from one case to the next.
enum class field_kind { string_field, double_field, int_field };

// One piece of input for one field reader, with the value it must give or the message it must fail
// with. The opening brace is left out of the input because the test puts the reader in the state
// that follows it.
struct read_case
{
    const char* name;
    const char* input;  // the text after the object's '{'
    // Picks the reader method to call and, with it, the alternative of expected that is looked at.
    field_kind kind;
    const char* field;
    // Must hold the alternative that belongs to kind: std::get throws std::bad_variant_access on
    // any other, so an int_field row writes int32_t{1} and not 1.0.
    std::variant<std::string, double, int32_t> expected;  // ignored when error is set
    // Null means that the read must succeed; otherwise the whole what() text has to match,
    // punctuation included.
    const char* error = nullptr;
};

// Shared by the table of readers and the table of writers, which also uses its negation.
const double infinity = std::numeric_limits<double>::infinity();

// The rows mark the edges of the dialect. Infinity is taken only directly after the colon: one
// blank before it and the same word is refused. An integer stops at the first character that
// cannot continue it, so 1.5 reads as 1, while 4294967296, which is 2^32 and beyond int32_t, is an
// error and does not wrap to 0. Text may be unquoted, and then ends at the blank.
const read_case read_cases[] = {
    {"infinity directly after the colon", "\"delay\":Infinity}", field_kind::double_field, "delay", infinity},
    {"infinity after a blank", "\"delay\": Infinity}", field_kind::double_field, "delay", 0.0, "Expected number"},
    {"Inf is no number", "\"delay\":Inf}", field_kind::double_field, "delay", 0.0,
     "Expected number, got unknown identifier"},
    {"Infinityx is no number", "\"delay\":Infinityx}", field_kind::double_field, "delay", 0.0,
     "Expected number, got unknown identifier"},
    {"negative infinity", "\"delay\":-Infinity}", field_kind::double_field, "delay", 0.0, "Expected number"},
    {"NaN", "\"delay\":NaN}", field_kind::double_field, "delay", 0.0, "Expected number"},
    {"null", "\"delay\":null}", field_kind::double_field, "delay", 0.0, "Expected number"},
    {"integer infinity reads 0", "\"n\":Infinity}", field_kind::int_field, "n", int32_t{0}},
    {"double with exponent", "\"delay\": 2.5e-1}", field_kind::double_field, "delay", 0.25},
    {"negative double", "\"delay\":-7.5}", field_kind::double_field, "delay", -7.5},
    {"integer", "\"n\" : -42}", field_kind::int_field, "n", int32_t{-42}},
    {"integer stops at the point", "\"n\":1.5}", field_kind::int_field, "n", int32_t{1}},
    {"integer out of range", "\"n\":4294967296}", field_kind::int_field, "n", int32_t{0}, "Expected number"},
    {"number missing at end of input", "\"n\":", field_kind::int_field, "n", int32_t{0}, "Expected number"},
    {"escaped quote and backslash", R"("args":"a\"b\\c")", field_kind::string_field, "args", std::string("a\"b\\c")},
    {"backslash-n is a line break", R"("args":"x\ny")", field_kind::string_field, "args", std::string("x\ny")},
    {"raw newline and tab stay", "\"args\":\"line 1\nline\t2\"", field_kind::string_field, "args",
     std::string("line 1\nline\t2")},
    {"bytes above 127 stay", "\"args\":\"\xc3\xa9t\xc3\xa9\"", field_kind::string_field, "args",
     std::string("\xc3\xa9t\xc3\xa9")},
    {"unquoted value is one word", "\"args\":abc def", field_kind::string_field, "args", std::string("abc")},
    {"empty string", "\"args\":\"\"}", field_kind::string_field, "args", std::string()},
    {"white space around the name and colon", " \" cmd \" : \"x\"", field_kind::string_field, "cmd", std::string("x")},
    {"unterminated string", "\"args\":\"abc", field_kind::string_field, "args", std::string(),
     "Expected string literal"},
    {"string missing at end of input", "\"args\": ", field_kind::string_field, "args", std::string(),
     "Expected string literal"},
    {"backslash at end of input", "\"args\":\"abc\\", field_kind::string_field, "args", std::string(),
     "Expected string literal"},
    {"wrong field name", "\"command\":\"x\"", field_kind::string_field, "cmd", std::string(),
     "Field name \"cmd\" expected, \"command\" found."},
    {"args where cmd is due", "\"args\":\"\"}", field_kind::string_field, "cmd", std::string(),
     "Field name \"cmd\" expected, \"args\" found."},
    {"name starting with a digit", "\"1cmd\":\"x\"", field_kind::string_field, "cmd", std::string(),
     "Invalid identifier character '1' found."},
    {"escape inside a name", "\"cm\\u0064\":\"x\"", field_kind::string_field, "cmd", std::string(),
     "UnicodeEscapeSequence not yet supported"},
    {"name not quoted", "cmd:\"x\"", field_kind::string_field, "cmd", std::string(), "Expected '\"', found 'c'."},
    // A message quotes the whole character it found, never the first byte of one.
    {"a character beyond ASCII where a quote is due", "\xc3\xa9:\"x\"", field_kind::string_field, "cmd", std::string(),
     "Expected '\"', found '\xc3\xa9'."},
    {"a character of four bytes where a colon is due", "\"cmd\"\xf0\x90\x8d\x88\"x\"", field_kind::string_field, "cmd",
     std::string(), "Expected ':', found '\xf0\x90\x8d\x88'."},
    {"a name starting beyond ASCII", "\"\xe2\x82\xac\":\"x\"", field_kind::string_field, "cmd", std::string(),
     "Invalid identifier character '\xe2\x82\xac' found."},
    {"a lead byte without its continuation", "\xc3:\"x\"", field_kind::string_field, "cmd", std::string(),
     "Expected '\"', found '\xc3'."},
    {"colon missing", "\"cmd\" \"x\"", field_kind::string_field, "cmd", std::string(), "Expected ':', found '\"'."},
    {"end of input before the name", "  ", field_kind::string_field, "cmd", std::string(),
     "Unexpected EOF. Please terminate by issuing a 'quit' command."},
};

// set_first() is the call that follows a consumed '{' in the round-trip test below; here the brace
// is not in the input, so the call alone prepares the reader for the first field of an object.
TEST(JsonCodec, FieldReadersFollowTheDialect)
{
    for (const read_case& c : read_cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        json_reader reader(in);
        reader.set_first();
        // Wrapped in a lambda so that the same read serves the rows that succeed and those that
        // fail. When the reader throws, control leaves before the comparison, so the expected
        // value of an error row is not looked at.
        auto read = [&] {
            switch (c.kind) {
            case field_kind::string_field: {
                std::string value;
                reader.read_string_field(c.field, value);
                EXPECT_EQ(std::get<std::string>(c.expected), value);
                break;
            }
            case field_kind::double_field: {
                double value = 0;
                reader.read_double_field(c.field, value);
                EXPECT_EQ(std::get<double>(c.expected), value);
                break;
            }
            case field_kind::int_field: {
                // Starts at -1 so that a row expecting 0, such as integer infinity, passes only if
                // the reader has stored the 0 itself.
                int32_t value = -1;
                reader.read_int_field(c.field, value);
                EXPECT_EQ(std::get<int32_t>(c.expected), value);
                break;
            }
            }
        };
        if (c.error == nullptr) {
            EXPECT_NO_THROW(read());
        } else {
            // Catching std::exception pins the message and leaves the exception's type open; the
            // test of malformed escapes further down is the one that asks for
            // json_reader::ParseError.
            try {
                read();
                ADD_FAILURE() << "no error raised";
            } catch (const std::exception& e) {
                EXPECT_STREQ(c.error, e.what());
            }
        }
    }
}

// A few calls on a writer over an empty stream, and the complete text they must leave there.
struct write_case
{
    const char* name;
    std::function<void(json_writer&)> write;
    const char* expected;
};

TEST(JsonCodec, WritersFollowTheDialect)
{
    // Finite doubles carry 18 digits after the point, so 0.25 becomes 2.500000000000000000e-01.
    // Both infinities come out as the bare word Infinity, without a sign. In strings only the
    // quote and the backslash gain a backslash; line breaks and tabs go out raw, which the
    // reader's table accepts in turn.
    const write_case cases[] = {
        {"a quarter", [](json_writer& w) { write_double(w.stream(), 0.25); }, "2.500000000000000000e-01"},
        {"a half", [](json_writer& w) { write_double(w.stream(), 0.5); }, "5.000000000000000000e-01"},
        {"ten", [](json_writer& w) { write_double(w.stream(), 10.0); }, "1.000000000000000000e+01"},
        {"largest finite double stays a number",
         [](json_writer& w) { write_double(w.stream(), std::numeric_limits<double>::max()); },
         "1.797693134862315708e+308"},
        {"positive infinity", [](json_writer& w) { write_double(w.stream(), infinity); }, "Infinity"},
        {"negative infinity", [](json_writer& w) { write_double(w.stream(), -infinity); }, "Infinity"},
        {"booleans",
         [](json_writer& w) {
             write_bool(w.stream(), true);
             w.stream() << ',';
             write_bool(w.stream(), false);
         },
         "true,false"},
        {"quote and backslash escaped, nothing else",
         [](json_writer& w) { w.write_field("msg", "say \"a\\b\"\n\tend"); }, "\"msg\":\"say \\\"a\\\\b\\\"\n\tend\""},
        {"comma only after the first field",
         [](json_writer& w) {
             w.open_object();
             w.write_field("a", "1");
             w.write_null_field("b");
             w.close_object();
         },
         "{\"a\":\"1\",\"b\":null}"},
        {"nested object gives the outer field its comma",
         [](json_writer& w) {
             w.open_object();
             // A key followed by an object: x, the first field inside, gets no comma, yet y after
             // the inner object must get one. Closing the inner object therefore has to leave the
             // writer in the state of an outer object that already holds a field.
             w.write_key("o");
             w.open_object();
             w.write_uint_field("x", 1);
             w.close_object();
             w.write_int_field("y", -2);
             w.close_object();
         },
         "{\"o\":{\"x\":1},\"y\":-2}"},
        {"unsigned all ones", [](json_writer& w) { w.write_uint_field("endln", UINT32_MAX); }, "\"endln\":4294967295"},
        {"hash error",
         [](json_writer& w) {
             // With the first-field mark cleared beforehand, the error object must still open with
             // no comma before its name.
             w.clear_first();
             write_hash_error("bad \"x\"", w);
         },
         "{\"#error\":\"bad \\\"x\\\"\"}"},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        // The rows with doubles depend on this: write_double follows the format of its stream, and
        // a stream left at its defaults would show 0.25 as just that.
        set_reply_number_format(out);
        json_writer writer(out);
        c.write(writer);
        EXPECT_EQ(c.expected, out.str());
    }
}

// Doubles in the reply format come out exactly as the stream itself formats them, whatever
// their magnitude, sign or kind; in any other format the stream writes them.
TEST(JsonCodec, DoublesAreWrittenAsTheStreamFormatsThem)
{
    // Values where formatting is delicate: both zeros, the smallest subnormal 5e-324, the smallest
    // normal number 2.2250738585072014e-308, two neighbouring doubles at 1e23, the largest finite
    // value, and NaN with either sign. Infinities are left out because the stream prints "inf"
    // where write_double prints "Infinity".
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -2.5,
                                  0.1,
                                  1e-300,
                                  5e-324,
                                  -5e-324,
                                  2.2250738585072014e-308,
                                  9.999999999999999e22,
                                  1e23,
                                  123456789012345678.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    // The fixed seed makes the generator give the same sequence in every run, so a failing value
    // can be met again.
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread the exponents evenly over the whole range of doubles, from subnormals
        // to the largest, which a uniform draw between two bounds would hardly do.
        const uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Drops the patterns whose exponent bits are all ones, which are infinities and NaNs:
        // about one in 2048.
        if (std::isfinite(value)) {
            values.push_back(value);
        }
        // Adds numbers of everyday size, which random bit patterns seldom give.
        values.push_back(std::uniform_real_distribution<double>(-1000, 1000)(random));
    }
    // Both streams get the same format, then one is written through write_double and the other
    // directly. ASSERT_EQ returns from this lambda only, so a mismatch in one format does not keep
    // the later formats from being tried.
    const auto expectSame = [&](const std::function<void(std::ostream&)>& format) {
        for (double value : values) {
            std::ostringstream written;
            std::ostringstream streamed;
            format(written);
            format(streamed);
            write_double(written, value);
            streamed << value;
            ASSERT_EQ(streamed.str(), written.str());
        }
    };
    expectSame([](std::ostream& out) { set_reply_number_format(out); });
    expectSame([](std::ostream& out) { out.precision(6); });
    // The reply format plus two flags: 1.0 must now come out as +1.000000000000000000E+00. A
    // shortcut in the writer that looked only at precision and scientific notation would miss both
    // the sign and the capital E.
    expectSame([](std::ostream& out) {
        set_reply_number_format(out);
        out.setf(std::ios_base::uppercase | std::ios_base::showpos);
    });
}

// A plot point goes out in one piece; its text must be the stream's own, digit for digit, in
// the reply format and in any other a stream may be set to.
TEST(JsonCodec, PlotPointsAreWrittenAsTheStreamWritesThem)
{
    // 2.5e-324 is no double itself: it lies just above half of the smallest subnormal, about
    // 4.94e-324, and rounds up to it.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  1.0 / 3,
                                  2.5e-324,
                                  -4.9e-324,
                                  2.2250738585072014e-308,
                                  1e308,
                                  -1e-300,
                                  123456789.125,
                                  9.999999999999999e22,
                                  std::nan(""),
                                  -std::nan("")};
    std::mt19937_64 random(12345);
    for (int k = 0; k < 2000; ++k) {
        // Every bit pattern but infinities: subnormals, NaNs and huge exponents included.
        const uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // NaNs stay in, whatever their sign and payload bits. An infinity cannot be checked this
        // way, since the stream's own text for it is "inf".
        if (!std::isinf(value)) values.push_back(value);
    }
    // The first entry is the reply format; the others differ from it in precision, notation, sign
    // or letter case. The text of a number can grow long here: in fixed notation 1e308 takes 309
    // digits before the point and 6 after it, so a writer that composes the point in one piece may
    // not count on a short number.
    const std::function<void(std::ostream&)> formats[] = {
        [](std::ostream& out) { set_reply_number_format(out); },
        [](std::ostream& out) { out.precision(3); },
        [](std::ostream& out) { out << std::fixed; },
        [](std::ostream& out) {
            set_reply_number_format(out);
            out << std::showpos;
        },
        [](std::ostream& out) {
            set_reply_number_format(out);
            out << std::uppercase;
        },
        [](std::ostream& out) {
            set_reply_number_format(out);
            out.precision(40);
        },
    };
    // Walks by index so that a failure can name the format. The assertion stands in the test body
    // itself, so the first mismatch ends the whole test.
    for (std::size_t f = 0; f < std::size(formats); ++f) {
        for (const double value : values) {
            std::ostringstream written;
            std::ostringstream expected;
            formats[f](written);
            formats[f](expected);
            json_writer writer(written);
            // The negated value as y shows each value with both signs, which matters for zero and
            // NaN too.
            writer.write_point({value, -value});
            expected << "{\"x\":" << value << ",\"y\":" << -value << "}";
            ASSERT_EQ(expected.str(), written.str()) << "format " << f;
        }
    }
}

// What the writer puts on the wire, the reader takes back unchanged.
TEST(JsonCodec, StringsSurviveAWriteAndARead)
{
    // These texts are all well-formed UTF-8: the writer replaces a byte that begins no valid
    // sequence with U+FFFD, and such a text would not come back the same. The explicit length 10
    // keeps the NUL and what follows it; without it the string would end after "nul".
    const std::string texts[] = {"",
                                 "plain",
                                 "\"",
                                 "\\",
                                 "\\\"",
                                 "a\nb\r\nc\td",
                                 "ends with backslash\\",
                                 std::string("nul\0inside", 10),
                                 "\x01\x7f\xc3\xa9\xf0\x90\x8d\x88"};
    for (const std::string& text : texts) {
        std::ostringstream out;
        json_writer writer(out);
        writer.open_object();
        writer.write_field("args", text);
        writer.close_object();

        std::istringstream in(out.str());
        json_reader reader(in);
        // The brace has to be consumed before set_first(), and the field was written under the
        // name "args" because read_args_string is given no name to look for.
        reader.expect('{');
        reader.set_first();
        std::string back;
        read_args_string(reader, back);
        EXPECT_EQ(text, back);
    }
}

// A reply is UTF-8 whatever its texts hold: every text of up to three bytes drawn from those
// where the rules of the encoding change (and the quote) is written as the decoder of
// utf8_testing.h reads it, each well-formed sequence as it stands and each byte that begins
// none as U+FFFD.
TEST(JsonCodec, AWrittenTextIsUtf8WhateverItHeld)
{
    std::vector<unsigned char> bytes = utf8_testing::boundaryBytes();
    // The quote is the one byte here that is well-formed and yet not written as it stands. A
    // backslash added to this list would need its own escape in the expected text below.
    bytes.push_back('"');
    std::size_t replaced = 0;
    // Three bytes are enough for whole sequences of up to three bytes and for cut-off beginnings
    // of four-byte ones, but no complete four-byte sequence occurs here.
    for (int length = 0; length <= 3; ++length) {
        for (const std::string& text : utf8_testing::textsOf(bytes, length)) {
            std::string expected = "\"";
            for (const std::size_t at : utf8_testing::pieceStarts(text)) {
                // Empty when no well-formed sequence begins at this place. The byte then counts as
                // one replacement, written as the three bytes of U+FFFD.
                const std::optional<std::size_t> piece = utf8_testing::decodedLength(std::string_view(text).substr(at));
                if (!piece) {
                    expected += "\xef\xbf\xbd";
                    ++replaced;
                } else {
                    // Looking at the first byte is enough to find a quote, since the bytes of a
                    // longer UTF-8 sequence are all 0x80 or above.
                    expected += text[at] == '"' ? "\\\"" : text.substr(at, *piece);
                }
            }
            expected += '"';
            std::ostringstream out;
            write_quoted(out, text);
            ASSERT_EQ(expected, out.str()) << std::hex << text.size();
            // A result equal to the size means that no invalid byte was found, so the output as a
            // whole is checked as well as its pieces.
            ASSERT_EQ(out.str().size(), base::firstInvalidUtf8(out.str()));
        }
    }
    // Guards against a test that passes without testing: if the byte lists held mostly valid
    // texts, the replacement path would go nearly unused.
    EXPECT_GT(replaced, 10000u);
}

// The escapes a JSON encoder writes, each against the bytes it stands for (UTF-8 for \u).
TEST(JsonCodec, StringEscapesAreDecodedAsJsonDefinesThem)
{
    const struct
    {
        const char* written;  // between the quotes
        std::string meant;
    } cases[] = {
        {R"(\")", "\""},
        {R"(\\)", "\\"},
        {R"(\/)", "/"},
        {R"(a\bb)", "a\bb"},
        {R"(\f)", "\f"},
        {R"(line\nnext)", "line\nnext"},
        {R"(\r\n)", "\r\n"},
        {R"(\t)", "\t"},
        {R"(\u0041)", "A"},
        {R"(\u0000)", std::string(1, '\0')},
        {R"(\u001f)", "\x1f"},
        {R"(\u007F)", "\x7f"},
        {R"(\u0080)", "\xc2\x80"},
        {R"(\u00e9)", "\xc3\xa9"},
        {R"(\u07FF)", "\xdf\xbf"},
        {R"(\u0800)", "\xe0\xa0\x80"},
        {R"(\u20AC)", "\xe2\x82\xac"},
        {R"(\uFFFF)", "\xef\xbf\xbf"},
        {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},
        {R"(\uD800\uDC00)", "\xf0\x90\x80\x80"},
        {R"(\uDBFF\uDFFF)", "\xf4\x8f\xbf\xbf"},
        {R"(x &lt;= 2\n\t\u0026\\)", "x &lt;= 2\n\t&\\"},
    };
    for (const auto& c : cases) {
        std::istringstream in(std::string("\"") + c.written + "\"}");
        EXPECT_EQ(c.meant, read_string_value(in)) << c.written;
        // The brace must be the next character: the read has taken the closing quote and nothing
        // beyond it.
        EXPECT_EQ('}', in.get()) << c.written;
    }
}

// A malformed escape is refused once the string has been read to its closing quote: the
// reader stands after the string, so the rest of the request is read as it stands.
TEST(JsonCodec, AMalformedEscapeIsRefusedAfterItsString)
{
    const struct
    {
        const char* written;  // between the quotes
        const char* error;
    } cases[] = {
        {R"(\q)",
         R"(Invalid escape sequence '\q' in a string (the escapes are \" \\ \/ \b \f \n \r \t and \u with four hexadecimal digits))"},
        {R"(a\'b)",
         R"(Invalid escape sequence '\'' in a string (the escapes are \" \\ \/ \b \f \n \r \t and \u with four hexadecimal digits))"},
        {R"(\u12G4)", R"(Invalid escape sequence '\u12' in a string: \u takes four hexadecimal digits)"},
        {R"(\u12)", R"(Invalid escape sequence '\u12' in a string: \u takes four hexadecimal digits)"},
        {R"(\uDC00)", R"(Unpaired surrogate '\uDC00' in a string)"},
        {R"(\ud800x)", R"(Unpaired surrogate '\ud800' in a string)"},
        {R"(\ud800\u0041)", R"(Unpaired surrogate '\ud800' in a string)"},
        {R"(\ud800\n)", R"(Unpaired surrogate '\ud800' in a string)"},
        {R"(\ud800)", R"(Unpaired surrogate '\ud800' in a string)"},
        {"\\\xc3\xa9",
         "Invalid escape sequence '\\\xc3\xa9' in a string (the escapes are \\\" \\\\ \\/ \\b \\f \\n \\r \\t and \\u with four "
         "hexadecimal digits)"},
        {R"(\q then \u00zz)",
         R"(Invalid escape sequence '\q' in a string (the escapes are \" \\ \/ \b \f \n \r \t and \u with four hexadecimal digits))"},
    };
    for (const auto& c : cases) {
        std::istringstream in(std::string("\"") + c.written + "\"}");
        try {
            read_string_value(in);
            ADD_FAILURE() << "taken: " << c.written;
        } catch (const json_reader::ParseError& e) {
            EXPECT_STREQ(c.error, e.what()) << c.written;
        }
        // Checked after the exception too: an error thrown at the bad escape itself would leave
        // the rest of the string in the stream, to be taken for the next part of the request.
        EXPECT_EQ('}', in.get()) << c.written;
    }
}

// The code point as a standard JSON encoder that keeps to ASCII writes it: \uXXXX, a pair of
// surrogates above U+FFFF.
std::string ascii_escape(uint32_t code)
{
    char text[16];
    if (code < 0x10000) {
        // Small letters here and capitals in the pairs below, so the reader meets hexadecimal
        // digits in both cases.
        std::snprintf(text, sizeof text, "\\u%04x", code);
        return text;
    }
    const uint32_t v = code - 0x10000;
    std::snprintf(text, sizeof text, "\\u%04X\\u%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    return text;
}

// The code point's UTF-8 bytes, by the table of the encoding's ranges.
std::string utf8(uint32_t code)
{
    std::string out;
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    const int length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    // Indexed by the length in bytes; entries 0 and 1 only fill the places, since a one-byte code
    // point has already been returned.
    const uint8_t lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int k = length - 1; k >= 0; --k) {
        const auto bits = static_cast<uint8_t>((code >> (6 * k)) & 0x3F);
        // The first byte takes the length mark and the top bits, which need no mask because the
        // length was chosen to fit them; later bytes take 0x80 and six bits. For 0x20AC the length
        // is 3: 0xE0 | 2 is E2, 0x80 | 0x02 is 82, and 0x80 | 0x2C is AC.
        out += static_cast<char>(out.empty() ? lead[length] | (code >> (6 * k)) : 0x80 | bits);
    }
    return out;
}

// Every code point outside the surrogates, written as an ASCII-only encoder writes it, reads as
// its UTF-8 bytes: the oracle is the range table of the encoding, not the reader's own code.
TEST(JsonCodec, EveryCodePointReadsAsItsUtf8Bytes)
{
    // One known encoding for each length, to check the oracle itself before the reader is held
    // against it.
    EXPECT_EQ(utf8(0x24), "$");
    EXPECT_EQ(utf8(0xA2), "\xc2\xa2");
    EXPECT_EQ(utf8(0x20AC), "\xe2\x82\xac");
    EXPECT_EQ(utf8(0x10348), "\xf0\x90\x8d\x88");
    // Steps by one below 0x3000, which covers the changes from one to two and from two to three
    // bytes, and by 97 from there on. As 97 is odd, the low six bits run through all their values
    // as the steps go on.
    for (uint32_t code = 0; code <= 0x10FFFF; code += code < 0x3000 ? 1 : 97) {
        // A surrogate written alone is an error to the reader, as the table of malformed escapes
        // shows.
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        std::istringstream in("\"" + ascii_escape(code) + "\"");
        ASSERT_EQ(utf8(code), read_string_value(in)) << std::hex << code;
    }
}

}  // namespace
