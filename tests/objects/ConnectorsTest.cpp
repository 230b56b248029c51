/*
 * Tests connector objects: straight, arrow, axis-routed and connector lines. They cover kinds,
 * property masks and styled defaults, records of several file versions, and how attached ends
 * follow shapes and other lines. Following is exercised through moves, pasting, copying, z-order
 * changes, deletion and damaged indices. Drawing is covered too: dashes, line-end figures, the
 * split between the base and high-resolution passes, routes, hit testing and selection handles.
 * LinkTest keeps a TDiagramLayer, and the tests place objects on it through Add. The tests pass
 * handle 0 to Move for a body drag, 1 or 2 for an end, and -1 for moving a whole selection.
 */
#include "objects/Connectors.h"

#include "ObjectTestSupport.h"
#include "RecordingCanvas.h"

#include "document/ClipboardData.h"
#include "document/DiagramLayer.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/PropertyObject.h"
#include "render/LineStyles.h"
#include "objects/Shapes.h"
#include "render/HitCanvas.h"
#include "render/QImageCanvas.h"
#include "../render/PixelPicture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <numbers>

namespace quillary {
namespace {

using test::TRecordingCanvas;
using TFig = TRecordingCanvas::TFigure;

// Rectangle link points: 0 centre, 1 left, 2 right, 3 top, 4 bottom.
enum { lpCentre, lpLeft, lpRight, lpTop, lpBottom };

// ORs together the property bit of each listed number, so Bits({0, 2}) equals PropertyBit(0) |
// PropertyBit(2).
std::uint32_t Bits(std::initializer_list<int> numbers) {
    std::uint32_t mask = 0;
    for (int n : numbers) mask |= PropertyBit(n);
    return mask;
}

// A layer with objects placed by the test; Add returns the placed object.
class LinkTest : public testing::Test {
protected:
    // Sets both points before the layer takes ownership, and keeps the reference first because the
    // unique_ptr is empty after the move.
    template <class T>
    T& Add(std::unique_ptr<T> object, TPoint a, TPoint b) {
        object->P1 = a;
        object->P2 = b;
        T& placed = *object;
        Layer.Add(std::move(object));
        return placed;
    }
    TRectangleObject& Box(TPoint a, TPoint b) { return Add(std::make_unique<TRectangleObject>(), a, b); }
    TStraightLineObject& Line(TPoint a = {}, TPoint b = {}) {
        return Add(std::make_unique<TStraightLineObject>(), a, b);
    }
    TAxisLineObject& Axis(TPoint a = {}, TPoint b = {}) {
        return Add(std::make_unique<TAxisLineObject>(), a, b);
    }
    // The delta output is discarded; the snap flags are 0 and the grid is {1, 1}, so moves are
    // applied exactly.
    void Move(std::int32_t dx, std::int32_t dy, int handle) {
        TPoint delta;
        Layer.MoveSelected(dx, dy, delta, 0, {1, 1}, handle);
    }

    TDiagramLayer Layer;
};

// Kind 4 is the straight line and kind 5 the axis line, which adds only the corner-radius bit to
// the connector mask. Its default link points are its two ends, at fractions (0,0) and (1,1).
TEST(ConnectorsTest, KindsMasksAndStyledDefaults) {
    const std::uint32_t connector = Bits({0, 2, 4, 5, 6, 7, 8, 9, 11, 13, 15, 16});
    EXPECT_EQ(CreateObjectOfKind(4)->ClassName(), "TStraightLineObject");
    EXPECT_EQ(CreateObjectOfKind(4)->PropertyMask(), connector);
    EXPECT_EQ(CreateObjectOfKind(5)->ClassName(), "TAxisLineObject");
    EXPECT_EQ(CreateObjectOfKind(5)->PropertyMask(), connector | PropertyBit(piCornerRadius));
    EXPECT_EQ(CreateObjectOfKind(5)->LinkPoints, (TLinkPointArray{{0, 0}, {1, 1}}));

    struct TCase {
        std::unique_ptr<TBaseConnectorObject> Line;
        const char* Name;
        int Kind;
        std::int32_t LineEnd;
        TColor Fill;
    };
    TPropertyObject style;
    style.SetProperty(piLineEnd, MakeLineEnd(leArrow2, 4));
    style.SetProperty(piLineColor, clRed);
    // Every styled line gets LineWidth 666. With a style, the plain line takes the line-end size 4
    // but arrowhead kind 0, the arrow keeps the style's arrowhead, and the style's red line colour
    // reaches the line.
    TCase cases[] = {
        {TStraightLineObject::CreateStyled(nullptr), "StraightLine", 4, 0, clWhite},
        // A plain line keeps the style's sizes but never its arrowheads.
        {TStraightLineObject::CreateStyled(&style), "StraightLine", 4, MakeLineEnd(0, 4), clWhite},
        {TArrowObject::CreateStyled(nullptr), "Arrow", 4, 563, clBlack},
        {TArrowObject::CreateStyled(&style), "Arrow", 4, MakeLineEnd(leArrow2, 4), clBlack},
        {TAxisLineObject::CreateStyled(nullptr), "AxisLine", 5, 0, clWhite},
        {TConnectorObject::CreateStyled(nullptr), "Connector", 5, 563, clBlack},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line->ClassName());
        EXPECT_EQ(c.Line->Name, c.Name);
        EXPECT_EQ(c.Line->ObjectKind(), c.Kind);
        EXPECT_EQ(c.Line->LineWidth, 666);
        EXPECT_EQ(c.Line->LineEnd, c.LineEnd);
        EXPECT_EQ(c.Line->FillColor, c.Fill);
    }
    EXPECT_EQ(cases[1].Line->LineColor, clRed);
}

// The connector record as a file of `version` holds it.
std::unique_ptr<TMemStream> ConnectorRecord(int version, bool axis) {
    auto stream = std::make_unique<TMemStream>();
    test::WriteBaseRecord(*stream, version);
    WriteString32("label", *stream);
    WriteField<std::int8_t>(*stream, 2);
    WriteField<std::int8_t>(*stream, 0);
    WriteField<std::int32_t>(*stream, 0x123456);  // text colour
    if (version >= 11) WriteField<std::int32_t>(*stream, 1778);
    WriteField<std::int32_t>(*stream, 999);  // line width
    WriteField<std::int32_t>(*stream, clBlue);
    WriteField<std::uint16_t>(*stream, MakeLineEnd(leCircle, 3));
    WriteField<std::uint16_t>(*stream, 563);
    if (version > 8) WriteField<std::uint16_t>(*stream, 33);
    if (version >= 18) WriteField<std::int32_t>(*stream, clYellow);
    WriteField<std::int32_t>(*stream, -1);
    WriteField<std::int32_t>(*stream, 7);
    WriteField<std::uint16_t>(*stream, 3);
    if (axis && version > 13) WriteField<std::int32_t>(*stream, 4444);
    stream->SetPosition(0);
    return stream;
}

TEST(ConnectorsTest, RecordsOfEachVersion) {
    struct TCase {
        int Version;
        std::int32_t Style;
        TColor Fill;
        std::int32_t Radius;
    };
    // Version 8 has no style, so it stays 0. Versions before 18 have no fill, so the default white
    // stays. Only version 19 carries the axis radius 4444.
    const TCase cases[] = {{8, 0, clWhite, 0}, {13, 33, clWhite, 0}, {19, 33, clYellow, 4444}};
    for (const TCase& c : cases) {
        for (bool axis : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << c.Version << (axis ? " axis" : ""));
            auto stream = ConnectorRecord(c.Version, axis);
            std::unique_ptr<TBaseConnectorObject> line;
            if (axis) {
                line = std::make_unique<TAxisLineObject>();
            } else {
                line = std::make_unique<TStraightLineObject>();
            }
            line->LoadVersioned(*stream, c.Version);
            // Ending exactly at the stream's size shows that the loader's version gates read the
            // same fields the writer wrote.
            EXPECT_EQ(stream->Position(), stream->Size());
            EXPECT_EQ(line->LineStart, MakeLineEnd(leCircle, 3));
            EXPECT_EQ(line->LineEnd, 563);
            EXPECT_EQ(line->LineStyle, c.Style);
            EXPECT_EQ(line->FillColor, c.Fill);
            EXPECT_EQ(line->LineColor, clBlue);
            // With no layer to resolve against, end 2 still keeps the stored index 7 and link
            // point 3.
            EXPECT_EQ(line->EndLink(1).ObjectIndex, -1);
            EXPECT_EQ(line->EndLink(2).ObjectIndex, 7);
            EXPECT_EQ(line->EndLink(2).LinkPoint, 3);
            if (axis) {
                EXPECT_EQ(static_cast<TAxisLineObject&>(*line).CornerRadius, c.Radius);
            }

            // Written again at the current version, it reads back the same.
            auto copy = test::RoundTrip(*line);
            EXPECT_EQ(copy->LineStyle, line->LineStyle);
            EXPECT_EQ(copy->FillColor, line->FillColor);
            EXPECT_EQ(copy->Text, "label");
            EXPECT_EQ(copy->EndLink(2).ObjectIndex, 7);
            EXPECT_EQ(copy->EndLink(2).LinkPoint, 3);
        }
    }
}

// The right point of (0,0)-(100,50) is (100,25) and the left point of (300,0)-(400,50) is
// (300,25). End 2's index is 1 because b was the second object added.
TEST_F(LinkTest, EndsFollowTheirShapes) {
    TRectangleObject& a = Box({0, 0}, {100, 50});
    TRectangleObject& b = Box({300, 0}, {400, 50});
    TStraightLineObject& line = Line();
    line.AttachEnd(1, a, lpRight);
    line.AttachEnd(2, b, lpLeft);
    EXPECT_EQ(line.P1, (TPoint{100, 25}));
    EXPECT_EQ(line.P2, (TPoint{300, 25}));
    EXPECT_EQ(line.EndLink(2).ObjectIndex, 1);

    b.Selected = true;
    // Dragging the selected box b by (50,100) carries its left point from (300,25) to (350,125);
    // the end on the unmoved box stays put.
    Move(50, 100, 0);
    EXPECT_EQ(line.P2, (TPoint{350, 125}));
    EXPECT_EQ(line.P1, (TPoint{100, 25}));

    // Both ends on one shape (a loop back to it) both follow.
    TAxisLineObject& loop = Axis();
    loop.AttachEnd(1, a, lpTop);
    loop.AttachEnd(2, a, lpRight);
    // After a is repositioned to (10,10)-(110,60), its top centre is (60,10) and its right middle
    // is (110,35), and both ends of the loop move there.
    a.SetProperty(piPosition, TRect{10, 10, 110, 60});
    EXPECT_EQ(loop.P1, (TPoint{60, 10}));
    EXPECT_EQ(loop.P2, (TPoint{110, 35}));
}

// Joining to link point 0 of b places a's end at b.P1 (500,500) and records the join on b as well,
// as b's end 1 pointing back at a with link point 1.
TEST_F(LinkTest, JoinedLinesFollowBothWaysWithoutLooping) {
    TStraightLineObject& a = Line({0, 0}, {100, 0});
    TStraightLineObject& b = Line({500, 500}, {600, 500});
    a.AttachEnd(2, b, 0);  // A's end dropped on B's start
    EXPECT_EQ(a.P2, (TPoint{500, 500}));
    EXPECT_EQ(b.EndLink(1).Object, &a);
    EXPECT_EQ(b.EndLink(1).LinkPoint, 1);

    a.Selected = true;
    // Dragging a's end handle by (10,20) moves b's start along with it. Both Updating flags are
    // clear afterwards, so following one way did not leave a guard set or echo back.
    Move(10, 20, 2);
    EXPECT_EQ(a.P2, (TPoint{510, 520}));
    EXPECT_EQ(b.P1, (TPoint{510, 520}));
    EXPECT_TRUE(a.EndLink(2).Attached());
    EXPECT_FALSE(a.Updating);
    EXPECT_FALSE(b.Updating);

    // A cycle: both ends of each line joined to the other.
    b.AttachEnd(2, a, 0);
    EXPECT_EQ(a.EndLink(1).Object, &b);
    a.Selected = false;
    b.Selected = true;
    Move(-10, 0, 0);  // a body drag of B keeps the joins that are mutual
    EXPECT_EQ(a.P1, b.P2);
    EXPECT_EQ(a.P2, b.P1);
    EXPECT_TRUE(b.EndLink(1).Attached());
    EXPECT_TRUE(b.EndLink(2).Attached());

    // Detaching one end parts every join between the two lines.
    b.DetachEnd(1);
    for (int end = 1; end <= 2; ++end) {
        EXPECT_FALSE(a.EndLink(end).Attached());
        EXPECT_FALSE(b.EndLink(end).Attached());
    }
    EXPECT_TRUE(a.Links().empty());
    EXPECT_TRUE(b.Links().empty());
}

TEST_F(LinkTest, BodyDragDetachesButSelectionMoveKeepsLinks) {
    TRectangleObject& a = Box({0, 0}, {100, 50});
    TRectangleObject& b = Box({300, 0}, {400, 50});
    TStraightLineObject& line = Line();
    line.AttachEnd(1, a, lpRight);
    line.AttachEnd(2, b, lpLeft);

    a.Selected = b.Selected = line.Selected = true;
    // With both boxes and the line selected, everything moves by (7,9), so P1 goes from (100,25)
    // to (107,34) and both ends stay attached.
    Move(7, 9, -1);
    EXPECT_EQ(line.P1, (TPoint{107, 34}));
    EXPECT_TRUE(line.EndLink(1).Attached());
    EXPECT_TRUE(line.EndLink(2).Attached());

    a.Selected = b.Selected = false;
    // Only the line is selected, so a body drag moves it away from the shapes: both ends detach
    // and the shapes' Links lists empty.
    Move(0, 10, 0);
    EXPECT_EQ(line.P1, (TPoint{107, 44}));
    EXPECT_FALSE(line.EndLink(1).Attached());
    EXPECT_FALSE(line.EndLink(2).Attached());
    EXPECT_TRUE(a.Links().empty());
    EXPECT_TRUE(b.Links().empty());

    // An end dragged off a shape comes off it; the square bit keeps the line level.
    line.AttachEnd(2, b, lpLeft);
    TPoint delta;
    line.MoveHandle(30, 4, delta, snapSquare, {1, 1}, 2);
    EXPECT_EQ(line.P2, (TPoint{337, line.P1.Y}));  // b moved by 7 above
    EXPECT_FALSE(line.EndLink(2).Attached());
}

// The unselected first box shifts the source indices by one. The three selected objects paste
// after the target's own box at indices 1 to 3, and the line's links are remapped to those pasted
// copies.
TEST_F(LinkTest, ClipboardDataKeepsAConnectorOnBothItsShapes) {
    Box({0, 0}, {100, 50});
    TRectangleObject& a = Box({0, 0}, {100, 50});
    TRectangleObject& b = Box({300, 0}, {400, 50});
    TAxisLineObject& line = Axis();
    line.AttachEnd(1, a, lpRight);
    line.AttachEnd(2, b, lpLeft);
    a.Selected = b.Selected = line.Selected = true;
    const std::vector<std::uint8_t> data = MakeClipboardData(Layer);

    TDiagramLayer target;
    target.Add(std::make_unique<TRectangleObject>());
    PasteClipboardData(target, data);
    ASSERT_EQ(target.Count(), 4);
    auto& pasted = static_cast<TAxisLineObject&>(target.Object(3));
    EXPECT_EQ(pasted.EndLink(1).Object, &target.Object(1));
    EXPECT_EQ(pasted.EndLink(2).Object, &target.Object(2));
    EXPECT_EQ(pasted.EndLink(2).ObjectIndex, 2);
    target.ClearSelection();
    target.Object(2).Selected = true;
    TPoint delta;
    // Moving the pasted box b down 40 takes its left point from (300,25) to (300,65), while the
    // source layer's line is untouched.
    target.MoveSelected(0, 40, delta, 0, {1, 1}, 0);
    EXPECT_EQ(pasted.P2, (TPoint{300, 65}));  // the end follows the pasted shape
    EXPECT_EQ(line.P2, (TPoint{300, 25}));
}

TEST_F(LinkTest, LeavingDirections) {
    struct TCase {
        int LinkPoint;
        bool Horizontal;
    };
    const TCase cases[] = {{lpRight, true}, {lpLeft, true}, {lpTop, false}, {lpBottom, false},
                           {lpCentre, false}};
    TRectangleObject& box = Box({0, 0}, {1000, 500});
    // StartHorizontal is preset to the opposite value, so each assertion proves that AttachEnd set
    // it. Left and right leave horizontally; top, bottom and centre leave vertically.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.LinkPoint);
        TAxisLineObject& line = Axis({5000, 5000}, {6000, 6000});
        line.StartHorizontal = !c.Horizontal;
        line.AttachEnd(1, box, c.LinkPoint);
        EXPECT_EQ(line.StartHorizontal, c.Horizontal);
    }
    // Inside the outer bands the nearer side decides.
    TPolygonObject& wide = Add(std::make_unique<TPolygonObject>(), {0, 0}, {1000, 100});
    wide.LinkPoints = {{0, 0}, {0.8, 0.5}, {0.5, 0.2}};
    TAxisLineObject& side = Axis();
    side.AttachEnd(2, wide, 1);
    EXPECT_TRUE(side.EndHorizontal);
    side.AttachEnd(2, wide, 2);
    EXPECT_FALSE(side.EndHorizontal);
    // A connector joined to another takes that end's direction.
    TAxisLineObject& first = Axis();
    first.AttachEnd(2, box, lpRight);
    TAxisLineObject& second = Axis();
    second.AttachEnd(1, first, 1);
    EXPECT_TRUE(second.StartHorizontal);
}

TEST_F(LinkTest, RemovedLinkPointDetachesOnlyItsEnd) {
    TPolygonObject& polygon = Add(std::make_unique<TPolygonObject>(), {0, 0}, {100, 100});
    polygon.LinkPoints = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    TStraightLineObject& line = Line();
    line.AttachEnd(1, polygon, 1);
    line.AttachEnd(2, polygon, 3);
    // Cutting the list from four link points to three removes index 3. End 2 detaches, end 1
    // stays, and the polygon keeps one link.
    polygon.SetProperty(piLinkPoints, TLinkPointArray{{0, 0}, {1, 0}, {1, 1}});
    EXPECT_TRUE(line.EndLink(1).Attached());
    EXPECT_FALSE(line.EndLink(2).Attached());
    EXPECT_EQ(polygon.Links().size(), 1u);
}

TEST_F(LinkTest, IndicesFollowZOrderAndDeletion) {
    TRectangleObject& a = Box({0, 0}, {10, 10});
    TRectangleObject& b = Box({20, 0}, {30, 10});
    TStraightLineObject& line = Line();
    line.AttachEnd(1, a, 0);
    line.AttachEnd(2, b, 0);
    a.Selected = true;
    // a moves from index 0 to the top, so the order becomes b, line, a and the stored indices
    // become 2 and 0.
    Layer.BringSelectedToFront();  // b, line, a
    EXPECT_EQ(line.EndLink(1).ObjectIndex, 2);
    EXPECT_EQ(line.EndLink(2).ObjectIndex, 0);
    Layer.ClearSelection();
    b.Selected = true;
    // Deleting b leaves line at 0 and a at 1. End 2 drops to -1 and detaches.
    Layer.DeleteSelected();  // line, a
    EXPECT_EQ(line.EndLink(1).ObjectIndex, 1);
    EXPECT_EQ(line.EndLink(2).ObjectIndex, -1);
    EXPECT_FALSE(line.EndLink(2).Attached());

    // Deleting either of two joined lines leaves the other with nothing dangling.
    for (int which = 0; which < 2; ++which) {
        TStraightLineObject& p = Line({0, 0}, {5, 5});
        TStraightLineObject& q = Line({9, 9}, {20, 20});
        p.AttachEnd(2, q, 0);
        TStraightLineObject& gone = which ? p : q;
        TStraightLineObject& kept = which ? q : p;
        gone.Selected = true;
        Layer.DeleteSelected();
        EXPECT_FALSE(kept.EndLink(1).Attached());
        EXPECT_FALSE(kept.EndLink(2).Attached());
        EXPECT_TRUE(kept.Links().empty());
        kept.Selected = true;
        Move(3, 3, 0);  // would touch a freed line if anything dangled
        Layer.DeleteSelected();
    }
}

// Each case patches the saved end-2 index and link point, then checks how loading resolves them.
// Only an existing other object with an existing link point stays attached and registers the link
// on the box.
TEST_F(LinkTest, DamagedLinksResolveDetached) {
    struct TCase {
        std::int32_t Index;
        std::int32_t LinkPoint;
        std::int32_t Resolved;
    };
    const TCase cases[] = {
        {0, 4, 0},    // the box's bottom
        {0, 5, -1},   // a link point the box does not have
        {1, 0, -1},   // the line itself
        {2, 0, -1},   // no such object
        {-7, 0, -1},  // negative but not -1
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Index * 100 + c.LinkPoint);
        TDiagramLayer source;
        auto box = std::make_unique<TRectangleObject>();
        box->P2 = {100, 100};
        // Add returns the new object's index, which Object turns back into a reference.
        TBaseObject& target = source.Object(source.Add(std::move(box)));
        auto line = std::make_unique<TStraightLineObject>();
        auto& attached = *line;
        source.Add(std::move(line));
        attached.AttachEnd(2, target, 0);
        TMemStream stream;
        source.SaveToStream(stream);
        // Patch the line's end index and link point, the record's last six bytes.
        stream.SetPosition(stream.Size() - 6);
        WriteField<std::int32_t>(stream, c.Index);
        WriteField<std::uint16_t>(stream, std::uint16_t(c.LinkPoint));
        stream.SetPosition(0);
        TDiagramLayer loaded;
        loaded.LoadVersioned(stream, FileVersion);
        const auto& read = static_cast<const TStraightLineObject&>(loaded.Object(1));
        EXPECT_EQ(read.EndLink(2).ObjectIndex, c.Resolved);
        EXPECT_EQ(read.EndLink(2).Attached(), c.Resolved >= 0);
        EXPECT_EQ(loaded.Object(0).Links().size(), c.Resolved >= 0 ? 1u : 0u);
    }
}

// Only a and the line are selected. The link to a is remapped to the copy's index 0, the link to
// the uncopied b is dropped, and the corner radius and the horizontal start from a's right side
// carry over.
TEST_F(LinkTest, CopiesOfSelectionKeepLinksAmongThemselves) {
    TRectangleObject& a = Box({0, 0}, {100, 50});
    TRectangleObject& b = Box({300, 0}, {400, 50});
    TAxisLineObject& line = Axis();
    line.AttachEnd(1, a, lpRight);
    line.AttachEnd(2, b, lpBottom);
    line.CornerRadius = 99;
    a.Selected = line.Selected = true;
    TDiagramLayer copy;
    copy.AppendCopy(Layer, true);
    ASSERT_EQ(copy.Count(), 2);
    const auto& copied = static_cast<const TAxisLineObject&>(copy.Object(1));
    EXPECT_EQ(copied.EndLink(1).Object, &copy.Object(0));
    EXPECT_FALSE(copied.EndLink(2).Attached());
    EXPECT_EQ(copied.CornerRadius, 99);
    EXPECT_TRUE(copied.StartHorizontal);
}

// Three lines joined end to start form a closed ring; saving and reloading must rebuild every
// join.
TEST_F(LinkTest, RingOfJoinedLinesReadBackFollowsWithoutLooping) {
    TStraightLineObject& a = Line({0, 0}, {100, 0});
    TStraightLineObject& b = Line({100, 0}, {50, 80});
    TStraightLineObject& c = Line({50, 80}, {0, 0});
    a.AttachEnd(2, b, 0);
    b.AttachEnd(2, c, 0);
    c.AttachEnd(2, a, 0);
    TMemStream stream;
    Layer.SaveToStream(stream);
    stream.SetPosition(0);
    TDiagramLayer loaded;
    loaded.LoadVersioned(stream, FileVersion);
    ASSERT_EQ(loaded.Count(), 3);
    loaded.Object(0).Selected = true;
    TPoint delta;
    // A zero move runs the follow logic around the ring without changing anything, which tests for
    // looping.
    loaded.MoveSelected(0, 0, delta, 0, {1, 1}, 1);  // nothing moves
    // Dragging a's start handle by (-30,10) moves a.P1 to (-30,10), and c's end, joined to it,
    // follows.
    loaded.MoveSelected(-30, 10, delta, 0, {1, 1}, 1);
    const auto& ra = static_cast<const TStraightLineObject&>(loaded.Object(0));
    const auto& rc = static_cast<const TStraightLineObject&>(loaded.Object(2));
    EXPECT_EQ(ra.P1, (TPoint{-30, 10}));
    EXPECT_EQ(rc.P2, ra.P1);  // the ring closed behind the dragged corner
    EXPECT_TRUE(ra.EndLink(1).Attached());
    for (std::int32_t i = 0; i < loaded.Count(); ++i)
        EXPECT_FALSE(static_cast<const TBaseConnectorObject&>(loaded.Object(i)).Updating);
}

// Ends at the int32 extremes, the maximum line-end size and a dashed style, checked by counting
// the drawn dashes. The axis part has no expectations: it only has to draw at three very different
// scales and both start directions.
TEST(ConnectorsTest, FarReachingLinesDrawOnlyWhatShows) {
    TRecordingCanvas canvas;
    TDrawContext context;
    context.ScaleX = context.ScaleY = 1.0 / 889;
    TFont font;
    context.DefaultFont = &font;
    TStraightLineObject line;
    line.P1 = {INT32_MIN, 100};
    line.P2 = {INT32_MAX, 100};
    line.LineWidth = 889;
    line.LineStyle = 17;
    line.LineStart = line.LineEnd = MakeLineEnd(leDoubleArrow, 255);
    line.Draw(canvas, context, 0);
    const std::size_t dashes = canvas.FiguresOf(TFig::Line).size();
    EXPECT_GT(dashes, 4000u);  // the 10,000 pixels of the device, a dash every 2
    EXPECT_LT(dashes, 6000u);

    TAxisLineObject axis;
    axis.P1 = {INT32_MIN, INT32_MIN};
    axis.P2 = {INT32_MAX, INT32_MAX};
    axis.CornerRadius = INT32_MAX;
    axis.LineWidth = 4 * 889;
    axis.LineEnd = MakeLineEnd(leBall, 8);
    for (double scale : {1.0 / 889, 1e-6, 2048.0}) {
        context.ScaleX = context.ScaleY = scale;
        QImage image = test::WhiteImage(64, 64);
        TQImageCanvas device(image);
        axis.StartHorizontal = scale > 1;
        axis.Draw(device, context, 0);
        line.Draw(device, context, 0);
    }
}

TEST(ConnectorsTest, RotateAndBoundsKeepTheDirection) {
    TStraightLineObject line;
    line.P1 = {100, 0};
    line.P2 = {0, 50};
    line.LineWidth = 9;
    // Half of the 9-unit width, rounded up to 5, pads every side of the box spanned by (100,0) and
    // (0,50).
    EXPECT_EQ(line.GetBounds(), (TRect{-5, -5, 105, 55}));
    // Flipping horizontally about x=0 with angle 0 negates X: (100,0) becomes (-100,0).
    line.RotateAbout(true, false, {0, 0}, 0);
    EXPECT_EQ(line.P1, (TPoint{-100, 0}));
    EXPECT_EQ(line.P2, (TPoint{0, 50}));
    // A quarter turn about the origin maps (-100,0) to (0,-100) and (0,50) to (-50,0), keeping the
    // direction and the length, which is hypot(100,50).
    line.RotateAbout(false, false, {0, 0}, std::numbers::pi / 2);
    EXPECT_EQ(line.P1, (TPoint{0, -100}));
    EXPECT_EQ(line.P2, (TPoint{-50, 0}));
    EXPECT_NEAR(line.LineLength(), std::hypot(100, 50), 1e-9);
}

// Under style 33, setting the corner radius stores 0 instead of the value asked for.
TEST(ConnectorsTest, DashedConnectorRefusesCornerRadius) {
    TAxisLineObject line;
    line.SetProperty(piCornerRadius, 500);
    EXPECT_EQ(line.CornerRadius, 500);
    line.LineStyle = 33;
    line.SetProperty(piCornerRadius, 700);
    EXPECT_EQ(line.CornerRadius, 0);
}

TEST(ConnectorsTest, AxisRoutes) {
    struct TCase {
        bool StartH, EndH;
        TPoint B;
        std::vector<TPoint> Route;
    };
    // With both ends horizontal, the route turns at half the X distance (11/2 gives 5). With both
    // vertical, it turns at half the Y distance (-21/2 gives -10). With mixed directions there is
    // one corner. Level ends need no corner, and a zero-length route keeps both points.
    const TCase cases[] = {
        {true, true, {11, 20}, {{0, 0}, {5, 0}, {5, 20}, {11, 20}}},
        {true, false, {11, 20}, {{0, 0}, {11, 0}, {11, 20}}},
        {false, true, {11, 20}, {{0, 0}, {0, 20}, {11, 20}}},
        {false, false, {-11, -21}, {{0, 0}, {0, -10}, {-11, -10}, {-11, -21}}},
        {true, false, {11, 0}, {{0, 0}, {11, 0}}},   // ends level: one segment
        {true, true, {0, 20}, {{0, 0}, {0, 20}}},
        {false, false, {0, 0}, {{0, 0}, {0, 0}}},
    };
    for (const TCase& c : cases) {
        const TAxisRoute route = MakeAxisRoute({0, 0}, c.B, c.StartH, c.EndH);
        const auto view = route.View();
        EXPECT_EQ(std::vector<TPoint>(view.begin(), view.end()), c.Route)
            << c.StartH << c.EndH << " " << c.B.X << "," << c.B.Y;
    }
}

// One pixel per 889 units (a point), so dash lengths read in pixels.
class LineDrawTest : public testing::Test {
protected:
    // At 889 units per pixel, a one-pixel line and pixel coordinates can be written as multiples
    // of Px.
    LineDrawTest() {
        Context.ScaleX = Context.ScaleY = 1.0 / 889;
        Font.Height = -10;
        Context.DefaultFont = &Font;
    }
    static constexpr std::int32_t Px = 889;
    TFont Font;
    TDrawContext Context;
    TRecordingCanvas Canvas;
};

// A one-pixel line under style 33 alternates 4 pixels drawn with 2 left blank across the 40-pixel
// row.
TEST_F(LineDrawTest, DashesAreEvenInPixels) {
    QImage image = test::WhiteImage(40, 3);
    {
        TQImageCanvas canvas(image);
        TStraightLineObject line;
        line.P1 = {0, Px};
        line.P2 = {40 * Px, Px};
        line.LineWidth = Px;
        line.LineStyle = 33;
        line.Draw(canvas, Context, 0);
    }
    EXPECT_EQ(test::Picture(image),
              "........................................\n"
              "####..####..####..####..####..####..####\n"
              "........................................\n");

    // Each part of a dashed connector starts its pattern afresh; a dash-dot style
    // alternates its two dashes.
    Canvas.Figures.clear();
    // Both ends are horizontal, so the route runs 10 pixels right, 9 down and 10 right. The
    // expected dashes restart at the start of each part.
    TAxisLineObject axis;
    axis.P1 = {0, 0};
    axis.P2 = {20 * Px, 9 * Px};
    axis.StartHorizontal = axis.EndHorizontal = true;
    axis.LineStyle = 65;
    axis.LineWidth = Px;
    axis.Draw(Canvas, Context, 0);
    std::vector<std::vector<TPoint>> lines;
    for (const TFig& f : Canvas.FiguresOf(TFig::Line)) lines.push_back(f.Points);
    const std::vector<std::vector<TPoint>> expected = {
        {{0, 0}, {1, 0}}, {{3, 0}, {7, 0}}, {{9, 0}, {10, 0}},    // to the middle
        {{10, 0}, {10, 1}}, {{10, 3}, {10, 7}},                   // down: 9 pixels
        {{10, 9}, {11, 9}}, {{13, 9}, {17, 9}}, {{19, 9}, {20, 9}},
    };
    EXPECT_EQ(lines, expected);
}

// The head polygon has its tip at 10000, its back corners at 6444 ± 1778, and its notch at 8222,
// which is half the length back.
TEST_F(LineDrawTest, LineEndFigures) {
    // "Arrow 3" size 2 at scale 1: a dart 3556 long and 3556 wide.
    Context.ScaleX = Context.ScaleY = 1;
    TStraightLineObject line;
    line.P1 = {0, 0};
    line.P2 = {10000, 0};
    line.LineWidth = 666;
    line.LineEnd = 563;
    line.Draw(Canvas, Context, 0);
    auto polygons = Canvas.FiguresOf(TFig::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].Points,
              (std::vector<TPoint>{{10000, 0}, {6444, 1778}, {8222, 0}, {6444, -1778}}));
    EXPECT_EQ(polygons[0].Brush.Color, clBlack);

    // The other figures at the start of a line pointing left, 4 pixels per unit vector.
    struct TCase {
        std::int32_t Kind;
        TFig::TKind Figure;
        std::vector<TPoint> Points;
    };
    // The start is at x=50 pixels with the line leaving rightwards, so each head reaches 8 pixels
    // back and 4 to the side. The ball's ellipse spans (44,-6)-(57,7).
    const TCase cases[] = {
        {leArrow1, TFig::Line, {{58, -4}, {50, 0}, {58, 4}}},
        {leArrow2, TFig::Polygon, {{50, 0}, {58, -4}, {58, 4}}},
        {leDiamond, TFig::Polygon, {{50, 0}, {54, -4}, {58, 0}, {54, 4}}},
        {leStop, TFig::Line, {{50, -4}, {50, 4}}},
        {leBall, TFig::Ellipse, {{44, -6}, {57, 7}}},
    };
    Context.ScaleX = Context.ScaleY = 1.0 / 444.5;  // size 2: d = 4 pixels
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        TStraightLineObject left;
        left.P1 = {22225, 0};  // 50 pixels
        left.P2 = {44450, 0};
        left.LineWidth = 1333;  // 3 pixels
        left.LineStart = MakeLineEnd(c.Kind, 2);
        Canvas.Figures.clear();
        left.Draw(Canvas, Context, 0);
        const auto figures = Canvas.FiguresOf(c.Figure);
        ASSERT_FALSE(figures.empty());
        EXPECT_EQ(figures.back().Points, c.Points);
    }

    // UML heads are filled with FillColor; a double line fills every head with it.
    TStraightLineObject uml;
    uml.P2 = {100 * 889, 0};
    uml.LineEnd = MakeLineEnd(leUmlIsA, 1);
    uml.FillColor = clYellow;
    Canvas.Figures.clear();
    uml.Draw(Canvas, Context, 0);
    EXPECT_EQ(Canvas.FiguresOf(TFig::Polygon).at(0).Brush.Color, clYellow);
}

// Both points coincide, so there is nothing to dash. The head still points right, with its tip at
// (10,10) and its back at x=6.
TEST_F(LineDrawTest, ZeroLengthDashedLineDrawsNoDashesAndPointsRight) {
    TStraightLineObject line;
    line.P1 = line.P2 = {10 * Px, 10 * Px};
    line.LineStyle = 17;
    line.LineWidth = Px;
    line.LineEnd = MakeLineEnd(leArrow2, 2);
    line.Draw(Canvas, Context, 0);
    EXPECT_TRUE(Canvas.FiguresOf(TFig::Line).empty());
    const auto heads = Canvas.FiguresOf(TFig::Polygon);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].Points, (std::vector<TPoint>{{10, 10}, {6, 12}, {6, 8}}));
}

// In reference mode, the base pass draws only a level line with a real width as solid. Slanted and
// zero-width lines set NeedsHighResPass and are drawn by DrawHighRes, and heads are always left to
// the high-resolution pass.
TEST_F(LineDrawTest, BasePassLeavesSlantedAndHairLinesToTheDoublePass) {
    struct TCase {
        TPoint P2;
        std::int32_t LineWidth;
        bool Needs;
        std::size_t BaseLines;
    };
    const TCase cases[] = {
        {{40 * Px, 0}, Px, false, 1},
        {{40 * Px, 30 * Px}, Px, true, 0},
        {{40 * Px, 0}, 0, true, 0},
    };
    Context.Mode = dmReference;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.P2.Y + c.LineWidth);
        TStraightLineObject line;
        line.P2 = c.P2;
        line.LineWidth = c.LineWidth;
        line.LineEnd = 563;
        TRecordingCanvas base, high;
        line.Draw(base, Context, 0);
        EXPECT_EQ(line.NeedsHighResPass, c.Needs);
        std::size_t drawn = 0;
        for (const TFig& f : base.FiguresOf(TFig::Line)) drawn += f.Pen.Style == TPenStyle::Solid;
        EXPECT_EQ(drawn, c.BaseLines);
        EXPECT_TRUE(base.FiguresOf(TFig::Polygon).empty());  // heads wait for the double pass
        // The high-resolution pass runs in final mode, then reference mode is restored for the
        // next case's base pass.
        Context.Mode = dmFinal;
        line.DrawHighRes(high, Context);
        Context.Mode = dmReference;
        EXPECT_EQ(high.FiguresOf(TFig::Polygon).size(), 1u);
        EXPECT_EQ(high.FiguresOf(TFig::Line).size(), c.Needs ? 1u : 0u);
    }

    // A rounded connector draws its straight parts now and its arcs later.
    TAxisLineObject axis;
    axis.P2 = {40 * Px, 30 * Px};
    axis.StartHorizontal = axis.EndHorizontal = true;
    axis.LineWidth = Px;
    axis.CornerRadius = 4 * Px;
    TRecordingCanvas base;
    axis.Draw(base, Context, 0);
    EXPECT_FALSE(axis.NeedsHighResPass);
    EXPECT_EQ(base.FiguresOf(TFig::Line).size(), 3u);
    EXPECT_EQ(base.FiguresOf(TFig::Line)[0].Points, (std::vector<TPoint>{{0, 0}, {17, 0}}));
}

// The route runs from (10,10) right to x=50, down to 70 and right to (90,70) pixels. Points on it
// or a pixel off hit object 7 part 0; points three or more pixels away miss.
TEST(ConnectorsHitTest, OrthogonalRouteIsHitAlongItsSegments) {
    THitBitmap hit(100, 100);
    TDrawContext context;
    context.ScaleX = context.ScaleY = 1.0 / 889;
    context.HitCanvas = &hit.Canvas();
    TFont font;
    context.DefaultFont = &font;
    TRecordingCanvas canvas;
    TAxisLineObject line;
    line.P1 = {10 * 889, 10 * 889};
    line.P2 = {90 * 889, 70 * 889};
    line.StartHorizontal = line.EndHorizontal = true;
    line.LineWidth = 889;
    line.Draw(canvas, context, 7);
    for (TPoint p : {TPoint{20, 10}, TPoint{49, 11}, TPoint{50, 40}, TPoint{51, 40},
                     TPoint{70, 70}, TPoint{88, 69}})
        EXPECT_EQ(hit.HitAt(p.X, p.Y), (THit{7, 0})) << p.X << "," << p.Y;
    for (TPoint p : {TPoint{20, 13}, TPoint{53, 40}, TPoint{30, 40}, TPoint{70, 66}})
        EXPECT_TRUE(hit.HitAt(p.X, p.Y).Empty()) << p.X << "," << p.Y;

    // Selected: green squares on attached ends, handle 1 and 2 in the hit bitmap.
    line.Selected = true;
    line.DrawSelection(canvas, context, 7);
    EXPECT_EQ(hit.HitAt(10, 10), (THit{7, 1}));
    EXPECT_EQ(hit.HitAt(94, 74), (THit{7, 2}));
}

// Every pixel in the 7x7 square around the attached end is painted red first. After DrawSelection
// they must all still be red, while the handle's outline 5 or 6 pixels out is drawn in green 0xBB.
TEST_F(LinkTest, AttachedEndHandlesLeaveTheLineEndInSight) {
    TRectangleObject& box = Box({0, 0}, {20, 20});
    TStraightLineObject& line = Line({0, 0}, {60, 10});
    line.AttachEnd(1, box, lpRight);
    line.Selected = true;
    TDrawContext context;
    TFont font;
    context.DefaultFont = &font;
    QImage image = test::WhiteImage(40, 40);
    const QPoint end(20, 10);  // the attached end
    // What the line drew at its end: an arrowhead's pixels all over the handle's inside.
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x) image.setPixel(end + QPoint(x, y), qRgb(255, 0, 0));
    {
        TQImageCanvas canvas(image);
        line.DrawSelection(canvas, context, 0);
    }
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            EXPECT_EQ(image.pixel(end + QPoint(x, y)), qRgb(255, 0, 0)) << x << "," << y;
    // The ring says the end is attached.
    for (const QPoint ring : {QPoint(-5, 0), QPoint(6, -6), QPoint(0, 5), QPoint(-6, 6)})
        EXPECT_EQ(image.pixel(end + ring), qRgb(0, 0xBB, 0)) << ring.x() << "," << ring.y();
}

// The picture renders 0xFF00FF as 'f', which is the glyph background. The arrow sits at x 0 and
// the stop glyph at x 18, so the stop bar lies in column 20.
TEST(ConnectorsTest, LineEndGlyphs) {
    QImage image = test::WhiteImage(34, 16);
    {
        TQImageCanvas canvas(image);
        DrawLineEndGlyph(canvas, {0, 0}, leArrow2, false);
        DrawLineEndGlyph(canvas, {18, 0}, leStop, true);
    }
    const std::vector<std::string> rows = [&] {
        std::vector<std::string> r;
        const std::string picture = test::Picture(image, {{0xFF00FF, 'f'}});
        for (std::size_t at = 0; at < picture.size(); at = picture.find('\n', at) + 1)
            r.push_back(picture.substr(at, picture.find('\n', at) - at));
        return r;
    }();
    ASSERT_EQ(rows.size(), 16u);
    // A 4-pixel head: the triangle reaches 8 pixels back and 4 to each side of the line.
    EXPECT_EQ(rows[8], "ff############ff..ff############ff");
    EXPECT_EQ(rows[4].substr(0, 16), "fffff#ffffffffff");
    EXPECT_EQ(rows[3], "ffffffffffffffff..ffffffffffffffff");
    EXPECT_EQ(rows[13], rows[3]);
    for (int y = 4; y < 12; ++y) EXPECT_EQ(rows[std::size_t(y)][20], '#') << y;  // the stop bar
}

// Drawing the shadow of a plain line records no figures at all.
TEST(ConnectorsTest, LinesCastNoShadow) {
    TRecordingCanvas canvas;
    TDrawContext context;
    TStraightLineObject line;
    line.P2 = {1000, 1000};
    line.DrawShadow(canvas, context);
    EXPECT_TRUE(canvas.Figures.empty());
}

}  // namespace
}  // namespace quillary
