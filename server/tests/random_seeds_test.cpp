// Start-up seeding: one value seeds all three random sources, so servers started in the
// same second draw alike and servers started in different seconds draw differently.
#include "base/current_time.h"
#include "base/random_generator.h"
#include "server/random_seeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Reseeds the process-wide generators, takes the first draw of each source into one record, and
// compares the records of equal and adjacent seeds; a second test holds the seed's clock between
// two readings of the system time.
struct first_draws
{
    double drand48_draw;
    long random_draw;
    double language_draw;
};

first_draws draws_after_seeding(int64_t seed)
{
    seed_random_generators(seed);
    first_draws draws{};
    draws.drand48_draw = drand48();
    draws.random_draw = random();
    // Built anew after each seeding, so that its first draw follows from this seed and not from
    // draws of an earlier call.
    base::RandomGenerator generator;
    draws.language_draw = generator.uniform01();
    return draws;
}

TEST(RandomSeeds, SameSecondDrawsAlikeAndTheNextSecondDrawsDifferently)
{
    const int64_t now = current_time();
    const first_draws first = draws_after_seeding(now);
    const first_draws again = draws_after_seeding(now);
    EXPECT_EQ(first.drand48_draw, again.drand48_draw);
    EXPECT_EQ(first.random_draw, again.random_draw);
    EXPECT_EQ(first.language_draw, again.language_draw);

    const first_draws next = draws_after_seeding(now + 1);
    EXPECT_NE(first.drand48_draw, next.drand48_draw);
    EXPECT_NE(first.random_draw, next.random_draw);
    EXPECT_NE(first.language_draw, next.language_draw);
    // The last seeding was with now + 1 and one generator was built since, which leaves the
    // counter one past that seed: now = 1000 gives 1002. The cast keeps the low 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(now + 2), base::RandomGenerator::getSeedCounter());
}

TEST(RandomSeeds, TheSeedIsTheCurrentTimeInWholeSeconds)
{
    // Readings on both sides allow for the second changing midway: with 100 before and 101 after,
    // either value passes.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t seed = current_time();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(before, seed);
    EXPECT_LE(seed, after);
}

}  // namespace
