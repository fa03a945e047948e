// The service commands answered through the command table.
#include "checker/model_checker.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/protocol_handler.h"
#include "server/tests/engine_session_access.h"
#include "server/version.h"

#include "reply_shapes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Runs one handler over the input until its loop ends and returns what it wrote. The table is
// filled after construction because get_command_map takes the handler's address. Status 0 is
// expected even for input that ends without a quit.
std::string serve(const std::string& input, engine_session& session)
{
    std::istringstream in(input);
    std::ostringstream out;
    protocol_handler handler(in, out, session);
    handler.commands = get_command_map(session, &handler);
    EXPECT_EQ(0, handler.run());
    // The handler goes now: nothing may report to it.
    engine_session_access::listener(session) = nullptr;
    return out.str();
}

std::string serve(const std::string& input)
{
    // A fresh session keeps the options of one request from reaching another.
    engine_session session;
    return serve(input, session);
}

// A /proc/meminfo figure in kB, read independently of the server's reader.
uint64_t meminfo(const std::string& key)
{
    // The key comes without its colon. A key that is not found gives 0, the same as a real figure
    // of zero.
    std::ifstream in("/proc/meminfo");
    std::string name;
    uint64_t value = 0;
    std::string unit;
    while (in >> name >> value) {
        // Takes the rest of the line, with or without a unit, so that the next read starts at a
        // name.
        std::getline(in, unit);
        if (name == key + ":") {
            return value;
        }
    }
    return 0;
}

TEST(ServiceCommands, TableHoldsTheServiceCommands)
{
    engine_session session;
    // No handler is needed here, as the entries are looked up but not run.
    const command_map commands = get_command_map(session, nullptr);
    for (const char* name : {"close", "quit", "getVersion", "getSystemInfo"}) {
        EXPECT_EQ(1u, commands.count(name)) << name;
    }
}

TEST(ServiceCommands, GetVersionAnswersOneLineOfVersionText)
{
    // The expected reply below is built from version_text() itself, so its form has to be checked
    // separately.
    EXPECT_TRUE(reply_shapes::is_version_text(version_text())) << version_text();
    const std::string output = serve(R"({"cmd":"getVersion","args":""})");
    // The input holds no quit, so the end of input adds an error line after the answer.
    EXPECT_EQ("json\n{\"res\":\"ok\",\"info\":\"" + version_text() +
                  "\"}\n"
                  "{\"#error\":\"Unexpected EOF. Please terminate by issuing a 'quit' command.\"}\n",
              output);
}

TEST(ServiceCommands, GetVersionRequiresAStringArgsAndTheBrace)
{
    // Position 0 means the output starts with this error; what follows it is left open.
    EXPECT_EQ(0u, serve(R"({"cmd":"getVersion"})").find("json\n{\"#error\":\"Expected ',', found '}'.\"}"));
    EXPECT_EQ(0u, serve(R"({"cmd":"getVersion","args":"" ,})").find("json\n{\"#error\":\"Expected '}', found ','.\"}"));
}

TEST(ServiceCommands, GetSystemInfoAnswersTheHostMemory)
{
    const std::string output = serve(R"({"cmd":"getSystemInfo","args":""})");
    const std::string head = "json\n";
    ASSERT_EQ(0u, output.find(head)) << output;
    std::size_t consumed = 0;
    const auto info = reply_shapes::system_info_reply(output.substr(head.size()), consumed);
    ASSERT_TRUE(info.has_value()) << output;
    const uint64_t phys = info->phys;
    const uint64_t swap = info->swap;
    // With 8000 physical and 2000 swap, the virtual figure must be 10000.
    EXPECT_EQ(phys + swap, info->virt);
    EXPECT_EQ(meminfo("MemTotal"), phys);
    EXPECT_EQ(meminfo("SwapTotal"), swap);
    // A missing key reads as 0, so the equality above could hold between two zeros.
    EXPECT_GT(phys, 0u);
}

TEST(ServiceCommands, GetSystemInfoTurnsProgressOnInTheKeptCheckerToo)
{
    // Engines read the flag from the checker's own copy of the options.
    engine_session session;
    // Set before new_system so that the checker starts with the flag on; the assertion on its
    // options proves that it did.
    engine_session_access::options(session).silenceProgress = true;
    session.new_system("<nta><declaration>clock x;</declaration><template><name>P</name><location id='a'>"
                       "<name>A</name></location><init ref='a'/></template><system>system P;</system></nta>");
    ASSERT_TRUE(session.has_model_checker());
    ASSERT_TRUE(session.model_checker().getOptions().silenceProgress);
    serve(R"({"cmd":"getSystemInfo","args":""})", session);
    EXPECT_FALSE(session.model_checker().getOptions().silenceProgress);
}

TEST(ServiceCommands, CloseAndQuitEndTheLoopAtOnceWithStatusZero)
{
    for (const char* name : {"close", "quit"}) {
        SCOPED_TRACE(name);
        // The rest of the request and the request after it stay unread.
        std::istringstream in(std::string("{\"cmd\":\"") + name + "\",\"args\":\"\"}{\"cmd\":\"getVersion\"");
        std::ostringstream out;
        engine_session session;
        protocol_handler handler(in, out, session);
        handler.commands = get_command_map(session, &handler);
        EXPECT_EQ(0, handler.run());
        // Reading on into the cut-off getVersion request would have added an answer or an error to
        // this.
        EXPECT_EQ("json\n", out.str());
    }
}

}  // namespace
