// blobt_t: the byte string in which the discrete storage keeps an encoded vector. One
// Length word holds the length in its low bits and, in its top bit, whether the blob owns
// a heap buffer. Contents of up to inlineCapacity bytes lie inline; longer ones lie in a
// buffer that is either owned (freed with the blob, or handed back to whoever gave it
// with disown) or borrowed (a view into someone else's bytes). Lookups build views, so
// they copy at most inlineCapacity bytes and allocate nothing.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace storage {

template <typename Length, typename Byte, Length InlineExtra>
class blobt_t
{
public:
    static constexpr Length ownerBit = Length{1} << (std::numeric_limits<Length>::digits - 1);
    static constexpr Length lengthMask = ownerBit - 1;
    static constexpr size_t inlineCapacity = sizeof(Byte*) + InlineExtra;
    // Bit b (0 = most significant) of a byte is set when byte & bit_masks[b] is not 0;
    // entry 8 selects nothing. Codes of the variable compression are read from the most
    // significant bit down in this order.
    static const unsigned char bit_masks[9];

    blobt_t() noexcept { bytes.pointer = nullptr; }
    ~blobt_t()
    {
        if (owner()) {
            delete[] bytes.pointer;
        }
    }
    blobt_t(const blobt_t&) = delete;
    blobt_t& operator=(const blobt_t&) = delete;
    blobt_t(blobt_t&& other) noexcept : word(other.word), bytes(other.bytes) { other.word = 0; }
    blobt_t& operator=(blobt_t&& other) noexcept
    {
        if (this != &other) {
            this->~blobt_t();
            word = other.word;
            bytes = other.bytes;
            other.word = 0;
        }
        return *this;
    }

    // The length bytes at data: copied when they fit inline, else borrowed.
    static blobt_t view(const void* data, size_t length) noexcept
    {
        assert(length <= lengthMask);
        blobt_t blob;
        blob.word = static_cast<Length>(length);
        if (length <= inlineCapacity) {
            copyShort(blob.bytes.inlined, static_cast<const Byte*>(data), length);
        } else {
            blob.bytes.pointer = static_cast<Byte*>(const_cast<void*>(data));
        }
        return blob;
    }

    // The first length bytes (at most 8, inline) of word, little-endian; the bytes of word
    // past them must be 0.
    static blobt_t ofWord(uint64_t word, size_t length) noexcept
    {
        static_assert(inlineCapacity == 8);
        assert(length <= 8 && (length == 8 || (word >> (8 * length)) == 0));
        blobt_t blob;
        blob.word = static_cast<Length>(length);
        std::memcpy(blob.bytes.inlined, &word, 8);
        return blob;
    }

    // length zero bytes, in an owned heap buffer when they do not fit inline.
    static blobt_t zeroed(size_t length)
    {
        assert(length <= lengthMask);
        blobt_t blob;
        if (length <= inlineCapacity) {
            std::memset(blob.bytes.inlined, 0, inlineCapacity);
            blob.word = static_cast<Length>(length);
        } else {
            blob.bytes.pointer = new Byte[length]();
            blob.word = static_cast<Length>(length) | ownerBit;
        }
        return blob;
    }

    // Makes this empty blob a copy of contents; when they do not fit inline, buffer (at
    // least contents.size() bytes, from the caller) receives them and becomes owned.
    void assignCopy(const blobt_t& contents, Byte* buffer) noexcept
    {
        assert(word == 0);
        const size_t length = contents.size();
        if (length <= inlineCapacity) {
            copyShort(bytes.inlined, contents.data(), length);
            word = static_cast<Length>(length);
        } else {
            std::memcpy(buffer, contents.data(), length);
            bytes.pointer = buffer;
            word = static_cast<Length>(length) | ownerBit;
        }
    }

    // Empties the blob and returns its owned buffer (null when it owned none): the caller
    // frees it the way it was obtained.
    Byte* disown() noexcept
    {
        Byte* buffer = owner() ? bytes.pointer : nullptr;
        word = 0;
        bytes.pointer = nullptr;
        return buffer;
    }

    size_t size() const noexcept { return word & lengthMask; }
    bool owner() const noexcept { return (word & ownerBit) != 0; }
    const Byte* data() const noexcept { return size() <= inlineCapacity ? bytes.inlined : bytes.pointer; }
    Byte* data() noexcept { return size() <= inlineCapacity ? bytes.inlined : bytes.pointer; }
    const unsigned char* udata() const noexcept { return reinterpret_cast<const unsigned char*>(data()); }
    unsigned char* udata() noexcept { return reinterpret_cast<unsigned char*>(data()); }

    // The same length and the same bytes.
    bool operator==(const blobt_t& other) const noexcept
    {
        const size_t length = size();
        if (length != other.size()) {
            return false;
        }
        if constexpr (inlineCapacity == 8) {
            if (length <= inlineCapacity) {
                // Both inline: their words, whatever follows the contents, compared on the
                // contents' bytes.
                uint64_t a;
                uint64_t b;
                std::memcpy(&a, bytes.inlined, 8);
                std::memcpy(&b, other.bytes.inlined, 8);
                const uint64_t mask = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
                return ((a ^ b) & mask) == 0;
            }
        }
        return std::memcmp(data(), other.data(), length) == 0;
    }

    // The first length bytes of this blob, which must hold at least that many.
    blobt_t prefix(size_t length) const noexcept
    {
        assert(length <= size());
        return view(data(), length);
    }

private:
    // length <= inlineCapacity bytes in copies of fixed sizes, which the compiler inlines
    // (two overlapping halves, or single bytes below 4): inline contents are short, and a
    // library call for each cost more than the copy.
    static void copyShort(Byte* to, const Byte* from, size_t length) noexcept
    {
        if (length >= 4) {
            for (size_t at = 0; at + 4 <= length; at += 4) {
                std::memcpy(to + at, from + at, 4);
            }
            std::memcpy(to + length - 4, from + length - 4, 4);
        } else if (length != 0) {
            to[0] = from[0];
            to[length / 2] = from[length / 2];
            to[length - 1] = from[length - 1];
        }
    }

    Length word = 0;
    union
    {
        Byte inlined[inlineCapacity];
        Byte* pointer;
    } bytes;
};

template <typename Length, typename Byte, Length InlineExtra>
const unsigned char blobt_t<Length, Byte, InlineExtra>::bit_masks[9] = {0x80, 0x40, 0x20, 0x10, 0x08,
                                                                        0x04, 0x02, 0x01, 0x00};

// The blob of the discrete storage.
using blob_t = blobt_t<unsigned int, char, 0u>;

}  // namespace storage
