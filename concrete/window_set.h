// WindowSet: the delays (from now) at which a process can act, as sorted, disjoint closed
// intervals of doubles. Intervals that overlap or touch are merged, where [a, b] touches a
// later [c, d] when c is at most the next representable double after b: guards that meet
// at a bound must form one window, or the sampler would see a gap of zero width.
//
// The sampler keeps one set per generator and clears it per process, so after the first
// steps inserting and restricting allocate nothing.
#pragma once

#include <cstddef>
#include <vector>

class WindowSet
{
public:
    struct Window {
        double lower;
        double upper;
    };

    void clear() noexcept { windows.clear(); }
    bool empty() const noexcept { return windows.empty(); }
    size_t size() const noexcept { return windows.size(); }
    const Window& operator[](size_t i) const noexcept { return windows[i]; }
    // The lower end of the first window; the set must not be empty.
    double firstLower() const noexcept { return windows.front().lower; }

    // Adds [lower, upper] (lower <= upper), merged with every window it overlaps or touches.
    void insert(double lower, double upper);
    // Keeps only what lies in [from, to]: windows wholly outside go, the first window's lower
    // end is raised to from and the last one's upper end lowered to to; a window that
    // becomes empty goes too.
    void restrict(double from, double to);

private:
    std::vector<Window> windows;
};
