#include "TestKinds.h"

#include "document/DiagramContainer.h"
#include "document/DrawContext.h"
#include "render/HitCanvas.h"
#include "render/QImageCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

namespace quillary {
namespace {

using test::TTestBoxObject;
using test::TTestLineObject;

// A white picture with its canvas, and a context of one pixel per 10 units.
class DrawingTest : public ::testing::Test {
protected:
    QImage image{120, 100, QImage::Format_RGB32};
    TQImageCanvas canvas{image};
    THitBitmap hit{120, 100};
    TDrawContext context;

    void SetUp() override {
        image.fill(Qt::white);
        context.ScaleX = context.ScaleY = 0.1;
        context.OffsetX = 10;
        context.OffsetY = 20;
        context.HitCanvas = &hit.Canvas();
    }
    TColor At(int x, int y) const { return canvas.GetPixel(x, y); }
};

TEST_F(DrawingTest, LinkPointCrossesOnlyWhenShown) {
    TTestBoxObject box;
    box.P1 = {100, 100};
    box.P2 = {500, 300};
    box.LinkPoints = {{0.5, 0}};  // screen (40, 30)
    box.LineColor = box.FillColor = clWhite;
    context.Mode = dmEdit;
    box.Draw(canvas, context, 0);
    EXPECT_EQ(At(40, 30), clWhite);

    context.Mode = dmEditLinkPoints;
    box.Draw(canvas, context, 0);
    for (const TPoint p : {TPoint{38, 28}, TPoint{40, 30}, TPoint{42, 32}, TPoint{42, 28},
                           TPoint{38, 32}})
        EXPECT_EQ(At(p.X, p.Y), clRed) << p.X << "," << p.Y;
    // The last point of each line is left out.
    EXPECT_EQ(At(43, 33), clWhite);
    EXPECT_EQ(At(37, 33), clWhite);
}

TEST_F(DrawingTest, SelectionHandlesPaintTheirNumbersIntoTheHitBitmap) {
    TTestBoxObject box;
    box.P1 = {100, 100};  // screen (20, 30) to (60, 50)
    box.P2 = {500, 300};
    box.DrawSelection(canvas, context, 7);
    EXPECT_TRUE(hit.HitAt(20, 30).Empty());  // not selected: nothing

    box.Selected = true;
    box.DrawSelection(canvas, context, 7);
    const struct {
        int handle;
        int x, y;
    } handles[] = {{1, 20, 30}, {2, 60, 30}, {3, 20, 50}, {4, 60, 50},
                   {5, 40, 30}, {6, 40, 50}, {7, 20, 40}, {8, 60, 40}};
    for (const auto& h : handles) {
        EXPECT_EQ(hit.HitAt(h.x, h.y), (THit{7, h.handle})) << h.handle;
        EXPECT_EQ(hit.HitAt(h.x - 4, h.y + 4), (THit{7, h.handle})) << h.handle;
        EXPECT_NE(hit.HitAt(h.x + 5, h.y), (THit{7, h.handle})) << h.handle;
    }
    // On the picture each handle is a 9 x 9 frame in the black and white pattern.
    EXPECT_EQ(At(16, 26), clBlack);  // (16, 26): both even
    EXPECT_EQ(At(17, 26), clWhite);
    EXPECT_EQ(At(24, 34), clBlack);
    EXPECT_EQ(At(20, 30), clWhite);  // inside the frame: untouched
    EXPECT_EQ(At(25, 30), clWhite);  // right of the frame
}

TEST_F(DrawingTest, ObjectsAtTheEndsOfTheCoordinateRangeDrawWithoutOverflow) {
    TTestBoxObject box;
    box.P1 = {-2147483647 - 1, -2147483647 - 1};
    box.P2 = {2147483647, 2147483647};
    box.Selected = true;
    context.ScaleX = context.ScaleY = 1;
    context.Mode = dmEditLinkPoints;
    box.Draw(canvas, context, 0);
    box.DrawSelection(canvas, context, 0);
    TDiagramPage page;
    page.Width = page.Height = 2147483647;
    page.DrawBackground(canvas, context);
    page.DrawMargins(canvas, context, {0, 0, 2147483647, 2147483647});
    SUCCEED();  // the sanitizer build checks the arithmetic
}

TEST_F(DrawingTest, SelectInRectReadsObjectsFromTheHitBitmap) {
    TDiagramLayer layer;
    layer.Add(TTestBoxObject::Make({0, 0, 200, 200}));      // screen (10, 20) to (30, 40)
    layer.Add(TTestBoxObject::Make({600, 0, 800, 200}));    // (70, 20) to (90, 40)
    layer.Add(TTestLineObject::Make({300, 500}, {2000, 500}));  // starts at (40, 70)
    layer.Add(TTestBoxObject::Make({0, 600, 100, 700}));    // never drawn: (10, 80)
    layer.Add(TTestLineObject::Make({100, 100}, {5000, 5000}));  // never drawn
    for (int i = 0; i < 3; ++i) layer.Object(i).Draw(canvas, context, i);
    hit.Canvas().SetPixel(100, 5, HitColor(500));  // an index the layer does not have

    TBaseObject* last = layer.SelectInRect({0, 0, 45, 75}, hit, context);
    EXPECT_TRUE(layer.Object(0).Selected);
    EXPECT_FALSE(layer.Object(1).Selected);
    EXPECT_TRUE(layer.Object(2).Selected);  // painted, and its start lies inside
    EXPECT_FALSE(layer.Object(3).Selected);
    EXPECT_TRUE(layer.Object(4).Selected);  // not painted, but its start lies inside
    EXPECT_EQ(last, &layer.Object(2));

    layer.ClearSelection();
    EXPECT_EQ(layer.SelectInRect({60, -10, 500, 50}, hit, context), &layer.Object(1));
    EXPECT_EQ(layer.SelectedCount(), 1);
}

TEST_F(DrawingTest, PageSheetShadowAndMargins) {
    TDiagramPage page;
    page.Width = 50000;  // screen (10, 20) to (60, 70), one pixel more with the frame
    page.Height = 50000;
    context.ScaleX = context.ScaleY = 0.001;
    context.Mode = dmEdit;
    page.DrawBackground(canvas, context);
    EXPECT_EQ(At(10, 20), clBlack);
    EXPECT_EQ(At(60, 70), clBlack);
    EXPECT_EQ(At(30, 40), 0xF0F7F9);
    EXPECT_EQ(At(61, 40), 0x505050);   // shadow strip: 1890 units -> 2 pixels wide
    EXPECT_EQ(At(62, 40), 0x505050);
    EXPECT_EQ(At(63, 40), clWhite);
    EXPECT_EQ(At(61, 22), 0x505050);   // starts S pixels below the top
    EXPECT_EQ(At(61, 21), clWhite);
    EXPECT_EQ(At(40, 72), 0x505050);

    context.Mode = dmView;
    page.DrawBackground(canvas, context);
    EXPECT_EQ(At(30, 40), clWhite);

    page.DrawMargins(canvas, context, {10000, 10000, 40000, 40000});
    EXPECT_EQ(At(20, 21), 0xD0D0D0);  // from OffsetY + 1 down
    EXPECT_EQ(At(20, 20), clBlack);
    EXPECT_EQ(At(50, 69), 0xD0D0D0);
    EXPECT_EQ(At(11, 60), 0xD0D0D0);
}

TEST_F(DrawingTest, ShadowsFallRightAndBelowThroughTheDocument) {
    TDiagramContainer document;
    document.New();
    document.Stencil().Add(TTestBoxObject::Make({0, 0, 100, 100}));
    document.Page(0).Layer(0).Add(TTestBoxObject::Make({500, 0, 600, 100}));
    context.Container = &document;
    context.Mode = dmShadow;
    context.ScaleX = context.ScaleY = 0.01;  // shadow offset 1890 units = 19 pixels
    document.Page(0).DrawShadows(canvas, context);
    EXPECT_EQ(At(10 + 19, 20 + 19), clGray);  // the stencil's box
    EXPECT_EQ(At(15 + 19, 20 + 19), clGray);  // the layer's box
    EXPECT_EQ(At(10, 20), clWhite);
}

}  // namespace
}  // namespace quillary
