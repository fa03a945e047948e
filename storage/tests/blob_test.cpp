// Blobs of every length around the inline capacity against plain byte vectors: views,
// prefixes and copies hold the bytes they were given, and equality is equality of length
// and bytes, whichever byte differs.
#include "storage/blob.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using storage::blob_t;

std::vector<unsigned char> contentsOf(const blob_t& blob)
{
    return std::vector<unsigned char>(blob.udata(), blob.udata() + blob.size());
}

std::vector<unsigned char> randomContents(std::mt19937& random, size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

TEST(Blob, ViewsPrefixesAndCopiesHoldTheirBytes)
{
    std::mt19937 random(9);
    for (size_t length = 0; length <= 20; ++length) {
        SCOPED_TRACE(length);
        const std::vector<unsigned char> bytes = randomContents(random, length + 5);
        const std::vector<unsigned char> expected(bytes.begin(), bytes.begin() + static_cast<long>(length));
        const blob_t view = blob_t::view(bytes.data(), length);
        EXPECT_EQ(contentsOf(view), expected);
        const blob_t whole = blob_t::view(bytes.data(), bytes.size());
        EXPECT_EQ(contentsOf(whole.prefix(length)), expected);
        std::vector<char> buffer(length);
        blob_t copy;
        copy.assignCopy(view, buffer.data());
        EXPECT_EQ(contentsOf(copy), expected);
        EXPECT_EQ(copy.owner(), length > blob_t::inlineCapacity);
        copy.disown();
    }
}

TEST(Blob, EqualMeansSameLengthAndSameBytes)
{
    std::mt19937 random(13);
    for (size_t length = 0; length <= 20; ++length) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> bytes = randomContents(random, length + 1);
        const blob_t a = blob_t::view(bytes.data(), length);
        std::vector<unsigned char> same = bytes;
        EXPECT_TRUE(a == blob_t::view(same.data(), length));
        // One more byte, or one fewer, of the same contents.
        EXPECT_FALSE(a == blob_t::view(same.data(), length + 1));
        if (length > 0) {
            EXPECT_FALSE(a == blob_t::view(same.data(), length - 1));
        }
        for (size_t at = 0; at < length; ++at) {
            for (const unsigned bit : {0u, 7u}) {
                std::vector<unsigned char> other = bytes;
                other[at] = static_cast<unsigned char>(other[at] ^ (1u << bit));
                EXPECT_FALSE(a == blob_t::view(other.data(), length)) << "byte " << at << " bit " << bit;
            }
        }
        // A byte past the contents does not count.
        same[length] = static_cast<unsigned char>(same[length] + 1);
        EXPECT_TRUE(a == blob_t::view(same.data(), length));
    }
}

}  // namespace
