// A strict JSON reader for the tests of the strategy file, the oracle its texts are parsed
// back with: objects keep their members in order, numbers stay text, strings are unescaped
// (\uXXXX of the Basic Multilingual Plane as UTF-8). Anything JSON does not allow (a raw
// control character in a string, a trailing comma, text after the value) throws
// std::runtime_error with the offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace learning_test {

// One node of the parsed tree, owning its children by value, so the tree needs no cleanup and a
// copy of it is deep. Which members are filled depends on kind: text stays empty for objects and
// arrays, keys is filled for objects alone.
struct JsonValue
{
    enum class Kind { Object, Array, String, Number, Literal };
    Kind kind = Kind::Literal;
    // A string's contents, a number's or a literal's text.
    std::string text;
    // An object's member names, in order; its values are the items.
    std::vector<std::string> keys;
    // An array's elements or an object's member values.
    std::vector<JsonValue> items;

    // The first member of an object by name; throws when there is none.
    const JsonValue& operator[](const std::string& name) const
    {
        // A linear search over keys, whose index also selects the item. With a duplicate name the
        // earlier member wins; on anything but an object keys is empty, so the lookup throws.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == name) {
                return items[i];
            }
        }
        throw std::runtime_error("no member " + name);
    }
};

// Recursive descent over one cursor: value() looks at the next character and hands over to a
// method that leaves the cursor just past what it read.
class JsonParser
{
public:
    explicit JsonParser(const std::string& text) : s(text) {}

    JsonValue document()
    {
        // value() stops after one complete value, so the check below is what rejects input such as
        // "1 2", at offset 2.
        JsonValue v = value();
        space();
        if (at < s.size()) {
            fail("text after the value");
        }
        return v;
    }

private:
    // Held by reference: the text must outlive the parser.
    const std::string& s;
    // Offset of the next unread character, and the position fail() reports.
    size_t at = 0;

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(what + " at offset " + std::to_string(at));
    }

    void space()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) {
            ++at;
        }
    }

    char next()
    {
        // At the end the cursor stays put, so the reported offset is the length of the text.
        if (at >= s.size()) {
            fail("end of text");
        }
        return s[at++];
    }

    void expect(char c)
    {
        space();
        if (next() != c) {
            // next() has already moved on; stepping back makes the offset name the offending
            // character.
            --at;
            fail(std::string("expected ") + c);
        }
    }

    JsonValue value()
    {
        space();
        if (at >= s.size()) {
            fail("end of text");
        }
        const char c = s[at];
        if (c == '{') {
            return object();
        }
        if (c == '[') {
            return array();
        }
        if (c == '"') {
            return JsonValue{JsonValue::Kind::String, string(), {}, {}};
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            return number();
        }
        for (const char* literal : {"true", "false", "null"}) {
            const std::string word(literal);
            // compare() clips at the end of the text, so a cut-off "tru" simply does not match.
            // For "truex" the word matches and the caller trips over the x.
            if (s.compare(at, word.size(), word) == 0) {
                at += word.size();
                return JsonValue{JsonValue::Kind::Literal, word, {}, {}};
            }
        }
        fail("no value");
    }

    JsonValue object()
    {
        JsonValue v{JsonValue::Kind::Object, "", {}, {}};
        expect('{');
        space();
        // The empty object is handled first, because the loop below demands a member on each pass.
        if (at < s.size() && s[at] == '}') {
            ++at;
            return v;
        }
        do {
            // string() does not skip whitespace itself, unlike value() and expect().
            space();
            v.keys.push_back(string());
            expect(':');
            // One key and one item are added per pass, which keeps the two vectors aligned by
            // index.
            v.items.push_back(value());
            space();
        } while (at < s.size() && s[at] == ',' && ++at);
        expect('}');
        return v;
    }

    JsonValue array()
    {
        JsonValue v{JsonValue::Kind::Array, "", {}, {}};
        expect('[');
        space();
        if (at < s.size() && s[at] == ']') {
            ++at;
            return v;
        }
        // The loop condition consumes the comma, so another element must follow: in "[1,]" value()
        // meets the bracket and fails with "no value".
        do {
            v.items.push_back(value());
            space();
        } while (at < s.size() && s[at] == ',' && ++at);
        expect(']');
        return v;
    }

    std::string string()
    {
        if (next() != '"') {
            --at;
            fail("expected a string");
        }
        std::string out;
        for (;;) {
            const char c = next();
            if (c == '"') {
                return out;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                --at;
                fail("raw control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // Reading the escaped character here keeps \" from ending the string.
            const char e = next();
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': utf8(out, hex4()); break;
            default: --at; fail("unknown escape");
            }
        }
    }

    uint32_t hex4()
    {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = next();
            // Each digit shifts the earlier ones up four bits: 00e9 gives 0, 0, 0xE, 0xE9.
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<uint32_t>(h - 'A' + 10);
            } else {
                --at;
                fail("bad \\u escape");
            }
        }
        return code;
    }

    static void utf8(std::string& out, uint32_t code)
    {
        // Four hex digits reach at most 0xFFFF, so three bytes are enough. For example 0xE9
        // becomes C3 A9, and 0x20AC becomes E2 82 AC.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    JsonValue number()
    {
        const size_t start = at;
        // Demands at least one digit, so "-", "1." and "1e+" all fail.
        const auto digits = [&] {
            const size_t from = at;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
                ++at;
            }
            if (at == from) {
                fail("expected a digit");
            }
        };
        if (s[at] == '-') {
            ++at;
        }
        // A leading zero stands alone: for "01" the number ends after the 0, and the caller
        // rejects the 1.
        if (at < s.size() && s[at] == '0') {
            ++at;
        } else {
            digits();
        }
        if (at < s.size() && s[at] == '.') {
            ++at;
            digits();
        }
        if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
            ++at;
            if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
                ++at;
            }
            digits();
        }
        // The text is kept exactly as written, so "1.50" does not turn into "1.5".
        return JsonValue{JsonValue::Kind::Number, s.substr(start, at - start), {}, {}};
    }
};

inline JsonValue parseJson(const std::string& text)
{
    return JsonParser(text).document();
}

}  // namespace learning_test
