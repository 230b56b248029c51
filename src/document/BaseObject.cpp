/*
 * Common base of document objects. It handles the property name table and indexed get and set,
 * with Assign copying the properties the source's mask lists. It streams the name, the corners
 * and, from version 13 on, the anchors. Connectors register with AddLink, and every move or
 * rotation ends in NotifyLinksMoved, which lets each unselected connector re-adjust or drops it.
 * The destructor tells the tree node and every linked connector.
 */
#include "document/BaseObject.h"

#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "foundation/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quillary {

namespace {

const char* const PropertyNames[] = {
    "Name",       "Position",      "Anchors",        "ScaleAnchorsOnly", "LineWidth",
    "LineColor",  "FillColor",     "LineStart",      "LineEnd",          "LineStyle",
    "CornerRadius", "TextXAlign",  "TextYAlign",     "BlockAlignOnly",   "TextMargin",
    "Text",       "TextColor",     "LinkPoints",     "FlowchartLayout",  "InnerBounds",
    "RotationAngle", "Bitmap",     "BitmapMask",     "Metafile",         "Halftone",
    "Opacity",    "CurveType",
};
// Keeps the name table in step with LastPropertyIndex at compile time.
static_assert(std::size(PropertyNames) == LastPropertyIndex + 1);

}  // namespace

const char* PropertyName(int n) {
    // Out-of-range indices give an empty name rather than reading past the table.
    return n >= 0 && n <= LastPropertyIndex ? PropertyNames[n] : "";
}

TPoint RelativePoint(TPoint a, TPoint b, TFloatPoint relative) {
    // Works in double, so b - a cannot overflow, then adds with saturation. Example: a (0,0), b
    // (100,50), relative (0.5,1) gives (50,50).
    return {AddSaturated(a.X, Round((double(b.X) - a.X) * relative.X)),
            AddSaturated(a.Y, Round((double(b.Y) - a.Y) * relative.Y))};
}

TBaseObject::~TBaseObject() {
    // The tree node is told first; connectors are told after Links_ has been emptied.
    if (TreeNode) TreeNode->ObjectFreed();
    // Taken out first: a connector that detaches itself must not edit the list being walked.
    const std::vector<TBaseObject*> links = std::exchange(Links_, {});
    for (TBaseObject* connector : links) connector->LinkedObjectDestroyed(*this);
}

void TBaseObject::Assign(const TAssignObject& source) {
    const auto* object = dynamic_cast<const TBaseObject*>(&source);
    // A source of another class falls back to the stream class's own Assign.
    if (object == nullptr) {
        TStreamClass::Assign(source);
        return;
    }
    const std::uint32_t mask = object->PropertyMask();
    // Only properties the source's mask lists are copied, each through SetProperty; the corners
    // are copied directly afterwards.
    for (int n = 0; n <= LastPropertyIndex; ++n)
        if (mask & PropertyBit(n)) SetProperty(n, object->GetProperty(n));
    P1 = object->P1;
    P2 = object->P2;
}

void TBaseObject::SaveToStream(TBaseStream& stream) const {
    // Write order must match LoadVersioned: name, P1, P2, anchors.
    WriteString16(Name, stream);
    WriteField<std::int32_t>(stream, P1.X);
    WriteField<std::int32_t>(stream, P1.Y);
    WriteField<std::int32_t>(stream, P2.X);
    WriteField<std::int32_t>(stream, P2.Y);
    WriteField<std::uint8_t>(stream, Anchors);
}

void TBaseObject::LoadVersioned(TBaseStream& stream, int version) {
    Name = ReadString16(stream);
    std::int32_t corners[4];  // P1.X, P1.Y, P2.X, P2.Y
    ReadFields(stream, corners);
    P1 = {corners[0], corners[1]};
    P2 = {corners[2], corners[3]};
    // Streams up to version 12 have no anchors byte, so anchors start at 0.
    Anchors = version > 12 ? ReadField<std::uint8_t>(stream) : 0;
}

TPropertyValue TBaseObject::GetProperty(int n) const {
    switch (n) {
    case piName: return Name;
    case piAnchors: return std::int32_t(Anchors);
    default:
        // At this level only Name and Anchors are readable; other indices throw, while SetProperty
        // ignores them.
        throw Exception("Invalid property for " + ClassName() + ": " +
                        std::to_string(n));
    }
}

void TBaseObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piName: Name = value.AsString(); break;
    case piAnchors: Anchors = std::uint8_t(value.AsInt()); break;
    default: break;
    }
}

// Returning false makes NotifyLinksMoved drop the connector from Links_.
bool TBaseObject::LinkedObjectChanged(TBaseObject&) { return false; }
void TBaseObject::LinkedObjectDestroyed(TBaseObject&) {}
void TBaseObject::LinkPointRemoved(TBaseObject&, int) {}
void TBaseObject::OffsetStoredLinks(std::int32_t) {}

std::unique_ptr<TBaseObject> TBaseObject::Clone() const {
    std::unique_ptr<TBaseObject> copy = Create();
    // Create may yield null, in which case Clone returns null without assigning.
    if (copy) copy->Assign(*this);
    return copy;
}

TRect TBaseObject::GetBounds() const { return {P1.X, P1.Y, P2.X, P2.Y}; }

void TBaseObject::AddLink(TBaseObject& connector) { Links_.push_back(&connector); }

void TBaseObject::RemoveLink(TBaseObject& connector) {
    const auto it = std::find(Links_.begin(), Links_.end(), &connector);
    if (it != Links_.end()) Links_.erase(it);
}

void TBaseObject::NotifyLinksMoved() {
    // A connector reacting may detach itself or others, so the index is re-checked each step.
    for (std::size_t i = Links_.size(); i-- > 0;) {
        if (i >= Links_.size()) continue;
        TBaseObject* connector = Links_[i];
        // Selected connectors are skipped and keep their link; a connector whose
        // LinkedObjectChanged returns false is unlinked.
        if (connector->Selected) continue;
        if (!connector->LinkedObjectChanged(*this)) RemoveLink(*connector);
    }
}

void TBaseObject::NotifyLinkPointRemoved(int pointIndex) {
    for (std::size_t i = Links_.size(); i-- > 0;) {
        if (i >= Links_.size()) continue;
        Links_[i]->LinkPointRemoved(*this, pointIndex);
    }
}

// The difference is taken in 64 bits and saturated, so extreme corners give the int32 limit
// instead of wrapping.
std::int32_t TBaseObject::Width() const { return SaturateToInt32(std::int64_t(P2.X) - P1.X); }
std::int32_t TBaseObject::Height() const { return SaturateToInt32(std::int64_t(P2.Y) - P1.Y); }

TPoint TBaseObject::LinkPointPosition(std::size_t k) const {
    return RelativePoint(P1, P2, LinkPoints.at(k));
}

void TBaseObject::MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap, TPoint grid,
                             int handle) {
    // A grid of 0 or less counts as 1, avoiding division by zero.
    const double gx = std::max(grid.X, 1);
    const double gy = std::max(grid.Y, 1);
    // Snaps v moved by the drag to the nearest grid line. Example: grid 10, v 0, dx 17 gives 20.
    auto snapX = [&](std::int32_t v) { return Round(gx * Round((double(v) + dx) / gx)); };
    auto snapY = [&](std::int32_t v) { return Round(gy * Round((double(v) + dy) / gy)); };

    if (handle == 0) {
        // Without link points the drag itself is snapped, so the object moves by a multiple of the
        // grid.
        if (LinkPoints.empty()) {
            delta = {snapX(0), snapY(0)};
        } else {
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < LinkPoints.size(); ++k) {
                const TPoint p = LinkPointPosition(k);
                const std::int32_t sx = snapX(p.X), sy = snapY(p.Y);
                const double ex = double(p.X) + dx - sx, ey = double(p.Y) + dy - sy;
                const double distance = ex * ex + ey * ey;
                // Picks the link point whose snapped position lies nearest its unsnapped one, and
                // moves the whole object so that this point lands on the grid.
                if (distance < best) {
                    best = distance;
                    delta = {SaturateToInt32(std::int64_t(sx) - p.X),
                             SaturateToInt32(std::int64_t(sy) - p.Y)};
                }
            }
        }
        P1 = {AddSaturated(P1.X, delta.X), AddSaturated(P1.Y, delta.Y)};
        P2 = {AddSaturated(P2.X, delta.X), AddSaturated(P2.Y, delta.Y)};
    } else if (handle >= 1 && handle <= 8) {
        // Corners are 1 to 4 and edges are 5 to 8; a handle sets one or two of the four sides.
        const bool left = handle == 1 || handle == 3 || handle == 7;
        const bool right = handle == 2 || handle == 4 || handle == 8;
        const bool top = handle == 1 || handle == 2 || handle == 5;
        const bool bottom = handle == 3 || handle == 4 || handle == 6;
        const TPoint old1 = P1, old2 = P2;
        // A dragged side snaps but stops at the opposite side, so the rectangle never inverts.
        if (left) P1.X = std::min(snapX(P1.X), P2.X);
        if (right) P2.X = std::max(snapX(P2.X), P1.X);
        if (top) P1.Y = std::min(snapY(P1.Y), P2.Y);
        if (bottom) P2.Y = std::max(snapY(P2.Y), P1.Y);
        // Delta is how far the dragged side actually moved after snapping and stopping.
        delta = {SaturateToInt32(left ? std::int64_t(P1.X) - old1.X
                                      : right ? std::int64_t(P2.X) - old2.X : 0),
                 SaturateToInt32(top ? std::int64_t(P1.Y) - old1.Y
                                     : bottom ? std::int64_t(P2.Y) - old2.Y : 0)};
        if (snap & snapSymmetric) {
            // In symmetric mode the opposite side moves by the same amount the other way, keeping
            // the centre in place.
            if (left) P2.X = AddSaturated(P2.X, -std::int64_t(delta.X));
            if (right) P1.X = AddSaturated(P1.X, -std::int64_t(delta.X));
            if (top) P2.Y = AddSaturated(P2.Y, -std::int64_t(delta.Y));
            if (bottom) P1.Y = AddSaturated(P1.Y, -std::int64_t(delta.Y));
        }
    } else {
        // Any other handle moves the object by the raw drag, without snapping.
        P1 = {AddSaturated(P1.X, dx), AddSaturated(P1.Y, dy)};
        P2 = {AddSaturated(P2.X, dx), AddSaturated(P2.Y, dy)};
        delta = {dx, dy};
    }
    NotifyLinksMoved();
}

void TBaseObject::ScaleAbout(TPoint origin, double sx, double sy) {
    // Only the corners scale; links are not notified and the corners are not reordered here.
    auto scale = [&](TPoint p) {
        return TPoint{Round((double(p.X) - origin.X) * sx + origin.X),
                      Round((double(p.Y) - origin.Y) * sy + origin.Y)};
    };
    P1 = scale(P1);
    P2 = scale(P2);
}

void TBaseObject::TurnCorners(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    if (angle != 0) {
        // Rotates just the two corners about the centre in double, rounding back to integer
        // points.
        const double c = std::cos(angle), s = std::sin(angle);
        auto rotate = [&](TPoint p) {
            const double x = double(p.X) - centre.X, y = double(p.Y) - centre.Y;
            return TPoint{Round(centre.X + c * x - s * y), Round(centre.Y + s * x + c * y)};
        };
        P1 = rotate(P1);
        P2 = rotate(P2);
    }
    if (mirrorX) {
        // Mirroring is 2*centre - v, taken in 64 bits and saturated.
        P1.X = SaturateToInt32(2 * std::int64_t(centre.X) - P1.X);
        P2.X = SaturateToInt32(2 * std::int64_t(centre.X) - P2.X);
    }
    if (mirrorY) {
        P1.Y = SaturateToInt32(2 * std::int64_t(centre.Y) - P1.Y);
        P2.Y = SaturateToInt32(2 * std::int64_t(centre.Y) - P2.Y);
    }
}

void TBaseObject::RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    TurnCorners(mirrorX, mirrorY, centre, angle);
    // Link points are mirrored only for objects that expose them as a property; rotation leaves
    // them as they are.
    if (PropertyMask() & PropertyBit(piLinkPoints)) {
        for (TFloatPoint& p : LinkPoints) {
            if (mirrorX) p.X = 1 - p.X;
            if (mirrorY) p.Y = 1 - p.Y;
        }
    }
    // The turn can leave P2 left of or above P1, so the corners are put back in order before
    // connectors are notified.
    if (P2.X < P1.X) std::swap(P1.X, P2.X);
    if (P2.Y < P1.Y) std::swap(P1.Y, P2.Y);
    NotifyLinksMoved();
}

}  // namespace quillary
