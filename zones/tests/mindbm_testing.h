// Test support for the compact DBM encoding: an allocation callback that records its
// calls and hands out exactly sized heap blocks (so the sanitizer sees any overrun), the
// encodings a test can make of one DBM, and zones whose minimal graphs have a known size.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zones/clock_ops.h"
#include "zones/internal/mindbm_format.h"
#include "zones/mindbm.h"
#include "zones/mingraph.h"
#include "zones/tests/dbm_testing.h"

namespace dbm::testing {

inline constexpr uint32_t kSentinel = 0xdeadbeef;

// One allocation of a writer: the whole block and where the encoding starts.
struct Encoded
{
    std::unique_ptr<uint32_t[]> block;
    size_t total = 0;     // words allocated, reserved ones included
    size_t reserved = 0;  // words in front of the header
    std::string how;      // which writer made it, for messages

    const uint32_t* data() const { return block.get() + reserved; }
    uint32_t header() const { return data()[0]; }
    std::vector<uint32_t> words() const { return std::vector<uint32_t>(data(), data() + (total - reserved)); }
};

// Counts calls and keeps every block it handed out.
struct RecordingAllocator
{
    std::vector<std::unique_ptr<uint32_t[]>> blocks;
    std::vector<size_t> counts;

    static uint32_t* allocate(size_t count, void* context)
    {
        auto* self = static_cast<RecordingAllocator*>(context);
        self->blocks.push_back(std::make_unique<uint32_t[]>(count));
        self->counts.push_back(count);
        for (size_t k = 0; k < count; ++k) {
            self->blocks.back()[k] = kSentinel;
        }
        return self->blocks.back().get();
    }
};

// Runs a writer with a recording allocator and checks the contract every writer keeps: one
// allocation of reserved + dbm_min_size words, its start returned, the reserved words left
// alone.
inline Encoded encodeWith(const std::string& how, size_t reserved,
                          const std::function<uint32_t*(void*, allocator_function_t)>& write)
{
    RecordingAllocator recorder;
    uint32_t* start = write(&recorder, &RecordingAllocator::allocate);
    EXPECT_EQ(recorder.counts.size(), 1u) << how << ": one allocation per encoding";
    Encoded out;
    out.how = how;
    if (recorder.counts.size() != 1) {
        return out;
    }
    EXPECT_EQ(start, recorder.blocks[0].get()) << how << ": returns the start of the allocation";
    out.block = std::move(recorder.blocks[0]);
    out.total = recorder.counts[0];
    out.reserved = reserved;
    for (size_t k = 0; k < reserved; ++k) {
        EXPECT_EQ(out.block[k], kSentinel) << how << ": reserved word " << k << " written";
    }
    EXPECT_EQ(reserved + dbm_min_size(out.data()), out.total) << how << ": size of header " << std::hex << out.header();
    return out;
}

// The family writers write into a caller's buffer: a generous one, checked for writes past
// the encoding's size.
inline Encoded encodeDirect(const std::string& how, uint32_t n, const std::function<void(uint32_t*)>& write)
{
    const size_t room = 4 + 2 * size_t{n} * n;
    Encoded out;
    out.how = how;
    out.block = std::make_unique<uint32_t[]>(room);
    for (size_t k = 0; k < room; ++k) {
        out.block[k] = kSentinel;
    }
    write(out.block.get());
    out.total = dbm_min_size(out.data());
    for (size_t k = out.total; k < room; ++k) {
        EXPECT_EQ(out.block[k], kSentinel) << how << ": wrote past its size at word " << k;
    }
    return out;
}

struct Graph
{
    std::vector<uint32_t> bits;
    size_t count = 0;
};

inline Graph graphOf(const Dbm& d)
{
    Graph g{std::vector<uint32_t>(graphWords(d.n) + 1, 0), 0};
    g.count = dbm_minimal_graph(d.data(), d.n, g.bits.data());
    return g;
}

inline Graph trimmedGraphOf(const Dbm& d)
{
    Graph g = graphOf(d);
    g.count = dbm_minimal_graph_trim(d.data(), d.n, g.bits.data(), g.count);
    return g;
}

// Every encoding the library can make of the closed, non-empty DBM d: the dispatching
// writers with each flag, and every format of the family that d fits (16-bit ones only when
// its bounds are small enough, pair lists with every index width wide enough for n).
inline std::vector<Encoded> allEncodings(const Dbm& d, size_t reserved = 5)
{
    std::vector<Encoded> out;
    const uint32_t n = d.n;
    for (const bool useGraph : {false, true}) {
        for (const bool try16 : {false, true}) {
            out.push_back(
                encodeWith("dbm_min_write graph=" + std::to_string(useGraph) + " try16=" + std::to_string(try16),
                           reserved, [&](void* context, allocator_function_t allocate) {
                               return dbm_min_write(d.data(), n, useGraph, try16, reserved, context, allocate);
                           }));
        }
    }
    for (const bool try16 : {false, true}) {
        Graph g = graphOf(d);
        out.push_back(encodeWith("dbm_min_write_graph try16=" + std::to_string(try16), reserved,
                                 [&](void* context, allocator_function_t allocate) {
                                     return dbm_min_write_graph(d.data(), n, g.bits.data(), g.count, try16, reserved,
                                                                context, allocate);
                                 }));
    }
    const bool fits16 = dbm_bound_magnitude_bits(d.data(), n) < mindbm::kInfinity16;
    out.push_back(encodeDirect("full32", n, [&](uint32_t* w) { dbm_min_write_full32(d.data(), n, w); }));
    if (fits16) {
        out.push_back(encodeDirect("full16", n, [&](uint32_t* w) { dbm_min_write_full16(d.data(), n, w); }));
    }
    const Graph g = trimmedGraphOf(d);
    if (n <= 2 || g.count == 0) {
        return out;
    }
    out.push_back(encodeDirect("matrix32", n,
                               [&](uint32_t* w) { dbm_min_write_matrix32(d.data(), n, g.bits.data(), g.count, w); }));
    if (fits16) {
        out.push_back(encodeDirect(
            "matrix16", n, [&](uint32_t* w) { dbm_min_write_matrix16(d.data(), n, g.bits.data(), g.count, w); }));
    }
    for (uint32_t code = mindbm::widthCodeFor(n); code <= 2; ++code) {
        out.push_back(encodeDirect("pairs32 w=" + std::to_string(code), n, [&](uint32_t* w) {
            dbm_min_write_pairs32(d.data(), n, g.bits.data(), g.count, code, w);
        }));
        if (fits16) {
            out.push_back(encodeDirect("pairs16 w=" + std::to_string(code), n, [&](uint32_t* w) {
                dbm_min_write_pairs16(d.data(), n, g.bits.data(), g.count, code, w);
            }));
        }
    }
    return out;
}

inline Dbm decode(const uint32_t* encoding, uint32_t n)
{
    Dbm out(n);
    std::fill(out.b.begin(), out.b.end(), static_cast<raw_bound_t>(kSentinel));
    EXPECT_EQ(dbm_min_read(out.data(), encoding), n);
    return out;
}

// A zone of dimension n in which clocks 1 .. k lie in [0, 1] (clock 1 without upper bound
// when openFirst) and differ pairwise by less than 1; the other clocks are free. None of
// those bounds follows from the others, so the trimmed graph has k * k constraints, or
// k * k - 1 when openFirst. With lowerOne the clocks lie in [1, 2] instead, which adds the
// k lower bounds to the graph.
inline Dbm denseGroup(uint32_t n, uint32_t k, bool openFirst, bool lowerOne = false)
{
    std::vector<clock_constraint_t> cs;
    for (uint32_t i = 1; i <= k; ++i) {
        if (!(openFirst && i == 1)) {
            cs.push_back({i, 0, le(lowerOne ? 2 : 1)});
        }
        if (lowerOne) {
            cs.push_back({0, i, le(-1)});
        }
        for (uint32_t j = 1; j <= k; ++j) {
            if (i != j) {
                cs.push_back({i, j, lt(1)});
            }
        }
    }
    return closedFrom(n, cs);
}

// The kinds of zone the property tests draw: the encodings differ most on sparse and dense
// graphs, small and wide constants, and zero cycles.
enum class Shape {
    unconstrained,
    smallConstants,
    wideConstants,  // beyond 16-bit values
    near16BitEdge,  // constants around 16383, where raw bounds reach 32766
    hugeConstants,  // constants next to the largest a bound can hold
    point,          // every clock fixed
    diagonal,       // chains of equal clocks
    dense,          // every bound of a group of clocks in the graph
};
inline constexpr Shape kShapes[] = {Shape::unconstrained, Shape::smallConstants, Shape::wideConstants,
                                    Shape::near16BitEdge, Shape::hugeConstants,  Shape::point,
                                    Shape::diagonal,      Shape::dense};

inline const char* shapeName(Shape s)
{
    switch (s) {
    case Shape::unconstrained: return "unconstrained";
    case Shape::smallConstants: return "small constants";
    case Shape::wideConstants: return "wide constants";
    case Shape::near16BitEdge: return "near the 16-bit edge";
    case Shape::hugeConstants: return "huge constants";
    case Shape::point: return "point";
    case Shape::diagonal: return "diagonal";
    case Shape::dense: return "dense";
    }
    return "?";
}

// A closed, non-empty zone of dimension n of the given shape.
inline Dbm shapedZone(RandomZones& random, uint32_t n, Shape shape)
{
    const int tightenings = random.uniform(0, 3 * static_cast<int>(n));
    switch (shape) {
    case Shape::unconstrained: return Dbm(n);
    case Shape::smallConstants: return random.closedZone(n, 12, tightenings);
    case Shape::wideConstants: return random.closedZone(n, 200000, tightenings);
    case Shape::hugeConstants: {
        // Clocks in windows just below the largest constant, related by small differences,
        // so that raw bounds reach +-(2^31 - 3) while no sum of the closure saturates.
        std::vector<clock_constraint_t> cs;
        for (uint32_t i = 1; i < n; ++i) {
            if (random.chance(0.8)) {
                const int32_t upper = kConstantInfinity - 1 - random.uniform(0, 40);
                cs.push_back({i, 0, random.chance(0.5) ? le(upper) : lt(upper)});
            }
            if (random.chance(0.8)) {
                cs.push_back({0, i, le(-(kConstantInfinity - 1 - random.uniform(30, 80)))});
            }
        }
        for (int k = 0; k < tightenings / 2 && n > 2; ++k) {
            clock_constraint_t c = random.constraint(n, 20);
            if (c.i != 0 && c.j != 0) {
                cs.push_back(c);
            }
        }
        Dbm d = closedFrom(n, cs);
        return isEmptyDbm(d) ? Dbm(n) : d;
    }
    case Shape::near16BitEdge: {
        std::vector<clock_constraint_t> cs;
        for (uint32_t i = 1; i < n; ++i) {
            const int32_t c = random.uniform(16380, 16386);
            cs.push_back({i, 0, random.chance(0.5) ? le(c) : lt(c)});
            if (random.chance(0.5)) {
                const int32_t l = random.uniform(16370, c);
                cs.push_back({0, i, random.chance(0.5) ? le(-l) : lt(-l)});
            }
        }
        Dbm d = closedFrom(n, cs);
        return isEmptyDbm(d) ? Dbm(n) : d;
    }
    case Shape::point: {
        std::vector<clock_constraint_t> cs;
        for (uint32_t i = 1; i < n; ++i) {
            const int32_t v = random.uniform(0, 20);
            cs.push_back({i, 0, le(v)});
            cs.push_back({0, i, le(-v)});
        }
        return closedFrom(n, cs);
    }
    case Shape::diagonal: {
        // x_i = x_{i-1} + c for runs of clocks, with a few bounds on the runs.
        std::vector<clock_constraint_t> cs;
        for (uint32_t i = 2; i < n; ++i) {
            if (random.chance(0.7)) {
                const int32_t c = random.uniform(-3, 3);
                cs.push_back({i, i - 1, le(c)});
                cs.push_back({i - 1, i, le(-c)});
            }
        }
        for (int k = 0; k < 2 && n > 1; ++k) {
            const auto i = static_cast<uint32_t>(random.uniform(1, static_cast<int>(n) - 1));
            cs.push_back({i, 0, lt(random.uniform(30, 60))});
        }
        Dbm d = closedFrom(n, cs);
        return isEmptyDbm(d) ? Dbm(n) : d;
    }
    case Shape::dense:
        if (n < 2) {
            return Dbm(n);
        }
        return denseGroup(n, static_cast<uint32_t>(random.uniform(1, static_cast<int>(n) - 1)), random.chance(0.3),
                          random.chance(0.5));
    }
    return Dbm(n);
}

}  // namespace dbm::testing
