// WindowSet: the delays (from now) at which a process can act, as a range list of
// delay_range.h: sorted, disjoint closed windows, merged when they overlap or touch within one
// representable step (guards that meet at a bound must form one window, or the sampler would
// see a gap of zero width).
//
// The sampler keeps one set per generator and clears it per process, so after the first
// steps inserting and restricting allocate nothing.
#pragma once

#include "concrete/delay_range.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

class WindowSet
{
public:
    using Window = DelayRange;

    void clear() noexcept { windows.clear(); }
    bool empty() const noexcept { return windows.empty(); }
    size_t size() const noexcept { return windows.size(); }
    const Window& operator[](size_t i) const noexcept { return windows[i]; }
    // The start of the first window; the set must not be empty.
    double firstLower() const noexcept
    {
        assert(!windows.empty());
        return windows.front().start;
    }

    // Whether some window holds v.
    bool contains(double v) const noexcept
    {
        const auto after = std::lower_bound(windows.begin(), windows.end(), v,
                                            [](const Window& w, double value) { return w.finish < value; });
        return after != windows.end() && after->start <= v;
    }

    // Adds [lower, upper] (lower <= upper), merged with every window it overlaps or touches.
    // Inlined into the sampler, which adds one window for most processes.
    [[gnu::always_inline]] void insert(double lower, double upper)
    {
        // Most processes have one window: the first needs no search.
        if (windows.empty()) {
            windows.push_back({lower, upper});
        } else {
            insertRange(windows, {lower, upper});
        }
    }
    // Keeps only what lies in [from, to]: windows wholly outside go, the first window's start
    // is raised to from and the last one's finish lowered to to.
    void restrict(double from, double to) { clipRanges(windows, from, to); }

private:
    DelayRanges windows;
};
