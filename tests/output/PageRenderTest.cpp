/*
 * Tests RenderPage and RenderPageInBands on one page that fills a 200 by 120 pixel bitmap, where
 * document units map to pixels through a scale of 1/Unit. The fixture builds that page with a
 * single layer and places objects by pixel rectangles through Add. Most tests render the same page
 * twice, with and without antialiasing, and compare the two bitmaps pixel by pixel. They check
 * that smoothing changes only pixels near drawn edges, and leaves interiors, pixel-aligned
 * rectangles and upper objects as they were. Others check that banded, clipped and over-target
 * rendering give the same bytes as a plain whole-page render. Tests that loop call Clear on the
 * layer so each pass starts from an empty page.
 */
#include "output/PageRender.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "objects/Connectors.h"
#include "objects/Pictures.h"
#include "objects/Shapes.h"
#include "objects/TextObject.h"
#include "render/MetafileRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quillary {
namespace {

// Add multiplies pixel coordinates by this and the context scale divides by it, so pixel 10 goes
// in as 8890 units and comes back out at pixel 10.
constexpr int32_t Unit = 889;  // one pixel at 72 dpi
// The page is set to W * Unit by H * Unit, so at scale 1/Unit it covers the bitmap exactly.
constexpr int W = 200, H = 120;

// Reads pixel c of row r as one 32-bit word, four bytes per pixel as in the 32-bit bitmaps Render
// creates; memcpy avoids reading the row bytes through a uint32_t pointer.
uint32_t At(const TFastBitmap& b, int r, int c) {
    uint32_t p;
    std::memcpy(&p, b.Row(r) + 4 * c, 4);
    return p;
}

class PageRenderTest : public ::testing::Test {
protected:
    // A negative height at 72 pixels per inch asks for a 12-pixel character height. The container
    // pointer lets document settings that a test sets later, such as ObjectShadows, take effect
    // when rendering.
    PageRenderTest() {
        Font.PixelsPerInch = 72;
        Font.Height = -12;
        Context.ScaleX = Context.ScaleY = 1.0 / Unit;
        Context.DefaultFont = &Font;
        Context.Container = &Document;
        auto page = std::make_unique<TDiagramPage>();
        page->Width = W * Unit;
        page->Height = H * Unit;
        page->AddLayer(std::make_unique<TDiagramLayer>());
        Document.AddPage(std::move(page));
    }
    TDiagramPage& Page() { return Document.Page(0); }
    template <class T>
    T& Add(TRect pixels, int32_t lineWidth = Unit) {
        auto object = std::make_unique<T>();
        object->P1 = {pixels.Left * Unit, pixels.Top * Unit};
        object->P2 = {pixels.Right * Unit, pixels.Bottom * Unit};
        object->LineWidth = lineWidth;
        T& placed = *object;
        Page().Layer(0).Add(std::move(object));
        return placed;
    }
    std::unique_ptr<TFastBitmap> Render(bool antialias) {
        // Each call starts from a fresh white bitmap, so the smooth and plain renders share the
        // same background.
        auto target = TFastBitmap::CreateFilled(W, clWhite, 32, H);
        RenderPage(Page(), *target, Context, clWhite, antialias);
        return target;
    }
    // Every pixel of Smooth that differs from Plain lies within Reach pixels of a pixel
    // that Plain drew (not white); returns how many differ.
    int DifferencesNearDrawing(const TFastBitmap& smooth, const TFastBitmap& plain, int reach) {
        int count = 0;
        for (int r = 0; r < H; ++r) {
            for (int c = 0; c < W; ++c) {
                if (At(smooth, r, c) == At(plain, r, c)) continue;
                ++count;
                bool near = false;
                for (int dr = -reach; dr <= reach && !near; ++dr)
                    for (int dc = -reach; dc <= reach && !near; ++dc) {
                        const int rr = r + dr, cc = c + dc;
                        // A plain pixel counts as drawn when its low 24 bits are not white; the
                        // top byte is masked off. Neighbours outside the bitmap are skipped, and
                        // the loops stop at the first drawn one.
                        near = rr >= 0 && rr < H && cc >= 0 && cc < W && (At(plain, rr, cc) & 0xFFFFFF) != 0xFFFFFF;
                    }
                EXPECT_TRUE(near) << "pixel " << r << "," << c;
            }
        }
        return count;
    }
    TFont Font;
    TDrawContext Context;
    TDiagramContainer Document;
};

TEST_F(PageRenderTest, AxisParallelRectanglesChangeNoPixel) {
    // Pen widths of 1 and 3 pixels on pixel-aligned rectangles; with reach 0, any differing pixel
    // fails the check, because the same pixel in Plain must itself be drawn.
    for (const int32_t width : {Unit, 3 * Unit}) {
        auto& rect = Add<TRectangleObject>({10, 10, 60, 40}, width);
        rect.FillColor = 0x3070B0;
        Add<TRectangleObject>({40, 30, 120, 100}, width).FillColor = clNoColor;
        const auto smooth = Render(true), plain = Render(false);
        EXPECT_EQ(DifferencesNearDrawing(*smooth, *plain, 0), 0) << "pen " << width;
        // Clearing keeps the first width's rectangles out of the second pass.
        Page().Layer(0).Clear();
    }
}

TEST_F(PageRenderTest, DiagonalIsBlendedAlongItsPath) {
    Add<TStraightLineObject>({20, 10, 120, 110}, 0);  // thin at both resolutions
    const auto smooth = Render(true), plain = Render(false);
    EXPECT_GT(DifferencesNearDrawing(*smooth, *plain, 1), 100);
    // The double-resolution line crosses each pixel corner to corner: half covered.
    for (int k = 1; k < 99; ++k) EXPECT_EQ(At(*smooth, 10 + k, 20 + k), 0xFFBABABAu) << k;
    // Blending must leave the top byte of every pixel at 0xFF.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) ASSERT_EQ(At(*smooth, r, c) >> 24, 0xFFu);
}

TEST_F(PageRenderTest, EllipseInteriorStaysExact) {
    auto& ellipse = Add<TEllipseObject>({20, 10, 180, 110});
    ellipse.FillColor = 0x2060C0;
    const auto smooth = Render(true), plain = Render(false);
    EXPECT_GT(DifferencesNearDrawing(*smooth, *plain, 1), 0);
    // Pixels whose 5 x 5 neighbourhood is all fill in the plain picture are unchanged.
    const uint32_t fill = At(*plain, 60, 100);
    int interior = 0;
    for (int r = 2; r < H - 2; ++r) {
        for (int c = 2; c < W - 2; ++c) {
            bool inside = true;
            for (int dr = -2; dr <= 2 && inside; ++dr)
                for (int dc = -2; dc <= 2 && inside; ++dc) inside = At(*plain, r + dr, c + dc) == fill;
            if (!inside) continue;
            ++interior;
            ASSERT_EQ(At(*smooth, r, c), fill) << r << "," << c;
        }
    }
    // Guards against the loop passing without finding any interior pixels.
    EXPECT_GT(interior, 5000);
}

TEST_F(PageRenderTest, UpperObjectsStayOverSmoothedOnes) {
    for (const int32_t width : {0, 3 * Unit}) {
        SCOPED_TRACE(testing::Message() << "line width " << width);
        // The line is added first, so the rectangle lies above it and must cover the smoothed line
        // where they cross.
        Add<TStraightLineObject>({20, 10, 180, 110}, width).LineColor = 0x0000FF;
        auto& rect = Add<TRectangleObject>({60, 30, 140, 90});
        rect.FillColor = 0x00FFFF;
        const auto smooth = Render(true), plain = Render(false);
        // The rectangle, outline included, has the same pixels as without smoothing.
        for (int r = 30; r < 90; ++r)
            for (int c = 60; c < 140; ++c) ASSERT_EQ(At(*smooth, r, c), At(*plain, r, c)) << r << "," << c;
        // Outside it the line is still smoothed.
        int smoothed = 0;
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) smoothed += At(*smooth, r, c) != At(*plain, r, c);
        // Ensures smoothing still took place outside the rectangle.
        EXPECT_GT(smoothed, 100);
        Page().Layer(0).Clear();
    }
}

TEST_F(PageRenderTest, ShadowsComeFromTheDoublePass) {
    Document.ObjectShadows = true;
    // Each unit-pixel becomes 4 bitmap pixels, so the rectangle at 5 to 30 by 5 to 20 covers
    // columns 20 to 120 and rows 20 to 80.
    Context.ScaleX = Context.ScaleY = 4.0 / Unit;  // shadows 8 pixels wide
    Add<TRectangleObject>({5, 5, 30, 20}).FillColor = clWhite;
    const auto smooth = Render(true), plain = Render(false);
    // The base pass has no shadow, so every shadow pixel is blended from the double
    // pass; inside the shadow that gives the flat shadow colour again.
    int inside = 0;
    for (int r = 1; r < H - 1; ++r) {
        for (int c = 1; c < W - 1; ++c) {
            bool flat = true;
            for (int dr = -1; dr <= 1 && flat; ++dr)
                for (int dc = -1; dc <= 1 && flat; ++dc) flat = At(*plain, r + dr, c + dc) == 0xFF505050u;
            if (!flat) continue;
            ++inside;
            ASSERT_EQ(At(*smooth, r, c), 0xFF505050u) << r << "," << c;
        }
    }
    EXPECT_GT(inside, 300);
}

TEST_F(PageRenderTest, DrawsOverTheTargetsPicture) {
    Add<TStraightLineObject>({20, 10, 120, 110});
    // Both bitmaps start green. DrawOverTarget keeps the target's pixels as the background, so it
    // must match a render given green as the background colour.
    auto target = TFastBitmap::CreateFilled(W, 0x00FF00, 32, H);
    auto expected = TFastBitmap::CreateFilled(W, 0x00FF00, 32, H);
    RenderPage(Page(), *target, Context, DrawOverTarget, true);
    RenderPage(Page(), *expected, Context, 0x00FF00, true);
    for (int r = 0; r < H; ++r) ASSERT_EQ(std::memcmp(target->Row(r), expected->Row(r), W * 4), 0);
}

TEST_F(PageRenderTest, BandsGiveTheWholePicture) {
    Document.ObjectShadows = true;
    // The line from row 3 to row 117 and the other objects cross every band edge at every band
    // height tried.
    Add<TStraightLineObject>({20, 3, 120, 117});
    Add<TStraightLineObject>({190, 5, 5, 60}, 3 * Unit);
    auto& rect = Add<TRectangleObject>({30, 20, 90, 70});
    rect.CornerRadius = 8 * Unit;
    rect.FillColor = 0x40A0F0;
    Add<TEllipseObject>({100, 40, 180, 116}).FillColor = 0x204080;
    auto text = TTextObject::CreateText("Bands of text\\nacross the edge");
    text->P1 = {60 * Unit, 50 * Unit};
    text->P2 = {160 * Unit, 90 * Unit};
    Page().Layer(0).Add(std::move(text));
    for (const bool antialias : {true, false}) {
        auto whole = TFastBitmap::CreateFilled(W, clWhite, 32, H);
        RenderPage(Page(), *whole, Context, clWhite, antialias);
        // A band height of 1000 is larger than the 120-row page. The callback checks that bands
        // arrive in order and without gaps through next, and that each row equals the whole
        // render; next must end at H.
        for (const int32_t bandRows : {8, 24, 1000}) {
            SCOPED_TRACE(testing::Message() << "antialias " << antialias << ", bands of " << bandRows);
            int next = 0;
            RenderPageInBands(Page(), W, H, Context, clWhite, antialias, [&](const TRenderedRows& rows) {
                ASSERT_EQ(rows.PageRow, next);
                for (int i = 0; i < rows.Count; ++i)
                    ASSERT_EQ(std::memcmp(rows.Band.Row(rows.BandRow + i), whole->Row(rows.PageRow + i), W * 4), 0)
                        << "row " << rows.PageRow + i;
                next += rows.Count;
            }, bandRows);
            EXPECT_EQ(next, H);
        }
    }
}

// Objects are skipped where they cannot reach the bitmap: a page drawn without that test
// gives the same pixels, also for objects mostly outside it and text out of its box.
TEST_F(PageRenderTest, SkippingObjectsOutsideChangesNoPixel) {
    Document.ObjectShadows = true;
    Add<TStraightLineObject>({-50, -40, 60, 30}, 2 * Unit);
    Add<TEllipseObject>({150, 100, 260, 170}).FillColor = 0x204080;
    // Lies wholly outside the bitmap, and so does its shadow.
    Add<TRectangleObject>({-300, -300, -200, -200}).FillColor = 0x40A0F0;
    // Only their pens and shadows cross into the bitmap.
    Add<TRectangleObject>({10, -30, 50, 0}, 3 * Unit);
    Add<TRectangleObject>({W, 10, W + 40, 40}, 3 * Unit);
    Add<TRectangleObject>({80, H + 1, 120, H + 30}, 3 * Unit);
    auto text = TTextObject::CreateText("A line of text far wider than its small box");
    text->P1 = {-12 * Unit, 60 * Unit};
    text->P2 = {-2 * Unit, 64 * Unit};
    Page().Layer(0).Add(std::move(text));
    auto slow = TFastBitmap::CreateFilled(W, clWhite, 32, H);
    // DrawPageWithShadows draws every object without the skipping test; its result must match the
    // non-antialiased Render byte for byte.
    DrawPageWithShadows(Page(), slow->Canvas(), Context);
    const auto fast = Render(false);
    for (int r = 0; r < H; ++r) ASSERT_EQ(std::memcmp(fast->Row(r), slow->Row(r), W * 4), 0) << "row " << r;
}

TEST_F(PageRenderTest, TooLargeBitmapIsAClearError) {
    // A 2^30 by 2^30 bitmap and a band render of width 0 must both raise EInvalidBitmapSize.
    EXPECT_THROW(TFastBitmap(1 << 30, 1 << 30, 32), EInvalidBitmapSize);
    EXPECT_THROW(RenderPageInBands(Page(), 0, H, Context, clWhite, true, [](const TRenderedRows&) {}),
                 EInvalidBitmapSize);
}

// Darkness of a picture in linear light (the blend's own terms; green only), summed, and
// where its middle lies.
struct TInk {
    // Amount is the summed darkness; X and Y become the darkness-weighted mean column and row once
    // InkOf divides by Amount.
    double Amount = 0, X = 0, Y = 0;
};

TInk InkOf(const TFastBitmap& b) {
    TInk ink;
    for (int r = 0; r < b.Height(); ++r)
        for (int c = 0; c < b.Width(); ++c) {
            // Takes the green byte, undoes a 2.2 gamma and inverts it, so white gives 0 and black
            // gives 1; a grey of 128 gives 1 − 0.22 ≈ 0.78.
            const double v = 1 - std::pow((At(b, r, c) >> 8 & 0xFF) / 255.0, 2.2);
            ink.Amount += v;
            ink.X += v * c;
            ink.Y += v * r;
        }
    ink.X /= ink.Amount;
    ink.Y /= ink.Amount;
    return ink;
}

TEST_F(PageRenderTest, TurnedMetafilesAreSmoothedInPlace) {
    // A black bar with a one-pixel frame, turned: its edges get shades of grey, and it
    // keeps its weight and its place.
    TMetafileRecorder recorder(100, 40);
    // A 100 by 40 metafile: an outline frame with a clear brush, then a filled bar with a clear
    // pen.
    recorder.Pen = {TPenStyle::Solid, 1, clBlack};
    recorder.Brush = {TBrushStyle::Clear, clWhite};
    recorder.Rectangle({0, 0, 100, 40});
    recorder.Pen.Style = TPenStyle::Clear;
    recorder.Brush = {TBrushStyle::Solid, clBlack};
    recorder.Rectangle({20, 10, 80, 30});
    auto object = TMetafileObject::CreateMetafile(std::make_shared<const TMetafileBytes>(recorder.Finish()));
    object->P1 = {40 * Unit, 30 * Unit};
    object->P2 = {140 * Unit, 70 * Unit};
    TMetafileObject& picture = *object;
    Page().Layer(0).Add(std::move(object));
    // The object spans 40 to 140 by 30 to 70 pixels, so it turns about its own centre at (90, 50).
    picture.RotateAbout(false, false, {90 * Unit, 50 * Unit}, 0.4);
    const auto plain = Render(false);
    const auto smooth = Render(true);
    int shades = 0;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const uint32_t p = At(*smooth, r, c) & 0xFFFFFF;
            // Counts pixels that are neither pure black nor pure white.
            shades += p != 0 && p != 0xFFFFFF;
        }
    EXPECT_GT(shades, 200);
    const TInk a = InkOf(*plain), b = InkOf(*smooth);
    // Smoothing may move total darkness by at most 5% and its centre by at most 0.35 pixel.
    EXPECT_NEAR(b.Amount / a.Amount, 1, 0.05);
    EXPECT_NEAR(b.X, a.X, 0.35);
    EXPECT_NEAR(b.Y, a.Y, 0.35);
}

}  // namespace
}  // namespace quillary
