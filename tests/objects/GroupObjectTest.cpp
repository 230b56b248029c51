/*
 * Exercises TGroupObject across its main behaviours: selection handles, resizing, snapping moves,
 * CreateGroup and Ungroup, saving and cloning, rejection of damaged records, the text property,
 * turning and mirroring, drawing, and connectors. Box, GroupOf and List build rectangles with
 * given anchors and wrap them into groups whose bounds are the members' inner extent. Member order
 * follows argument order, and MemberRect reads a member back by that index. TJoined lays out two
 * boxes joined by a straight line. ExpectJoined checks that a connector's ends point at the right
 * objects of the same list and sit exactly on their link-point positions.
 */
#include "objects/GroupObject.h"

#include "ObjectTestSupport.h"
#include "RecordingCanvas.h"
#include "document/DiagramLayer.h"
#include "document/DrawContext.h"
#include "document/LinkEnd.h"
#include "objects/Connectors.h"
#include "foundation/Exception.h"
#include "objects/CurveLineObject.h"
#include "objects/Shapes.h"
#include "render/HitCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace quillary {
namespace {

using test::RoundTrip;
using test::TRecordingCanvas;

// Builds a styled rectangle spanning r, with the given anchor flags (none by default).
std::unique_ptr<TRectangleObject> Box(TRect r, std::uint8_t anchors = 0) {
    auto box = TRectangleObject::CreateStyled(nullptr);
    box->P1 = r.TopLeft();
    box->P2 = r.BottomRight();
    box->Anchors = anchors;
    return box;
}

// A group of the given members with inner bounds.
std::unique_ptr<TGroupObject> GroupOf(std::vector<std::unique_ptr<TBaseObject>> members) {
    auto group = std::make_unique<TGroupObject>();
    for (auto& m : members) group->AddMember(std::move(m));
    // InnerBounds is set before RecalcBounds so the group's rect is the plain union of member
    // rects (e.g. {0, 0, 1000, 100} in the resize test), not the outer extent that takes in half
    // of each outline.
    group->InnerBounds = true;
    group->RecalcBounds();
    return group;
}

// The fold expression pushes the arguments in order, so index i in the list is the i-th argument.
template <class... T>
std::vector<std::unique_ptr<TBaseObject>> List(std::unique_ptr<T>... objects) {
    std::vector<std::unique_ptr<TBaseObject>> list;
    (list.push_back(std::move(objects)), ...);
    return list;
}

// Returns what() of a thrown Exception, or "(no error)" when f returns normally; other exception
// types pass through.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

TRect MemberRect(const TGroupObject& group, int i) {
    return group.MemberList().Object(i).GetPositionRect();
}

// Handle 7 is the left edge, 8 the right, 5 the top, 6 the bottom, and 1 to 4 the corners. An edge
// handle shows only if some member reacts to that edge, and a corner only if both its edges act.
// So akLeft | akTop yields {1, 5, 7}, while horizontal scaling alone yields just the side handles
// 7 and 8.
TEST(GroupObjectTest, OnlyHandlesThatCanActAreShown) {
    struct Case {
        std::uint8_t anchors;
        std::set<int> handles;
    };
    const Case cases[] = {
        {0, {}},
        {akLeft, {7}},
        {akLeft | akTop, {1, 5, 7}},
        {akRight | akBottom, {4, 6, 8}},
        {akScaleHorizontal, {7, 8}},
        {akScaleVertical, {5, 6}},
        {akScaleHorizontal | akScaleVertical, {1, 2, 3, 4, 5, 6, 7, 8}},
        {akLeft | akRight | akTop | akBottom, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.anchors));
        auto group = GroupOf(List(Box({0, 0, 1000, 1000}, c.anchors), Box({0, 0, 500, 500})));
        group->Selected = true;
        TRecordingCanvas canvas, hit;
        TDrawContext context;
        context.HitCanvas = &hit;
        context.ScaleX = context.ScaleY = 0.1;
        // Every handle is filled on the hit canvas in a colour that encodes the object index (9)
        // and the handle number, which DecodeHitColor recovers.
        group->DrawSelection(canvas, context, 9);
        std::set<int> drawn;
        for (const auto& fill : hit.FiguresOf(TRecordingCanvas::TFigure::FillRect)) {
            const THit h = DecodeHitColor(fill.Brush.Color);
            EXPECT_EQ(h.Index, 9);
            drawn.insert(h.Handle);
        }
        EXPECT_EQ(drawn, c.handles);
    }
}

// In every case, members with akLeft or akRight move their anchored edges with the dragged edge. A
// member anchored on both stretches. A member anchored on one side only moves, keeping its size.
// Scaled members are multiplied by new size over old size about the fixed edge. Anything without a
// flag for the dragged axis stays put.
TEST(GroupObjectTest, ResizingScalesStretchesOrMovesEachMemberPerAxis) {
    // Members: 0 frame (scaled both ways), 1 scaled horizontally, 2 anchored left and right,
    // 3 right, 4 left, 5 scaled vertically, 6 not anchored.
    auto make = [] {
        return GroupOf(List(Box({0, 0, 1000, 100}, akScaleHorizontal | akScaleVertical),
                            Box({1, 1, 3, 3}, akScaleHorizontal), Box({100, 0, 200, 10}, akLeft | akRight),
                            Box({300, 0, 400, 10}, akRight), Box({500, 0, 600, 10}, akLeft),
                            Box({700, 1, 800, 3}, akScaleVertical), Box({900, 0, 950, 10})));
    };
    struct Case {
        const char* name;
        int handle;
        std::int32_t dx, dy;
        TPoint delta;
        TRect bounds;
        std::vector<TRect> members;
    };
    // In the left-edge case, member 1 maps x to 1000 - 2 * (1000 - x), so 1 goes to -998 and 3 to
    // -994. In the bottom-edge case, member 5 scales by 150 / 100, taking y 1 and 3 to 2 and 4.
    const Case cases[] = {
        // 1.5 times about the left edge: 1.5 and 4.5 round to the even 2 and 4.
        {"right edge", 8, 500, 0, {500, 0}, {0, 0, 1500, 100},
         {{0, 0, 1500, 100}, {2, 1, 4, 3}, {100, 0, 700, 10}, {800, 0, 900, 10},
          {500, 0, 600, 10}, {700, 1, 800, 3}, {900, 0, 950, 10}}},
        // Twice as wide about the right edge.
        {"left edge", 7, -1000, 0, {-1000, 0}, {-1000, 0, 1000, 100},
         {{-1000, 0, 1000, 100}, {-998, 1, -994, 3}, {-900, 0, 200, 10}, {300, 0, 400, 10},
          {-500, 0, -400, 10}, {700, 1, 800, 3}, {900, 0, 950, 10}}},
        {"bottom edge", 6, 0, 50, {0, 50}, {0, 0, 1000, 150},
         {{0, 0, 1000, 150}, {1, 1, 3, 3}, {100, 0, 200, 10}, {300, 0, 400, 10},
          {500, 0, 600, 10}, {700, 2, 800, 4}, {900, 0, 950, 10}}},
        {"corner, both axes", 4, 500, 50, {500, 50}, {0, 0, 1500, 150},
         {{0, 0, 1500, 150}, {2, 1, 4, 3}, {100, 0, 700, 10}, {800, 0, 900, 10},
          {500, 0, 600, 10}, {700, 2, 800, 4}, {900, 0, 950, 10}}},
        {"edge stopped at the opposite one", 8, -3000, 0, {-1000, 0}, {0, 0, 0, 100},
         {{0, 0, 0, 100}, {0, 1, 0, 3}, {100, 0, 100, 10}, {-700, 0, -600, 10},
          {500, 0, 600, 10}, {700, 1, 800, 3}, {900, 0, 950, 10}}},
    };
    // In the stopped case, the right edge cannot pass the left one, so only -1000 of the -3000 is
    // applied. Member 3 (akRight) moves by that -1000, while stretched and scaled members collapse
    // to zero width instead of turning inside out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = make();
        TPoint delta;
        // A grid of {1, 1} leaves the drag unsnapped; delta receives the movement actually
        // applied.
        group->MoveHandle(c.dx, c.dy, delta, 0, {1, 1}, c.handle);
        EXPECT_EQ(delta, c.delta);
        EXPECT_EQ(group->GetPositionRect(), c.bounds);
        for (std::size_t i = 0; i < c.members.size(); ++i)
            EXPECT_EQ(MemberRect(*group, int(i)), c.members[i]) << "member " << i;
    }
}

// A handle whose edge no member reacts to does nothing and reports a zero delta. A group of zero
// height or width keeps its scaled member unchanged instead of scaling by a ratio with a zero
// divisor, though the delta is still reported.
TEST(GroupObjectTest, ResizingNeedsAnAnchoredEdgeAndSurvivesZeroSizes) {
    struct Case {
        const char* name;
        std::uint8_t anchors;
        TRect member;
        int handle;
        std::int32_t dx, dy;
        TPoint delta;
        TRect memberAfter;
    };
    const Case cases[] = {
        {"no anchors", 0, {0, 0, 100, 100}, 4, 50, 50, {0, 0}, {0, 0, 100, 100}},
        {"left only, right handle", akLeft, {0, 0, 100, 100}, 8, 50, 0, {0, 0}, {0, 0, 100, 100}},
        {"left only, left handle", akLeft, {0, 0, 100, 100}, 7, 50, 0, {50, 0}, {50, 0, 150, 100}},
        {"flat group, top up", akScaleVertical, {0, 50, 100, 50}, 5, 0, -100, {0, -100}, {0, 50, 100, 50}},
        {"flat group, bottom down", akScaleVertical, {0, 50, 100, 50}, 6, 0, 100, {0, 100}, {0, 50, 100, 50}},
        {"narrow group, left out", akScaleHorizontal, {50, 0, 50, 100}, 7, -100, 0, {-100, 0}, {50, 0, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto group = GroupOf(List(Box(c.member, c.anchors)));
        const TRect before = group->GetPositionRect();
        // Preset to {7, 7} so the test sees MoveHandle overwrite delta even when nothing moves.
        TPoint delta{7, 7};
        group->MoveHandle(c.dx, c.dy, delta, 0, {1, 1}, c.handle);
        EXPECT_EQ(delta, c.delta);
        // When nothing moved, the group's own bounds must be unchanged too.
        if (c.delta == TPoint{}) {
            EXPECT_EQ(group->GetPositionRect(), before);
        }
        EXPECT_EQ(MemberRect(*group, 0), c.memberAfter);
    }
}

// The drag of (120, 80) would put the top middle at (2620, 1080); snapping it to (2600, 1100)
// makes the applied delta (100, 100). Every member moves by that delta, as member 1 shows.
TEST(GroupObjectTest, MovingSnapsTheNearestLinkPointAndCarriesTheMembers) {
    TDiagramLayer layer;
    layer.Add(Box({1000, 1000, 2000, 1500}));
    layer.Add(Box({3000, 1200, 4000, 2000}));
    layer.SelectAll();
    auto group = TGroupObject::CreateGroup(layer, false, true);
    ASSERT_EQ(group->GetPositionRect(), (TRect{1000, 1000, 4000, 2000}));
    TPoint delta;
    // The top middle (2500, 1000) snaps to (2600, 1100) on a grid of 100.
    group->MoveHandle(120, 80, delta, 0, {100, 100}, 0);
    EXPECT_EQ(delta, (TPoint{100, 100}));
    EXPECT_EQ(group->GetPositionRect(), (TRect{1100, 1100, 4100, 2100}));
    EXPECT_EQ(MemberRect(*group, 1), (TRect{3100, 1300, 4100, 2100}));
}

TEST(GroupObjectTest, CreateGroupCopiesTheSelectionAndSetsAnchors) {
    TDiagramLayer layer;
    layer.Add(Box({0, 0, 1000, 1000}));
    layer.Add(Box({5000, 0, 6000, 1000}));
    layer.Add(Box({2000, 3000, 3000, 4000}));
    layer.Object(0).Selected = layer.Object(2).Selected = true;

    // Only objects 0 and 2 are selected, so the group holds copies of those two in layer order.
    // The layer keeps all three originals.
    auto group = TGroupObject::CreateGroup(layer, true, false);
    EXPECT_EQ(group->Name, "Group");
    ASSERT_EQ(group->MemberList().Count(), 2);
    EXPECT_EQ(MemberRect(*group, 1), (TRect{2000, 3000, 3000, 4000}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(group->MemberList().Object(i).Selected);
        // With no anchors on any selected object, each copy gets scaling on both axes.
        EXPECT_EQ(group->MemberList().Object(i).Anchors, akScaleHorizontal | akScaleVertical);
    }
    // The outer extent takes in half of each outline (666 units wide).
    EXPECT_EQ(group->GetPositionRect(), (TRect{-333, -333, 3333, 4333}));
    EXPECT_FALSE(group->InnerBounds);
    EXPECT_TRUE(group->LinkPoints.empty());
    EXPECT_EQ(layer.Count(), 3);

    layer.Object(0).Anchors = akLeft;  // an edge anchor: the others stay unanchored
    // With the third argument true, the group gets four link points in the order top, bottom,
    // left, right middle, and inner bounds.
    auto linked = TGroupObject::CreateGroup(layer, true, true);
    EXPECT_EQ(linked->MemberList().Object(0).Anchors, akLeft);
    EXPECT_EQ(linked->MemberList().Object(1).Anchors, 0);
    EXPECT_EQ(linked->LinkPoints, (TLinkPointArray{{0.5, 0}, {0.5, 1}, {0, 0.5}, {1, 0.5}}));
    EXPECT_TRUE(linked->InnerBounds);
    EXPECT_EQ(linked->GetPositionRect(), (TRect{0, 0, 3000, 4000}));
    // Reading back keeps InnerBounds because the saved bounds still equal the members' inner
    // extent.
    EXPECT_TRUE(RoundTrip(*linked)->InnerBounds);
}

// Ungroup appends a selected copy of every member after the layer's existing objects, even member
// 1, which was deselected. The layer's earlier object is left unselected, and the group keeps its
// own members.
TEST(GroupObjectTest, UngroupAppendsSelectedCopies) {
    TDiagramLayer layer;
    layer.Add(Box({0, 0, 10, 10}));
    auto group = GroupOf(List(Box({100, 0, 200, 50}), Box({300, 0, 400, 50})));
    group->Members()->Object(1).Selected = false;
    group->Ungroup(layer);
    ASSERT_EQ(layer.Count(), 3);
    EXPECT_FALSE(layer.Object(0).Selected);
    EXPECT_TRUE(layer.Object(1).Selected && layer.Object(2).Selected);
    EXPECT_EQ(layer.Object(2).GetPositionRect(), (TRect{300, 0, 400, 50}));
    EXPECT_EQ(group->MemberList().Count(), 2);
}

TEST(GroupObjectTest, RecordsAndClonesKeepMembersAndLinkPoints) {
    auto inner = GroupOf(List(TTextObject::CreateText("deep")));
    auto curve = TCurveLineObject::CreateStyled(nullptr);
    curve->Points = {{0, 0}, {500, 700}, {900, 100}};
    curve->UpdateBoundsFromPoints();
    auto group = GroupOf(List(Box({0, 0, 1000, 1000}, akLeft), std::move(curve), std::move(inner)));
    group->LinkPoints = {{0.25, 0}, {1, 0.75}};
    group->Name = "outer";

    // Checks names, link points and bounds, members and their selection and anchors, the curve's
    // points, and text found inside the nested group.
    auto check = [&](const TGroupObject& copy, bool innerBounds) {
        EXPECT_EQ(copy.Name, "outer");
        EXPECT_EQ(copy.LinkPoints, group->LinkPoints);
        EXPECT_EQ(copy.InnerBounds, innerBounds);
        EXPECT_EQ(copy.GetPositionRect(), group->GetPositionRect());
        ASSERT_EQ(copy.MemberList().Count(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(copy.MemberList().Object(i).Selected);
        EXPECT_EQ(copy.MemberList().Object(0).Anchors, akLeft);
        EXPECT_EQ(static_cast<const TCurveLineObject&>(copy.MemberList().Object(1)).Points.size(), 3u);
        const auto& nested = static_cast<const TGroupObject&>(copy.MemberList().Object(2));
        EXPECT_EQ(nested.GetProperty(piText).AsString(), "deep");
    };
    SCOPED_TRACE("read back");
    check(*RoundTrip(*group), true);
    SCOPED_TRACE("clone");
    check(static_cast<const TGroupObject&>(*group->Clone()), true);

    // Bounds other than the members' inner extent read back as outer bounds.
    group->P2.X += 1;
    // One unit past the members' extent, the bounds no longer match on reading, so they are taken
    // as outer bounds.
    EXPECT_FALSE(RoundTrip(*group)->InnerBounds);

    // Version 1 has no link points.
    TMemStream old;
    // A version-1 record: the base record and a member count of 0, with no link-point section
    // after it. The load must consume exactly these bytes.
    test::WriteBaseRecord(old, 1);
    WriteField<std::uint16_t>(old, 0);
    old.SetPosition(0);
    TGroupObject empty;
    empty.LoadVersioned(old, 1);
    EXPECT_EQ(old.Position(), old.Size());
    EXPECT_TRUE(empty.LinkPoints.empty());
    EXPECT_FALSE(empty.InnerBounds);
}

// `depth` groups inside each other, the innermost empty.
void WriteNestedGroups(TBaseStream& stream, int depth, double linkX = 0.5) {
    // Writes the group headers outermost first. Each has a member count of 1 with a byte 8 before
    // the nested record, except the innermost, which has 0. Then one link-point tail per level: a
    // count of 1 and the pair (linkX, 0.5). The tails close the nested records innermost first,
    // because each nested record ends before its parent's tail.
    for (int level = 0; level < depth; ++level) {
        test::WriteBaseRecord(stream, 19);
        WriteField<std::uint16_t>(stream, level + 1 < depth ? 1 : 0);
        if (level + 1 < depth) WriteField<std::uint8_t>(stream, 8);
    }
    for (int level = 0; level < depth; ++level) {
        WriteField<std::uint16_t>(stream, 1);
        const double point[2] = {linkX, 0.5};
        stream.Write(point, sizeof point);
    }
}

// A nesting of 150 levels loads, while 5000 levels and a non-finite link point are refused with a
// plain "Invalid diagram". A stream cut one byte short throws EInOutError instead.
TEST(GroupObjectTest, DamagedRecordsFailCleanly) {
    struct Case {
        const char* name;
        int depth;
        double linkX;
        std::string message;
    };
    const Case cases[] = {
        {"nested 150 deep", 150, 0.5, "(no error)"},
        {"nested beyond the limit", 5000, 0.5, "Invalid diagram"},
        {"NaN link point", 2, std::numeric_limits<double>::quiet_NaN(), "Invalid diagram"},
        {"infinite link point", 1, std::numeric_limits<double>::infinity(), "Invalid diagram"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemStream stream;
        WriteNestedGroups(stream, c.depth, c.linkX);
        stream.SetPosition(0);
        TGroupObject group;
        EXPECT_EQ(MessageOf([&] { group.LoadVersioned(stream, 19); }), c.message);
    }
    TMemStream truncated;
    WriteNestedGroups(truncated, 3);
    // Cutting the last byte leaves the final link-point double incomplete.
    truncated.SetPosition(truncated.Size() - 1);
    truncated.Truncate();
    truncated.SetPosition(0);
    TGroupObject group;
    EXPECT_THROW(group.LoadVersioned(truncated, 19), EInOutError);
}

// A plain text member wins wherever it sits. Otherwise the last member in the list that carries
// text is used, and text inside nested groups is not searched, so a group holding only a nested
// group yields an empty string.
TEST(GroupObjectTest, TextPropertyComesFromTheTextMember) {
    auto titled = [](std::unique_ptr<TRectangleObject> box, const char* text) {
        box->SetText(text);
        return box;
    };
    struct Case {
        const char* name;
        std::vector<std::unique_ptr<TBaseObject>> members;
        std::string text;
    };
    // Not const because each case's members are moved out into GroupOf below.
    Case cases[] = {
        {"a plain text object wins", List(titled(Box({}), "low"), TTextObject::CreateText("plain"),
                                          titled(Box({}), "top")), "plain"},
        {"else the topmost carrying text", List(titled(Box({}), "low"), titled(Box({}), "top"),
                                                GroupOf(List(TTextObject::CreateText("nested")))), "top"},
        {"none", List(GroupOf(List(TTextObject::CreateText("nested")))), ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupOf(std::move(c.members))->GetProperty(piText).AsString(), c.text);
    }
    // Asking for a property a group does not support throws with the class name and the property's
    // number.
    EXPECT_EQ(MessageOf([] { TGroupObject().GetProperty(piLineWidth); }),
              "Invalid property for TGroupObject: 4");
}

TEST(GroupObjectTest, TurningAndMirroringMoveEveryMemberAndTheLinkPoints) {
    auto make = [] {
        auto curve = TCurveLineObject::CreateStyled(nullptr);
        curve->Points = {{0, 0}, {100, 30}, {200, 100}};
        curve->UpdateBoundsFromPoints();
        auto group = GroupOf(List(Box({0, 0, 200, 100}), std::move(curve)));
        group->LinkPoints = {{0.5, 0}, {0.5, 1}, {0, 0.5}, {1, 0.5}};
        return group;
    };
    auto turned = make();
    turned->RotateAbout(false, false, {0, 0}, std::acos(-1.0) / 2);  // (x, y) -> (-y, x)
    // The box {0, 0, 200, 100} turned about the origin becomes {-100, 0, 0, 200}, and the curve
    // point (100, 30) becomes (-30, 100).
    EXPECT_EQ(turned->GetPositionRect(), (TRect{-100, 0, 0, 200}));
    EXPECT_EQ(MemberRect(*turned, 0), (TRect{-100, 0, 0, 200}));
    EXPECT_EQ(static_cast<const TCurveLineObject&>(turned->MemberList().Object(1)).Points,
              (std::vector<TPoint>{{0, 0}, {-30, 100}, {-100, 200}}));
    // The link points are relative to the group's new bounds: the old top middle (0.5, 0) now lies
    // on the right, at (1, 0.5). Near-equality is used because a quarter turn from acos(-1) / 2 is
    // not exact.
    const TLinkPointArray expected = {{1, 0.5}, {0, 0.5}, {0.5, 0}, {0.5, 1}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(turned->LinkPoints[k].X, expected[k].X, 1e-12);
        EXPECT_NEAR(turned->LinkPoints[k].Y, expected[k].Y, 1e-12);
    }

    auto mirrored = make();
    mirrored->LinkPoints = {{0.25, 0}};
    // Mirrored left to right about x = 0: the bounds become {-200, 0, 0, 100}, and a link point's
    // x becomes 1 - x, so 0.25 turns into 0.75.
    mirrored->RotateAbout(true, false, {0, 0}, 0);
    EXPECT_EQ(mirrored->GetPositionRect(), (TRect{-200, 0, 0, 100}));
    EXPECT_EQ(MemberRect(*mirrored, 1), (TRect{-200, 0, 0, 100}));
    EXPECT_EQ(mirrored->LinkPoints, (TLinkPointArray{{0.75, 0}}));
}

TEST(GroupObjectTest, MembersDrawInTheGroupsColourWithoutEditMarks) {
    auto group = GroupOf(List(Box({0, 0, 1000, 1000}), Box({2000, 0, 3000, 1000})));
    group->LinkPoints = {{0.5, 0}, {0.5, 1}};
    TRecordingCanvas canvas, hit;
    TDrawContext context;
    context.ScaleX = context.ScaleY = 0.01;
    context.Mode = dmEditLinkPoints;
    context.HitCanvas = &hit;
    // Members draw into the hit canvas in the colour of index 5, so a click on any member hits the
    // group itself.
    group->Draw(canvas, context, 5);
    const auto rectangles = hit.FiguresOf(TRecordingCanvas::TFigure::Rectangle);
    ASSERT_EQ(rectangles.size(), 2u);
    for (const auto& r : rectangles) EXPECT_EQ(r.Brush.Color, HitColor(5));
    // Only the group's own two link points are crossed (two lines each).
    int red = 0;
    // Two link points with two crossing lines each make 4. The boxes' own link points draw no red
    // marks inside the group.
    for (const auto& line : canvas.FiguresOf(TRecordingCanvas::TFigure::Line))
        red += line.Pen.Color == clRed;
    EXPECT_EQ(red, 4);
}

// ---- connectors

enum { ShapeLeft = 1, ShapeRight = 2 };

// Boxes a (left) and b (right) joined by a line from a's right side to b's left side.
struct TJoined {
    TDiagramLayer Layer;
    TRectangleObject* A;
    TRectangleObject* B;
    TStraightLineObject* Line;

    explicit TJoined(std::uint8_t anchorsA = 0, std::uint8_t anchorsB = 0) {
        A = Add(Box({0, 0, 1000, 1000}, anchorsA));
        B = Add(Box({3000, 0, 4000, 1000}, anchorsB));
        Line = Add(TStraightLineObject::CreateStyled(nullptr));
        Line->AttachEnd(1, *A, ShapeRight);
        Line->AttachEnd(2, *B, ShapeLeft);
    }
    // The raw pointer is taken before the unique_ptr is moved into the layer, since the moved-from
    // pointer is empty.
    template <class T>
    T* Add(std::unique_ptr<T> object) {
        T* placed = object.get();
        Layer.Add(std::move(object));
        return placed;
    }
};

// The connector at `line` runs from object `a`'s right side to object `b`'s left side.
void ExpectJoined(const TBaseObjectList& list, int a, int b, int line) {
    // The ends are compared by address with objects of the same list, so a copied connector must
    // point at the copied boxes, not the originals.
    const TBaseObject& connector = list.Object(line);
    ASSERT_TRUE(connector.IsConnector());
    const auto ends = connector.LinkEnds();
    EXPECT_EQ(ends[0].Object, &list.Object(a));
    EXPECT_EQ(ends[0].LinkPoint, ShapeRight);
    EXPECT_EQ(ends[1].Object, &list.Object(b));
    EXPECT_EQ(ends[1].LinkPoint, ShapeLeft);
    EXPECT_EQ(connector.P1, list.Object(a).LinkPointPosition(ShapeRight));
    EXPECT_EQ(connector.P2, list.Object(b).LinkPointPosition(ShapeLeft));
}

const TGroupObject& GroupAt(const TBaseObjectList& list, int i) {
    return static_cast<const TGroupObject&>(list.Object(i));
}

// The connector stays joined to its boxes at every stage. Grouping copies all three objects. The
// group is then read back into a second layer after one box and restored from a snapshot. Finally
// it is ungrouped, which appends the members as objects 2 to 4, and deleting the group shifts them
// to 1 to 3.
TEST(GroupObjectTest, AMemberConnectorStaysLinkedThroughSaveLoadUndoAndUngroup) {
    TJoined joined;
    joined.Layer.SelectAll();
    auto group = TGroupObject::CreateGroup(joined.Layer, true, false);
    SCOPED_TRACE("grouped");
    ExpectJoined(group->MemberList(), 0, 1, 2);

    TDiagramLayer layer;
    layer.Add(Box({-5000, 0, -4000, 100}));
    layer.Add(RoundTrip(*group));
    SCOPED_TRACE("read back");
    ExpectJoined(GroupAt(layer, 1).MemberList(), 0, 1, 2);

    TMemStream snapshot;
    layer.SaveToStream(snapshot);
    snapshot.SetPosition(0);
    layer.RestoreSnapshot(snapshot);
    SCOPED_TRACE("undone");
    ExpectJoined(GroupAt(layer, 1).MemberList(), 0, 1, 2);

    GroupAt(layer, 1).Ungroup(layer);
    layer.Delete(1);
    ASSERT_EQ(layer.Count(), 4);
    SCOPED_TRACE("ungrouped");
    ExpectJoined(layer, 1, 2, 3);
    // The link is live: the connector follows when its box moves.
    layer.ClearSelection();
    TPoint delta;
    layer.Object(2).MoveHandle(500, 700, delta, 0, {1, 1}, -1);
    ExpectJoined(layer, 1, 2, 3);
}

// A is anchored left and B right, so dragging the right edge by 2000 moves only B, to {5000, 0,
// 6000, 1000}. The member line must then follow B's link point, and again after a 30-degree turn
// and a top-to-bottom mirror about (2000, 500).
TEST(GroupObjectTest, MemberConnectorsStayOnTheirLinkPointsWhenMembersMoveUnequally) {
    TJoined joined(akLeft, akRight);
    joined.Layer.SelectAll();
    auto group = TGroupObject::CreateGroup(joined.Layer, true, false);
    TPoint delta;
    group->MoveHandle(2000, 0, delta, 0, {1, 1}, 8);
    EXPECT_EQ(MemberRect(*group, 1), (TRect{5000, 0, 6000, 1000}));
    SCOPED_TRACE("right edge dragged");
    ExpectJoined(group->MemberList(), 0, 1, 2);
    group->RotateAbout(false, false, {2000, 500}, std::acos(-1.0) / 6);
    SCOPED_TRACE("turned");
    ExpectJoined(group->MemberList(), 0, 1, 2);
    group->RotateAbout(false, true, {2000, 500}, 0);
    SCOPED_TRACE("mirrored");
    ExpectJoined(group->MemberList(), 0, 1, 2);
}

// Only A and the line are grouped. The line's end on A is redirected to the copy of A, and its end
// on B, which stays outside, is cleared to null.
TEST(GroupObjectTest, AMemberLinkToAnObjectLeftOutsideIsDropped) {
    TJoined joined;
    joined.A->Selected = joined.Line->Selected = true;
    auto group = TGroupObject::CreateGroup(joined.Layer, true, false);
    const auto ends = group->MemberList().Object(1).LinkEnds();
    EXPECT_EQ(ends[0].Object, &group->MemberList().Object(0));
    EXPECT_EQ(ends[1].Object, nullptr);
}

// Link point 3 of a group made with link points is its right middle. A connector outside the group
// stays on it after a move, a resize of the right edge and a quarter turn. After the layer is
// saved and loaded, the connector refers to the loaded group at the same link point.
TEST(GroupObjectTest, ConnectorsOutsideFollowTheGroupsLinkPoints) {
    TJoined parts;
    parts.Layer.Delete(2);
    parts.Layer.SelectAll();
    TDiagramLayer layer;
    layer.Add(TGroupObject::CreateGroup(parts.Layer, true, true));
    auto& group = static_cast<TGroupObject&>(layer.Object(0));
    layer.Add(Box({8000, 3000, 9000, 4000}));
    auto line = TConnectorObject::CreateStyled(nullptr);
    auto& connector = *line;
    layer.Add(std::move(line));
    connector.AttachEnd(1, group, 3);  // the right middle
    connector.AttachEnd(2, layer.Object(1), ShapeLeft);

    auto expectOnGroup = [&] { EXPECT_EQ(connector.P1, group.LinkPointPosition(3)); };
    TPoint delta;
    group.MoveHandle(250, -400, delta, 0, {1, 1}, -1);
    SCOPED_TRACE("moved");
    expectOnGroup();
    group.MoveHandle(1000, 0, delta, 0, {1, 1}, 8);
    SCOPED_TRACE("resized");
    expectOnGroup();
    group.RotateAbout(false, false, {0, 0}, std::acos(-1.0) / 2);
    SCOPED_TRACE("turned");
    expectOnGroup();

    TMemStream stream;
    layer.SaveToStream(stream);
    stream.SetPosition(0);
    TDiagramLayer loaded;
    loaded.LoadVersioned(stream, 19);
    EXPECT_EQ(loaded.Object(2).LinkEnds()[0].Object, &loaded.Object(0));
    EXPECT_EQ(loaded.Object(2).LinkEnds()[0].LinkPoint, 3);
}

}  // namespace
}  // namespace quillary
