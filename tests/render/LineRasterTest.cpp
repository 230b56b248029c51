#include "render/LineRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace quillary {
namespace {

// The definition, pixel by pixel: one pixel per step along the longer axis, the other
// coordinate the nearest to the exact line with halves rounded up, the last point left out.
std::vector<TPoint> Reference(TPoint a, TPoint b, const TRect& clip) {
    std::vector<TPoint> pixels;
    const int64_t dx = int64_t(b.X) - a.X, dy = int64_t(b.Y) - a.Y;
    const int64_t steps = std::max(std::abs(dx), std::abs(dy));
    // floor((2 i d + steps) / (2 steps)): the nearest whole number to i d / steps.
    const auto nearest = [steps](int64_t i, int64_t d) {
        const int64_t n = 2 * i * d + steps;
        const int64_t q = n / (2 * steps);
        return (n % (2 * steps) < 0) ? q - 1 : q;
    };
    for (int64_t i = 0; i < steps; ++i) {
        const int64_t x = a.X + nearest(i, dx);
        const int64_t y = a.Y + nearest(i, dy);
        if (x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom) {
            pixels.push_back({int32_t(x), int32_t(y)});
        }
    }
    return pixels;
}

std::vector<TPoint> Rasterized(TPoint a, TPoint b, const TRect& clip) {
    std::vector<TPoint> pixels;
    RasterizeLine(a, b, clip, [&](int32_t x, int32_t y) { pixels.push_back({x, y}); });
    return pixels;
}

TEST(LineRasterTest, MatchesTheDefinitionInEveryDirection) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coordinate(-40, 80);
    const TRect clip{0, 0, 40, 30};
    for (int n = 0; n < 5000; ++n) {
        const TPoint a{coordinate(random), coordinate(random)};
        const TPoint b{coordinate(random), coordinate(random)};
        ASSERT_EQ(Rasterized(a, b, clip), Reference(a, b, clip))
            << a.X << "," << a.Y << " -> " << b.X << "," << b.Y;
    }
}

TEST(LineRasterTest, FarEndPointsVisitOnlyTheClip) {
    const TRect clip{0, 0, 16, 16};
    const TPoint a{-2147483647, -1073741823};
    const TPoint b{2147483647, 1073741825};
    const std::vector<TPoint> pixels = Rasterized(a, b, clip);
    EXPECT_EQ(pixels.size(), 16u);
    for (const TPoint& p : pixels) {
        // Slope 1/2 through about (0, 1): y = x / 2 + 1, nearest with halves up.
        EXPECT_EQ(p.Y, static_cast<int32_t>(std::floor(p.X / 2.0 + 1 + 0.5))) << p.X;
    }
    EXPECT_TRUE(Rasterized({5, 5}, {5, 5}, clip).empty());
    EXPECT_TRUE(Rasterized({0, 0}, {9, 9}, {4, 4, 4, 9}).empty());
}

}  // namespace
}  // namespace quillary
