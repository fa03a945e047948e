// The variable code in the order it is laid out: a code byte, then the data of its one or
// two codes (the high nibble's first), then the next code byte. A zero byte closes the
// string when its last code byte has data or a repeat (code 4), or holds two codes.
#include "storage/variable_compression.h"

#include "model/exceptions.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace storage {

namespace {

static_assert(std::endian::native == std::endian::little, "blobs hold little-endian values");

enum Code : uint8_t {
    sameAsPrevious = 0x4,
    fullValue = 0x8,
    positiveByte = 0x9,
    positiveShort = 0xA,
    previousPlusOne = 0xB,
    run = 0xC,
    negativeByte = 0xD,
    negativeShort = 0xE,
    previousMinusOne = 0xF,
};

constexpr size_t maxRun = 255;

// The values of the codes 0-7 but 4 (the previous value): 0..3 and -1..-3.
constexpr int32_t smallValues[8] = {0, 1, 2, 3, 0, -1, -2, -3};

inline uint8_t smallCode(int32_t v)
{
    return static_cast<uint8_t>(v >= 0 ? v : 4 - v);
}

// A string of more than 8 bytes read from memory: n data bytes at position (little-endian,
// n <= 4); bytes beyond the end read as 0.
struct BufferSource
{
    const unsigned char* bytes;
    uint64_t length;
    uint64_t position = 0;

    unsigned codeByte()
    {
        const unsigned codes = position < length ? bytes[position] : 0;
        ++position;
        return codes;
    }
    uint32_t data(size_t n)
    {
        uint32_t value = 0;
        if (position + 4 <= length) {
            std::memcpy(&value, bytes + position, 4);
            value &= n == 4 ? ~0u : (1u << (8 * n)) - 1;
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (position + i < length) {
                    value |= static_cast<uint32_t>(bytes[position + i]) << (8 * i);
                }
            }
        }
        position += n;
        return value;
    }
};

// A string of at most 8 bytes held in one word, its first byte lowest: each read shifts
// its bytes out, and the zeros shifted in are the bytes beyond the end.
struct WordSource
{
    uint64_t word;

    unsigned codeByte()
    {
        const auto codes = static_cast<unsigned>(word & 0xFFu);
        word >>= 8;
        return codes;
    }
    uint32_t data(size_t n)
    {
        if (n == 4) {
            const auto value = static_cast<uint32_t>(word);
            word >>= 32;
            return value;
        }
        const auto value = static_cast<uint32_t>(word) & ((1u << (8 * n)) - 1);
        word >>= 8 * n;
        return value;
    }
};

// Writes the count values the codes of source give into destination. Every value is
// written: a run shorter than its claim still leaves the loop to the next code, and codes
// beyond the end read as 0.
template <typename Source>
inline void decodeCodes(int32_t* destination, Source source, size_t count)
{
    int32_t prev = 0;  // destination[i - 1], 0 before the first value
    size_t i = 0;
    // One code after its code byte (the source at its data).
    const auto decode = [&](unsigned c) __attribute__((always_inline))
    {
        if (c < 8) {
            prev = c == sameAsPrevious ? prev : smallValues[c];
            destination[i++] = prev;
        } else if (c == run) {
            const size_t n = std::min<size_t>(source.data(1), count - i);
            std::fill(destination + i, destination + i + n, prev);
            i += n;
        } else {
            switch (c) {
            case previousPlusOne: prev = static_cast<int32_t>(static_cast<uint32_t>(prev) + 1); break;
            case previousMinusOne: prev = static_cast<int32_t>(static_cast<uint32_t>(prev) - 1); break;
            case fullValue: prev = static_cast<int32_t>(source.data(4)); break;
            case positiveByte:
            case positiveShort: prev = static_cast<int32_t>(source.data(c == positiveByte ? 1 : 2)) + 3; break;
            default:  // negativeByte, negativeShort
                prev = -static_cast<int32_t>(source.data(c == negativeByte ? 1 : 2)) - 4;
                break;
            }
            destination[i++] = prev;
        }
    };
    while (i < count) {
        const unsigned codes = source.codeByte();
        if ((codes & 0x88u) == 0 && count - i >= 2) {
            // Two codes without data, the common byte of small values and repeats.
            const unsigned high = codes >> 4;
            const unsigned low = codes & 0xFu;
            const int32_t first = high == sameAsPrevious ? prev : smallValues[high];
            prev = low == sameAsPrevious ? first : smallValues[low];
            destination[i] = first;
            destination[i + 1] = prev;
            i += 2;
            continue;
        }
        decode(codes >> 4);
        if (i < count) {
            decode(codes & 0xFu);
        }
    }
}

}  // namespace

uint64_t integerScratchSize(uint64_t count)
{
    return 2 * ((count + 1) / 2) + 4 * count + 4;
}

uint64_t metaScratchSize(uint64_t count)
{
    return (count + 1) / 2 + 4 * count + 4;
}

blob_t compressVariables(const int32_t* values, size_t count, blob_t& scratch)
{
    // The worst case, a code byte per two values, four data bytes per value and the closing
    // zero, is checked once: the loop writes through a pointer with no test of room.
    if ((count + 1) / 2 + 4 * static_cast<uint64_t>(count) + 1 > scratch.size()) {
        throw Bug("State variable compression overflow");
    }
    unsigned char* const bytes = scratch.udata();
    unsigned char* out = bytes;
    unsigned char* codeByte = bytes;
    bool lowFree = false;
    bool withData = false;
    const auto code = [&](unsigned c) __attribute__((always_inline))
    {
        if (lowFree) {
            *codeByte = static_cast<unsigned char>(*codeByte | c);
            lowFree = false;
        } else {
            codeByte = out++;
            *codeByte = static_cast<unsigned char>(c << 4);
            lowFree = true;
            withData = false;
        }
    };
    const auto data = [&](const void* p, size_t n) __attribute__((always_inline))
    {
        std::memcpy(out, p, n);
        out += n;
        withData = true;
    };
    size_t i = 0;
    int32_t previous = 0;
    while (i < count) {
        const int32_t v = values[i];
        if (i > 0 && v == previous) {
            const size_t limit = std::min(count - i, maxRun);
            size_t r = 1;
            while (r < limit && values[i + r] == v) {
                ++r;
            }
            code(r == 1 ? sameAsPrevious : run);
            if (r == 1) {
                withData = true;  // a repeat closes the string as a code with data does
            } else {
                const uint8_t length = static_cast<uint8_t>(r);
                data(&length, 1);
            }
            i += r;
            continue;
        }
        // Neighbours are compared in 64 bits: INT32_MIN and INT32_MAX are not neighbours.
        const int64_t step = int64_t{v} - previous;
        if (i > 0 && step == 1) {
            code(previousPlusOne);
        } else if (i > 0 && step == -1) {
            code(previousMinusOne);
        } else if (v >= -3 && v <= 3) {
            code(smallCode(v));
        } else if (v < -32768 || v > 32767) {
            code(fullValue);
            data(&v, 4);
        } else {
            const uint16_t magnitude = static_cast<uint16_t>(v >= 4 ? v - 3 : -v - 4);
            if (magnitude <= 255) {
                code(v >= 4 ? positiveByte : negativeByte);
                const uint8_t byte = static_cast<uint8_t>(magnitude);
                data(&byte, 1);
            } else {
                code(v >= 4 ? positiveShort : negativeShort);
                data(&magnitude, 2);
            }
        }
        previous = v;
        ++i;
    }
    uint64_t length = static_cast<uint64_t>(out - bytes);
    if (!lowFree || withData) {
        // The closing zero byte.
        *out = 0;
        ++length;
    }
    if (length >= 4 * static_cast<uint64_t>(count)) {
        return blob_t::view(values, 4 * count);
    }
    return scratch.prefix(length);
}

void decompressVariables(int32_t* destination, const blob_t& blob, size_t count)
{
    const uint64_t length = blob.size();
    if (length == 4 * count) {
        if (count != 0) {
            std::memcpy(destination, blob.data(), 4 * count);
        }
        return;
    }
    if (length <= blob_t::inlineCapacity) {
        // Inline bytes: the whole word may be read; bytes past the length are cut off.
        static_assert(blob_t::inlineCapacity == 8);
        uint64_t word;
        std::memcpy(&word, blob.udata(), 8);
        if (length < 8) {
            word &= (uint64_t{1} << (8 * length)) - 1;
        }
        decodeCodes(destination, WordSource{word}, count);
        return;
    }
    decodeCodes(destination, BufferSource{blob.udata(), length}, count);
}

}  // namespace storage
