// The growable character buffer the expression printer writes a whole tree into. A sign that
// the next text would pair with gets a blank after it, so that the text reads back as the
// tree it came from.
//
// It starts at 16 bytes and always ends with a terminating zero. A string append that does
// not fit multiplies the capacity by four as often as needed for the text to fit (one
// multiplication is not enough for a long name); a character append with fewer than 2 free
// bytes doubles the capacity. The printer copies the result into a string once.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace QORL::internal {

class text_buffer
{
public:
    text_buffer() : storage(std::make_unique<char[]>(16)), capacity(16) { storage[0] = '\0'; }

    void append(std::string_view text)
    {
        // The reader pairs signs alike into "--" and "++": a sign left single at the end would
        // pair with the text's first (minus over "-x" read back as a decrement).
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
            std::size_t run = 0;
            while (run < length && storage[length - 1 - run] == text[0]) ++run;
            if (run % 2 == 1) append(' ');
        }
        std::size_t needed = length + text.size() + 1;  // with the terminating zero
        if (needed > capacity) {
            std::size_t grown = capacity;
            while (grown < needed) grown *= 4;
            reallocate(grown);
        }
        std::memcpy(storage.get() + length, text.data(), text.size());
        length += text.size();
        storage[length] = '\0';
    }

    void append(char c)
    {
        if (capacity - length < 2) {
            std::size_t grown = capacity;
            while (grown <= capacity + 2) grown *= 2;
            reallocate(grown);
        }
        storage[length++] = c;
        storage[length] = '\0';
    }

    std::size_t size() const noexcept { return length; }
    std::string str() const { return std::string(storage.get(), length); }

private:
    void reallocate(std::size_t newCapacity)
    {
        auto grown = std::make_unique<char[]>(newCapacity);
        std::memcpy(grown.get(), storage.get(), length + 1);
        storage = std::move(grown);
        capacity = newCapacity;
    }

    std::unique_ptr<char[]> storage;
    std::size_t capacity;
    std::size_t length = 0;
};

}  // namespace QORL::internal
