/*
 * Checks the pure conversions behind the property editor form without any widgets. They cover
 * percent to opacity, line-end codes, clockwise degrees to radians, display lengths to clamped
 * units, alignment list lookups and anchor clicks that exclude each other. The position rectangle
 * is rebuilt from its boxes, and only the touched parts of a property bag filled from three
 * rectangles are applied back to each.
 */
#include "editor/PropertyValues.h"

#include "document/PropertyObject.h"
#include "objects/Shapes.h"
#include "render/LineStyles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillary {
namespace {

TEST(PropertyValuesTest, ConversionsBackToProperties) {
    EXPECT_EQ(OpacityFromPercent(50), 128);  // 127.5 to even
    EXPECT_EQ(OpacityFromPercent(100), 255);
    EXPECT_EQ(OpacityFromPercent(0), 0);
    EXPECT_EQ(LineEndValue(leArrow1, 2), 0x231);
    EXPECT_EQ(LineEndValue(leNone, 7), 0);
    // The dialog shows angles clockwise: 90 degrees shown is -pi/2 stored.
    EXPECT_FLOAT_EQ(RadiansFromDegrees(90), float(-std::numbers::pi / 2));
    EXPECT_NEAR(double(DegreesFromRadians(float(std::numbers::pi / 4))), -45.0, 1e-5);
    // A length beyond the int32 range clamps to INT32_MAX or INT32_MIN rather than converting out
    // of range.
    EXPECT_EQ(ToUnits(1e100L, 2520), INT32_MAX);
    EXPECT_EQ(ToUnits(-1e100L, 2520), INT32_MIN);
}

TEST(PropertyValuesTest, AlignmentLists) {
    struct Case {
        std::int32_t Value;
        bool BlockOnly;
        const char* Caption;
    };
    // Without BlockOnly each of the five values has its own item; with it -1 and 1 fall to the
    // block item on their side, and 0 is Block left in both lists.
    const Case cases[] = {
        {-1, false, "Left"},       {1, false, "Right"},       {2, false, "Center"},
        {0, false, "Block left"},  {3, false, "Block right"}, {-1, true, "Block left"},
        {1, true, "Block right"},  {2, true, "Center"},       {0, true, "Block left"},
    };
    EXPECT_EQ(AlignmentItems(false).size(), 5u);
    EXPECT_EQ(AlignmentItems(true).size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        const int index = AlignmentItemIndex(c.Value, c.BlockOnly);
        ASSERT_GE(index, 0);
        EXPECT_STREQ(AlignmentItems(c.BlockOnly)[std::size_t(index)].Caption, c.Caption);
    }
    // A value with no item gives -1.
    EXPECT_EQ(AlignmentItemIndex(9, false), -1);
}

TEST(PropertyValuesTest, AnchorClicksExcludeEachOther) {
    struct Case {
        std::uint8_t Before, Bit;
        bool Checked;
        std::uint8_t After;
    };
    // Checking an edge clears both scale bits, checking a scale bit clears every edge, unchecking
    // removes only that bit, and edges combine with each other.
    const Case cases[] = {
        {akScaleHorizontal | akScaleVertical, akLeft, true, akLeft},
        {akLeft | akTop, akScaleVertical, true, akScaleVertical},
        {akLeft | akTop, akTop, false, akLeft},
        {akLeft, akBottom, true, akLeft | akBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Bit));
        EXPECT_EQ(ClickAnchor(c.Before, c.Bit, c.Checked), c.After);
    }
}

TEST(PropertyValuesTest, PositionBoxesLeftAloneKeepExactValues) {
    // Unit 0 is millimetres at 2520 units each, as the 10 mm width below shows.
    const TDisplayUnit& mm = DisplayUnitOf(0);
    const TRect original{1001, -2003, 1001 + 5005, -2003 + 7007};
    TRectangleObject object;
    object.P1 = original.TopLeft();
    object.P2 = {original.Right, original.Bottom};
    const TPropertyFormValues opened = ValuesFromObject(object, mm);

    TPropertyFormValues edited = opened;
    edited.Width = 10;  // mm
    // Only Width changed: Right = 1001 + 25200, while Bottom stays -2003 + 7007 = 5004 exactly.
    EXPECT_EQ(PositionFromBoxes(original, opened, edited, mm), (TRect{1001, -2003, 1001 + 25200, 5004}));

    edited = opened;
    // Left 1 mm gives 2520 and keeps the width of 5005; Top 1e100 clamps to INT32_MAX, and Bottom,
    // top plus height, clamps too.
    edited.Left = 1;
    edited.Top = 1e100L;
    const TRect far = PositionFromBoxes(original, opened, edited, mm);
    EXPECT_EQ(far.Left, 2520);
    EXPECT_EQ(far.Top, INT32_MAX);  // clamped, never an undefined conversion
    EXPECT_EQ(far.Right, 2520 + 5005);
    EXPECT_EQ(far.Bottom, INT32_MAX);

    // When the values match, bits claimed as touched give no effective change.
    EXPECT_EQ(EffectiveChanges(PropertyBit(piPosition) | PropertyBit(piName), opened, opened), 0u);
}

// The widths 3000, 3001 and 3002 differ, and each rectangle is offset by 1000 across and 500 down.
std::vector<std::unique_ptr<TRectangleObject>> ThreeRectangles() {
    std::vector<std::unique_ptr<TRectangleObject>> rects;
    for (int i = 0; i < 3; ++i) {
        auto r = std::make_unique<TRectangleObject>();
        r->Name = "R" + std::to_string(i);
        r->P1 = {1000 * i, 500 * i};
        r->P2 = {1000 * i + 3000 + i, 500 * i + 2000};
        r->FillColor = clWhite;
        rects.push_back(std::move(r));
    }
    return rects;
}

TEST(PropertyValuesTest, BagAppliesOnlyWhatChangedPerCoordinate) {
    auto rects = ThreeRectangles();
    std::vector<TBaseObject*> objects{rects[0].get(), rects[1].get(), rects[2].get()};
    TPropertyObject bag;
    FillPropertyBag(bag, objects);
    EXPECT_EQ(bag.GetProperty(piName).AsString(), "R0");  // from the lowest object
    EXPECT_EQ(bag.GetPositionRect(), rects[0]->GetPositionRect());

    const TRect before = bag.GetPositionRect();
    bag.SetProperty(piPosition, TRect{before.Left, before.Top, before.Left + 9000, before.Bottom});
    bag.SetProperty(piFillColor, std::int32_t(clRed));
    // pbWidth names width as the one changed coordinate, so each object gets width 9000 but keeps
    // its own left, top and bottom; the name bit is not passed, so names stay.
    EXPECT_TRUE(ApplyPropertyBag(bag, pbWidth, PropertyBit(piPosition) | PropertyBit(piFillColor), objects));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i]->GetPositionRect(), (TRect{1000 * i, 500 * i, 1000 * i + 9000, 500 * i + 2000}));
        EXPECT_EQ(rects[i]->FillColor, clRed);
        EXPECT_EQ(rects[i]->Name, "R" + std::to_string(i));
    }
}

}  // namespace
}  // namespace quillary
