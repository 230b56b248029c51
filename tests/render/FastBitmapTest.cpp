/*
 * Tests TFastBitmap's row layout, which depths and sizes it accepts, filling in each depth, its
 * canvas drawing straight into the rows, stretching one bitmap onto another, and the zero-width
 * case. Row(y) is FirstRow() plus y strides, so the tests reach pixel x of row y as Row(y)[bytes
 * per pixel × x], with its bytes in blue, green, red order.
 */
#include "render/FastBitmap.h"

#include <gtest/gtest.h>

namespace quillary {
namespace {

// The stride is the row's byte count rounded up to a multiple of four. For example, 24 bits at
// width 5 is 15 bytes, padded to 16, and 8 bits at width 5 is 5 bytes, padded to 8. A new bitmap's
// bytes, padding included, are all zero.
TEST(FastBitmapTest, RowStrideAndRowAddresses) {
    const struct {
        int32_t bits, width, stride;
    } cases[] = {
        {8, 1, 4},  {8, 4, 4},  {8, 5, 8},   {24, 1, 4}, {24, 3, 12},
        {24, 5, 16}, {32, 1, 4}, {32, 3, 12}, {32, 7, 28},
    };
    for (const auto& c : cases) {
        TFastBitmap bitmap(c.width, 3, c.bits);
        EXPECT_EQ(bitmap.RowStride(), c.stride) << c.bits << " bits, width " << c.width;
        EXPECT_EQ(bitmap.Row(2), bitmap.FirstRow() + 2 * c.stride);
        EXPECT_EQ(bitmap.Width(), c.width);
        EXPECT_EQ(bitmap.Height(), 3);
        EXPECT_EQ(bitmap.BitsPerPixel(), c.bits);
        for (int y = 0; y < 3; ++y) {
            for (int i = 0; i < c.stride; ++i) EXPECT_EQ(bitmap.Row(y)[i], 0);
        }
    }
}

// Each depth listed here must throw EUnsupportedPixelFormat with that message; reaching
// ADD_FAILURE means the depth was accepted.
TEST(FastBitmapTest, OtherPixelFormatsAreRefused) {
    for (const int32_t bits : {0, 1, 4, 15, 16, 48}) {
        try {
            TFastBitmap bitmap(2, 2, bits);
            ADD_FAILURE() << bits << " bits accepted";
        } catch (const EUnsupportedPixelFormat& e) {
            EXPECT_STREQ(e.what(), "Unsupported pixel format");
        }
    }
    EXPECT_THROW(TFastBitmap(-1, 2, 24), EInvalidBitmapSize);
    // 2^30 by 2^30 pixels at 4 bytes is 2^62 bytes, refused with the same exception as a negative
    // width.
    EXPECT_THROW(TFastBitmap(1 << 30, 1 << 30, 32), EInvalidBitmapSize);
}

TEST(FastBitmapTest, CreateFilledWritesEveryPixelInItsFormat) {
    const TColor colour = RGBColor(0x10, 0x80, 0xF0);
    auto b32 = TFastBitmap::CreateFilled(3, colour, 32, 2);
    auto b24 = TFastBitmap::CreateFilled(3, colour, 24, 2);
    auto b8 = TFastBitmap::CreateFilled(3, colour, 8, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(b32->Row(y)[4 * x + 0], 0xF0);
            EXPECT_EQ(b32->Row(y)[4 * x + 1], 0x80);
            EXPECT_EQ(b32->Row(y)[4 * x + 2], 0x10);
            EXPECT_EQ(b24->Row(y)[3 * x + 0], 0xF0);
            EXPECT_EQ(b24->Row(y)[3 * x + 1], 0x80);
            EXPECT_EQ(b24->Row(y)[3 * x + 2], 0x10);
            // The 8-bit fill is a grey weighted 2:3:1 for red, green and blue, rounded: (32 + 384
            // + 240 + 3) / 6 = 109.
            EXPECT_EQ(b8->Row(y)[x], (2 * 0x10 + 3 * 0x80 + 0xF0 + 3) / 6);
        }
    }
    // Clear zeroes the whole stride, including the 3 padding bytes of a 9-byte row.
    b24->Clear();
    for (int i = 0; i < b24->RowStride(); ++i) EXPECT_EQ(b24->Row(1)[i], 0);
}

TEST(FastBitmapTest, CanvasDrawsIntoTheRows) {
    for (const int32_t bits : {24, 32}) {
        auto bitmap = TFastBitmap::CreateFilled(4, clWhite, bits, 3);
        TCanvas& c = bitmap->Canvas();
        c.SetPixel(2, 1, RGBColor(1, 2, 3));
        // Pixel 2 of row 1 starts 2 × bytes per pixel into the row; stored blue first, RGBColor(1,
        // 2, 3) reads back as 3, 2, 1.
        const uint8_t* pixel = bitmap->Row(1) + 2 * (bits / 8);
        EXPECT_EQ(pixel[0], 3) << bits;
        EXPECT_EQ(pixel[1], 2) << bits;
        EXPECT_EQ(pixel[2], 1) << bits;
        bitmap->Row(0)[0] = 0x40;  // and the canvas sees what the rows hold
        EXPECT_EQ(ColorBlue(c.GetPixel(0, 0)), 0x40);
    }
    auto grey = TFastBitmap::CreateFilled(4, clBlack, 8, 2);
    grey->Canvas().Brush = {TBrushStyle::Solid, clWhite};
    // The right edge is excluded: {1, 0, 3, 2} whitens columns 1 and 2 only.
    grey->Canvas().FillRect({1, 0, 3, 2});
    EXPECT_EQ(grey->Row(1)[0], 0);
    EXPECT_EQ(grey->Row(1)[1], 255);
    EXPECT_EQ(grey->Row(1)[3], 0);
}

TEST(FastBitmapTest, StretchingOneBitmapOverAnotherDoublesEachPixel) {
    auto small = TFastBitmap::CreateFilled(2, clWhite, 32, 2);
    small->Canvas().SetPixel(1, 0, clRed);
    auto large = TFastBitmap::CreateFilled(4, clBlack, 32, 4);
    // Each source pixel covers a 2 by 2 block, so the red pixel at (1, 0) fills x 2..3, y 0..1.
    large->Canvas().StretchImage(small->View(), {0, 0, 4, 4}, false);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const TColor expected = (x >= 2 && y < 2) ? clRed : clWhite;
            EXPECT_EQ(large->Canvas().GetPixel(x, y), expected) << x << "," << y;
        }
    }
}

// A width of 0 gives no row memory; filling, clearing and drawing must then do nothing.
TEST(FastBitmapTest, EmptyBitmapsHaveNoRows) {
    TFastBitmap bitmap(0, 5, 32);
    EXPECT_EQ(bitmap.FirstRow(), nullptr);
    bitmap.Fill(clRed);
    bitmap.Clear();
    bitmap.Canvas().FillRect({0, 0, 5, 5});
    EXPECT_TRUE(bitmap.View().Empty());
}

}  // namespace
}  // namespace quillary
