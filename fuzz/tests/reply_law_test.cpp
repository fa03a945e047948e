// The reply law the request-loop targets hold every reply stream to: streams the server may
// write pass, and each way a stream can break strict UTF-8 or strict JSON outside the two
// liberties of the reply dialect is caught.
#include "fuzz/reply_law.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A row of either test's table: a whole reply stream and the label that a failed expectation
// prints for it.
struct law_case
{
    const char* name;
    // Built from a C string literal, so it would end at the first NUL byte. A hex escape takes in
    // every hex digit after it, so the character that follows one must not be a digit or a letter
    // from a to f.
    std::string stream;
};

TEST(ReplyLaw, StreamsTheServerMayWritePass)
{
    // The liberties hang on the key, so these rows put them only under keys that allow them. Array
    // elements are judged by the array's key: Infinity passes in "fpvars":[1,Infinity], while the
    // other test expects the same array under "vars" to be caught.
    const law_case cases[] = {
        {"only the greeting", "json\n"},
        {"an ok reply and the end of input", "json\n{\"res\":\"ok\",\"info\":\"\"}\n{\"#error\":\"Unexpected EOF\"}\n"},
        {"an error object without a line break before the next reply",
         "json\n{\"#error\":\"Expected '{', found 'x'.\"}{\"res\":\"ok\",\"info\":null}\n"},
        {"numbers as the writer writes them",
         "json\n{\"a\":[0,-7,4294967295,1.500000000000000000e+00,-0.000000000000000000e+00,2e-308,true,false]}\n"},
        {"escaped quotes and backslashes", "json\n{\"ctx\":\"a \\\"b\\\" \\\\ c\",\"k\":\"\\u00e9\\n\"}\n"},
        {"characters beyond ASCII", "json\n{\"vars\":[\"\xc3\xa9t\xc3\xa9\",\"\xe2\x82\xac\",\"\xf0\x90\x8d\x88\"]}\n"},
        {"raw line breaks and tabs in a message and a quoted query",
         "json\n{\"info\":{\"message\":\"two\nlines\\tand\ta tab\",\"error\":{\"ctx\":\"E<> x\n\"}}}\n"},
        {"raw control characters in plot comments and error objects",
         "json\n{\"comments\":\"a\x01\x1f\"}{\"#error\":\"Time-lock error:\n x=2\"}\n"},
        {"Infinity where a value may be infinite",
         "json\n{\"maxDelay\":Infinity,\"ranges\":[{\"start\":0,\"finish\":Infinity}],\"fpvars\":[1,Infinity],"
         "\"points\":[{\"x\":Infinity,\"y\":Infinity}]}\n"},
        {"white space between replies", "json\n{\"a\":1}\n\n \t\r\n{\"b\":{}}\n"},
        {"empty objects and arrays", "json\n{\"a\":{},\"b\":[],\"c\":[[],[{}]]}\n"},
    };
    for (const law_case& c : cases) {
        // An empty text means no breach; on failure the breach found is printed beside the row's
        // name, and the remaining rows still run.
        EXPECT_EQ("", fuzz::replyLawBreach(c.stream)) << c.name;
    }
}

TEST(ReplyLaw, EachBreachOfStrictUtf8OrStrictJsonIsCaught)
{
    // Some bytes worked out: C0 AF decodes to 0x2F, a slash that fits in one byte, so the form is
    // overlong; ED A0 80 decodes to D800, a surrogate; E9 opens a three-byte character, but a
    // quote follows. In the last row the raw control character stands under "title", and its
    // neighbour "message" lends it no liberty.
    const law_case cases[] = {
        {"the first byte of a character alone", "json\n{\"ctx\":\"\xc3\"}\n"},
        {"a character cut at the end of a text", "json\n{\"msg\":\"B\xc3\"}\n"},
        {"a Latin-1 byte", "json\n{\"#error\":\"caf\xe9\"}\n"},
        {"an overlong form", "json\n{\"a\":\"\xc0\xaf\"}\n"},
        {"a surrogate in UTF-8", "json\n{\"a\":\"\xed\xa0\x80\"}\n"},
        {"no greeting", "{\"res\":\"ok\"}\n"},
        {"a stray character between replies", "json\n{\"a\":1}x{\"b\":2}\n"},
        {"a reply that does not end", "json\n{\"a\":[1,2\n"},
        {"a text that does not end", "json\n{\"a\":\"b}\n"},
        {"an array as a reply", "json\n[1]\n"},
        {"a missing colon", "json\n{\"a\" 1}\n"},
        {"a missing comma", "json\n{\"a\":1 \"b\":2}\n"},
        {"a trailing comma", "json\n{\"a\":[1,]}\n"},
        {"a key that is no text", "json\n{a:1}\n"},
        {"nan", "json\n{\"x\":nan}\n"},
        {"a leading zero", "json\n{\"a\":01}\n"},
        {"a point without digits after it", "json\n{\"a\":1.}\n"},
        {"a plus sign", "json\n{\"a\":+1}\n"},
        {"an exponent without digits", "json\n{\"a\":1e}\n"},
        {"an escape JSON does not know", "json\n{\"a\":\"\\q\"}\n"},
        {"a short \\u escape", "json\n{\"a\":\"\\u00e\"}\n"},
        {"Infinity under a key that is never infinite", "json\n{\"result\":Infinity}\n"},
        {"Infinity in a state's integers", "json\n{\"vars\":[1,Infinity]}\n"},
        {"minus Infinity", "json\n{\"maxDelay\":-Infinity}\n"},
        {"a raw line break in a message key of the error reply", "json\n{\"msg\":\"a\nb\"}\n"},
        {"a raw tab in a model's names", "json\n{\"vars\":[\"a\tb\"]}\n"},
        {"a raw control character in a key", "json\n{\"a\nb\":1}\n"},
        {"a raw control character in a quoted text under a listed key's sibling",
         "json\n{\"message\":\"ok\",\"title\":\"a\x01\"}\n"},
    };
    for (const law_case& c : cases) {
        // Any non-empty text passes, whatever breach it names, so a new row should differ from a
        // lawful stream only in the fault its name states.
        EXPECT_NE("", fuzz::replyLawBreach(c.stream)) << c.name;
    }
}

}  // namespace
