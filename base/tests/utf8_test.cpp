// The UTF-8 check against a decoder written the other way round: every sequence of up to four
// bytes drawn from the bytes where the rules change is decoded by its bits into a code point,
// and is UTF-8 exactly when the code point needs that many bytes, is no surrogate and is at
// most U+10FFFF. The encoder's output is UTF-8 for every code point it may be given.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The length of the well-formed sequence at the start of text, by decoding; none when it is not.
std::optional<std::size_t> decodedLength(const std::string& text)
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

TEST(Utf8, TheCheckAgreesWithDecodingEverySequenceOfTheBytesWhereTheRulesChange)
{
    const std::vector<unsigned char> bytes = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                              0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                              0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
    std::size_t checked = 0;
    std::size_t wellFormed = 0;
    std::vector<std::string> texts = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            for (const unsigned char b : bytes) longer.push_back(text + static_cast<char>(b));
        }
        texts = std::move(longer);
        for (const std::string& text : texts) {
            // The first sequence decides; a valid one is followed by more text to check.
            const std::optional<std::size_t> first = decodedLength(text);
            std::size_t expected = 0;
            if (first) {
                const std::size_t rest = base::firstInvalidUtf8(text.substr(*first));
                expected = *first + rest;
            }
            ASSERT_EQ(expected, base::firstInvalidUtf8(text)) << std::hex << text.size();
            ++checked;
            wellFormed += expected == text.size() ? 1 : 0;
        }
    }
    EXPECT_GT(wellFormed, 1000u);
    EXPECT_GT(checked - wellFormed, 100000u);
}

TEST(Utf8, WhatTheEncoderWritesIsUtf8)
{
    for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        std::string text;
        base::appendUtf8(text, code);
        ASSERT_EQ(text.size(), base::firstInvalidUtf8(text)) << std::hex << code;
    }
    // A surrogate encoded alone is the fault the check is for.
    std::string surrogate;
    base::appendUtf8(surrogate, 0xD800);
    EXPECT_EQ(2u, base::firstInvalidUtf8("ab" + surrogate));
}

}  // namespace
