// The aspect as the progress list shows it: named ratios, else two decimals.
#include "AspectText.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

TEST(AspectTextTest, UsualRatiosByNameOthersWithTwoDecimals)
{
    const std::pair<double, const char*> cases[] = {
        {16.0f / 9.0f, "16:9"},  // the probe's single-precision 1.77777779
        {854.0 / 480, "16:9"},   // 480p's width rounded to whole pixels
        {4.0 / 3, "4:3"},
        {1.0, "1:1"},
        {1.5, "3:2"},
        {1.25, "5:4"},
        {1.6, "16:10"},
        {21.0 / 9, "21:9"},
        {9.0 / 16, "9:16"},
        {0.75, "3:4"},
        {64.0 / 27, "2.37"}, // the wide "21:9" of monitors is not 21:9
        {2.35, "2.35"},
        {1.85, "1.85"},
        {1.7, "1.70"},
        {0.0, "N/A"},
        {-1.0, "N/A"}, // a file without a picture
        {std::numeric_limits<double>::quiet_NaN(), "N/A"},
    };
    for (const auto& [aspect, expected] : cases)
        EXPECT_EQ(AspectText(aspect), expected) << aspect;
}
