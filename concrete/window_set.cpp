// Merging and restricting the windows of delays at which a process can act.
#include "concrete/window_set.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether [a, b] and [c, d] overlap, or touch within one representable step.
bool meets(const WindowSet::Window& x, const WindowSet::Window& y)
{
    const WindowSet::Window& first = x.lower <= y.lower ? x : y;
    const WindowSet::Window& second = x.lower <= y.lower ? y : x;
    return second.lower <= std::nexttoward(first.upper, HUGE_VALL);
}

}  // namespace

void WindowSet::insert(double lower, double upper)
{
    Window merged{lower, upper};
    // The windows that meet the new one form one run of the sorted list: the ones before it
    // end below the new window, the ones after start above it, so a single pass merges the
    // run and finds where the merged window goes.
    size_t kept = 0;
    size_t position = windows.size();
    for (size_t i = 0; i < windows.size(); ++i) {
        const Window w = windows[i];
        if (meets(w, merged)) {
            merged.lower = std::min(merged.lower, w.lower);
            merged.upper = std::max(merged.upper, w.upper);
            continue;
        }
        if (position == windows.size() && w.lower > merged.lower) {
            position = kept;
        }
        windows[kept++] = w;
    }
    if (position > kept) {
        position = kept;
    }
    windows.resize(kept);
    windows.insert(windows.begin() + static_cast<std::ptrdiff_t>(position), merged);
}

void WindowSet::restrict(double from, double to)
{
    size_t kept = 0;
    for (const Window& w : windows) {
        if (w.upper < from || w.lower > to) {
            continue;
        }
        windows[kept++] = w;
    }
    windows.resize(kept);
    if (windows.empty()) {
        return;
    }
    // Every window left reaches into [from, to], so clipping the ends empties none.
    windows.front().lower = std::max(windows.front().lower, from);
    windows.back().upper = std::min(windows.back().upper, to);
}
