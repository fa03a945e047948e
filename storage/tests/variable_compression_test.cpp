// The variable code byte for byte, each row also decoded back, and a round trip over
// random vectors of the shapes states have (small values, runs, counters, extremes); the
// codec against the one-position-at-a-time codec of variable_code_reference.h on random
// vectors and on arbitrary byte strings.
#include "storage/variable_compression.h"

#include "storage/tests/variable_code_reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using storage::blob_t;

std::vector<unsigned char> bytesOf(const blob_t& blob)
{
    return std::vector<unsigned char>(blob.udata(), blob.udata() + blob.size());
}

struct Row
{
    std::string name;
    std::vector<int32_t> values;
    std::vector<unsigned char> bytes;
};

std::vector<int32_t> repeated(int32_t value, size_t count)
{
    return std::vector<int32_t>(count, value);
}

TEST(VariableCompression, EncodesEachRowByteForByteAndBack)
{
    const std::vector<Row> rows = {
        {"repeat", {5, 5}, {0x94, 0x02, 0x00}},
        {"zero repeat", {0, 0}, {0x04, 0x00}},
        {"small then byte", {1, 1, 7}, {0x14, 0x90, 0x04, 0x00}},
        {"run of zeros", repeated(0, 10), {0x0C, 0x09, 0x00}},
        {"counter", {1, 2, 3, 4, 5}, {0x1B, 0xBB, 0xB0}},
        {"runs longer than 255", repeated(100, 300), {0x9C, 0x61, 0xFF, 0xC0, 0x2C, 0x00}},
        {"four", {4}, {0x90, 0x01, 0x00}},
        {"minus four", {-4}, {0xD0, 0x00, 0x00}},
        {"largest one-byte", {258, 0}, {0x90, 0xFF, 0x00}},
        {"smallest two-byte", {259, 0}, {0xA0, 0x00, 0x01, 0x00}},
        {"code after data", {-32768, 0, 0}, {0xE0, 0xFC, 0x7F, 0x40, 0x00}},
        {"full value", {-32769, 0, 0, 0}, {0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0xC0, 0x02, 0x00}},
        {"raw when not shorter", {100000}, {0xA0, 0x86, 0x01, 0x00}},
        {"plus one before small", {0, 1}, {0x0B, 0x00}},
        {"minus one before small", {1, 0, -1, -2, -3}, {0x1F, 0xFF, 0xF0}},
        {"small negatives", {-1, -3, -1}, {0x57, 0x50}},
        {"largest short", {32767, 0}, {0xA0, 0xFC, 0x7F, 0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        blob_t scratch = blob_t::zeroed(storage::integerScratchSize(row.values.size()));
        const blob_t blob = storage::compressVariables(row.values.data(), row.values.size(), scratch);
        EXPECT_EQ(bytesOf(blob), row.bytes);
        std::vector<int32_t> decoded(row.values.size(), 12345);
        storage::decompressVariables(decoded.data(), blob, decoded.size());
        EXPECT_EQ(decoded, row.values);
    }
}

// A raw blob is the values themselves, not a copy in the scratch.
TEST(VariableCompression, RawFormViewsTheValues)
{
    const std::vector<int32_t> values = {100000, -100000, 7};
    blob_t scratch = blob_t::zeroed(storage::metaScratchSize(values.size()));
    const blob_t blob = storage::compressVariables(values.data(), values.size(), scratch);
    ASSERT_EQ(blob.size(), 12u);
    EXPECT_EQ(blob.data(), reinterpret_cast<const char*>(values.data()));
}

std::vector<int32_t> randomVector(std::mt19937& random, size_t count)
{
    std::vector<int32_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t previous = i > 0 ? values[i - 1] : 0;
        switch (random() % 8) {
        case 0: values[i] = previous; break;
        case 1: values[i] = static_cast<int32_t>(static_cast<uint32_t>(previous) + 1); break;
        case 2: values[i] = static_cast<int32_t>(static_cast<uint32_t>(previous) - 1); break;
        case 3: values[i] = static_cast<int32_t>(random() % 7) - 3; break;
        case 4: values[i] = static_cast<int32_t>(random() % 600) - 300; break;
        case 5: values[i] = static_cast<int32_t>(random() % 70000) - 35000; break;
        case 6: values[i] = random() % 2 ? INT32_MIN : INT32_MAX; break;
        default: values[i] = static_cast<int32_t>(random()); break;
        }
    }
    // Long runs cross the 255 limit.
    if (count > 300 && random() % 2) {
        std::fill(values.begin() + 10, values.begin() + 290, values[9]);
    }
    return values;
}

TEST(VariableCompression, RoundTripsRandomVectorsInBothScratchSizes)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t count = 1 + random() % (trial % 10 == 0 ? 600 : 12);
        const std::vector<int32_t> values = randomVector(random, count);
        for (bool meta : {false, true}) {
            blob_t scratch =
                blob_t::zeroed(meta ? storage::metaScratchSize(count) : storage::integerScratchSize(count));
            const blob_t blob = storage::compressVariables(values.data(), count, scratch);
            ASSERT_LE(blob.size(), 4 * count);
            std::vector<int32_t> decoded(count, -1);
            storage::decompressVariables(decoded.data(), blob, count);
            ASSERT_EQ(decoded, values) << "trial " << trial;
        }
    }
}

// Stale bytes from a longer earlier encoding must not leak into a shorter one.
TEST(VariableCompression, ReusedScratchGivesTheSameBytes)
{
    blob_t scratch = blob_t::zeroed(storage::integerScratchSize(4));
    const std::vector<int32_t> noisy = {-32769, 1000, -1000, 77};
    storage::compressVariables(noisy.data(), 4, scratch);
    const std::vector<int32_t> quiet = {0, 1, 1, 1};
    const std::vector<unsigned char> afterNoise = bytesOf(storage::compressVariables(quiet.data(), 4, scratch));
    blob_t fresh = blob_t::zeroed(storage::integerScratchSize(4));
    EXPECT_EQ(afterNoise, bytesOf(storage::compressVariables(quiet.data(), 4, fresh)));
}

// The codec lays the string out code byte by code byte; the reference walks it one nibble
// at a time. Same bytes for every vector, in both scratch sizes and with a scratch full of
// stale bytes, and the same values for every string of any length, however malformed
// (truncated data, runs longer or shorter than what is left, runs of 0).
TEST(VariableCompression, AgreesWithTheReferenceCodec)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 4000; ++trial) {
        const size_t count = 1 + random() % (trial % 10 == 0 ? 600 : 20);
        const std::vector<int32_t> values = randomVector(random, count);
        for (bool meta : {false, true}) {
            const size_t size = meta ? storage::metaScratchSize(count) : storage::integerScratchSize(count);
            blob_t scratch = blob_t::zeroed(size);
            std::fill(scratch.udata(), scratch.udata() + size, static_cast<unsigned char>(0xA5));
            blob_t expectedScratch = blob_t::zeroed(size);
            const blob_t blob = storage::compressVariables(values.data(), count, scratch);
            const blob_t expected = storage::reference::referenceCompress(values.data(), count, expectedScratch);
            ASSERT_EQ(bytesOf(blob), bytesOf(expected)) << "trial " << trial << " meta " << meta;
        }
    }
    for (int trial = 0; trial < 20000; ++trial) {
        const size_t count = 1 + random() % (trial % 10 == 0 ? 300 : 16);
        size_t length = random() % (count + 12);
        if (length == 4 * count) {
            ++length;  // the raw form is a plain copy in both
        }
        std::vector<unsigned char> bytes(length);
        for (unsigned char& byte : bytes) {
            // Runs of 0 and codes with data are common enough to meet each other.
            const uint32_t pick = random() % 4;
            byte = static_cast<unsigned char>(pick == 0 ? 0xC0 | (random() % 16) : pick == 1 ? random() % 3 : random());
        }
        const blob_t blob = blob_t::view(bytes.data(), length);
        std::vector<int32_t> decoded(count, 12345);
        std::vector<int32_t> expected(count, -12345);
        storage::decompressVariables(decoded.data(), blob, count);
        storage::reference::referenceDecompress(expected.data(), blob, count);
        ASSERT_EQ(decoded, expected) << "trial " << trial;
    }
}

}  // namespace
