// How both encoders lay out location vectors: bit fields sized by each process's location
// count, the copy form and its fallback, and the size checks of the aligned encoder.
#include "model/exceptions.h"
#include "storage/aligned_encoder.h"
#include "storage/copy_encoder.h"
#include "storage/tests/storage_system.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace location_encoding_test {
namespace {

using storage_testing::makeSystem;
using storage_testing::setLocations;

std::vector<unsigned char> bytesOf(const storage::blob_t& blob)
{
    return std::vector<unsigned char>(blob.udata(), blob.udata() + blob.size());
}

// The state's locations encode to bytes and decode back.
template <typename Encoder>
void expectEncoding(Encoder& encoder, const System& system, const DiscreteState& state,
                    const std::vector<unsigned char>& bytes)
{
    EXPECT_EQ(bytesOf(encoder.encodeLocations(state)), bytes);
    DiscreteState decoded(system);
    encoder.decodeLocations(decoded, encoder.encodeLocations(state));
    EXPECT_EQ(decoded.locations, state.locations);
}

TEST(LocationEncoding, PacksProcessesIntoBitFieldsOfTheirWidth)
{
    auto system = makeSystem({2, 5, 4}, 0, 0);
    storage::AlignedEncoder encoder(*system);
    DiscreteState state(*system);
    struct Case
    {
        std::vector<uint32_t> locations;
        unsigned char byte;
    };
    // Bits 0, 1-3 and 4-5.
    for (const Case& c : std::vector<Case>{{{0, 0, 0}, 0x00},
                                           {{1, 0, 0}, 0x01},
                                           {{0, 4, 0}, 0x08},
                                           {{0, 0, 3}, 0x30},
                                           {{1, 4, 3}, 0x39},
                                           {{1, 2, 1}, 0x15}}) {
        setLocations(state, *system, c.locations);
        expectEncoding(encoder, *system, state, {c.byte});
    }
}

// Fields that straddle bytes and a vector longer than the inline capacity.
TEST(LocationEncoding, RoundTripsWideAndStraddlingFields)
{
    const std::vector<size_t> counts = {3, 1, 200, 7, 1000, 2, 2, 65, 1, 17, 300, 5};
    auto system = makeSystem(counts, 0, 0);
    storage::AlignedEncoder encoder(*system);
    // Widths 2+0+8+3+10+1+1+7+0+5+9+3 = 49 bits.
    DiscreteState state(*system);
    for (uint32_t step = 0; step < 50; ++step) {
        std::vector<uint32_t> locations;
        for (size_t k = 0; k < counts.size(); ++k) {
            locations.push_back(static_cast<uint32_t>((step * 7919 + k * 31) % counts[k]));
        }
        setLocations(state, *system, locations);
        const storage::blob_t blob = encoder.encodeLocations(state);
        ASSERT_EQ(blob.size(), 7u);
        DiscreteState decoded(*system);
        encoder.decodeLocations(decoded, blob);
        ASSERT_EQ(decoded.locations, state.locations);
    }
}

// Each location number in as many bits as its process's count needs, least significant bit
// first, one bit at a time.
std::vector<unsigned char> packedBitByBit(const std::vector<size_t>& counts, const std::vector<uint32_t>& locations)
{
    std::vector<unsigned char> bytes;
    size_t bit = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        for (size_t width = 0; (size_t{1} << width) < counts[k]; ++width, ++bit) {
            bytes.resize(bit / 8 + 1, 0);
            if ((locations[k] >> width) & 1) {
                bytes[bit / 8] = static_cast<unsigned char>(bytes[bit / 8] | (1u << (bit % 8)));
            }
        }
    }
    return bytes;
}

// Packings that fill a word exactly, end with a field of no bits at bit 64, or run past
// one word, against bit-by-bit packing.
TEST(LocationEncoding, PacksAtAndAcrossTheWordBoundaryAsBitByBitPacking)
{
    const std::vector<std::vector<size_t>> cases = {
        {256, 256, 256, 256, 256, 256, 256, 256},        // 64 bits
        {256, 256, 256, 256, 256, 256, 256, 256, 1},     // and a field of no bits at bit 64
        {1, 256, 256, 256, 256, 256, 256, 256, 256, 2},  // 65 bits
        {5, 5, 5, 5, 5, 5, 5, 5, 4},                     // 26 bits
        {3, 1000, 2000, 4000, 3000, 9, 100, 5},          // 2+10+11+12+12+4+7+3 = 61 bits
    };
    for (const std::vector<size_t>& counts : cases) {
        auto system = makeSystem(counts, 0, 0);
        storage::AlignedEncoder encoder(*system);
        DiscreteState state(*system);
        for (uint32_t step = 0; step < 40; ++step) {
            std::vector<uint32_t> locations;
            for (size_t k = 0; k < counts.size(); ++k) {
                locations.push_back(static_cast<uint32_t>((step * 104729 + k * 7919 + step * step) % counts[k]));
            }
            setLocations(state, *system, locations);
            expectEncoding(encoder, *system, state, packedBitByBit(counts, locations));
        }
    }
}

// The location counts of one to 14 processes, with fields of no bits, of one, of many and
// across byte and word boundaries.
std::vector<size_t> randomCounts(std::mt19937& random)
{
    const std::vector<size_t> shapes = {1, 1, 2, 3, 4, 5, 8, 9, 100, 256, 257, 1025, 5000};
    std::vector<size_t> counts(1 + random() % 14);
    for (size_t& count : counts) {
        count = shapes[random() % shapes.size()];
    }
    return counts;
}

std::vector<uint32_t> randomLocations(const std::vector<size_t>& counts, std::mt19937& random)
{
    std::vector<uint32_t> locations;
    for (const size_t count : counts) {
        // The last location of a process sets every bit of its field.
        locations.push_back(static_cast<uint32_t>(random() % 3 == 0 ? count - 1 : random() % count));
    }
    return locations;
}

// Random systems, from one process to many, with fields of no bits, of one, of many and
// across byte and word boundaries, against bit-by-bit packing and back.
TEST(LocationEncoding, PacksRandomSystemsAsBitByBitPacking)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<size_t> counts = randomCounts(random);
        auto system = makeSystem(counts, 0, 0);
        storage::AlignedEncoder encoder(*system);
        DiscreteState state(*system);
        for (int step = 0; step < 10; ++step) {
            const std::vector<uint32_t> locations = randomLocations(counts, random);
            setLocations(state, *system, locations);
            SCOPED_TRACE("trial " + std::to_string(trial));
            expectEncoding(encoder, *system, state, packedBitByBit(counts, locations));
        }
    }
}

// Comparing a state with a stored vector answers as encoding the state and comparing the
// bytes: on random systems of one word, of several and in copy form, against stored vectors
// that are equal, differ in one process, or come from a system of another shape.
template <typename Encoder>
void expectComparisonAsEncoding(Encoder& encoder, const System& system, const std::vector<size_t>& counts,
                                std::mt19937& random)
{
    DiscreteState state(system);
    DiscreteState other(system);
    for (int step = 0; step < 20; ++step) {
        const std::vector<uint32_t> locations = randomLocations(counts, random);
        std::vector<uint32_t> changed = locations;
        const size_t k = random() % counts.size();
        changed[k] = static_cast<uint32_t>((changed[k] + 1 + random() % counts[k]) % counts[k]);
        setLocations(other, system, changed);
        // Copies: the encodings are views into a scratch the next encoding overwrites.
        const std::vector<unsigned char> differing = bytesOf(encoder.encodeLocations(other));
        setLocations(state, system, locations);
        const std::vector<unsigned char> same = bytesOf(encoder.encodeLocations(state));
        std::vector<unsigned char> longer = same;
        longer.push_back(0);
        std::vector<unsigned char> shorter = same;
        if (!shorter.empty()) {
            shorter.pop_back();
        }
        for (const std::vector<unsigned char>& bytes : {same, differing, longer, shorter}) {
            const storage::blob_t stored = storage::blob_t::view(bytes.data(), bytes.size());
            const bool encodedEqual = encoder.encodeLocations(state) == stored;
            ASSERT_EQ(encoder.equalLocations(state, stored), encodedEqual);
        }
        ASSERT_TRUE(encoder.equalLocations(state, storage::blob_t::view(same.data(), same.size())));
        ASSERT_EQ(encoder.equalLocations(state, storage::blob_t::view(differing.data(), differing.size())),
                  changed == locations);
    }
}

TEST(LocationEncoding, ComparesAsEncodingThenComparingBytes)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<size_t> counts = randomCounts(random);
        SCOPED_TRACE("trial " + std::to_string(trial));
        auto system = makeSystem(counts, 0, 0);
        storage::AlignedEncoder aligned(*system);
        expectComparisonAsEncoding(aligned, *system, counts, random);
        storage::CopyEncoder copy(*system);
        expectComparisonAsEncoding(copy, *system, counts, random);
    }
    // The aligned encoder in copy form.
    const std::vector<size_t> counts = {2, 3, 5};
    auto system = makeSystem(counts, 0, 0);
    system->layout().processes[1]->locations.resize(16777216);
    storage::AlignedEncoder encoder(*system);
    ASSERT_TRUE(encoder.copiesLocations());
    expectComparisonAsEncoding(encoder, *system, counts, random);
}

TEST(LocationEncoding, SingleLocationProcessesTakeNoBits)
{
    auto system = makeSystem({1, 1, 1}, 0, 0);
    storage::AlignedEncoder encoder(*system);
    DiscreteState state(*system);
    setLocations(state, *system, {0, 0, 0});
    expectEncoding(encoder, *system, state, {});
}

TEST(LocationEncoding, CopyFormHoldsEachLocationNumberInFourBytes)
{
    auto system = makeSystem({2, 300}, 0, 0);
    storage::CopyEncoder encoder(*system);
    DiscreteState state(*system);
    setLocations(state, *system, {1, 258});
    expectEncoding(encoder, *system, state, {0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00});
}

// A process with 2^24 locations would need a field wider than the packing word allows.
TEST(LocationEncoding, HugeProcessFallsBackToCopies)
{
    auto system = makeSystem({2, 3}, 0, 0);
    system->layout().processes[1]->locations.resize(16777216);
    storage::AlignedEncoder encoder(*system);
    EXPECT_TRUE(encoder.copiesLocations());
    DiscreteState state(*system);
    setLocations(state, *system, {1, 2});
    expectEncoding(encoder, *system, state, {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});

    system->layout().processes[1]->locations.resize(16777215);
    EXPECT_FALSE(storage::AlignedEncoder(*system).copiesLocations());
}

TEST(LocationEncoding, RefusesScratchesBeyondTheLargestBlob)
{
    struct Case
    {
        uint64_t integers;
        uint64_t metas;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{{450000000, 0, "State variables could not fit into compressed node"},
                                           {0, 500000000, "Meta variables could not fit into compressed node"}}) {
        auto system = makeSystem({2}, 0, 0);
        system->compilerLayout().intSlots = c.integers;
        system->compilerLayout().metaSlots = c.metas;
        try {
            storage::AlignedEncoder encoder(*system);
            ADD_FAILURE() << "no Bug for " << c.message;
        } catch (const Bug& bug) {
            EXPECT_STREQ(bug.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace location_encoding_test
