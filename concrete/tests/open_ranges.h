// Delay ranges with open ends as the tests write them ([a, b), (a, b], (a, b)) and printed
// with their openness.
#pragma once

#include "concrete/delay_range.h"

#include <ostream>

namespace concrete_testing {

inline DelayRange closedOpen(double a, double b)
{
    return {a, b, false, true};
}
inline DelayRange openClosed(double a, double b)
{
    return {a, b, true, false};
}
inline DelayRange openOpen(double a, double b)
{
    return {a, b, true, true};
}

}  // namespace concrete_testing

inline std::ostream& operator<<(std::ostream& os, const DelayRange& r)
{
    return os << (r.startOpen ? "(" : "[") << r.start << ", " << r.finish << (r.finishOpen ? ")" : "]");
}
