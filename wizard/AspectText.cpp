#include "AspectText.h"

#include <cmath>
#include <cstdio>

namespace
{
struct TNamedRatio
{
    int Width;
    int Height;
};

constexpr TNamedRatio NamedRatios[] = {{16, 9}, {4, 3}, {1, 1}, {3, 2}, {5, 4}, {16, 10}, {21, 9}, {9, 16}, {3, 4}};
// Within this share of a ratio a value takes its name: a float's rounding and a width rounded to
// whole pixels (854x480) stay "16:9", while 2.35 is not taken for 21:9.
constexpr double NameTolerance = 0.002;
} // namespace

std::string AspectText(double aspect)
{
    if (!(aspect > 0) || !std::isfinite(aspect))
        return "N/A";
    for (const TNamedRatio& ratio : NamedRatios)
    {
        const double value = double(ratio.Width) / ratio.Height;
        if (std::abs(aspect - value) <= NameTolerance * value)
            return std::to_string(ratio.Width) + ":" + std::to_string(ratio.Height);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", aspect);
    return text;
}
