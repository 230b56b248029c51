/*
 * Tests that TQImageCanvas draws the expected pixels into a QImage. Each image is turned into text
 * with one character per pixel, and that text is compared with a drawn picture, with a second
 * drawing of the same thing, or with what Qt's own painter produces. The fixture's Start makes a
 * new white image and a canvas on it, with a one-pixel solid black pen and a clear brush. C()
 * reaches that canvas through its TCanvas interface, and Result() renders the image with the fill
 * colour shown as 'o'. Some tests draw each figure twice, once on a raster canvas and once on a
 * TVectorDevice canvas, and require equal pixels. Free helpers check mirror symmetry, stray ink
 * outside a box, and gaps between a fill and its outline.
 */
#include "render/QImageCanvas.h"

#include "PixelPicture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPicture>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace quillary {
namespace {

using test::Picture;
using test::WhiteImage;

// TColor keeps red in its low byte, as the mapping here shows: 0x0000FF comes out as the QImage
// colour 0xFF0000, which kFillChar turns into 'o'.
constexpr TColor kFill = 0x0000FF;  // red, shown as 'o'
const std::map<unsigned, char> kFillChar = {{0xFF0000u, 'o'}};

class QImageCanvasTest : public testing::Test {
protected:
    // The old canvas is destroyed before m_image is replaced, so it never outlives the image it
    // was built on; the new canvas then draws into the fresh image.
    void Start(int width, int height) {
        m_canvas.reset();
        m_image = WhiteImage(width, height);
        m_canvas = std::make_unique<TQImageCanvas>(m_image);
        // Unless a test changes these, every figure is a one-pixel black outline with nothing
        // filled, so any other colour in a picture comes from the test's own brush.
        m_canvas->Pen = {TPenStyle::Solid, 1, clBlack};
        m_canvas->Brush.Style = TBrushStyle::Clear;
    }
    TCanvas& C() { return *m_canvas; }
    // Reads m_image while the canvas is still alive, so every expected picture assumes the
    // canvas's drawing is already visible in the image.
    std::string Result() { return Picture(m_image, kFillChar); }

    QImage m_image;
    std::unique_ptr<TQImageCanvas> m_canvas;
};

// Pen widths 0 and 1 are both thin pens: each stops one pixel short of the target and leaves the
// pen position on it.
TEST_F(QImageCanvasTest, ThinLinesLeaveOutTheirLastPoint) {
    struct Case {
        int32_t width;
        TPoint from, to;
        const char* picture;
    };
    // Tracing the cases: (1,1) to (6,1) inks columns 1..5; the reverse inks 6..2. The diagonal
    // (1,0) to (3,2) inks (1,0) and (2,1) but not (3,2). A zero-length line inks nothing.
    const Case cases[] = {
        {1, {1, 1}, {6, 1}, "........\n.#####..\n........\n"},
        {0, {6, 1}, {1, 1}, "........\n..#####.\n........\n"},
        {1, {1, 0}, {1, 2}, ".#......\n.#......\n........\n"},
        {1, {1, 0}, {3, 2}, ".#......\n..#.....\n........\n"},
        {0, {4, 1}, {4, 1}, "........\n........\n........\n"},  // zero length: nothing
    };
    for (const Case& c : cases) {
        Start(8, 3);
        C().Pen.Width = c.width;
        C().MoveTo(c.from.X, c.from.Y);
        C().LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(Result(), c.picture) << "width " << c.width << " from " << c.from.X << ","
                                       << c.from.Y << " to " << c.to.X << "," << c.to.Y;
        // The pen position moves to the target even when nothing was drawn.
        EXPECT_EQ(C().PenPos(), c.to);
    }
}

// The end points lie about 4e9 apart, more than int32 can hold as a difference, so the line must
// be clipped without overflow and still put the same pixels on the device as a short line with the
// same slope.
TEST_F(QImageCanvasTest, FarAwayEndPointsDrawOnlyTheVisiblePart) {
    Start(6, 4);
    C().MoveTo(-2000000000, 1);
    C().LineTo(2000000000, 1);
    // Slope 1/2 through (2, 2): the visible part is exactly that of the same line nearby.
    C().MoveTo(-1999999998, -999999998);
    C().LineTo(2000000002, 1000000002);
    // The far second line rises 2e9 over 4e9, a slope of 1/2. From x = -1999999998 to x = 2 is
    // 2e9, so y climbs 1e9 from -999999998 and reaches 2 at x = 2. The near line (-2,0) to (8,5)
    // also passes (2,2).
    const std::string far = Result();
    Start(6, 4);
    C().MoveTo(-2, 1);
    C().LineTo(8, 1);
    C().MoveTo(-2, 0);
    C().LineTo(8, 5);
    EXPECT_EQ(far, Result());
    // With six pixels and a '\n' per row, row 1 starts at character 7. It must be all black, since
    // the horizontal line crosses the whole device.
    EXPECT_EQ(far.substr(7, 7), "######\n");
}

// Each figure here reaches far past the 4 x 4 device, so its outline lies outside and only the
// brush shows. This holds for pen widths 1 and 7.
TEST_F(QImageCanvasTest, FiguresFarBeyondTheDeviceStillCoverIt) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // kMax - kMin does not fit in int32, so the width and height of this rectangle overflow if
    // they are computed naively.
    const TRect huge{kMin, kMin, kMax, kMax};
    const TRect big{-2000000000, -2000000000, 2000000000, 2000000000};
    for (int figure = 0; figure < 5; ++figure) {
        for (const int32_t width : {1, 7}) {
            Start(4, 4);
            C().Pen.Width = width;
            C().Brush = {TBrushStyle::Solid, kFill};
            if (figure == 0) C().Rectangle(huge);
            if (figure == 1) C().Ellipse(big);
            if (figure == 2) C().RoundRect(big, 1000000, 1000000);
            if (figure == 3) C().FillRect(huge);
            if (figure == 4) {
                // At y = 0 the triangle spans x from -1e9 to 1e9, so it covers the whole device.
                const TPoint triangle[] = {{-2000000000, -2000000000}, {2000000000, -2000000000},
                                           {0, 2000000000}};
                C().Polygon(triangle);
            }
            EXPECT_EQ(Result(), "oooo\noooo\noooo\noooo\n") << figure << " " << width;
        }
    }
    // Text placed at the int32 limits and the one-pixel frame of huge all fall outside the device,
    // so nothing may appear even though the brush is solid black.
    Start(4, 4);
    C().Brush = {TBrushStyle::Solid, clBlack};
    C().TextOut(kMax, kMax, "abc");
    C().TextOut(kMin, 0, "abc");
    C().FrameRect(huge);
    EXPECT_EQ(Result(), "....\n....\n....\n....\n");
}

// Under a rotation by NaN or infinity, each call in the loop leaves the image untouched, and
// GetPixel answers clNoColor. After ResetWorldTransform the image reads back all white.
TEST_F(QImageCanvasTest, BrokenTransformsDrawNothing) {
    Start(4, 4);
    C().Brush = {TBrushStyle::Solid, clBlack};
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        // Judging by the later tests, the second and third arguments of Rotation are a translation
        // in x and y.
        C().SetWorldTransform(TTransform::Rotation(bad, 0, 0));
        C().Rectangle({0, 0, 4, 4});
        C().MoveTo(0, 0);
        C().LineTo(3, 3);
        C().SetPixel(1, 1, clBlack);
        C().TextOut(0, 0, "x");
        EXPECT_EQ(C().GetPixel(1, 1), clNoColor);
    }
    C().ResetWorldTransform();
    EXPECT_EQ(Result(), "....\n....\n....\n....\n");
}

// Each segment leaves out its own last point, but the next segment starts on that point, so
// corners are inked. Only the final (1,4) stays white, as row 4 of the picture shows.
TEST_F(QImageCanvasTest, PolylineDrawsCornersButNotTheLastPoint) {
    Start(7, 6);
    const TPoint points[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    C().Polyline(points);
    EXPECT_EQ(Result(),
              ".......\n"
              ".#####.\n"
              ".....#.\n"
              ".....#.\n"
              "..####.\n"
              ".......\n");
}

// A width-5 pen reaches 2.5 pixels from the line (4,4)-(8,4). That gives rows 2..6 and, with the
// round caps, columns 2..10, trimmed at the four corners.
TEST_F(QImageCanvasTest, WidePensAreCentredWithRoundEnds) {
    Start(13, 9);
    C().Pen.Width = 5;
    C().MoveTo(4, 4);
    C().LineTo(8, 4);
    const std::string picture = Result();
    // Five rows centred on y = 4, the ends reaching two pixels beyond both points.
    EXPECT_EQ(picture,
              ".............\n"
              ".............\n"
              "...#######...\n"
              "..#########..\n"
              "..#########..\n"
              "..#########..\n"
              "...#######...\n"
              ".............\n"
              ".............\n");
}

// (11,2) lies 2 right and 2 up from the corner (9,4), at a distance of about 2.83. That is more
// than the half-width of 2.5, so a round join leaves it white where a mitred join would ink it.
TEST_F(QImageCanvasTest, WidePensJoinRound) {
    Start(14, 14);
    C().Pen.Width = 5;
    const TPoint corner[] = {{2, 4}, {9, 4}, {9, 12}};
    C().Polyline(corner);
    EXPECT_EQ(C().GetPixel(9, 2), clBlack);   // above the corner, within the width
    EXPECT_EQ(C().GetPixel(11, 4), clBlack);  // right of it
    EXPECT_EQ(C().GetPixel(11, 2), clWhite);  // the outer corner is rounded off
    EXPECT_EQ(C().GetPixel(9, 12), clBlack);  // wide pens draw their last point
}

// Wide outlines of rectangles may be copied from a traced one: the same pixels as Qt's
// stroker gives in place (a vector device on the same kind of image strokes every time), for
// sizes, pens, positions, clips and partial cover of the device.
TEST_F(QImageCanvasTest, WideRectangleOutlinesMatchTheStrokerEverywhere) {
    // Each case gives a figure, a pen width and an optional clip.
    struct Case {
        TRect Figure;
        int32_t Pen;
        TRect Clip;  // empty: none
    };
    // The cases include rectangles partly off the device, one-pixel rectangles at its far corner,
    // reversed corners ({50, 40, 20, 10}), and clips that cut through the outline.
    const Case cases[] = {
        {{10, 10, 40, 30}, 3, {}},       {{11, 13, 41, 33}, 3, {}},        {{-20, -15, 25, 12}, 3, {}},
        {{97, 77, 98, 78}, 3, {}},       {{10, 10, 40, 30}, 2, {}},        {{7, 9, 57, 60}, 7, {}},
        {{8, 10, 58, 61}, 7, {}},        {{7, 9, 57, 60}, 8, {}},          {{30, 20, 31, 21}, 5, {}},
        {{60, 50, 130, 95}, 5, {}},      {{12, 8, 70, 66}, 11, {20, 15, 50, 40}},
        {{33, 21, 44, 52}, 3, {0, 0, 38, 80}}, {{5, 5, 95, 75}, 3, {40, 0, 41, 80}}, {{50, 40, 20, 10}, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Figure.Left << "," << c.Figure.Top << " pen " << c.Pen);
        // traced receives the raster canvas's output; stroked receives the output of a canvas on a
        // vector device over the same kind of image.
        QImage traced = WhiteImage(100, 80), stroked = WhiteImage(100, 80);
        {
            TQImageCanvas raster(traced);
            TQImageCanvas vector(TVectorDevice{stroked});
            // Both canvases get the same pen, brush, clip and figure in the same order, so any
            // pixel difference comes from how each one outlines the rectangle.
            for (TCanvas* canvas : {static_cast<TCanvas*>(&raster), static_cast<TCanvas*>(&vector)}) {
                canvas->Pen = {TPenStyle::Solid, c.Pen, 0x336699};
                canvas->Brush = {TBrushStyle::Solid, 0x99CCFF};
                // A clip whose Right is not beyond its Left counts as none and is not set.
                if (c.Clip.Right > c.Clip.Left) canvas->SetClipRect(c.Clip);
                canvas->Rectangle(c.Figure);
            }
        }
        // The comparison runs after the block closes, so both canvases are gone first. The pen and
        // brush TColors appear in the image with red and blue swapped, hence the keys 0x996633 'p'
        // and 0x99CCFF as 0xFFCC99 'b'.
        EXPECT_EQ(Picture(traced, {{0x996633u, 'p'}, {0xFFCC99u, 'b'}}), Picture(stroked, {{0x996633u, 'p'}, {0xFFCC99u, 'b'}}));
    }
    // The hit canvas's pens at every small size and many places.
    for (const int32_t pen : {3, 5})
        for (const int32_t w : {1, 2, 3, 4, 7, 12})
            for (const int32_t h : {1, 2, 5, 9})
                for (int32_t at = -4; at <= 6; ++at) {
                    // 2 * at / 3 truncates toward zero: at = -4 gives -2 and at = 5 gives 3. The
                    // rectangles therefore slide across the top-left edge diagonally, some of them
                    // only partly on the device.
                    QImage traced = WhiteImage(24, 20), stroked = WhiteImage(24, 20);
                    {
                        TQImageCanvas raster(traced);
                        TQImageCanvas vector(TVectorDevice{stroked});
                        for (TCanvas* canvas : {static_cast<TCanvas*>(&raster), static_cast<TCanvas*>(&vector)}) {
                            canvas->Pen = {TPenStyle::Solid, pen, clBlack};
                            canvas->Brush.Style = TBrushStyle::Clear;
                            canvas->Rectangle({at, 2 * at / 3, at + w, 2 * at / 3 + h});
                        }
                    }
                    // ASSERT_EQ ends the test at the first mismatch instead of reporting hundreds
                    // of them from the loops.
                    ASSERT_EQ(Picture(traced), Picture(stroked)) << pen << " " << w << "x" << h << " at " << at;
                }
}

// {1, 1, 6, 5} inks columns 1..5 and rows 1..4. The outline sits on that border, and the brush
// fills only the pixels inside it.
TEST_F(QImageCanvasTest, RectangleLeavesOutRightAndBottomEdges) {
    Start(7, 6);
    C().Brush = {TBrushStyle::Solid, kFill};
    C().Rectangle({1, 1, 6, 5});
    EXPECT_EQ(Result(),
              ".......\n"
              ".#####.\n"
              ".#ooo#.\n"
              ".#ooo#.\n"
              ".#####.\n"
              ".......\n");

    // Corners given the other way round draw the same rectangle.
    Start(7, 6);
    C().Brush = {TBrushStyle::Solid, kFill};
    // Reversed corners are put in order before drawing, so this gives the same picture as the
    // rectangle above.
    C().Rectangle({6, 5, 1, 1});
    EXPECT_EQ(Result(),
              ".......\n"
              ".#####.\n"
              ".#ooo#.\n"
              ".#ooo#.\n"
              ".#####.\n"
              ".......\n");
}

TEST_F(QImageCanvasTest, ClearPenFillsOnePixelLessAtRightAndBottom) {
    // Each figure with a pen covers columns 1..9 and rows 1..6; without it 1..8 and 1..5.
    const TRect r{1, 1, 10, 7};
    // Rectangle, rounded rectangle and ellipse all follow the same rule, so one bounding-box check
    // covers the three.
    enum Figure { Rect, Round, Oval };
    for (const Figure figure : {Rect, Round, Oval}) {
        for (const bool withPen : {true, false}) {
            Start(12, 9);
            C().Pen.Style = withPen ? TPenStyle::Solid : TPenStyle::Clear;
            C().Brush = {TBrushStyle::Solid, clBlack};
            if (figure == Rect) C().Rectangle(r);
            if (figure == Round) C().RoundRect(r, 4, 4);
            if (figure == Oval) C().Ellipse(r);
            // These starting values lie beyond any column or row of the 12 x 9 image, so the first
            // black pixel replaces them. If nothing is drawn, all four checks fail.
            int left = 99, top = 99, right = -1, bottom = -1;
            for (int y = 0; y < m_image.height(); ++y) {
                for (int x = 0; x < m_image.width(); ++x) {
                    if ((m_image.pixel(x, y) & 0xFFFFFF) == 0) {
                        left = std::min(left, x);
                        top = std::min(top, y);
                        right = std::max(right, x);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            // Without a pen the filled area stops one pixel earlier: right 8 instead of 9, bottom
            // 5 instead of 6.
            const int shrink = withPen ? 0 : 1;
            EXPECT_EQ(left, 1) << figure << withPen;
            EXPECT_EQ(top, 1) << figure << withPen;
            EXPECT_EQ(right, 9 - shrink) << figure << withPen;
            EXPECT_EQ(bottom, 6 - shrink) << figure << withPen;
        }
    }
}

// {1, 1, 11, 9} covers columns 1..10 and rows 1..8. The expected ring mirrors about column 5.5 and
// row 4.5.
TEST_F(QImageCanvasTest, EllipseIsSymmetricInItsRectangle) {
    Start(12, 10);
    C().Ellipse({1, 1, 11, 9});
    const std::string picture = Result();
    EXPECT_EQ(picture,
              "............\n"
              "...######...\n"
              "..#......#..\n"
              ".#........#.\n"
              ".#........#.\n"
              ".#........#.\n"
              ".#........#.\n"
              "..#......#..\n"
              "...######...\n"
              "............\n");
}

// True when the inked pixels of the image's rectangle f mirror onto themselves across
// both of its axes.
bool MirrorsInto(const QImage& image, const TRect& f) {
    // Each pixel is compared with its mirror image: x' = Left + Right - 1 - x and y' = Top +
    // Bottom - 1 - y. For f {5, 5, 26, 18}, column 5 pairs with 25 and row 5 with 17. The caller
    // keeps f inside the image.
    for (int y = f.Top; y < f.Bottom; ++y) {
        for (int x = f.Left; x < f.Right; ++x) {
            const QRgb here = image.pixel(x, y);
            if (here != image.pixel(f.Left + f.Right - 1 - x, y) ||
                here != image.pixel(x, f.Top + f.Bottom - 1 - y)) {
                return false;
            }
        }
    }
    return true;
}

// Counts every pixel outside f that is not white, including fill pixels, so a fill that leaks
// counts as well as a stray outline pixel.
int InkOutside(const QImage& image, const TRect& f) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= f.Left && x < f.Right && y >= f.Top && y < f.Bottom;
            if (!inside && (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++count;
        }
    }
    return count;
}

// Rounded rectangles and ellipses must stay symmetric and inside the expected box for pens 1..5,
// filled or not. The corner sizes include zero, sizes larger than the rectangle (60 against a
// width of 35), and thin figures.
TEST_F(QImageCanvasTest, RoundedFiguresAreSymmetricForEveryPen) {
    struct Case {
        TRect r;
        int cw, ch;
    };
    const Case cases[] = {
        {{10, 10, 110, 70}, 40, 40}, {{5, 5, 26, 18}, 7, 5},  {{5, 5, 25, 19}, 8, 6},
        {{5, 5, 40, 12}, 60, 3},     {{5, 5, 8, 30}, 2, 2},   {{5, 5, 50, 50}, 45, 45},
        {{5, 5, 30, 30}, 0, 0},
    };
    for (const Case& c : cases) {
        for (const int pen : {1, 2, 3, 4, 5}) {
            for (const bool filled : {false, true}) {
                for (const bool ellipse : {false, true}) {
                    SCOPED_TRACE(testing::Message() << c.r.Right << "x" << c.r.Bottom << " corner "
                                                    << c.cw << " pen " << pen << " filled " << filled
                                                    << " ellipse " << ellipse);
                    Start(130, 90);
                    C().Pen.Width = pen;
                    C().Brush = filled ? TBrush{TBrushStyle::Solid, kFill} : TBrush{TBrushStyle::Clear};
                    if (ellipse) C().Ellipse(c.r);
                    else C().RoundRect(c.r, c.cw, c.ch);
                    // Odd pens spread evenly about the outermost pixels; even ones half a
                    // pixel further in.
                    const int out = (pen - 1) / 2;
                    // out is 0 for pens 1 and 2, 1 for pens 3 and 4, and 2 for pen 5. With pen 5,
                    // {10, 10, 110, 70} may ink only columns 8..111 and rows 8..71.
                    const TRect f{c.r.Left - out, c.r.Top - out, c.r.Right + out, c.r.Bottom + out};
                    EXPECT_TRUE(MirrorsInto(m_image, f)) << Result();
                    EXPECT_EQ(InkOutside(m_image, f), 0) << Result();
                }
            }
        }
    }
}

// A transform reaches the code path that draws the right and bottom edges. Shifted by one, {0, 1,
// 5, 4} inks columns 1..6 and rows 1..4, a box one pixel wider and taller than its untransformed
// form.
TEST_F(QImageCanvasTest, WorldTransformIncludesRightAndBottomEdges) {
    Start(8, 6);
    C().SetWorldTransform(TTransform::Rotation(0, 1, 0));  // shift one pixel right
    C().Rectangle({0, 1, 5, 4});
    C().ResetWorldTransform();
    EXPECT_EQ(Result(),
              "........\n"
              ".######.\n"
              ".#....#.\n"
              ".#....#.\n"
              ".######.\n"
              "........\n");
}

// (1,1)-(5,1) maps to (-1,1)-(-1,5), and the shift of 7 moves it to (6,1)-(6,5). Column 6 is inked
// on rows 1..4; the last point is left out, as usual for thin lines.
TEST_F(QImageCanvasTest, QuarterTurnMapsLinesAboutTheOrigin) {
    Start(8, 8);
    // Turning by 90 degrees clockwise on screen maps (x, y) to (-y, x); shift back into view.
    C().SetWorldTransform(TTransform::Rotation(std::numbers::pi / 2, 7, 0));
    C().MoveTo(1, 1);
    C().LineTo(5, 1);
    C().ResetWorldTransform();
    EXPECT_EQ(Result(),
              "........\n"
              "......#.\n"
              "......#.\n"
              "......#.\n"
              "......#.\n"
              "........\n"
              "........\n"
              "........\n");
}

// The pen is clear, so only the fill shows: columns and rows 1..7 of the outer square, minus
// columns and rows 3..5. Both squares run the same way, so a nonzero winding rule would fill the
// hole; only odd-even leaves it white.
TEST_F(QImageCanvasTest, PolygonFillsOddEven) {
    Start(9, 9);
    C().Pen.Style = TPenStyle::Clear;
    C().Brush = {TBrushStyle::Solid, kFill};
    // An outer square and an inner one traced in the same direction: the inner one is a hole.
    const TPoint points[] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}, {1, 1},
                             {3, 3}, {6, 3}, {6, 6}, {3, 6}, {3, 3}};
    // The two rings are joined at (1,1) and (3,3) into one vertex list. The connecting edge is
    // crossed in both directions, so it adds no fill of its own.
    C().Polygon(points);
    EXPECT_EQ(Result(),
              ".........\n"
              ".ooooooo.\n"
              ".ooooooo.\n"
              ".oo...oo.\n"
              ".oo...oo.\n"
              ".oo...oo.\n"
              ".ooooooo.\n"
              ".ooooooo.\n"
              ".........\n");
}

// Polygon closes the path from (1,4) back to (1,1) and draws that closing edge, unlike Polyline.
// The result equals Rectangle({1, 1, 6, 5}).
TEST_F(QImageCanvasTest, PolygonOutlineClosesThroughEveryVertex) {
    Start(7, 6);
    C().Brush = {TBrushStyle::Solid, kFill};
    const TPoint points[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
    C().Polygon(points);
    EXPECT_EQ(Result(),
              ".......\n"
              ".#####.\n"
              ".#ooo#.\n"
              ".#ooo#.\n"
              ".#####.\n"
              ".......\n");
}

// How a filled figure with a black one-pixel outline misses it: white pixels the outline
// encloses (the fill stops short) and fill pixels outside it (the fill pokes out).
struct TFillGaps {
    // Counts white pixels that no 4-connected path from the border reaches without crossing black:
    // places the fill should have covered.
    int Enclosed = 0;
    // Counts non-white pixels that are reachable from the border: fill that spilled past the
    // outline.
    int Outside = 0;
};

TFillGaps GapsBetweenFillAndOutline(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> todo;
    // Reads the scan line directly as QRgb, so the image must use a 32-bit format; WhiteImage
    // makes Format_RGB32.
    const auto rgb = [&](int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] & 0xFFFFFF; };
    const auto outline = [&](int x, int y) { return rgb(x, y) == 0; };
    // Corner pixels are pushed twice. seen keeps them from being counted twice.
    for (int x = 0; x < w; ++x) todo.insert(todo.end(), {{x, 0}, {x, h - 1}});
    for (int y = 0; y < h; ++y) todo.insert(todo.end(), {{0, y}, {w - 1, y}});
    TFillGaps gaps;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        // The bounds check here lets the loop below push neighbours of edge pixels without
        // checking them first.
        if (x < 0 || y < 0 || x >= w || y >= h || seen[size_t(y) * w + x] || outline(x, y)) continue;
        seen[size_t(y) * w + x] = 1;
        if (rgb(x, y) != 0xFFFFFF) ++gaps.Outside;
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    // Whatever the flood never reached is enclosed by the outline and should be fill, so a white
    // pixel there is a gap.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!seen[size_t(y) * w + x] && rgb(x, y) == 0xFFFFFF) ++gaps.Enclosed;
    return gaps;
}

// Arrowheads and slivers pointing every way.
std::vector<std::array<TPoint, 3>> Triangles(int count) {
    // A fixed seed makes the same triangles on every run. Coordinates fall in 2..37, keeping each
    // triangle clear of the 40 x 40 border where the flood starts. Repeated or collinear points
    // may occur.
    std::vector<std::array<TPoint, 3>> triangles;
    uint32_t seed = 7;
    const auto next = [&](int range) {
        // seed wraps modulo 2^32 as a uint32_t. The top 16 bits give 0..65535, which is never
        // negative before the %.
        seed = seed * 1103515245 + 12345;
        return int(seed >> 16) % range;
    };
    for (int i = 0; i < count; ++i)
        triangles.push_back({TPoint{2 + next(36), 2 + next(36)}, TPoint{2 + next(36), 2 + next(36)},
                             TPoint{2 + next(36), 2 + next(36)}});
    return triangles;
}

// With a one-pixel black outline and a red fill, none of 300 triangles may leave white inside the
// outline or red outside it.
TEST_F(QImageCanvasTest, FilledPolygonsReachTheirThinOutline) {
    for (const auto& t : Triangles(300)) {
        Start(40, 40);
        C().Brush = {TBrushStyle::Solid, kFill};
        C().Polygon(t);
        const TFillGaps gaps = GapsBetweenFillAndOutline(m_image);
        ASSERT_EQ(gaps.Enclosed + gaps.Outside, 0) << t[0].X << "," << t[0].Y << " " << t[1].X << "," << t[1].Y
                                                   << " " << t[2].X << "," << t[2].Y << "\n" << Result();
    }
}

TEST_F(QImageCanvasTest, VectorFillsMeetTheirThinOutline) {
    // Recorded as vectors and played eight times larger: the fill's edges run through the
    // outline, not half a pixel beside it.
    constexpr int Zoom = 8;
    for (const auto& t : Triangles(30)) {
        QPicture picture;
        // The recorded area is fixed at the 40 x 40 that the triangles are drawn for.
        picture.setBoundingRect(QRect(0, 0, 40, 40));
        {
            // The canvas is destroyed at the end of the block, so recording is over before the
            // picture is played.
            TQImageCanvas vector(TVectorDevice{picture});
            vector.Pen = {TPenStyle::Solid, 1, clBlack};
            vector.Brush = {TBrushStyle::Solid, kFill};
            vector.Polygon(t);
        }
        QImage played = WhiteImage(40 * Zoom, 40 * Zoom);
        {
            QPainter painter(&played);
            painter.scale(Zoom, Zoom);
            painter.drawPicture(0, 0, picture);
        }
        const TFillGaps gaps = GapsBetweenFillAndOutline(played);
        // A pixel where a corner's hairline and fill disagree by rounding, not a sliver.
        ASSERT_LE(gaps.Enclosed + gaps.Outside, 2) << t[0].X << "," << t[0].Y << " " << t[1].X << "," << t[1].Y
                                                   << " " << t[2].X << "," << t[2].Y;
    }
}

// FrameRect paints a one-pixel border with the brush. Here the brush is a pattern, so the inked
// pixels follow the pattern at device positions, not at the rectangle's corner.
TEST_F(QImageCanvasTest, FrameRectIsOnePixelOfBrushAndPatternsAlignToTheDevice) {
    Start(7, 6);
    C().Brush = HandlePatternBrush();
    C().FrameRect({1, 1, 6, 5});
    EXPECT_EQ(Result(),
              ".......\n"
              ".#.#.#.\n"
              ".......\n"
              ".#...#.\n"
              "..#.#..\n"
              ".......\n");

    Start(4, 3);
    C().Brush = {TBrushStyle::Solid, kFill};
    C().FillRect({1, 1, 3, 2});
    C().Brush.Style = TBrushStyle::Clear;
    // A clear brush makes FillRect and FrameRect draw nothing, so only the earlier solid fill of
    // columns 1..2 on row 1 remains.
    C().FillRect({0, 0, 4, 3});
    C().FrameRect({0, 0, 4, 3});
    EXPECT_EQ(Result(), "....\n.oo.\n....\n");
}

// Fills and frames are written straight into 32-bit images; they must equal what
// QPainter::fillRect gives with the same brush and clip.
TEST(QImageCanvasFillTest, FillsAndFramesEqualThePaintersOwn) {
    struct Case {
        TRect rect;
        bool frame;
        bool pattern;
        bool clipped;
        QImage::Format format;
    };
    // The clip cuts across the cases' rectangles, so clipping is checked against Qt's.
    const TRect clip{2, 3, 13, 9};
    const Case cases[] = {
        {{1, 1, 10, 8}, false, true, false, QImage::Format_RGB32},
        {{2, 1, 11, 9}, true, true, false, QImage::Format_ARGB32_Premultiplied},
        {{-3, -2, 5, 4}, true, true, false, QImage::Format_RGB32},    // partly outside
        {{10, 7, 25, 20}, false, false, false, QImage::Format_ARGB32},  // partly outside
        {{0, 0, 16, 12}, false, true, true, QImage::Format_RGB32},
        {{1, 2, 14, 11}, true, false, true, QImage::Format_RGB32},
        {{5, 5, 6, 9}, true, true, false, QImage::Format_RGB32},       // one pixel wide
        {{5, 5, 9, 6}, true, false, false, QImage::Format_RGB32},      // one pixel high
        {{5, 5, 7, 7}, true, true, false, QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.Left) + "," + std::to_string(c.rect.Top) + (c.frame ? " frame" : " fill"));
        TBrush brush = c.pattern ? TBrush{TBrushStyle::Pattern, clWhite, {clRed, clBlue, clLime, clBlack}}
                                 : TBrush{TBrushStyle::Solid, 0x123456};
        // expected starts as an exact copy, in the same format, so any difference is the
        // drawing's.
        QImage drawn = WhiteImage(16, 12).convertToFormat(c.format);
        QImage expected = drawn.copy();
        {
            TQImageCanvas canvas(drawn);
            canvas.Brush = brush;
            if (c.clipped) canvas.SetClipRect(clip);
            c.frame ? canvas.FrameRect(c.rect) : canvas.FillRect(c.rect);
        }
        {
            QPainter painter(&expected);
            // Brush origin (0,0) is where the canvas aligns its patterns, the device origin.
            painter.setBrushOrigin(0, 0);
            if (c.clipped) painter.setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()));
            // QRect keeps its right() and bottom() inclusive, as Left + Width - 1 and Top + Height
            // - 1, so they name the last pixel column and row of the frame.
            const QRect r(c.rect.Left, c.rect.Top, c.rect.Width(), c.rect.Height());
            const QBrush qbrush = ToQBrush(brush);
            if (!c.frame) {
                painter.fillRect(r, qbrush);
            } else {
                // The reference frame paints its top row, then the bottom row only if the height
                // exceeds 1, and the sides only between those rows, so no pixel is painted twice.
                // For {5, 5, 6, 9}, width 1 and height 4, this gives rows 5 and 8 plus a left side
                // on rows 6..7, and no right side.
                painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), qbrush);
                if (r.height() > 1) painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), qbrush);
                if (r.height() > 2) {
                    painter.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), qbrush);
                    if (r.width() > 1) painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), qbrush);
                }
            }
        }
        // QImage equality compares format and every pixel.
        EXPECT_EQ(drawn, expected);
    }
}

// Each colour, down to a difference of one in a single channel, must read back unchanged. i % 4
// and i / 4 place the six colours along rows 0 and 1.
TEST_F(QImageCanvasTest, PixelsAreExact) {
    Start(4, 4);
    const TColor colors[] = {0x000001, 0x010203, 0x7F8081, 0xFEFDFC, 0x123456, clRed};
    for (int i = 0; i < 6; ++i) C().SetPixel(i % 4, i / 4, colors[i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(C().GetPixel(i % 4, i / 4), colors[i]) << i;
    // Reading outside the image gives clNoColor, and writing outside it is dropped.
    EXPECT_EQ(C().GetPixel(-1, 0), clNoColor);
    EXPECT_EQ(C().GetPixel(0, 4), clNoColor);
    C().SetPixel(4, 0, clBlack);  // outside: ignored
    C().SetPixel(-1, -1, clBlack);
    EXPECT_EQ(C().GetPixel(3, 3), clWhite);
}

// Inside the clip {1, 1, 3, 3} only columns 1..2 of rows 1..2 turn black. Restore brings back both
// the brush colour and a clip equal to the whole device, so the later fill inks columns 4..5 of
// row 2 in red.
TEST_F(QImageCanvasTest, ClipKeepsDrawingInsideAndRestoreBringsStateBack) {
    Start(6, 4);
    C().Brush = {TBrushStyle::Solid, kFill};
    C().Save();
    C().SetClipRect({1, 1, 3, 3});
    C().Brush.Color = clBlack;
    C().FillRect({0, 0, 6, 4});
    C().SetPixel(4, 1, clBlack);  // outside the clip
    EXPECT_EQ(C().ClipRect(), (TRect{1, 1, 3, 3}));
    C().Restore();
    EXPECT_EQ(C().Brush.Color, kFill);
    EXPECT_EQ(C().ClipRect(), C().Bounds());
    C().FillRect({4, 2, 6, 3});
    EXPECT_EQ(Result(),
              "......\n"
              ".##...\n"
              ".##.oo\n"
              "......\n");

    Start(3, 2);
    // Reversed corners make an empty clip here, not a reordered one. Intersecting with a larger
    // rectangle cannot widen it, so SetPixel is dropped too.
    C().SetClipRect({2, 2, 1, 1});  // empty: everything clipped
    C().Brush = {TBrushStyle::Solid, clBlack};
    C().FillRect({0, 0, 3, 2});
    C().IntersectClipRect({0, 0, 3, 2});
    C().SetPixel(0, 0, clBlack);
    EXPECT_EQ(Result(), "...\n...\n");
}

// The y axis points down the screen, so counter-clockwise from the right-hand ray to the upward
// one sweeps the top-right quarter. {1, 1, 12, 12} covers pixels 1..11, giving centre (6,6) and
// radius 5.
TEST_F(QImageCanvasTest, ArcRunsCounterClockwiseFromStartRayToEndRay) {
    Start(13, 13);
    // Circle through pixel centres 1..11 about (6, 6); from the ray to the right to the
    // ray upwards is the top-right quarter.
    C().Arc({1, 1, 12, 12}, {12, 6}, {6, 0});
    int inked = 0;
    for (int y = 0; y < 13; ++y) {
        for (int x = 0; x < 13; ++x) {
            if ((m_image.pixel(x, y) & 0xFFFFFF) != 0) continue;
            ++inked;
            EXPECT_GE(x, 6) << x << "," << y;
            EXPECT_LE(y, 6) << x << "," << y;
        }
    }
    // At least seven inked pixels means the quarter circle was drawn, not just its ends.
    EXPECT_GE(inked, 7);
    EXPECT_EQ(C().GetPixel(11, 6), clBlack);  // the start point is drawn
    EXPECT_EQ(C().GetPixel(6, 1), clWhite);   // the last point is not
    EXPECT_EQ(C().GetPixel(7, 1), clBlack);

    // Equal rays: the whole ellipse, symmetric about both axes.
    Start(12, 10);
    // When the start and end rays are equal, the whole ellipse is drawn. The 11 - x and 9 - y
    // pairings mirror columns 1..10 and rows 1..8 onto each other.
    C().Arc({1, 1, 11, 9}, {11, 5}, {11, 5});
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(C().GetPixel(x, y), C().GetPixel(11 - x, y)) << x << "," << y;
            EXPECT_EQ(C().GetPixel(x, y), C().GetPixel(x, 9 - y)) << x << "," << y;
        }
    }
    EXPECT_EQ(C().GetPixel(1, 4), clBlack);
    EXPECT_EQ(C().GetPixel(5, 1), clBlack);
}

TEST_F(QImageCanvasTest, PolyBezierStartsAtTheFirstPointAndStaysInItsHull) {
    Start(14, 8);
    const TPoint points[] = {{1, 6}, {3, 0}, {9, 0}, {12, 6}};
    // The four points make one cubic segment. Like LineTo, it inks its first point and leaves out
    // its last, (12,6).
    C().PolyBezier(points);
    EXPECT_EQ(C().GetPixel(1, 6), clBlack);
    EXPECT_EQ(C().GetPixel(12, 6), clWhite);
    // Every column in between must hold ink, so the curve is drawn as connected pixels, not
    // scattered samples.
    for (int x = 2; x < 12; ++x) {
        bool inked = false;
        for (int y = 0; y < 8; ++y) inked |= C().GetPixel(x, y) == clBlack;
        EXPECT_TRUE(inked) << "gap at column " << x;
    }

    // Collinear control points give the straight line's pixels.
    Start(14, 3);
    // With collinear controls the curve is the segment itself and must give exactly the pixels of
    // LineTo.
    const TPoint straight[] = {{1, 1}, {4, 1}, {8, 1}, {12, 1}};
    C().PolyBezier(straight);
    const std::string curve = Result();
    Start(14, 3);
    C().MoveTo(1, 1);
    C().LineTo(12, 1);
    EXPECT_EQ(curve, Result());
}

TEST_F(QImageCanvasTest, SystemColoursFollowTheApplicationPalette) {
    Start(2, 1);
    // clWindow takes the Active Base colour of the application palette, and clHighlight its
    // Highlight colour.
    const QPalette palette = QGuiApplication::palette();
    C().SetPixel(0, 0, clWindow);
    C().SetPixel(1, 0, clHighlight);
    const QColor window = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(C().GetPixel(0, 0), RGBColor(window.red(), window.green(), window.blue()));
    EXPECT_EQ(C().GetPixel(1, 0), RGBColor(highlight.red(), highlight.green(), highlight.blue()));
}

// 24-bit pixels of a 2 x 2 image: red, green / blue, white.
const uint8_t kQuad[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
// As the cases use it, TImageView holds width, height, bits per pixel, bytes per row, pixels and
// palette. Here two rows of eight bytes, six of them pixel data, make the sixteen bytes of kQuad.
const TImageView kQuadView{2, 2, 24, 8, kQuad, nullptr};

TEST_F(QImageCanvasTest, StretchImageRepeatsPixelsOrAveragesThem) {
    Start(5, 5);
    // Without averaging, each source pixel becomes a 2 x 2 block in {1, 1, 5, 5}. The white source
    // pixel shows as '.'.
    C().StretchImage(kQuadView, {1, 1, 5, 5}, false);
    EXPECT_EQ(Picture(m_image, {{0xFF0000u, 'r'}, {0x00FF00u, 'g'}, {0x0000FFu, 'b'}}),
              ".....\n"
              ".rrgg\n"
              ".rrgg\n"
              ".bb..\n"
              ".bb..\n");

    Start(1, 1);
    // true averages the four source pixels into the single target pixel.
    C().StretchImage(kQuadView, {0, 0, 1, 1}, true);
    const TColor mean = C().GetPixel(0, 0);
    // (255 + 0 + 0 + 255) / 4 per channel, give or take rounding.
    EXPECT_NEAR(ColorRed(mean), 128, 2);
    EXPECT_NEAR(ColorGreen(mean), 128, 2);
    EXPECT_NEAR(ColorBlue(mean), 128, 2);

    Start(1, 1);
    C().StretchImage(kQuadView, {0, 0, 1, 1}, false);
    // Without averaging, the one target pixel takes one source pixel unchanged, whichever is
    // sampled.
    const std::set<TColor> corners{clRed, clLime, clBlue, clWhite};
    EXPECT_TRUE(corners.count(C().GetPixel(0, 0))) << std::hex << C().GetPixel(0, 0);
}

TEST_F(QImageCanvasTest, StretchImageUsesThePaletteOfEightBitImages) {
    uint8_t palette[768] = {};
    palette[3 * 7 + 0] = 0x30;  // entry 7: blue 0x30, green 0x20, red 0x10
    palette[3 * 7 + 1] = 0x20;
    palette[3 * 7 + 2] = 0x10;
    const uint8_t pixels[4] = {7, 0, 0, 0};
    Start(2, 1);
    // Each 8-bit pixel indexes three palette bytes ordered blue, green, red.
    C().StretchImage({1, 1, 8, 4, pixels, palette}, {0, 0, 1, 1}, false);
    // With no palette, index 7 becomes the grey 0x070707.
    C().StretchImage({1, 1, 8, 4, pixels, nullptr}, {1, 0, 2, 1}, false);
    EXPECT_EQ(C().GetPixel(0, 0), 0x302010);
    EXPECT_EQ(C().GetPixel(1, 0), 0x070707);  // no palette: grey levels

    // Rows shorter than their pixels, or another pixel size: nothing is read or drawn.
    C().StretchImage({2, 1, 24, 4, kQuad, nullptr}, {0, 0, 2, 1}, false);
    // The first view needs six bytes for two 24-bit pixels but has rows of four; the second uses
    // 16 bits per pixel. Neither may change (0,0).
    C().StretchImage({1, 1, 16, 4, kQuad, nullptr}, {0, 0, 2, 1}, false);
    EXPECT_EQ(C().GetPixel(0, 0), 0x302010);
}

TEST_F(QImageCanvasTest, AlphaBlendIsSourceOverWithPremultipliedColours) {
    // Pixels: opaque red, transparent, half-covered blue (premultiplied 128), opaque white.
    const uint8_t pixels[] = {0, 0, 255, 255, 0, 0, 0, 0, 128, 0, 0, 128, 255, 255, 255, 255};
    // 32-bit pixels are laid out as blue, green, red, alpha bytes, with colours already multiplied
    // by alpha.
    const TImageView view{4, 1, 32, 16, pixels, nullptr};
    Start(4, 1);
    C().Brush = {TBrushStyle::Solid, clBlack};
    C().FillRect({0, 0, 4, 1});
    // Over black, premultiplied source-over gives src + dst * (1 - a), which is the source colour
    // itself. So the transparent pixel stays black and the half-covered one keeps blue 128.
    C().AlphaBlend(view, {0, 0, 4, 1}, 255, true);
    EXPECT_EQ(C().GetPixel(0, 0), clRed);
    EXPECT_EQ(C().GetPixel(1, 0), clBlack);
    EXPECT_NEAR(ColorBlue(C().GetPixel(2, 0)), 128, 1);
    EXPECT_EQ(C().GetPixel(3, 0), clWhite);

    // Constant alpha alone: every pixel at that strength, the fourth byte ignored.
    C().FillRect({0, 0, 4, 1});
    // Ignoring the fourth byte, constant alpha 128 over black scales each colour by 128/255: red
    // 255 becomes about 128. The transparent pixel's colour bytes are zero, so it stays black.
    C().AlphaBlend(view, {0, 0, 4, 1}, 128, false);
    EXPECT_NEAR(ColorRed(C().GetPixel(0, 0)), 128, 1);
    EXPECT_EQ(C().GetPixel(1, 0), clBlack);
    EXPECT_NEAR(ColorGreen(C().GetPixel(3, 0)), 128, 1);

    C().FillRect({0, 0, 4, 1});
    // Constant alpha 0 leaves the destination as it was.
    C().AlphaBlend(view, {0, 0, 4, 1}, 0, false);
    EXPECT_EQ(C().GetPixel(0, 0), clBlack);
}

// A default-constructed QImage has no pixels. Every call must return without drawing, and Bounds
// is the empty rectangle.
TEST_F(QImageCanvasTest, AnEmptyImageTakesEveryCallWithoutDrawing) {
    QImage empty;
    TQImageCanvas canvas(empty);
    canvas.Rectangle({0, 0, 5, 5});
    canvas.TextOut(0, 0, "abc");
    canvas.SetPixel(0, 0, clBlack);
    EXPECT_EQ(canvas.GetPixel(0, 0), clNoColor);
    EXPECT_EQ(canvas.Bounds(), (TRect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace quillary
