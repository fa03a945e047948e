// The stream buffer that holds a reply until it is whole: everything written goes into memory
// and reaches the target only on a flush, which every reply ends with. A command that fails
// half-way through its reply leaves nothing on the wire: the request loop discards what it
// wrote and answers with the error alone, so a client never waits on a reply that cannot end.
//
// The reply is held in chunks of at most chunk_size bytes (a longer single write makes one
// longer chunk): a reply of many megabytes (the variable list of a million-cell model) is
// never copied into a string twice its size as it grows.
//
// A reply too large for the memory left fails in a write (std::bad_alloc); the loop discards
// it, which gives its memory back, and answers the fault with an error object written whole
// to the target, which needs no memory. A flush whose bytes the target refuses (a broken pipe, a full disk) fails
// too, and output_failed says so.
#pragma once

#include <cstddef>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

class reply_buffer : public std::streambuf
{
public:
    static constexpr std::size_t chunk_size = std::size_t{1} << 20;

    // Room that a discard keeps for the reply of the fault that cut a reply short, so that the
    // error object needs no memory the fault may have taken.
    static constexpr std::size_t fault_room = 4096;

    explicit reply_buffer(std::streambuf* target) : target(target) {}

    // Forgets what was written since the last flush and gives back its memory, keeping
    // fault_room when the memory allows.
    void discard()
    {
        std::vector<std::string>().swap(full);
        if (pending.capacity() > chunk_size) {
            std::string().swap(pending);
        } else {
            pending.clear();
        }
        try {
            pending.reserve(fault_room);
        } catch (const std::bad_alloc&) {
            // The next write asks again.
        }
    }

    // Forgets what was written since the last flush and writes reply to the target at once,
    // whole, without taking memory; false when the target refused it.
    bool write_whole(std::string_view reply)
    {
        discard();
        const auto size = static_cast<std::streamsize>(reply.size());
        if (target->sputn(reply.data(), size) != size || target->pubsync() != 0) {
            target_failed = true;
            return false;
        }
        return true;
    }

    // The target refused bytes of the last flush: part of a reply may have reached it.
    bool output_failed() const { return target_failed; }
    // Forgets a refusal: the next flush tries the target again.
    void retry_output() { target_failed = false; }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char text = traits_type::to_char_type(c);
            append(&text, 1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        for (const std::string& chunk : full) {
            if (!write(chunk)) return refused();
        }
        full.clear();
        if (!write(pending)) return refused();
        pending.clear();
        if (target->pubsync() != 0) return refused();
        return 0;
    }

private:
    std::streambuf* target;
    // The chunks before the last, in order, and the last.
    std::vector<std::string> full;
    std::string pending;
    bool target_failed = false;

    int refused()
    {
        target_failed = true;
        return -1;
    }

    void append(const char* text, std::size_t count)
    {
        if (!pending.empty() && pending.size() + count > chunk_size) {
            full.push_back(std::move(pending));
            pending = std::string();
            pending.reserve(chunk_size);
        }
        pending.append(text, count);
    }

    bool write(const std::string& chunk)
    {
        const auto size = static_cast<std::streamsize>(chunk.size());
        return size == 0 || target->sputn(chunk.data(), size) == size;
    }
};
