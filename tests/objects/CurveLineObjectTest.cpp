/*
 * Tests the curve line object by drawing each curve type into a hit bitmap and comparing every hit
 * pixel with a reference curve computed here in device pixels. The reference curves are
 * Catmull-Rom in Hermite form, a Neville cubic for the legacy type, a de Casteljau Bézier and
 * straight segments. Further tests cover the number of path steps, stream round trips and old
 * records, damaged records, extreme point counts, handle numbering, inserting and deleting points,
 * geometry operations, conversion to polygons and style defaults. MakeCurve builds each curve, and
 * MessageOf turns a thrown Exception into its text.
 */
#include "objects/CurveLineObject.h"

#include "ObjectTestSupport.h"
#include "RecordingCanvas.h"
#include "document/DrawContext.h"
#include "foundation/Exception.h"
#include "objects/Shapes.h"
#include "render/HitCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quillary {
namespace {

using test::RoundTrip;
using test::TRecordingCanvas;

// Document units per inch, so Screen maps one inch to 96 device pixels; for example {Inch, Inch}
// becomes {96, 96}.
constexpr std::int32_t Inch = 64008;
constexpr double Screen = 96.0 / Inch;  // 100 % on a 96 dpi screen

// Creates a curve from the default style, then sets its points and type. UpdateBoundsFromPoints
// must run after Points is set, because the tests compare P1, P2 and GetPositionRect with the
// points' extent.
std::unique_ptr<TCurveLineObject> MakeCurve(std::vector<TPoint> points, std::uint8_t type) {
    auto curve = TCurveLineObject::CreateStyled(nullptr);
    curve->Points = std::move(points);
    curve->CurveType = type;
    curve->UpdateBoundsFromPoints();
    return curve;
}

// Returns the what() text of an Exception thrown by f, or "(no error)" so that a comparison with
// an expected message fails visibly when nothing is thrown. Exceptions of other types propagate.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

// ---- analytic curves in device pixels, sampled densely

using TSamples = std::vector<TFloatPoint>;

TFloatPoint Device(TPoint p) { return {p.X * Screen, p.Y * Screen}; }

TFloatPoint Lerp(TFloatPoint a, TFloatPoint b, double t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
}

// Gives 201 samples per segment, both ends included, so shared vertices appear twice. Fewer than
// two points give no samples.
TSamples Segments(const std::vector<TFloatPoint>& p) {
    TSamples out;
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        for (int j = 0; j <= 200; ++j) out.push_back(Lerp(p[i], p[i + 1], j / 200.0));
    return out;
}

// A curve whose first and last points are equal counts as closed. Its last point then duplicates
// the first, so neighbours wrap modulo n - 1. With n = 5, at(-1) is p[3] and at(5) is p[1]. For an
// open curve they clamp, so at(-1) is p[0].
TSamples CatmullRomSamples(const std::vector<TPoint>& points) {
    std::vector<TFloatPoint> p;
    for (TPoint q : points) p.push_back(Device(q));
    const bool closed = points.front() == points.back();
    const std::size_t n = p.size();
    // Neighbours beyond the ends: the other side of a closed curve, else the end itself.
    auto at = [&](std::ptrdiff_t i) {
        if (closed) return p[std::size_t((i + std::ptrdiff_t(n - 1)) % std::ptrdiff_t(n - 1))];
        return p[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(n) - 1))];
    };
    TSamples out;
    for (std::size_t s = 0; s + 1 < n; ++s) {
        const TFloatPoint a = at(std::ptrdiff_t(s) - 1), b = p[s], c = p[s + 1],
                          d = at(std::ptrdiff_t(s) + 2);
        for (int j = 0; j <= 200; ++j) {
            const double t = j / 200.0;
            // The cardinal spline with tension 1/2 in Hermite form.
            const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
            const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
            out.push_back({h00 * b.X + h10 * (c.X - a.X) / 2 + h01 * c.X + h11 * (d.X - b.X) / 2,
                           h00 * b.Y + h10 * (c.Y - a.Y) / 2 + h01 * c.Y + h11 * (d.Y - b.Y) / 2});
        }
    }
    return out;
}

// The cubic through four nodes at x = 0..3, evaluated by Neville's scheme.
TFloatPoint Neville(const TFloatPoint (&w)[4], double x) {
    TFloatPoint q[4] = {w[0], w[1], w[2], w[3]};
    for (int level = 1; level < 4; ++level)
        for (int i = 0; i + level < 4; ++i) {
            // After each level q[i] holds the polynomial through nodes i..i+level at x, because (x
            // - i) / level is the weight of q[i + 1]. For example, x = 1 returns w[1] exactly.
            const double l = (x - i) / level;
            q[i] = {q[i].X + (q[i + 1].X - q[i].X) * l, q[i].Y + (q[i + 1].Y - q[i].Y) * l};
        }
    return q[0];
}

TSamples LegacySamples(const std::vector<TPoint>& points) {
    std::vector<TFloatPoint> v;
    for (TPoint q : points) v.push_back(Device(q));
    // Three points gain a midpoint in each gap and four points gain one in the middle gap, so the
    // cubics below always have five nodes. Every case here passes three to five points.
    if (v.size() == 3) v = {v[0], Lerp(v[0], v[1], 0.5), v[1], Lerp(v[1], v[2], 0.5), v[2]};
    else if (v.size() == 4) v = {v[0], v[1], Lerp(v[1], v[2], 0.5), v[2], v[3]};
    TSamples out;
    // Each interval between nodes k and k + 1 follows the cubic through the four nodes
    // around it (the first and last interval the cubic of the first and last four).
    for (std::size_t k = 0; k + 1 < v.size(); ++k) {
        // With five nodes, size - 4 is 1, so intervals 0 and 1 use nodes 0..3 and intervals 2 and
        // 3 use nodes 1..4. Interval 3 is then evaluated at x from 2 to 3.
        const std::size_t first = std::clamp<std::size_t>(k == 0 ? 0 : k - 1, 0, v.size() - 4);
        const TFloatPoint w[4] = {v[first], v[first + 1], v[first + 2], v[first + 3]};
        for (int j = 0; j <= 200; ++j) out.push_back(Neville(w, double(k - first) + j / 200.0));
    }
    return out;
}

TSamples BezierSamples(const std::vector<TPoint>& points) {
    std::vector<TFloatPoint> p;
    for (TPoint q : points) p.push_back(Device(q));
    while ((p.size() - 1) % 3 != 0) p.push_back(p.back());
    TSamples out;
    for (std::size_t k = 0; k + 3 < p.size(); k += 3)
        for (int j = 0; j <= 200; ++j) {
            const double t = j / 200.0;
            TFloatPoint q[4] = {p[k], p[k + 1], p[k + 2], p[k + 3]};
            // De Casteljau: three rounds of interpolation at t reduce the four control points to
            // the point on the cubic.
            for (int level = 3; level > 0; --level)
                for (int i = 0; i < level; ++i) q[i] = Lerp(q[i], q[i + 1], t);
            out.push_back(q[0]);
        }
    return out;
}

// Returns the pixel distance from (x, y) to the closest sample, or infinity when there are no
// samples.
double Nearest(const TSamples& samples, double x, double y) {
    double best = INFINITY;
    for (const TFloatPoint& s : samples) best = std::min(best, std::hypot(s.X - x, s.Y - y));
    return best;
}

TEST(CurveLineObjectTest, HitPixelsFollowTheAnalyticCurveOfEveryType) {
    const std::vector<TPoint> open = {{Inch, Inch}, {2 * Inch, 3 * Inch / 2}, {3 * Inch, Inch / 2},
                                      {4 * Inch, 2 * Inch}, {5 * Inch, Inch}};
    const std::vector<TPoint> closed = {{Inch, Inch},         {3 * Inch, Inch / 2},
                                        {4 * Inch, 2 * Inch}, {2 * Inch, 3 * Inch},
                                        {Inch, Inch}};
    // Two-point curves of every type are expected to draw as a straight segment, whatever the
    // type.
    const std::vector<TPoint> three = {{Inch, 2 * Inch}, {3 * Inch, Inch / 2}, {5 * Inch, 2 * Inch}};
    const std::vector<TPoint> four = {{Inch, 2 * Inch}, {2 * Inch, Inch / 2}, {4 * Inch, Inch / 2},
                                      {5 * Inch, 2 * Inch}};
    const std::vector<TPoint> two = {{Inch, Inch}, {5 * Inch, 3 * Inch}};
    auto segments = [](const std::vector<TPoint>& p) {
        std::vector<TFloatPoint> d;
        for (TPoint q : p) d.push_back(Device(q));
        return Segments(d);
    };
    struct Case {
        const char* name;
        std::uint8_t type;
        std::vector<TPoint> points;
        TSamples expected;
    };
    const Case cases[] = {
        {"Catmull-Rom open", ctCatmullRom, open, CatmullRomSamples(open)},
        {"Catmull-Rom closed", ctCatmullRom, closed, CatmullRomSamples(closed)},
        {"Legacy 5", ctLegacy, open, LegacySamples(open)},
        {"Legacy 3", ctLegacy, three, LegacySamples(three)},
        {"Legacy 4", ctLegacy, four, LegacySamples(four)},
        {"Bezier 5 (padded to 7)", ctBezier, open, BezierSamples(open)},
        {"Bezier 4", ctBezier, four, BezierSamples(four)},
        {"Line segments", ctLineSegments, open, segments(open)},
        {"two points, Catmull-Rom", ctCatmullRom, two, segments(two)},
        {"two points, Legacy", ctLegacy, two, segments(two)},
        {"two points, Bezier", ctBezier, two, segments(two)},
        {"two points, segments", ctLineSegments, two, segments(two)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto curve = MakeCurve(c.points, c.type);
        curve->LineColor = clNoColor;  // a thin hit line
        // The largest coordinates are 5 inches = 480 px and 3 inches = 288 px, so every curve fits
        // in 560 by 330.
        THitBitmap hit(560, 330);
        TRecordingCanvas canvas;
        TDrawContext context;
        context.ScaleX = context.ScaleY = Screen;
        context.HitCanvas = &hit.Canvas();
        curve->Draw(canvas, context, 7);
        // The P1 and P2 coordinates are summed in double, so coordinates near the int32 limits
        // cannot overflow.
        const TPoint centre = context.MapFloatPoint((double(curve->P1.X) + curve->P2.X) / 2,
                                                    (double(curve->P1.Y) + curve->P2.Y) / 2);

        int pixels = 0;
        for (int y = 0; y < hit.Height(); ++y)
            for (int x = 0; x < hit.Width(); ++x) {
                const THit h = hit.HitAt(x, y);
                // A curve without text marks its centre as its text area.
                if (h.Empty() || TPoint{x, y} == centre) continue;
                ++pixels;
                ASSERT_EQ(h.Index, 7);
                // Every hit pixel must belong to object 7 and lie within 1.5 px of the reference
                // curve.
                ASSERT_LE(Nearest(c.expected, x, y), 1.5) << "pixel " << x << "," << y;
            }
        // And the whole curve is there: no analytic point is far from a hit pixel.
        for (std::size_t i = 0; i < c.expected.size(); i += 25) {
            const TFloatPoint s = c.expected[i];
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx)
                    found = !hit.HitAt(int(std::lround(s.X)) + dx, int(std::lround(s.Y)) + dy).Empty();
            ASSERT_TRUE(found) << "curve point " << s.X << "," << s.Y;
        }
        EXPECT_GT(pixels, 100);
    }
}

// In reference mode Draw records no line and flags the object for the high-resolution pass.
// DrawHighRes in final mode then records exactly one line.
TEST(CurveLineObjectTest, TheBaseAntialiasingPassLeavesTheCurveToTheDoublePass) {
    auto curve = MakeCurve({{0, 0}, {Inch, Inch}, {2 * Inch, 0}}, ctCatmullRom);
    TRecordingCanvas canvas;
    TDrawContext context;
    context.ScaleX = context.ScaleY = Screen;
    context.Mode = dmReference;
    curve->Draw(canvas, context, 0);
    EXPECT_TRUE(canvas.FiguresOf(TRecordingCanvas::TFigure::Line).empty());
    EXPECT_TRUE(curve->NeedsHighResPass);
    context.Mode = dmFinal;
    curve->DrawHighRes(canvas, context);
    ASSERT_EQ(canvas.FiguresOf(TRecordingCanvas::TFigure::Line).size(), 1u);
}

TEST(CurveLineObjectTest, CatmullRomStepsDependOnTheChordInDocumentUnits) {
    // 50 steps per inch of chord: one inch gives 49 inner samples and the end point, at
    // any zoom; a chord under 1/50 inch is straight.
    struct Case {
        std::int32_t chord;
        double scale;
        std::size_t pathPoints;  // first point, then per segment
    };
    // Each curve is a square of side chord, drawn as three segments. At one inch each segment
    // takes 50 points, at 1x and at 8x alike. A chord of 1279 units, under 1/50 inch, takes one
    // point per segment. A chord of 6401 units is just over 5 steps and is expected to give
    // exactly 5, so the fraction is dropped.
    const Case cases[] = {
        {Inch, Screen, 1 + 3 * 50},
        {Inch, Screen * 8, 1 + 3 * 50},
        {Inch / 50 - 1, Screen, 1 + 3},
        {6401, Screen, 1 + 3 * 5},  // 5.0001 steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chord);
        auto curve = MakeCurve({{0, 0}, {c.chord, 0}, {c.chord, c.chord}, {0, c.chord}},
                               ctCatmullRom);
        TRecordingCanvas canvas;
        TDrawContext context;
        context.ScaleX = context.ScaleY = c.scale;
        curve->Draw(canvas, context, 0);
        const auto lines = canvas.FiguresOf(TRecordingCanvas::TFigure::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Points.size(), c.pathPoints);
        // The path must end exactly on the mapped last point, not short of it.
        EXPECT_EQ(lines[0].Points.back(), context.MapPoint({0, c.chord}));
    }
}

TEST(CurveLineObjectTest, RecordsRoundTripAndOldOnesReadAsLegacy) {
    // Negative and large coordinates check that points are stored at full int32 width.
    auto curve = MakeCurve({{1, 2}, {-300, 40}, {70000, -8}}, ctBezier);
    curve->Text = "label";
    curve->LineColor = clNavy;
    auto copy = RoundTrip(*curve);
    EXPECT_EQ(copy->Points, curve->Points);
    EXPECT_EQ(copy->CurveType, ctBezier);
    EXPECT_EQ(copy->Text, "label");
    EXPECT_EQ(copy->LineColor, clNavy);
    EXPECT_EQ(copy->GetPositionRect(), curve->GetPositionRect());

    // Version 15 has no type byte.
    TMemStream old;
    // Writes the version-15 layout by hand: the base record, a uint16 count, then X and Y as int32
    // pairs.
    curve->TBaseLineObject::SaveToStream(old);
    WriteField<std::uint16_t>(old, 2);
    for (std::int32_t v : {5, 6, 7, 8}) WriteField<std::int32_t>(old, v);
    old.SetPosition(0);
    TCurveLineObject legacy;
    legacy.LoadVersioned(old, 15);
    EXPECT_EQ(legacy.CurveType, ctLegacy);
    EXPECT_EQ(legacy.Points, (std::vector<TPoint>{{5, 6}, {7, 8}}));
    // The loader must consume the record exactly, with no bytes left over and none read beyond it.
    EXPECT_EQ(old.Position(), old.Size());
    // The bounds are the stored ones, not the points' extent.
    EXPECT_EQ(legacy.GetPositionRect(), curve->GetPositionRect());
}

TEST(CurveLineObjectTest, DamagedRecordsFailWithoutHugeAllocations) {
    struct Case {
        const char* name;
        std::uint16_t count;
        int pointsWritten;
    };
    const Case cases[] = {{"65535 points promised, 3 there", 65535, 3}, {"one short", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemStream stream;
        // Writes the version-19 layout: the base record, a uint8 type, a uint16 count, then int32
        // pairs (X, Y). Each count here promises more points than the stream holds.
        MakeCurve({}, 0)->TBaseLineObject::SaveToStream(stream);
        WriteField<std::uint8_t>(stream, 0);
        WriteField<std::uint16_t>(stream, c.count);
        // Writes two int32 values per point, X then Y, with values 0, 1, 2 and so on.
        for (int i = 0; i < 2 * c.pointsWritten; ++i) WriteField<std::int32_t>(stream, i);
        stream.SetPosition(0);
        TCurveLineObject curve;
        // Loading the truncated point list must raise EInOutError.
        EXPECT_THROW(curve.LoadVersioned(stream, 19), EInOutError);
    }
}

TEST(CurveLineObjectTest, CurvesWithFewOrManyPointsDrawAndEdit) {
    TRecordingCanvas canvas;
    TDrawContext context;
    context.ScaleX = context.ScaleY = Screen;
    for (std::size_t n : {0u, 1u, 65535u}) {
        SCOPED_TRACE(n);
        auto curve = MakeCurve({}, ctCatmullRom);
        for (std::size_t i = 0; i < n; ++i)
            curve->Points.push_back({std::int32_t(i % 2 ? INT32_MAX : INT32_MIN), std::int32_t(i)});
        curve->P1 = {10, 20};
        curve->P2 = {30, 40};
        curve->Selected = true;
        curve->Draw(canvas, context, 0);
        curve->DrawSelection(canvas, context, 0);
        TPoint delta;
        curve->MoveHandle(5, 5, delta, 0, {1, 1}, -1);
        // With a grid of {1, 1}, the move of 5, 5 comes back unchanged. Afterwards the curve must
        // hold at least two points, even when it started with zero or one.
        EXPECT_EQ(delta, (TPoint{5, 5}));
        EXPECT_GE(curve->Points.size(), 2u);
    }
}

TEST(CurveLineObjectTest, HandlesAreNumberedFromOneAndStopAt255) {
    auto curve = MakeCurve({}, ctLineSegments);
    for (int i = 0; i < 300; ++i) curve->Points.push_back({i * 1000, (i % 7) * 1000});
    curve->Selected = true;
    TRecordingCanvas canvas, hitCanvas;
    TDrawContext context;
    context.ScaleX = context.ScaleY = Screen;
    context.HitCanvas = &hitCanvas;
    // Of 300 points only the first 255 get a handle rectangle on the hit canvas. Each has colour
    // HitColor(3, i + 1), so handles count from one, and its top left corner lies 4 px up and left
    // of the mapped point.
    curve->DrawSelection(canvas, context, 3);
    const auto fills = hitCanvas.FiguresOf(TRecordingCanvas::TFigure::FillRect);
    ASSERT_EQ(fills.size(), 255u);
    for (std::size_t i = 0; i < fills.size(); ++i) {
        EXPECT_EQ(fills[i].Brush.Color, HitColor(3, int(i + 1)));
        const TPoint at = context.MapPoint(curve->Points[i]);
        EXPECT_EQ(fills[i].Points[0], (TPoint{at.X - 4, at.Y - 4}));
    }
}

TEST(CurveLineObjectTest, PointsAreAddedAndRemovedWithinTheirLimits) {
    struct Case {
        int k;
        int handle;
        std::vector<TPoint> after;
    };
    // InsertPoint duplicates point k and returns the new point's handle: 1 for the first point, k
    // + 1 otherwise. For k = 2, the result is {1, 1}, {2, 2}, {2, 2}, {3, 3} with handle 3.
    const Case cases[] = {
        {1, 1, {{1, 1}, {1, 1}, {2, 2}, {3, 3}}},
        {2, 3, {{1, 1}, {2, 2}, {2, 2}, {3, 3}}},
        {3, 4, {{1, 1}, {2, 2}, {3, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        auto curve = MakeCurve({{1, 1}, {2, 2}, {3, 3}}, 0);
        EXPECT_EQ(curve->InsertPoint(c.k), c.handle);
        EXPECT_EQ(curve->Points, c.after);
    }
    auto curve = MakeCurve({{1, 1}, {2, 9}, {3, 3}}, 0);
    // Handle 2 is Points[1]. Removing it shrinks the bounds from a height of 9 to {1, 1, 3, 3}.
    curve->DeletePoint(2);
    EXPECT_EQ(curve->Points, (std::vector<TPoint>{{1, 1}, {3, 3}}));
    EXPECT_EQ(curve->GetPositionRect(), (TRect{1, 1, 3, 3}));
    // A handle past the last of two points leaves both points in place. Deleting from two points
    // then throws.
    curve->DeletePoint(3);
    EXPECT_EQ(MessageOf([&] { curve->DeletePoint(1); }), "A curve needs at least two points");
    EXPECT_EQ(curve->Points.size(), 2u);

    // 255 points is the upper limit, so one more insertion throws and the count stays at 255.
    auto full = MakeCurve(std::vector<TPoint>(255, TPoint{4, 4}), 0);
    EXPECT_EQ(MessageOf([&] { full->InsertPoint(3); }), "No more points allowed");
    EXPECT_EQ(full->Points.size(), 255u);
}

TEST(CurveLineObjectTest, GeometryOperationsMoveThePoints) {
    auto curve = MakeCurve({{0, 0}, {100, 50}, {200, 0}, {300, 80}}, ctCatmullRom);
    TPoint delta;
    // The move 13, 27 snaps to the grid of 10 as 10, 30. Handle 3 is Points[2], so {200, 0}
    // becomes {210, 30}. That stays inside the old extent, so the bounds do not change.
    curve->MoveHandle(13, 27, delta, 0, {10, 10}, 3);
    EXPECT_EQ(delta, (TPoint{10, 30}));
    EXPECT_EQ(curve->Points, (std::vector<TPoint>{{0, 0}, {100, 50}, {210, 30}, {300, 80}}));
    EXPECT_EQ(curve->GetPositionRect(), (TRect{0, 0, 300, 80}));

    // The move 14, -6 snaps to 10, -10. Handle 0 moves every point and shifts the bounds by the
    // same amount.
    curve->MoveHandle(14, -6, delta, 0, {10, 10}, 0);
    EXPECT_EQ(delta, (TPoint{10, -10}));
    EXPECT_EQ(curve->Points[1], (TPoint{110, 40}));
    EXPECT_EQ(curve->GetPositionRect(), (TRect{10, -10, 310, 70}));

    // x' = 10 + (x - 10) * 0.5 while y is kept, so 110 becomes 60, 220 becomes 115 and 310 becomes
    // 160.
    curve->ScaleAbout({10, -10}, 0.5, 1);
    EXPECT_EQ(curve->Points, (std::vector<TPoint>{{10, -10}, {60, 40}, {115, 20}, {160, 70}}));

    curve->RotateAbout(false, false, {0, 0}, std::acos(-1.0) / 2);  // (x, y) -> (-y, x)
    EXPECT_EQ(curve->Points, (std::vector<TPoint>{{10, 10}, {-40, 60}, {-20, 115}, {-70, 160}}));
    EXPECT_EQ(curve->GetPositionRect(), (TRect{-70, 10, 10, 160}));
    // With the first flag set and angle 0, x is negated about the centre: -70 becomes 70, and the
    // bounds -70..10 become -10..70.
    curve->RotateAbout(true, false, {0, 0}, 0);
    EXPECT_EQ(curve->Points[3], (TPoint{70, 160}));
    EXPECT_EQ(curve->GetPositionRect(), (TRect{-10, 10, 70, 160}));
}

TEST(CurveLineObjectTest, ClosedCurvesConvertToPolygons) {
    auto square = MakeCurve({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}, ctLineSegments);
    square->LineColor = clRed;
    auto polygon = square->ConvertCurveToPolygon();
    EXPECT_EQ(polygon->GetPositionRect(), (TRect{0, 0, 1000, 1000}));
    // Link points are fractions of the polygon's bounds, and the closing duplicate is dropped, so
    // five points give four vertices.
    EXPECT_EQ(polygon->LinkPoints, (TLinkPointArray{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(polygon->LineColor, clRed);

    // A closed spline: every vertex lies on it, and nearly straight runs are pruned.
    const std::vector<TPoint> loop = {{0, 0}, {Inch, 0}, {Inch, Inch}, {0, Inch}, {0, 0}};
    auto spline = MakeCurve(loop, ctCatmullRom)->ConvertCurveToPolygon();
    const TSamples analytic = CatmullRomSamples(loop);
    const TRect b = spline->GetPositionRect();
    EXPECT_GT(spline->LinkPoints.size(), 20u);
    EXPECT_LE(spline->LinkPoints.size(), 4u * 50);
    for (const TFloatPoint& p : spline->LinkPoints) {
        // Maps each fraction back to document units and then to pixels, so it can be compared with
        // the analytic curve to within 0.05 px.
        const double x = (b.Left + p.X * (double(b.Right) - b.Left)) * Screen;
        const double y = (b.Top + p.Y * (double(b.Bottom) - b.Top)) * Screen;
        EXPECT_LT(Nearest(analytic, x, y), 0.05);
    }
}

TEST(CurveLineObjectTest, CurvesThatCannotBecomePolygonsSayWhy) {
    const std::string notClosed = "Curve must be closed Catmull-Rom spline or line segments";
    const std::string noArea = "Curve must enclose an area to become a polygon";
    struct Case {
        const char* name;
        std::uint8_t type;
        std::vector<TPoint> points;
        std::string message;
    };
    // An open curve, a Bézier curve, and three points of which only two are distinct are refused
    // as not closed. Collinear points, a flat spline and a 2-unit square are refused as enclosing
    // no area.
    const Case cases[] = {
        {"open", ctLineSegments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, notClosed},
        {"Bezier", ctBezier, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}, notClosed},
        {"three points", ctLineSegments, {{0, 0}, {1000, 0}, {0, 0}}, notClosed},
        {"on one line", ctLineSegments, {{0, 0}, {1000, 1000}, {3000, 3000}, {0, 0}}, noArea},
        {"horizontal", ctCatmullRom, {{0, 5}, {Inch, 5}, {2 * Inch, 5}, {0, 5}}, noArea},
        {"too small", ctLineSegments, {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, noArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto curve = MakeCurve(c.points, c.type);
        EXPECT_EQ(MessageOf([&] { curve->ConvertCurveToPolygon(); }), c.message);
    }
}

TEST(CurveLineObjectTest, StyleAndPropertiesFollowTheKind) {
    auto curve = TCurveLineObject::CreateStyled(nullptr);
    EXPECT_EQ(curve->Name, "CurveLine");
    EXPECT_EQ(curve->LineWidth, 666);
    EXPECT_EQ(curve->CurveType, ctCatmullRom);
    EXPECT_TRUE(curve->LinkPoints.empty());
    std::set<int> properties;
    // Checks bits 0..31 of the property mask, which must contain exactly the listed properties.
    for (int n = 0; n < 32; ++n)
        if (curve->PropertyMask() & PropertyBit(n)) properties.insert(n);
    EXPECT_EQ(properties, (std::set<int>{0, 2, 3, 4, 5, 11, 13, 15, 16, 26}));
    EXPECT_EQ(curve->GetProperty(piScaleAnchorsOnly).AsInt(), 0);

    curve->Points = {{1, 2}, {3, 4}};
    curve->CurveType = ctLegacy;
    // A curve styled from an existing curve copies that curve's type and points.
    auto styled = TCurveLineObject::CreateStyled(curve.get());
    EXPECT_EQ(styled->CurveType, ctLegacy);
    EXPECT_EQ(styled->Points, curve->Points);
}

}  // namespace
}  // namespace quillary
