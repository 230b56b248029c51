#include "render/Smoothing.h"

#include "render/FastBitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillary {
namespace {

uint32_t Grey(uint8_t v) { return 0xFF000000u | v << 16 | v << 8 | v; }

uint32_t At(const TFastBitmap& b, int r, int c) {
    uint32_t p;
    std::memcpy(&p, b.Row(r) + 4 * c, 4);
    return p;
}

void Put(TFastBitmap& b, int r, int c, uint32_t p) { std::memcpy(b.Row(r) + 4 * c, &p, 4); }

TEST(SmoothingTest, GammaTables) {
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(MixEqual()[x][x], x);
        EXPECT_EQ(MixWeighted()[x][x], x);
    }
    // Half black, half white is 186, not 128; a third of white 155, two thirds 212.
    EXPECT_EQ(MixEqual()[0][255], 186);
    EXPECT_EQ(MixEqual()[255][0], 186);
    EXPECT_EQ(MixWeighted()[0][255], 155);
    EXPECT_EQ(MixWeighted()[255][0], 212);
    EXPECT_EQ(&MixEqual(), &MixEqual());
}

TEST(SmoothingTest, MixesFollowTheSubpixelOrder) {
    const uint32_t black = Grey(0) & 0x00FFFFFF, white = Grey(255);
    constexpr TSubpixelWeights stripes = TSubpixelWeights::RgbStripes;
    // Left black, right white: red (left subpixel) leans to black, blue to white.
    EXPECT_EQ(HorizontalMix(black, white, stripes), 0xFF000000u | 155u << 16 | 186u << 8 | 212u);
    EXPECT_EQ(HorizontalMix(white, black, stripes), 0xFF000000u | 212u << 16 | 186u << 8 | 155u);
    EXPECT_EQ(VerticalMix(black, white), Grey(186));
    // A diagonal 2 x 2 block averages to the 50 % shade on every channel.
    EXPECT_EQ(VerticalMix(HorizontalMix(black, white, stripes), HorizontalMix(white, black, stripes)), Grey(186));
    // Weighed alike, side by side is the same shade as one above the other.
    EXPECT_EQ(HorizontalMix(black, white, TSubpixelWeights::Equal), Grey(186));
    EXPECT_EQ(HorizontalMix(white, black, TSubpixelWeights::Equal), Grey(186));
}

TEST(SmoothingTest, EqualWeightsKeepGreyEdgesGrey) {
    // A block with a black left half: coloured with stripes, grey otherwise (and by default).
    const int w = 3, h = 3;
    auto reference = TFastBitmap::CreateFilled(w, clWhite, 32, h);
    auto dbl = TFastBitmap::CreateFilled(2 * w, clWhite, 32, 2 * h);
    for (int r = 0; r < 2 * h; ++r) Put(*dbl, r, 2, Grey(0));
    const struct {
        bool given;
        TSubpixelWeights weights;
        uint32_t expected;
    } cases[] = {{false, {}, Grey(186)},
                 {true, TSubpixelWeights::Equal, Grey(186)},
                 {true, TSubpixelWeights::RgbStripes, 0xFF000000u | 155u << 16 | 186u << 8 | 212u}};
    for (const auto& c : cases) {
        auto target = TFastBitmap::CreateFilled(w, clWhite, 32, h);
        Put(*target, 1, 1, Grey(0));
        if (c.given)
            MergeSmoothed(*reference, *dbl, *target, c.weights);
        else
            MergeSmoothed(*reference, *dbl, *target);
        EXPECT_EQ(At(*target, 1, 1), c.expected) << c.given << int(c.weights);
    }
}

TEST(SmoothingTest, MergeTouchesOnlyPixelsNearDifferences) {
    const int w = 8, h = 6;
    auto reference = TFastBitmap::CreateFilled(w, clWhite, 32, h);
    auto target = TFastBitmap::CreateFilled(w, clWhite, 32, h);
    auto dbl = TFastBitmap::CreateFilled(2 * w, clBlack, 32, 2 * h);
    MergeSmoothed(*reference, *dbl, *target);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) ASSERT_EQ(At(*target, r, c), Grey(255));

    // One difference inside marks its 3 x 3 block; one on the outer column marks nothing.
    Put(*target, 2, 3, Grey(7));
    Put(*target, 4, w - 1, Grey(7));
    MergeSmoothed(*reference, *dbl, *target);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            const bool marked = r >= 1 && r <= 3 && c >= 2 && c <= 4;
            const uint32_t expected = marked ? Grey(0) : (r == 4 && c == w - 1) ? Grey(7) : Grey(255);
            EXPECT_EQ(At(*target, r, c), expected);
        }
    }
}

TEST(SmoothingTest, NarrowTargetsStayAsTheyAre) {
    for (const auto& [w, h] : {std::pair{2, 5}, std::pair{5, 2}}) {
        auto reference = TFastBitmap::CreateFilled(w, clWhite, 32, h);
        auto target = TFastBitmap::CreateFilled(w, clBlack, 32, h);
        auto dbl = TFastBitmap::CreateFilled(2 * w, clWhite, 32, 2 * h);
        MergeSmoothed(*reference, *dbl, *target);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) EXPECT_EQ(At(*target, r, c) & 0xFFFFFF, 0u);
    }
}

}  // namespace
}  // namespace quillary
