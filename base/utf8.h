// UTF-8 encoding of one code point, for the readers that decode \uXXXX escapes (the JSON
// requests, the strategy files); the check that a text is UTF-8, and the character boundaries
// a text taken from a client is cut at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

/// Appends code (at most 0x10FFFF; the caller has joined surrogate pairs) to out as UTF-8.
inline void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/// The length of the well-formed UTF-8 sequence (RFC 3629: no overlong forms, no surrogates
/// U+D800 to U+DFFF, nothing above U+10FFFF) that begins at text[at], or 0 when none begins
/// there (at < text.size()).
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The range of the byte after the lead, which excludes the overlong forms, the
    // surrogates and the code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        const unsigned char from = k == 1 ? low : 0x80;
        const unsigned char to = k == 1 ? high : 0xBF;
        if (next < from || next > to) return 0;
    }
    return length;
}

/// The offset of the first byte of text that does not begin a well-formed UTF-8 sequence, or
/// text.size() when the whole text is UTF-8.
inline std::size_t firstInvalidUtf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) return at;
        at += length;
    }
    return at;
}

/// A cut of text at offset at (at most text.size()) moved to a character boundary: back to the
/// start of the well-formed sequence that holds the byte at `at`, when `at` lies inside one;
/// else at itself. Cutting [characterStart(b), characterStart(e)) never splits a character,
/// and neither does widening the end: see characterEnd.
inline std::size_t utf8CharacterStart(std::string_view text, std::size_t at)
{
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const std::size_t start = at - back;
        const auto byte = static_cast<unsigned char>(text[start]);
        if (byte < 0x80) return at;
        if (byte < 0xC0) continue;
        // The nearest byte at or above 0xC0 is the only lead whose sequence can hold at.
        return utf8SequenceLength(text, start) > back ? start : at;
    }
    return at;
}

/// The end of a cut that stops at offset at (at most text.size()) moved forward to a character
/// boundary: past the rest of the well-formed sequence that holds the byte at `at`, when `at`
/// lies inside one; else at itself.
inline std::size_t utf8CharacterEnd(std::string_view text, std::size_t at)
{
    const std::size_t start = utf8CharacterStart(text, at);
    return start == at ? at : start + utf8SequenceLength(text, start);
}

/// The replacement character U+FFFD, which stands for each byte that begins no well-formed
/// sequence where a text must be UTF-8.
inline constexpr std::string_view utf8Replacement = "\xEF\xBF\xBD";

}  // namespace base
