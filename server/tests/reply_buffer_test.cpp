// The reply buffer: nothing reaches the target before a flush, a flush delivers every byte
// in order however the writes fall across its chunks, and a discard drops them all.
#include "server/reply_buffer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes of these sizes, in turn: single characters through put, short texts, a text just
// over a chunk and one of several chunks, so that chunk ends fall inside and between writes.
std::string writeMixed(std::ostream& out)
{
    std::string expected;
    const std::vector<size_t> sizes = {
        1, 7,   1, reply_buffer::chunk_size - 3, 5, 1, reply_buffer::chunk_size + 1, 3 * reply_buffer::chunk_size + 17,
        1, 1000};
    char next = 'a';
    for (size_t size : sizes) {
        std::string text;
        for (size_t i = 0; i < size; ++i) {
            text.push_back(next);
            next = next == 'z' ? 'a' : static_cast<char>(next + 1);
        }
        if (size == 1) {
            out.put(text[0]);
        } else {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        expected += text;
    }
    return expected;
}

TEST(ReplyBufferTest, AFlushDeliversEveryChunkInOrder)
{
    std::stringbuf target;
    reply_buffer buffer(&target);
    std::ostream out(&buffer);
    const std::string first = writeMixed(out);
    EXPECT_TRUE(target.str().empty());
    out.flush();
    EXPECT_EQ(target.str(), first);
    // The next reply starts empty and follows the first.
    out << "{\"res\":\"ok\"}\n";
    out.flush();
    EXPECT_EQ(target.str(), first + "{\"res\":\"ok\"}\n");
}

TEST(ReplyBufferTest, ADiscardDropsEveryChunk)
{
    std::stringbuf target;
    reply_buffer buffer(&target);
    std::ostream out(&buffer);
    writeMixed(out);
    buffer.discard();
    out << "error";
    out.flush();
    EXPECT_EQ(target.str(), "error");
}

}  // namespace
