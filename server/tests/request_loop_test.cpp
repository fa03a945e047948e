// The request loop: framing, unknown commands, reading on after a fault without
// resynchronisation, and the reply of every clause of the catch table.
#include "base/exceptions.h"
#include "concrete/errors.h"
#include "model/exceptions.h"
#include "server/protocol_errors.h"
#include "server/protocol_handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

const std::string eof_object =
    "{\"#error\":\"Unexpected EOF. Please terminate by issuing a 'quit' command.\"}";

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

std::string serve(const std::string& input, command_map commands)
{
    std::istringstream in(input);
    std::ostringstream out;
    protocol_handler handler(in, out);
    handler.commands = std::move(commands);
    handler.run();
    return out.str();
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
              serve("{\"cmd\":\"echo\",\"args\":\"a\"}\n  {\"cmd\" : \"echo\", \"args\":\"b c\"}\n",
                    echo_commands()));
}

TEST(RequestLoop, UnknownCommandLeavesTheRestOfItsRequestToBeReadAsRequests)
{
    // Every character of ,"args":""} that is not white space yields its own error
    // object until the next '{'.
    std::string expected = "json\n{\"#error\":\"nosuch\"}";
    for (char c : std::string(",\"args\":\"\"}")) {
        const std::string shown = c == '"' ? "\\\"" : std::string(1, c);
        expected += "{\"#error\":\"Expected '{', found '" + shown + "'.\"}";
    }
    expected += echo_reply("x") + eof_object + "\n";
    EXPECT_EQ(expected,
              serve("{\"cmd\":\"nosuch\",\"args\":\"\"}\n{\"cmd\":\"echo\",\"args\":\"x\"}", echo_commands()));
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
              "{\"#error\":\"Expected '{', found '}'.\"}"
                  + echo_reply("y") + eof_object + "\n",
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
        protocol_handler handler(in, out);
        handler.commands = echo_commands();
        handler.run();
        const bool as_expected =
            out.str() == "json\n" + echo_reply("a") + "{\"#error\":\"Unspecified error while parsing\"}\n";
        std::exit(as_expected ? 0 : 2);
    };
    EXPECT_EXIT(serve_failing_input(), ::testing::ExitedWithCode(0), "");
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
           "\"msg\":\"" + message + "\",\"ctx\":\"\"}}\n";
}

std::string error_object(const std::string& text)
{
    return "{\"#error\":\"" + text + "\"}";
}

TEST(RequestLoop, ClausesThatLetTheServerGoOn)
{
    const clause_case cases[] = {
        {"LogicError", [] { throw LogicError("$Cannot_do_that"); }, error_reply("$Cannot_do_that")},
        {"NoTransitionAvailableException", [] { throw NoTransitionAvailableException("none"); },
         error_reply("none")},
        {"InterruptedException", [] { throw InterruptedException("Interrupted by the user"); },
         error_reply("Interrupted by the user")},
        {"protocol_error", [] { throw protocol_error("No document received"); },
         error_object("No document received")},
        {"unexpected_command_error", [] { throw unexpected_command_error("getVersion"); },
         error_object("getVersion")},
        {"protocol::ProtocolError", [] { throw protocol::ProtocolError("$State_inconsistent_with_current_system"); },
         error_object("$State_inconsistent_with_current_system")},
        {"Bug", [] { throw Bug("Internal error"); }, error_object("Internal error")},
        {"other logic error", [] { throw std::out_of_range("vector::at"); }, error_object("vector::at")},
        {"json_reader::ParseError", [] { throw json_reader::ParseError("Expected number"); },
         error_object("Expected number")},
        {"other runtime error", [] { throw std::runtime_error("disk \"full\""); },
         error_object("disk \\\"full\\\"")},
        {"memory exhaustion", [] { throw std::bad_alloc(); }, error_object("$memory_exhausted")},
    };
    for (const clause_case& c : cases) {
        SCOPED_TRACE(c.name);
        command_map commands = echo_commands();
        commands["fail"] = [&c](message_reader& reader, message_writer& writer) {
            as_json(reader).expect('}');
            // Output written before the fault stays on the wire.
            json_writer& out = as_json(writer);
            out.open_object();
            out.write_field("res", "ok");
            c.thrower();
        };
        EXPECT_EQ("json\n{\"res\":\"ok\"" + c.reply + echo_reply("next") + eof_object + "\n",
                  serve("{\"cmd\":\"fail\"}{\"cmd\":\"echo\",\"args\":\"next\"}", commands));
    }
}

// The clauses that end the process: the reply is flushed, then exit status 1.
class EndingClauses : public ::testing::Test
{
protected:
    void expect_ending(std::function<void()> thrower, const std::string& reply)
    {
        // One file per test process: ctest runs the cases side by side.
        const std::string path = ::testing::TempDir() + "request_loop_ending_clause_" + std::to_string(getpid()) + ".out";
        auto serve_to_file = [&] {
            std::istringstream in("{\"cmd\":\"fail\"}{\"cmd\":\"echo\",\"args\":\"never\"}");
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            protocol_handler handler(in, out);
            handler.commands = echo_commands();
            handler.commands["fail"] = [&](message_reader&, message_writer&) { thrower(); };
            handler.run();
        };
        EXPECT_EXIT(serve_to_file(), ::testing::ExitedWithCode(1), "");
        std::ifstream in(path, std::ios::binary);
        std::stringstream written;
        written << in.rdbuf();
        EXPECT_EQ("json\n" + reply, written.str());
        std::remove(path.c_str());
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
