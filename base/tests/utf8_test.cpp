// The UTF-8 check against a decoder written the other way round (utf8_testing.h): every sequence
// of up to four bytes drawn from the bytes where the rules change is decoded by its bits into a
// code point, and is UTF-8 exactly when the code point needs that many bytes, is no surrogate
// and is at most U+10FFFF. The encoder's output is UTF-8 for every code point it may be given.
// A cut moved to a character boundary never splits a character the decoder reads.
#include "base/tests/utf8_testing.h"
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using utf8_testing::decodedLength;

TEST(Utf8, TheCheckAgreesWithDecodingEverySequenceOfTheBytesWhereTheRulesChange)
{
    const std::vector<unsigned char>& bytes = utf8_testing::boundaryBytes();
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

// Read from its start, a text is a row of pieces: each well-formed sequence, and each byte
// that begins none. A cut at any offset moves back to the start of the sequence that holds
// it, and its end forward past that sequence; a cut at a piece's start stays.
TEST(Utf8, ACutMovesToTheBoundaryOfTheCharacterThatHoldsIt)
{
    std::size_t inside = 0;
    for (int length = 1; length <= 4; ++length) {
        for (const std::string& text : utf8_testing::textsOf(utf8_testing::boundaryBytes(), length)) {
            const std::vector<std::size_t> starts = utf8_testing::pieceStarts(text);
            std::size_t piece = 0;
            for (std::size_t at = 0; at <= text.size(); ++at) {
                while (piece + 1 < starts.size() && starts[piece + 1] <= at) ++piece;
                // The piece that holds the byte at `at`, when `at` lies strictly inside it.
                const bool within = at < text.size() && starts[piece] < at;
                const std::size_t start = within ? starts[piece] : at;
                const std::size_t end =
                    within ? starts[piece] + decodedLength(std::string_view(text).substr(starts[piece])).value() : at;
                ASSERT_EQ(start, base::utf8CharacterStart(text, at)) << std::hex << text.size() << " at " << at;
                ASSERT_EQ(end, base::utf8CharacterEnd(text, at)) << std::hex << text.size() << " at " << at;
                inside += within ? 1 : 0;
            }
        }
    }
    EXPECT_GT(inside, 1000u);
}

TEST(Utf8, TheSequenceLengthIsTheDecodedOne)
{
    for (int length = 1; length <= 4; ++length) {
        for (const std::string& text : utf8_testing::textsOf(utf8_testing::boundaryBytes(), length)) {
            ASSERT_EQ(decodedLength(text).value_or(0), base::utf8SequenceLength(text, 0)) << std::hex << text.size();
        }
    }
}

}  // namespace
