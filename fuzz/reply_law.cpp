// The reply law (reply_law.h): a strict JSON reader over the reply stream that knows the two
// liberties of the reply dialect and the keys under which the client guide allows them.
#include "fuzz/reply_law.h"

#include "base/utf8.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace fuzz {

namespace {

// Where a value may be infinite: the delays and ranges of the concrete simulator, the
// doubles of a concrete state, and the points of plots.
constexpr std::string_view infinityKeys[] = {"maxDelay", "finish", "fpvars", "x", "y"};
// The texts that may hold raw line breaks, tabs and other control characters: the messages
// and comments of statistical results, error objects, and a client's own text quoted back.
constexpr std::string_view rawTextKeys[] = {"message", "comments", "#error", "ctx"};
// Replies nest a few levels deep; a deeper one is no reply of this server.
constexpr int maxDepth = 64;

template <std::size_t N>
bool listed(const std::string_view (&keys)[N], std::string_view key)
{
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

struct Breach
{
    std::string what;
};

class ReplyReader
{
public:
    explicit ReplyReader(std::string_view text) : text(text) {}

    void replies()
    {
        constexpr std::string_view greeting = "json\n";
        if (text.substr(0, greeting.size()) != greeting) fail("the stream does not start with the greeting");
        at = greeting.size();
        for (;;) {
            skipSpace();
            if (at == text.size()) return;
            if (peek() != '{') fail("a reply that is no object");
            value("", 0);
        }
    }

private:
    std::string_view text;
    std::size_t at = 0;

    [[noreturn]] void fail(const std::string& what) const
    {
        const std::size_t from = at < 40 ? 0 : at - 40;
        throw Breach{what + " at byte " + std::to_string(at) + ", after \"" +
                     std::string(text.substr(from, at - from)) + "\""};
    }

    int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }

    void skipSpace()
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
            ++at;
        }
    }

    void expect(char c)
    {
        if (peek() != static_cast<unsigned char>(c)) fail(std::string("'") + c + "' expected");
        ++at;
    }

    void word(std::string_view w)
    {
        if (text.substr(at, w.size()) != w) fail("an unknown literal");
        at += w.size();
    }

    // The value of the member named key (an element of the array that member holds).
    void value(std::string_view key, int depth)
    {
        if (depth > maxDepth) fail("replies nested deeper than " + std::to_string(maxDepth));
        skipSpace();
        switch (peek()) {
        case '{': object(depth); break;
        case '[': array(key, depth); break;
        case '"': string(key); break;
        case 't': word("true"); break;
        case 'f': word("false"); break;
        case 'n': word("null"); break;
        case 'I':
            if (!listed(infinityKeys, key)) fail("Infinity under \"" + std::string(key) + "\"");
            word("Infinity");
            break;
        default: number(); break;
        }
    }

    void object(int depth)
    {
        expect('{');
        skipSpace();
        if (peek() == '}') {
            ++at;
            return;
        }
        for (;;) {
            skipSpace();
            const std::size_t from = at + 1;
            string("");
            const std::string_view key = text.substr(from, at - 1 - from);
            skipSpace();
            expect(':');
            value(key, depth + 1);
            skipSpace();
            if (peek() == '}') {
                ++at;
                return;
            }
            expect(',');
        }
    }

    void array(std::string_view key, int depth)
    {
        expect('[');
        skipSpace();
        if (peek() == ']') {
            ++at;
            return;
        }
        for (;;) {
            value(key, depth + 1);
            skipSpace();
            if (peek() == ']') {
                ++at;
                return;
            }
            expect(',');
        }
    }

    void string(std::string_view key)
    {
        expect('"');
        for (;;) {
            const int c = peek();
            if (c < 0) fail("a text that does not end");
            ++at;
            if (c == '"') return;
            if (c == '\\') {
                const int escaped = peek();
                ++at;
                if (escaped == 'u') {
                    for (int k = 0; k < 4; ++k, ++at) {
                        if (!std::isxdigit(peek())) fail("a \\u escape without four hexadecimal digits");
                    }
                } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(escaped)) == std::string_view::npos) {
                    fail("an escape JSON does not know");
                }
            } else if (c < 0x20 && !listed(rawTextKeys, key)) {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02x", c);
                fail(std::string("a raw control character ") + code + " in a text under \"" + std::string(key) + "\"");
            }
        }
    }

    void digits()
    {
        if (!std::isdigit(peek())) fail("a digit expected");
        while (std::isdigit(peek())) ++at;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    void number()
    {
        if (peek() == '-') ++at;
        if (peek() == '0') {
            ++at;
        } else if (std::isdigit(peek())) {
            digits();
        } else {
            fail("a value expected");
        }
        if (peek() == '.') {
            ++at;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            if (peek() == '+' || peek() == '-') ++at;
            digits();
        }
    }
};

}  // namespace

std::string replyLawBreach(std::string_view replies)
{
    const std::size_t invalid = base::firstInvalidUtf8(replies);
    if (invalid != replies.size()) {
        return "the replies are not UTF-8 from byte " + std::to_string(invalid);
    }
    try {
        ReplyReader(replies).replies();
    } catch (const Breach& breach) {
        return breach.what;
    }
    return std::string();
}

void requireReplyLaw(std::string_view replies)
{
    const std::string breach = replyLawBreach(replies);
    require(breach.empty(), "a reply breaks the reply law: " + breach);
}

}  // namespace fuzz
