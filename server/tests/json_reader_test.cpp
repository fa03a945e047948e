// Where the reader leaves its input after success and after each kind of fault: the
// request loop reads on from the first unread character.
#include "server/json_reader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Reads up to a NUL character, which none of these inputs holds, so it returns everything still
// unread, or an empty string at the end. It uses the stream up, so it has to be the last read of a
// test.
std::string rest(std::istream& in)
{
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

TEST(JsonReader, ExpectSkipsWhiteSpaceAndConsumesOnlyTheFaultyCharacter)
{
    // All six white-space characters stand before the first brace, and the faulty x stands
    // directly before the second.
    std::istringstream in(" \t\r\n\v\f{x{");
    json_reader reader(in);
    EXPECT_NO_THROW(reader.expect('{'));
    EXPECT_THROW(
        {
            try {
                reader.expect('{');
            } catch (const json_reader::ParseError& e) {
                EXPECT_STREQ("Expected '{', found 'x'.", e.what());
                // Rethrown so that EXPECT_THROW sees the exception too: the message is checked
                // here, the type there.
                throw;
            }
        },
        json_reader::ParseError);
    EXPECT_NO_THROW(reader.expect('{'));  // the brace after x was not consumed
}

TEST(JsonReader, EndOfInputIsNotAParseErrorAndSetsTheEndIndicator)
{
    std::istringstream in("  \n");
    json_reader reader(in);
    try {
        reader.expect('{');
        FAIL() << "no error";
    } catch (const json_reader::ParseError&) {
        // Handlers are tried in order, so this one must stay ahead of std::runtime_error, which
        // would also take a ParseError derived from it.
        FAIL() << "end of input must not be a ParseError";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(unexpected_eof_text, e.what());
    }
    EXPECT_TRUE(in.eof());
}

TEST(JsonReader, FieldsAfterTheFirstNeedTheirComma)
{
    std::istringstream in(R"({"cmd":"a" , "args":"b"}{"cmd":"c" "args":"d"})");
    json_reader reader(in);
    std::string cmd;
    std::string args;
    reader.expect('{');
    // Marks the next field as the first of its object, which needs no comma before it; reading
    // that field clears the mark.
    reader.set_first();
    reader.read_string_field("cmd", cmd);
    EXPECT_FALSE(reader.is_first());
    // Takes the closing brace as well, so the next expect('{') already meets the second object.
    read_args_string(reader, args);
    EXPECT_EQ("a", cmd);
    EXPECT_EQ("b", args);

    reader.expect('{');
    reader.set_first();
    reader.read_string_field("cmd", cmd);
    EXPECT_EQ("c", cmd);
    try {
        reader.read_string_field("args", args);
        FAIL() << "no error";
    } catch (const json_reader::ParseError& e) {
        EXPECT_STREQ("Expected ',', found '\"'.", e.what());
    }
    // The quote reported as faulty is consumed, so the rest begins inside the field name.
    EXPECT_EQ("args\":\"d\"}", rest(in));
}

TEST(JsonReader, AFailedNumberLeavesTheStreamReadableAtTheNextCharacter)
{
    std::istringstream in(R"("n":abc,"m":7})");
    json_reader reader(in);
    reader.set_first();
    int32_t n = 0;
    EXPECT_THROW(reader.read_int_field("n", n), json_reader::ParseError);
    // A fail bit left by the number would make both reads below fail.
    EXPECT_TRUE(in.good());
    EXPECT_EQ("abc", read_identifier(in));
    int32_t m = 0;
    // The failed field already cleared the first-field mark: this read accepts the comma before
    // "m".
    reader.read_int_field("m", m);
    EXPECT_EQ(7, m);
    EXPECT_NO_THROW(reader.expect('}'));
}

TEST(JsonReader, AFailedNumberAtTheEndLeavesTheEndIndicatorSet)
{
    std::istringstream in("\"n\":  ");
    json_reader reader(in);
    reader.set_first();
    double d = 0;
    EXPECT_THROW(reader.read_double_field("n", d), json_reader::ParseError);
    // The error is a ParseError even here, so only the end indicator tells missing input from a
    // wrong character.
    EXPECT_TRUE(in.eof());
}

TEST(JsonReader, AnIntegerLeavesTheFractionForTheNextRead)
{
    std::istringstream in("1.5");
    json_reader reader(in);
    int32_t i = 0;
    reader.read_int(i);
    EXPECT_EQ(1, i);
    EXPECT_EQ(".5", rest(in));
}

TEST(JsonReader, IdentifierStopsBeforeTheFirstOtherCharacter)
{
    std::istringstream in("  $ab_9c-d");
    EXPECT_EQ("$ab_9c", read_identifier(in));
    EXPECT_EQ("-d", rest(in));
}

TEST(JsonReader, AnUnquotedWordStopsBeforeWhiteSpace)
{
    std::istringstream in("  abc def");
    EXPECT_EQ("abc", read_string_value(in));
    EXPECT_EQ(" def", rest(in));
}

TEST(JsonReader, ReadArgsStringRequiresTheClosingBrace)
{
    std::istringstream in(R"("args":"x","more":1})");
    json_reader reader(in);
    reader.set_first();
    std::string args;
    try {
        read_args_string(reader, args);
        FAIL() << "no error";
    } catch (const json_reader::ParseError& e) {
        EXPECT_STREQ("Expected '}', found ','.", e.what());
    }
    // The value is stored before the brace is checked, so it survives the exception.
    EXPECT_EQ("x", args);
}

TEST(JsonReader, ALongStringIsReadWhole)
{
    std::string text(1 << 20, 'm');
    // A raw line break between the quotes is kept as it is.
    text[1000] = '\n';
    std::istringstream in("\"" + text + "\"");
    EXPECT_EQ(text, read_string_value(in));
}

// Escapes among long runs of plain characters, at and around the places where a reader that
// gathers characters in blocks of a power of two hands one on, each against what it stands for.
TEST(JsonReader, EscapesAmongLongRunsDecodeWhereverTheyFall)
{
    struct Escape
    {
        const char* written;
        const char* meant;
    };
    // The last entry is a surrogate pair: two written escapes become one character of four UTF-8
    // bytes.
    const Escape escapes[] = {{"\\n", "\n"},           {"\\\"", "\""}, {"\\\\", "\\"},
                              {"\\u00e9", "\xc3\xa9"}, {"\\/", "/"},   {"\\uD83D\\uDE00", "\xf0\x9f\x98\x80"}};
    for (const size_t run :
         {size_t{0}, size_t{1}, size_t{4094}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{8191}}) {
        std::string written = "\"";
        std::string meant;
        // Each round has its own plain letter, so a block lost, repeated or swapped between rounds
        // changes the text. With a run of 4095, the first escape is character 4096 of the value,
        // the last of a 4096 block.
        for (int k = 0; k < 3; ++k) {
            for (const Escape& escape : escapes) {
                const std::string plain(run, static_cast<char>('a' + k));
                written += plain + escape.written;
                meant += plain + escape.meant;
            }
        }
        written += std::string(run, 'z') + "\",1}";
        meant += std::string(run, 'z');
        std::istringstream in(written);
        EXPECT_EQ(meant, read_string_value(in)) << run;
        // Reading must stop right after the closing quote, even when the string ends near a
        // block's edge.
        EXPECT_EQ(",1}", rest(in)) << run;
    }
}

}  // namespace
