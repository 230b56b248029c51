#include "render/CurvePoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <utility>

namespace quillary {

namespace {

// Enough steps for about one pixel each, bounded for absurd sizes (the lines between
// points stay straight then).
int StepsFor(double length) {
    constexpr double kMaxSteps = 65536;
    if (!(length > 0)) return 1;
    return static_cast<int>(std::clamp(std::ceil(length), 1.0, kMaxSteps));
}

double Distance(const TPoint& p, const TPoint& q) {
    return std::hypot(static_cast<double>(q.X) - p.X, static_cast<double>(q.Y) - p.Y);
}

}  // namespace

std::vector<TFloatPoint> EllipseArcPoints(double cx, double cy, double a, double b, double from,
                                          double span, double scale) {
    const int n = StepsFor(std::abs(span) * std::max(std::abs(a), std::abs(b)) * scale);
    std::vector<TFloatPoint> points;
    points.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = from + span * i / n;
        points.push_back({cx + a * std::cos(t), cy - b * std::sin(t)});
    }
    return points;
}

std::vector<TPoint> EllipseOutlinePixels(const TRect& r) {
    std::vector<TPoint> pixels;
    if (r.Width() <= 0 || r.Height() <= 0) return pixels;
    const double a = (r.Width() - 1) / 2.0;
    const double b = (r.Height() - 1) / 2.0;
    // Twice the centre: whole numbers, so mirroring a pixel is exact.
    const int64_t cx2 = static_cast<int64_t>(r.Left) + r.Right - 1;
    const int64_t cy2 = static_cast<int64_t>(r.Top) + r.Bottom - 1;
    // Four samples per pixel along the longer half-axis keep neighbouring samples in
    // touching pixels.
    const int n = StepsFor(std::numbers::pi / 2 * std::max(a, b) * 4);
    std::vector<TPoint> quarter;
    for (int i = 0; i <= n; ++i) {
        const double t = std::numbers::pi / 2 * i / n;
        const TPoint p{static_cast<int32_t>(std::floor(cx2 / 2.0 + a * std::cos(t) + 0.5)),
                       static_cast<int32_t>(std::floor(cy2 / 2.0 - b * std::sin(t) + 0.5))};
        if (quarter.empty() || !(quarter.back() == p)) quarter.push_back(p);
    }
    pixels.reserve(4 * quarter.size());
    for (const TPoint& p : quarter) {
        const auto mx = static_cast<int32_t>(cx2 - p.X);
        const auto my = static_cast<int32_t>(cy2 - p.Y);
        pixels.insert(pixels.end(), {p, {mx, p.Y}, {p.X, my}, {mx, my}});
    }
    std::sort(pixels.begin(), pixels.end(), [](const TPoint& u, const TPoint& v) {
        return u.Y != v.Y ? u.Y < v.Y : u.X < v.X;
    });
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

namespace {

// The outline of a width x height ellipse at the origin, traced once per size on each
// thread: rounded corners and traced fills ask for the same few sizes again and again,
// once per pass and band.
const std::vector<TPoint>& OriginEllipseOutline(int32_t width, int32_t height) {
    thread_local std::map<std::pair<int32_t, int32_t>, std::vector<TPoint>> traced;
    thread_local size_t tracedPixels = 0;
    const auto key = std::make_pair(width, height);
    if (const auto found = traced.find(key); found != traced.end()) return found->second;
    // A few megabytes at most; a page of many sizes starts afresh.
    if (tracedPixels > (size_t(1) << 19)) {
        traced.clear();
        tracedPixels = 0;
    }
    const auto& pixels = traced.emplace(key, EllipseOutlinePixels({0, 0, width, height})).first->second;
    tracedPixels += pixels.size();
    return pixels;
}

}  // namespace

std::vector<TPoint> RoundCornerPixels(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) {
    std::vector<TPoint> pixels;
    // A column or row on the ellipse's axis belongs to both of the corners beside it.
    const auto place = [](int32_t v, int32_t size, int32_t low, int32_t high, int32_t out[2]) {
        int n = 0;
        if (2 * v <= size - 1) out[n++] = low + v;
        if (2 * v >= size - 1) out[n++] = high - size + v;
        return n;
    };
    for (const TPoint& p : OriginEllipseOutline(cornerWidth, cornerHeight)) {
        int32_t xs[2], ys[2];
        const int nx = place(p.X, cornerWidth, r.Left, r.Right, xs);
        const int ny = place(p.Y, cornerHeight, r.Top, r.Bottom, ys);
        for (int i = 0; i < nx; ++i) {
            for (int j = 0; j < ny; ++j) pixels.push_back({xs[i], ys[j]});
        }
    }
    return pixels;
}

std::vector<int32_t> EllipseRowInsets(int32_t width, int32_t height) {
    const int32_t rows = RoundCornerReach(height) + 1;
    std::vector<int32_t> insets(static_cast<size_t>(std::max(rows, 0)), width);
    for (const TPoint& p : OriginEllipseOutline(width, height)) {
        if (p.Y < rows) insets[static_cast<size_t>(p.Y)] = std::min(insets[static_cast<size_t>(p.Y)], p.X);
    }
    return insets;
}

std::vector<TFloatPoint> BezierPoints(std::span<const TPoint> points, double scale) {
    std::vector<TFloatPoint> result;
    if (points.empty()) return result;
    result.push_back({static_cast<double>(points[0].X), static_cast<double>(points[0].Y)});
    for (size_t k = 0; k + 3 < points.size(); k += 3) {
        const TPoint& p0 = points[k];
        const TPoint& p1 = points[k + 1];
        const TPoint& p2 = points[k + 2];
        const TPoint& p3 = points[k + 3];
        const int n = StepsFor((Distance(p0, p1) + Distance(p1, p2) + Distance(p2, p3)) * scale);
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const double u = 1 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            result.push_back({w0 * p0.X + w1 * p1.X + w2 * p2.X + w3 * p3.X,
                              w0 * p0.Y + w1 * p1.Y + w2 * p2.Y + w3 * p3.Y});
        }
    }
    return result;
}

}  // namespace quillary
