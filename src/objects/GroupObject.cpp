/*
 * Groups keep copies of diagram objects in their own MemberList_ and act on them as one object.
 * CreateGroup copies a layer's selection and takes its box from the members' extent. Ungroup
 * copies the members back into a layer, selected. RecalcBounds keeps P1 and P2 on the outer extent
 * or on the position extent, depending on InnerBounds. Drawing, shadows, scaling and rotation pass
 * through to every member. Dragging a side or corner handle resizes the group and moves, stretches
 * or scales each member according to its anchor bits.
 */
#include "objects/GroupObject.h"

#include "document/DiagramLayer.h"
#include "document/DocumentErrors.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "foundation/Rounding.h"
#include "foundation/StreamClass.h"
#include "objects/TextObject.h"
#include "render/Canvas.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace quillary {

namespace {

// Registers a factory that makes an empty group for object kind 8.
const ObjectKindRegistrar groupKind(8, [] {
    return std::unique_ptr<TBaseObject>(std::make_unique<TGroupObject>());
});

// Any of the four edge anchors; CreateGroup checks for these before handing out scale anchors.
constexpr std::uint8_t EdgeAnchors = akLeft | akRight | akTop | akBottom;
constexpr std::uint8_t ScaleAnchors = akScaleHorizontal | akScaleVertical;
// A 1 by 1 grid, so members take the group's already snapped delta unchanged.
constexpr TPoint NoGrid{1, 1};

// True only when every bit of bits is set: Has(akLeft | akTop, akLeft) holds, Has(akLeft, akLeft |
// akRight) does not.
bool Has(std::uint8_t anchors, std::uint8_t bits) { return (anchors & bits) == bits; }

}  // namespace

std::unique_ptr<TGroupObject> TGroupObject::CreateGroup(const TDiagramLayer& layer,
                                                        bool setAnchors, bool withLinks) {
    auto group = std::make_unique<TGroupObject>();
    group->Name = "Group";
    // Through a selection record, so connectors among the selected objects stay attached.
    group->MemberList_.AppendCopy(layer, true);
    const TRect outer = group->MemberList_.GetExtent();
    group->P1 = outer.TopLeft();
    group->P2 = outer.BottomRight();
    if (withLinks) {
        // Link points at the middle of the top, bottom, left and right sides, as fractions of the
        // bounds.
        group->LinkPoints = {{0.5, 0}, {0.5, 1}, {0, 0.5}, {1, 0.5}};
        group->InnerBounds = true;
        // The bounds follow the flag at once, so they stay the same after saving.
        group->RecalcBounds();
    }
    if (setAnchors) {
        TBaseObjectList& members = group->MemberList_;
        bool anyEdge = false;
        for (std::int32_t i = 0; i < members.Count(); ++i)
            anyEdge = anyEdge || (members.Object(i).Anchors & EdgeAnchors) != 0;
        // Scale anchors go only to members with no anchors at all, and only when no member is
        // anchored to an edge; otherwise every anchor stays as it was.
        if (!anyEdge)
            for (std::int32_t i = 0; i < members.Count(); ++i)
                if (members.Object(i).Anchors == 0) members.Object(i).Anchors = ScaleAnchors;
    }
    return group;
}

void TGroupObject::Ungroup(TDiagramLayer& layer) const {
    // The whole list, not a selection record: a member whose flag was cleared is not lost.
    const std::int32_t present = layer.Count();
    // The copies go after the layer's existing objects, and only they are then selected; this
    // method does not remove the group itself.
    layer.AppendCopy(MemberList_, false);
    for (std::int32_t i = present; i < layer.Count(); ++i) layer.Object(i).Selected = true;
}

void TGroupObject::AddMember(std::unique_ptr<TBaseObject> member) {
    member->Selected = true;
    MemberList_.Add(std::move(member));
}

const TTextObject* TGroupObject::GroupTextObject() const {
    // Prefers the last member whose exact type is TTextObject, then the last member of any type
    // derived from it, and returns nullptr when there is none.
    for (std::int32_t i = MemberList_.Count(); i-- > 0;) {
        const TBaseObject& member = MemberList_.Object(i);
        if (typeid(member) == typeid(TTextObject)) return static_cast<const TTextObject*>(&member);
    }
    for (std::int32_t i = MemberList_.Count(); i-- > 0;)
        if (const auto* text = dynamic_cast<const TTextObject*>(&MemberList_.Object(i)))
            return text;
    return nullptr;
}

std::uint8_t TGroupObject::CombinedAnchors() const {
    std::uint8_t anchors = 0;
    for (std::int32_t i = 0; i < MemberList_.Count(); ++i) anchors |= MemberList_.Object(i).Anchors;
    return anchors;
}

void TGroupObject::RecalcBounds() {
    // An empty group keeps its bounds.
    if (MemberList_.Count() == 0) return;
    const TRect r = InnerBounds ? MemberList_.GetPositionExtent() : MemberList_.GetExtent();
    P1 = r.TopLeft();
    P2 = r.BottomRight();
}

std::uint32_t TGroupObject::PropertyMask() const {
    return TBaseObject::PropertyMask() | PropertyBit(piLinkPoints) | PropertyBit(piInnerBounds);
}

TPropertyValue TGroupObject::GetProperty(int n) const {
    switch (n) {
    case piLinkPoints: return LinkPoints;
    case piInnerBounds: return std::int32_t(InnerBounds);
    case piText: {
        const TTextObject* text = GroupTextObject();
        return text ? text->Text : std::string();
    }
    default: return TBaseObject::GetProperty(n);
    }
}

void TGroupObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piLinkPoints: {
        const std::size_t oldCount = LinkPoints.size();
        LinkPoints = value.AsLinkPoints();
        // Shrinking the list notifies each dropped index: going from 4 link points to 2 notifies 2
        // and 3.
        for (std::size_t k = LinkPoints.size(); k < oldCount; ++k) NotifyLinkPointRemoved(int(k));
        break;
    }
    case piInnerBounds:
        // The new flag refits the bounds at once, which moves the link points, so links are
        // notified.
        InnerBounds = value.AsInt() != 0;
        RecalcBounds();
        NotifyLinksMoved();
        break;
    default: TBaseObject::SetProperty(n, value);
    }
}

std::unique_ptr<TBaseObject> TGroupObject::Create() const {
    return std::make_unique<TGroupObject>();
}

std::unique_ptr<TBaseObject> TGroupObject::Clone() const {
    std::unique_ptr<TBaseObject> copy = TBaseObject::Clone();
    // The copy receives copies of every member, all selected, as AddMember and LoadVersioned also
    // leave them.
    auto& group = static_cast<TGroupObject&>(*copy);
    group.MemberList_.AppendCopy(MemberList_, false);
    group.MemberList_.SelectAll();
    return copy;
}

void TGroupObject::SaveToStream(TBaseStream& stream) const {
    TBaseObject::SaveToStream(stream);
    MemberList_.SaveToStream(stream);
    WriteListCount(stream, std::int32_t(std::min<std::size_t>(LinkPoints.size(), INT32_MAX)),
                   "link points of one group");
    // Link points follow the member list as raw TFloatPoint bytes, as LoadVersioned reads them.
    stream.Write(LinkPoints.data(), std::int32_t(LinkPoints.size() * sizeof(TFloatPoint)));
}

void TGroupObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseObject::LoadVersioned(stream, version);
    // Clearing first keeps a repeated load from adding to the old members.
    MemberList_.Clear();
    MemberList_.LoadVersioned(stream, version);
    MemberList_.SelectAll();
    TLinkPointArray linkPoints;
    // Records before version 2 have no link points and load with none.
    if (version >= 2) {
        const std::uint16_t count = ReadField<std::uint16_t>(stream);
        CountLoadedPoints(count);
        ReadCountedItems<TFloatPoint>(stream, count, [&linkPoints](std::size_t n) {
            linkPoints.resize(n);
            return linkPoints.data();
        });
        for (const TFloatPoint& p : linkPoints)
            if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw EInvalidDiagram();
    }
    LinkPoints = std::move(linkPoints);
    // InnerBounds is not stored. It is set when the saved bounds equal the members' position
    // extent, and it is false for an empty group.
    InnerBounds = MemberList_.Count() > 0 && GetPositionRect() == MemberList_.GetPositionExtent();
}

void TGroupObject::Draw(TCanvas& canvas, const TDrawContext& context, int index) const {
    TDrawContext members = context;
    // Members draw in at least view mode, whatever lower mode the group gets.
    members.Mode = std::max<std::uint8_t>(context.Mode, dmView);
    // One hit colour for every member: the whole group is one target.
    for (std::int32_t i = 0; i < MemberList_.Count(); ++i)
        MemberList_.Object(i).Draw(canvas, members, index);
    TBaseObject::Draw(canvas, context, index);
}

void TGroupObject::DrawHighRes(TCanvas& canvas, const TDrawContext& context) const {
    MemberList_.DrawAllHighRes(canvas, context);
}

// True as soon as any member reports parts left for the high-resolution pass.
bool TGroupObject::LeftPartsForHighRes() const {
    for (std::int32_t i = 0; i < MemberList_.Count(); ++i)
        if (MemberList_.Object(i).LeftPartsForHighRes()) return true;
    return false;
}

void TGroupObject::DrawShadow(TCanvas& canvas, const TDrawContext& context) const {
    MemberList_.DrawAllShadows(canvas, context);
}

// Bit h stands for handle h: 1 to 4 are the top-left, top-right, bottom-left and bottom-right
// corners, and 5 to 8 are the top, bottom, left and right sides, as MoveHandle reads them.
// Example: akLeft | akTop shows 1, 5 and 7; both scale anchors show all eight.
std::uint32_t TGroupObject::ShownHandles(std::uint8_t a) {
    auto bit = [](int handle, bool on) { return on ? 1u << handle : 0u; };
    const bool both = Has(a, ScaleAnchors);
    return bit(5, a & (akTop | akScaleVertical)) | bit(6, a & (akBottom | akScaleVertical)) |
           bit(7, a & (akLeft | akScaleHorizontal)) | bit(8, a & (akRight | akScaleHorizontal)) |
           bit(1, both || Has(a, akLeft | akTop)) | bit(2, both || Has(a, akRight | akTop)) |
           bit(3, both || Has(a, akLeft | akBottom)) | bit(4, both || Has(a, akRight | akBottom));
}

void TGroupObject::DrawSelection(TCanvas& canvas, const TDrawContext& context, int index) const {
    if (!Selected) return;
    const std::uint8_t anchors = CombinedAnchors();
    // Without any anchor the group gets only a patterned frame and no handles.
    if (anchors == 0) {
        canvas.Brush = HandlePatternBrush();
        canvas.FrameRect(context.MapRectInclusive(GetPositionRect()));
        return;
    }
    DrawBoundsHandles(canvas, context, index, ShownHandles(anchors));
}

void TGroupObject::MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int, TPoint grid,
                              int handle) {
    // Handles outside 1..8 move the whole group: the base move gives the delta, and each member
    // moves by it exactly through handle -1.
    if (handle <= 0 || handle > 8) {
        TBaseObject::MoveHandle(dx, dy, delta, 0, grid, handle);
        for (std::int32_t i = 0; i < MemberList_.Count(); ++i) {
            TPoint applied;
            MemberList_.Object(i).MoveHandle(delta.X, delta.Y, applied, 0, NoGrid, -1);
        }
        return;
    }
    const bool left = handle == 1 || handle == 3 || handle == 7;
    const bool right = handle == 2 || handle == 4 || handle == 8;
    const bool top = handle == 1 || handle == 2 || handle == 5;
    const bool bottom = handle == 3 || handle == 4 || handle == 6;
    const std::uint8_t a = CombinedAnchors();
    // A side or corner handle works only when some member anchors or scales on one of its sides;
    // otherwise nothing moves and delta is zero.
    const bool usable = (left && (a & (akLeft | akScaleHorizontal))) ||
                        (right && (a & (akRight | akScaleHorizontal))) ||
                        (top && (a & (akTop | akScaleVertical))) ||
                        (bottom && (a & (akBottom | akScaleVertical)));
    if (!usable) {
        delta = {0, 0};
        return;
    }
    TBaseObject::MoveHandle(dx, dy, delta, 0, grid, handle);
    if (delta.X == 0 && delta.Y == 0) return;

    // w and h are the size after the base move, and each edge call rebuilds the old size from the
    // delta. Example: left handle, width 100, delta.X 20 gives new w 80 and old 100, so members
    // scale by 0.8 about the right edge P2.X, which the left handle leaves in place.
    const double w = double(P2.X) - P1.X, h = double(P2.Y) - P1.Y;
    for (std::int32_t i = 0; i < MemberList_.Count(); ++i) {
        TBaseObject& member = MemberList_.Object(i);
        const std::uint8_t m = member.Anchors;
        TPoint applied;
        bool scaled = false;
        // One edge of one axis: scale about the opposite group edge, stretch a member
        // anchored to both edges by its own edge handle, or move one anchored to this edge.
        auto edge = [&](std::int32_t d, double size, double oldSize, std::int32_t opposite,
                        bool horizontal, std::uint8_t scaleBit, std::uint8_t bothEdges,
                        std::uint8_t thisEdge, int memberHandle) {
            if (d == 0) return;
            if (m & scaleBit) {
                if (oldSize == 0) return;
                const double factor = size / oldSize;
                if (horizontal) member.ScaleAbout({opposite, 0}, factor, 1);
                else member.ScaleAbout({0, opposite}, 1, factor);
                scaled = true;
            } else if (Has(m, bothEdges)) {
                member.MoveHandle(horizontal ? d : 0, horizontal ? 0 : d, applied, 0, NoGrid,
                                  memberHandle);
            } else if (m & thisEdge) {
                member.MoveHandle(horizontal ? d : 0, horizontal ? 0 : d, applied, 0, NoGrid, -1);
            }
        };
        // A corner handle runs both axes, so one member can be scaled on one axis and moved on the
        // other.
        if (left) edge(delta.X, w, w + delta.X, P2.X, true, akScaleHorizontal, akLeft | akRight, akLeft, 7);
        if (right) edge(delta.X, w, w - delta.X, P1.X, true, akScaleHorizontal, akLeft | akRight, akRight, 8);
        if (top) edge(delta.Y, h, h + delta.Y, P2.Y, false, akScaleVertical, akTop | akBottom, akTop, 5);
        if (bottom) edge(delta.Y, h, h - delta.Y, P1.Y, false, akScaleVertical, akTop | akBottom, akBottom, 6);
        // Scaling leaves the notification to its caller.
        if (scaled) member.NotifyLinksMoved();
    }
    MemberList_.FollowSelectedLinks();
}

void TGroupObject::ScaleAbout(TPoint origin, double sx, double sy) {
    TBaseObject::ScaleAbout(origin, sx, sy);
    // The same origin and factors reach every member after the base call.
    for (std::int32_t i = 0; i < MemberList_.Count(); ++i)
        MemberList_.Object(i).ScaleAbout(origin, sx, sy);
}

void TGroupObject::RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    // Without turning only mirroring happens, and this branch leaves the link point fractions as
    // they were.
    if (angle == 0) {
        for (std::int32_t i = 0; i < MemberList_.Count(); ++i)
            MemberList_.Object(i).RotateAbout(mirrorX, mirrorY, centre, 0);
        TBaseObject::RotateAbout(mirrorX, mirrorY, centre, 0);
        MemberList_.FollowSelectedLinks();
        RecalcBounds();
        NotifyLinksMoved();
        return;
    }
    // Link points keep their places on the turned figure, not on the new bounds' sides.
    std::vector<TFloatPoint> positions;
    // Absolute link point positions on the old bounds, taken before anything turns.
    for (const TFloatPoint& p : LinkPoints)
        positions.push_back({P1.X + (double(P2.X) - P1.X) * p.X, P1.Y + (double(P2.Y) - P1.Y) * p.Y});
    for (std::int32_t i = 0; i < MemberList_.Count(); ++i)
        MemberList_.Object(i).RotateAbout(false, false, centre, angle);
    TBaseObject::RotateAbout(false, false, centre, angle);
    MemberList_.FollowSelectedLinks();
    // The bounds come from the turned members before the link points are measured against them.
    RecalcBounds();
    const double c = std::cos(angle), s = std::sin(angle);
    const double w = double(P2.X) - P1.X, h = double(P2.Y) - P1.Y;
    for (std::size_t k = 0; k < LinkPoints.size(); ++k) {
        const double x = positions[k].X - centre.X, y = positions[k].Y - centre.Y;
        const double tx = centre.X + c * x - s * y, ty = centre.Y + s * x + c * y;
        // Each saved position turns by the same angle and becomes a fraction of the new bounds; a
        // zero width or height gives 0. Example: (100,25) turned 90 degrees about (50,25) lands at
        // (50,75) before the division.
        LinkPoints[k] = {w != 0 ? (tx - P1.X) / w : 0, h != 0 ? (ty - P1.Y) / h : 0};
    }
    NotifyLinksMoved();
}

}  // namespace quillary
