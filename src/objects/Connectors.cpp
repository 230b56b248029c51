/*
 * Implements the connector lines that join objects: a base with two ends, each of which may be
 * attached to a link point of another object, and straight, arrow, right-angled and
 * arrow-connector kinds built on it. Attaching an end registers the line with the object and moves
 * the end onto the link point. When the target is itself a connector whose matching end is free,
 * that end is attached back, so the two lines are joined both ways; detaching undoes both sides. A
 * linked object that changes calls back, and the ends follow its link points under a reentrancy
 * guard. Drawing maps the ends to the device and draws the body solid, double or dashed, then the
 * end shapes, any text and a route on the hit canvas. In reference mode, parts left undrawn are
 * flagged through NeedsHighResPass.
 */
#include "objects/Connectors.h"

#include "document/BaseObjectList.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "foundation/Rounding.h"
#include "render/LineStyles.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillary {

namespace {

// Factory handed to the kind registry; it makes a default-constructed object of the given class.
template <class T>
std::unique_ptr<TBaseObject> MakeKind() {
    return std::make_unique<T>();
}

// Each registrar pairs a kind number with the factory of one line class.
const ObjectKindRegistrar straightLineKind(4, MakeKind<TStraightLineObject>);
const ObjectKindRegistrar axisLineKind(5, MakeKind<TAxisLineObject>);

// Outline width in document units that new lines get before any style is applied.
constexpr std::int32_t DefaultLineWidth = 666;
// New arrow lines end in the third arrow shape at size 2.
constexpr std::int32_t DefaultArrowEnd = MakeLineEnd(leArrow3, 2);
// Colour of the rings drawn around attached ends when the line is selected.
constexpr TColor AttachedEndColor = 0x00BB00;
// A double line is drawn as two lines only when the inner one has room.
constexpr std::int32_t MinDoubleLinePen = 3;

// Defaults are set first and the style is assigned last, so any property the style carries
// replaces them; the name comes from the kind's short name.
template <class T>
std::unique_ptr<T> CreateLine(const TBaseObject* style) {
    auto line = std::make_unique<T>();
    line->LineWidth = DefaultLineWidth;
    line->FillColor = clWhite;
    line->Name = line->ShortName();
    if (style) line->Assign(*style);
    return line;
}

// Like CreateLine, but with the default arrow end in place of a white fill.
template <class T>
std::unique_ptr<T> CreateArrowLine(const TBaseObject* style) {
    auto line = std::make_unique<T>();
    line->LineWidth = DefaultLineWidth;
    line->LineEnd = DefaultArrowEnd;
    line->Name = line->ShortName();
    if (style) line->Assign(*style);
    return line;
}

// clNoColor maps to a clear brush, so the colour given with it is not painted.
TBrush SolidOrClear(TColor color) {
    return color == clNoColor ? TBrush{TBrushStyle::Clear, clWhite}
                              : TBrush{TBrushStyle::Solid, color};
}

// A single segment from a to b with the canvas's current pen.
void Segment(TCanvas& canvas, TPoint a, TPoint b) {
    canvas.MoveTo(a.X, a.Y);
    canvas.LineTo(b.X, b.Y);
}

// Adds with saturation, so a point near the int32 limits is clamped instead of wrapping.
TPoint Offset(TPoint p, std::int64_t dx, std::int64_t dy) {
    return {AddSaturated(p.X, dx), AddSaturated(p.Y, dy)};
}

// The part [t0, t1] (fractions of a..b) that can reach into `clip`, widened by `margin`
// pixels; false when none does. Keeps dash layouts of far-reaching lines short.
bool VisibleSpan(double ax, double ay, double bx, double by, const TRect& clip, double margin,
                 double& t0, double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    // Each clip side gives p*t <= q. A negative p raises the entry t0, a positive p lowers the
    // exit t1, and p = 0 means the line runs parallel to that side and is visible only when q >=
    // 0.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - (clip.Left - margin), (clip.Right + margin) - ax,
                         ay - (clip.Top - margin), (clip.Bottom + margin) - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        // For a = (0,0), b = (100,0) and a clip from x 10 to 50 with margin 0: the left side gives
        // r = -10 / -100 = 0.1 for t0, and the right side 50 / 100 = 0.5 for t1.
        const double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
    }
    // t0 past t1 means the line misses the widened clip entirely.
    return t0 <= t1;
}

}  // namespace

// ---- TBaseConnectorObject

TBaseConnectorObject::~TBaseConnectorObject() {
    // Detaching both ends removes this line from its targets' link lists and frees a joined line's
    // ends that point back here, so no object is left holding this line.
    DetachEnd(1);
    DetachEnd(2);
}

std::unique_ptr<TBaseConnectorObject> TBaseConnectorObject::CreateStyled(const TBaseObject* style) {
    return CreateLine<TBaseConnectorObject>(style);
}

std::unique_ptr<TBaseObject> TBaseConnectorObject::Create() const {
    return std::make_unique<TBaseConnectorObject>();
}

std::uint32_t TBaseConnectorObject::PropertyMask() const {
    const std::uint32_t removed = PropertyBit(piPosition) | PropertyBit(piTextYAlign) |
                                  PropertyBit(piTextMargin);
    // A connector offers no position, vertical text alignment or text margin. Fill colour is added
    // for the inner line of double lines and the hollow end shapes, along with end kinds, style
    // and block alignment.
    return (TBaseLineObject::PropertyMask() & ~removed) | PropertyBit(piFillColor) |
           PropertyBit(piLineStart) | PropertyBit(piLineEnd) | PropertyBit(piLineStyle) |
           PropertyBit(piBlockAlignOnly);
}

TPropertyValue TBaseConnectorObject::GetProperty(int n) const {
    switch (n) {
    case piFillColor: return std::int32_t(FillColor);
    case piLineStart: return LineStart;
    case piLineEnd: return LineEnd;
    case piLineStyle: return LineStyle;
    default: return TBaseLineObject::GetProperty(n);
    }
}

void TBaseConnectorObject::SetProperty(int n, const TPropertyValue& value) {
    switch (n) {
    case piFillColor: FillColor = value.AsInt(); break;
    case piLineStart: LineStart = value.AsInt(); break;
    case piLineEnd: LineEnd = value.AsInt(); break;
    case piLineStyle: LineStyle = value.AsInt(); break;
    default: TBaseLineObject::SetProperty(n, value);
    }
}

// Bounds come from the two ends, not the position rectangle, and are widened by half the outline
// like other outlined objects.
TRect TBaseConnectorObject::GetBounds() const {
    return InflateByLine({std::min(P1.X, P2.X), std::min(P1.Y, P2.Y), std::max(P1.X, P2.X),
                          std::max(P1.Y, P2.Y)});
}

double TBaseConnectorObject::LineLength() const {
    return std::hypot(double(P2.X) - P1.X, double(P2.Y) - P1.Y);
}

double TBaseConnectorObject::LineAngle() const {
    // Direction from P2 back to P1 in radians, within atan2's range of -pi to pi: P1 = (0,0) and
    // P2 = (10,0) give pi.
    return std::atan2(double(P1.Y) - P2.Y, double(P1.X) - P2.X);
}

// ---- Links

void TBaseConnectorObject::AttachEnd(int end, TBaseObject& object, int linkPoint) {
    // Ends are numbered 1 (P1) and 2 (P2); any other number is ignored.
    if (end != 1 && end != 2) return;
    TLinkEnd& e = EndLink(end);
    // Attaching the same end to the same point again does nothing.
    if (e.Object == &object && e.LinkPoint == linkPoint) return;
    // A line cannot attach to itself, and the link point must exist on the target.
    if (&object == this || linkPoint < 0 || std::size_t(linkPoint) >= object.LinkPoints.size())
        return;
    // The target's index in the owner's list is kept next to the pointer; with no owner it is -1.
    e.ObjectIndex = Owner ? Owner->IndexOf(&object) : -1;
    // The old target is told before the pointer is replaced, so it drops this line from its links.
    if (e.Object) e.Object->RemoveLink(*this);
    e.Object = &object;
    e.LinkPoint = linkPoint;
    object.AddLink(*this);
    // Moves the end onto the new link point at once.
    LinkedObjectChanged(object);
    auto* line = dynamic_cast<TBaseConnectorObject*>(&object);
    // A connector's link points 0 and 1 are its ends 1 and 2. If that end is free, it is attached
    // back here at point end-1: this line's end 2 on the other's point 0 puts the other's end 1 on
    // this line's point 1. The back call finds this end already attached, which ends the exchange.
    if (line && linkPoint <= 1 && !line->EndLink(linkPoint + 1).Attached())
        line->AttachEnd(linkPoint + 1, *this, end - 1);
}

void TBaseConnectorObject::DetachEnd(int end) {
    TLinkEnd& e = EndLink(end);
    e.ObjectIndex = -1;
    // The pointer is cleared before any callback, so when a joined line detaches its end in turn,
    // it finds this end empty and stops.
    TBaseObject* object = std::exchange(e.Object, nullptr);
    if (!object) return;
    object->RemoveLink(*this);
    // Both ends of the other connector are checked, since either may point back here.
    if (auto* line = dynamic_cast<TBaseConnectorObject*>(object)) {
        if (line->EndLink(1).Object == this) line->DetachEnd(1);
        if (line->EndLink(2).Object == this) line->DetachEnd(2);
    }
}

bool TBaseConnectorObject::FollowEnd(int i, TBaseObject& object) {
    // i is 0 or 1, an index into Ends_, unlike the 1-based end numbers of AttachEnd.
    TLinkEnd& e = Ends_[std::size_t(i)];
    if (e.Object != &object) return false;
    if (e.LinkPoint < 0 || std::size_t(e.LinkPoint) >= object.LinkPoints.size()) {
        // The link point went away without notice: come off rather than read past it.
        DetachEnd(i + 1);
        return false;
    }
    (i == 0 ? P1 : P2) = object.LinkPointPosition(std::size_t(e.LinkPoint));
    EndFollowed(i + 1);
    return true;
}

bool TBaseConnectorObject::LinkedObjectChanged(TBaseObject& object) {
    // Following an end notifies other links, which may call back here; while Updating is set, such
    // calls return at once and report true.
    if (Updating) return true;
    // Clears the flag on every exit, exceptions included.
    struct TGuard {
        bool& Flag;
        explicit TGuard(bool& flag) : Flag(flag) { Flag = true; }
        ~TGuard() { Flag = false; }
    } guard(Updating);
    // Both ends follow when both sit on the object (a loop back to the same shape).
    const bool startFollows = FollowEnd(0, object);
    const bool endFollows = FollowEnd(1, object);
    NotifyLinksMoved();
    return startFollows || endFollows;
}

void TBaseConnectorObject::LinkedObjectDestroyed(TBaseObject& object) {
    // The object is being destroyed, so the ends are reset without calling back into it.
    for (TLinkEnd& e : Ends_)
        if (e.Object == &object) e = TLinkEnd{};
}

void TBaseConnectorObject::LinkPointRemoved(TBaseObject& object, int pointIndex) {
    for (int end = 1; end <= 2; ++end) {
        const TLinkEnd& e = EndLink(end);
        // Only ends on the removed point come off; ends on other points of the same object stay.
        if (e.Object == &object && e.LinkPoint == pointIndex) DetachEnd(end);
    }
}

void TBaseConnectorObject::UpdateLinkIndices() {
    if (!Owner) return;
    for (TLinkEnd& e : Ends_) e.UpdateIndex(*Owner);
}

void TBaseConnectorObject::ResolveLinks() {
    for (TLinkEnd& e : Ends_) e.Resolve(*this, Owner);
}

void TBaseConnectorObject::OffsetStoredLinks(std::int32_t count) {
    for (TLinkEnd& e : Ends_) e.Offset(count);
}

// True when the end sits on another connector's end point (link point 0 or 1) and that connector's
// matching end points back to this line.
bool TBaseConnectorObject::JoinedBothWays(int end) const {
    const TLinkEnd& e = EndLink(end);
    const auto* line = dynamic_cast<const TBaseConnectorObject*>(e.Object);
    return line && (e.LinkPoint == 0 || e.LinkPoint == 1) &&
           line->EndLink(e.LinkPoint + 1).Object == this;
}

// ---- Geometry

void TBaseConnectorObject::MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap,
                                      TPoint grid, int handle) {
    // Handles 1 and 2 are the ends; any other handle goes to the base move, with snapping turned
    // off.
    if (handle == 1 || handle == 2) {
        // Grid steps below 1 count as 1, so a zero grid cannot divide by zero.
        const double gx = std::max(grid.X, 1), gy = std::max(grid.Y, 1);
        // The end moves by (dx, dy) and lands on the nearest grid multiple: with grid 10, x 23 and
        // dx 5, the end goes to 30.
        auto snapX = [&](std::int32_t v) { return Round(gx * Round((double(v) + dx) / gx)); };
        auto snapY = [&](std::int32_t v) { return Round(gy * Round((double(v) + dy) / gy)); };
        TPoint& r = handle == 1 ? P1 : P2;
        const TPoint other = handle == 1 ? P2 : P1;
        const TPoint old = r;
        // With snapSquare the end takes the other end's Y when the move leaves it further off in X
        // than in Y, and the other end's X otherwise, so the line comes out horizontal or
        // vertical.
        if (snap & snapSquare) {
            if (std::abs(double(dy) + r.Y - other.Y) < std::abs(double(dx) + r.X - other.X))
                r = {snapX(r.X), other.Y};
            else
                r = {other.X, snapY(r.Y)};
        } else {
            r = {snapX(r.X), snapY(r.Y)};
        }
        // delta reports the movement that actually happened after snapping, saturated to int32.
        delta = {SaturateToInt32(std::int64_t(r.X) - old.X),
                 SaturateToInt32(std::int64_t(r.Y) - old.Y)};
        if (r == old) return;
        const TLinkEnd& e = EndLink(handle);
        // An end joined to another connector stays attached.
        if (e.Attached() && !dynamic_cast<const TBaseConnectorObject*>(e.Object))
            DetachEnd(handle);  // a dragged end comes off a shape
        NotifyLinksMoved();
        return;
    }
    const TPoint old1 = P1, old2 = P2;
    TBaseObject::MoveHandle(dx, dy, delta, 0, grid, handle);
    // Only handle 0 moves the whole line; any other handle, or a move that changed nothing, leaves
    // the links as they are.
    if (handle != 0 || (P1 == old1 && P2 == old2)) return;
    // Moving the whole line frees ends on shapes and on connectors not joined back; an end joined
    // both ways stays.
    for (int end = 1; end <= 2; ++end)
        if (EndLink(end).Attached() && !JoinedBothWays(end)) DetachEnd(end);
}

void TBaseConnectorObject::RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    // Corners are turned first, then linked lines learn that the ends moved.
    TurnCorners(mirrorX, mirrorY, centre, angle);
    NotifyLinksMoved();
}

// ---- Records

void TBaseConnectorObject::WriteRecord(TBaseStream& stream, bool selectedOnly) const {
    // Field order is the record layout: the outline fields, three 16-bit end and style values,
    // fill colour, the two end links, then the kind's tail. LoadVersioned reads them in the same
    // order.
    TBaseLineObject::SaveToStream(stream);
    // End and style values are cut to 16 bits when written.
    WriteField<std::uint16_t>(stream, std::uint16_t(LineStart));
    WriteField<std::uint16_t>(stream, std::uint16_t(LineEnd));
    WriteField<std::uint16_t>(stream, std::uint16_t(LineStyle));
    WriteField<std::int32_t>(stream, FillColor);
    for (const TLinkEnd& e : Ends_) {
        // A selection save writes links relative to the selected objects; a line with no owner
        // writes empty links.
        if (!selectedOnly) e.Save(stream);
        else if (Owner) e.SaveAmongSelected(stream, *Owner);
        else TLinkEnd{}.Save(stream);
    }
    // Kinds add their own fields after the links; the axis line writes its corner radius here.
    WriteTail(stream);
}

void TBaseConnectorObject::SaveToStream(TBaseStream& stream) const { WriteRecord(stream, false); }

void TBaseConnectorObject::SaveSelectedToStream(TBaseStream& stream) const {
    WriteRecord(stream, true);
}

void TBaseConnectorObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseLineObject::LoadVersioned(stream, version);
    LineStart = ReadField<std::uint16_t>(stream);
    LineEnd = ReadField<std::uint16_t>(stream);
    // Records before version 9 have no line style and get style 0; records before 18 have no fill
    // colour and get white.
    LineStyle = version > 8 ? ReadField<std::uint16_t>(stream) : 0;
    FillColor = version >= 18 ? ReadField<std::int32_t>(stream) : clWhite;
    for (TLinkEnd& e : Ends_) {
        // A reference from before must not stay among that object's links.
        if (e.Object) e.Object->RemoveLink(*this);
        e.Load(stream);
    }
}

// ---- Drawing

void TBaseConnectorObject::DrawSelection(TCanvas& canvas, const TDrawContext& context,
                                         int index) const {
    // Only a selected line draws handles.
    if (!Selected) return;
    const TPoint ends[2] = {context.MapPoint(P1), context.MapPoint(P2)};
    // An attached end gets a ring around its handle, so the arrowhead inside stays in sight.
    canvas.Brush = TBrush{TBrushStyle::Solid, AttachedEndColor};
    // Two rings, 5 and 6 pixels out, frame each attached end.
    for (int i = 0; i < 2; ++i) {
        if (!Ends_[std::size_t(i)].Attached()) continue;
        const TPoint p = ends[i];
        for (int ring : {5, 6})
            canvas.FrameRect({AddSaturated(p.X, -ring), AddSaturated(p.Y, -ring), AddSaturated(p.X, ring + 1),
                              AddSaturated(p.Y, ring + 1)});
    }
    canvas.Brush = HandlePatternBrush();
    // Each end gets a 9 by 9 pixel square, from -4 to +5 exclusive. On the hit canvas that square
    // is filled with HitColor for this object's index and the end number 1 or 2.
    for (int i = 0; i < 2; ++i) {
        const TPoint p = ends[i];
        const TRect square{AddSaturated(p.X, -4), AddSaturated(p.Y, -4), AddSaturated(p.X, 5),
                           AddSaturated(p.Y, 5)};
        canvas.FrameRect(square);
        if (context.HitCanvas) {
            context.HitCanvas->Brush = TBrush{TBrushStyle::Solid, HitColor(index, i + 1)};
            context.HitCanvas->FillRect(square);
        }
    }
}

void TBaseConnectorObject::DrawStyledLine(TCanvas& canvas, TPoint from, const TDrawContext& context,
                                          TPoint to, std::int32_t style) const {
    // lsNoBody draws no body here; end shapes are drawn separately.
    if (style == lsNoBody) return;
    const TPoint a = context.MapPoint(from), b = context.MapPoint(to);
    TDashPattern pattern;
    // A double line is the full-width line in the line colour, with a half-width line in FillColor
    // drawn back over it from b to a; below MinDoubleLinePen only the outer line is drawn.
    if (style == lsDouble) {
        Segment(canvas, a, b);
        if (canvas.Pen.Width < MinDoubleLinePen) return;
        const TPen saved = canvas.Pen;
        canvas.Pen.Width = saved.Width / 2;
        canvas.Pen.Color = FillColor;
        canvas.LineTo(a.X, a.Y);
        // The pen is restored so the end shapes use the full width.
        canvas.Pen = saved;
        return;
    }
    // Styles without a dash pattern fall back to a plain segment.
    if (!DashPatternOf(style, pattern)) {
        Segment(canvas, a, b);
        return;
    }
    const double dx = double(to.X) - from.X, dy = double(to.Y) - from.Y;
    const double length = std::hypot(dx, dy);
    // A zero-length line has no direction to lay dashes along.
    if (length == 0) return;
    // Dashes far outside the device are not laid out at all.
    double t0 = 0, t1 = 1;
    // The ends are mapped in doubles, so the clip test works on unrounded device positions.
    const double ax = context.OffsetX + from.X * context.ScaleX;
    const double ay = context.OffsetY + from.Y * context.ScaleY;
    const double bx = context.OffsetX + to.X * context.ScaleX;
    const double by = context.OffsetY + to.Y * context.ScaleY;
    // The margin of pen width plus two pixels keeps dashes whose thick ends still reach into the
    // clip.
    if (!VisibleSpan(ax, ay, bx, by, canvas.ClipRect(), canvas.Pen.Width + 2.0, t0, t1)) return;
    // The span is passed in document units: a length of 1000 with t0 0.2 and t1 0.5 gives the span
    // 200 to 500.
    LayOutDashes(pattern, length, t0 * length, t1 * length, [&](double s, double e) {
        // Each dash end is placed by its distance along the line and mapped at float precision.
        const TPoint p = context.MapFloatPoint(from.X + dx * s / length, from.Y + dy * s / length);
        const TPoint q = context.MapFloatPoint(from.X + dx * e / length, from.Y + dy * e / length);
        Segment(canvas, p, q);
    });
}

void TBaseConnectorObject::DrawLineEnd(TCanvas& canvas, const TDrawContext& context,
                                       std::int32_t endValue, TPoint previous, TPoint p) const {
    // endValue packs a kind and a size. leNone, and kinds for which LineEndName gives no name,
    // draw nothing.
    const std::int32_t kind = LineEndKind(endValue);
    if (kind == leNone || LineEndName(kind)[0] == '\0') return;
    const std::int32_t size = LineEndSize(endValue);
    // d is the shape's unit length in pixels, and every shape below is measured in multiples of
    // it; size 2 at ScaleX 0.01 gives about 17.8 pixels.
    const double d = size * 889.0 * context.ScaleX;
    double ux = d, uy = 0;
    // With both points equal, the shape points along +X. Otherwise u is the unit direction from
    // previous to p scaled to d, and n is u turned a quarter.
    if (previous != p) {
        const double vx = double(p.X) - previous.X, vy = double(p.Y) - previous.Y;
        const double length = std::hypot(vx, vy);
        ux = vx / length * d;
        uy = vy / length * d;
    }
    const double nx = -uy, ny = ux;
    // In reference mode only a stop on a horizontal or vertical line is drawn; every other shape
    // is skipped.
    if (context.Mode == dmReference && !(kind == leStop && (ux == 0 || uy == 0))) return;

    const TPen linePen = canvas.Pen;
    TPoint tip = p;
    TColor brush = LineColor;
    // Double lines fill their end shapes with FillColor. Filled arrows, balls and diamonds get an
    // outline of about a quarter of the line pen, and arrow tips move 0.9 line widths forward: pen
    // 10 gives outline 3 and a tip 9 pixels ahead.
    if (LineStyle == lsDouble) {
        brush = FillColor;
        if (kind == leBall || kind == leDiamond || kind == leArrow2 || kind == leArrow3 ||
            kind == leDoubleArrow)
            canvas.Pen.Width = (linePen.Width + 2) / 4;
        if ((kind == leArrow2 || kind == leArrow3 || kind == leDoubleArrow) && d > 0) {
            const double forward = 0.9 * linePen.Width / d;
            tip = Offset(p, Round(ux * forward), Round(uy * forward));
        }
    } else if (kind == leUmlIsA || kind == leUmlHasA) {
        brush = FillColor;
    }
    // at(along, across) is the point along*d on the line and across*d to its side, measured from
    // the tip: at(-2, 1) lies two units back and one unit out.
    auto at = [&](double along, double across) {
        return TPoint{Round(tip.X + along * ux + across * nx), Round(tip.Y + along * uy + across * ny)};
    };
    canvas.Brush = SolidOrClear(brush);
    switch (kind) {
    case leArrow1: {
        const TPoint points[3] = {at(-2, 1), tip, at(-2, -1)};
        canvas.Polyline(points);
        break;
    }
    case leArrow2:
    case leUmlIsA: {
        const TPoint points[3] = {tip, at(-2, 1), at(-2, -1)};
        canvas.Polygon(points);
        break;
    }
    case leArrow3: {
        const TPoint points[4] = {tip, at(-2, 1), at(-1, 0), at(-2, -1)};
        canvas.Polygon(points);
        break;
    }
    case leDoubleArrow: {
        const TPoint first[3] = {tip, at(-2, 1), at(-2, -1)};
        const TPoint second[3] = {at(-2, 0), at(-4, 1), at(-4, -1)};
        canvas.Polygon(first);
        canvas.Polygon(second);
        break;
    }
    // A stop is a bar 2d long across the end point.
    case leStop: Segment(canvas, at(0, 1), at(0, -1)); break;
    case leCircle:
    case leBall: {
        // The radius scales with the outline width rather than d: size 2, width 666 and ScaleX
        // 0.01 give 13 pixels.
        const std::int32_t r = Round(double(size) * LineWidth * context.ScaleX);
        if (kind == leCircle) canvas.Brush.Style = TBrushStyle::Clear;
        canvas.Ellipse({AddSaturated(tip.X, -std::int64_t(r)), AddSaturated(tip.Y, -std::int64_t(r)),
                        AddSaturated(tip.X, std::int64_t(r) + 1),
                        AddSaturated(tip.Y, std::int64_t(r) + 1)});
        break;
    }
    case leDiamond:
    case leUmlHasA: {
        const TPoint points[4] = {tip, at(-1, 1), at(-2, 0), at(-1, -1)};
        canvas.Polygon(points);
        break;
    }
    default: break;
    }
    // Undoes the narrower pen set for double lines.
    canvas.Pen = linePen;
}

void TBaseConnectorObject::DrawHitRoute(const TDrawContext& context, int index,
                                        std::span<const TPoint> points, const TPen& linePen) const {
    TCanvas* hit = context.HitCanvas;
    if (!hit) return;
    std::int32_t width = 0;
    // A visible outline records a route at least 3 pixels wide, and a clear pen exactly 3; with no
    // outline colour the width is 0.
    if (LineColor != clNoColor)
        width = linePen.Style == TPenStyle::Clear ? 3 : std::max(linePen.Width, 3);
    hit->Pen = TPen{TPenStyle::Solid, width, HitColor(index)};
    hit->Polyline(points);
}

void TBaseConnectorObject::DrawTextOverLine(TCanvas& canvas, const TDrawContext& context, int index,
                                            const TDrawOptions& options) const {
    if (!options.WithText || Text.empty()) return;
    // The text rectangle is cleared to white first, so the line does not show through the text.
    canvas.Brush = TBrush{TBrushStyle::Solid, clWhite};
    canvas.FillRect(TextRect);
    DrawText(canvas, context, index, options);
}

// ---- TStraightLineObject

std::unique_ptr<TStraightLineObject> TStraightLineObject::CreateStyled(const TBaseObject* style) {
    auto line = CreateLine<TStraightLineObject>(style);
    if (style) {
        // Only when a style was applied, the low 8 bits of both end values are cleared, and the
        // upper bits taken from the style stay.
        line->LineStart &= ~0xFF;
        line->LineEnd &= ~0xFF;
    }
    return line;
}

std::unique_ptr<TBaseObject> TStraightLineObject::Create() const {
    return std::make_unique<TStraightLineObject>();
}

void TStraightLineObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                                     const TDrawOptions& options) const {
    DrawLine(canvas, context, index, options, LineStyle);
}

void TStraightLineObject::DrawHighRes(TCanvas& canvas, const TDrawContext& context) const {
    // A body drawn whole in the base pass is not drawn again: only its ends are.
    const std::int32_t bodyStyle = NeedsHighResPass ? LineStyle : lsNoBody;
    NeedsHighResPass = true;
    DrawLine(canvas, context, 0, {.WithText = false}, bodyStyle);
    NeedsHighResPass = true;
}

void TStraightLineObject::DrawLine(TCanvas& canvas, const TDrawContext& context, int index,
                                   const TDrawOptions& options, std::int32_t bodyStyle) const {
    DrawText(canvas, context, index, options);
    const TPoint a = context.MapPoint(P1), b = context.MapPoint(P2);
    if (LineColor == clNoColor) {
        canvas.Pen = TPen{TPenStyle::Clear, 0, clBlack};
    } else {
        const std::int32_t width = PenWidth(context);
        const bool straight = P1.X == P2.X || P1.Y == P2.Y;
        // In reference mode only a visible, axis-parallel line gets a real pen; any other line
        // gets a clear pen and is flagged for the high-resolution pass.
        if (context.Mode != dmReference || (width != 0 && straight)) {
            canvas.Pen = TPen{TPenStyle::Solid, width, LineColor};
            NeedsHighResPass = false;
        } else {
            canvas.Pen = TPen{TPenStyle::Clear, 0, LineColor};
            NeedsHighResPass = true;
        }
    }
    // Kept because the end drawing changes and restores the pen, and the hit route needs the body
    // pen.
    const TPen linePen = canvas.Pen;

    if (bodyStyle != lsSolid) {
        DrawStyledLine(canvas, P1, context, P2, bodyStyle);
    } else {
        Segment(canvas, a, b);
        if (linePen.Style == TPenStyle::Solid && linePen.Width <= 1)
            canvas.SetPixel(b.X, b.Y, LineColor);
    }
    // Each end shape points away from the other end: the start's direction runs from b to a.
    DrawLineEnd(canvas, context, LineStart, b, a);
    DrawLineEnd(canvas, context, LineEnd, a, b);
    DrawTextOverLine(canvas, context, index, options);
    const TPoint route[2] = {a, b};
    DrawHitRoute(context, index, route, linePen);
}

// ---- TArrowObject

std::unique_ptr<TArrowObject> TArrowObject::CreateStyled(const TBaseObject* style) {
    return CreateArrowLine<TArrowObject>(style);
}

std::unique_ptr<TBaseObject> TArrowObject::Create() const { return std::make_unique<TArrowObject>(); }

// ---- TAxisLineObject

TAxisRoute MakeAxisRoute(TPoint a, TPoint b, bool startHorizontal, bool endHorizontal) {
    // Midpoints are taken in 64 bits and saturated, so ends near the int32 limits cannot overflow:
    // a = 0 and b = 7 give 3.
    const std::int32_t mx = SaturateToInt32(a.X + (std::int64_t(b.X) - a.X) / 2);
    const std::int32_t my = SaturateToInt32(a.Y + (std::int64_t(b.Y) - a.Y) / 2);
    TPoint points[4];
    int count = 0;
    points[count++] = a;
    // Two horizontal ends give a Z whose vertical part is at mid X. One horizontal end gives an L
    // turning at the other end's X or Y. Two vertical ends give a Z through mid Y.
    if (startHorizontal && endHorizontal) {
        points[count++] = {mx, a.Y};
        points[count++] = {mx, b.Y};
    } else if (startHorizontal) {
        // From (0,0) to (10,20) with only the start horizontal, the route is (0,0), (10,0),
        // (10,20).
        points[count++] = {b.X, a.Y};
    } else if (endHorizontal) {
        points[count++] = {a.X, b.Y};
    } else {
        points[count++] = {a.X, my};
        points[count++] = {b.X, my};
    }
    points[count++] = b;
    // Parts of no length vanish, so a route whose ends share an X or a Y is one segment.
    TAxisRoute route;
    for (int i = 0; i < count; ++i)
        if (route.Count == 0 || route.Points[std::size_t(route.Count - 1)] != points[i])
            route.Points[std::size_t(route.Count++)] = points[i];
    // Equal ends leave one point, so b is repeated to make two; callers read points[1] and
    // points[size-2].
    if (route.Count == 1) route.Points[std::size_t(route.Count++)] = b;
    return route;
}

std::unique_ptr<TAxisLineObject> TAxisLineObject::CreateStyled(const TBaseObject* style) {
    return CreateLine<TAxisLineObject>(style);
}

std::unique_ptr<TBaseObject> TAxisLineObject::Create() const {
    return std::make_unique<TAxisLineObject>();
}

std::uint32_t TAxisLineObject::PropertyMask() const {
    return TBaseConnectorObject::PropertyMask() | PropertyBit(piCornerRadius);
}

TPropertyValue TAxisLineObject::GetProperty(int n) const {
    if (n == piCornerRadius) return CornerRadius;
    return TBaseConnectorObject::GetProperty(n);
}

void TAxisLineObject::SetProperty(int n, const TPropertyValue& value) {
    if (n != piCornerRadius) {
        TBaseConnectorObject::SetProperty(n, value);
        return;
    }
    // The corner radius applies only to solid and double lines; setting it on any other style
    // stores 0.
    CornerRadius = LineStyle == lsSolid || LineStyle == lsDouble ? value.AsInt() : 0;
}

void TAxisLineObject::WriteTail(TBaseStream& stream) const {
    // The corner radius is the axis line's tail, written after the link fields.
    WriteField<std::int32_t>(stream, CornerRadius);
}

void TAxisLineObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseConnectorObject::LoadVersioned(stream, version);
    // Records up to version 13 have no corner radius. End directions are not stored: they are
    // reset here and chosen again when links are resolved.
    CornerRadius = version > 13 ? ReadField<std::int32_t>(stream) : 0;
    StartHorizontal = EndHorizontal = false;
}

void TAxisLineObject::AttachEnd(int end, TBaseObject& object, int linkPoint) {
    TBaseConnectorObject::AttachEnd(end, object, linkPoint);
    // The direction is chosen only if the base attach took effect.
    if ((end == 1 || end == 2) && EndLink(end).Attached()) ChooseEndDirection(end);
}

void TAxisLineObject::ResolveLinks() {
    TBaseConnectorObject::ResolveLinks();
    for (int end = 1; end <= 2; ++end)
        if (EndLink(end).Attached()) ChooseEndDirection(end);
}

void TAxisLineObject::ChooseEndDirection(int end) {
    const TLinkEnd& e = EndLink(end);
    TBaseObject* object = e.Object;
    if (!object) return;
    // A link point that no longer exists detaches the end.
    if (e.LinkPoint < 0 || std::size_t(e.LinkPoint) >= object->LinkPoints.size()) {
        DetachEnd(end);
        return;
    }
    bool& horizontal = end == 1 ? StartHorizontal : EndHorizontal;
    if (const auto* axis = dynamic_cast<const TAxisLineObject*>(object)) {
        // On another axis line the direction is copied from the end this one sits on; link point 0
        // is that line's start.
        horizontal = e.LinkPoint == 0 ? axis->StartHorizontal : axis->EndHorizontal;
        return;
    }
    // A link point within 0.05 of the left or right edge leaves horizontally, and one within 0.05
    // of the top or bottom leaves vertically. An inner point leaves along its larger offset from
    // the centre of the bounds, so (0.5, 0.02) leaves vertically.
    const TFloatPoint relative = object->LinkPoints[std::size_t(e.LinkPoint)];
    if (relative.X < 0.05 || relative.X > 0.95) {
        horizontal = true;
    } else if (relative.Y < 0.05 || relative.Y > 0.95) {
        horizontal = false;
    } else {
        const TPoint p = object->LinkPointPosition(std::size_t(e.LinkPoint));
        const TRect bounds = object->GetBounds();
        const double dx = p.X - (double(bounds.Left) + bounds.Right) / 2;
        const double dy = p.Y - (double(bounds.Top) + bounds.Bottom) / 2;
        horizontal = std::abs(dx) > std::abs(dy);
    }
}

void TAxisLineObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                                 const TDrawOptions& options) const {
    // Only solid, double and body-less lines keep their corner radius; dashed routes are drawn
    // square.
    const bool roundable = LineStyle == lsSolid || LineStyle == lsDouble || LineStyle == lsNoBody;
    DrawConnector(canvas, context, index, options, LineStyle, roundable ? CornerRadius : 0);
}

void TAxisLineObject::DrawHighRes(TCanvas& canvas, const TDrawContext& context) const {
    const bool roundable = LineStyle == lsSolid || LineStyle == lsDouble;
    // Straight parts drawn in the base pass are left alone: only arcs and ends come again.
    const std::int32_t bodyStyle = NeedsHighResPass ? LineStyle : lsNoBody;
    NeedsHighResPass = true;
    DrawConnector(canvas, context, 0, {.WithText = false}, bodyStyle, roundable ? CornerRadius : 0);
    NeedsHighResPass = true;
}

void TAxisLineObject::DrawConnector(TCanvas& canvas, const TDrawContext& context, int index,
                                    const TDrawOptions& options, std::int32_t bodyStyle,
                                    std::int32_t radius) const {
    DrawText(canvas, context, index, options);
    // Cleared on each draw and set again below when reference mode leaves the line undrawn.
    NeedsHighResPass = false;
    const TPoint a = context.MapPoint(P1), b = context.MapPoint(P2);
    if (LineColor == clNoColor) {
        canvas.Pen = TPen{TPenStyle::Clear, 0, clBlack};
    } else {
        const std::int32_t width = PenWidth(context);
        // In reference mode a zero-width or double line draws nothing now, not even its ends or
        // hit route.
        if (context.Mode == dmReference && (width == 0 || LineStyle == lsDouble)) {
            NeedsHighResPass = true;
            return;
        }
        canvas.Pen = TPen{TPenStyle::Solid, width, LineColor};
    }
    const TPen linePen = canvas.Pen;
    // Device-space route, used for solid bodies, end directions and the hit route.
    const TAxisRoute route = MakeAxisRoute(a, b, StartHorizontal, EndHorizontal);

    TDashPattern pattern;
    if (DashPatternOf(bodyStyle, pattern)) {
        // Dashed routes turn at middle coordinates in document units; each part starts its
        // pattern afresh.
        const TAxisRoute units = MakeAxisRoute(P1, P2, StartHorizontal, EndHorizontal);
        const std::span<const TPoint> points = units.View();
        for (std::size_t i = 1; i < points.size(); ++i)
            DrawStyledLine(canvas, points[i - 1], context, points[i], bodyStyle);
    } else {
        // With body false only the corner arcs are drawn, not the straight parts.
        DrawRoundedRoute(canvas, context, route.View(), radius, bodyStyle != lsNoBody);
        // A double route repeats at half width in FillColor over the outer line, when the pen is
        // wide enough.
        if (bodyStyle == lsDouble && linePen.Width >= MinDoubleLinePen) {
            canvas.Pen.Width = linePen.Width / 2;
            canvas.Pen.Color = FillColor;
            DrawRoundedRoute(canvas, context, route.View(), radius, true);
            canvas.Pen = linePen;
        }
    }

    // Each end points along the part of the route that reaches it.
    const std::span<const TPoint> points = route.View();
    DrawLineEnd(canvas, context, LineEnd, points[points.size() - 2], b);
    DrawLineEnd(canvas, context, LineStart, points[1], a);
    DrawTextOverLine(canvas, context, index, options);
    DrawHitRoute(context, index, points, linePen);
}

void TAxisLineObject::DrawRoundedRoute(TCanvas& canvas, const TDrawContext& context,
                                       std::span<const TPoint> route, std::int32_t radius,
                                       bool body) const {
    const TPoint a = route.front(), b = route.back();
    std::int64_t ex = 0, ey = 0;
    // ex and ey give the corner box size: twice the radius in pixels, capped by the route's full
    // extent on that axis and signed toward b. Radius 10 at scale 1 from (0,0) to (100,-15) gives
    // ex = 20 and ey = -15.
    if (radius > 0 && route.size() > 2) {
        ex = std::min<std::int64_t>(std::abs(std::int64_t(b.X) - a.X),
                                    Round(radius * context.ScaleX * 2));
        ey = std::min<std::int64_t>(std::abs(std::int64_t(b.Y) - a.Y),
                                    Round(radius * context.ScaleY * 2));
        if (b.X < a.X) ex = -ex;
        if (b.Y < a.Y) ey = -ey;
    }
    // A route with no turn, no radius or a flat extent is drawn as a plain polyline.
    if (ex == 0 || ey == 0) {
        if (body) canvas.Polyline(route);
        return;
    }
    // The offsets are half the box less one pixel, kept on the box's sign: ex 20 gives ox 9, and
    // ey -15 gives oy -6.
    const std::int64_t ox = ex < 0 ? ex / 2 + 1 : ex / 2 - 1;
    const std::int64_t oy = ey < 0 ? ey / 2 + 1 : ey / 2 - 1;
    // Where each segment starts and stops: short of the corners by the offsets.
    auto shift = [&](std::size_t corner, TPoint towards, int direction) {
        const TPoint c = route[corner];
        // Route ends stay put; an inner corner moves by ox on a horizontal segment or by oy on a
        // vertical one, leaving room for the arc.
        if (corner == 0 || corner == route.size() - 1) return c;
        const bool horizontal = towards.Y == c.Y;
        return horizontal ? Offset(c, direction * ox, 0) : Offset(c, 0, direction * oy);
    };
    for (std::size_t i = 1; i < route.size(); ++i) {
        const TPoint from = shift(i - 1, route[i], 1);
        const TPoint to = shift(i, route[i - 1], -1);
        if (body) Segment(canvas, from, to);
    }
    // Reference mode draws only the shortened straight parts, no arcs.
    if (context.Mode == dmReference) return;
    for (std::size_t i = 1; i + 1 < route.size(); ++i) {
        const TPoint c = route[i];
        const bool horizontalIn = route[i - 1].Y == c.Y;
        const TPoint in = shift(i, route[i - 1], -1);
        const TPoint out = shift(i, route[i + 1], 1);
        // The quarter ellipse sits in the corner's inner side, |ex| x |ey| in size.
        const std::int64_t left = horizontalIn ? c.X - ex : c.X;
        const std::int64_t top = horizontalIn ? c.Y : c.Y - ey;
        const std::int64_t x0 = std::min(left, left + ex), x1 = std::max(left, left + ex);
        const std::int64_t y0 = std::min(top, top + ey), y1 = std::max(top, top + ey);
        const TRect box{SaturateToInt32(x0), SaturateToInt32(y0), SaturateToInt32(x1 + 1),
                        SaturateToInt32(y1 + 1)};
        const double cx = (double(x0) + x1) / 2, cy = (double(y0) + y1) / 2;
        const double cross = (in.X - cx) * (out.Y - cy) - (in.Y - cy) * (out.X - cx);
        // Arc runs counter-clockwise on screen (y down): from the ray whose turn to the
        // other is the short way round.
        if (cross < 0) canvas.Arc(box, in, out);
        else canvas.Arc(box, out, in);
    }
}

// ---- TConnectorObject

std::unique_ptr<TConnectorObject> TConnectorObject::CreateStyled(const TBaseObject* style) {
    return CreateArrowLine<TConnectorObject>(style);
}

std::unique_ptr<TBaseObject> TConnectorObject::Create() const {
    return std::make_unique<TConnectorObject>();
}

// ---- Glyphs

void DrawLineEndGlyph(TCanvas& canvas, TPoint origin, std::int32_t kind, bool atStart) {
    // The glyph is drawn on a 16 by 16 fuchsia square.
    canvas.Brush = TBrush{TBrushStyle::Solid, clFuchsia};
    canvas.FillRect({origin.X, origin.Y, origin.X + 16, origin.Y + 16});
    // A temporary connector supplies the end drawing; its ends are unattached, so its destructor
    // detaches nothing.
    TBaseConnectorObject glyph;
    glyph.LineWidth = 999;
    glyph.FillColor = clWhite;
    TDrawContext context;
    context.ScaleX = context.ScaleY = 1 / 666.75;  // size 3 makes d 4 pixels
    const std::int32_t y = origin.Y + 8;
    const TPoint left{origin.X + 2, y}, right{origin.X + 13, y};
    // Width 999 at this scale rounds to a 1-pixel pen.
    canvas.Pen = TPen{TPenStyle::Solid, Round(glyph.LineWidth * context.ScaleX), glyph.LineColor};
    Segment(canvas, left, right);
    canvas.SetPixel(right.X, right.Y, glyph.LineColor);
    const std::int32_t value = MakeLineEnd(kind, 3);
    // A start glyph is drawn at the left end pointing left; any other is drawn at the right end
    // pointing right.
    if (atStart) glyph.DrawLineEnd(canvas, context, value, right, left);
    else glyph.DrawLineEnd(canvas, context, value, left, right);
}

}  // namespace quillary
