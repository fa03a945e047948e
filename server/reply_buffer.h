// The stream buffer that holds a reply until it is whole: everything written goes into memory
// and reaches the target only on a flush, which every reply ends with. A command that fails
// half-way through its reply leaves nothing on the wire: the request loop discards what it
// wrote and answers with the error alone, so a client never waits on a reply that cannot end.
#pragma once

#include <streambuf>
#include <string>

class reply_buffer : public std::streambuf
{
public:
    explicit reply_buffer(std::streambuf* target) : target(target) {}

    // Forgets what was written since the last flush.
    void discard() { pending.clear(); }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) pending.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        pending.append(text, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        if (!pending.empty()) {
            const auto size = static_cast<std::streamsize>(pending.size());
            if (target->sputn(pending.data(), size) != size) return -1;
            pending.clear();
        }
        return target->pubsync();
    }

private:
    std::streambuf* target;
    std::string pending;
};
