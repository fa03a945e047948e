// The protocol guide for client writers (server/PROTOCOL.md) against the real tolmar-server:
// every command of the command table has a section with an example request; the examples of
// the ```session blocks, run in the guide's order as one session, and those of each ```example
// block, run as a session of its own, get the replies the guide shows; every request the prose
// shows is one of them; and every option the guide names is one the server's option strings
// know. A shown reply may leave out what differs from run to run (a revision, memory figures,
// a drawn delay) with "…", which stands for any text.
#include "base/options.h"
#include "server/command_map.h"
#include "server/engine_session.h"
#include "server/json_reader.h"
#include "server/option_string.h"
#include "session_runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace session_runner;

const std::string elision = "\xE2\x80\xA6";  // …

struct guide_exchange
{
    std::vector<std::string> requests;  // in order, the answers to progress reports among them
    std::vector<std::string> replies;   // every reply the requests get, in order
};

// The lines of the guide's blocks of the given kind, one exchange per block: "> " a request,
// "< " its reply. The ```session blocks make one session together; each ```example block is
// a session of its own (another model, a second way to end the server).
std::vector<guide_exchange> read_blocks(const std::string& guide, const std::string& kind)
{
    std::vector<guide_exchange> blocks;
    std::istringstream lines(guide);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (!inside) {
            inside = line == "```" + kind;
            if (inside) blocks.emplace_back();
            continue;
        }
        if (line == "```") {
            inside = false;
        } else if (line.rfind("> ", 0) == 0) {
            blocks.back().requests.push_back(line.substr(2));
        } else if (line.rfind("< ", 0) == 0) {
            blocks.back().replies.push_back(line.substr(2));
        } else {
            ADD_FAILURE() << "a line of a session block that is neither a request nor a reply: " << line;
        }
    }
    return blocks;
}

// The blocks of a kind as one exchange.
guide_exchange read_guide(const std::string& guide, const std::string& kind = "session")
{
    guide_exchange exchange;
    for (const guide_exchange& block : read_blocks(guide, kind)) {
        exchange.requests.insert(exchange.requests.end(), block.requests.begin(), block.requests.end());
        exchange.replies.insert(exchange.replies.end(), block.replies.begin(), block.replies.end());
    }
    return exchange;
}

// The reply matches the shown one, where each "…" of the shown one stands for any text.
bool matches(const std::string& reply, const std::string& shown)
{
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = shown.find(elision, from);
        parts.push_back(shown.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + elision.size();
    }
    if (reply.compare(0, parts.front().size(), parts.front()) != 0) return false;
    std::size_t at = parts.front().size();
    for (std::size_t k = 1; k + 1 < parts.size(); ++k) {
        at = reply.find(parts[k], at);
        if (at == std::string::npos) return false;
        at += parts[k].size();
    }
    if (parts.size() == 1) return at == reply.size();
    const std::string& last = parts.back();
    return reply.size() >= at + last.size() && reply.compare(reply.size() - last.size(), last.size(), last) == 0;
}

const std::string& guide_text()
{
    static const std::string text = read_file(tolmar_test::sourcePath("server/PROTOCOL.md"));
    return text;
}

TEST(ProtocolGuide, EveryCommandHasASectionAndAnExample)
{
    const std::string& guide = guide_text();
    guide_exchange exchange = read_guide(guide);
    const guide_exchange examples = read_guide(guide, "example");
    exchange.requests.insert(exchange.requests.end(), examples.requests.begin(), examples.requests.end());
    engine_session session;
    for (const auto& [name, command] : get_command_map(session, nullptr)) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::string::npos, guide.find("### `" + name + "`"));
        const std::string request = "{\"cmd\":\"" + name + "\"";
        bool shown = false;
        for (const std::string& r : exchange.requests) shown = shown || r.rfind(request, 0) == 0;
        EXPECT_TRUE(shown) << "no example request";
    }
}

// The requests of an exchange as one session: the server answers what the exchange shows, and
// ends with status 0 (each session of the guide ends with "quit" or "close").
void expect_answers(const guide_exchange& exchange)
{
    ASSERT_FALSE(exchange.requests.empty());
    std::string input;
    for (const std::string& request : exchange.requests) input += request + "\n";
    const outcome result = run_session(input);
    EXPECT_EQ(0, result.exit_code);
    const std::vector<std::string> replies = pieces_of(result.output);
    ASSERT_EQ(exchange.replies.size(), replies.size()) << result.output;
    for (std::size_t k = 0; k < replies.size(); ++k) {
        EXPECT_TRUE(matches(replies[k], exchange.replies[k]))
            << "reply " << k + 1 << "\n  shown: " << exchange.replies[k] << "\n  given: " << replies[k];
    }
}

TEST(ProtocolGuide, TheExamplesAreWhatTheServerAnswers)
{
    expect_answers(read_guide(guide_text()));
}

TEST(ProtocolGuide, EachExampleOfItsOwnIsWhatTheServerAnswers)
{
    const std::vector<guide_exchange> blocks = read_blocks(guide_text(), "example");
    ASSERT_FALSE(blocks.empty());
    for (const guide_exchange& block : blocks) {
        SCOPED_TRACE(block.requests.front().substr(0, 80));
        expect_answers(block);
    }
}

// The spans of the prose between backticks (the blocks left out).
std::vector<std::string> code_spans(const std::string& guide)
{
    std::vector<std::string> spans;
    std::istringstream lines(guide);
    std::string line;
    bool block = false;
    std::string prose;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            block = !block;
            continue;
        }
        if (!block) prose += line + "\n";
    }
    for (std::size_t at = prose.find('`'); at != std::string::npos; at = prose.find('`', at + 1)) {
        const std::size_t end = prose.find('`', at + 1);
        if (end == std::string::npos) break;
        spans.push_back(prose.substr(at + 1, end - at - 1));
        at = end;
    }
    return spans;
}

// A request the prose shows is one the examples run.
TEST(ProtocolGuide, EveryRequestOfTheProseIsOneTheExamplesRun)
{
    const std::string& guide = guide_text();
    guide_exchange all = read_guide(guide);
    const guide_exchange examples = read_guide(guide, "example");
    all.requests.insert(all.requests.end(), examples.requests.begin(), examples.requests.end());
    std::size_t shown = 0;
    for (const std::string& span : code_spans(guide)) {
        if (span.rfind("{\"cmd\":", 0) != 0 || span.find("NAME") != std::string::npos) continue;
        ++shown;
        bool run = false;
        for (const std::string& request : all.requests) run = run || request == span;
        EXPECT_TRUE(run) << span;
    }
    EXPECT_LT(0u, shown);
}

// Every option the guide names (as "--name" or "-x" in its prose) is one of the server's
// option strings: a renamed or dropped option cannot stay in the guide, where setOptions
// would drop it without a word.
TEST(ProtocolGuide, EveryOptionItNamesIsOneTheServerKnows)
{
    Options record;
    const boost::program_options::options_description all = describe_options(record);
    std::set<std::string> known;
    for (const auto& option : all.options()) {
        std::istringstream names(option->format_name());
        std::string name;
        while (names >> name) {
            if (name.rfind('-', 0) == 0) known.insert(name);
        }
    }
    ASSERT_LT(50u, known.size());
    std::size_t named = 0;
    for (const std::string& span : code_spans(guide_text())) {
        std::istringstream words(span);
        std::string word;
        while (words >> word) {
            // An option: "--" and a name, or "-" and one letter; not a number such as -1.
            const bool long_name = word.size() > 2 && word.rfind("--", 0) == 0 && std::isalpha(word[2]) != 0;
            const bool short_name = word.size() == 2 && word[0] == '-' && std::isalpha(word[1]) != 0;
            if (!long_name && !short_name) continue;
            ++named;
            EXPECT_EQ(1u, known.count(word)) << word << " in `" << span << "`";
        }
    }
    EXPECT_LT(20u, named);
}

TEST(ProtocolGuide, AnElisionStandsForAnyText)
{
    EXPECT_TRUE(matches("{\"a\":1}", "{\"a\":1}"));
    EXPECT_FALSE(matches("{\"a\":12}", "{\"a\":1}"));
    EXPECT_TRUE(matches("{\"a\":12,\"b\":3}", "{\"a\":" + elision + ",\"b\":3}"));
    EXPECT_TRUE(matches("{\"a\":12,\"b\":3}", "{\"a\":" + elision + "}"));
    EXPECT_FALSE(matches("{\"a\":12,\"b\":3}", "{\"a\":" + elision + ",\"c\":3}"));
    EXPECT_TRUE(matches("x", elision));
}

// The guide's recipe for a strict JSON parser: every byte below 0x20 inside a string written
// as its escape. Applied to a reply that holds raw line breaks and tabs (a learning result),
// it leaves no raw control character, and each text reads back, as JSON defines the escapes,
// as the server wrote it.
TEST(ProtocolGuide, RawControlCharactersOfARepliesTextsReadTheSameOnceEscaped)
{
    const std::string model = read_file(tolmar_test::sourcePath("tests/models/stochastic_coin.xml"));
    const outcome result = run_session(request("newXMLSystem3", model) + request("setOptions", "--seed 1") +
                                       request("modelCheck", "E[<=10; 20](max: heads)") + quit);
    const std::vector<std::string> replies = pieces_of(result.output);
    ASSERT_EQ(3u, replies.size()) << result.output;
    const std::string& raw = replies[2];
    ASSERT_NE(std::string::npos, raw.find('\n')) << "no raw line break to show the recipe on";

    std::string escaped;
    std::vector<std::pair<std::string, std::string>> texts;  // as written, escaped
    bool inside = false;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const auto c = static_cast<unsigned char>(raw[k]);
        if (!inside) {
            escaped += raw[k];
            if (c == '"') {
                inside = true;
                texts.emplace_back("\"", "\"");
            }
            continue;
        }
        std::string piece(1, raw[k]);
        if (c == '\\') {
            piece += raw[++k];
        } else if (c == '"') {
            inside = false;
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            piece = c == '\n' ? "\\n" : c == '\t' ? "\\t" : hex;
        }
        escaped += piece;
        texts.back().first += raw.substr(k + 1 - (c == '\\' ? 2 : 1), c == '\\' ? 2 : 1);
        texts.back().second += piece;
    }
    for (const char c : escaped) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << escaped;
    for (const auto& [written, strict] : texts) {
        std::istringstream a(written);
        std::istringstream b(strict);
        EXPECT_EQ(read_string_value(a), read_string_value(b)) << strict;
    }
}

// Every message key of the guide's table is one the server's code emits.
TEST(ProtocolGuide, TheKeysOfTheTableAreTheServers)
{
    const std::string& guide = guide_text();
    const std::size_t table = guide.find("| key | meaning |");
    ASSERT_NE(std::string::npos, table);
    std::string sources;
    for (const char* folder : {"server", "checker", "pipeline", "query", "typecheck", "modeldoc", "parser", "games"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tolmar_test::sourcePath(folder))) {
            const std::string path = entry.path().string();
            if (path.find("/tests/") != std::string::npos) continue;
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h" ||
                entry.path().extension() == ".y") {
                sources += read_file(path);
            }
        }
    }
    std::size_t keys = 0;
    for (std::size_t at = guide.find("`$", table); at != std::string::npos && at < guide.find("\n\n", table);
         at = guide.find("`$", at + 1)) {
        const std::string key = guide.substr(at + 1, guide.find('`', at + 1) - at - 1);
        ++keys;
        // The key whole: not the start of a longer one.
        bool found = false;
        for (std::size_t in = sources.find(key); !found && in != std::string::npos; in = sources.find(key, in + 1)) {
            const char next = sources[in + key.size()];
            found = !(std::isalnum(static_cast<unsigned char>(next)) != 0 || next == '_');
        }
        EXPECT_TRUE(found) << key;
    }
    EXPECT_LT(10u, keys);
}

}  // namespace
