/*
 * Tests the hit canvas, which paints each object in a colour encoding its index and handle so that
 * HitAt can decode what lies under a point. Red holds the index's low byte, green its high byte
 * and blue the handle. Drawing must never smooth, average or blend colours, since a mixed colour
 * would decode to another object. Clearing, clipping, resizing and points outside the bitmap all
 * read back as nothing.
 */
#include "render/HitCanvas.h"

#include <gtest/gtest.h>

#include <set>

namespace quillary {
namespace {

TEST(HitCanvasTest, ColoursEncodeIndexAndHandle) {
    const THit cases[] = {{0, 0}, {1, 0}, {300, 7}, {0x1234, 8}, {65535, 0}, {1, 255}, {256, 1}};
    for (const THit& hit : cases) {
        const TColor c = HitColor(hit.Index, hit.Handle);
        // For example, {300, 7} gives red 44, green 1 and blue 7.
        EXPECT_EQ(ColorRed(c), hit.Index & 0xFF);
        EXPECT_EQ(ColorGreen(c), hit.Index >> 8);
        EXPECT_EQ(ColorBlue(c), hit.Handle);
        EXPECT_EQ(DecodeHitColor(c), hit) << hit.Index << "/" << hit.Handle;
    }
    EXPECT_TRUE(DecodeHitColor(HitNothing).Empty());
    // Indices and handles beyond the colour are never hit rather than hitting another.
    EXPECT_EQ(HitColor(65536), HitNothing);
    EXPECT_EQ(HitColor(-1), HitNothing);
    EXPECT_EQ(HitColor(0, 256), HitNothing);
}

// Every pixel of the hit bitmap is either nothing or one of the colours painted.
std::set<TColor> ColoursOf(THitBitmap& bitmap) {
    std::set<TColor> colours;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) colours.insert(bitmap.Canvas().GetPixel(x, y));
    }
    return colours;
}

TEST(HitCanvasTest, ShapesTextAndImagesStayExact) {
    THitBitmap bitmap(80, 40);
    TCanvas& c = bitmap.Canvas();
    const TColor body = HitColor(0x0102);
    const TColor handle = HitColor(0x0304, 5);
    c.Pen = {TPenStyle::Solid, 3, body};
    c.Brush = {TBrushStyle::Solid, body};
    c.Ellipse({2, 2, 30, 20});
    c.MoveTo(0, 39);
    c.LineTo(79, 0);
    c.Brush.Color = handle;
    c.FillRect({60, 30, 69, 39});
    c.Font.Height = -14;
    c.Font.Color = handle;
    c.Font.Quality = TFontQuality::Default;  // the hit canvas never smooths
    c.Brush.Style = TBrushStyle::Clear;
    c.TextOut(32, 5, "Hit me");
    const uint8_t image[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // Image pixels are read blue, green, red, so the bytes 10, 20, 30 show as RGBColor(30, 20,
    // 10); the 2 by 2 source is shrunk to one pixel, which must be one of its four pixels.
    c.StretchImage({2, 2, 24, 6, image, nullptr}, {40, 25, 41, 26}, true);
    const uint8_t blended[] = {0x04, 0x03, 0x02, 0x80};
    c.AlphaBlend({1, 1, 32, 4, blended, nullptr}, {45, 25, 50, 30}, 100, true);
    // Halftone does not average and blending does not blend: only source pixels as they are.
    const std::set<TColor> allowed = {HitNothing,           body,
                                      handle,               RGBColor(30, 20, 10),
                                      RGBColor(60, 50, 40), RGBColor(90, 80, 70),
                                      RGBColor(120, 110, 100), RGBColor(2, 3, 4)};
    const std::set<TColor> colours = ColoursOf(bitmap);
    for (const TColor colour : colours) EXPECT_TRUE(allowed.count(colour)) << std::hex << colour;
    EXPECT_TRUE(colours.count(handle));
    // (64, 34) is inside the handle-coloured rectangle, and (16, 11) is the ellipse's centre,
    // painted in the body colour.
    EXPECT_EQ(bitmap.HitAt(64, 34), (THit{0x0304, 5}));
    EXPECT_EQ(bitmap.HitAt(16, 11), (THit{0x0102, 0}));
    // (47, 27) lies in the blended square; its pixel has blue 4, green 3 and red 2, so it decodes
    // to index 0x0302 with handle 4.
    EXPECT_EQ(bitmap.HitAt(47, 27), (THit{0x0302, 4}));
}

TEST(HitCanvasTest, ClearResizeAndOutsidePoints) {
    THitBitmap bitmap(10, 10);
    TCanvas& c = bitmap.Canvas();
    c.Brush = {TBrushStyle::Solid, HitColor(7)};
    // The clip's right and bottom edges are excluded, so (4, 4) is filled and (5, 5) is not.
    c.SetClipRect({0, 0, 5, 5});
    c.FillRect({0, 0, 10, 10});
    EXPECT_EQ(bitmap.HitAt(4, 4).Index, 7);
    EXPECT_TRUE(bitmap.HitAt(5, 5).Empty());
    bitmap.Clear();  // the whole bitmap, whatever the clip
    EXPECT_TRUE(bitmap.HitAt(4, 4).Empty());
    // Clear leaves the clip as it was.
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 5, 5}));
    EXPECT_TRUE(bitmap.HitAt(-1, 0).Empty());
    EXPECT_TRUE(bitmap.HitAt(10, 0).Empty());

    // Resizing drops the drawing, so every pixel then reads as nothing.
    bitmap.SetSize(3, 2);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(ColoursOf(bitmap), std::set<TColor>{HitNothing});
    // At size 0, drawing and reading a point must not fail, and every point is a miss.
    bitmap.SetSize(0, 0);
    bitmap.Canvas().FillRect({0, 0, 1, 1});
    EXPECT_TRUE(bitmap.HitAt(0, 0).Empty());
}

}  // namespace
}  // namespace quillary
