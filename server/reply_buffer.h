// The stream buffer that holds a reply until it is whole: everything written goes into memory
// and reaches the target only on a flush, which every reply ends with. A command that fails
// half-way through its reply leaves nothing on the wire: the request loop discards what it
// wrote and answers with the error alone, so a client never waits on a reply that cannot end.
//
// The reply is held in chunks of at most chunk_size bytes (a longer single write makes one
// longer chunk): a reply of many megabytes (the variable list of a million-cell model) is
// never copied into a string twice its size as it grows.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

class reply_buffer : public std::streambuf
{
public:
    static constexpr std::size_t chunk_size = std::size_t{1} << 20;

    explicit reply_buffer(std::streambuf* target) : target(target) {}

    // Forgets what was written since the last flush.
    void discard()
    {
        full.clear();
        pending.clear();
    }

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
            if (!write(chunk)) return -1;
        }
        full.clear();
        if (!write(pending)) return -1;
        pending.clear();
        return target->pubsync();
    }

private:
    std::streambuf* target;
    // The chunks before the last, in order, and the last.
    std::vector<std::string> full;
    std::string pending;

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
