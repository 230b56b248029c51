/*
 * Rectangles, ellipses, flowchart symbols and polygons are registered as kinds 2, 3, 10 and 9 and
 * share TShapeObject, which adds a fill colour to the line object's properties and stream record
 * and supplies the painting helpers. Each DrawObject maps its box to device pixels and picks a
 * paint: the object's colours, or a grey shadow fill with no outline. It then draws through
 * DrawBoxShape or DrawPolygonShape, repeats the shape in the hit colour when a hit canvas exists,
 * and draws the text. In reference mode the helpers draw only what needs no smoothing and set
 * NeedsHighResPass so a double-resolution pass adds the rest. Polygons keep vertices as fractions
 * of their box and refit the box after vertices are set or turned.
 */
#include "objects/Shapes.h"

#include "document/DiagramContainer.h"
#include "document/DocumentErrors.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillary {

namespace {

// One default-constructed object of type T, in the form the kind registrars below take.
template <class T>
std::unique_ptr<TBaseObject> MakeKind() {
    return std::make_unique<T>();
}

// Each registrar pairs a kind number with the factory that builds that class.
const ObjectKindRegistrar rectangleKind(2, MakeKind<TRectangleObject>);
const ObjectKindRegistrar ellipseKind(3, MakeKind<TEllipseObject>);
const ObjectKindRegistrar polygonKind(9, MakeKind<TPolygonObject>);
const ObjectKindRegistrar flowchartKind(10, MakeKind<TFlowchartObject>);

// Fill of every shadow; PaintFor gives shadows this colour and no outline, whatever the object's
// own colours.
constexpr TColor ShadowColor = 0x505050;
constexpr std::int32_t DefaultShapeLineWidth = 666;

// What every drawing tool gives a new shape before the style is applied.
template <class T>
std::unique_ptr<T> CreateShape(const TBaseObject* style) {
    auto shape = std::make_unique<T>();
    shape->FillColor = clWhite;
    shape->LineWidth = DefaultShapeLineWidth;
    shape->Name = shape->ShortName();
    shape->TextMargin = TTextObject::DefaultTextMargin;
    // The style is applied last, so any value it carries overrides the defaults above; with no
    // style those defaults stand.
    if (style) shape->Assign(*style);
    return shape;
}

// A box with corners of cornerW x cornerH; the largest corner makes it an ellipse.
void FillBox(TCanvas& canvas, const TRect& r, std::int32_t cornerW, std::int32_t cornerH) {
    // Only cornerW is compared with EllipseCorner, so an ellipse needs that value in cornerW, and
    // cornerH is then unused.
    if (cornerW == TShapeObject::EllipseCorner) canvas.Ellipse(r);
    else if (cornerW == 0 && cornerH == 0) canvas.Rectangle(r);
    else canvas.RoundRect(r, cornerW, cornerH);
}

// Pixel positions are worked out in 64 bits and handed to the canvas saturated.
std::int32_t Px(std::int64_t v) { return SaturateToInt32(v); }

bool CastsShadows(const TDrawContext& context) {
    // Shadows are drawn only when the context has a container with object shadows turned on; a
    // null container means none.
    return context.Container != nullptr && context.Container->ObjectShadows;
}

}  // namespace

// ---- TShapeObject

TShapeObject::TShapeObject()
    : TBaseLineObject({{0.5, 0.5}, {0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}}) {}

std::uint32_t TShapeObject::PropertyMask() const {
    return TBaseLineObject::PropertyMask() | PropertyBit(piFillColor);
}

TPropertyValue TShapeObject::GetProperty(int n) const {
    if (n == piFillColor) return std::int32_t(FillColor);
    return TBaseLineObject::GetProperty(n);
}

void TShapeObject::SetProperty(int n, const TPropertyValue& value) {
    if (n == piFillColor) FillColor = value.AsInt();
    else TBaseLineObject::SetProperty(n, value);
}

void TShapeObject::SaveToStream(TBaseStream& stream) const {
    TBaseLineObject::SaveToStream(stream);
    // The fill colour follows the line object's fields, and LoadVersioned reads them back in the
    // same order, so both must change together.
    WriteField<std::int32_t>(stream, FillColor);
}

void TShapeObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseLineObject::LoadVersioned(stream, version);
    FillColor = ReadField<std::int32_t>(stream);
}

void TShapeObject::DrawShadow(TCanvas& canvas, const TDrawContext& context) const {
    // An unfilled shape casts no shadow; a filled one repeats its own shape as a flat ShadowColor
    // fill, without text.
    if (FillColor == clNoColor) return;
    DrawObject(canvas, context, 0, {.WithText = false, .Shadow = true});
}

void TShapeObject::MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int snap,
                              TPoint grid, int handle) {
    // Only corner handles 1 to 4 under snapSquare are squared; handles 1 and 3 are on the left,
    // and 1 and 2 on the top. Every other case takes the base object's move.
    if (!(snap & snapSquare) || handle < 1 || handle > 4) {
        TBaseObject::MoveHandle(dx, dy, delta, snap, grid, handle);
        return;
    }
    const double gx = std::max(grid.X, 1);
    const bool left = handle == 1 || handle == 3;
    const bool top = handle == 1 || handle == 2;
    const std::int32_t oldX = left ? P1.X : P2.X;
    // The dragged x snaps to the horizontal grid: with grid 10, oldX 103 and dx 14, 117 / 10 =
    // 11.7 rounds to 12, giving x = 120. A grid step below 1 is taken as 1.
    const std::int32_t x = Round(gx * Round((double(oldX) + dx) / gx));
    // The dragged side stops at the opposite side, so the width never goes negative.
    if (left) P1.X = std::min(x, P2.X);
    else P2.X = std::max(x, P1.X);
    // delta reports the movement actually made after snapping and clamping, not the raw drag.
    delta.X = SaturateToInt32(std::int64_t(left ? P1.X : P2.X) - oldX);
    // The height follows the width, and grid.Y is not used. For P1 = (0,0), P2 = (100,50) and
    // handle 4 moved to x = 120, P2.Y becomes 120, so delta.Y = 70.
    const std::int64_t width = std::int64_t(P2.X) - P1.X;
    if (top) {
        const std::int32_t oldY = P1.Y;
        P1.Y = SaturateToInt32(P2.Y - width);
        delta.Y = SaturateToInt32(std::int64_t(P1.Y) - oldY);
    } else {
        const std::int32_t oldY = P2.Y;
        P2.Y = SaturateToInt32(P1.Y + width);
        delta.Y = SaturateToInt32(std::int64_t(P2.Y) - oldY);
    }
    NotifyLinksMoved();
}

TShapeObject::TPaint TShapeObject::PaintFor(const TDrawContext& context,
                                            const TDrawOptions& options) const {
    // A shadow has no line and pen width 0, so ApplyPaint clears the pen and only the grey fill is
    // painted.
    if (options.Shadow) return {clNoColor, ShadowColor, 0};
    return {LineColor, FillColor, PenWidth(context)};
}

void TShapeObject::ApplyPaint(TCanvas& canvas, const TPaint& paint) {
    // A paint without a line gets a clear pen, and one without a fill gets a clear brush; the
    // colours given with them then have no effect.
    canvas.Pen = paint.HasLine() ? TPen{TPenStyle::Solid, paint.PenWidth, paint.Line}
                                 : TPen{TPenStyle::Clear, 0, clBlack};
    canvas.Brush = paint.HasFill() ? TBrush{TBrushStyle::Solid, paint.Fill}
                                   : TBrush{TBrushStyle::Clear, clWhite};
}

TCanvas* TShapeObject::PrepareHitCanvas(const TDrawContext& context, const TPaint& paint,
                                        int index) {
    TCanvas* hit = context.HitCanvas;
    if (!hit) return nullptr;
    const TColor id = HitColor(index);
    // Whenever there is a line, the hit pen is at least 3 pixels wide, and the brush is solid only
    // for filled shapes, so an unfilled shape registers only along its outline. Callers get null
    // when there is no hit canvas and skip hit drawing.
    hit->Pen = TPen{TPenStyle::Solid, paint.HasLine() ? std::max(paint.PenWidth, 3) : 0, id};
    hit->Brush = TBrush{paint.HasFill() ? TBrushStyle::Solid : TBrushStyle::Clear, id};
    return hit;
}

void TShapeObject::DrawBoxShape(TCanvas& canvas, const TDrawContext& context, const TPaint& paint,
                                const TRect& rect, std::int32_t cornerW,
                                std::int32_t cornerH) const {
    ApplyPaint(canvas, paint);
    // Outside reference mode the whole box, corners and edges included, is drawn in one call.
    if (context.Mode != dmReference) {
        FillBox(canvas, rect, cornerW, cornerH);
        return;
    }

    // Base pass of antialiased rendering: only what needs no smoothing.
    NeedsHighResPass = false;
    const bool rounded = cornerW != 0 || cornerH != 0;
    const std::int64_t L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
    // For a fill without an outline, square corners are drawn in full. Rounded ones are filled one
    // pixel inside every edge, and their smooth rim is left to the double pass.
    if (!paint.HasLine()) {
        if (!paint.HasFill()) return;
        if (rounded) {
            NeedsHighResPass = true;
            FillBox(canvas, {Px(L + 1), Px(T + 1), Px(R - 1), Px(B - 1)}, cornerW, cornerH);
        } else {
            canvas.Rectangle(rect);
        }
    } else if (rounded) {
        NeedsHighResPass = true;
        // The fill is drawn with a clear pen, inset by one pixel only at the left and top.
        if (paint.HasFill()) {
            canvas.Pen.Style = TPenStyle::Clear;
            FillBox(canvas, {Px(L + 1), Px(T + 1), rect.Right, rect.Bottom}, cornerW, cornerH);
            canvas.Pen.Style = TPenStyle::Solid;
        }
        if (paint.PenWidth < 1) return;
        // The straight parts of the outline; the corner arcs come from the double pass.
        if (R - L > cornerW) {
            const std::int64_t k = (std::int64_t(cornerW) + 1) / 2;
            canvas.MoveTo(Px(L + k), Px(T));
            canvas.LineTo(Px(R - k), Px(T));
            canvas.MoveTo(Px(L + k), Px(B - 1));
            canvas.LineTo(Px(R - k), Px(B - 1));
        }
        if (B - T > cornerH) {
            const std::int64_t k = (std::int64_t(cornerH) + 1) / 2;
            canvas.MoveTo(Px(L), Px(T + k));
            canvas.LineTo(Px(L), Px(B - k));
            canvas.MoveTo(Px(R - 1), Px(T + k));
            canvas.LineTo(Px(R - 1), Px(B - k));
        }
        // This branch returns before the shadow check below, having already asked for the double
        // pass.
        return;
    } else {
        // A square outline with pen width 0 is left to the double pass, so the pen is cleared here
        // and only the fill is drawn. Wider square outlines are finished in this pass.
        NeedsHighResPass = paint.PenWidth == 0;
        if (NeedsHighResPass) canvas.Pen.Style = TPenStyle::Clear;
        canvas.Rectangle(rect);
    }
    // With shadows on, the double pass is requested even for shapes finished here.
    if (CastsShadows(context)) NeedsHighResPass = true;
}

void TShapeObject::DrawPolygonShape(TCanvas& canvas, const TDrawContext& context,
                                    const TPaint& paint, std::span<const TPoint> points,
                                    const TLinkPointArray* relVertices) const {
    ApplyPaint(canvas, paint);
    // Empty input still leaves the pen and brush set on the canvas, but nothing is drawn.
    if (points.empty()) return;
    if (context.Mode == dmFinal && !paint.HasLine() && paint.HasFill()) {
        // Covers the same pixels as an outlined polygon.
        canvas.Pen = TPen{TPenStyle::Solid, 1, paint.Fill};
    }
    if (context.Mode != dmReference) {
        canvas.Polygon(points);
        return;
    }

    // Polygon edges may be slanted, so in reference mode every polygon asks for the double pass.
    NeedsHighResPass = true;
    if (!paint.HasLine()) {
        if (paint.HasFill()) canvas.Polygon(points);
        return;
    }
    // The interior is filled with a clear pen; then only the horizontal and vertical edges are
    // drawn, and slanted ones wait for the double pass.
    canvas.Pen.Style = TPenStyle::Clear;
    canvas.Polygon(points);
    canvas.Pen.Style = TPenStyle::Solid;
    if (paint.PenWidth < 1) return;
    // When the fractional vertices match the points one to one, they decide whether an edge is
    // straight. An edge that rounding made straight in pixels therefore still counts as slanted.
    // Without them, as for flowchart symbols, device coordinates decide.
    const bool useRelative = relVertices && relVertices->size() == points.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Edge i runs from the previous vertex; for i = 0 that is the last vertex, which closes
        // the outline.
        const std::size_t prev = i == 0 ? points.size() - 1 : i - 1;
        const bool straight =
            useRelative ? ((*relVertices)[prev].X == (*relVertices)[i].X ||
                           (*relVertices)[prev].Y == (*relVertices)[i].Y)
                        : (points[prev].X == points[i].X || points[prev].Y == points[i].Y);
        if (!straight) continue;
        canvas.MoveTo(points[prev].X, points[prev].Y);
        canvas.LineTo(points[i].X, points[i].Y);
        // For thin pens the end vertex is set explicitly so the corner pixel is painted.
        if (paint.PenWidth <= 1) canvas.SetPixel(points[i].X, points[i].Y, paint.Line);
    }
}

// ---- TRectangleObject

std::unique_ptr<TRectangleObject> TRectangleObject::CreateStyled(const TBaseObject* style) {
    return CreateShape<TRectangleObject>(style);
}

std::unique_ptr<TBaseObject> TRectangleObject::Create() const {
    return std::make_unique<TRectangleObject>();
}

std::uint32_t TRectangleObject::PropertyMask() const {
    return TShapeObject::PropertyMask() | PropertyBit(piCornerRadius);
}

TPropertyValue TRectangleObject::GetProperty(int n) const {
    if (n == piCornerRadius) return CornerRadius;
    return TShapeObject::GetProperty(n);
}

void TRectangleObject::SetProperty(int n, const TPropertyValue& value) {
    if (n == piCornerRadius) CornerRadius = value.AsInt();
    else TShapeObject::SetProperty(n, value);
}

void TRectangleObject::SaveToStream(TBaseStream& stream) const {
    TShapeObject::SaveToStream(stream);
    WriteField<std::int32_t>(stream, CornerRadius);
}

void TRectangleObject::LoadVersioned(TBaseStream& stream, int version) {
    TShapeObject::LoadVersioned(stream, version);
    // Records older than version 15 carry no corner radius, so such rectangles load with square
    // corners.
    CornerRadius = version > 14 ? ReadField<std::int32_t>(stream) : 0;
}

void TRectangleObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                                  const TDrawOptions& options) const {
    const TPaint paint = PaintFor(context, options);
    const TRect rect = context.MapRectInclusive(GetPositionRect());
    // CornerRadius is a radius in document units, while the canvas takes the corner's full width
    // and height in pixels; for example, radius 5 at scale 1.5 gives 15.
    const std::int32_t cw = Round(2.0 * CornerRadius * context.ScaleX);
    const std::int32_t ch = Round(2.0 * CornerRadius * context.ScaleY);
    DrawBoxShape(canvas, context, paint, rect, cw, ch);
    if (TCanvas* hit = PrepareHitCanvas(context, paint, index)) {
        if (CornerRadius == 0) hit->Rectangle(rect);
        else hit->RoundRect(rect, cw, ch);
    }
    DrawText(canvas, context, index, options);
}

// ---- TEllipseObject

std::unique_ptr<TEllipseObject> TEllipseObject::CreateStyled(const TBaseObject* style) {
    return CreateShape<TEllipseObject>(style);
}

std::unique_ptr<TBaseObject> TEllipseObject::Create() const {
    return std::make_unique<TEllipseObject>();
}

std::uint32_t TEllipseObject::PropertyMask() const {
    // Ellipses drop vertical text alignment and text margin and add piBlockAlignOnly.
    return (TShapeObject::PropertyMask() & ~(PropertyBit(piTextYAlign) | PropertyBit(piTextMargin))) |
           PropertyBit(piBlockAlignOnly);
}

void TEllipseObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                                const TDrawOptions& options) const {
    const TPaint paint = PaintFor(context, options);
    const TRect rect = context.MapRectInclusive(GetPositionRect());
    // EllipseCorner in cornerW makes DrawBoxShape draw an ellipse, and in reference mode it counts
    // as rounded.
    DrawBoxShape(canvas, context, paint, rect, EllipseCorner, EllipseCorner);
    if (TCanvas* hit = PrepareHitCanvas(context, paint, index)) hit->Ellipse(rect);
    DrawText(canvas, context, index, options);
}

// ---- TFlowchartObject

const char* FlowchartLayoutName(std::int32_t layout) {
    switch (layout) {
    case flSideBars: return "Side bars";
    case flRounded1: return "Rounded 1";
    case flRounded2: return "Rounded 2";
    case flRounded3: return "Rounded 3";
    case flSlantRight: return "Slant right";
    case flSlantLeft: return "Slant left";
    case flOddRounded1: return "Odd rounded 1";
    case flOddRounded2: return "Odd rounded 2";
    // Unknown layouts get an empty name.
    default: return "";
    }
}

std::unique_ptr<TFlowchartObject> TFlowchartObject::CreateStyled(const TBaseObject* style) {
    return CreateShape<TFlowchartObject>(style);
}

std::unique_ptr<TFlowchartObject> TFlowchartObject::CreateFlowchart(std::int32_t layout) {
    // These are the same defaults as CreateShape, but there is no style to apply and the name
    // comes from the layout.
    auto symbol = std::make_unique<TFlowchartObject>();
    symbol->FillColor = clWhite;
    symbol->LineWidth = DefaultShapeLineWidth;
    symbol->TextMargin = DefaultTextMargin;
    symbol->Name = FlowchartLayoutName(layout);
    symbol->FlowchartLayout = layout;
    return symbol;
}

std::unique_ptr<TBaseObject> TFlowchartObject::Create() const {
    return std::make_unique<TFlowchartObject>();
}

std::uint32_t TFlowchartObject::PropertyMask() const {
    return TShapeObject::PropertyMask() | PropertyBit(piBlockAlignOnly) |
           PropertyBit(piFlowchartLayout);
}

TPropertyValue TFlowchartObject::GetProperty(int n) const {
    if (n == piFlowchartLayout) return FlowchartLayout;
    return TShapeObject::GetProperty(n);
}

void TFlowchartObject::SetProperty(int n, const TPropertyValue& value) {
    if (n == piFlowchartLayout) FlowchartLayout = value.AsInt();
    else TShapeObject::SetProperty(n, value);
}

TRect TFlowchartObject::GetBounds() const {
    TRect r = GetPositionRect();
    // The bounds grow by what the drawing puts outside the box. Slants add (h + 4) / 8 on both
    // sides, and Odd rounded 2 adds half the height on the right; h = 40 gives 5 or 20. The line
    // width is then added by InflateByLine.
    const std::int64_t h = std::int64_t(P2.Y) - P1.Y;
    if (FlowchartLayout == flSlantRight || FlowchartLayout == flSlantLeft) {
        const std::int64_t b = (h + 4) / 8;
        r.Left = SaturateToInt32(r.Left - b);
        r.Right = SaturateToInt32(r.Right + b);
    } else if (FlowchartLayout == flOddRounded2) {
        r.Right = SaturateToInt32(r.Right + (h + 1) / 2);
    }
    return InflateByLine(r);
}

void TFlowchartObject::SaveToStream(TBaseStream& stream) const {
    TShapeObject::SaveToStream(stream);
    WriteField<std::int32_t>(stream, FlowchartLayout);
}

void TFlowchartObject::LoadVersioned(TBaseStream& stream, int version) {
    TShapeObject::LoadVersioned(stream, version);
    FlowchartLayout = ReadField<std::int32_t>(stream);
}

void TFlowchartObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                                  const TDrawOptions& options) const {
    const TPaint paint = PaintFor(context, options);
    const TRect rect = context.MapRectInclusive(GetPositionRect());
    const std::int64_t L = rect.Left, T = rect.Top, R = rect.Right, B = rect.Bottom;
    const std::int64_t h = B - T;
    std::array<TPoint, 32> points;
    switch (FlowchartLayout) {
    case flSideBars: {
        DrawBoxShape(canvas, context, paint, rect, 0, 0);
        // Each bar stands an eighth of the width, rounded, inside its side. It runs from just
        // below the top to half a pen width above the bottom.
        const std::int64_t d = (R - L + 4) / 8;
        const std::int64_t yb = B - paint.PenWidth / 2;
        canvas.MoveTo(Px(L + d), Px(T + 1));
        canvas.LineTo(Px(L + d), Px(yb));
        canvas.MoveTo(Px(R - d), Px(T + 1));
        canvas.LineTo(Px(R - d), Px(yb));
        break;
    }
    // A corner as large as the height makes the ends half circles; Rounded 2 and Rounded 3 use
    // half and a quarter of the height, rounded.
    case flRounded1: DrawBoxShape(canvas, context, paint, rect, Px(h), Px(h)); break;
    case flRounded2: DrawBoxShape(canvas, context, paint, rect, Px((h + 1) / 2), Px((h + 1) / 2)); break;
    case flRounded3: DrawBoxShape(canvas, context, paint, rect, Px((h + 2) / 4), Px((h + 2) / 4)); break;
    case flSlantRight:
    case flSlantLeft: {
        // b is an eighth of the height, rounded. Slant right moves the top edge b to the right and
        // the bottom edge b to the left; Slant left does the opposite. For h = 40, b = 5.
        const std::int64_t b = FlowchartLayout == flSlantRight ? (h + 4) / 8 : -((h + 4) / 8);
        points[0] = {Px(L + b), Px(T)};
        points[1] = {Px(R + b), Px(T)};
        points[2] = {Px(R - b), Px(B)};
        points[3] = {Px(L - b), Px(B)};
        DrawPolygonShape(canvas, context, paint, std::span(points).first(4), nullptr);
        break;
    }
    case flOddRounded1:
    case flOddRounded2: {
        // Eight samples per quarter at steps of pi/15 (0 to 84 degrees) give 32 vertices. Vertices
        // 0 to 7 run down the left arc from (L + r, T), 8 to 15 mirror them below, and 16 to 31
        // climb the right side. Because the angle stops short of 90 degrees, the left side ends in
        // a short vertical edge between vertices 7 and 8.
        const double r = h / 2.0;
        for (int i = 0; i < 8; ++i) {
            const double a = i * std::numbers::pi / 15;
            const std::int64_t dx = Round((1 - std::sin(a)) * r);
            const std::int64_t dy = Round((1 - std::cos(a)) * r);
            points[i] = {Px(L + dx), Px(T + dy)};
            points[15 - i] = {Px(L + dx), Px(B - dy)};
            // Odd rounded 1 pulls its right corners in by up to half a radius (R - dx / 2), so the
            // side bulges out. Odd rounded 2 curves inward, with its corners reaching R + r, which
            // GetBounds covers. With h = 40, vertex 16 is at R - 10 or R + 20.
            const std::int64_t rx = FlowchartLayout == flOddRounded1 ? R - dx / 2 : R + dx;
            points[16 + i] = {Px(rx), Px(B - dy)};
            points[31 - i] = {Px(rx), Px(T + dy)};
        }
        DrawPolygonShape(canvas, context, paint, points, nullptr);
        break;
    }
    default: DrawBoxShape(canvas, context, paint, rect, 0, 0); break;
    }
    // Whatever the layout, hits are taken on the plain box, not on the drawn outline.
    if (TCanvas* hit = PrepareHitCanvas(context, paint, index)) hit->Rectangle(rect);
    DrawText(canvas, context, index, options);
}

// ---- TPolygonObject

std::unique_ptr<TPolygonObject> TPolygonObject::CreateStyled(const TBaseObject* style) {
    return CreateShape<TPolygonObject>(style);
}

std::unique_ptr<TBaseObject> TPolygonObject::Create() const {
    return std::make_unique<TPolygonObject>();
}

std::uint32_t TPolygonObject::PropertyMask() const {
    return (TShapeObject::PropertyMask() & ~(PropertyBit(piTextYAlign) | PropertyBit(piTextMargin))) |
           PropertyBit(piBlockAlignOnly) | PropertyBit(piLinkPoints);
}

TPropertyValue TPolygonObject::GetProperty(int n) const {
    if (n == piLinkPoints) return LinkPoints;
    return TShapeObject::GetProperty(n);
}

void TPolygonObject::SetProperty(int n, const TPropertyValue& value) {
    if (n != piLinkPoints) {
        TShapeObject::SetProperty(n, value);
        return;
    }
    const TLinkPointArray& vertices = value.AsLinkPoints();
    // At least two vertices are required; when the check fails, the object is left untouched.
    if (vertices.size() < 2) throw Exception("Polygon must have at least two points");
    const std::size_t oldCount = LinkPoints.size();
    LinkPoints = vertices;
    // Each dropped index is reported from the highest down, after the new list is in place; going
    // from 6 to 4 vertices reports 5, then 4.
    for (std::size_t k = oldCount; k-- > vertices.size();) NotifyLinkPointRemoved(int(k));
    // The new vertices may lie outside 0..1, and FitBounds moves the box to them.
    FitBounds();
}

void TPolygonObject::SaveToStream(TBaseStream& stream) const {
    TShapeObject::SaveToStream(stream);
    // The count is stored in 16 bits, so at most 65535 vertices are written.
    const std::size_t count = std::min<std::size_t>(LinkPoints.size(), 0xFFFF);
    WriteField<std::uint16_t>(stream, std::uint16_t(count));
    stream.Write(LinkPoints.data(), std::int32_t(count * sizeof(TFloatPoint)));
}

void TPolygonObject::LoadVersioned(TBaseStream& stream, int version) {
    TShapeObject::LoadVersioned(stream, version);
    const std::uint16_t count = ReadField<std::uint16_t>(stream);
    CountLoadedPoints(count);
    // Read in place: an object that fails to read is thrown away, and the default
    // points leave room for the usual vertex counts.
    LinkPoints.clear();
    ReadCountedItems<TFloatPoint>(stream, count, [this](std::size_t n) {
        LinkPoints.resize(n);
        return LinkPoints.data();
    });
    // A vertex that is not finite is refused as an invalid diagram before FitBounds or drawing can
    // scale it.
    for (const TFloatPoint& p : LinkPoints)
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw EInvalidDiagram();
}

void TPolygonObject::FitBounds() {
    if (LinkPoints.empty()) return;
    // For each axis, the near edge moves by the smallest fraction times the size, and the far edge
    // by the room left above the largest. The fractions are then stretched back onto 0..1. For
    // example, edges 0 and 100 with fractions -0.1 to 0.8 move to -10 and 80, and 0.35 becomes
    // 0.5. If all fractions are equal, they all become 0.
    auto fitAxis = [this](double TFloatPoint::*axis, std::int32_t& nearEdge, std::int32_t& farEdge) {
        double m = LinkPoints.front().*axis, M = m;
        for (const TFloatPoint& p : LinkPoints) {
            m = std::min(m, p.*axis);
            M = std::max(M, p.*axis);
        }
        // Vertices sticking out on both sides (after a rotation) are refitted too.
        if (m == 0 && M == 1) return;
        const double size = double(farEdge) - nearEdge;
        const std::int32_t nearMove = Round(m * size);
        const std::int32_t farMove = Round((1 - M) * size);
        nearEdge = SaturateToInt32(std::int64_t(nearEdge) + nearMove);
        farEdge = SaturateToInt32(std::int64_t(farEdge) - farMove);
        for (TFloatPoint& p : LinkPoints) p.*axis = M == m ? 0 : (p.*axis - m) / (M - m);
    };
    fitAxis(&TFloatPoint::X, P1.X, P2.X);
    fitAxis(&TFloatPoint::Y, P1.Y, P2.Y);
}

void TPolygonObject::RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    if (angle != 0) {
        const double c = std::cos(angle), s = std::sin(angle);
        const double w = double(P2.X) - P1.X, h = double(P2.Y) - P1.Y;
        const double cx = (double(P1.X) + P2.X) / 2, cy = (double(P1.Y) + P2.Y) / 2;
        // Turning fractions divides by the width and height, so both must be non-zero. A polygon
        // with no vertices also takes this branch, and only its box moves.
        if (LinkPoints.empty() || (w != 0 && h != 0)) {
            for (TFloatPoint& p : LinkPoints) {
                // Each vertex is turned about the box centre in document units and then taken back
                // to fractions. On a 100 x 100 box, (1, 0.5) turned by pi / 2 becomes (0.5, 1).
                // Results may leave 0..1 until FitBounds refits them.
                const double ox = (p.X - 0.5) * w, oy = (p.Y - 0.5) * h;
                p = {(c * ox - s * oy) / w + 0.5, (s * ox + c * oy) / h + 0.5};
            }
            // The box centre itself is turned about centre, and the box is moved by the rounded
            // difference, keeping its size.
            const double nx = centre.X + c * (cx - centre.X) - s * (cy - centre.Y);
            const double ny = centre.Y + s * (cx - centre.X) + c * (cy - centre.Y);
            const std::int32_t mx = Round(nx - cx), my = Round(ny - cy);
            P1 = {SaturateToInt32(std::int64_t(P1.X) + mx), SaturateToInt32(std::int64_t(P1.Y) + my)};
            P2 = {SaturateToInt32(std::int64_t(P2.X) + mx), SaturateToInt32(std::int64_t(P2.Y) + my)};
            FitBounds();
        } else {
            // A flat polygon cannot hold its turned vertices relative to a zero-sized
            // side: turn the points themselves and take their extent.
            std::vector<std::array<double, 2>> turned;
            double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const TFloatPoint& p : LinkPoints) {
                const double x = P1.X + p.X * w - centre.X, y = P1.Y + p.Y * h - centre.Y;
                const double tx = centre.X + c * x - s * y, ty = centre.Y + s * x + c * y;
                turned.push_back({tx, ty});
                minX = std::min(minX, tx), maxX = std::max(maxX, tx);
                minY = std::min(minY, ty), maxY = std::max(maxY, ty);
            }
            P1 = {Round(minX), Round(minY)};
            P2 = {Round(maxX), Round(maxY)};
            for (std::size_t k = 0; k < LinkPoints.size(); ++k) {
                // When a side rounds to zero length, all its fractions become 0, so nothing is
                // divided by that span.
                LinkPoints[k] = {P2.X > P1.X ? (turned[k][0] - minX) / (maxX - minX) : 0,
                                 P2.Y > P1.Y ? (turned[k][1] - minY) / (maxY - minY) : 0};
            }
        }
    }
    // Mirroring is left to the base object with angle 0, because the turn has already been applied
    // here.
    TBaseObject::RotateAbout(mirrorX, mirrorY, centre, 0);
}

void TPolygonObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                                const TDrawOptions& options) const {
    const TPaint paint = PaintFor(context, options);
    const TRect r = context.MapRect(GetPositionRect());
    // DevicePoints_ is rebuilt on every draw from the current box and vertices.
    DevicePoints_.clear();
    for (const TFloatPoint& p : LinkPoints) {
        // Each vertex is the mapped box's left or top edge plus the rounded fraction of its pixel
        // width or height.
        DevicePoints_.push_back(
            {SaturateToInt32(r.Left + std::int64_t(Round((double(r.Right) - r.Left) * p.X))),
             SaturateToInt32(r.Top + std::int64_t(Round((double(r.Bottom) - r.Top) * p.Y)))});
    }
    DrawPolygonShape(canvas, context, paint, DevicePoints_, &LinkPoints);
    if (TCanvas* hit = PrepareHitCanvas(context, paint, index)) hit->Polygon(DevicePoints_);
    DrawText(canvas, context, index, options);
}

}  // namespace quillary
