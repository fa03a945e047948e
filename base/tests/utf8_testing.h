// A UTF-8 decoder written the other way round from base/utf8.h, for the tests that hold the
// check, the character boundaries and the writers that must write UTF-8 to it: a sequence is
// decoded by its bits into a code point, and is UTF-8 exactly when the code point needs that
// many bytes, is no surrogate and is at most U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utf8_testing {

// The length of the well-formed sequence at the start of text, by decoding; none when it is not.
inline std::optional<std::size_t> decodedLength(std::string_view text)
{
    const auto byte = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
    if (text.empty()) return std::nullopt;
    const uint32_t lead = byte(0);
    std::size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return length;
}

// The text read from its start as characters: each well-formed sequence is one, and each
// byte that begins none is one of its own. The offsets where the pieces begin.
inline std::vector<std::size_t> pieceStarts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += decodedLength(text.substr(at)).value_or(1)) {
        starts.push_back(at);
    }
    return starts;
}

// The bytes where the rules of the encoding change.
inline const std::vector<unsigned char>& boundaryBytes()
{
    static const std::vector<unsigned char> bytes = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                                     0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                                     0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
    return bytes;
}

// Every text of exactly length bytes drawn from bytes.
inline std::vector<std::string> textsOf(const std::vector<unsigned char>& bytes, int length)
{
    std::vector<std::string> texts = {""};
    for (int k = 0; k < length; ++k) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            for (const unsigned char b : bytes) longer.push_back(text + static_cast<char>(b));
        }
        texts = std::move(longer);
    }
    return texts;
}

}  // namespace utf8_testing
