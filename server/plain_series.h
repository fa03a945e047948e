// The plain series of plot data: a titled curve with the client's drawing type and colour,
// over points held elsewhere (the curves of simulations and of the concrete horizon command).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct plain_series
{
    std::string title;
    // The client's drawing code ("pl", "l", ...); passed on as it is.
    std::string type;
    // "0x" and six hexadecimal digits, or a colour name ("red").
    std::string color;
    // Not owned: the points of a curve that outlives the record.
    const std::vector<std::pair<double, double>>* points = nullptr;
};
