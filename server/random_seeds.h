// Seeding of every random source of the process from one value: at start-up, so that two
// servers started in the same second draw the same numbers, and from the seed option, so
// that a session repeats itself byte for byte.
#pragma once

#include <cstdint>

// Seeds srand48, srandom and the modelling language's generators (the seed counter that
// every new base::RandomGenerator takes its seed from) with seed.
void seed_random_generators(int64_t seed);

struct Options;

// Whether the record's seed was given by the seed option: an option string without one
// keeps the default record's seed (the start time).
bool seed_requested(const Options& options);
