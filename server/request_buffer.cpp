// The request loop's input buffer and the scan that tells a whole request from a broken one.
#include "server/request_buffer.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace {

using traits = std::char_traits<char>;

// The most characters taken from the source at once: whatever it holds ready, up to this.
constexpr std::streamsize chunk = 1 << 16;
// Room kept for requests between two marks without giving it back.
constexpr std::size_t shrink_above = std::size_t{1} << 20;

}  // namespace

void request_buffer::expose(std::size_t offset)
{
    std::size_t end = data.size();
    if (limited) end = static_cast<std::size_t>(std::min<std::uint64_t>(end, limit - dropped));
    setg(data.data(), data.data() + offset, data.data() + end);
}

void request_buffer::mark()
{
    const auto consumed = static_cast<std::size_t>(gptr() - eback());
    data.erase(0, consumed);
    dropped += consumed;
    // A model of many megabytes leaves its room behind; the requests after it are small.
    if (data.capacity() > shrink_above && data.size() < data.capacity() / 4) data.shrink_to_fit();
    keeping = true;
    expose(0);
}

void request_buffer::rewind()
{
    keeping = false;
    expose(0);
}

std::uint64_t request_buffer::position() const
{
    return dropped + static_cast<std::uint64_t>(gptr() - eback());
}

void request_buffer::skip_to(std::uint64_t target)
{
    if (target <= position()) return;
    expose(static_cast<std::size_t>(std::min<std::uint64_t>(target - dropped, data.size())));
}

void request_buffer::limit_to(std::uint64_t end)
{
    limited = true;
    limit = end;
    met_limit = false;
    expose(static_cast<std::size_t>(gptr() - eback()));
}

bool request_buffer::lift_limit()
{
    limited = false;
    expose(static_cast<std::size_t>(gptr() - eback()));
    return std::exchange(met_limit, false);
}

request_buffer::int_type request_buffer::underflow()
{
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
    const auto at = static_cast<std::size_t>(gptr() - eback());
    if (limited && dropped + at >= limit) {
        met_limit = true;
        return traits::eof();
    }
    if (at < data.size()) {
        expose(at);
        return traits::to_int_type(*gptr());
    }
    if (!keeping) {
        dropped += data.size();
        data.clear();
    }
    const std::size_t offset = data.size();
    // One character, waiting for it if need be; then what the source holds ready, without
    // waiting: a client that sends one request and waits for its reply sends no more.
    const int_type head = source->sbumpc();
    if (traits::eq_int_type(head, traits::eof())) {
        expose(offset);
        return traits::eof();
    }
    data.push_back(traits::to_char_type(head));
    std::streamsize ready = std::min(source->in_avail(), chunk);
    if (!keeping) {
        // Nothing is kept: the room the buffer has serves. So only the scan of a request
        // allocates (and a request it could not keep is passed over without allocating); the
        // reads of the commands never do.
        ready = std::min(ready, static_cast<std::streamsize>(data.capacity() - data.size()));
    }
    if (ready > 0) {
        data.resize(offset + 1 + static_cast<std::size_t>(ready));
        const std::streamsize got = source->sgetn(data.data() + offset + 1, ready);
        data.resize(offset + 1 + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
    }
    expose(offset);
    return head;
}

namespace {

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class request_scanner
{
public:
    explicit request_scanner(std::streambuf& in) : in(in) {}

    bool object()
    {
        if (next_after_space() != '{') return false;
        // The closers of the open objects and arrays, innermost last; a string keeps the
        // usual few without an allocation.
        std::string closers(1, '}');
        enum class due { key_or_close, key, value_or_close, value, comma_or_close } wanted = due::key_or_close;
        for (;;) {
            const int c = next_after_space();
            switch (wanted) {
            case due::key_or_close:
            case due::key:
                if (wanted == due::key_or_close && c == '}') break;
                if (c != '"' || !string() || next_after_space() != ':') return false;
                wanted = due::value;
                continue;
            case due::value_or_close:
            case due::value:
                if (wanted == due::value_or_close && c == ']') break;
                if (c == '{' || c == '[') {
                    closers.push_back(c == '{' ? '}' : ']');
                    wanted = c == '{' ? due::key_or_close : due::value_or_close;
                    continue;
                }
                if (!scalar(c)) return false;
                wanted = due::comma_or_close;
                continue;
            case due::comma_or_close:
                if (c == ',') {
                    wanted = closers.back() == '}' ? due::key : due::value;
                    continue;
                }
                if (c != closers.back()) return false;
                break;
            }
            // c closed the innermost object or array.
            closers.pop_back();
            if (closers.empty()) return true;
            wanted = due::comma_or_close;
        }
    }

private:
    std::streambuf& in;

    int next() { return in.sbumpc(); }
    int peek() { return in.sgetc(); }

    int next_after_space()
    {
        int c = next();
        while (is_space(c)) c = next();
        return c;
    }

    // After the opening quote: up to the closing one; a backslash takes the next character.
    bool string()
    {
        for (;;) {
            int c = next();
            if (c == '"') return true;
            if (c == '\\') c = next();
            if (traits::eq_int_type(c, traits::eof())) return false;
        }
    }

    bool digits()
    {
        if (!is_digit(peek())) return false;
        while (is_digit(peek())) next();
        return true;
    }

    bool scalar(int head)
    {
        if (head == '"') return string();
        if (is_letter(head)) {
            std::string word(1, static_cast<char>(head));
            while (is_letter(peek())) word += static_cast<char>(next());
            return word == "true" || word == "false" || word == "null" || word == "Infinity";
        }
        if (head == '-') head = next();
        if (head == '0') {
            if (is_digit(peek())) return false;
        } else if (!is_digit(head)) {
            return false;
        } else {
            while (is_digit(peek())) next();
        }
        if (peek() == '.') {
            next();
            if (!digits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            next();
            if (peek() == '+' || peek() == '-') next();
            if (!digits()) return false;
        }
        return true;
    }
};

}  // namespace

bool scan_request(std::streambuf& in)
{
    try {
        return request_scanner(in).object();
    } catch (const std::bad_alloc&) {
        // No room to keep the request: the caller passes over it.
        throw;
    } catch (...) {
        // A source that fails is left to the reader, which reports it.
        return false;
    }
}
