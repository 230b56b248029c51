/*
 * Converts between an object's numbered properties and the plain values the property editor's
 * controls show, and writes edits back. ValuesFromObject reads each property in the object's mask
 * into a TPropertyFormValues, scaling lengths by the display unit or the quarter-point factor.
 * EffectiveChanges then drops changed bits whose values equal the opening snapshot, and
 * ApplyFormValues writes only the remaining bits, rebuilding Position box by box through
 * PositionFromBoxes. For several objects, FillPropertyBag merges their properties into one bag for
 * the dialog to edit, and ApplyPropertyBag copies the bag's changed properties onto each object
 * that has them. The opening snapshot must be kept until the values are applied, because both
 * change pruning and Position compare against it.
 */
#include "editor/PropertyValues.h"

#include "document/PropertyObject.h"
#include "foundation/Rounding.h"
#include "objects/Shapes.h"
#include "render/LineStyles.h"

#include <array>
#include <cmath>
#include <limits>

namespace quillary {

namespace {

// Used both ways for TextMargin and LineWidth, whose controls show quarter points: stored 889
// shows as 4, and ToUnits(4, 222.25) gives 889 back.
constexpr double UnitsPerQuarterPoint = 222.25;
// Both angle conversions negate as well as scale, so they are inverses of each other up to float
// precision.
constexpr long double DegreesPerRadian = 57.29577951308232L;
constexpr double RadiansPerDegree = 0.017453292519943295;

// Indexed by the DisplayUnits option through DisplayUnitOf. Each entry gives document units per
// shown unit, the number format of its boxes and the suffix after them. With entry 0, a stored
// Left of 6300 shows as 2.5.
constexpr std::array<TDisplayUnit, 6> DisplayUnits = {{
    {2520, "0.0", " mm"},
    {25200, "0.00", " cm"},
    {64008, "0.00", "\""},
    {889, "0", " points"},
    {213.36, "0", " dots"},
    {106.68, "0", " dots"},
}};

// clNoColor becomes the default TPanelColor, whose None is true; every other value is a colour
// with None false.
TPanelColor PanelFrom(TColor color) {
    if (color == clNoColor) return {};
    return {false, color};
}

// Tests bit n of any 32-bit set, used here on property masks and on change sets alike.
bool Has(std::uint32_t mask, int n) { return (mask & PropertyBit(n)) != 0; }

}  // namespace

const TDisplayUnit& DisplayUnitOf(int displayUnits) {
    // Negative and too-large settings both fall back to entry 0.
    if (displayUnits < 0 || displayUnits >= int(DisplayUnits.size())) return DisplayUnits[0];
    return DisplayUnits[std::size_t(displayUnits)];
}

// Each item's Value is the stored alignment, not its position in the list.
std::vector<TListItem> AlignmentItems(bool blockAlignOnly) {
    if (blockAlignOnly) return {{"Block left", 0}, {"Center", 2}, {"Block right", 3}};
    return {{"Left", -1}, {"Center", 2}, {"Right", 1}, {"Block left", 0}, {"Block right", 3}};
}

int AlignmentItemIndex(std::int32_t value, bool blockAlignOnly) {
    // The short list has no -1 or 1 items, so plain left and right select Block left and Block
    // right instead of matching nothing.
    if (blockAlignOnly) {
        if (value == -1) value = 0;
        if (value == 1) value = 3;
    }
    return ItemIndexOf(AlignmentItems(blockAlignOnly), value);
}

std::vector<TListItem> LineStyleItems() {
    std::vector<TListItem> items;
    // One item per value from LineStyleValues, in that order.
    for (std::int32_t style : LineStyleValues()) items.push_back({LineStyleSample(style), style});
    return items;
}

std::vector<TListItem> FlowchartLayoutItems() {
    std::vector<TListItem> items;
    // The list follows this fixed order, so callers find an item with ItemIndexOf rather than by
    // value.
    for (std::int32_t layout : {flSideBars, flRounded1, flRounded2, flRounded3, flSlantRight,
                                flSlantLeft, flOddRounded1, flOddRounded2})
        items.push_back({FlowchartLayoutName(layout), layout});
    return items;
}

std::vector<TListItem> LineEndItems() {
    std::vector<TListItem> items;
    for (std::int32_t kind : LineEndKinds()) items.push_back({LineEndName(kind), kind});
    return items;
}

std::vector<TListItem> CurveTypeItems() {
    return {{"Catmull-Rom", 0}, {"Legacy", 1}, {"B\xE9zier", 2}, {"Line segments", 3}};
}

// Linear search; the first match wins, and callers must handle -1 for a value absent from the
// list.
int ItemIndexOf(const std::vector<TListItem>& items, std::int32_t value) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Value == value) return int(i);
    return -1;
}

// Each field is filled only when the mask holds its bit, so a bag missing a property shows that
// field's struct default.
TPropertyFormValues ValuesFromObject(const TBaseObject& object, const TDisplayUnit& unit) {
    TPropertyFormValues v;
    const std::uint32_t mask = object.PropertyMask();
    const auto value = [&](int n) { return object.GetProperty(n); };
    const long double perUnit = unit.UnitsPerDisplayUnit;
    if (Has(mask, piName)) v.Name = value(piName).AsString();
    if (Has(mask, piText)) v.Text = value(piText).AsString();
    if (Has(mask, piTextXAlign)) v.TextXAlign = value(piTextXAlign).AsInt();
    // Stored -1 becomes item 0; ApplyFormValues subtracts the 1 again.
    if (Has(mask, piTextYAlign)) v.TextYAlignItem = value(piTextYAlign).AsInt() + 1;
    if (Has(mask, piTextMargin)) v.TextMargin = value(piTextMargin).AsInt() / UnitsPerQuarterPoint;
    // Widths are computed in 64 bits so Right - Left cannot overflow when the edges lie far apart,
    // as with Left = -2^31 and Right = 2^31 - 1.
    if (Has(mask, piPosition)) {
        const TRect r = value(piPosition).AsRect();
        v.Left = r.Left / perUnit;
        v.Top = r.Top / perUnit;
        v.Width = (std::int64_t(r.Right) - r.Left) / perUnit;
        v.Height = (std::int64_t(r.Bottom) - r.Top) / perUnit;
    }
    if (Has(mask, piRotationAngle)) v.RotationAngle = DegreesFromRadians(value(piRotationAngle).AsFloat());
    if (Has(mask, piLineWidth)) v.LineWidth = value(piLineWidth).AsInt() / UnitsPerQuarterPoint;
    // The size is taken only for a real kind with a positive size; otherwise the struct default of
    // 2 stays, so a kind picked later starts at that size.
    const auto lineEnd = [&](int n, std::int32_t& kind, std::int32_t& size) {
        const std::int32_t stored = value(n).AsInt();
        kind = LineEndKind(stored);
        if (kind != leNone && LineEndSize(stored) > 0) size = LineEndSize(stored);
    };
    if (Has(mask, piLineStart)) lineEnd(piLineStart, v.LineStartKind, v.LineStartSize);
    if (Has(mask, piLineEnd)) lineEnd(piLineEnd, v.LineEndKind, v.LineEndSize);
    if (Has(mask, piLineStyle)) v.LineStyle = value(piLineStyle).AsInt();
    // Not rounded: stored 128 shows as about 50.196, and OpacityFromPercent maps that back to 128.
    if (Has(mask, piOpacity)) v.Opacity = value(piOpacity).AsInt() / 255.0L * 100;
    if (Has(mask, piCornerRadius)) v.CornerRadius = value(piCornerRadius).AsInt() / perUnit;
    if (Has(mask, piLineColor)) v.LineColor = PanelFrom(value(piLineColor).AsInt());
    if (Has(mask, piFillColor)) v.FillColor = PanelFrom(value(piFillColor).AsInt());
    // Unlike line and fill colours, the text colour is never None, even when the stored value is
    // clNoColor.
    if (Has(mask, piTextColor)) v.TextColor = {false, TColor(value(piTextColor).AsInt())};
    if (Has(mask, piLinkPoints)) v.LinkPoints = value(piLinkPoints).AsLinkPoints();
    if (Has(mask, piInnerBounds)) v.InnerBounds = value(piInnerBounds).AsInt() != 0;
    if (Has(mask, piAnchors)) v.Anchors = std::uint8_t(value(piAnchors).AsInt());
    if (Has(mask, piHalftone)) v.Halftone = value(piHalftone).AsInt() != 0;
    if (Has(mask, piFlowchartLayout)) v.FlowchartLayout = value(piFlowchartLayout).AsInt();
    if (Has(mask, piCurveType)) v.CurveType = value(piCurveType).AsInt();
    if (Has(mask, piBitmap)) v.Bitmap = value(piBitmap).AsBitmap();
    // An empty stored mask leaves BitmapMask null, which ApplyFormValues writes back as an empty
    // value.
    if (Has(mask, piBitmapMask) && !value(piBitmapMask).IsEmpty()) v.BitmapMask = value(piBitmapMask).AsBitmap();
    if (Has(mask, piMetafile)) v.Metafile = value(piMetafile).AsMetafile();
    return v;
}

// For example, 2.5 shown with 2520 units per millimetre gives 6300.
std::int32_t ToUnits(long double value, double unitsPerValue) {
    return Round(double(value * unitsPerValue));
}

long double LengthLimit(const TDisplayUnit& unit) {
    // Divides the 32-bit maximum by the unit, then truncates to two decimals. With 889 units per
    // point, 2147483647 / 889 is about 2415617.1507, so the limit is 2415617.15.
    return std::floor(std::numeric_limits<std::int32_t>::max() / unit.UnitsPerDisplayUnit * 100) / 100;
}

std::int32_t OpacityFromPercent(long double percent) {
    return Round(double(percent / 100 * 255));
}

float RadiansFromDegrees(long double degrees) {
    // Computed in double, then narrowed to the float the property stores.
    return float(-double(degrees) * RadiansPerDegree);
}

long double DegreesFromRadians(float radians) {
    return -(static_cast<long double>(radians)) * DegreesPerRadian;
}

std::int32_t LineEndValue(std::int32_t kind, std::int32_t size) {
    // Kind None ignores the size, so None with size 3 and None with size 2 compare equal in
    // EffectiveChanges.
    if (kind == leNone) return 0;
    return MakeLineEnd(kind, size);
}

// Unchecking only clears the bit. Checking sets it and clears the other group: checking akLeft
// while akScaleHorizontal is set keeps akLeft and any other sides but drops both scaling bits.
std::uint8_t ClickAnchor(std::uint8_t anchors, std::uint8_t bit, bool checked) {
    constexpr std::uint8_t Sides = akLeft | akRight | akTop | akBottom;
    constexpr std::uint8_t Scaling = akScaleHorizontal | akScaleVertical;
    if (!checked) return std::uint8_t(anchors & ~bit);
    anchors = std::uint8_t(anchors | bit);
    return std::uint8_t((bit & Sides) ? anchors & ~Scaling : anchors & ~Sides);
}

TRect PositionFromBoxes(const TRect& original, const TPropertyFormValues& opened,
                        const TPropertyFormValues& edited, const TDisplayUnit& unit) {
    const double perUnit = unit.UnitsPerDisplayUnit;
    // Each box on its own: a box the user left alone keeps its exact document value.
    const auto pick = [&](long double shownAtOpening, long double shown, std::int64_t exact) {
        // Exact comparison of shown values: an untouched box returns the document value, and an
        // edited one is converted. Because the right edge is left plus width, editing only Left
        // moves the rectangle without resizing it.
        return shown == shownAtOpening ? exact : std::int64_t(ToUnits(shown, perUnit));
    };
    const std::int64_t left = pick(opened.Left, edited.Left, original.Left);
    const std::int64_t top = pick(opened.Top, edited.Top, original.Top);
    const std::int64_t width = pick(opened.Width, edited.Width, std::int64_t(original.Right) - original.Left);
    const std::int64_t height = pick(opened.Height, edited.Height, std::int64_t(original.Bottom) - original.Top);
    // The edges are summed in 64 bits and only then saturated, so a far-out Left plus Width cannot
    // wrap.
    return {SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(left + width),
            SaturateToInt32(top + height)};
}

std::uint32_t EffectiveChanges(std::uint32_t changed, const TPropertyFormValues& opened,
                               const TPropertyFormValues& edited) {
    // Properties without a case, such as the metafile, compare unequal here, so their bits are
    // never dropped. Pictures compare by pointer, so a new bitmap object counts as a change even
    // with equal pixels.
    const auto same = [&](int n) -> bool {
        const TPropertyFormValues& a = opened;
        const TPropertyFormValues& b = edited;
        switch (n) {
        case piName: return a.Name == b.Name;
        case piText: return a.Text == b.Text;
        case piPosition: return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
        case piAnchors: return a.Anchors == b.Anchors;
        case piTextXAlign: return a.TextXAlign == b.TextXAlign;
        case piTextYAlign: return a.TextYAlignItem == b.TextYAlignItem;
        case piTextMargin: return a.TextMargin == b.TextMargin;
        case piRotationAngle: return a.RotationAngle == b.RotationAngle;
        case piLineWidth: return a.LineWidth == b.LineWidth;
        case piLineStart:
            return LineEndValue(a.LineStartKind, a.LineStartSize) == LineEndValue(b.LineStartKind, b.LineStartSize);
        case piLineEnd: return LineEndValue(a.LineEndKind, a.LineEndSize) == LineEndValue(b.LineEndKind, b.LineEndSize);
        case piLineStyle: return a.LineStyle == b.LineStyle;
        case piOpacity: return a.Opacity == b.Opacity;
        case piCornerRadius: return a.CornerRadius == b.CornerRadius;
        case piLineColor: return a.LineColor == b.LineColor;
        case piFillColor: return a.FillColor == b.FillColor;
        case piTextColor: return a.TextColor == b.TextColor;
        case piLinkPoints: return a.LinkPoints == b.LinkPoints;
        case piInnerBounds: return a.InnerBounds == b.InnerBounds;
        case piHalftone: return a.Halftone == b.Halftone;
        case piFlowchartLayout: return a.FlowchartLayout == b.FlowchartLayout;
        case piCurveType: return a.CurveType == b.CurveType;
        case piBitmap: return a.Bitmap == b.Bitmap;
        case piBitmapMask: return a.BitmapMask == b.BitmapMask;
        default: return false;
        }
    };
    // Only bits 0 to LastPropertyIndex are examined; higher bits pass through as they were.
    for (int n = 0; n <= LastPropertyIndex; ++n)
        if (Has(changed, n) && same(n)) changed &= ~PropertyBit(n);
    return changed;
}

void ApplyFormValues(TBaseObject& target, std::uint32_t changed, const TPropertyFormValues& opened,
                     const TPropertyFormValues& edited, const TDisplayUnit& unit) {
    const TPropertyFormValues& v = edited;
    const auto colorValue = [](const TPanelColor& c) { return std::int32_t(c.None ? clNoColor : c.Color); };
    for (int n = 0; n <= LastPropertyIndex; ++n) {
        if (!Has(changed, n)) continue;
        switch (n) {
        case piName: target.SetProperty(n, v.Name); break;
        case piText: target.SetProperty(n, v.Text); break;
        case piPosition:
            // Untouched boxes take their exact values from the target's rectangle as it is when
            // the values are applied.
            target.SetProperty(n, PositionFromBoxes(target.GetProperty(piPosition).AsRect(), opened, v, unit));
            break;
        case piTextXAlign: target.SetProperty(n, v.TextXAlign); break;
        // Reverses the +1 offset that ValuesFromObject added.
        case piTextYAlign: target.SetProperty(n, v.TextYAlignItem - 1); break;
        case piTextMargin: target.SetProperty(n, ToUnits(v.TextMargin, UnitsPerQuarterPoint)); break;
        case piLineWidth: target.SetProperty(n, ToUnits(v.LineWidth, UnitsPerQuarterPoint)); break;
        case piLineColor: target.SetProperty(n, colorValue(v.LineColor)); break;
        case piFillColor: target.SetProperty(n, colorValue(v.FillColor)); break;
        case piTextColor: target.SetProperty(n, std::int32_t(v.TextColor.Color)); break;
        case piLineStart: target.SetProperty(n, LineEndValue(v.LineStartKind, v.LineStartSize)); break;
        case piLineEnd: target.SetProperty(n, LineEndValue(v.LineEndKind, v.LineEndSize)); break;
        case piLineStyle: target.SetProperty(n, v.LineStyle); break;
        case piCornerRadius: target.SetProperty(n, ToUnits(v.CornerRadius, unit.UnitsPerDisplayUnit)); break;
        case piFlowchartLayout: target.SetProperty(n, v.FlowchartLayout); break;
        case piCurveType: target.SetProperty(n, v.CurveType); break;
        case piHalftone: target.SetProperty(n, std::int32_t(v.Halftone)); break;
        case piOpacity: target.SetProperty(n, OpacityFromPercent(v.Opacity)); break;
        case piLinkPoints: target.SetProperty(n, v.LinkPoints); break;
        case piAnchors: target.SetProperty(n, std::int32_t(v.Anchors)); break;
        case piRotationAngle: target.SetProperty(n, RadiansFromDegrees(v.RotationAngle)); break;
        case piInnerBounds: target.SetProperty(n, std::int32_t(v.InnerBounds)); break;
        case piBitmap: target.SetProperty(n, v.Bitmap); break;
        // A null mask is written as an empty value, which removes the object's mask.
        case piBitmapMask: target.SetProperty(n, v.BitmapMask ? TPropertyValue(v.BitmapMask) : TPropertyValue()); break;
        default: break;  // the metafile is only exported
        }
    }
}

// Objects are visited in list order, and a property already in the bag's mask is skipped, so the
// earliest object having each property supplies it.
void FillPropertyBag(TPropertyObject& bag, const std::vector<TBaseObject*>& objects) {
    for (const TBaseObject* object : objects) {
        const std::uint32_t mask = object->PropertyMask();
        for (int n = 0; n <= LastPropertyIndex; ++n)
            if (Has(mask, n) && !Has(bag.PropertyMask(), n)) bag.SetProperty(n, object->GetProperty(n));
    }
    // The bag's corners follow its Position rectangle.
    if (Has(bag.PropertyMask(), piPosition)) {
        const TRect r = bag.GetProperty(piPosition).AsRect();
        bag.P1 = r.TopLeft();
        bag.P2 = {r.Right, r.Bottom};
    }
}

bool ApplyPropertyBag(const TPropertyObject& bag, std::uint8_t positionBoxes, std::uint32_t changed,
                      const std::vector<TBaseObject*>& objects) {
    bool any = false;
    // Sets property n of the object and notes whether its value changed.
    const auto set = [&any](TBaseObject& object, int n, const TPropertyValue& value) {
        // any is set only when the value read back differs, so writing a value an object already
        // had does not count as a change.
        const TPropertyValue old = object.GetProperty(n);
        object.SetProperty(n, value);
        if (object.GetProperty(n) != old) any = true;
    };
    const auto span = [](std::int32_t a, std::int32_t b) { return std::int64_t(b) - a; };
    for (TBaseObject* object : objects) {
        // A changed property is written only to objects whose own mask has it.
        const std::uint32_t s = object->PropertyMask() & changed;
        // For example, with only pbWidth set, an own rectangle of (10,20,110,70) and a bag
        // rectangle of (0,0,50,50), the object keeps left 10, top 20 and height 50 and takes width
        // 50, giving (10,20,60,70).
        if (Has(s, piPosition)) {
            const TRect after = bag.GetProperty(piPosition).AsRect();
            const TRect own = object->GetProperty(piPosition).AsRect();
            std::int64_t left = own.Left, top = own.Top;
            std::int64_t width = span(own.Left, own.Right), height = span(own.Top, own.Bottom);
            if (positionBoxes & pbLeft) left = after.Left;
            if (positionBoxes & pbTop) top = after.Top;
            if (positionBoxes & pbWidth) width = span(after.Left, after.Right);
            if (positionBoxes & pbHeight) height = span(after.Top, after.Bottom);
            set(*object, piPosition, TRect{SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(left + width),
                                           SaturateToInt32(top + height)});
        }
        // Position is skipped here because the block above already applied it box by box.
        for (int n = 0; n <= LastPropertyIndex; ++n)
            if (n != piPosition && Has(s, n)) set(*object, n, bag.GetProperty(n));
    }
    return any;
}

}  // namespace quillary
