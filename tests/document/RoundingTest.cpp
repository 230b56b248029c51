/*
 * Checks that Round takes a double to the nearest int32 with ties to even, clamps out-of-range
 * values and infinities to the int32 limits, and maps NaN to 0. Also checks that SaturateToInt32
 * clamps 64-bit values.
 */
#include "foundation/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillary {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(Rounding, NearestWithTiesToEvenAndSaturation) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {0.5, 0},        {1.5, 2},          {2.5, 2},           {-0.5, 0},
        {-1.5, -2},      {-2.5, -2},        {2.4999, 2},        {-2.5001, -3},
        {1e10, kMax},    {-1e10, kMin},     {2147483647.4, kMax}, {2147483647.5, kMax},
        {-2147483648.4, kMin}, {-2147483649.0, kMin}, {INFINITY, kMax}, {-INFINITY, kMin},
        {NAN, 0},
    };
    // 2147483647.5 ties to the even 2147483648, one past the range, so it clamps to kMax.
    for (const auto& c : cases) EXPECT_EQ(Round(c.value), c.expected) << c.value;
}

TEST(Rounding, SaturatesSixtyFourBitSums) {
    EXPECT_EQ(SaturateToInt32(std::int64_t(kMax) + 1), kMax);
    EXPECT_EQ(SaturateToInt32(std::int64_t(kMin) - 1), kMin);
    EXPECT_EQ(SaturateToInt32(-42), -42);
}

}  // namespace
}  // namespace quillary
