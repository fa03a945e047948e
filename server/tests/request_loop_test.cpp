// The request loop: framing, unknown commands, reading on after a fault without
// resynchronisation, and the reply of every clause of the catch table, with the faults of
// model code located in the session's document.
#include "base/exceptions.h"
#include "concrete/errors.h"
#include "model/exceptions.h"
#include "modeldoc/document.h"
#include "server/engine_session.h"
#include "server/protocol_errors.h"
#include "server/protocol_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace request_loop_test {
namespace {

const std::string eof_object = "{\"#error\":\"Unexpected EOF. Please terminate by issuing a 'quit' command.\"}";

// Reads "args" and answers it back: shows that a request after a fault is served.
void cmd_echo(message_reader& reader, message_writer& writer)
{
    std::string args;
    read_args_string(as_json(reader), args);
    write_ok_reply(as_json(writer), [&](json_writer& w) { write_quoted(w.stream(), args); });
}

std::string echo_reply(const std::string& text)
{
    return "{\"res\":\"ok\",\"info\":\"" + text + "\"}\n";
}

std::string serve(const std::string& input, command_map commands, const engine_session& session)
{
    std::istringstream in(input);
    std::ostringstream out;
    protocol_handler handler(in, out, session);
    handler.commands = std::move(commands);
    EXPECT_EQ(0, handler.run());
    return out.str();
}

std::string serve(const std::string& input, command_map commands)
{
    const engine_session session;
    return serve(input, std::move(commands), session);
}

command_map echo_commands()
{
    return {{"echo", cmd_echo}};
}

TEST(RequestLoop, EmptyInputGetsTheGreetingAndTheEndOfInputObject)
{
    EXPECT_EQ("json\n" + eof_object + "\n", serve("", echo_commands()));
}

TEST(RequestLoop, RequestsAreServedInTurnUntilTheEnd)
{
    EXPECT_EQ("json\n" + echo_reply("a") + echo_reply("b c") + eof_object + "\n",
              serve("{\"cmd\":\"echo\",\"args\":\"a\"}\n  {\"cmd\" : \"echo\", \"args\":\"b c\"}\n", echo_commands()));
}

TEST(RequestLoop, AMalformedRequestLeavesItsRestToBeReadAsRequests)
{
    // The closing brace is missing: every character of ,"args":"" that is not white space
    // yields its own error object until the next '{'.
    std::string expected = "json\n{\"#error\":\"nosuch\"}";
    for (char c : std::string(",\"args\":\"\"")) {
        const std::string shown = c == '"' ? "\\\"" : std::string(1, c);
        expected += "{\"#error\":\"Expected '{', found '" + shown + "'.\"}";
    }
    expected += echo_reply("x") + eof_object + "\n";
    EXPECT_EQ(expected, serve("{\"cmd\":\"nosuch\",\"args\":\"\"\n{\"cmd\":\"echo\",\"args\":\"x\"}", echo_commands()));
}

// A request that is one well-formed JSON object gets one reply, however its command fails and
// wherever it stops reading; the next request is read from its own '{'.
TEST(RequestLoop, AWellFormedRequestGetsOneReplyWhateverItsContents)
{
    command_map commands = echo_commands();
    // Reads the first entry of an array of locations and refuses it, as the state readers do.
    commands["state"] = [](message_reader& reader, message_writer&) {
        json_reader& in = as_json(reader);
        in.read_field_name("args");
        in.expect('{');
        in.set_first();
        in.read_field_name("locs");
        in.expect('[');
        int32_t location = 0;
        in.read_int(location);
        throw protocol::ProtocolError("$State_inconsistent_with_current_system");
    };
    // Answers without reading its arguments or the closing brace.
    commands["lazy"] = [](message_reader&, message_writer& writer) {
        write_ok_reply(as_json(writer), [](json_writer& w) { write_quoted(w.stream(), "done"); });
    };
    const std::string not_quoted =
        "{\"#error\":\"Unexpected end of the request: a value read as a string is not quoted and ran to the "
        "request's end\"}";
    const struct
    {
        const char* request;
        std::string reply;
    } cases[] = {
        {R"({"cmd":"nosuch","args":""})", "{\"#error\":\"nosuch\"}"},
        {R"({"cmd":"state","args":{"locs":[9,0],"dbm":[],"vars":[0]}})",
         "{\"#error\":\"$State_inconsistent_with_current_system\"}"},
        {R"({"cmd":"echo","args":"a","extra":[1,{"b":null}]})", "{\"#error\":\"Expected '}', found ','.\"}"},
        {R"({"cmd":"echo","args":"\q"})",
         R"x({"#error":"Invalid escape sequence '\\q' in a string (the escapes are \\\" \\\\ \\/ \\b \\f \\n \\r \\t and \\u with four hexadecimal digits)"})x"},
        {R"({"cmd":"echo","args":12})", not_quoted},
        {R"({"cmd":"echo","args":true})", not_quoted},
        {R"({"cmd":"echo","args":{"a":"b c"}})", "{\"#error\":\"Expected '}', found 'c'.\"}"},
        {R"({"cmd":"echo","args":["x"]})", not_quoted},
        {R"(  {"args":"","cmd":"echo"})", "{\"#error\":\"Field name \\\"cmd\\\" expected, \\\"args\\\" found.\"}"},
        {"{\"cmd\":\"echo\",\n \"args\":\"y\",\"z\":Infinity}", "{\"#error\":\"Expected '}', found ','.\"}"},
        // A command that succeeds leaving its request partly unread: the rest is skipped.
        {R"({"cmd":"lazy","args":"a b","more":[1,{"c":"}"}]})", echo_reply("done")},
        {R"({"cmd":"lazy"})", echo_reply("done")},
    };
    for (const auto& c : cases) {
        // The next request follows on the same line, and once more after a line break.
        EXPECT_EQ(
            "json\n" + c.reply + echo_reply("next") + echo_reply("last") + eof_object + "\n",
            serve(std::string(c.request) + "{\"cmd\":\"echo\",\"args\":\"next\"}\n{\"cmd\":\"echo\",\"args\":\"last\"}",
                  commands))
            << c.request;
    }
}

TEST(RequestLoop, ArgsWhereCmdIsDue)
{
    const std::string output = serve("{\"args\":\"\",\"cmd\":\"echo\"}", echo_commands());
    EXPECT_EQ(0u, output.find("json\n{\"#error\":\"Field name \\\"cmd\\\" expected, \\\"args\\\" found.\"}")) << output;
}

TEST(RequestLoop, AFailedNumberIsReportedAndReadingGoesOnAtTheNextCharacter)
{
    command_map commands = echo_commands();
    commands["count"] = [](message_reader& reader, message_writer&) {
        int32_t n = 0;
        as_json(reader).read_int_field("args", n);
    };
    EXPECT_EQ("json\n{\"#error\":\"Expected number\"}{\"#error\":\"Expected '{', found 'x'.\"}"
              "{\"#error\":\"Expected '{', found '}'.\"}" +
                  echo_reply("y") + eof_object + "\n",
              serve("{\"cmd\":\"count\",\"args\":x}{\"cmd\":\"echo\",\"args\":\"y\"}", commands));
}

// A device that serves its text and then fails on every further read.
class failing_buffer : public std::streambuf
{
public:
    explicit failing_buffer(std::string text) : text(std::move(text))
    {
        setg(this->text.data(), this->text.data(), this->text.data() + this->text.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string text;
};

TEST(RequestLoop, AReadErrorEndsTheLoopInsteadOfRepeatingItsReport)
{
    // Run apart with an alarm: a loop that repeats its report never returns.
    auto serve_failing_input = [] {
        alarm(10);
        failing_buffer buffer("{\"cmd\":\"echo\",\"args\":\"a\"} ");
        std::istream in(&buffer);
        std::ostringstream out;
        const engine_session session;
        protocol_handler handler(in, out, session);
        handler.commands = echo_commands();
        const bool as_expected =
            handler.run() == 0 &&
            out.str() == "json\n" + echo_reply("a") + "{\"#error\":\"Unspecified error while parsing\"}\n";
        std::exit(as_expected ? 0 : 2);
    };
    EXPECT_EXIT(serve_failing_input(), ::testing::ExitedWithCode(0), "");
}

// An output that refuses, once, to take a reply holding the marker: as an allocation that
// fails while the reply is being written, it throws std::bad_alloc from within the stream.
class refusing_buffer : public std::stringbuf
{
public:
    explicit refusing_buffer(std::string marker) : marker(std::move(marker)) {}

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        if (!refused && std::string_view(text, static_cast<std::size_t>(count)).find(marker) != std::string::npos) {
            refused = true;
            throw std::bad_alloc();
        }
        return std::stringbuf::xsputn(text, count);
    }

private:
    std::string marker;
    bool refused = false;
};

// A reply that fails while it is written to the output is answered by the memory error, and
// the next requests by their replies: a stream that went bad quietly would lose them all.
TEST(RequestLoop, AReplyThatCannotBeWrittenIsAnsweredAndTheNextRepliesAreWritten)
{
    std::istringstream in(R"({"cmd":"echo","args":"explode"}{"cmd":"echo","args":"a"}{"cmd":"echo","args":"b"})");
    refusing_buffer buffer("explode");
    std::ostream out(&buffer);
    const engine_session session;
    protocol_handler handler(in, out, session);
    handler.commands = echo_commands();
    EXPECT_EQ(0, handler.run());
    EXPECT_EQ("json\n{\"#error\":\"$memory_exhausted\"}" + echo_reply("a") + echo_reply("b") + eof_object + "\n",
              buffer.str());
}

// One clause of the catch table: what a command throws and what the client then sees
// before the next request is served.
struct clause_case
{
    const char* name;
    std::function<void()> thrower;
    std::string reply;
};

std::string error_reply(const std::string& message)
{
    return "{\"res\":\"error\",\"info\":{\"path\":\"\",\"begln\":0,\"begcol\":0,\"endln\":0,\"endcol\":0,"
           "\"msg\":\"" +
           message + "\",\"ctx\":\"\"}}\n";
}

std::string error_object(const std::string& text)
{
    return "{\"#error\":\"" + text + "\"}";
}

// Serves a command that starts its reply and then throws, followed by a request that must
// still be served; returns what the client sees between the two.
std::string reply_to_fault(const std::function<void()>& thrower, const engine_session& session = engine_session())
{
    command_map commands = echo_commands();
    commands["fail"] = [&thrower](message_reader& reader, message_writer& writer) {
        as_json(reader).expect('}');
        // The half-written reply must not reach the client: it would never close.
        json_writer& out = as_json(writer);
        out.open_object();
        out.write_field("res", "ok");
        thrower();
    };
    const std::string output = serve("{\"cmd\":\"fail\"}{\"cmd\":\"echo\",\"args\":\"next\"}", commands, session);
    const std::string head = "json\n";
    const std::string tail = echo_reply("next") + eof_object + "\n";
    if (output.size() < head.size() + tail.size() || output.compare(0, head.size(), head) != 0 ||
        output.compare(output.size() - tail.size(), tail.size(), tail) != 0) {
        return "unexpected session: " + output;
    }
    return output.substr(head.size(), output.size() - head.size() - tail.size());
}

TEST(RequestLoop, ClausesThatLetTheServerGoOn)
{
    const clause_case cases[] = {
        {"LogicError", [] { throw LogicError("$Cannot_do_that"); }, error_reply("$Cannot_do_that")},
        {"NoTransitionAvailableException", [] { throw NoTransitionAvailableException("none"); }, error_reply("none")},
        {"InterruptedException", [] { throw InterruptedException("Interrupted by the user"); },
         error_reply("Interrupted by the user")},
        {"protocol_error", [] { throw protocol_error("No document received"); }, error_object("No document received")},
        {"unexpected_command_error", [] { throw unexpected_command_error("getVersion"); }, error_object("getVersion")},
        {"protocol::ProtocolError", [] { throw protocol::ProtocolError("$State_inconsistent_with_current_system"); },
         error_object("$State_inconsistent_with_current_system")},
        {"Bug", [] { throw Bug("Internal error"); }, error_object("Internal error")},
        {"other logic error", [] { throw std::out_of_range("vector::at"); }, error_object("vector::at")},
        {"json_reader::ParseError", [] { throw json_reader::ParseError("Expected number"); },
         error_object("Expected number")},
        {"other runtime error", [] { throw std::runtime_error("disk \"full\""); }, error_object("disk \\\"full\\\"")},
        {"memory exhaustion", [] { throw std::bad_alloc(); }, error_object("$memory_exhausted")},
    };
    for (const clause_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply, reply_to_fault(c.thrower));
    }
}

std::string located_reply(const std::string& path, uint32_t begln, uint32_t begcol, uint32_t endln, uint32_t endcol,
                          const std::string& message, const std::string& context)
{
    return "{\"res\":\"error\",\"info\":{\"path\":\"" + path + "\",\"begln\":" + std::to_string(begln) +
           ",\"begcol\":" + std::to_string(begcol) + ",\"endln\":" + std::to_string(endln) +
           ",\"endcol\":" + std::to_string(endcol) + ",\"msg\":\"" + message + "\",\"ctx\":\"" + context + "\"}}\n";
}

// A subclass, as the located errors of concrete simulation are.
class weights_error : public CannotEvaluateExpression
{
public:
    explicit weights_error(QORL::position_t position)
        : CannotEvaluateExpression("$Sum_of_branch_weights_must_be_greater_than_0", position)
    {
    }
};

// The session's document during a test: the global declarations (two lines, the second
// beginning at 20) and one label text beginning at 50.
class LocatedClauses : public ::testing::Test
{
protected:
    void SetUp() override { session.set_document(std::make_unique<QORL::Document>()); }

    void add_positions()
    {
        QORL::Document& document = *session.document();
        document.addPosition(0, 0, 1, "/nta/declaration");
        document.addPosition(20, 20, 2, "/nta/declaration");
        document.addPosition(50, 0, 1, "/nta/template[1]/location[1]/label");
    }

    engine_session session;
};

TEST_F(LocatedClauses, FaultsOfModelCodeArePlacedInTheDocument)
{
    add_positions();
    const std::string label = "/nta/template[1]/location[1]/label";
    const clause_case cases[] = {
        {"CannotEvaluateExpression: its range within one line, its text and context",
         [] {
             throw CannotEvaluateExpression("$Division_by_zero", {25, 31}, "x / y");
         },
         located_reply("/nta/declaration", 2, 6, 2, 12, "$Division_by_zero", "x / y")},
        {"a range across two texts: the path is the start's, each end on its own line",
         [] {
             throw CannotEvaluateExpression("$Index_out_of_range", {25, 55}, "a[i]");
         },
         located_reply("/nta/declaration", 2, 6, 1, 6, "$Index_out_of_range", "a[i]")},
        {"a subclass of CannotEvaluateExpression",
         [] {
             throw weights_error({50, 53});
         },
         located_reply(label, 1, 1, 1, 4, "$Sum_of_branch_weights_must_be_greater_than_0", "")},
        {"the unknown position: the last record's path, line and column 0",
         [] { throw CannotEvaluateExpression("$m", QORL::position_t::unknown(), "c"); },
         located_reply(label, 0, 0, 0, 0, "$m", "c")},
        {"InitialStateUndefinedException: the fixed message in place of its text",
         [] {
             throw InitialStateUndefinedException("Invariant violated", {52, 58}, "x <= 3");
         },
         located_reply(label, 1, 3, 1, 9, "$The_initial_state_is_not_defined", "x <= 3")},
    };
    for (const clause_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply, reply_to_fault(c.thrower, session));
    }
}

TEST_F(LocatedClauses, ADocumentErrorIsConvertedFromItselfWithoutSourceText)
{
    // No session document is needed: the error carries its own line records.
    session.set_document(nullptr);
    const QORL::position_index_t::line_t declaration{20, 20, 2, "/nta/declaration"};
    const QORL::position_index_t::line_t query{100, 0, 1, ""};
    const clause_case cases[] = {
        {"placed",
         [&] {
             throw QORL::error_t(declaration, declaration, {25, 31}, "$Syntax_error", "(parsing)");
         },
         located_reply("/nta/declaration", 2, 6, 2, 12, "$Syntax_error", "(parsing)")},
        {"span before its line: the place is lost",
         [&] {
             throw QORL::error_t(declaration, declaration, {10, 31}, "$Syntax_error", "(parsing)");
         },
         located_reply("/nta/declaration", 0, 1, 4294967295u, 0, "$Syntax_error", "(parsing)")},
        {"no path and no source text",
         [&] {
             throw QORL::error_t(query, query, {104, 107}, "$Syntax_error", "(parsing)");
         },
         located_reply("", 1, 5, 1, 8, "$Syntax_error", "(parsing)")},
    };
    for (const clause_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply, reply_to_fault(c.thrower, session));
    }
}

TEST_F(LocatedClauses, AFaultTheDocumentCannotPlaceGetsAPlainRecordAndTheServerGoesOn)
{
    // Looking up a position in a document without position records throws; inside a
    // catch clause that would end the server.
    const clause_case cases[] = {
        {"CannotEvaluateExpression",
         [] {
             throw CannotEvaluateExpression("$Division_by_zero", {25, 31}, "x / y");
         },
         located_reply("", 0, 0, 0, 0, "$Division_by_zero", "x / y")},
        {"InitialStateUndefinedException",
         [] {
             throw InitialStateUndefinedException("Invariant violated", {52, 58}, "x <= 3");
         },
         located_reply("", 0, 0, 0, 0, "$The_initial_state_is_not_defined", "x <= 3")},
    };
    for (const bool with_document : {true, false}) {
        SCOPED_TRACE(with_document ? "document without positions" : "no document");
        if (!with_document) {
            session.set_document(nullptr);
        }
        for (const clause_case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.reply, reply_to_fault(c.thrower, session));
        }
    }
}

// The clauses that end the server: the reply is flushed, the loop returns status 1, and the
// request after the fault is never served.
class EndingClauses : public ::testing::Test
{
protected:
    static void expect_ending(const std::function<void()>& thrower, const std::string& reply)
    {
        std::istringstream in("{\"cmd\":\"fail\"}{\"cmd\":\"echo\",\"args\":\"never\"}");
        std::ostringstream out;
        const engine_session session;
        protocol_handler handler(in, out, session);
        handler.commands = echo_commands();
        handler.commands["fail"] = [&](message_reader&, message_writer&) { thrower(); };
        EXPECT_EQ(1, handler.run());
        EXPECT_EQ("json\n" + reply, out.str());
    }
};

TEST_F(EndingClauses, FatalErrorGetsAnErrorReplyThenTheEnd)
{
    expect_ending([] { throw FatalError("Wrong number of clock values"); },
                  error_reply("Wrong number of clock values"));
}

TEST_F(EndingClauses, RuntimeExceptionGetsAnErrorObjectThenTheEnd)
{
    expect_ending([] { throw RuntimeException("Model Checker requested when not initialized"); },
                  error_object("Model Checker requested when not initialized"));
}

TEST_F(EndingClauses, OtherExceptionsOfTheFamilyEndTheServerToo)
{
    expect_ending([] { throw InvalidOptionsException("bad %d", 7); }, error_object("bad 7"));
    expect_ending([] { throw SuccessorException("state", "chan", "$Combinatorial_explosion_caused_overflow"); },
                  error_object("$Combinatorial_explosion_caused_overflow"));
    expect_ending([] { throw std::bad_variant_access(); }, error_object(std::bad_variant_access().what()));
}

}  // namespace
}  // namespace request_loop_test
