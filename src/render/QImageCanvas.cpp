/*
 * Draws the canvas's figures, fills, pixels, text and images with a QPainter, on either a caller's
 * QImage or a vector paint device, and writes pixels directly where the target is a 32-bit image.
 * Each drawing call starts with Prepare, which refuses an inactive painter or a non-finite
 * transform and reapplies clip and world transform only when the device state changed. Helpers
 * that switch the painter's transform for a moment (half-pixel shifts, identity for pixel writes,
 * font scaling) set it back to WorldQTransform afterwards, so later calls can rely on it. Thin
 * pens go through RasterizeLine or traced ellipse pixels on images and cosmetic paths on vector
 * devices, while wide pens go through Qt's stroker. Text is shaped once and cached per thread,
 * keyed by a font key plus the text, and long texts are split into pieces so only those near the
 * clip are drawn.
 */
#include "render/QImageCanvas.h"

#include "render/CurvePoints.h"
#include "render/LineRaster.h"
#include "render/QtConvert.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QTextLayout>
#include <QThread>
#include <QPainterPath>
#include <QPolygon>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillary {

namespace {

// Integer copy of the points, one QPoint each, in the same order; reserving first avoids regrowth
// for long polylines.
QPolygon ToQPolygon(std::span<const TPoint> points) {
    QPolygon poly;
    poly.reserve(static_cast<qsizetype>(points.size()));
    for (const TPoint& p : points) poly.append(QPoint(p.X, p.Y));
    return poly;
}

// Colour as Qt's packed value through ToQColor, so both conversions agree on the channel mapping.
QRgb ToQRgb(TColor color) { return ToQColor(color).rgb(); }

// Only red, green and blue are kept: any alpha in the pixel is dropped.
TColor FromQRgb(QRgb rgb) { return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

// The caller's pixels as a QImage sharing their memory. Null for other formats and for
// rows too short to hold their pixels.
QImage WrapImage(const TImageView& view, bool perPixelAlpha) {
    // Each row must hold Width * BitsPerPixel bits: for example a 10-pixel row at 24 bits needs
    // 240 bits, so BytesPerLine must be at least 30. Both sides are widened to 64 bits so large
    // widths cannot overflow.
    if (static_cast<int64_t>(view.BytesPerLine) * 8 <
        static_cast<int64_t>(view.Width) * view.BitsPerPixel) {
        return {};
    }
    switch (view.BitsPerPixel) {
        case 8: {
            QImage image(view.Data, view.Width, view.Height, view.BytesPerLine,
                         QImage::Format_Indexed8);
            // A palette is read as 256 triplets with blue first, then green, then red; without
            // one, index i maps to the grey level i.
            QVector<QRgb> table(256);
            for (int i = 0; i < 256; ++i) {
                table[i] = view.Palette ? qRgb(view.Palette[3 * i + 2], view.Palette[3 * i + 1],
                                               view.Palette[3 * i])
                                        : qRgb(i, i, i);
            }
            image.setColorTable(table);
            return image;
        }
        case 24:
            // 24-bit rows are taken as blue, green, red bytes per pixel.
            return QImage(view.Data, view.Width, view.Height, view.BytesPerLine,
                          QImage::Format_BGR888);
        case 32:
            // With perPixelAlpha the fourth byte is taken as premultiplied alpha; otherwise
            // Format_RGB32 ignores it and the pixels draw opaque.
            return QImage(view.Data, view.Width, view.Height, view.BytesPerLine,
                          perPixelAlpha ? QImage::Format_ARGB32_Premultiplied
                                        : QImage::Format_RGB32);
        default:
            return {};
    }
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Nearest device pixel, kept inside the int32 range (not-a-number goes far away).
int32_t DevicePixel(double v) {
    // Values at or beyond about 2^31 are clamped rather than converted, since converting an
    // out-of-range double to int32 is undefined.
    constexpr double kLimit = 2147483000.0;
    // Written as !(v > -kLimit) so that not-a-number, for which every comparison is false, lands
    // here at -kLimit.
    if (!(v > -kLimit)) return static_cast<int32_t>(-kLimit);
    if (!(v < kLimit)) return static_cast<int32_t>(kLimit);
    // Rounds halves up: 2.5 gives floor(3.0) = 3 and -2.5 gives floor(-2.0) = -2.
    return static_cast<int32_t>(std::floor(v + 0.5));
}

// Coordinates far beyond any device are pulled in so that sizes stay within int32; what
// is drawn inside the device does not change for axis-parallel figures.
constexpr int32_t kFar = 1 << 29;

// Up to this size ellipse outlines are traced pixel by pixel.
constexpr int32_t kTracedEllipseSize = 16384;

// With both ends clamped to ±2^29, a width Right - Left is at most 2^30, which still fits an
// int32.
int32_t Near(int32_t v) { return std::clamp(v, -kFar, kFar); }

// Clamps each edge on its own, so a rectangle lying wholly beyond the limit collapses to zero
// width or height there.
TRect SafeRect(const TRect& r) { return {Near(r.Left), Near(r.Top), Near(r.Right), Near(r.Bottom)}; }

// The result may be empty or inverted (Left >= Right); callers test for that before drawing.
TRect Intersect(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
}

}  // namespace

// Keeps a pointer to the caller's image so that pixel paths can write its memory directly; the
// image must outlive the canvas, since the painter stays active on it until destruction.
TQImageCanvas::TQImageCanvas(QImage& image, TCanvasColors colors)
    : m_image(&image), m_device(image), m_colors(colors) {
    // An empty image has nothing to paint on: every drawing call then does nothing.
    if (image.isNull()) return;
    // Aliasing off and a brush origin at the device's top left keep fills and patterns on whole
    // pixels, matching the pixel-by-pixel paths elsewhere.
    m_painter.begin(&image);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter.setBrushOrigin(0, 0);
}

// No image pointer here: PutPixel, PlotThin and the fast fill and rectangle paths see m_image null
// and route through the painter instead of writing memory.
TQImageCanvas::TQImageCanvas(TVectorDevice target)
    : m_image(nullptr), m_device(target.Device), m_colors(TCanvasColors::Normal) {
    m_painter.begin(&m_device);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter.setBrushOrigin(0, 0);
}

// Ends painting only if it began; a null image never started the painter.
TQImageCanvas::~TQImageCanvas() {
    if (m_painter.isActive()) m_painter.end();
}

// Device size in pixels, used with ClipRect to limit direct pixel writes.
TRect TQImageCanvas::Bounds() const { return {0, 0, m_device.width(), m_device.height()}; }

// QTransform takes m11, m12, m21, m22, dx, dy with points as row vectors, matching ToDevice's x' =
// M11 x + M21 y + Dx and y' = M12 x + M22 y + Dy.
QTransform TQImageCanvas::WorldQTransform() const {
    const TTransform& t = DeviceState().Transform;
    return QTransform(t.M11, t.M12, t.M21, t.M22, t.Dx, t.Dy);
}

// Widths of 1 or less, including zero and negative ones, all count as thin one-pixel pens.
TQImageCanvas::TStroke TQImageCanvas::StrokeKind() const {
    if (Pen.Style == TPenStyle::Clear) return TStroke::None;
    return Pen.Width <= 1 ? TStroke::Thin : TStroke::Wide;
}

// Needs to run before each drawing call: it returns false when nothing should be drawn and leaves
// the painter holding the current clip and world transform.
bool TQImageCanvas::Prepare() {
    const TDeviceState& s = DeviceState();
    const TTransform& t = s.Transform;
    if (!m_painter.isActive()) return false;
    // A transform made of broken numbers (a damaged rotation angle) shows nothing.
    for (const double v : {t.M11, t.M12, t.M21, t.M22, t.Dx, t.Dy}) {
        if (!std::isfinite(v)) return false;
    }
    // The last applied state is compared field by field; the clip rectangle only matters while
    // clipping is on, so a changed but unused clip causes no reapply.
    const bool same = m_appliedValid && t == m_applied.Transform &&
                      s.Clipped == m_applied.Clipped && (!s.Clipped || s.Clip == m_applied.Clip);
    if (!same) {
        // The clip is given in device pixels: set it before the world transform.
        m_painter.resetTransform();
        if (s.Clipped) {
            const TRect clip = SafeRect(s.Clip);
            // An empty rectangle clips everything away.
            const bool empty = clip.Width() <= 0 || clip.Height() <= 0;
            m_painter.setClipRect(empty ? QRect(0, 0, 0, 0) : ToQRect(clip));
        } else {
            m_painter.setClipping(false);
        }
        m_painter.setTransform(WorldQTransform());
        m_applied = s;
        m_appliedValid = true;
    }
    // AlphaBlend leaves opacity changed only during its own draw; resetting it here keeps every
    // other call fully opaque.
    m_painter.setOpacity(1.0);
    return true;
}

// Width 0 with cosmetic set draws one-device-pixel lines whatever the world transform scales them
// to.
QPen TQImageCanvas::ThinPen(const QBrush& brush) const {
    QPen pen(brush, 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

// A real width in world units, so a scaling transform thickens it; round caps and joins give ends
// and corners their rounded shape.
QPen TQImageCanvas::WidePen() const {
    return QPen(QBrush(ToQColor(Pen.Color)), Pen.Width, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
}

// Normalizes the rectangle so Left <= Right and Top <= Bottom; under a non-identity transform it
// also grows by one pixel at right and bottom.
TRect TQImageCanvas::FigureRect(const TRect& given) const {
    const TRect r = SafeRect(given);
    TRect f{std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
            std::max(r.Top, r.Bottom)};
    // Under the identity transform the rectangle stays as given, so the figure's pixels lie in
    // [Left, Right) by [Top, Bottom).
    if (!DeviceState().Transform.IsIdentity()) {
        ++f.Right;
        ++f.Bottom;
    }
    return f;
}

// Decides only without a world transform; with one it always reports the figure as possibly
// visible.
bool TQImageCanvas::OutsideClip(const TRect& f) const {
    if (!DeviceState().Transform.IsIdentity()) return false;
    const TRect visible = Intersect(ClipRect(), Bounds());
    // Margin of pen width plus two pixels covers the wide pen's overhang: a pen of width 3 gives
    // 5, so a figure ending at x = 95 is still drawn when the visible area starts at x = 100.
    const int64_t m = int64_t(std::max(Pen.Width, 1)) + 2;
    return f.Right + m <= visible.Left || f.Left - m >= visible.Right ||
           f.Bottom + m <= visible.Top || f.Top - m >= visible.Bottom;
}

// Maps the logical pixel's centre, not its corner, then shifts back by half a pixel: under a scale
// of 2, x = 1 has centre 1.5, maps to 3.0, and 2.5 rounds to device pixel 3.
QPoint TQImageCanvas::DevicePixelOf(int32_t x, int32_t y) const {
    if (DeviceState().Transform.IsIdentity()) return QPoint(x, y);
    const QPointF m = WorldQTransform().map(QPointF(x + 0.5, y + 0.5));
    return QPoint(DevicePixel(m.x() - 0.5), DevicePixel(m.y() - 0.5));
}

// Applies the world transform by hand and rounds with DevicePixel, so far or not-a-number results
// stay inside int32.
TPoint TQImageCanvas::ToDevice(double x, double y) const {
    const TTransform& t = DeviceState().Transform;
    return {DevicePixel(t.M11 * x + t.M21 * y + t.Dx), DevicePixel(t.M12 * x + t.M22 * y + t.Dy)};
}

// Length of the longer transformed unit axis, e.g. 2 under a uniform scale of 2; curve sampling
// uses it so that more points are taken where the figure is drawn larger.
double TQImageCanvas::TransformScale() const {
    const TTransform& t = DeviceState().Transform;
    return std::max(std::hypot(t.M11, t.M12), std::hypot(t.M21, t.M22));
}

// Coordinates are device pixels that the caller has already checked against clip and bounds; the
// direct writes below do no checking of their own.
void TQImageCanvas::PutPixel(int32_t x, int32_t y, QRgb rgb) {
    if (!m_image) {
        m_painter.setTransform(QTransform());
        m_painter.fillRect(QRect(x, y, 1, 1), QColor(rgb));
        m_painter.setTransform(WorldQTransform());
    } else if (m_image->depth() == 32) {
        reinterpret_cast<QRgb*>(m_image->scanLine(y))[x] = rgb;
    } else {
        m_image->setPixel(x, y, rgb);
    }
}

// Points are device pixels. Images are rasterized segment by segment, each one clipped to both the
// clip rectangle and the image.
void TQImageCanvas::PlotThin(std::span<const TPoint> devicePoints) {
    const QRgb rgb = ToQRgb(Pen.Color);
    const TRect clip = Intersect(ClipRect(), Bounds());
    if (!m_image) {
        // Through the pixel centres; the last point stays out as on a raster.
        QPainterPath path;
        for (size_t i = 0; i < devicePoints.size(); ++i) {
            const QPointF p(devicePoints[i].X + 0.5, devicePoints[i].Y + 0.5);
            if (i == 0) path.moveTo(p); else path.lineTo(p);
        }
        m_painter.setTransform(QTransform());
        m_painter.strokePath(path, ThinPen(QBrush(QColor(rgb))));
        m_painter.setTransform(WorldQTransform());
        return;
    }
    // Each segment's pixels are written as raw 32-bit values; neighbouring segments share their
    // joining point, so writing it twice leaves the same colour.
    if (m_image->depth() == 32) {
        uchar* const bits = m_image->bits();
        const qsizetype stride = m_image->bytesPerLine();
        for (size_t i = 1; i < devicePoints.size(); ++i) {
            RasterizeLine(devicePoints[i - 1], devicePoints[i], clip, [&](int32_t x, int32_t y) {
                reinterpret_cast<QRgb*>(bits + y * stride)[x] = rgb;
            });
        }
        return;
    }
    for (size_t i = 1; i < devicePoints.size(); ++i) {
        RasterizeLine(devicePoints[i - 1], devicePoints[i], clip,
                      [&](int32_t x, int32_t y) { m_image->setPixel(x, y, rgb); });
    }
}

// Each pixel outside the clip or the device is skipped on its own, so a partly visible figure
// still draws its visible part.
void TQImageCanvas::PlotPixels(std::span<const TPoint> devicePixels) {
    const QRgb rgb = ToQRgb(Pen.Color);
    const TRect clip = Intersect(ClipRect(), Bounds());
    for (const TPoint& p : devicePixels) {
        if (p.X >= clip.Left && p.X < clip.Right && p.Y >= clip.Top && p.Y < clip.Bottom) {
            PutPixel(p.X, p.Y, rgb);
        }
    }
}

// Integer points are already device pixels under the identity transform; otherwise each is mapped
// and rounded first.
void TQImageCanvas::DrawThin(std::span<const TPoint> points) {
    if (DeviceState().Transform.IsIdentity()) {
        PlotThin(points);
        return;
    }
    std::vector<TPoint> device;
    device.reserve(points.size());
    for (const TPoint& p : points) device.push_back(ToDevice(p.X, p.Y));
    PlotThin(device);
}

// Consecutive samples that round to the same device pixel are dropped, so dense curve samples do
// not turn into zero-length segments.
void TQImageCanvas::DrawThin(std::span<const TFloatPoint> points) {
    std::vector<TPoint> device;
    device.reserve(points.size());
    for (const TFloatPoint& p : points) {
        const TPoint d = ToDevice(p.X, p.Y);
        if (device.empty() || !(device.back() == d)) device.push_back(d);
    }
    PlotThin(device);
}

// Shifts by half a pixel in logical units before the world transform, then restores the plain
// world transform for later calls.
void TQImageCanvas::StrokeWide(const QPainterPath& path) {
    // Integer coordinates name pixel centres, so the pen's width spreads evenly.
    m_painter.setTransform(QTransform::fromTranslate(0.5, 0.5) * WorldQTransform());
    m_painter.setPen(WidePen());
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(path);
    m_painter.setTransform(WorldQTransform());
}

namespace {

// A row's run of pixels, relative to the figure's top left.
struct TSpan {
    int32_t Y, X, Length;
};

// The pixels of a wide pen's outline of a w x h rectangle, as Qt's stroker draws them at
// the origin. Tracing the round joins costs far more
// than copying them, and diagrams repeat a few sizes. Bounded: emptied when it grows large.
const std::vector<TSpan>& WideRectangleSpans(int32_t w, int32_t h, int32_t penWidth) {
    // One cache per thread, so no locking is needed.
    thread_local std::unordered_map<uint64_t, std::vector<TSpan>> cache;
    // With w, h and penWidth each at most 2048, as StrokeWideRectangle ensures, the three fields
    // occupy separate bits (0 to 11, 16 to 27, 40 to 51), so each combination gets a distinct key.
    const uint64_t key = (uint64_t(uint32_t(w)) << 40) ^ (uint64_t(uint32_t(h)) << 16) ^ uint64_t(uint32_t(penWidth));
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    // Clearing drops every stored vector, so a reference returned by an earlier call stays valid
    // only until the next call on the same thread.
    if (cache.size() >= 4096) cache.clear();
    // The mask leaves penWidth + 2 pixels on each side, more than half the pen reaches beyond the
    // rectangle's edges.
    const int32_t margin = penWidth + 2;
    QImage mask(w + 2 * margin, h + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The extra 0.5 matches StrokeWide's shift, so the mask's pixels are the ones the canvas
        // would get from Qt's stroker.
        painter.setTransform(QTransform::fromTranslate(margin + 0.5, margin + 0.5));
        painter.setPen(QPen(QBrush(Qt::black), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.addRect(QRectF(0, 0, w - 1, h - 1));
        painter.drawPath(path);
    }
    std::vector<TSpan> spans;
    // Each row is scanned for runs of non-transparent pixels; each run becomes one span.
    for (int32_t y = 0; y < mask.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int32_t x = 0; x < mask.width();) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            const int32_t start = x;
            while (x < mask.width() && qAlpha(row[x]) != 0) ++x;
            // Positions are made relative to the figure's top left, so spans on the outer side of
            // the pen have negative X or Y.
            spans.push_back({y - margin, start - margin, x - start});
        }
    }
    // emplace returns the stored vector, which is the one handed out.
    return cache.emplace(key, std::move(spans)).first->second;
}

}  // namespace

// Returns false when it cannot draw, and the caller then strokes through Qt; true means the
// outline is written.
bool TQImageCanvas::StrokeWideRectangle(const TRect& f) {
    constexpr int32_t MaxTraced = 2048;
    // Odd pens only: their outline's edges fall between pixel centres, so the stroker's
    // pixels do not depend on where the figure is. Even pens put the edges on the centres,
    // where ties fall differently at different places.
    if (!m_image || m_image->depth() != 32 || !DeviceState().Transform.IsIdentity() || Pen.Width % 2 == 0 ||
        f.Width() > MaxTraced || f.Height() > MaxTraced || Pen.Width > MaxTraced)
        return false;
    const TRect clip = Intersect(ClipRect(), Bounds());
    const QRgb rgb = ToQRgb(Pen.Color);
    uchar* const bits = m_image->bits();
    const qsizetype stride = m_image->bytesPerLine();
    // Each span is moved to the figure's place and cut to the clip's columns; rows outside the
    // clip are skipped whole.
    for (const TSpan& span : WideRectangleSpans(f.Width(), f.Height(), Pen.Width)) {
        // Done in 64 bits because f.Top plus a negative offset of up to the pen width could
        // otherwise step past int32 limits.
        const int64_t y = int64_t(f.Top) + span.Y;
        if (y < clip.Top || y >= clip.Bottom) continue;
        const int64_t from = std::max<int64_t>(int64_t(f.Left) + span.X, clip.Left);
        const int64_t to = std::min<int64_t>(int64_t(f.Left) + span.X + span.Length, clip.Right);
        if (from >= to) continue;
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(row + from, row + to, rgb);
    }
    return true;
}

// Fewer than two points draw nothing.
void TQImageCanvas::Polyline(std::span<const TPoint> points) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    if (stroke == TStroke::None || points.size() < 2) return;
    if (stroke == TStroke::Thin) {
        DrawThin(points);
    } else {
        QPainterPath path;
        path.addPolygon(QPolygonF(ToQPolygon(points)));
        StrokeWide(path);
    }
}

// Needs a start point plus three points per cubic; leftover points are ignored. With 6 points only
// one curve is drawn: i = 1 passes 3 < 6, i = 4 fails 6 < 6.
void TQImageCanvas::PolyBezier(std::span<const TPoint> points) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    if (stroke == TStroke::None || points.size() < 4) return;
    if (stroke == TStroke::Thin) {
        DrawThin(std::span<const TFloatPoint>(BezierPoints(points, TransformScale())));
        return;
    }
    QPainterPath path(QPointF(points[0].X, points[0].Y));
    // Each step uses two control points and an end point, which then serves as the next curve's
    // start.
    for (size_t i = 1; i + 2 < points.size(); i += 3) {
        path.cubicTo(points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, points[i + 2].X,
                     points[i + 2].Y);
    }
    StrokeWide(path);
}

// The rectangle bounds a full ellipse; start and end are points whose direction from the centre
// picks where the arc begins and ends, running counter-clockwise on screen.
void TQImageCanvas::Arc(const TRect& r, TPoint start, TPoint end) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    const TRect f = FigureRect(r);
    if (stroke == TStroke::None || f.Width() < 2 || f.Height() < 2) return;
    // The ellipse through the centres of the outermost pixels. Each ray becomes the angle
    // of the circle the ellipse is stretched from.
    const double a = (f.Width() - 1) / 2.0;
    const double b = (f.Height() - 1) / 2.0;
    const double cx = f.Left + a;
    const double cy = f.Top + b;
    // Dividing by the half-axes turns the ellipse into a unit circle; y is negated because device
    // rows grow downward, so a point straight above the centre gets angle π/2.
    const auto angleOf = [&](TPoint p) { return std::atan2((cy - p.Y) / b, (p.X - cx) / a); };
    const double from = angleOf(start);
    // The span is pushed into (0, 2π]: equal start and end angles give a full ellipse, and from =
    // 0 with an end at -π/2 gives 3π/2.
    double span = angleOf(end) - from;
    while (span <= 0) span += 2 * std::numbers::pi;
    if (stroke == TStroke::Thin && DeviceState().Transform.IsIdentity() &&
        std::max(f.Width(), f.Height()) <= kTracedEllipseSize) {
        // The ellipse's own outline pixels whose angle lies in [from, from + span): the
        // start pixel is drawn, the end pixel is not, and full ellipses stay symmetric.
        std::vector<TPoint> pixels;
        // Each outline pixel's angle is measured from the start and wrapped into [0, 2π) before
        // being compared with the span.
        for (const TPoint& p : EllipseOutlinePixels(f)) {
            double t = angleOf(p) - from;
            while (t < 0) t += 2 * std::numbers::pi;
            if (t < span) pixels.push_back(p);
        }
        PlotPixels(pixels);
        return;
    }
    // Otherwise the arc is sampled as points on the ellipse, with density following the
    // transform's scale.
    const std::vector<TFloatPoint> points =
        EllipseArcPoints(cx, cy, a, b, from, span, TransformScale());
    if (stroke == TStroke::Thin) {
        DrawThin(std::span<const TFloatPoint>(points));
        return;
    }
    // Wide arcs are stroked as a polyline through the samples, so the pen's round joins smooth the
    // corners between them.
    QPainterPath path(QPointF(points.front().X, points.front().Y));
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].X, points[i].Y);
    StrokeWide(path);
}

// Returns whether the painter's transform was shifted by half a pixel; the caller must restore
// WorldQTransform when it was.
bool TQImageCanvas::StartFill(TStroke stroke) {
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(ToQBrush(Brush));
    // A thin outline runs through the pixel centres: the fill's edges run there too, or a
    // sliver shows between them on vector devices, and on images notches stay unpainted
    // where the centre-sampled fill stops half a pixel short of the outline's pixels.
    if (stroke != TStroke::Thin) return false;
    m_painter.setTransform(QTransform::fromTranslate(0.5, 0.5) * WorldQTransform());
    return true;
}

// Unlike Polyline, the fill runs even without a pen, but fewer than two points draw nothing.
void TQImageCanvas::Polygon(std::span<const TPoint> points) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    if (points.size() < 2) return;
    const QPolygon poly = ToQPolygon(points);
    // Filled first so that the outline paints over the fill's edge pixels.
    if (Brush.Style != TBrushStyle::Clear) {
        const bool shifted = StartFill(stroke);
        m_painter.drawPolygon(poly, Qt::OddEvenFill);
        if (shifted) m_painter.setTransform(WorldQTransform());
    }
    if (stroke == TStroke::Thin) {
        // The thin outline is closed by repeating the first point as the last.
        std::vector<TPoint> closed(points.begin(), points.end());
        closed.push_back(points.front());
        DrawThin(closed);
    } else if (stroke == TStroke::Wide) {
        QPainterPath path;
        path.addPolygon(QPolygonF(poly));
        path.closeSubpath();
        StrokeWide(path);
    }
}

// counts gives the number of points in each ring, taken one after another from points.
void TQImageCanvas::PolyPolygon(std::span<const TPoint> points, std::span<const int32_t> counts,
                                TFillRule rule) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    QPainterPath path;
    path.setFillRule(rule == TFillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    std::vector<std::span<const TPoint>> rings;
    size_t at = 0;
    for (const int32_t n : counts) {
        // Parsing stops at a negative count or one asking for more points than remain, keeping the
        // rings already read.
        if (n < 0 || static_cast<size_t>(n) > points.size() - at) break;
        const auto ring = points.subspan(at, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
        // A ring of 0 or 1 points still uses up its points but is left out: counts {3, 1, 4} over
        // 8 points give two rings of 3 and 4.
        if (ring.size() < 2) continue;
        rings.push_back(ring);
        path.addPolygon(QPolygonF(ToQPolygon(ring)));
        path.closeSubpath();
    }
    if (rings.empty()) return;
    if (Brush.Style != TBrushStyle::Clear) {
        const bool shifted = StartFill(stroke);
        m_painter.drawPath(path);
        if (shifted) m_painter.setTransform(WorldQTransform());
    }
    if (stroke == TStroke::Thin) {
        for (const auto& ring : rings) {
            std::vector<TPoint> closed(ring.begin(), ring.end());
            closed.push_back(ring.front());
            DrawThin(closed);
        }
    } else if (stroke == TStroke::Wide) {
        StrokeWide(path);
    }
}

// Identity-transform rectangles cover [Left, Right) by [Top, Bottom) in pixels.
void TQImageCanvas::Rectangle(const TRect& r) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    const TRect f = FigureRect(r);
    const int w = f.Width();
    const int h = f.Height();
    if (w <= 0 || h <= 0) return;
    // Without a pen the fill is one pixel smaller at right and bottom; with a pen the
    // outline covers that pixel.
    if (Brush.Style != TBrushStyle::Clear && w > 1 && h > 1) {
        // QRect takes width and height here, so the fill covers columns Left to Right - 2; the
        // outline, when there is one, draws the last column and row.
        m_painter.fillRect(QRect(f.Left, f.Top, w - 1, h - 1), ToQBrush(Brush));
    }
    if (stroke == TStroke::Thin) {
        // A rectangle one pixel wide or tall is just a line of pixels in the pen's colour.
        if (w == 1 || h == 1) {
            m_painter.fillRect(QRect(f.Left, f.Top, w, h), ToQColor(Pen.Color));
        } else {
            // The thin outline passes through the outermost pixels, and the last corner repeats
            // the first so DrawThin closes it.
            const TPoint outline[] = {{f.Left, f.Top},          {f.Right - 1, f.Top},
                                      {f.Right - 1, f.Bottom - 1}, {f.Left, f.Bottom - 1},
                                      {f.Left, f.Top}};
            DrawThin(outline);
        }
    } else if (stroke == TStroke::Wide && !StrokeWideRectangle(f)) {
        QPainterPath path;
        path.addRect(QRectF(f.Left, f.Top, w - 1, h - 1));
        StrokeWide(path);
    }
}

// cornerWidth and cornerHeight are the full sizes of the ellipse that rounds each corner.
void TQImageCanvas::RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    const TRect f = FigureRect(r);
    const int w = f.Width();
    const int h = f.Height();
    if (w <= 0 || h <= 0) return;
    if (OutsideClip(f)) return;
    // Negative corner sizes count as their absolute values, and each is capped at the figure's
    // size.
    const int32_t cw = std::min<int64_t>(std::abs(int64_t(cornerWidth)), w);
    const int32_t ch = std::min<int64_t>(std::abs(int64_t(cornerHeight)), h);
    const QBrush brush = ToQBrush(Brush);
    if (DeviceState().Transform.IsIdentity() && std::max(cw, ch) <= kTracedEllipseSize) {
        // Traced here: Qt's rounded rectangles have smaller corners at the top than at
        // the bottom. The fill alone is one pixel smaller at right and bottom.
        if (Brush.Style != TBrushStyle::Clear) {
            if (stroke != TStroke::None) {
                // Under the outline, which covers its edge.
                FillRoundRect(f, cw, ch, brush);
            } else if (w > 1 && h > 1) {
                FillRoundRect({f.Left, f.Top, f.Right - 1, f.Bottom - 1}, std::min(cw, w - 1),
                              std::min(ch, h - 1), brush);
            }
        }
        if (stroke == TStroke::Thin) {
            // The four corner arcs come from RoundCornerPixels; the straight edges are then drawn
            // between the points RoundCornerReach gives.
            PlotPixels(RoundCornerPixels(f, cw, ch));
            // The reaches keep the straight edges off the corner arcs' pixels.
            const int32_t rx = RoundCornerReach(cw);
            const int32_t ry = RoundCornerReach(ch);
            const TPoint top[] = {{f.Left + rx, f.Top}, {f.Right - rx, f.Top}};
            const TPoint bottom[] = {{f.Left + rx, f.Bottom - 1}, {f.Right - rx, f.Bottom - 1}};
            const TPoint left[] = {{f.Left, f.Top + ry}, {f.Left, f.Bottom - ry}};
            const TPoint right[] = {{f.Right - 1, f.Top + ry}, {f.Right - 1, f.Bottom - ry}};
            for (const auto& edge : {top, bottom, left, right}) PlotThin(std::span<const TPoint>(edge, 2));
        }
    } else if (stroke == TStroke::Thin) {
        m_painter.setPen(ThinPen(QBrush(ToQColor(Pen.Color))));
        m_painter.setBrush(brush);
        // Qt takes the corner radii, half of the corner sizes; the pen is cosmetic so the outline
        // stays one pixel wide under the transform.
        m_painter.drawRoundedRect(QRect(f.Left, f.Top, w - 1, h - 1), cw / 2.0, ch / 2.0);
        return;
    } else if (Brush.Style != TBrushStyle::Clear && w > 1 && h > 1) {
        m_painter.setPen(ThinPen(brush));
        m_painter.setBrush(brush);
        // Filled with a thin pen of the brush's own colour over a rectangle one pixel smaller, so
        // its border pixels stay inside the figure.
        m_painter.drawRoundedRect(QRect(f.Left, f.Top, w - 2, h - 2), cw / 2.0, ch / 2.0);
    }
    if (stroke == TStroke::Wide) {
        QPainterPath path;
        const QRectF centre = WideStrokeRect(f);
        // The stroke path is inset by half a pixel on each side for even pens, and the corner
        // sizes shrink by that inset so the pen's outer edge keeps the requested rounding.
        const double inset = f.Width() - 1 - centre.width();
        path.addRoundedRect(centre, std::max(0.0, (cw - inset) / 2), std::max(0.0, (ch - inset) / 2));
        StrokeWide(path);
    }
}

// Fills a rectangle whose corners are quarter ellipses of size cw by ch.
void TQImageCanvas::FillRoundRect(const TRect& f, int32_t cw, int32_t ch, const QBrush& brush) {
    // One inset per corner row, starting from the top: row y is trimmed by insets[y] pixels on
    // both left and right.
    const std::vector<int32_t> insets = EllipseRowInsets(cw, ch);
    const int32_t rows = static_cast<int32_t>(insets.size());
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t inset = insets[static_cast<size_t>(y)];
        const int32_t span = f.Width() - 2 * inset;
        if (span <= 0) continue;
        // The bottom rows mirror the top ones, so the figure stays symmetric top to bottom.
        m_painter.fillRect(QRect(f.Left + inset, f.Top + y, span, 1), brush);
        m_painter.fillRect(QRect(f.Left + inset, f.Bottom - 1 - y, span, 1), brush);
    }
    // Rows between the two corner bands are full width: height 10 with 3 corner rows fills rows 3
    // to 6.
    if (f.Height() > 2 * rows) {
        m_painter.fillRect(QRect(f.Left, f.Top + rows, f.Width(), f.Height() - 2 * rows), brush);
    }
}

// Example for a figure 10 pixels wide at Left = 0: an odd pen gets a path from 0 to 9, an even pen
// one from 0.5 to 8.5.
QRectF TQImageCanvas::WideStrokeRect(const TRect& f) const {
    // Through the outermost pixels' centres for odd widths; half a pixel further in for
    // even ones, so that both sides of the pen end on pixel edges and the outline stays
    // symmetric (no pixel on a tie at the bottom or right).
    const double inset = Pen.Width % 2 == 0 ? 0.5 : 0.0;
    return QRectF(f.Left + inset, f.Top + inset, std::max(0.0, f.Width() - 1 - 2 * inset),
                  std::max(0.0, f.Height() - 1 - 2 * inset));
}

// A thin pen uses Qt's ellipse throughout; only wide pens with a fill get the traced fill.
void TQImageCanvas::Ellipse(const TRect& r) {
    if (!Prepare()) return;
    const TStroke stroke = StrokeKind();
    const TRect f = FigureRect(r);
    const int w = f.Width();
    const int h = f.Height();
    if (w <= 0 || h <= 0 || OutsideClip(f)) return;
    const QBrush brush = ToQBrush(Brush);
    // The thin pen and the brush are drawn in one drawEllipse call, with the fill inside the
    // outline.
    if (stroke == TStroke::Thin) {
        m_painter.setPen(ThinPen(QBrush(ToQColor(Pen.Color))));
        m_painter.setBrush(brush);
        m_painter.drawEllipse(QRect(f.Left, f.Top, w - 1, h - 1));
        return;
    }
    // The whole figure acts as one corner, so FillRoundRect with corner size w by h fills the
    // complete ellipse row by row.
    if (Brush.Style != TBrushStyle::Clear && stroke == TStroke::Wide &&
        DeviceState().Transform.IsIdentity() && std::max(w, h) <= kTracedEllipseSize) {
        // Under the outline, which covers its edge; symmetric like the outline.
        FillRoundRect(f, w, h, brush);
    } else if (Brush.Style != TBrushStyle::Clear && w > 1 && h > 1) {
        m_painter.setPen(ThinPen(brush));
        m_painter.setBrush(brush);
        // Without the traced fill, the ellipse is drawn one pixel smaller with a thin pen of the
        // brush colour, staying inside the figure.
        m_painter.drawEllipse(QRect(f.Left, f.Top, w - 2, h - 2));
    }
    if (stroke == TStroke::Wide) {
        QPainterPath path;
        path.addEllipse(WideStrokeRect(f));
        StrokeWide(path);
    }
}

// Writes fills straight into a 32-bit image; returns false, leaving the caller to use the painter,
// for other targets, a world transform or a translucent solid colour.
bool TQImageCanvas::FillPixels(const TRect& r) {
    const QImage::Format format = m_image ? m_image->format() : QImage::Format_Invalid;
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
         format != QImage::Format_ARGB32_Premultiplied) ||
        !DeviceState().Transform.IsIdentity())
        return false;
    // The 2-by-2 tile is rebuilt only when the brush's style, colour or pattern changes.
    if (!m_tileValid || Brush.Style != m_tileFor.Style || Brush.Color != m_tileFor.Color ||
        Brush.Pattern != m_tileFor.Pattern) {
        // Marked invalid first, so that leaving early on a translucent colour does not keep a
        // half-built tile.
        m_tileValid = false;
        for (std::size_t i = 0; i < 4; ++i) {
            const QColor colour = ToQColor(Brush.Style == TBrushStyle::Pattern ? Brush.Pattern[i] : Brush.Color);
            // A pattern tile is opaque; a solid colour that is not would blend.
            if (Brush.Style == TBrushStyle::Solid && colour.alpha() != 255) return false;
            m_tile[i] = colour.rgb();
        }
        m_tileFor = Brush;
        m_tileValid = true;
    }
    // Cut to the image and, when clipping is on, to the clip, so the loops below only touch pixels
    // inside the image.
    TRect area = Intersect(r, {0, 0, m_image->width(), m_image->height()});
    if (DeviceState().Clipped) area = Intersect(area, SafeRect(DeviceState().Clip));
    if (area.Left >= area.Right || area.Top >= area.Bottom) return true;
    uchar* const bits = m_image->bits();
    const qsizetype stride = m_image->bytesPerLine();
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + stride * y);
        // The tile is anchored at device pixel (0, 0): row parity picks entries 0 to 1 or 2 to 3,
        // column parity picks within the pair. A solid brush has all four entries equal.
        const QRgb* row = m_tile + 2 * (y & 1);
        for (int32_t x = area.Left; x < area.Right; ++x) line[x] = row[x & 1];
    }
    return true;
}

// Covers [Left, Right) by [Top, Bottom) exactly, with no pixel held back at right or bottom,
// unlike Rectangle.
void TQImageCanvas::FillRect(const TRect& given) {
    if (!Prepare()) return;
    const TRect r = SafeRect(given);
    if (Brush.Style == TBrushStyle::Clear || r.Width() <= 0 || r.Height() <= 0) return;
    if (FillPixels(r)) return;
    m_painter.fillRect(ToQRect(r), ToQBrush(Brush));
}

// A one-pixel frame painted with the brush, not the pen.
void TQImageCanvas::FrameRect(const TRect& given) {
    if (!Prepare()) return;
    const TRect r = SafeRect(given);
    const int w = r.Width();
    const int h = r.Height();
    if (Brush.Style == TBrushStyle::Clear || w <= 0 || h <= 0) return;
    // Top, bottom, left and right sides without overlap; for h = 1 only the top side has area, and
    // the left and right sides shrink to nothing unless h > 2.
    const TRect sides[] = {{r.Left, r.Top, r.Right, r.Top + 1},
                           {r.Left, r.Bottom - 1, r.Right, h > 1 ? r.Bottom : r.Bottom - 1},
                           {r.Left, r.Top + 1, r.Left + 1, h > 2 ? r.Bottom - 1 : r.Top + 1},
                           {r.Right - 1, r.Top + 1, w > 1 ? r.Right : r.Right - 1, h > 2 ? r.Bottom - 1 : r.Top + 1}};
    // Whether FillPixels can draw depends only on the target, transform and brush, all shared by
    // the four sides, so if the first succeeds the other three do too.
    if (FillPixels(sides[0])) {
        for (const TRect& side : {sides[1], sides[2], sides[3]}) FillPixels(side);
        return;
    }
    const QBrush brush = ToQBrush(Brush);
    m_painter.fillRect(QRect(r.Left, r.Top, w, 1), brush);
    if (h > 1) m_painter.fillRect(QRect(r.Left, r.Bottom - 1, w, 1), brush);
    if (h > 2) {
        m_painter.fillRect(QRect(r.Left, r.Top + 1, 1, h - 2), brush);
        if (w > 1) m_painter.fillRect(QRect(r.Right - 1, r.Top + 1, 1, h - 2), brush);
    }
}

// x and y are logical coordinates; the pixel is mapped to the device and dropped when it lies
// outside the clip or the device.
void TQImageCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    if (!Prepare()) return;
    const QPoint p = DevicePixelOf(x, y);
    const TRect clip = ClipRect();
    // The clip is checked together with the device's edges, since PutPixel writes without bounds
    // checks.
    if (p.x() < std::max(0, clip.Left) || p.y() < std::max(0, clip.Top) ||
        p.x() >= std::min(m_device.width(), clip.Right) ||
        p.y() >= std::min(m_device.height(), clip.Bottom)) {
        return;
    }
    PutPixel(p.x(), p.y(), ToQRgb(color));
}

// Reads the caller's image ignoring the clip; vector devices and positions outside the image give
// clNoColor.
TColor TQImageCanvas::GetPixel(int32_t x, int32_t y) const {
    const QPoint p = DevicePixelOf(x, y);
    if (!m_image || !m_image->valid(p)) return clNoColor;
    return FromQRgb(m_image->pixel(p));
}

namespace {

// Colour is left out: it does not change the shaping, and TextOut sets the pen colour on every
// call.
bool SameShape(const TFont& a, const TFont& b) {
    return a.Height == b.Height && a.Style == b.Style && a.Quality == b.Quality &&
           a.PixelsPerInch == b.PixelsPerInch && a.Name == b.Name;
}

// Measuring and drawing a text shapes it, which costs more than drawing a box; the same
// labels are shaped on every repaint. Keyed by the font's shape and the text. Bounded:
// emptied when it grows large. Glyph runs hold font engines, which belong to the GUI
// thread and must not be released after the application: they are kept there only, in a
// cache that is never destroyed.
struct TShapedText {
    // -1 means not measured yet.
    int32_t Advance = -1;
    // Separates "never shaped" from "shaped, but the line needs drawText", where Runs is left
    // empty.
    bool HasRuns = false;
    QList<QGlyphRun> Runs;  // positions from the start of the baseline
    // A long text's pieces: where each starts in the text and along the line (unscaled
    // pixels), with one entry more for the end.
    std::vector<std::size_t> PieceStarts;
    std::vector<double> PieceX;
};

// Texts longer than this (a pasted file on one line) are never shaped whole: a repaint
// would lay out megabytes to show a screenful. They are cut into pieces of about
// PieceBytes, at a space where there is one near, each shaped on its own.
constexpr std::size_t LongTextBytes = 4096;
constexpr std::size_t PieceBytes = 1024;
constexpr std::size_t PieceSpaceSearch = 64;

// Cuts the text into pieces and records where each starts in the bytes and along the line, in
// unscaled pixels.
void CutIntoPieces(TShapedText& shaped, std::string_view text, const TFont& font, const QFont& qfont) {
    const QFontMetricsF metrics(qfont);
    double x = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + PieceBytes);
        if (end < text.size()) {
            // Only the last bytes are searched: a text without spaces stays linear.
            const std::size_t from = end - PieceSpaceSearch;
            const std::size_t space = text.substr(from, PieceSpaceSearch).find_last_of(' ');
            if (space != std::string_view::npos) end = from + space + 1;
        }
        shaped.PieceStarts.push_back(start);
        shaped.PieceX.push_back(x);
        // Positions add up piece by piece, so the final entry is the text's whole advance as the
        // sum of its pieces.
        x += metrics.horizontalAdvance(FontText(font, text.substr(start, end - start)));
        start = end;
    }
    // A closing entry at the text's end lets piece i run to entry i + 1.
    shaped.PieceStarts.push_back(text.size());
    shaped.PieceX.push_back(x);
}

// A text is measured and drawn in turn: the last one found is kept at hand.
struct TShapeCache {
    // Maps the font key plus text to its shaped form.
    std::unordered_map<std::string, TShapedText> Texts;
    std::string LastKey;
    // Points into Texts; unordered_map keeps element addresses across inserts, and Shaped resets
    // this pointer whenever it clears the map.
    TShapedText* Last = nullptr;
};

// False when there is no application object, so caches then stay thread-local.
bool OnGuiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The GUI thread's cache is allocated once and never freed, per the rule above; every other thread
// gets its own, destroyed with that thread.
TShapeCache& ShapeCache() {
    static TShapeCache* const gui = new TShapeCache;
    thread_local TShapeCache other;
    return OnGuiThread() ? *gui : other;
}

// The returned entry is valid until a later call on the same thread clears the map, which happens
// once it reaches 100000 entries.
TShapedText& Shaped(std::string&& key) {
    TShapeCache& cache = ShapeCache();
    // Measuring then drawing the same text looks it up twice in a row; this skips the hash lookup
    // for the second.
    if (cache.Last && key == cache.LastKey) return *cache.Last;
    if (const auto it = cache.Texts.find(key); it != cache.Texts.end()) {
        cache.Last = &it->second;
    } else {
        // New entries start unmeasured and unshaped, with Advance at -1 and HasRuns false.
        if (cache.Texts.size() >= 100000) cache.Texts.clear();
        cache.Last = &cache.Texts[key];
    }
    cache.LastKey = std::move(key);
    return *cache.Last;
}

// The glyph runs QPainter::drawText draws for s on one line, positioned from the start of
// the baseline. Empty when the text has characters a single line lays out differently.
QList<QGlyphRun> ShapeLine(const QString& s, const QFont& font, Qt::LayoutDirection direction) {
    // Control characters, soft hyphens, object replacement characters and line or paragraph
    // separators are laid out differently by a single QTextLine than by drawText, so such texts
    // give no runs.
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c == QChar::SoftHyphen || c == QChar::ObjectReplacementCharacter ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return {};
    QTextLayout layout(s, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // An invalid line yields no runs, and the caller falls back to drawText.
    if (!line.isValid()) return {};
    line.setPosition(QPointF(0, 0));
    QList<QGlyphRun> runs = layout.glyphRuns();
    // The line sits with its top at y = 0; subtracting the ascent moves glyph positions so y = 0
    // is the baseline, as drawText's point expects.
    const double ascent = line.ascent();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions) p.ry() -= ascent;
        run.setPositions(positions);
    }
    return runs;
}

}  // namespace

// Rebuilds the Qt font, its metrics and the cache key only when a property affecting shaping
// changes; m_ascent and m_descent stay unscaled.
const TQtFont& TQImageCanvas::CurrentFont() {
    if (!m_fontValid || !SameShape(Font, m_fontFor)) {
        const bool exact = m_colors == TCanvasColors::Exact;
        m_font = ToQFont(Font, exact);
        m_fontFor = Font;
        m_fontValid = true;
        const QFontMetrics metrics(m_font.Font);
        m_ascent = metrics.ascent();
        m_descent = metrics.descent();
        // The NUL after the name keeps it from running into the numbers, and the closing NUL
        // separates the key from the text appended to it. The exact flag is included because
        // ToQFont builds the font differently for it.
        m_fontKey = Font.Name + '\0' + std::to_string(Font.Height) + ',' + std::to_string(Font.PixelsPerInch) +
                    ',' + std::to_string(Font.Style) + ',' + std::to_string(int(Font.Quality)) + ',' +
                    (exact ? "e" : "n") + '\0';
    }
    return m_font;
}

// Width of the text in unscaled font pixels, cached along with its shape; callers scale it with
// FontScaled.
int32_t TQImageCanvas::TextAdvance(std::string_view text) {
    const TQtFont& font = CurrentFont();
    std::string key = m_fontKey;
    key.append(text);
    TShapedText& shaped = Shaped(std::move(key));
    if (shaped.Advance >= 0) return shaped.Advance;
    // Long texts are measured as the sum of their pieces, sharing the cut with DrawLongText.
    if (text.size() > LongTextBytes) {
        if (shaped.PieceX.empty()) CutIntoPieces(shaped, text, Font, font.Font);
        // Rounded and capped at INT32_MAX, since a very long text's sum may not fit an int32.
        shaped.Advance = int32_t(std::min<double>(std::lround(shaped.PieceX.back()), INT32_MAX));
    } else {
        shaped.Advance = QFontMetrics(font.Font).horizontalAdvance(FontText(Font, text));
    }
    return shaped.Advance;
}

// Draws only the pieces that can reach the clip, each at its recorded offset along the line.
void TQImageCanvas::DrawLongText(int32_t x, int32_t baseline, std::string_view text) {
    const TQtFont& font = CurrentFont();
    std::string key = m_fontKey;
    key.append(text);
    TShapedText& shaped = Shaped(std::move(key));
    if (shaped.PieceX.empty()) CutIntoPieces(shaped, text, Font, font.Font);
    const std::vector<double> pieceX = shaped.PieceX;  // the cache may change below
    const std::vector<std::size_t> starts = shaped.PieceStarts;
    const QTransform world = WorldQTransform();
    const double scale = font.Scale;
    // Along the line, the part that can reach the clip (glyphs overhang by less than a
    // line height); everything when the world turns or stretches.
    double from = -std::numeric_limits<double>::infinity(), to = std::numeric_limits<double>::infinity();
    // Only a plain shift leaves the line horizontal and unscaled in device pixels, so only then
    // can the visible range be worked out.
    if (world.type() <= QTransform::TxTranslate) {
        const TRect clip = ClipRect();
        const double margin = double(FontScaled(m_ascent) + FontScaled(m_descent));
        // The clip's columns are carried back to unscaled offsets from x: with clip 0 to 800, x =
        // 100, no shift, scale 1 and margin 20, pieces between -120 and 720 are kept.
        from = (clip.Left - margin - world.dx() - x) / scale;
        to = (clip.Right + margin - world.dx() - x) / scale;
    }
    // Glyph runs are reused under the same conditions as in TextOut, plus an unscaled font.
    const bool runs = scale == 1 && m_image && OnGuiThread() && world.type() <= QTransform::TxTranslate;
    // The last entry is left out of the search, so the result is the first piece starting after
    // from; stepping back one below picks the piece that contains from.
    auto first = std::upper_bound(pieceX.begin(), pieceX.end() - 1, from);
    // Ends at the last piece or once a piece starts beyond to.
    for (std::size_t i = std::size_t(std::max<std::ptrdiff_t>(0, first - pieceX.begin() - 1));
         i + 1 < pieceX.size() && pieceX[i] <= to; ++i) {
        const std::string_view piece = text.substr(starts[i], starts[i + 1] - starts[i]);
        const QString s = FontText(Font, piece);
        const double px = x + pieceX[i] * scale;
        if (runs) {
            std::string pieceKey = m_fontKey;
            pieceKey.append(piece);
            TShapedText& pieceShape = Shaped(std::move(pieceKey));
            if (!pieceShape.HasRuns) {
                pieceShape.Runs = ShapeLine(s, font.Font, m_painter.layoutDirection());
                pieceShape.HasRuns = true;
            }
            if (!pieceShape.Runs.isEmpty()) {
                for (const QGlyphRun& run : pieceShape.Runs) m_painter.drawGlyphRun(QPointF(px, baseline), run);
                continue;
            }
        }
        // Scaled fonts are drawn at size 1 and enlarged by the painter, which is then set back to
        // the world transform.
        m_painter.setTransform(QTransform(scale, 0, 0, scale, px, baseline) * world);
        m_painter.drawText(QPointF(0, 0), s);
        m_painter.setTransform(world);
    }
}

// Turns unscaled font metrics into canvas pixels, rounded the same way as device coordinates.
int32_t TQImageCanvas::FontScaled(double value) const {
    return DevicePixel(value * m_font.Scale);
}

// y is the top of the text box, or the baseline when TextAlign says so; x is the left end.
void TQImageCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    // Coordinates outside ±2^29 are dropped, so baseline and box arithmetic cannot overflow.
    if (!Prepare() || Near(x) != x || Near(y) != y) return;
    const TQtFont& font = CurrentFont();
    const int32_t ascent = FontScaled(m_ascent);
    const int32_t descent = FontScaled(m_descent);
    // Top alignment adds the scaled ascent to reach the baseline, clamped again to the same range.
    const int32_t baseline = TextAlign == TTextAlign::Baseline ? y : Near(y + ascent);
    // A non-clear brush first paints the text's box, from ascent above to descent below the
    // baseline.
    if (Brush.Style != TBrushStyle::Clear) {
        m_painter.fillRect(QRect(x, baseline - ascent, FontScaled(TextAdvance(text)), ascent + descent),
                           ToQBrush(Brush));
    }
    // Antialiased text only with normal colours and the default font quality; other modes keep
    // text pixels in the exact pen colour.
    const bool smooth =
        m_colors == TCanvasColors::Normal && Font.Quality == TFontQuality::Default;
    m_painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    m_painter.setFont(font.Font);
    m_painter.setPen(QPen(ToQColor(Font.Color)));
    // Long texts go through pieces, leaving the shaped cache entry for the whole text holding only
    // its pieces and advance.
    if (text.size() > LongTextBytes) {
        DrawLongText(x, baseline, text);
        return;
    }
    const QString s = FontText(Font, text);
    // Unscaled fonts draw at the point directly; scaled ones need a painter transform.
    if (font.Scale == 1) {
        // Shaped once, drawn from the runs: the same glyphs at the same places. Only on
        // images under a plain shift, where drawing the runs gives drawText's pixels.
        if (m_image && OnGuiThread() && WorldQTransform().type() <= QTransform::TxTranslate) {
            std::string key = m_fontKey;
            key.append(text);
            TShapedText& shaped = Shaped(std::move(key));
            if (!shaped.HasRuns) {
                shaped.Runs = ShapeLine(s, font.Font, m_painter.layoutDirection());
                shaped.HasRuns = true;
            }
            if (!shaped.Runs.isEmpty()) {
                for (const QGlyphRun& run : shaped.Runs) m_painter.drawGlyphRun(QPointF(x, baseline), run);
                return;
            }
        }
        m_painter.drawText(QPoint(x, baseline), s);
        return;
    }
    // The scale is applied by the painter around the baseline start, then the world transform is
    // restored.
    m_painter.setTransform(QTransform(font.Scale, 0, 0, font.Scale, x, baseline) * WorldQTransform());
    m_painter.drawText(QPointF(0, 0), s);
    m_painter.setTransform(WorldQTransform());
}

// Width and line height in canvas pixels; CurrentFont must run first so the ascent and descent
// belong to the current font.
TSize TQImageCanvas::TextExtent(std::string_view text) {
    CurrentFont();
    return {FontScaled(TextAdvance(text)), FontScaled(m_ascent) + FontScaled(m_descent)};
}

// Called for its side effect: CurrentFont refreshes m_ascent for the current font before scaling.
int32_t TQImageCanvas::FontAscent() {
    CurrentFont();
    return FontScaled(m_ascent);
}

// Draws the whole image scaled into the destination rectangle; halftone asks for averaging when it
// shrinks.
void TQImageCanvas::StretchImage(const TImageView& image, const TRect& given, bool halftone) {
    if (!Prepare()) return;
    const TRect dest = SafeRect(given);
    if (image.Empty() || dest.Width() <= 0 || dest.Height() <= 0) return;
    const QImage source = WrapImage(image, false);
    if (source.isNull()) return;
    // Counts as shrinking when either dimension gets smaller.
    const bool shrinks = dest.Width() < image.Width || dest.Height() < image.Height;
    if (halftone && shrinks && m_colors == TCanvasColors::Normal &&
        DeviceState().Transform.IsIdentity()) {
        // Averaging: Qt's smooth scaling sums whole source areas when it shrinks.
        m_painter.drawImage(QPoint(dest.Left, dest.Top),
                            source.scaled(dest.Width(), dest.Height(), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation));
    } else {
        // Otherwise the painter scales without smoothing, as set in the constructor, picking
        // nearest pixels.
        m_painter.drawImage(ToQRect(dest), source);
    }
}

// constantAlpha scales the whole image's opacity; perPixelAlpha makes a 32-bit image's fourth byte
// act as its own alpha.
void TQImageCanvas::AlphaBlend(const TImageView& image, const TRect& given,
                               uint8_t constantAlpha, bool perPixelAlpha) {
    if (!Prepare()) return;
    const TRect dest = SafeRect(given);
    if (image.Empty() || dest.Width() <= 0 || dest.Height() <= 0) return;
    const bool exact = m_colors == TCanvasColors::Exact;
    // In exact colour mode the image is drawn opaque: per-pixel alpha is ignored and constantAlpha
    // is not applied.
    const QImage source = WrapImage(image, perPixelAlpha && !exact);
    if (source.isNull()) return;
    if (!exact) {
        // Zero opacity draws nothing, so it is skipped.
        if (constantAlpha == 0) return;
        m_painter.setOpacity(constantAlpha / 255.0);
    }
    m_painter.drawImage(ToQRect(dest), source);
    // Restored at once so the next drawing call is opaque even before Prepare resets it.
    m_painter.setOpacity(1.0);
}

}  // namespace quillary
