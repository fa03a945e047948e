// The calendar time in whole seconds: the seed of the random generators at start-up.
#pragma once

#include <cstdint>

int64_t current_time();
