// The start-up seeding of the C library's generators and the modelling language's.
#include "server/random_seeds.h"

#include "base/options.h"

#include "base/random_generator.h"

#include <cstdlib>

void seed_random_generators(int64_t seed)
{
    srand48(static_cast<long>(seed));
    srandom(static_cast<unsigned int>(seed));
    base::RandomGenerator::setSeedCounter(static_cast<uint32_t>(seed));
}

bool seed_requested(const Options& options)
{
    return options.seed != default_options().seed;
}
