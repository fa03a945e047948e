// The variable code as first written, one position at a time: code position B counts bits
// (a multiple of 4), data position D bytes. Before each code, a code byte that would start
// inside data already written moves past it; a code with data first moves D past its own
// code byte. The tests hold the production codec to it byte for byte and value for value.
#pragma once

#include "storage/blob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace storage::reference {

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

// Step 1 of every code: a new code byte starts after the data written so far.
inline void skipData(uint64_t& b, uint64_t d)
{
    if (b % 8 == 0 && b < 8 * d) {
        b = 8 * d;
    }
}

// The data of a code follows its code byte.
inline void dataAfterCode(uint64_t b, uint64_t& d)
{
    d = std::max(d, (b + 8) / 8);
}

inline uint8_t smallCode(int32_t v)
{
    return static_cast<uint8_t>(v >= 0 ? v : 4 - v);
}

class Writer
{
public:
    explicit Writer(blob_t& scratch) : bytes(scratch.udata()), capacity(scratch.size()) {}

    void code(uint8_t c)
    {
        if (b % 8 == 0) {
            bytes[b / 8] = static_cast<unsigned char>(c << 4);
        } else {
            bytes[b / 8] |= c;
        }
        b += 4;
    }

    void data(const void* p, size_t n)
    {
        std::memcpy(bytes + d, p, n);
        d += n;
    }

    // Checked before each value: the scratch sizes leave room for the worst case.
    void checkRoom() const
    {
        if (d >= capacity) {
            ADD_FAILURE() << "reference scratch overflow";
        }
    }

    // Length of the string; the bytes between what was written and that length are zeroed.
    uint64_t finish()
    {
        const uint64_t length = std::max(d + 1, b / 8 + 1);
        const uint64_t written = std::max(d, (b + 7) / 8);
        std::fill(bytes + std::min(written, length), bytes + length, 0);
        return length;
    }

    unsigned char* bytes;
    uint64_t capacity;
    uint64_t b = 0;
    uint64_t d = 0;
};

class Reader
{
public:
    explicit Reader(const blob_t& blob) : bytes(blob.udata()), length(blob.size()) {}

    // The 4-bit code at B (high nibble at even positions); 0 beyond the end.
    uint8_t code()
    {
        const uint64_t index = b / 8;
        const uint8_t c = index < length ? static_cast<uint8_t>((bytes[index] >> (4 - b % 8)) & 0xF) : 0;
        b += 4;
        return c;
    }

    // n data bytes at D (little-endian, n <= 4); bytes beyond the end read as 0.
    uint32_t data(size_t n)
    {
        uint32_t value = 0;
        if (d + 4 <= length) {
            std::memcpy(&value, bytes + d, 4);
            value &= n == 4 ? ~0u : (1u << (8 * n)) - 1;
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (d + i < length) {
                    value |= static_cast<uint32_t>(bytes[d + i]) << (8 * i);
                }
            }
        }
        d += n;
        return value;
    }

    const unsigned char* bytes;
    uint64_t length;
    uint64_t b = 0;
    uint64_t d = 0;
};

inline blob_t referenceCompress(const int32_t* values, size_t count, blob_t& scratch)
{
    Writer w(scratch);
    size_t i = 0;
    while (i < count) {
        skipData(w.b, w.d);
        w.checkRoom();
        const int32_t v = values[i];
        if (i > 0 && v == values[i - 1]) {
            dataAfterCode(w.b, w.d);
            size_t r = 1;
            while (r < maxRun && i + r < count && values[i + r] == v) {
                ++r;
            }
            if (r == 1) {
                w.code(sameAsPrevious);
            } else {
                w.code(run);
                const uint8_t length = static_cast<uint8_t>(r);
                w.data(&length, 1);
            }
            i += r;
            continue;
        }
        // Neighbours are compared in 64 bits: INT32_MIN and INT32_MAX are not neighbours.
        const int64_t step = i > 0 ? int64_t{v} - values[i - 1] : 0;
        if (i > 0 && step == 1) {
            w.code(previousPlusOne);
        } else if (i > 0 && step == -1) {
            w.code(previousMinusOne);
        } else if (v >= -3 && v <= 3) {
            w.code(smallCode(v));
        } else {
            dataAfterCode(w.b, w.d);
            if (v < -32768 || v > 32767) {
                w.code(fullValue);
                w.data(&v, 4);
            } else {
                const uint16_t magnitude = static_cast<uint16_t>(v >= 4 ? v - 3 : -v - 4);
                if (magnitude <= 255) {
                    w.code(v >= 4 ? positiveByte : negativeByte);
                    const uint8_t byte = static_cast<uint8_t>(magnitude);
                    w.data(&byte, 1);
                } else {
                    w.code(v >= 4 ? positiveShort : negativeShort);
                    w.data(&magnitude, 2);
                }
            }
        }
        ++i;
    }
    const uint64_t length = w.finish();
    if (length >= 4 * static_cast<uint64_t>(count)) {
        return blob_t::view(values, 4 * count);
    }
    return scratch.prefix(length);
}

inline void referenceDecompress(int32_t* destination, const blob_t& blob, size_t count)
{
    if (blob.size() == 4 * count) {
        if (count != 0) {
            std::memcpy(destination, blob.data(), 4 * count);
        }
        return;
    }
    // Every value is written below: a run shorter than its claim still leaves the loop to
    // the next code, and codes beyond the end read as 0.
    Reader r(blob);
    int32_t prev = 0;  // destination[i - 1], 0 before the first value
    size_t i = 0;
    while (i < count) {
        skipData(r.b, r.d);
        const uint8_t c = r.code();
        if (c < 8) {
            // 0-3 the value, 4 the previous one, 5-7 the value -1..-3.
            prev = c < 4 ? c : (c == sameAsPrevious ? prev : 4 - c);
            destination[i++] = prev;
            continue;
        }
        switch (c) {
        case previousPlusOne: prev = static_cast<int32_t>(static_cast<uint32_t>(prev) + 1); break;
        case previousMinusOne: prev = static_cast<int32_t>(static_cast<uint32_t>(prev) - 1); break;
        case fullValue:
            dataAfterCode(r.b - 4, r.d);
            prev = static_cast<int32_t>(r.data(4));
            break;
        case positiveByte:
        case positiveShort:
            dataAfterCode(r.b - 4, r.d);
            prev = static_cast<int32_t>(r.data(c == positiveByte ? 1 : 2)) + 3;
            break;
        case negativeByte:
        case negativeShort:
            dataAfterCode(r.b - 4, r.d);
            prev = -static_cast<int32_t>(r.data(c == negativeByte ? 1 : 2)) - 4;
            break;
        default: {  // run
            dataAfterCode(r.b - 4, r.d);
            const size_t length = std::min<size_t>(r.data(1), count - i);
            std::fill(destination + i, destination + i + length, prev);
            i += length;
            continue;
        }
        }
        destination[i++] = prev;
    }
}

}  // namespace storage::reference
