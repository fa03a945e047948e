// Seeding of every random source of the process from one value at start-up, so that two
// servers started in the same second draw the same numbers.
#pragma once

#include <cstdint>

// Seeds srand48, srandom and the modelling language's generators (the seed counter that
// every new base::RandomGenerator takes its seed from) with seed.
void seed_random_generators(int64_t seed);
