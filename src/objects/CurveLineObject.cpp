/*
 * Implements curve objects that keep a list of absolute points and turn it into a device path on
 * each draw: a Catmull-Rom spline sampled by WalkCatmullRom, the legacy cubic built by LegacyPath
 * from a table of Lagrange weights, padded Bézier control points, or plain segments.
 * BuildDevicePath fills the mutable Path_ cache, and DrawObject then strokes it on the canvas and
 * on the hit canvas. Handle drags, rotation and deletion refit P1 and P2 from the points, and
 * EnsurePoints first turns a curve with fewer than two points into the line P1–P2.
 * ConvertCurveToPolygon reuses the spline walk, prunes nearly straight vertices and stores the
 * result as a polygon's bound-relative points.
 */
#include "objects/CurveLineObject.h"

#include "document/BaseObjectList.h"
#include "document/DrawContext.h"
#include "document/ObjectKinds.h"
#include "document/RecordIO.h"
#include "foundation/Exception.h"
#include "foundation/Rounding.h"
#include "foundation/StreamClass.h"
#include "objects/Shapes.h"
#include "render/Canvas.h"
#include "render/HitCanvas.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace quillary {

namespace {

// Registers a factory that makes an empty curve for object kind 11, the value ObjectKind returns.
const ObjectKindRegistrar curveKind(11, [] {
    return std::unique_ptr<TBaseObject>(std::make_unique<TCurveLineObject>());
});

constexpr double UnitsPerInch = 64008;
constexpr double StepsPerInch = 50;
// Vertices of a converted curve closer than this to the line through their neighbours go.
constexpr double PruneDistance = 4;
// Line steps of one Catmull-Rom segment before the budget: 50 per inch of chord, in
// document units, so a curve costs the same at every zoom.
double SegmentSteps(TPoint b, TPoint c) {
    // The difference is taken in double, so coordinates near the int32 limits cannot overflow. A
    // chord of 64008 units, one inch, gives 50 steps. A chord of 1000 gives floor(0.78) = 0, so
    // that segment gets no interior samples.
    const double chord = std::hypot(double(c.X) - b.X, double(c.Y) - b.Y);
    return std::floor(chord / UnitsPerInch * StepsPerInch);
}

// One coordinate of the uniform Catmull-Rom segment from b to c. At t = 0 it gives b and at t = 1
// exactly c, while a and d only shape the tangents.
double CatmullRom(double a, double b, double c, double d, double t) {
    return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t +
                  (3 * b - a - 3 * c + d) * t * t * t);
}

// Walks the Catmull-Rom spline through p (at least three points): for every segment its
// interior samples, then its end point. Segments without steps give nothing when
// skipEmpty is set. The curve is closed when its first and last points are equal.
template <class Emit>
void WalkCatmullRom(std::span<const TPoint> p, bool skipEmpty, Emit&& emit) {
    const std::size_t n = p.size();
    double total = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) total += SegmentSteps(p[k], p[k + 1]);
    // Scales all segments by one factor when their steps add up past MaxCurveSteps: a total of
    // 2^21 gives 0.5, halving every segment's count. max(total, 1) keeps a curve with zero steps
    // from dividing by zero.
    const double budget = std::min(1.0, TCurveLineObject::MaxCurveSteps / std::max(total, 1.0));
    const bool closed = p.front() == p.back();
    // A closed curve starts with the point before its repeated end point as the incoming
    // neighbour; an open one repeats its first point instead.
    TPoint a = closed ? p[n - 2] : p[0], b = p[0], c = p[1], d = p[2];
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const int steps = int(std::floor(SegmentSteps(b, c) * budget));
        // A segment with no steps still emits its end point unless skipEmpty is set, so drawing
        // keeps every vertex while polygon conversion may drop it.
        if (steps > 0 || !skipEmpty) {
            // With 4 steps this emits t = 0.25, 0.5 and 0.75. The start b is never emitted: it is
            // the previous segment's end or, for the first segment, left to the caller.
            for (int j = 1; j < steps; ++j) {
                const double t = double(j) / steps;
                emit(CatmullRom(a.X, b.X, c.X, d.X, t), CatmullRom(a.Y, b.Y, c.Y, d.Y, t));
            }
            emit(double(c.X), double(c.Y));
        }
        a = b;
        b = c;
        c = d;
        // Closed curves wrap the fourth point modulo n - 1, skipping the duplicate end. With five
        // points (four distinct), segment 2 takes p[0] as d and segment 3 takes p[1]. Open curves
        // keep the last point as d once the list runs out.
        if (closed) d = p[(k + 3) % (n - 1)];
        else if (k + 3 < n) d = p[k + 3];
    }
}

// Lagrange weights of the cubic through nodes 0..3 at x = m + i/32, i = 1..32: table m,
// row k (node), column i - 1. Computed once per run.
struct TLegacyWeights {
    double T[3][4][32];
};

const TLegacyWeights& LegacyWeights() {
    // Built by a function-local static, so the tables are computed on the first call only.
    // Example: table 0, column 31 is x = 1, where the weights are 0, 1, 0, 0, so the last sample
    // of each table lands exactly on node m + 1.
    static const TLegacyWeights weights = [] {
        TLegacyWeights w{};
        for (int m = 0; m < 3; ++m) {
            for (int i = 1; i <= 32; ++i) {
                const double x = m + i / 32.0;
                w.T[m][0][i - 1] = -(x - 1) * (x - 2) * (x - 3) / 6;
                w.T[m][1][i - 1] = x * (x - 2) * (x - 3) / 2;
                w.T[m][2][i - 1] = -x * (x - 1) * (x - 3) / 2;
                w.T[m][3][i - 1] = x * (x - 1) * (x - 2) / 6;
            }
        }
        return w;
    }();
    return weights;
}

// The legacy piecewise cubic through p (at least three points) in device pixels.
void LegacyPath(std::span<const TPoint> p, const TDrawContext& context, std::vector<TPoint>& out) {
    // Maps to device coordinates in double and rounds only the output samples, so interpolation
    // works on fractional device positions.
    auto device = [&](TPoint q) {
        return TFloatPoint{context.OffsetX + q.X * context.ScaleX,
                           context.OffsetY + q.Y * context.ScaleY};
    };
    auto mid = [](TFloatPoint u, TFloatPoint v) {
        return TFloatPoint{(u.X + v.X) / 2, (u.Y + v.Y) / 2};
    };
    const std::size_t n = p.size();
    std::vector<TFloatPoint> v;
    // Fewer than five points are padded to five with midpoints. Three points a, b, c become a,
    // mid(a,b), b, mid(b,c), c; four points get one midpoint between p[1] and p[2].
    if (n == 3) {
        const TFloatPoint a = device(p[0]), b = device(p[1]), c = device(p[2]);
        v = {a, mid(a, b), b, mid(b, c), c};
    } else if (n == 4) {
        const TFloatPoint b = device(p[1]), c = device(p[2]);
        v = {device(p[0]), b, mid(b, c), c, device(p[3])};
    } else {
        for (const TPoint& q : p) v.push_back(device(q));
    }
    const TLegacyWeights& weights = LegacyWeights();
    // A sliding window of four consecutive vertices, which are the nodes 0..3 of the weight
    // tables.
    TFloatPoint w[4] = {v[0], v[1], v[2], v[3]};
    // Adds 32 samples over interval m of the window, x from m + 1/32 to m + 1, the last one on
    // node m + 1.
    auto steps = [&](int m) {
        for (int i = 0; i < 32; ++i) {
            double x = 0, y = 0;
            for (int k = 0; k < 4; ++k) {
                x += w[k].X * weights.T[m][k][i];
                y += w[k].Y * weights.T[m][k][i];
            }
            out.push_back({Round(x), Round(y)});
        }
    };
    auto shiftIn = [&](TFloatPoint next) {
        w[0] = w[1];
        w[1] = w[2];
        w[2] = w[3];
        w[3] = next;
    };
    // The first vertex, then the window's first two intervals, which reach v[1] and v[2].
    out.push_back({Round(v[0].X), Round(v[0].Y)});
    steps(0);
    steps(1);
    // Each further vertex slides the window one step and only its middle interval is sampled, so
    // every interior interval is covered once.
    for (std::size_t b = 4; b + 2 <= n; ++b) {
        shiftIn(v[b]);
        steps(1);
    }
    // The last vertex enters the window (index 4 when padding left five entries), and intervals 1
    // and 2 end the path on it. The path has 1 + 32 × (v.size() - 1) points in all: 129 for three
    // to five input points.
    shiftIn(v[std::max<std::size_t>(4, n - 1)]);
    steps(1);
    steps(2);
}

// Distance from p to the closest point of segment ab, with the projection clamped to the ends; a
// zero-length segment measures to a. Example: p (5,3), a (0,0), b (10,0) gives t = 0.5 and
// distance 3.
double DistanceToSegment(TFloatPoint p, TFloatPoint a, TFloatPoint b) {
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// True when every vertex lies within the prune distance of the line through the first
// vertex and the one farthest from it: such a polygon encloses no area.
bool AllCollinear(const std::vector<TFloatPoint>& v) {
    const TFloatPoint a = v.front();
    TFloatPoint far = a;
    double best = 0;
    for (const TFloatPoint& q : v) {
        const double d = std::hypot(q.X - a.X, q.Y - a.Y);
        if (d > best) best = d, far = q;
    }
    // Every vertex sits on the first one, so there is no line to measure against and no area.
    if (best == 0) return true;
    for (const TFloatPoint& q : v) {
        // The cross product divided by the distance to far is q's perpendicular distance from that
        // line. q (5,4) with a (0,0) and far (10,0) gives 40 / 10 = 4, which is not under the
        // prune distance.
        const double cross = (far.X - a.X) * (q.Y - a.Y) - (far.Y - a.Y) * (q.X - a.X);
        if (std::abs(cross) / best >= PruneDistance) return false;
    }
    return true;
}

}  // namespace

const char* CurveTypeName(int curveType) {
    switch (curveType) {
    case ctCatmullRom: return "Catmull-Rom";
    case ctLegacy: return "Legacy";
    case ctBezier: return "B\xE9zier";
    case ctLineSegments: return "Line segments";
    default: return "";
    }
}

// A new curve starts with an empty LinkPoints list.
TCurveLineObject::TCurveLineObject() { LinkPoints.clear(); }

// The width is set before Assign, so a style object's own width replaces it; a curve used as style
// also hands over its points.
std::unique_ptr<TCurveLineObject> TCurveLineObject::CreateStyled(const TBaseObject* style) {
    auto curve = std::make_unique<TCurveLineObject>();
    curve->LineWidth = 666;
    curve->Name = curve->ShortName();
    if (style) curve->Assign(*style);
    return curve;
}

std::unique_ptr<TBaseObject> TCurveLineObject::Create() const {
    return std::make_unique<TCurveLineObject>();
}

// Beyond what the base line copies, only Points is taken, and only from a curve source; other
// sources leave the points as they were.
void TCurveLineObject::Assign(const TAssignObject& source) {
    TBaseLineObject::Assign(source);
    if (const auto* curve = dynamic_cast<const TCurveLineObject*>(&source)) Points = curve->Points;
}

// Drops the position, text Y alignment and text margin properties of a line and adds
// scale-anchors-only, block-align-only and curve type.
std::uint32_t TCurveLineObject::PropertyMask() const {
    const std::uint32_t removed =
        PropertyBit(piPosition) | PropertyBit(piTextYAlign) | PropertyBit(piTextMargin);
    return (TBaseLineObject::PropertyMask() & ~removed) | PropertyBit(piScaleAnchorsOnly) |
           PropertyBit(piBlockAlignOnly) | PropertyBit(piCurveType);
}

TPropertyValue TCurveLineObject::GetProperty(int n) const {
    switch (n) {
    // Scale-anchors-only always reads as 0 for curves.
    case piScaleAnchorsOnly: return std::int32_t(0);
    case piCurveType: return std::int32_t(CurveType);
    default: return TBaseLineObject::GetProperty(n);
    }
}

void TCurveLineObject::SetProperty(int n, const TPropertyValue& value) {
    // The value is truncated to its low byte. Numbers other than the four types draw as line
    // segments, since BuildDevicePath only singles out 0, 1 and 2.
    if (n == piCurveType) CurveType = std::uint8_t(value.AsInt());
    else TBaseLineObject::SetProperty(n, value);
}

// Layout after the base record: one type byte, the point count, then each point as two 32-bit
// integers, X before Y.
void TCurveLineObject::SaveToStream(TBaseStream& stream) const {
    TBaseLineObject::SaveToStream(stream);
    WriteField<std::uint8_t>(stream, CurveType);
    WriteListCount(stream, std::int32_t(std::min<std::size_t>(Points.size(), INT32_MAX)),
                   "points in one curve");
    for (const TPoint& p : Points) {
        WriteField<std::int32_t>(stream, p.X);
        WriteField<std::int32_t>(stream, p.Y);
    }
}

void TCurveLineObject::LoadVersioned(TBaseStream& stream, int version) {
    TBaseLineObject::LoadVersioned(stream, version);
    // Records from version 15 and earlier carry no type byte and load as the legacy cubic.
    CurveType = version > 15 ? ReadField<std::uint8_t>(stream) : std::uint8_t(ctLegacy);
    // The count is read as 16 bits, so a loaded record holds at most 65535 points.
    const std::uint16_t count = ReadField<std::uint16_t>(stream);
    CountLoadedPoints(count);
    std::vector<TPoint> points;
    // ReadCountedItems fills TPoint storage directly, which relies on a point being exactly two
    // 32-bit coordinates, as SaveToStream writes them.
    static_assert(sizeof(TPoint) == 8);
    ReadCountedItems<TPoint>(stream, count, [&points](std::size_t n) {
        points.resize(n);
        return points.data();
    });
    // Points is replaced only after the whole list is read, so a read that throws leaves the old
    // points in place.
    Points = std::move(points);
}

void TCurveLineObject::EnsurePoints() {
    if (Points.size() < 2) Points = {P1, P2};
}

void TCurveLineObject::UpdateBoundsFromPoints() {
    // An empty list leaves the bounds as they were. Example: points (5,9), (2,12), (7,1) give P1
    // (2,1) and P2 (7,12).
    if (Points.empty()) return;
    P1 = P2 = Points.front();
    for (const TPoint& p : Points) {
        P1 = {std::min(P1.X, p.X), std::min(P1.Y, p.Y)};
        P2 = {std::max(P2.X, p.X), std::max(P2.Y, p.Y)};
    }
}

void TCurveLineObject::BuildDevicePath(const TDrawContext& context) const {
    // Path_ is rebuilt on every call; it is mutable so this const method can refill the same
    // vector.
    Path_.clear();
    const std::span<const TPoint> p(Points);
    if (p.size() >= 3 && CurveType == ctCatmullRom) {
        // The walk never emits the start point, so it goes in first.
        Path_.push_back(context.MapPoint(p[0]));
        WalkCatmullRom(p, false, [&](double x, double y) {
            Path_.push_back(context.MapFloatPoint(x, y));
        });
    } else if (p.size() >= 3 && CurveType == ctLegacy) {
        LegacyPath(p, context, Path_);
    } else {
        // Fewer than three points, or any type other than 0 and 1, map each point straight to the
        // device.
        for (const TPoint& q : p) Path_.push_back(context.MapPoint(q));
        if (CurveType == ctBezier) {
            // Every third point lies on the curve: the chain is completed with the last one.
            const std::size_t padded = 3 * ((Path_.size() - 1 + 2) / 3) + 1;
            Path_.resize(padded, Path_.back());
        }
    }
}

void TCurveLineObject::DrawObject(TCanvas& canvas, const TDrawContext& context, int index,
                                  const TDrawOptions& options) const {
    // The text is drawn before the line. With WithText it is drawn again after the line, over a
    // white box, so the line does not show through it.
    DrawText(canvas, context, index, options);
    NeedsHighResPass = true;
    const bool hasLine = LineColor != clNoColor;
    const std::int32_t width = PenWidth(context);
    canvas.Pen = hasLine ? TPen{TPenStyle::Solid, width, LineColor}
                         : TPen{TPenStyle::Clear, 0, clBlack};
    TCanvas* hit = context.HitCanvas;
    // On the hit canvas the curve is drawn in the colour HitColor gives for this index, at least 3
    // wide when it has a line and 0 wide without one.
    if (hit) hit->Pen = TPen{TPenStyle::Solid, hasLine ? std::max(width, 3) : 0, HitColor(index)};
    if (Points.size() >= 2) {
        BuildDevicePath(context);
        const bool bezier = CurveType == ctBezier;
        // The base pass of antialiased rendering leaves the whole curve to the double pass.
        if (context.Mode != dmReference) {
            if (bezier) canvas.PolyBezier(Path_);
            else canvas.Polyline(Path_);
        }
        // The hit canvas gets the path in every mode, including the reference pass.
        if (hit) {
            if (bezier) hit->PolyBezier(Path_);
            else hit->Polyline(Path_);
        }
    }
    if (options.WithText && !Text.empty()) {
        canvas.Brush = TBrush{TBrushStyle::Solid, clWhite};
        canvas.FillRect(TextRect);
        DrawText(canvas, context, index, options);
    }
}

void TCurveLineObject::DrawSelection(TCanvas& canvas, const TDrawContext& context,
                                     int index) const {
    // Curves with fewer than two points show handles at P1 and P2, numbered 1 and 2.
    if (!Selected) return;
    const TPoint ends[2] = {P1, P2};
    const std::span<const TPoint> points =
        Points.size() >= 2 ? std::span<const TPoint>(Points) : std::span<const TPoint>(ends);
    const std::size_t count = std::min<std::size_t>(points.size(), HitMaxHandle);
    for (std::size_t i = 0; i < count; ++i)
        DrawHandle(canvas, context, index, int(i + 1), context.MapPoint(points[i]));
}

void TCurveLineObject::MoveHandle(std::int32_t dx, std::int32_t dy, TPoint& delta, int,
                                  TPoint grid, int handle) {
    // Runs first, so a curve still stored as its bounds gains its two points before any of them is
    // moved.
    EnsurePoints();
    // Grid sizes below 1 are taken as 1, which keeps the divisions defined and leaves moves
    // unsnapped.
    const double gx = std::max(grid.X, 1), gy = std::max(grid.Y, 1);
    auto offsetAll = [this](TPoint d) {
        P1 = {AddSaturated(P1.X, d.X), AddSaturated(P1.Y, d.Y)};
        P2 = {AddSaturated(P2.X, d.X), AddSaturated(P2.Y, d.Y)};
        for (TPoint& p : Points) p = {AddSaturated(p.X, d.X), AddSaturated(p.Y, d.Y)};
    };
    if (handle == 0) {
        // Handle 0 snaps the delta, not the position: dx 37 on a grid of 10 gives Round(3.7) × 10
        // = 40, and every point and both bounds move by it.
        delta = {Round(gx * Round(dx / gx)), Round(gy * Round(dy / gy))};
        offsetAll(delta);
    } else if (handle < 0) {
        // A negative handle, which the group passes for its members, moves by the delta unchanged.
        delta = {dx, dy};
        offsetAll(delta);
    } else if (std::size_t(handle) <= Points.size()) {
        TPoint& p = Points[std::size_t(handle) - 1];
        // Handle k puts point k on the grid: X 23 dragged by 5 on a grid of 10 becomes 30, and
        // delta reports the 7 actually moved.
        const TPoint moved{Round(gx * Round((double(p.X) + dx) / gx)),
                           Round(gy * Round((double(p.Y) + dy) / gy))};
        delta = {SaturateToInt32(std::int64_t(moved.X) - p.X),
                 SaturateToInt32(std::int64_t(moved.Y) - p.Y)};
        p = moved;
        UpdateBoundsFromPoints();
    } else {
        // A handle past the last point moves nothing.
        delta = {0, 0};
    }
    // Links are notified on every path, even when nothing moved.
    NotifyLinksMoved();
}

void TCurveLineObject::ScaleAbout(TPoint origin, double sx, double sy) {
    TBaseLineObject::ScaleAbout(origin, sx, sy);
    // Each point maps to origin + (p - origin) × s: with origin 100 and sx 2, X 130 becomes 160.
    // The bounds are not refitted here.
    for (TPoint& p : Points)
        p = {Round((double(p.X) - origin.X) * sx + origin.X),
             Round((double(p.Y) - origin.Y) * sy + origin.Y)};
}

void TCurveLineObject::RotateAbout(bool mirrorX, bool mirrorY, TPoint centre, double angle) {
    EnsurePoints();
    const double c = std::cos(angle), s = std::sin(angle);
    for (TPoint& p : Points) {
        // Angle 0 skips turning and its rounding, so pure mirroring stays exact.
        if (angle != 0) {
            const double x = double(p.X) - centre.X, y = double(p.Y) - centre.Y;
            p = {Round(centre.X + c * x - s * y), Round(centre.Y + s * x + c * y)};
        }
        // Mirroring reflects about the centre after turning: centre X 100 takes X 130 to 70,
        // computed in 64 bits and saturated.
        if (mirrorX) p.X = SaturateToInt32(2 * std::int64_t(centre.X) - p.X);
        if (mirrorY) p.Y = SaturateToInt32(2 * std::int64_t(centre.Y) - p.Y);
    }
    UpdateBoundsFromPoints();
    NotifyLinksMoved();
}

int TCurveLineObject::InsertPoint(int k) {
    // The limit is checked on the current count, before EnsurePoints can add points.
    if (Points.size() >= MaxEditedPoints) throw Exception("No more points allowed");
    EnsurePoints();
    const std::size_t count = Points.size();
    // Positions count from 1. k ≤ 1 inserts a copy of point 1 in front; otherwise a copy of point
    // k goes after it, clamped to the end. With five points, k = 3 gives position 4 and k = 10
    // gives 6.
    const std::size_t position =
        k <= 1 ? 1 : std::min<std::size_t>(std::size_t(k) + 1, count + 1);  // from 1
    const TPoint copy = position > 1 ? Points[position - 2] : Points[0];
    // The new point duplicates a neighbour, so the bounds need no refit.
    Points.insert(Points.begin() + std::ptrdiff_t(position - 1), copy);
    return int(position);
}

void TCurveLineObject::DeletePoint(int k) {
    // Out-of-range handles return before the minimum check, so they never throw.
    if (k < 1 || std::size_t(k) > Points.size()) return;
    if (Points.size() <= 2) throw Exception("A curve needs at least two points");
    Points.erase(Points.begin() + (k - 1));
    UpdateBoundsFromPoints();
}

std::unique_ptr<TPolygonObject> TCurveLineObject::ConvertCurveToPolygon() const {
    // Needs a closed curve of type 0 or 3 with more than three points, that is at least three
    // distinct points plus the repeat of the first.
    if ((CurveType != ctCatmullRom && CurveType != ctLineSegments) || Points.size() <= 3 ||
        Points.front() != Points.back())
        throw Exception("Curve must be closed Catmull-Rom spline or line segments");
    // The polygon takes the curve's style first; if a later check throws, its unique_ptr frees it.
    auto polygon = TPolygonObject::CreateStyled(this);

    std::vector<TFloatPoint> v;
    if (CurveType == ctLineSegments) {
        // Line segments take every point except the closing duplicate.
        for (std::size_t i = 0; i + 1 < Points.size(); ++i)
            v.push_back({double(Points[i].X), double(Points[i].Y)});
    } else {
        // The closed walk ends its lap on p[0] and never emits it at the start, so the ring has no
        // repeated vertex; skipEmpty drops segments too short for a step.
        WalkCatmullRom(Points, true, [&](double x, double y) { v.push_back({x, y}); });
    }

    // From the last vertex down: `kept` holds the surviving vertices after i, nearest last.
    std::vector<TFloatPoint> kept;
    for (std::size_t i = v.size(); i-- > 0;) {
        // The successor of the last vertex wraps to v[0], and the predecessor of v[0] wraps to the
        // last kept vertex. Predecessors come from the unpruned list, successors from the kept
        // one. A vertex stays only at PruneDistance or more from the segment between them: (5,1)
        // between (0,0) and (10,0) is 1 away and goes.
        const TFloatPoint next = !kept.empty() ? kept.back() : v.front();
        const TFloatPoint prev = i > 0 ? v[i - 1] : !kept.empty() ? kept.front() : v[i];
        if (DistanceToSegment(v[i], prev, next) >= PruneDistance) kept.push_back(v[i]);
    }
    std::reverse(kept.begin(), kept.end());
    // Above MaxStoredCount, every second vertex is dropped until the ring fits: 10 vertices become
    // 5, at indices 0, 2, 4, 6 and 8.
    while (kept.size() > MaxStoredCount) {
        std::size_t j = 0;
        for (std::size_t i = 0; i < kept.size(); i += 2) kept[j++] = kept[i];
        kept.resize(j);
    }
    if (kept.size() < 3 || AllCollinear(kept))
        throw Exception("Curve must enclose an area to become a polygon");

    // A ring that passes AllCollinear has extent in both X and Y, so the divisions below have
    // non-zero widths and heights.
    double minX = kept[0].X, maxX = minX, minY = kept[0].Y, maxY = minY;
    for (const TFloatPoint& p : kept) {
        minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
    polygon->P1 = {Round(minX), Round(minY)};
    polygon->P2 = {Round(maxX), Round(maxY)};
    polygon->LinkPoints.clear();
    // Vertices are stored as fractions of the bounds: X 150 in bounds 100..300 becomes 0.25.
    for (const TFloatPoint& p : kept)
        polygon->LinkPoints.push_back({(p.X - minX) / (maxX - minX), (p.Y - minY) / (maxY - minY)});
    return polygon;
}

}  // namespace quillary
