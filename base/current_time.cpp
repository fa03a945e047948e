// The calendar time in whole seconds.
#include "base/current_time.h"

#include <ctime>

int64_t current_time()
{
    return static_cast<int64_t>(std::time(nullptr));
}
