#pragma once

// What the property editor shows and what it writes back: the values of its controls as a
// plain struct, the conversions between them and the numbered properties, and the rules
// for several objects edited at once. No widgets here, so tests need no window.

#include "document/BaseObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillary {

class TPropertyObject;

// The measurement unit of positions and corner radii (option DisplayUnits).
struct TDisplayUnit {
    double UnitsPerDisplayUnit;
    const char* NumberFormat;
    const char* Suffix;
};
// Unknown settings give millimetres.
const TDisplayUnit& DisplayUnitOf(int displayUnits);

// One entry of a drop-down list: the caption and the property value it stands for.
struct TListItem {
    const char* Caption;
    std::int32_t Value;
};

// The horizontal alignment list: five items, or three for kinds with BlockAlignOnly.
std::vector<TListItem> AlignmentItems(bool blockAlignOnly);
// The item shown for an alignment value (-1 and 1 show as the block items in the short
// list); -1 when the value is in neither list.
int AlignmentItemIndex(std::int32_t value, bool blockAlignOnly);
std::vector<TListItem> LineStyleItems();
std::vector<TListItem> FlowchartLayoutItems();
std::vector<TListItem> LineEndItems();
// "Catmull-Rom" ...: the item index is the value.
std::vector<TListItem> CurveTypeItems();
// The index of the item holding value, -1 when none does.
int ItemIndexOf(const std::vector<TListItem>& items, std::int32_t value);

// A colour panel: a colour, or none (never a colour that happens to mean none).
struct TPanelColor {
    bool None = true;
    TColor Color = clBlack;
    bool operator==(const TPanelColor&) const = default;
};

// The values of the dialog's controls. Numbers are in the units the controls show.
struct TPropertyFormValues {
    std::string Name;
    std::string Text;
    std::int32_t TextXAlign = 0;
    std::int32_t TextYAlignItem = 1;  // value + 1
    long double TextMargin = 0;       // quarter points
    long double Left = 0, Top = 0, Width = 0, Height = 0;  // display unit
    long double RotationAngle = 0;    // degrees, clockwise positive
    long double LineWidth = 0;        // quarter points
    std::int32_t LineStartKind = 0, LineStartSize = 2;
    std::int32_t LineEndKind = 0, LineEndSize = 2;
    std::int32_t LineStyle = 0;
    long double Opacity = 100;        // percent
    long double CornerRadius = 0;     // display unit
    TPanelColor LineColor, FillColor, TextColor;
    TLinkPointArray LinkPoints;
    bool InnerBounds = false;
    std::uint8_t Anchors = 0;
    bool Halftone = false;
    std::int32_t FlowchartLayout = 0;
    std::int32_t CurveType = 0;
    // Pictures: shared with the object until an edit replaces them; no mask is null.
    std::shared_ptr<const TLinearBitmap> Bitmap, BitmapMask;
    std::shared_ptr<const TMetafileBytes> Metafile;
};

// The controls' values for an object (or bag); properties outside its mask keep defaults.
TPropertyFormValues ValuesFromObject(const TBaseObject& object, const TDisplayUnit& unit);

// The rectangle the Position boxes stand for. A box still showing the value it opened with
// keeps the exact coordinate, so editing only Width never shifts Left by a rounding.
TRect PositionFromBoxes(const TRect& original, const TPropertyFormValues& opened,
                        const TPropertyFormValues& edited, const TDisplayUnit& unit);

// Document units for a control's value: rounded to nearest even, clamped to 32 bits.
std::int32_t ToUnits(long double value, double unitsPerValue);
// The largest length a box in `unit` takes: the 32-bit document range, cut to the two
// decimals the boxes show.
long double LengthLimit(const TDisplayUnit& unit);
// 0..255 for a percentage: 50 gives 128 (127.5 to even), 100 gives 255.
std::int32_t OpacityFromPercent(long double percent);
// Stored radians for shown degrees: the dialog shows angles clockwise.
float RadiansFromDegrees(long double degrees);
long double DegreesFromRadians(float radians);
// 0 for "None", else the kind with the size in the second byte.
std::int32_t LineEndValue(std::int32_t kind, std::int32_t size);
// The anchor bits after the box `bit` was clicked to `checked`: a side anchor clears both
// scaling anchors, a scaling anchor clears the four sides.
std::uint8_t ClickAnchor(std::uint8_t anchors, std::uint8_t bit, bool checked);

// Writes the properties whose bits are in `changed` to `target`, converted back from the
// controls. Position follows PositionFromBoxes against `opened`.
void ApplyFormValues(TBaseObject& target, std::uint32_t changed, const TPropertyFormValues& opened,
                     const TPropertyFormValues& edited, const TDisplayUnit& unit);

// Drops bits whose controls show what they showed at opening, so a control touched and
// set back (or a list item picked again) changes nothing.
std::uint32_t EffectiveChanges(std::uint32_t changed, const TPropertyFormValues& opened,
                               const TPropertyFormValues& edited);

// The Position boxes, as bits.
enum TPositionBox : std::uint8_t { pbLeft = 1, pbTop = 2, pbWidth = 4, pbHeight = 8 };

// The bag of several objects: each property from the lowest object (first in the list)
// that has it; Position also sets the bag's own corners.
void FillPropertyBag(TPropertyObject& bag, const std::vector<TBaseObject*>& objects);
// Writes the changed properties of the bag to every object that has them, whatever each
// object had. Position applies per box: only the left, top, width or height whose box is
// in `positionBoxes` moves or resizes each object. True when some object changed.
bool ApplyPropertyBag(const TPropertyObject& bag, std::uint8_t positionBoxes, std::uint32_t changed,
                      const std::vector<TBaseObject*>& objects);

}  // namespace quillary
