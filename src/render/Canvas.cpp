/*
 * Implements the shared, non-virtual parts of TCanvas: point and pixel font size conversion,
 * rotation transforms, LineTo through the backend's Polyline, a default PolyPolygon built from
 * Polygon and Polyline, and the clip rectangle with a stack of saved drawing states that Save and
 * Restore push and pop.
 */
#include "render/Canvas.h"

#include <algorithm>
#include <cmath>

namespace quillary {

TBrush HandlePatternBrush() {
    TBrush brush;
    brush.Style = TBrushStyle::Pattern;
    brush.Pattern = {clBlack, clWhite, clWhite, clBlack};
    return brush;
}

namespace {

// a * b / c rounded half away from zero, as the font size conversion has always done.
int32_t MulDivRound(int64_t a, int64_t b, int64_t c) {
    // A zero divisor gives 0, so a font with PixelsPerInch 0 has size 0.
    if (c == 0) return 0;
    const int64_t p = a * b;
    // Example: Height -17 at 96 ppi: p = -1224, q = (1224 + 48) / 96 = 13, so Size() is 13 (12.75
    // rounded).
    const int64_t q = (std::abs(p) + std::abs(c) / 2) / std::abs(c);
    return static_cast<int32_t>(((p < 0) != (c < 0)) ? -q : q);
}

}  // namespace

int32_t TFont::Size() const { return -MulDivRound(Height, 72, PixelsPerInch); }

void TFont::SetSize(int32_t points) { Height = -MulDivRound(points, PixelsPerInch, 72); }

TTransform TTransform::Rotation(double radians, double dx, double dy) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // x' = c x - s y + dx, y' = s x + c y + dy; with y down, (1, 0) at a quarter turn maps to (0,
    // 1), a clockwise turn on screen.
    return {c, s, -s, c, dx, dy};
}

void TCanvas::LineTo(int32_t x, int32_t y) {
    // Going through Polyline keeps the backend's rule of leaving out the last point; the pen then
    // moves to (x, y).
    const TPoint line[2] = {m_penPos, {x, y}};
    Polyline(line);
    m_penPos = {x, y};
}

void TCanvas::PolyPolygon(std::span<const TPoint> points, std::span<const int32_t> counts,
                          TFillRule) {
    std::vector<std::span<const TPoint>> rings;
    size_t at = 0;
    for (const int32_t n : counts) {
        // The first negative or overrunning count ends the ring list; empty rings are skipped.
        if (n < 0 || static_cast<size_t>(n) > points.size() - at) break;
        if (n > 0) rings.push_back(points.subspan(at, static_cast<size_t>(n)));
        at += static_cast<size_t>(n);
    }
    if (rings.empty()) return;
    // The fill is drawn with a clear pen, so the caller's pen is put back afterwards.
    const TPen pen = Pen;
    if (Brush.Style != TBrushStyle::Clear) {
        // Each ring is entered from the first ring's start and left the same way: the
        // joining edges run twice and cancel under the odd-even rule.
        std::vector<TPoint> joined;
        // Example: rings A (a0 a1 a2) and B (b0 b1 b2 b3) join as a0 a1 a2 a0 a0 b0 b1 b2 b3 b0
        // a0; the edge a0 to b0 and its return cancel out.
        const TPoint home = rings.front().front();
        for (const auto& ring : rings) {
            joined.insert(joined.end(), ring.begin(), ring.end());
            joined.push_back(ring.front());
            joined.push_back(home);
        }
        Pen.Style = TPenStyle::Clear;
        Polygon(joined);
        Pen = pen;
    }
    if (Pen.Style == TPenStyle::Clear) return;
    // Each ring is outlined on its own, closed by repeating its first point.
    for (const auto& ring : rings) {
        std::vector<TPoint> closed(ring.begin(), ring.end());
        closed.push_back(ring.front());
        Polyline(closed);
    }
}

void TCanvas::SetClipRect(const TRect& r) {
    m_state.Clipped = true;
    m_state.Clip = r;
}

void TCanvas::IntersectClipRect(const TRect& r) {
    // With no clip set this intersects with Bounds(); a disjoint rectangle is stored as is, with
    // Left at or past Right.
    const TRect current = ClipRect();
    SetClipRect({std::max(current.Left, r.Left), std::max(current.Top, r.Top),
                 std::min(current.Right, r.Right), std::min(current.Bottom, r.Bottom)});
}

TRect TCanvas::ClipRect() const { return m_state.Clipped ? m_state.Clip : Bounds(); }

void TCanvas::Save() { m_saved.push_back({Pen, Brush, Font, TextAlign, m_state}); }

void TCanvas::Restore() {
    // A Restore without a matching Save changes nothing.
    if (m_saved.empty()) return;
    const TSavedState& s = m_saved.back();
    Pen = s.Pen;
    Brush = s.Brush;
    Font = s.Font;
    TextAlign = s.TextAlign;
    m_state = s.Device;
    m_saved.pop_back();
}

}  // namespace quillary
