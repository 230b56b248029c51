/*
 * Checks TBaseObject behaviour through small test kinds. It covers the kind registry, property
 * access by number and the TPropertyObject bag that holds copied values, and handle moves with
 * grid snapping, symmetric resizing and saturation. It also covers rotating, mirroring and scaling
 * with ties-to-even rounding, the versioned base stream record, connector links that follow and
 * forget their objects, and TDrawContext coordinate mapping.
 */
#include "TestKinds.h"

#include "document/BaseObject.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/PropertyObject.h"
#include "foundation/Exception.h"
#include "foundation/MemStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillary {
namespace {

using test::TTestBoxObject;
using test::TTestGroupObject;
using test::TTestLineObject;

// The leading T and a trailing "Object" are removed, so "TObject" leaves an empty name.
TEST(ObjectKinds, KindNameDropsPrefixAndObjectSuffix) {
    EXPECT_EQ(KindName("TRectangleObject"), "Rectangle");
    EXPECT_EQ(KindName("TTestBoxObject"), "TestBox");
    EXPECT_EQ(KindName("TObject"), "");
}

// Creating an unregistered kind throws "Invalid diagram". Kind 2 is registered, and registering it
// again throws logic_error.
TEST(ObjectKinds, UnregisteredKindsAreNoDiagram) {
    for (int kind : {0, 1, 3, 12, 13, 255}) {
        EXPECT_FALSE(IsObjectKindRegistered(kind));
        try {
            CreateObjectOfKind(kind);
            FAIL() << kind;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid diagram");
        }
    }
    EXPECT_EQ(CreateObjectOfKind(2)->ObjectKind(), 2);
    EXPECT_THROW(RegisterObjectKind(2, [] { return std::unique_ptr<TBaseObject>(); }),
                 std::logic_error);
}

TEST(Properties, UnknownNumberFailsWithClassNameAndNumber) {
    TTestGroupObject group;
    try {
        // Reading an unknown property number throws, naming the class and the number.
        group.GetProperty(4);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid property for TTestGroupObject: 4");
    }
    group.SetProperty(4, 7);  // ignored
    // The rejected set adds nothing, so the group still has only its Name and Anchors bits.
    EXPECT_EQ(group.PropertyMask(), PropertyBit(piName) | PropertyBit(piAnchors));
}

TEST(Properties, BagKeepsValuesAfterTheSourceIsGone) {
    TPropertyObject bag;
    {
        auto box = TTestBoxObject::Make({0, 0, 10, 10});
        box->Name = "source";
        box->FillColor = 0x123456;
        box->LinkPoints = {{0.25, 0.75}};
        // Assign copies values into the bag, so the box can be destroyed afterwards.
        bag.Assign(*box);
    }
    EXPECT_EQ(bag.PropertyMask(), TTestBoxObject().PropertyMask());
    TTestBoxObject target;
    target.P1 = {5, 5};
    target.Assign(bag);
    EXPECT_EQ(target.Name, "source");
    EXPECT_EQ(target.FillColor, 0x123456);
    ASSERT_EQ(target.LinkPoints.size(), 1u);
    EXPECT_EQ(target.LinkPoints[0], (TFloatPoint{0.25, 0.75}));
    // Assign copies the corners last, so the bag's position wins.
    EXPECT_EQ(target.P1, (TPoint{0, 0}));
    EXPECT_EQ(target.P2, (TPoint{10, 10}));
}

// Of the numbers set, only 27 is kept, so reading 28 throws. Name is answered by the base even
// though the bag holds no Name bit. A stored int cannot be read as a string, and the bag is no
// kind, so it cannot be cloned and has kind -1.
TEST(Properties, BagStoresOnlyItsOwnRange) {
    TPropertyObject bag;
    bag.SetProperty(27, 1);
    bag.SetProperty(28, 1);
    bag.SetProperty(31, 1);
    bag.SetProperty(-1, 1);
    EXPECT_EQ(bag.PropertyMask(), PropertyBit(27));
    EXPECT_EQ(bag.GetProperty(27).AsInt(), 1);
    EXPECT_THROW(bag.GetProperty(28), Exception);
    EXPECT_EQ(bag.GetProperty(piName).AsString(), "");  // the base answers for Name
    EXPECT_THROW(bag.GetProperty(27).AsString(), Exception);
    EXPECT_EQ(bag.Clone(), nullptr);
    EXPECT_EQ(bag.ObjectKind(), -1);
}

TEST(Properties, CloneCopiesPropertiesAndCorners) {
    auto box = TTestBoxObject::Make({1, 2, 3, 4});
    box->LineColor = 77;
    box->Anchors = akLeft | akBottom;
    auto copy = box->Clone();
    auto* b = dynamic_cast<TTestBoxObject*>(copy.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->LineColor, 77);
    EXPECT_EQ(b->Anchors, akLeft | akBottom);
    EXPECT_EQ(b->GetPositionRect(), (TRect{1, 2, 3, 4}));
}

// One handle move: d is the requested offset, snap holds snap flags, grid is the snap step, handle
// picks what moves, and after and delta are the expected rectangle and reported shift.
struct MoveCase {
    const char* what;
    bool linkPoints;
    TRect before;
    TPoint d;
    int snap;
    TPoint grid;
    int handle;
    TRect after;
    TPoint delta;
};

// In "bottom-right snaps each edge", 100 + 13 = 113 snaps to 110 and 100 + 26 = 126 snaps to 130,
// so delta is (10, 30). In "far coordinates saturate", 2147483600 + 100 is clamped to 2147483647.
// With snapSymmetric the right edge moves 20 and the left edge moves -20.
TEST(MoveHandle, SnapsClampsAndReportsTheDelta) {
    const MoveCase cases[] = {
        {"body, grid 1 moves exactly", true, {10, 10, 30, 30}, {7, -3}, 0, {1, 1}, 0,
         {17, 7, 37, 27}, {7, -3}},
        {"body snaps the nearest link point (first on ties)", true, {3, 3, 23, 23}, {4, 0}, 0,
         {10, 10}, 0, {10, 0, 30, 20}, {7, -3}},
        {"body without link points snaps the offset", false, {3, 3, 23, 23}, {14, -6}, 0,
         {10, 10}, 0, {13, -7, 33, 13}, {10, -10}},
        {"top-left stops at the opposite corner", true, {0, 0, 100, 100}, {150, 150}, 0, {1, 1},
         1, {100, 100, 100, 100}, {100, 100}},
        {"bottom-right snaps each edge", true, {0, 0, 100, 100}, {13, 26}, 0, {10, 10}, 4,
         {0, 0, 110, 130}, {10, 30}},
        {"top middle moves only the top", true, {0, 0, 100, 100}, {5, -37}, 0, {10, 10}, 5,
         {0, -40, 100, 100}, {0, -40}},
        {"right middle about the centre", true, {0, 0, 100, 50}, {20, 0}, snapSymmetric,
         {10, 10}, 8, {-20, 0, 120, 50}, {20, 0}},
        {"other handles move plainly", true, {0, 0, 10, 10}, {3, 4}, 0, {10, 10}, -1,
         {3, 4, 13, 14}, {3, 4}},
        {"far coordinates saturate", true, {0, 0, 2147483600, 10}, {100, 0}, 0, {1, 1}, -1,
         {100, 0, 2147483647, 10}, {100, 0}},
        {"a grid below 1 counts as 1", true, {0, 0, 10, 10}, {3, 4}, 0, {0, -5}, 0,
         {3, 4, 13, 14}, {3, 4}},
    };
    for (const MoveCase& c : cases) {
        std::unique_ptr<TBaseObject> object;
        // The group kind stands in for an object with no link points, so the body offset itself is
        // snapped to the grid.
        if (c.linkPoints)
            object = TTestBoxObject::Make(c.before);
        else
            object = std::make_unique<TTestGroupObject>();
        object->P1 = c.before.TopLeft();
        object->P2 = c.before.BottomRight();
        // The delta is preset to a marker so that a move that never writes it fails.
        TPoint delta{-999, -999};
        object->MoveHandle(c.d.X, c.d.Y, delta, c.snap, c.grid, c.handle);
        EXPECT_EQ(object->GetPositionRect(), c.after) << c.what;
        EXPECT_EQ(delta, c.delta) << c.what;
    }
}

TEST(Geometry, RotateMirrorsAndNormalises) {
    TTestBoxObject box;
    box.P1 = {10, 0};
    box.P2 = {20, 5};
    box.LinkPoints = {{0.25, 0.1}};
    // Mirroring left to right about x = 0 turns 10..20 into -20..-10, and the box's link point X
    // turns from 0.25 into 1 - 0.25 = 0.75.
    box.RotateAbout(true, false, {0, 0}, 0);
    EXPECT_EQ(box.GetPositionRect(), (TRect{-20, 0, -10, 5}));
    EXPECT_DOUBLE_EQ(box.LinkPoints[0].X, 0.75);  // the box has the LinkPoints property
    EXPECT_DOUBLE_EQ(box.LinkPoints[0].Y, 0.1);

    TTestGroupObject group;  // no LinkPoints property: its link points stay
    group.P1 = {10, 0};
    group.P2 = {20, 5};
    group.LinkPoints = {{0.25, 0.1}};
    // A quarter turn about the origin takes (x, y) to (-y, x), so (10, 0)-(20, 5) becomes (-5,
    // 10)-(0, 20) once normalised.
    group.RotateAbout(false, false, {0, 0}, std::numbers::pi / 2);
    EXPECT_EQ(group.GetPositionRect(), (TRect{-5, 10, 0, 20}));
    // A top-to-bottom mirror then turns y 10..20 into -20..-10.
    group.RotateAbout(false, true, {0, 0}, 0);
    EXPECT_EQ(group.GetPositionRect(), (TRect{-5, -20, 0, -10}));
    EXPECT_DOUBLE_EQ(group.LinkPoints[0].Y, 0.1);
}

TEST(Geometry, ScaleAboutRoundsHalvesToEven) {
    TTestBoxObject box;
    box.P1 = {1, 3};
    box.P2 = {5, 7};
    box.ScaleAbout({0, 0}, 0.5, 1.5);
    // The bottom is 7 * 1.5 = 10.5, which also rounds to the even 10.
    EXPECT_EQ(box.GetPositionRect(), (TRect{0, 4, 2, 10}));  // 0.5 -> 0, 4.5 -> 4, 2.5 -> 2
}

TEST(BaseRecord, AnchorsOnlyFromVersionThirteen) {
    TTestGroupObject group;
    group.Name = "G";
    group.P1 = {1, -2};
    group.P2 = {3, 4};
    group.Anchors = akRight | akScaleVertical;
    TMemStream stream;
    // The qualified call writes only the base record, whatever the group adds.
    static_cast<const TBaseObject&>(group).TBaseObject::SaveToStream(stream);
    // The last byte of the record holds the anchors.
    ASSERT_EQ(stream.Size(), 2 + 1 + 16 + 1);
    for (const int version : {12, 13}) {
        stream.SetPosition(0);
        TTestGroupObject read;
        // Anchors start at 0xFF so that reading a version-12 record visibly resets them to 0.
        read.Anchors = 0xFF;
        read.TBaseObject::LoadVersioned(stream, version);
        EXPECT_EQ(read.Name, "G");
        EXPECT_EQ(read.GetPositionRect(), (TRect{1, -2, 3, 4}));
        EXPECT_EQ(read.Anchors, version == 12 ? 0 : (akRight | akScaleVertical));
        // Version 12 stops before the anchors byte, so one byte of the record is left unread.
        EXPECT_EQ(stream.Position(), version == 12 ? 19 : 20);
    }
}

TEST(Links, ConnectorsFollowAndForgetTheirObjects) {
    auto box = TTestBoxObject::Make({0, 0, 100, 100});
    auto line = TTestLineObject::Make({500, 500}, {600, 600});
    // Attaching end 1 to the box's link point 1 moves that end onto the point at once, at (100,
    // 50).
    line->AttachEnd(1, *box, 1);  // right middle
    EXPECT_EQ(line->P1, (TPoint{100, 50}));
    ASSERT_EQ(box->Links().size(), 1u);

    TPoint delta;
    box->MoveHandle(10, 20, delta, 0, {1, 1}, -1);
    // Moving the box by (10, 20) carries the attached end with it, to (110, 70).
    EXPECT_EQ(line->P1, (TPoint{110, 70}));

    line->Selected = true;  // moving with the selection: left alone
    box->MoveHandle(10, 0, delta, 0, {1, 1}, -1);
    EXPECT_EQ(line->P1, (TPoint{110, 70}));
    line->Selected = false;

    // Removing a different link point keeps the attachment; removing the attached point detaches
    // the end and empties the box's link list.
    box->NotifyLinkPointRemoved(0);  // another point: still attached
    EXPECT_EQ(line->Start.Object, box.get());
    box->NotifyLinkPointRemoved(1);
    EXPECT_EQ(line->Start.Object, nullptr);
    EXPECT_TRUE(box->Links().empty());

    line->AttachEnd(2, *box, 3);
    // Destroying the box clears the line's end object and sets its index to -1.
    box.reset();
    EXPECT_EQ(line->End.Object, nullptr);
    EXPECT_EQ(line->End.ObjectIndex, -1);

    auto other = TTestBoxObject::Make({0, 0, 10, 10});
    line->AttachEnd(1, *other, 0);
    // Destroying the line removes it from the other box's links.
    line.reset();
    EXPECT_TRUE(other->Links().empty());
}

TEST(Links, ConnectorThatNoLongerLinksIsDropped) {
    auto box = TTestBoxObject::Make({0, 0, 100, 100});
    TTestLineObject line;
    box->AddLink(line);  // listed, but the line is not attached to the box
    // A listed connector that no longer points at the box is dropped when links are updated.
    box->NotifyLinksMoved();
    EXPECT_TRUE(box->Links().empty());
}

TEST(DrawContext, MapsWithTiesToEven) {
    TDrawContext c;
    c.OffsetX = 10;
    c.OffsetY = -5;
    c.ScaleX = 0.5;
    c.ScaleY = 0.25;
    EXPECT_EQ(c.MapPoint({1, 2}), (TPoint{10, -5}));     // 0.5 -> 0, 0.5 -> 0
    EXPECT_EQ(c.MapPoint({3, 6}), (TPoint{12, -3}));     // 1.5 -> 2, 1.5 -> 2
    EXPECT_EQ(c.MapFloatPoint(5, 10), (TPoint{12, -3}));  // 2.5 -> 2, 2.5 -> 2
    // Unmapping inverts the mapping: (12 - 10) / 0.5 = 4 and (-3 + 5) / 0.25 = 8.
    EXPECT_EQ(c.UnmapPoint({12, -3}), (TPoint{4, 8}));
    EXPECT_EQ(c.MapRect({4, 8, 0, 0}), (TRect{12, -3, 10, -5}));  // not normalised
    // The far corner (4, 8) maps to (12, -3), and the inclusive form adds one more on each axis,
    // giving (13, -2).
    EXPECT_EQ(c.MapRectInclusive({0, 0, 4, 8}), (TRect{10, -5, 13, -2}));
    EXPECT_EQ(c.UnmapRect({12, -3, 10, -5}), (TRect{4, 8, 0, 0}));
}

}  // namespace
}  // namespace quillary
