/*
 * Tests the rectangle, ellipse, polygon and flowchart shapes. It checks their kinds and property
 * masks, default styles, and record round trips, including old and damaged records. It checks
 * drawing in the base and final passes through the recording canvas, hit testing and shadows. It
 * also checks handle drags, setting polygon vertices, and turning and mirroring. In the
 * ShapeDrawTest fixture one pixel equals 889 units, so Place turns pixel rectangles into document
 * coordinates and most expected points can be read in pixels.
 */
#include "objects/Shapes.h"

#include "ObjectTestSupport.h"
#include "RecordingCanvas.h"

#include "document/DiagramContainer.h"
#include "document/DocumentErrors.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "foundation/Exception.h"
#include "render/HitCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillary {
namespace {

using test::TRecordingCanvas;
using TFig = TRecordingCanvas::TFigure;

std::uint32_t Bits(std::initializer_list<int> numbers) {
    std::uint32_t mask = 0;
    for (int n : numbers) mask |= PropertyBit(n);
    return mask;
}

TEST(ShapesTest, KindsAndPropertyMasks) {
    struct TCase {
        int Kind;
        const char* Class;
        std::uint32_t Mask;
    };
    const TCase cases[] = {
        {2, "TRectangleObject", Bits({0, 1, 2, 4, 5, 6, 10, 11, 12, 14, 15, 16})},
        {3, "TEllipseObject", Bits({0, 1, 2, 4, 5, 6, 11, 13, 15, 16})},
        {9, "TPolygonObject", Bits({0, 1, 2, 4, 5, 6, 11, 13, 15, 16, 17})},
        {10, "TFlowchartObject", Bits({0, 1, 2, 4, 5, 6, 11, 12, 13, 14, 15, 16, 18})},
    };
    for (const TCase& c : cases) {
        const auto object = CreateObjectOfKind(c.Kind);
        EXPECT_EQ(object->ClassName(), c.Class);
        EXPECT_EQ(object->ObjectKind(), c.Kind);
        EXPECT_EQ(object->PropertyMask(), c.Mask) << c.Class;
        // Every kind starts with five link points: the centre and the middles of the left, right,
        // top and bottom sides.
        EXPECT_EQ(object->LinkPoints,
                  (TLinkPointArray{{0.5, 0.5}, {0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}}));
    }
}

TEST(ShapesTest, CreateStyledDefaults) {
    const auto ellipse = TEllipseObject::CreateStyled(nullptr);
    EXPECT_EQ(ellipse->Name, "Ellipse");
    EXPECT_EQ(ellipse->FillColor, clWhite);
    EXPECT_EQ(ellipse->LineWidth, 666);
    EXPECT_EQ(ellipse->LineColor, clBlack);
    EXPECT_EQ(ellipse->TextMargin, 1778);
    EXPECT_TRUE(ellipse->Text.empty());
    const auto symbol = TFlowchartObject::CreateFlowchart(flSlantLeft);
    EXPECT_EQ(symbol->Name, "Slant left");
    EXPECT_EQ(symbol->FlowchartLayout, flSlantLeft);
}

// Each kind keeps its own fields through a save and load: corner radius, colours, line width and
// text for rectangles, the layout for flowcharts, vertices for polygons, and text alignment for
// ellipses.
TEST(ShapesTest, RecordRoundTripPerKind) {
    auto rect = TRectangleObject::CreateStyled(nullptr);
    rect->CornerRadius = 1234;
    rect->LineColor = clNoColor;
    rect->FillColor = 0x00102030;
    rect->LineWidth = 999;
    rect->Text = "r\\nx";
    auto copy = test::RoundTrip(*rect);
    EXPECT_EQ(copy->CornerRadius, 1234);
    EXPECT_EQ(copy->LineColor, clNoColor);
    EXPECT_EQ(copy->FillColor, 0x00102030);
    EXPECT_EQ(copy->LineWidth, 999);
    EXPECT_EQ(copy->Text, "r\\nx");

    auto symbol = TFlowchartObject::CreateFlowchart(flOddRounded2);
    EXPECT_EQ(test::RoundTrip(*symbol)->FlowchartLayout, flOddRounded2);

    auto polygon = TPolygonObject::CreateStyled(nullptr);
    polygon->LinkPoints = {{0, 0}, {1, 0.25}, {0.5, 1}};
    EXPECT_EQ(test::RoundTrip(*polygon)->LinkPoints, polygon->LinkPoints);

    auto ellipse = TEllipseObject::CreateStyled(nullptr);
    ellipse->TextXAlign = 3;
    EXPECT_EQ(test::RoundTrip(*ellipse)->TextXAlign, 3);
}

// Layout of a hand-written rectangle record: base record, an empty 32-bit-length text, two single
// bytes, five 32-bit values, and the corner radius only when the version is above 14. The stream
// must be used up in both cases, so the version 14 radius falls back to 0.
TEST(ShapesTest, RectangleBeforeVersion15HasNoCornerRadius) {
    for (int version : {14, 15}) {
        TMemStream stream;
        test::WriteBaseRecord(stream, version);
        WriteString32("", stream);
        for (int i = 0; i < 2; ++i) WriteField<std::int8_t>(stream, 0);
        for (int i = 0; i < 5; ++i) WriteField<std::int32_t>(stream, 77);  // colour .. fill
        if (version > 14) WriteField<std::int32_t>(stream, 500);
        stream.SetPosition(0);
        TRectangleObject rect;
        rect.LoadVersioned(stream, version);
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(rect.CornerRadius, version > 14 ? 500 : 0);
        EXPECT_EQ(rect.FillColor, 77);
    }
}

TEST(ShapesTest, PolygonRecordsWithImpossibleVerticesFail) {
    auto polygonRecord = [](std::uint16_t count, std::initializer_list<double> values) {
        auto stream = std::make_unique<TMemStream>();
        TPolygonObject polygon;
        // Writes only the shared shape part of the record, so the vertex count and vertex values
        // can be appended by hand.
        polygon.TShapeObject::SaveToStream(*stream);
        WriteField<std::uint16_t>(*stream, count);
        for (double v : values) stream->Write(&v, sizeof v);
        stream->SetPosition(0);
        return stream;
    };
    {
        // Vertices are pairs of doubles. A NaN or infinite coordinate is refused as an invalid
        // diagram.
        auto stream = polygonRecord(2, {0, 0, NAN, 1});
        TPolygonObject polygon;
        EXPECT_THROW(polygon.LoadVersioned(*stream, 19), EInvalidDiagram);
    }
    {
        auto stream = polygonRecord(2, {0, 0, INFINITY, 1});
        TPolygonObject polygon;
        EXPECT_THROW(polygon.LoadVersioned(*stream, 19), EInvalidDiagram);
    }
    {
        // 0xFFFF vertices are announced but only two follow, so the load fails with a read error
        // instead.
        auto stream = polygonRecord(0xFFFF, {0, 0, 1, 1});
        TPolygonObject polygon;
        EXPECT_THROW(polygon.LoadVersioned(*stream, 19), EInOutError);
    }
}

// One pixel per 889 units, so device and document sizes are easy to relate.
class ShapeDrawTest : public testing::Test {
protected:
    // A 10-pixel font at 72 pixels per inch, and a 200 x 200 hit bitmap for the hit tests.
    ShapeDrawTest() : Hit(200, 200) {
        Font.Name = "Arial";
        Font.PixelsPerInch = 72;
        Font.Height = -10;
        Context.ScaleX = Context.ScaleY = 1.0 / 889;
        Context.DefaultFont = &Font;
    }
    template <class T>
    static void Place(T& shape, TRect pixels) {
        // Pixel 10 becomes 8890 units. The line width of 889 is one pixel, and the fill is white
        // unless a test changes it.
        shape.P1 = {pixels.Left * 889, pixels.Top * 889};
        shape.P2 = {pixels.Right * 889, pixels.Bottom * 889};
        shape.LineWidth = 889;  // one pixel
        shape.FillColor = clWhite;
    }
    TFont Font;
    TDrawContext Context;
    THitBitmap Hit;
    TRecordingCanvas Canvas;
    TDiagramContainer Document;
};

// The base pass fully draws a rectangle with a one-pixel line and no shadows. With no line or with
// shadows on, the rectangle asks for the high-resolution pass. In every case the box is recorded
// one pixel larger on the right and bottom, (10, 10)-(51, 31), and a zero line width uses a clear
// pen.
TEST_F(ShapeDrawTest, SharpRectangleInBasePass) {
    struct TCase {
        std::int32_t LineWidth;
        bool Shadows;
        bool Expected;
    };
    const TCase cases[] = {{889, false, false}, {0, false, true}, {889, true, true}};
    Context.Mode = dmReference;
    Context.Container = &Document;
    for (const TCase& c : cases) {
        TRectangleObject rect;
        Place(rect, {10, 10, 50, 30});
        rect.LineWidth = c.LineWidth;
        Document.ObjectShadows = c.Shadows;
        Canvas.Figures.clear();
        rect.Draw(Canvas, Context, 0);
        EXPECT_EQ(rect.NeedsHighResPass, c.Expected) << c.LineWidth << c.Shadows;
        const auto boxes = Canvas.FiguresOf(TFig::Rectangle);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Points, (std::vector<TPoint>{{10, 10}, {51, 31}}));
        EXPECT_EQ(boxes[0].Pen.Style, c.LineWidth == 0 ? TPenStyle::Clear : TPenStyle::Solid);
    }
}

TEST_F(ShapeDrawTest, RoundedRectangleLeavesItsCornersToTheDoublePass) {
    TRectangleObject rect;
    Place(rect, {10, 10, 50, 30});
    // A radius of 4 pixels. The fill is drawn without a pen, inset to (11, 11)-(51, 31), and the
    // four straight edges stop short of the corners: the top runs from x 14 to 47 and the right
    // from y 14 to 27.
    rect.CornerRadius = 4 * 889;
    Context.Mode = dmReference;
    rect.Draw(Canvas, Context, 0);
    EXPECT_TRUE(rect.NeedsHighResPass);
    const auto fills = Canvas.FiguresOf(TFig::RoundRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Pen.Style, TPenStyle::Clear);
    EXPECT_EQ(fills[0].Points, (std::vector<TPoint>{{11, 11}, {51, 31}}));
    const auto lines = Canvas.FiguresOf(TFig::Line);
    ASSERT_EQ(lines.size(), 4u);  // the straight parts only
    EXPECT_EQ(lines[0].Points, (std::vector<TPoint>{{14, 10}, {47, 10}}));
    EXPECT_EQ(lines[3].Points, (std::vector<TPoint>{{50, 14}, {50, 27}}));

    // The double pass draws the whole figure without text.
    rect.Text = "label";
    TRecordingCanvas high;
    Context.Mode = dmFinal;
    rect.DrawHighRes(high, Context);
    EXPECT_EQ(high.FiguresOf(TFig::RoundRect).size(), 1u);
    EXPECT_TRUE(high.Texts.empty());
}

// The base pass fills the ellipse with a clear pen and leaves the outline to the high-resolution
// pass.
TEST_F(ShapeDrawTest, EllipseBasePassDrawsOnlyItsFill) {
    TEllipseObject ellipse;
    Place(ellipse, {10, 10, 50, 30});
    Context.Mode = dmReference;
    ellipse.Draw(Canvas, Context, 0);
    EXPECT_TRUE(ellipse.NeedsHighResPass);
    ASSERT_EQ(Canvas.Figures.size(), 1u);
    EXPECT_EQ(Canvas.Figures[0].Kind, TFig::Ellipse);
    EXPECT_EQ(Canvas.Figures[0].Pen.Style, TPenStyle::Clear);
}

TEST_F(ShapeDrawTest, FlowchartBasePassLeavesCurvesAndSlantsOut) {
    struct TCase {
        std::int32_t Layout;
        bool Expected;
    };
    // Side bars and the unknown layout 0 are drawn fully in the base pass. Rounded, slanted and
    // odd-rounded layouts ask for the second pass.
    const TCase cases[] = {{flSideBars, false}, {flRounded1, true},     {flRounded3, true},
                           {flSlantRight, true}, {flOddRounded1, true}, {0, false}};
    Context.Mode = dmReference;
    for (const TCase& c : cases) {
        TFlowchartObject symbol;
        Place(symbol, {10, 10, 90, 50});
        symbol.FlowchartLayout = c.Layout;
        symbol.Draw(Canvas, Context, 0);
        EXPECT_EQ(symbol.NeedsHighResPass, c.Expected) << c.Layout;
    }
}

// Only the horizontal top edge is drawn as a line, with a single pixel at its end point (40, 0).
// The two slanted edges are left to the high-resolution pass.
TEST_F(ShapeDrawTest, PolygonBasePassDrawsOnlyStraightEdges) {
    TPolygonObject polygon;
    Place(polygon, {0, 0, 40, 20});
    polygon.LinkPoints = {{0, 0}, {1, 0}, {0.5, 1}};  // top edge straight, the others slanted
    Context.Mode = dmReference;
    polygon.Draw(Canvas, Context, 0);
    EXPECT_TRUE(polygon.NeedsHighResPass);
    const auto lines = Canvas.FiguresOf(TFig::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points, (std::vector<TPoint>{{0, 0}, {40, 0}}));
    const auto pixels = Canvas.FiguresOf(TFig::Pixel);
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0].Points[0], (TPoint{40, 0}));
}

// With no outline colour, the fill colour is used as a one-pixel solid pen, so the polygon still
// covers the pixels an outline would take.
TEST_F(ShapeDrawTest, UnoutlinedPolygonInFinalPassCoversOutlinePixels) {
    TPolygonObject polygon;
    Place(polygon, {0, 0, 40, 20});
    polygon.LineColor = clNoColor;
    polygon.FillColor = clRed;
    Context.Mode = dmFinal;
    polygon.Draw(Canvas, Context, 0);
    const auto figures = Canvas.FiguresOf(TFig::Polygon);
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].Pen.Style, TPenStyle::Solid);
    EXPECT_EQ(figures[0].Pen.Color, clRed);
    EXPECT_EQ(figures[0].Pen.Width, 1);
}

// The unfilled rectangle is hit at x 9 to 11 around its left edge but not at 13 inside. The filled
// one is hit inside and near its corner.
TEST_F(ShapeDrawTest, UnfilledRectangleIsHitOnlyOnItsRing) {
    Context.HitCanvas = &Hit.Canvas();
    TRectangleObject open, filled;
    Place(open, {10, 10, 90, 90});
    open.FillColor = clNoColor;
    Place(filled, {110, 10, 190, 90});
    open.Draw(Canvas, Context, 1);
    filled.Draw(Canvas, Context, 2);
    for (int d = -1; d <= 1; ++d) EXPECT_EQ(Hit.HitAt(10 + d, 50), (THit{1, 0})) << d;
    EXPECT_TRUE(Hit.HitAt(13, 50).Empty());
    EXPECT_TRUE(Hit.HitAt(51, 50).Empty());  // (50, 50) is the centre pixel of an empty text
    EXPECT_EQ(Hit.HitAt(150, 50), (THit{2, 0}));
    EXPECT_EQ(Hit.HitAt(111, 11), (THit{2, 0}));
}

// The shadow is one figure in 0x505050 with a clear pen and no text, and drawing it leaves the
// object's line colour as it was. With no fill, no shadow is drawn at all.
TEST_F(ShapeDrawTest, ShadowIsDarkFillWithoutOutlineOrText) {
    TRectangleObject rect;
    Place(rect, {10, 10, 50, 30});
    rect.Text = "label";
    rect.DrawShadow(Canvas, Context);
    ASSERT_EQ(Canvas.Figures.size(), 1u);
    EXPECT_EQ(Canvas.Figures[0].Brush.Color, 0x505050);
    EXPECT_EQ(Canvas.Figures[0].Pen.Style, TPenStyle::Clear);
    EXPECT_TRUE(Canvas.Texts.empty());
    EXPECT_EQ(rect.LineColor, clBlack);

    Canvas.Figures.clear();
    rect.FillColor = clNoColor;
    rect.DrawShadow(Canvas, Context);
    EXPECT_TRUE(Canvas.Figures.empty());
}

// Right slant: the top is shifted right and the bottom left by 5 pixels, so the polygon runs from
// x 5 to 96. The bounds widen by an eighth of the height plus half the line width: (40*889 + 4)/8
// = 4445 plus 445, giving 4890. The top grows only by the half line, 445.
TEST_F(ShapeDrawTest, SlantedFlowchartReachesBeyondItsRect) {
    TFlowchartObject symbol;
    Place(symbol, {10, 10, 90, 50});  // mapped with +1: 41 pixels high
    symbol.FlowchartLayout = flSlantRight;
    symbol.Draw(Canvas, Context, 0);
    const auto polygons = Canvas.FiguresOf(TFig::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].Points,
              (std::vector<TPoint>{{15, 10}, {96, 10}, {86, 51}, {5, 51}}));
    const TRect bounds = symbol.GetBounds();
    const std::int32_t widen = (40 * 889 + 4) / 8 + (889 + 1) / 2;
    EXPECT_EQ(bounds.Left, 10 * 889 - widen);
    EXPECT_EQ(bounds.Right, 90 * 889 + widen);
    EXPECT_EQ(bounds.Top, 10 * 889 - 445);
}

TEST_F(ShapeDrawTest, EveryFlowchartLayoutDrawsItsFigure) {
    struct TCase {
        std::int32_t Layout;
        TFig::TKind Kind;
        std::size_t Points;
    };
    // Both odd-rounded layouts are drawn as 32-point polygons, and the unknown layout 12345 falls
    // back to a plain rectangle.
    const TCase cases[] = {
        {flSideBars, TFig::Rectangle, 2}, {flRounded1, TFig::RoundRect, 2},
        {flRounded2, TFig::RoundRect, 2}, {flRounded3, TFig::RoundRect, 2},
        {flSlantLeft, TFig::Polygon, 4},  {flOddRounded1, TFig::Polygon, 32},
        {flOddRounded2, TFig::Polygon, 32}, {12345, TFig::Rectangle, 2},
    };
    for (const TCase& c : cases) {
        TFlowchartObject symbol;
        Place(symbol, {10, 10, 90, 50});
        symbol.FlowchartLayout = c.Layout;
        Canvas.Figures.clear();
        symbol.Draw(Canvas, Context, 0);
        ASSERT_FALSE(Canvas.Figures.empty());
        EXPECT_EQ(Canvas.Figures[0].Kind, c.Kind) << c.Layout;
        EXPECT_EQ(Canvas.Figures[0].Points.size(), c.Points) << c.Layout;
    }
    TFlowchartObject rounded;
    Place(rounded, {10, 10, 90, 50});
    rounded.FlowchartLayout = flRounded2;
    Canvas.Figures.clear();
    rounded.Draw(Canvas, Context, 0);
    // For flRounded2 on this 80 x 40 pixel box, the recorded corner width is 21.
    EXPECT_EQ(Canvas.Figures[0].CornerW, 21);
}

TEST(ShapesTest, SquareKeepingCornerDrag) {
    TRectangleObject rect;
    rect.P1 = {0, 0};
    rect.P2 = {100, 50};
    TPoint delta;
    // With snapSquare the top-right handle keeps equal growth: the width goes from 100 to 120, so
    // the height grows by 70 as well, and P1.Y moves to -70. Delta reports (20, -70).
    rect.MoveHandle(20, 999, delta, snapSquare, {1, 1}, 2);  // top-right
    EXPECT_EQ(rect.P2, (TPoint{120, 50}));
    EXPECT_EQ(rect.P1, (TPoint{0, -70}));
    EXPECT_EQ(delta, (TPoint{20, -70}));

    // Dragging the bottom-left handle 500 to the right, past the right edge, stops P1.X at the
    // right edge, 120, and the height collapses to zero.
    rect.MoveHandle(500, 0, delta, snapSquare, {1, 1}, 3);  // bottom-left, past the right edge
    EXPECT_EQ(rect.P1.X, 120);
    EXPECT_EQ(rect.P2.Y, rect.P1.Y);

    rect.P1 = {0, 0};
    rect.P2 = {100, 50};
    // Without snapSquare, handle 4 just moves P2 by the whole drag, (20, 5).
    rect.MoveHandle(20, 5, delta, 0, {1, 1}, 4);  // without the flag: the base behaviour
    EXPECT_EQ(rect.P2, (TPoint{120, 55}));
}

class TLinkRecorder : public TRectangleObject {
public:
    // Indexes passed to LinkPointRemoved, in call order.
    std::vector<int> Removed;
    void LinkPointRemoved(TBaseObject&, int pointIndex) override { Removed.push_back(pointIndex); }
};

TEST(ShapesTest, SettingPolygonVertices) {
    TPolygonObject polygon;
    polygon.P1 = {0, 0};
    polygon.P2 = {1000, 1000};
    polygon.LinkPoints = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    TLinkRecorder connector;
    polygon.AddLink(connector);

    try {
        // A single vertex is refused with the message below, and the polygon keeps all four of its
        // vertices.
        polygon.SetProperty(piLinkPoints, TLinkPointArray{{0.5, 0.5}});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Polygon must have at least two points");
    }
    EXPECT_EQ(polygon.LinkPoints.size(), 4u);

    polygon.SetProperty(piLinkPoints, TLinkPointArray{{0, 0}, {0.5, 0.5}});
    // Going from four vertices to two tells the linked object of the removals highest index first,
    // 3 then 2.
    EXPECT_EQ(connector.Removed, (std::vector<int>{3, 2}));
    // Refitted to the new extent.
    EXPECT_EQ(polygon.P2, (TPoint{500, 500}));
    EXPECT_EQ(polygon.LinkPoints, (TLinkPointArray{{0, 0}, {1, 1}}));
    polygon.RemoveLink(connector);
}

TEST(ShapesTest, TurnedSquareFitsItsBounds) {
    TPolygonObject polygon;
    polygon.P1 = {0, 0};
    polygon.P2 = {1000, 1000};
    polygon.LinkPoints = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Turned 45 degrees about its centre, the square's corners lie 707 units from (500, 500), so
    // the box becomes (-207, -207)-(1207, 1207). The vertices stay within 0..1, and the first
    // corner ends up at the top middle, (0.5, 0).
    polygon.RotateAbout(false, false, {500, 500}, std::numbers::pi / 4);
    EXPECT_EQ(polygon.P1, (TPoint{-207, -207}));
    EXPECT_EQ(polygon.P2, (TPoint{1207, 1207}));
    for (const TFloatPoint& p : polygon.LinkPoints) {
        EXPECT_GE(p.X, 0);
        EXPECT_LE(p.X, 1);
        EXPECT_GE(p.Y, 0);
        EXPECT_LE(p.Y, 1);
    }
    EXPECT_NEAR(polygon.LinkPoints[0].X, 0.5, 1e-9);
    EXPECT_NEAR(polygon.LinkPoints[0].Y, 0, 1e-9);
}

TEST(ShapesTest, FlatAndEmptyPolygonsTurn) {
    TPolygonObject polygon;
    polygon.P1 = {0, 0};
    polygon.P2 = {1000, 0};
    polygon.LinkPoints = {{0, 0}, {1, 0}};
    // A flat polygon, zero high, turned a quarter about its middle becomes a vertical segment: box
    // (500, -500)-(500, 500), vertices (0, 0) and (0, 1).
    polygon.RotateAbout(false, false, {500, 0}, std::numbers::pi / 2);
    EXPECT_EQ(polygon.P1, (TPoint{500, -500}));
    EXPECT_EQ(polygon.P2, (TPoint{500, 500}));
    EXPECT_EQ(polygon.LinkPoints, (TLinkPointArray{{0, 0}, {0, 1}}));

    // Without vertices (an empty record) the bounds still follow the turn.
    polygon.LinkPoints.clear();
    polygon.P1 = {0, 0};
    polygon.P2 = {1000, 500};
    // With no vertices the centre (500, 250) turns to (-250, 500) and the 1000 x 500 extent is
    // kept, which gives (-750, 250)-(250, 750).
    polygon.RotateAbout(false, false, {0, 0}, std::numbers::pi / 2);
    EXPECT_EQ(polygon.P1, (TPoint{-750, 250}));
    EXPECT_EQ(polygon.P2, (TPoint{250, 750}));
}

TEST(ShapesTest, MirroringFlipsPolygonVertices) {
    TPolygonObject polygon;
    polygon.P1 = {0, 0};
    polygon.P2 = {100, 100};
    polygon.LinkPoints = {{0, 0}, {1, 0.5}, {0.25, 1}};
    // Mirroring about x = 0 moves the box to start at -100, and each vertex X becomes 1 - X: 0.25
    // becomes 0.75.
    polygon.RotateAbout(true, false, {0, 0}, 0);
    EXPECT_EQ(polygon.P1, (TPoint{-100, 0}));
    EXPECT_EQ(polygon.LinkPoints, (TLinkPointArray{{1, 0}, {0, 0.5}, {0.75, 1}}));
}

}  // namespace
}  // namespace quillary
