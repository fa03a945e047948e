// The colours of the simulation series: one hue per observed expression, evenly spaced round
// the colour circle, and within an expression the runs fading from full saturation towards
// 0.65. Computed in single precision, as the client's own palette is, so that both agree.
#include "server/plot.h"

#include <cmath>
#include <cstdio>

uint32_t hsvToRgb(float h, float s, float v)
{
    // A NaN reads as the low end of its range, where a conversion to an integer is defined.
    s = !(s >= 0.0f) ? 0.0f : s > 1.0f ? 1.0f : s;
    const int32_t value = !(v >= 0.0f) ? 0 : v > 1.0f ? 255 : static_cast<int32_t>(v * 255.0f);
    const auto rgb = [](uint32_t red, uint32_t green, uint32_t blue) { return red * 65536 + green * 256 + blue; };
    const auto V = static_cast<uint32_t>(value);
    if (!(h >= 0.0f && h <= 360.0f)) {
        return rgb(V, V, V);
    }
    const float a = h / 60.0f;
    const auto k = static_cast<int32_t>(std::floor(a));
    const float f = a - static_cast<float>(k);
    // Rounded half away from zero, truncated to a byte.
    const auto level = [value](float share) {
        return static_cast<uint32_t>(static_cast<uint8_t>(std::lround(share * static_cast<float>(value))));
    };
    const uint32_t p = level(1.0f - s);
    const uint32_t q = level(1.0f - s * f);
    const uint32_t t = level(1.0f - s * (1.0f - f));
    switch (k) {
    case 0: return rgb(V, t, p);
    case 1: return rgb(q, V, p);
    case 2: return rgb(p, V, t);
    case 3: return rgb(p, q, V);
    case 4: return rgb(t, p, V);
    case 5: return rgb(V, p, q);
    default: return rgb(V, V, V);  // h exactly 360
    }
}

uint32_t paletteColor(uint64_t runs, uint64_t expressions, uint64_t run, uint64_t expression)
{
    const float hue = 360.0f / static_cast<float>(expressions) * static_cast<float>(expression);
    const float saturation = 1.0f - 0.35f / static_cast<float>(runs) * static_cast<float>(run);
    return hsvToRgb(hue, saturation, 1.0f);
}

std::string colorToHex(uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06x", rgb);
    return text;
}

plain_series series_color_string(const std::string& expression_text, uint64_t runs, uint64_t expressions, uint64_t run,
                                 uint64_t expression)
{
    plain_series series;
    // Each expression is named once, at its first run.
    if (run == 0) {
        series.title = expression_text;
    }
    series.type = "l";
    series.color = "0x" + colorToHex(paletteColor(runs, expressions, run, expression));
    return series;
}
