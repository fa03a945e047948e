// The located error record: its conversion from a located document error (lost places,
// context fallbacks, cutting the context from a query text) and its JSON form.
#include "server/error_record.h"

#include "modeldoc/error.h"
#include "server/json_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

namespace {

// Error locations are given as positions in a whole document, and these tests check how they
// become lines and columns that a reader can use. Most cases are rows of a table: each pairs the
// parts of an error and an optional source text with the record expected, and one loop converts
// and compares them. The later tests pass a real QORL::error_t through the same conversion, then
// check the JSON written for a single item and for a full error reply. Records are compared
// through fields, so a comparison covers just what that function lists.
struct conversion_case
{
    const char* name;
    // The numbers are, in order, the position and line of the start record, the position and line
    // of the end record, and the start and end of the span.
    located_error_parts error;
    // The row does not own the text, so the strings it points to must outlive the table.
    const std::string* source;  // null: no source text
    error_record expected;
};

// The seven fields, to compare (and print) at once.
auto fields(const error_record& r)
{
    // A field added to error_record has to be added here too, or the tests will not notice when it
    // differs.
    return std::make_tuple(r.path, r.begln, r.begcol, r.endln, r.endcol, r.msg, r.ctx);
}

void expect_fields(const error_record& expected, const error_record& record)
{
    EXPECT_EQ(fields(expected), fields(record));
}

// A column is the span position minus its line's position, plus 1: in the first row 45 - 40 + 1 =
// 6 and 52 - 50 + 1 = 3. The span end is exclusive, so 104 to 107 in a text starting at 100 takes
// bytes 4 to 6, "not". If either end comes before its line, both ends are lost, and the error's
// own context is kept even when a source text is given.
TEST(ErrorRecord, ConversionFromALocatedError)
{
    const std::string query = "A[] not deadlock";
    // "E<> P.B", then e acute (2 bytes, at 7 and 8), " && " and the euro sign (3 bytes, 13 to 15).
    const std::string accented = "E<> P.B\xc3\xa9 && \xe2\x82\xac";
    const std::string* const no_text = nullptr;
    const std::string* const in_query = &query;
    const std::string* const in_accented = &accented;
    // The query text's single line begins at position 100 of the document.
    const conversion_case cases[] = {
        {"with a path: lines, columns from 1, the error's context",
         {"/nta/template[1]/label", 40, 3, 50, 4, 45, 52, "$Syntax_error", "(parsing)"},
         no_text,
         {"/nta/template[1]/label", 3, 6, 4, 3, "$Syntax_error", "(parsing)"}},
        {"span start before its line: the place is lost",
         {"/nta/declaration", 40, 3, 50, 4, 39, 52, "$m", "ctx"},
         no_text,
         {"/nta/declaration", 0, 1, 4294967295u, 0, "$m", "ctx"}},
        {"span end before its line: the place is lost",
         {"", 40, 3, 50, 4, 45, 49, "$m", "ctx"},
         in_query,
         {"", 0, 1, 4294967295u, 0, "$m", "ctx"}},
        {"no path and no source text: the error's context",
         {"", 40, 3, 40, 3, 45, 47, "$m", "ctx"},
         no_text,
         {"", 3, 6, 3, 8, "$m", "ctx"}},
        {"no path: the context is cut from the source text",
         {"", 100, 1, 100, 1, 104, 107, "$m", "ctx"},
         in_query,
         {"", 1, 5, 1, 8, "$m", "not"}},
        {"span start 0: the whole source text",
         {"", 0, 1, 0, 1, 0, 3, "$m", "ctx"},
         in_query,
         {"", 1, 1, 1, 4, "$m", "A[] not deadlock"}},
        {"line position 0: the whole source text",
         {"", 0, 1, 0, 1, 4, 7, "$m", "ctx"},
         in_query,
         {"", 1, 5, 1, 8, "$m", "A[] not deadlock"}},
        {"span end 0: the whole source text",
         {"", 0, 1, 0, 1, 0, 0, "$m", "ctx"},
         in_query,
         {"", 1, 1, 1, 1, "$m", "A[] not deadlock"}},
        {"unknown position: line and column 0, the whole source text",
         {"", 100, 1, 100, 1, 0x7fffffff, 0x7fffffff, "$m", "ctx"},
         in_query,
         {"", 0, 0, 0, 0, "$m", "A[] not deadlock"}},
        {"unknown position in the document: its element's path, line and column 0",
         {"/nta/system", 900, 40, 900, 40, 0x7fffffff, 0x7fffffff, "$m", "ctx"},
         no_text,
         {"/nta/system", 0, 0, 0, 0, "$m", "ctx"}},
        {"span reaching past the text is cut at its end",
         {"", 100, 1, 100, 1, 108, 200, "$m", "ctx"},
         in_query,
         {"", 1, 9, 1, 101, "$m", "deadlock"}},
        {"span starting past the text gives nothing",
         {"", 100, 1, 100, 1, 150, 160, "$m", "ctx"},
         in_query,
         {"", 1, 51, 1, 61, "$m", ""}},
        {"inverted span gives nothing",
         {"", 100, 1, 100, 1, 107, 104, "$m", "ctx"},
         in_query,
         {"", 1, 8, 1, 5, "$m", ""}},
        // A span that cuts a character takes the whole character; the columns stay the span's.
        {"the first byte of a character",
         {"", 100, 1, 100, 1, 107, 108, "$m", "ctx"},
         in_accented,
         {"", 1, 8, 1, 9, "$m", "\xc3\xa9"}},
        {"the last byte of a character",
         {"", 100, 1, 100, 1, 108, 109, "$m", "ctx"},
         in_accented,
         {"", 1, 9, 1, 10, "$m", "\xc3\xa9"}},
        {"a name and the first byte of the character after it",
         {"", 100, 1, 100, 1, 104, 108, "$m", "ctx"},
         in_accented,
         {"", 1, 5, 1, 9, "$m", "P.B\xc3\xa9"}},
        {"the middle byte of a character of three",
         {"", 100, 1, 100, 1, 114, 115, "$m", "ctx"},
         in_accented,
         {"", 1, 15, 1, 16, "$m", "\xe2\x82\xac"}},
        {"whole characters stay as they are",
         {"", 100, 1, 100, 1, 107, 116, "$m", "ctx"},
         in_accented,
         {"", 1, 8, 1, 17, "$m", "\xc3\xa9 && \xe2\x82\xac"}},
        {"an empty span inside a character",
         {"", 100, 1, 100, 1, 108, 108, "$m", "ctx"},
         in_accented,
         {"", 1, 9, 1, 9, "$m", "\xc3\xa9"}},
    };
    for (const conversion_case& c : cases) {
        // All rows fail at the same line of expect_fields, so the trace is what tells them apart.
        SCOPED_TRACE(c.name);
        // A fresh record for each row keeps values of the previous row from hiding a field that
        // was not written.
        error_record record;
        write_located_message(record, c.error, c.source);
        expect_fields(c.expected, record);
    }
}

// This goes through the overload that takes a QORL::error_t, which has to pick the right numbers
// out of the two line records.
TEST(ErrorRecord, ADocumentErrorGivesItsRecordsSpanMessageAndContext)
{
    // Start and end lie in different texts, so a mixed-up record shows in the numbers.
    const QORL::error_t error({40, 0, 3, "/nta/template[1]/declaration"}, {200, 9, 7, "/nta/system"}, {45, 212},
                              "$Syntax_error", "(parsing)");
    error_record record;
    write_located_message(record, error, nullptr);
    expect_fields({"/nta/template[1]/declaration", 3, 6, 7, 13, "$Syntax_error", "(parsing)"}, record);

    // A query error has no path: its context is cut from the query text.
    const std::string query = "A[] not deadlock";
    const QORL::error_t in_query({100, 0, 1, ""}, {100, 0, 1, ""}, {104, 107}, "$Syntax_error", "(parsing)");
    // The record still holds the previous result, so the empty path below also shows that old
    // values are overwritten.
    write_located_message(record, in_query, &query);
    EXPECT_EQ("", record.path);
    EXPECT_EQ("not", record.ctx);
}

TEST(ErrorRecord, AnErrorItemIsTheSevenFieldsWithoutSourceText)
{
    std::ostringstream out;
    json_writer writer(out);
    writer.open_object();
    // The item writes its fields into an object that the caller has opened and must close. The
    // context stays "(parsing)" although the path is empty, because no query text is passed to cut
    // "not" from.
    write_error_item(QORL::error_t({100, 0, 1, ""}, {100, 0, 1, ""}, {104, 107}, "$Syntax_error", "(parsing)"), writer);
    writer.close_object();
    EXPECT_EQ("{\"path\":\"\",\"begln\":1,\"begcol\":5,\"endln\":1,\"endcol\":8,\"msg\":\"$Syntax_error\","
              "\"ctx\":\"(parsing)\"}",
              out.str());
}

TEST(ErrorRecord, APlainRecordHasOnlyItsMessage)
{
    // Line and column 0 at both ends are also what the conversion gives for an unknown position.
    expect_fields({"", 0, 0, 0, 0, "T", ""}, error_record::plain("T"));
}

TEST(ErrorRecord, ErrorReplyIsWellFormedWhateverTheWriterWasLeftWith)
{
    std::ostringstream out;
    json_writer writer(out);
    writer.open_object();
    // The object is left open on purpose, with one field already in it.
    writer.write_field("res", "ok");  // a command that failed half-way through its reply
    error_record record{"/nta/system", 2, 3, 4294967295u, 0, "a \"key\"", "line\nbreak"};
    writer.write_error_reply(record);
    EXPECT_EQ("{\"res\":\"ok\""
              "{\"res\":\"error\",\"info\":{\"path\":\"/nta/system\",\"begln\":2,\"begcol\":3,"
              "\"endln\":4294967295,\"endcol\":0,\"msg\":\"a \\\"key\\\"\",\"ctx\":\"line\nbreak\"}}\n",
              out.str());
}

}  // namespace
