/*
 * Keeps the GDI device state that metafile records change and turns their drawing into TCanvas
 * calls. Logical points go through a cached mapping (world transform, then page scale from window
 * and viewport, then the playback frame; for WMF the window maps straight onto dest) that
 * UpdateMapping rebuilds after any setter clears MappingValid; drawing methods call it first and
 * draw nothing when it is unusable. Mapped points stay doubles until ToPixel rounds them and pulls
 * them within ±1e9. Between BeginPath and FillPath or SelectClipPath, figures collect in m_path
 * instead of being drawn. Each SaveDC pairs a saved state with one canvas Save, unwound by
 * RestoreDC or the destructor.
 */
#include "render/MetafileDevice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillary::metafile {

namespace {

// SaveDC ignores saves past this count, so saved states and canvas saves stay bounded.
constexpr size_t MaxSavedStates = 1024;

// How many pieces a curve of this measure is cut into: clamped while still a double, as
// lengths from damaged records pass any integer range.
int StepCount(double measure, int least, int most) {
    // Example: a measure of 100 gives 100 pieces with least 2 and most 256, and 300 gives 256; NaN
    // or infinity gives least.
    return std::isfinite(measure) ? int(std::clamp(measure, double(least), double(most))) : least;
}
// Decoded bitmaps larger than this are not drawn (64 MiB of pixels).
constexpr uint64_t MaxDibPixels = uint64_t(1) << 24;
// Canvas coordinates beyond this are pulled in; the canvas pulls in further itself.
constexpr double CanvasLimit = 1.0e9;
// Text larger than this on the device is not drawn.
constexpr double MaxTextPixels = 20000;

// The result applies inner first, then outer. Example: Compose(Translation(5, 0), Scaling(2, 2))
// maps (1, 1) to (7, 2).
TTransform Compose(const TTransform& outer, const TTransform& inner) {
    return {outer.M11 * inner.M11 + outer.M21 * inner.M12,
            outer.M12 * inner.M11 + outer.M22 * inner.M12,
            outer.M11 * inner.M21 + outer.M21 * inner.M22,
            outer.M12 * inner.M21 + outer.M22 * inner.M22,
            outer.M11 * inner.Dx + outer.M21 * inner.Dy + outer.Dx,
            outer.M12 * inner.Dx + outer.M22 * inner.Dy + outer.Dy};
}

TTransform Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
TTransform Scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }

double Determinant(const TTransform& t) { return t.M11 * t.M22 - t.M12 * t.M21; }

// A transform is usable only if every entry is finite and it is invertible; a zero determinant
// would flatten drawing onto a line.
bool Usable(const TTransform& t) {
    for (const double v : {t.M11, t.M12, t.M21, t.M22, t.Dx, t.Dy})
        if (!std::isfinite(v)) return false;
    return Determinant(t) != 0;
}

// Row-vector convention: M21 carries y into x and M12 carries x into y, with Dx and Dy added last.
TFloatPoint Apply(const TTransform& t, TFloatPoint p) {
    return {t.M11 * p.X + t.M21 * p.Y + t.Dx, t.M12 * p.X + t.M22 * p.Y + t.Dy};
}

// NaN fails both comparisons and comes out as -1e9. In range, halves round up: 2.5 gives 3 and
// -2.5 gives -2.
int32_t ToPixel(double v) {
    if (!(v > -CanvasLimit)) return static_cast<int32_t>(-CanvasLimit);
    if (!(v < CanvasLimit)) return static_cast<int32_t>(CanvasLimit);
    return static_cast<int32_t>(std::floor(v + 0.5));
}

std::vector<TPoint> ToPixels(std::span<const TFloatPoint> points) {
    std::vector<TPoint> out;
    out.reserve(points.size());
    for (const TFloatPoint& p : points) out.push_back({ToPixel(p.X), ToPixel(p.Y)});
    return out;
}

// Cubic segments flattened; the first point starts, three points per segment.
std::vector<TFloatPoint> FlattenBezier(std::span<const TFloatPoint> points) {
    std::vector<TFloatPoint> out;
    if (points.empty()) return out;
    out.push_back(points[0]);
    for (size_t i = 1; i + 2 < points.size(); i += 3) {
        const TFloatPoint p0 = out.back(), p1 = points[i], p2 = points[i + 1], p3 = points[i + 2];
        const double length = std::hypot(p1.X - p0.X, p1.Y - p0.Y) +
                              std::hypot(p2.X - p1.X, p2.Y - p1.Y) +
                              std::hypot(p3.X - p2.X, p3.Y - p2.Y);
        const int steps = StepCount(length / 3, 2, 256);
        for (int k = 1; k <= steps; ++k) {
            const double t = double(k) / steps, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            out.push_back({a * p0.X + b * p1.X + c * p2.X + d * p3.X,
                           a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
        }
    }
    return out;
}

// Dashes laid out along a line cut into this many pieces at most; finer patterns are drawn solid.
constexpr double MaxDashes = 200000;

// Calls draw(points) for each dash along the polyline, the pattern running on from one
// segment to the next (and round a closed figure).
template <class Draw>
void LayOutDashes(std::span<const TFloatPoint> points, std::span<const double> pattern, Draw&& draw) {
    // Precondition: points is not empty and pattern has a positive total, which DrawDashed
    // ensures; otherwise the loop would not advance. Even entries are dashes and odd ones gaps;
    // left is what remains of the current entry.
    size_t entry = 0;
    double left = pattern[0];
    std::vector<TFloatPoint> dash{points[0]};
    for (size_t i = 1; i < points.size(); ++i) {
        const TFloatPoint a = points[i - 1], b = points[i];
        const double length = std::hypot(b.X - a.X, b.Y - a.Y);
        double at = 0;
        // Example with pattern {18, 6} and a segment 30 long: a dash ends at 18, the gap ends at
        // 24, a new dash starts there and its remaining 12 carries into the next segment.
        while (length - at > left) {
            at += left;
            const TFloatPoint p{a.X + (b.X - a.X) * at / length, a.Y + (b.Y - a.Y) * at / length};
            if (entry % 2 == 0) {
                dash.push_back(p);
                draw(std::span<const TFloatPoint>(dash));
                dash.clear();
            } else {
                dash.assign(1, p);
            }
            entry = (entry + 1) % pattern.size();
            left = pattern[entry];
        }
        // Whatever the segment did not use of the current entry carries over, so the pattern runs
        // on across vertices.
        left -= length - at;
        if (entry % 2 == 0) dash.push_back(b);
    }
    // A trailing dash cut short by the end of the line is drawn if it has at least two points.
    if (entry % 2 == 0 && dash.size() >= 2) draw(std::span<const TFloatPoint>(dash));
}

// Pixels are 4 bytes each, so a row is Width * 4 bytes; rows are swapped in place from both ends
// towards the middle.
void FlipRows(TDib& dib) {
    const size_t stride = size_t(dib.Width) * 4;
    for (int32_t y = 0; y < dib.Height / 2; ++y)
        std::swap_ranges(dib.Pixels.begin() + y * stride, dib.Pixels.begin() + (y + 1) * stride,
                         dib.Pixels.begin() + (dib.Height - 1 - y) * stride);
}

void FlipColumns(TDib& dib) {
    auto* px = reinterpret_cast<uint32_t*>(dib.Pixels.data());
    for (int32_t y = 0; y < dib.Height; ++y)
        std::reverse(px + size_t(y) * dib.Width, px + size_t(y + 1) * dib.Width);
}

// Shift and width of a bit field mask.
struct TField {
    int Shift = 0;
    int Bits = 0;
};

// Example: mask 0xF800 gives shift 11 and 5 bits. Only the lowest run of ones counts; set bits
// above it are ignored.
TField FieldOf(uint32_t mask) {
    if (mask == 0) return {};
    TField f;
    while (!(mask & 1)) {
        mask >>= 1;
        ++f.Shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++f.Bits;
    }
    return f;
}

// Scales the field to 0..255 with rounding. Example: a 5-bit value 16 gives (16 * 255 + 15) / 31 =
// 132, and 31 gives 255.
uint8_t Extract(uint32_t v, TField f) {
    if (f.Bits == 0) return 0;
    const uint32_t max = f.Bits >= 32 ? 0xFFFFFFFFu : (1u << f.Bits) - 1;
    const uint32_t x = (v >> f.Shift) & max;
    return static_cast<uint8_t>((uint64_t(x) * 255 + max / 2) / max);
}

}  // namespace

// Decodes an uncompressed or bit-field DIB into 32-bit pixels, rows from the top, bytes in blue,
// green, red, alpha order. It raises TBadRecord when the info or bits range lies outside the
// record or the header size is not one it knows, and returns false, leaving dib as it was, for
// images it will not draw: too large, empty, odd depths, other compressions or too few bits.
bool ReadDib(const TBytes& record, size_t infoOffset, size_t infoSize, size_t bitsOffset,
             size_t bitsSize, TDib& dib) {
    const TBytes info = record.Sub(infoOffset, infoSize);
    const TBytes bits = record.Sub(bitsOffset, bitsSize);
    const uint32_t headerSize = info.U32(0);
    int64_t width, height;
    int bpp;
    uint32_t compression = 0, colorsUsed = 0;
    size_t entrySize = 4;
    // A 12-byte header holds 16-bit width and height, and its palette entries are 3 bytes instead
    // of 4.
    if (headerSize == 12) {
        width = info.U16(4);
        height = info.I16(6);
        bpp = info.U16(10);
        entrySize = 3;
    } else if (headerSize >= 40 && headerSize <= infoSize) {
        width = info.I32(4);
        height = info.I32(8);
        bpp = info.U16(14);
        compression = info.U32(16);
        colorsUsed = info.U32(32);
    } else {
        throw TBadRecord{};
    }
    // A negative height means the rows are stored top row first.
    const bool topDown = height < 0;
    height = std::abs(height);
    // The pixel count is capped at 2^24, so Pixels holds at most 64 MiB.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > MaxDibPixels)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // Defaults: 32-bit pixels keep alpha in the top byte; 16-bit pixels are 5 bits per channel
    // with no alpha, so they come out opaque.
    TField red{16, 8}, green{8, 8}, blue{0, 8}, alpha{24, 8};
    if (bpp == 16) red = {10, 5}, green = {5, 5}, blue = {0, 5}, alpha = {};
    // Compression 3 reads red, green and blue masks from the header; any other compression except
    // 0 is not drawn.
    if (compression == 3 && (bpp == 16 || bpp == 32)) {
        // The masks follow a 40-byte header, or sit at the same place inside a larger one.
        constexpr size_t at = 40;
        if (!info.Has(at, 12)) throw TBadRecord{};
        red = FieldOf(info.U32(at));
        green = FieldOf(info.U32(at + 4));
        blue = FieldOf(info.U32(at + 8));
        // An alpha mask is read only from headers of at least 56 bytes, where it follows the three
        // colour masks.
        alpha = headerSize >= 56 ? FieldOf(info.U32(52)) : TField{};
    } else if (compression != 0) {
        return false;
    }
    // Rows are padded to whole 32-bit words. Example: 3 pixels at 24 bpp need 72 bits, giving (72
    // + 31) / 32 * 4 = 12 bytes.
    const uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
    // Every row must be present in the bits; a short array is not drawn at all.
    if (stride * uint64_t(height) > bitsSize) return false;

    uint32_t palette[256] = {};
    if (bpp <= 8) {
        // A count of zero, or one at or above 2^bpp, means the full 2^bpp entries. Example: 4 bpp
        // with 3 colours used reads 3 entries.
        const uint32_t entries = colorsUsed && colorsUsed < (1u << bpp) ? colorsUsed : 1u << bpp;
        for (uint32_t i = 0; i < entries; ++i) {
            const size_t at = headerSize + i * entrySize;
            // Entries past the end of the info block, or past the count, stay 0: black with zero
            // alpha.
            if (!info.Has(at, 3)) break;
            // Entries are stored blue, green, red, so they land in the same byte order as the
            // pixels, made opaque.
            palette[i] = info.U8(at) | info.U8(at + 1) << 8 | info.U8(at + 2) << 16 | 0xFF000000u;
        }
    }
    dib.Width = int32_t(width);
    dib.Height = int32_t(height);
    dib.Pixels.assign(size_t(width) * size_t(height) * 4, 0);
    auto* out = reinterpret_cast<uint32_t*>(dib.Pixels.data());
    for (int64_t y = 0; y < height; ++y) {
        // For bottom-up bitmaps, output row 0 comes from the last stored row.
        const uint8_t* row = bits.Data(size_t((topDown ? y : height - 1 - y) * stride));
        uint32_t* dst = out + y * width;
        for (int64_t x = 0; x < width; ++x) {
            uint32_t v;
            switch (bpp) {
                // At 1 bpp the high bit is the leftmost pixel; at 4 bpp the high nibble is.
                case 1: v = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
                case 4: v = palette[(row[x >> 1] >> (x & 1 ? 0 : 4)) & 15]; break;
                case 8: v = palette[row[x]]; break;
                case 24:
                    v = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16 | 0xFF000000u;
                    break;
                default: {
                    const uint32_t raw = bpp == 16 ? uint32_t(row[2 * x] | row[2 * x + 1] << 8)
                                                   : uint32_t(row[4 * x] | row[4 * x + 1] << 8 |
                                                              row[4 * x + 2] << 16 |
                                                              uint32_t(row[4 * x + 3]) << 24);
                    // Repacked as blue, green, red, alpha from the low byte up; with no alpha
                    // field the pixel is opaque.
                    v = Extract(raw, blue) | Extract(raw, green) << 8 | Extract(raw, red) << 16 |
                        uint32_t(alpha.Bits ? Extract(raw, alpha) : 255) << 24;
                }
            }
            dst[x] = v;
        }
    }
    return true;
}

// Crops to the requested rectangle after clipping it to the bitmap. With fromBottom, y counts from
// the bottom row: height 100, y 10 and cy 20 become top row 70. Returns false when nothing
// remains, and true without copying when the whole image is kept.
bool CropDib(TDib& dib, int64_t x, int64_t y, int64_t cx, int64_t cy, bool fromBottom) {
    if (fromBottom) y = int64_t(dib.Height) - y - cy;
    const int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    const int64_t x1 = std::min<int64_t>(dib.Width, x + cx),
                  y1 = std::min<int64_t>(dib.Height, y + cy);
    if (x1 <= x0 || y1 <= y0) return false;
    if (x0 == 0 && y0 == 0 && x1 == dib.Width && y1 == dib.Height) return true;
    std::vector<uint8_t> cropped(size_t(x1 - x0) * size_t(y1 - y0) * 4);
    for (int64_t r = y0; r < y1; ++r)
        std::copy_n(dib.Pixels.begin() + (r * dib.Width + x0) * 4, (x1 - x0) * 4,
                    cropped.begin() + (r - y0) * (x1 - x0) * 4);
    dib.Pixels = std::move(cropped);
    dib.Width = int32_t(x1 - x0);
    dib.Height = int32_t(y1 - y0);
    return true;
}

// m_base and m_initialClip are taken before the player changes anything; pixelSize is clamped to
// 1..16.
TMetafileDevice::TMetafileDevice(TCanvas& canvas, bool windowsMetafile, const TRect& dest,
                                 TFloatPoint pixelsPerMm, int32_t pixelSize)
    : m_canvas(canvas),
      m_wmf(windowsMetafile),
      m_dest(dest),
      m_pxPerMm(pixelsPerMm),
      m_pixelSize(std::clamp(pixelSize, 1, 16)),
      m_base(canvas.WorldTransform()),
      m_initialClip(canvas.ClipRect()) {
    // Paired with the last Restore in the destructor, so the canvas's pen, brush, font, transform
    // and clip come back as they were.
    m_canvas.Save();
    // Per SelectStockObject below, these give a black pen, a white solid brush and the default
    // font.
    SelectStockObject(7);
    SelectStockObject(0);
    SelectStockObject(13);
}

TMetafileDevice::~TMetafileDevice() {
    // Unwinds saves that RestoreDC never matched, then the constructor's own.
    for (size_t i = 0; i < m_saved.size(); ++i) m_canvas.Restore();
    m_canvas.Restore();
}

// Maps the frame rectangle onto dest. Example: a frame from 0 to 1000 onto a dest from 0 to 200
// gives a scale of 0.2. A frame of zero width gives a non-finite scale, which Usable then rejects.
void TMetafileDevice::SetPlaybackFrame(double left, double top, double right, double bottom) {
    const double sx = (m_dest.Right - m_dest.Left) / (right - left);
    const double sy = (m_dest.Bottom - m_dest.Top) / (bottom - top);
    m_playback = {sx, 0, 0, sy, m_dest.Left - left * sx, m_dest.Top - top * sy};
    m_state.MappingValid = false;
}

// The Windows metafile's starting window, so drawing before any window record has a mapping.
void TMetafileDevice::SetInitialWindow(double x, double y, double cx, double cy) {
    m_state.WindowOrg = {x, y};
    m_state.WindowExt = {cx, cy};
    m_state.MappingValid = false;
}

// Returns whether the mapping can be used, rebuilding it only when a setter has cleared
// MappingValid.
bool TMetafileDevice::UpdateMapping() {
    TState& s = m_state;
    if (s.MappingValid) return Usable(s.Mapping);
    s.MappingValid = true;
    // Windows metafiles ignore map mode, viewport and world transform: the window maps straight
    // onto dest. Example: window origin (0, 0) and extent (1000, -500) onto dest 0, 0, 200, 100
    // give scales 0.2 and -0.2, so y = -500 lands at canvas y 100.
    if (m_wmf) {
        const double sx = (m_dest.Right - m_dest.Left) / s.WindowExt.X;
        const double sy = (m_dest.Bottom - m_dest.Top) / s.WindowExt.Y;
        s.Mapping = {sx, 0, 0, sy, m_dest.Left - s.WindowOrg.X * sx,
                     m_dest.Top - s.WindowOrg.Y * sy};
        // Text reads these signs to tell a flip the page makes from one made by the playback frame
        // or world transform.
        s.PageSignX = s.WindowExt.X < 0 ? -1 : 1;
        s.PageSignY = s.WindowExt.Y < 0 ? -1 : 1;
        return Usable(s.Mapping);
    }
    double sx = 1, sy = 1;
    double mmPerUnit = 0;
    // Modes 2 to 6 use fixed millimetres per unit; 7 and 8 take the ratio of viewport to window
    // extents; any other mode leaves one logical unit per device pixel.
    switch (s.MapMode) {
        case 2: mmPerUnit = 0.1; break;
        case 3: mmPerUnit = 0.01; break;
        case 4: mmPerUnit = 0.254; break;
        case 5: mmPerUnit = 0.0254; break;
        case 6: mmPerUnit = 25.4 / 1440; break;
        case 7:
        case 8:
            sx = s.ViewportExt.X / s.WindowExt.X;
            sy = s.ViewportExt.Y / s.WindowExt.Y;
            if (s.MapMode == 7) {
                // Mode 7 gives both axes the smaller scale, signs kept. Example: viewport extent
                // (100, 50) over window extent (10, 10) gives 10 and 5, then 5 and 5.
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default: break;
    }
    // Fixed units count y upwards, so the y scale is negated. Example: 0.01 mm units at 4 pixels
    // per mm give 0.04 pixels per unit.
    if (mmPerUnit > 0) {
        sx = m_pxPerMm.X * mmPerUnit;
        sy = -m_pxPerMm.Y * mmPerUnit;
    }
    // The page transform carries the window origin to the viewport origin.
    const TTransform page{sx, 0, 0, sy, s.ViewportOrg.X - s.WindowOrg.X * sx,
                          s.ViewportOrg.Y - s.WindowOrg.Y * sy};
    s.PageSignX = sx < 0 ? -1 : 1;
    s.PageSignY = sy < 0 ? -1 : 1;
    // World transform first, then page, then the playback frame.
    s.Mapping = Compose(m_playback, Compose(page, s.World));
    return Usable(s.Mapping);
}

TFloatPoint TMetafileDevice::ToCanvasF(TFloatPoint p) const { return Apply(m_state.Mapping, p); }

TPoint TMetafileDevice::ToCanvas(TFloatPoint p) const {
    const TFloatPoint c = ToCanvasF(p);
    return {ToPixel(c.X), ToPixel(c.Y)};
}

// Without rotation or shear, rectangles stay rectangles on the canvas and can be drawn as such.
bool TMetafileDevice::AxisAligned() const {
    return m_state.Mapping.M12 == 0 && m_state.Mapping.M21 == 0;
}

// The geometric mean of the two axis scales, e.g. 2 and 8 give 4; pen widths, logical dashes, arc
// steps and text sizes follow it.
double TMetafileDevice::MappingScale() const {
    return std::sqrt(std::abs(Determinant(m_state.Mapping)));
}

// Kinds 1 to 4 take a built-in pattern: cosmetic ones in device pixels, geometric ones in pen
// widths, scaled by the width (at least 1). Example: kind 1 at width 5 gives {15, 5}. Kind 8
// alternates single pixels; kind 7 takes the record's entries; other kinds leave the pen solid.
void SetPenDashes(TGdiPen& pen, uint32_t style, bool geometric, std::span<const double> entries) {
    // Cosmetic pens in device pixels; geometric ones in pen widths.
    static const std::vector<double> cosmetic[] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    static const std::vector<double> widths[] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    constexpr uint32_t PsUserStyle = 7, PsAlternate = 8, PsEndCapMask = 0xF00, PsEndCapFlat = 0x200;
    const uint32_t kind = style & 0xF;
    pen.Dashes.clear();
    pen.DashesLogical = geometric;
    pen.FlatEnds = geometric && (style & PsEndCapMask) == PsEndCapFlat;
    if (kind >= 1 && kind <= 4) {
        pen.Dashes = geometric ? widths[kind - 1] : cosmetic[kind - 1];
        if (geometric)
            for (double& d : pen.Dashes) d *= std::max(pen.Width, 1.0);
    } else if (kind == PsAlternate) {
        pen.Dashes = {1, 1};
        pen.DashesLogical = false;
    } else if (kind == PsUserStyle) {
        pen.Dashes.assign(entries.begin(), entries.end());
        // An odd count repeats with dashes and gaps swapped, as two rounds of it.
        if (pen.Dashes.size() % 2 == 1) pen.Dashes.insert(pen.Dashes.end(), entries.begin(), entries.end());
    }
    double period = 0;
    for (const double d : pen.Dashes) {
        // Once a negative, NaN or infinite entry is found, period stays -1 and the pattern is
        // cleared below, as it is when all entries are zero.
        if (!(d >= 0) || !std::isfinite(d)) period = -1;
        if (period >= 0) period += d;
    }
    if (!(period > 0) || !std::isfinite(period)) pen.Dashes.clear();
}

// Returns false when the caller should draw the line solid instead: no dashes, a null pen, no
// points, or dashes too fine or too many.
bool TMetafileDevice::DrawDashed(std::span<const TFloatPoint> canvasPoints, bool closed) {
    const TGdiPen& pen = m_state.Pen;
    if (pen.Null || pen.Dashes.empty() || canvasPoints.empty()) return false;
    // Logical dashes grow with the mapping; cosmetic ones are device pixels times the pixel size.
    const double scale = pen.DashesLogical ? MappingScale() : m_pixelSize;
    std::vector<double> pattern(pen.Dashes);
    double period = 0;
    for (double& d : pattern) period += d *= scale;
    // The canvas rounds the ends of wide lines: dashes meant to end flat are drawn shorter
    // by the pen's width (the round ends make it up), at least a pixel long.
    const double width = m_canvas.Pen.Width;
    // Example: width 4 and pattern {15, 5} become {11, 9}; the round caps add 2 pixels at each
    // end, so the dash still covers 15.
    if (pen.FlatEnds && width > 1) {
        for (size_t i = 0; i + 1 < pattern.size(); i += 2) {
            const double cut = std::min(width, std::max(pattern[i] - 1, 0.0));
            pattern[i] -= cut;
            pattern[i + 1] += cut;
        }
    }
    std::vector<TFloatPoint> outline(canvasPoints.begin(), canvasPoints.end());
    // A closed figure's outline returns to its first point, so the pattern runs round the closing
    // edge too.
    if (closed) outline.push_back(canvasPoints.front());
    double length = 0;
    for (size_t i = 1; i < outline.size(); ++i)
        length += std::hypot(outline[i].X - outline[i - 1].X, outline[i].Y - outline[i - 1].Y);
    // Dashes too fine to tell apart, or too many to lay out, make a solid line.
    if (!(period >= 1) || !std::isfinite(length) || length / period * double(pattern.size()) > MaxDashes)
        return false;
    // The interior is filled first with no outline, and the dashes are drawn over it; the canvas
    // pen is put back for them.
    if (closed && m_canvas.Brush.Style != TBrushStyle::Clear) {
        const TPen dashPen = m_canvas.Pen;
        m_canvas.Pen.Style = TPenStyle::Clear;
        DrawCanvasPoints(canvasPoints, true);
        m_canvas.Pen = dashPen;
    }
    // A dash from 0 to 18 covers 18 pixels: the canvas leaves out a line's last point.
    LayOutDashes(outline, pattern, [&](std::span<const TFloatPoint> dash) { m_canvas.Polyline(ToPixels(dash)); });
    return true;
}

// Cosmetic pens are the pixel size wide; geometric ones scale with the mapping, at least the pixel
// size and at most 2^20. Example: width 3 under a scale of 2.5 gives 7.5, rounded to 8.
void TMetafileDevice::ApplyPen() {
    const TGdiPen& p = m_state.Pen;
    if (p.Null) {
        m_canvas.Pen = {TPenStyle::Clear, 0, clBlack};
        return;
    }
    const double width = p.Cosmetic ? m_pixelSize : p.Width * MappingScale();
    m_canvas.Pen = {TPenStyle::Solid, std::clamp(ToPixel(width), m_pixelSize, 1 << 20), p.Color};
}

void TMetafileDevice::ApplyBrush() {
    const TGdiBrush& b = m_state.Brush;
    // Any brush kind other than Null is drawn solid in its colour.
    m_canvas.Brush.Style = b.Kind == TGdiBrushKind::Null ? TBrushStyle::Clear : TBrushStyle::Solid;
    m_canvas.Brush.Color = b.Color;
}

// After this the canvas takes logical coordinates, so pen widths are set in logical units; callers
// switch back with UseCanvasTransform when done.
void TMetafileDevice::UseLogicalTransform(const TTransform& local) {
    m_canvas.SetWorldTransform(Compose(m_base, Compose(m_state.Mapping, local)));
    const TGdiPen& p = m_state.Pen;
    // Logical units now: one-pixel pens as wide as a pixel as seen.
    const int32_t thinnest = m_pixelSize == 1 ? 1 : std::max(1, ToPixel(m_pixelSize / MappingScale()));
    if (!p.Null) m_canvas.Pen.Width = p.Cosmetic ? thinnest : std::clamp(ToPixel(p.Width), thinnest, 1 << 20);
}

// Every slot is emptied, objects created before included.
void TMetafileDevice::ResizeObjectTable(size_t count) { m_objects.assign(count, TGdiObject{}); }

// A negative index takes the first empty slot, as Windows metafiles number objects; with no empty
// slot, or an index past the table, the object is dropped.
void TMetafileDevice::CreateObject(int64_t index, const TGdiObject& object) {
    if (index < 0) {
        for (TGdiObject& slot : m_objects) {
            if (slot.Kind == TGdiObjectKind::Empty) {
                slot = object;
                return;
            }
        }
        return;
    }
    if (size_t(index) < m_objects.size()) m_objects[size_t(index)] = object;
}

void TMetafileDevice::SelectObject(uint32_t index) {
    // In enhanced metafiles a set high bit names a stock object.
    if (!m_wmf && (index & 0x80000000u)) {
        SelectStockObject(index & 0x7FFFFFFFu);
        return;
    }
    // An index past the table, or an empty slot, leaves the selection unchanged; the state keeps
    // copies, so deleting an object later does not change what is selected.
    if (index >= m_objects.size()) return;
    const TGdiObject& o = m_objects[index];
    switch (o.Kind) {
        case TGdiObjectKind::Pen: m_state.Pen = o.Pen; break;
        case TGdiObjectKind::Brush: m_state.Brush = o.Brush; break;
        case TGdiObjectKind::Font: m_state.Font = o.Font; break;
        default: break;
    }
}

void TMetafileDevice::SelectStockObject(uint32_t stock) {
    static constexpr TColor BrushColors[] = {clWhite, 0xC0C0C0, 0x808080, 0x404040, clBlack};
    // Stock brushes 0 to 4 run from white through greys to black; 5 is the null brush and 18 a
    // white one. Pens 6, 7 and 19 are white, black and black; fonts 10 to 17 except 15 reset the
    // font. Other numbers change nothing.
    if (stock <= 4) {
        m_state.Brush = {TGdiBrushKind::Solid, BrushColors[stock]};
    } else if (stock == 5) {
        m_state.Brush = {TGdiBrushKind::Null, clWhite};
    } else if (stock == 6 || stock == 7 || stock == 19) {
        m_state.Pen = {false, true, 0, stock == 6 ? clWhite : clBlack, {}, false, false};
    } else if (stock == 8) {
        m_state.Pen = {true, true, 0, clBlack, {}, false, false};
    } else if (stock >= 10 && stock <= 17 && stock != 15) {
        m_state.Font = TGdiFont{};
    } else if (stock == 18) {
        m_state.Brush = {TGdiBrushKind::Solid, clWhite};
    }
}

void TMetafileDevice::DeleteObject(uint32_t index) {
    // The slot becomes empty and can be taken again by a negative index in CreateObject.
    if (index < m_objects.size()) m_objects[index] = TGdiObject{};
}

// Each setter clears MappingValid so the next drawing call rebuilds the mapping.
void TMetafileDevice::SetMapMode(uint32_t mode) {
    m_state.MapMode = mode;
    m_state.MappingValid = false;
}
void TMetafileDevice::SetWindowOrg(double x, double y) {
    m_state.WindowOrg = {x, y};
    m_state.MappingValid = false;
}
void TMetafileDevice::SetWindowExt(double cx, double cy) {
    // Zero extents are ignored, since they would make the mapping singular.
    if (cx == 0 || cy == 0) return;
    m_state.WindowExt = {cx, cy};
    m_state.MappingValid = false;
}
void TMetafileDevice::SetViewportOrg(double x, double y) {
    m_state.ViewportOrg = {x, y};
    m_state.MappingValid = false;
}
void TMetafileDevice::SetViewportExt(double cx, double cy) {
    if (cx == 0 || cy == 0) return;
    m_state.ViewportExt = {cx, cy};
    m_state.MappingValid = false;
}
// Example: extent 100 scaled by 3 over 2 becomes 150; a zero denominator leaves the extent as it
// was.
void TMetafileDevice::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0) return;
    SetWindowExt(m_state.WindowExt.X * xNum / xDen, m_state.WindowExt.Y * yNum / yDen);
}
void TMetafileDevice::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0) return;
    SetViewportExt(m_state.ViewportExt.X * xNum / xDen, m_state.ViewportExt.Y * yNum / yDen);
}

// A transform that is not usable is ignored, keeping the last good one.
void TMetafileDevice::SetWorldTransform(const TTransform& t) {
    if (!Usable(t)) return;
    m_state.World = t;
    m_state.MappingValid = false;
}

// Mode 1 resets to identity, 2 applies t before the current world transform, 3 applies it after, 4
// replaces it; other modes change nothing.
void TMetafileDevice::ModifyWorldTransform(const TTransform& t, uint32_t mode) {
    switch (mode) {
        case 1: m_state.World = TTransform{}; break;
        case 2: SetWorldTransform(Compose(m_state.World, t)); break;
        case 3: SetWorldTransform(Compose(t, m_state.World)); break;
        case 4: SetWorldTransform(t); break;
        default: break;
    }
    m_state.MappingValid = false;
}

// Past the limit a save is dropped, and neither the state nor the canvas is saved.
void TMetafileDevice::SaveDC() {
    if (m_saved.size() >= MaxSavedStates) return;
    m_saved.push_back(m_state);
    m_canvas.Save();
}

// A negative value restores that many levels back; a positive one is an absolute level, 1 being
// the first save. Example: with 3 saves, 2 restores 2 levels and -1 restores 1. Values outside the
// saves made are ignored.
void TMetafileDevice::RestoreDC(int32_t which) {
    const int64_t levels =
        which < 0 ? -int64_t(which) : int64_t(m_saved.size()) - int64_t(which) + 1;
    if (levels <= 0 || levels > int64_t(m_saved.size())) return;
    for (int64_t i = 0; i < levels; ++i) {
        m_state = m_saved.back();
        m_saved.pop_back();
        m_canvas.Restore();
    }
}

// The bounding box of the points after the canvas's own world transform, in the form
// IntersectClipRect takes. No points give an inverted box.
TRect TMetafileDevice::DeviceBox(std::span<const TFloatPoint> canvasPoints) const {
    double l = CanvasLimit, t = CanvasLimit, r = -CanvasLimit, b = -CanvasLimit;
    for (const TFloatPoint& c : canvasPoints) {
        const TFloatPoint d = Apply(m_base, c);
        l = std::min(l, d.X);
        t = std::min(t, d.Y);
        r = std::max(r, d.X);
        b = std::max(b, d.Y);
    }
    return {ToPixel(l), ToPixel(t), ToPixel(r), ToPixel(b)};
}

// A rectangle turned by the mapping clips to its bounding box.
void TMetafileDevice::IntersectClip(double l, double t, double r, double b) {
    if (!UpdateMapping()) return;
    const TFloatPoint corners[] = {ToCanvasF({l, t}), ToCanvasF({r, t}), ToCanvasF({r, b}),
                                   ToCanvasF({l, b})};
    m_canvas.IntersectClipRect(DeviceBox(corners));
}

// Mode 5 resets the clip to the one in place at the start, then intersects; mode 1 only
// intersects; other modes change nothing. The region is reduced to its bounds, which are in
// playback-frame units and skip the mapping.
void TMetafileDevice::SelectClipRegion(uint32_t mode, bool hasRegion, const TRect& bounds) {
    constexpr uint32_t RgnAnd = 1, RgnCopy = 5;
    if (mode == RgnCopy) m_canvas.SetClipRect(m_initialClip);
    if ((mode == RgnCopy || mode == RgnAnd) && hasRegion) {
        const TFloatPoint corners[] = {
            Apply(m_playback, {double(bounds.Left), double(bounds.Top)}),
            Apply(m_playback, {double(bounds.Right), double(bounds.Bottom)})};
        m_canvas.IntersectClipRect(DeviceBox(corners));
    }
}

// A continuing part joins the last figure if it is still open, leaving out its first point, which
// is the figure's current end already.
void TMetafileDevice::AddToPath(std::vector<TFloatPoint> canvasPoints, bool closed,
                                bool continues) {
    if (canvasPoints.empty()) return;
    if (continues && !m_path.empty() && !m_path.back().Closed && !m_path.back().Points.empty()) {
        auto& figure = m_path.back().Points;
        figure.insert(figure.end(), canvasPoints.begin() + 1, canvasPoints.end());
        m_path.back().Closed = closed;
        return;
    }
    m_path.push_back({std::move(canvasPoints), closed});
}

// Fill mode 2 fills with the winding rule; any other uses the canvas's Polygon.
void TMetafileDevice::DrawCanvasPoints(std::span<const TFloatPoint> canvasPoints, bool closed) {
    const std::vector<TPoint> pixels = ToPixels(canvasPoints);
    if (closed) {
        if (m_state.FillMode == 2) {
            const int32_t count = int32_t(pixels.size());
            m_canvas.PolyPolygon(pixels, std::span(&count, 1), TFillRule::Winding);
        } else {
            m_canvas.Polygon(pixels);
        }
    } else {
        m_canvas.Polyline(pixels);
    }
}

// In a path, a move starts a new figure of one point that later "to" calls extend.
void TMetafileDevice::MoveTo(double x, double y) {
    m_state.Current = {x, y};
    if (m_state.InPath && UpdateMapping()) m_path.push_back({{ToCanvasF({x, y})}, false});
}

void TMetafileDevice::LineTo(double x, double y) {
    const TFloatPoint to[] = {{x, y}};
    Poly(TPolyKind::PolylineTo, to);
}

void TMetafileDevice::Poly(TPolyKind kind, std::span<const TFloatPoint> points) {
    std::vector<TFloatPoint> logical;
    const bool to = kind == TPolyKind::PolylineTo || kind == TPolyKind::BezierTo;
    // PolylineTo and BezierTo start from the current position and move it to their last point,
    // even when the mapping is unusable and nothing is drawn.
    if (to) logical.push_back(m_state.Current);
    logical.insert(logical.end(), points.begin(), points.end());
    if (to && !points.empty()) m_state.Current = points.back();
    if (!UpdateMapping() || logical.empty()) return;
    std::vector<TFloatPoint> canvas;
    canvas.reserve(logical.size());
    for (const TFloatPoint& p : logical) canvas.push_back(ToCanvasF(p));
    const bool bezier = kind == TPolyKind::Bezier || kind == TPolyKind::BezierTo;
    if (m_state.InPath) {
        AddToPath(bezier ? FlattenBezier(canvas) : std::move(canvas), kind == TPolyKind::Polygon,
                  to);
        return;
    }
    ApplyPen();
    if (kind == TPolyKind::Polygon) {
        ApplyBrush();
        if (!DrawDashed(canvas, true)) DrawCanvasPoints(canvas, true);
    } else if (bezier) {
        if (DrawDashed(FlattenBezier(canvas), false)) return;
        const std::vector<TPoint> pixels = ToPixels(canvas);
        // The canvas gets only whole Bezier segments, 3n + 1 points: 6 points are cut to 4.
        m_canvas.PolyBezier(std::span(pixels).first((pixels.size() - 1) / 3 * 3 + 1));
    } else if (!DrawDashed(canvas, false)) {
        DrawCanvasPoints(canvas, false);
    }
}

// Precondition: the counts add up to no more than the number of points.
void TMetafileDevice::PolyPoly(bool closed, std::span<const TFloatPoint> points,
                               std::span<const int32_t> counts) {
    if (!UpdateMapping()) return;
    std::vector<TFloatPoint> canvas;
    canvas.reserve(points.size());
    for (const TFloatPoint& p : points) canvas.push_back(ToCanvasF(p));
    if (m_state.InPath) {
        size_t at = 0;
        for (const int32_t n : counts) {
            AddToPath({canvas.begin() + at, canvas.begin() + at + size_t(n)}, closed, false);
            at += size_t(n);
        }
        return;
    }
    ApplyPen();
    // Dashed rings cannot be drawn as one polypolygon: the fill is done in one call (so holes stay
    // holes), then each ring is dashed.
    if (!m_state.Pen.Null && !m_state.Pen.Dashes.empty()) {
        // Filled as one figure (its holes stay holes), then each ring dashed.
        if (closed) {
            ApplyBrush();
            m_canvas.Pen.Style = TPenStyle::Clear;
            m_canvas.PolyPolygon(ToPixels(canvas), counts, m_state.FillMode == 2 ? TFillRule::Winding : TFillRule::OddEven);
            ApplyPen();
            // The brush is cleared so DrawDashed does not fill each ring again.
            m_canvas.Brush.Style = TBrushStyle::Clear;
        }
        size_t at = 0;
        for (const int32_t n : counts) {
            const auto ring = std::span<const TFloatPoint>(canvas).subspan(at, size_t(n));
            at += size_t(n);
            if (!DrawDashed(ring, closed)) DrawCanvasPoints(ring, closed);
        }
        return;
    }
    const std::vector<TPoint> pixels = ToPixels(canvas);
    if (closed) {
        ApplyBrush();
        m_canvas.PolyPolygon(pixels, counts,
                             m_state.FillMode == 2 ? TFillRule::Winding : TFillRule::OddEven);
        return;
    }
    size_t at = 0;
    for (const int32_t n : counts) {
        m_canvas.Polyline(std::span(pixels).subspan(at, size_t(n)));
        at += size_t(n);
    }
}

// Returns points along the ellipse in the box from the angle of start to the angle of end. Angles
// are measured with y up, so the y offset is negated. The direction flips when the mapping mirrors
// and when the clockwise flag is set. A box of zero width or height gives its two corners.
std::vector<TFloatPoint> TMetafileDevice::ArcPoints(double l, double t, double r, double b,
                                                    TFloatPoint start, TFloatPoint end,
                                                    bool full) const {
    const double a = (r - l) / 2, bb = (b - t) / 2, cx = (l + r) / 2, cy = (t + b) / 2;
    if (a == 0 || bb == 0) return {{l, t}, {r, b}};
    const auto angleOf = [&](TFloatPoint p) { return std::atan2(-(p.Y - cy) / bb, (p.X - cx) / a); };
    const bool ccw = (Determinant(m_state.Mapping) > 0) != m_state.Clockwise;
    const double from = full ? 0 : angleOf(start);
    double span = full ? 2 * std::numbers::pi : (ccw ? angleOf(end) - from : from - angleOf(end));
    while (span <= 0) span += 2 * std::numbers::pi;
    const double extent = span * std::max(std::abs(a), std::abs(bb)) * MappingScale();
    // Example: a circle 50 pixels in radius as mapped gives about 314 / 3, i.e. 104 pieces; the
    // range is 8 to 4096.
    const int steps = StepCount(extent / 3, 8, 4096);
    std::vector<TFloatPoint> points;
    points.reserve(size_t(steps) + 1);
    for (int k = 0; k <= steps; ++k) {
        const double angle = from + (ccw ? 1 : -1) * span * k / steps;
        points.push_back({cx + a * std::cos(angle), cy - bb * std::sin(angle)});
    }
    return points;
}

void TMetafileDevice::Box(TBoxKind kind, double l, double t, double r, double b, double cw,
                          double ch) {
    if (!UpdateMapping()) return;
    // Outlines are built from points only when they go into a path or have dashes; otherwise the
    // canvas primitives below draw the shape.
    if (m_state.InPath || (!m_state.Pen.Null && !m_state.Pen.Dashes.empty())) {
        std::vector<TFloatPoint> logical;
        if (kind == TBoxKind::Rectangle) {
            logical = {{l, t}, {r, t}, {r, b}, {l, b}};
        } else if (kind == TBoxKind::Ellipse) {
            logical = ArcPoints(l, t, r, b, {}, {}, true);
        } else {
            // Four quarter arcs of the corner ellipse.
            const double w = std::min(std::abs(cw), std::abs(r - l)) / 2 * (r < l ? -1 : 1);
            const double h = std::min(std::abs(ch), std::abs(b - t)) / 2 * (b < t ? -1 : 1);
            const double corners[4][2] = {{r - w, t + h}, {l + w, t + h}, {l + w, b - h},
                                          {r - w, b - h}};
            // Quarter q runs from angle q * 90 to (q + 1) * 90 degrees round its corner centre,
            // nine points each, beginning top right.
            for (int q = 0; q < 4; ++q) {
                for (int k = 0; k <= 8; ++k) {
                    const double angle = (q + k / 8.0) * std::numbers::pi / 2;
                    logical.push_back({corners[q][0] + w * std::cos(angle),
                                       corners[q][1] - h * std::sin(angle)});
                }
            }
        }
        std::vector<TFloatPoint> canvas;
        for (const TFloatPoint& p : logical) canvas.push_back(ToCanvasF(p));
        if (m_state.InPath) {
            AddToPath(std::move(canvas), true, false);
            return;
        }
        ApplyPen();
        ApplyBrush();
        // Dashes too fine or too many fall through to the solid shape below.
        if (DrawDashed(canvas, true)) return;
    }
    ApplyPen();
    ApplyBrush();
    TRect rect;
    int32_t cornerW, cornerH;
    const bool aligned = AxisAligned();
    // Without rotation or shear, the rectangle is drawn in canvas pixels; otherwise it is drawn in
    // logical units under the canvas transform.
    if (aligned) {
        const TPoint p = ToCanvas({l, t}), q = ToCanvas({r, b});
        rect = {std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y)};
        // Corner sizes scale with each axis on its own, as the rectangle's sides do.
        cornerW = ToPixel(cw * std::abs(m_state.Mapping.M11));
        cornerH = ToPixel(ch * std::abs(m_state.Mapping.M22));
    } else {
        UseLogicalTransform();
        rect = {ToPixel(l), ToPixel(t), ToPixel(r), ToPixel(b)};
        cornerW = ToPixel(cw);
        cornerH = ToPixel(ch);
    }
    switch (kind) {
        case TBoxKind::Rectangle: m_canvas.Rectangle(rect); break;
        case TBoxKind::RoundRect: m_canvas.RoundRect(rect, cornerW, cornerH); break;
        case TBoxKind::Ellipse: m_canvas.Ellipse(rect); break;
    }
    if (!aligned) UseCanvasTransform();
}

void TMetafileDevice::ArcShape(TArcKind kind, double l, double t, double r, double b,
                               TFloatPoint start, TFloatPoint end) {
    if (!UpdateMapping()) return;
    std::vector<TFloatPoint> logical = ArcPoints(l, t, r, b, start, end, false);
    // ArcTo draws a line from the current position to the arc's start and moves the current
    // position to the arc's end.
    if (kind == TArcKind::ArcTo) logical.insert(logical.begin(), m_state.Current);
    // A pie closes through the centre; a chord closes straight from end to start.
    if (kind == TArcKind::Pie) logical.push_back({(l + r) / 2, (t + b) / 2});
    if (kind == TArcKind::ArcTo) m_state.Current = logical.back();
    std::vector<TFloatPoint> canvas;
    canvas.reserve(logical.size());
    for (const TFloatPoint& p : logical) canvas.push_back(ToCanvasF(p));
    const bool closed = kind == TArcKind::Chord || kind == TArcKind::Pie;
    if (m_state.InPath) {
        AddToPath(std::move(canvas), closed, kind == TArcKind::ArcTo);
        return;
    }
    ApplyPen();
    if (closed) ApplyBrush();
    if (!DrawDashed(canvas, closed)) DrawCanvasPoints(canvas, closed);
}

void TMetafileDevice::SetPixel(double x, double y, TColor color) {
    if (m_state.InPath || !UpdateMapping()) return;
    const TPoint p = ToCanvas({x, y});
    // The top byte of the colour is dropped.
    m_canvas.SetPixel(p.X, p.Y, color & 0xFFFFFF);
}

void TMetafileDevice::Text(double x, double y, const std::string& text,
                           std::span<const double> dx, bool opaqueRect, double rl, double rt,
                           double rr, double rb) {
    if (m_state.InPath || !UpdateMapping()) return;
    // The opaque rectangle is filled in the background colour before the text, even when the text
    // is empty.
    if (opaqueRect) {
        const TFloatPoint corners[] = {ToCanvasF({rl, rt}), ToCanvasF({rr, rt}),
                                       ToCanvasF({rr, rb}), ToCanvasF({rl, rb})};
        m_canvas.Pen.Style = TPenStyle::Clear;
        m_canvas.Brush = {TBrushStyle::Solid, m_state.BkColor};
        m_canvas.Polygon(ToPixels(corners));
    }
    if (text.empty()) return;
    const TGdiFont& gf = m_state.Font;
    const double scale = MappingScale();
    // A font height of 0 gives 16 device pixels; the sign is kept for the font.
    double height = gf.Height != 0 ? gf.Height : -16 / scale;
    // Text above 20000 device pixels, below half a pixel, or beyond 1e8 logical units is not
    // drawn; NaN fails the first test.
    if (!(std::abs(height) * scale <= MaxTextPixels) || std::abs(height) * scale < 0.5 ||
        std::abs(height) > 1e8)
        return;
    // With bit 1 of the alignment set, text starts at the current position and moves it on by its
    // width.
    if (m_state.TextAlign & 1) {
        x = m_state.Current.X;
        y = m_state.Current.Y;
    }
    // Upright text under a plain scaling is drawn in device pixels, as text drawn
    // directly is; anything else under the mapping as a transform.
    const TTransform& m = m_state.Mapping;
    // Upright also asks that the frame and world add no flip beyond the page's, and that the two
    // scales agree within 1%.
    const bool upright = AxisAligned() && gf.Escapement == 0 && m.M11 * m_state.PageSignX > 0 &&
                         m.M22 * m_state.PageSignY > 0 &&
                         std::abs(std::abs(m.M11) / std::abs(m.M22) - 1) < 0.01;
    // Fonts are made at their device size; the transform path scales them back.
    const double k = upright ? std::abs(m.M22) : scale;
    TFont font;
    font.Name = gf.Symbol && gf.Name.empty() ? "Symbol" : gf.Name;
    font.Height = ToPixel(height * k);
    // A font too small to round to a pixel keeps one pixel, with its sign.
    if (font.Height == 0) font.Height = height < 0 ? -1 : 1;
    font.Style = uint8_t((gf.Weight >= 600 ? fsBold : 0) | (gf.Italic ? fsItalic : 0) |
                         (gf.Underline ? fsUnderline : 0));
    font.Color = m_state.TextColor;
    m_canvas.Font = font;
    m_canvas.Brush = {m_state.BkMode == 2 ? TBrushStyle::Solid : TBrushStyle::Clear,
                      m_state.BkColor};
    TFloatPoint origin{0, 0};
    if (upright) {
        origin = ToCanvasF({x, y});
    } else {
        // Text stays upright when the map mode turns an axis; the escapement turns it.
        const double angle = gf.Escapement / 10.0 * std::numbers::pi / 180;
        // Placed at (x, y), scaled back from device size by 1 / k with the page's signs undone,
        // then turned by the escapement in tenths of a degree: 900 is 90 degrees.
        UseLogicalTransform(Compose(
            Translation(x, y), Compose(Scaling(m_state.PageSignX / k, m_state.PageSignY / k),
                                       TTransform::Rotation(-angle, 0, 0))));
    }
    double width = 0;
    if (dx.empty()) {
        width = m_canvas.TextWidth(text);
    } else {
        // Advances come in logical units and are scaled to device pixels.
        for (const double d : dx) width += d * k;
    }
    const uint32_t horizontal = m_state.TextAlign & 6;
    // Horizontal alignment 6 centres the text and 2 ends it at x; 0 starts it there.
    const double shift = horizontal == 6 ? -width / 2 : horizontal == 2 ? -width : 0;
    const uint32_t vertical = m_state.TextAlign & 24;
    m_canvas.TextAlign = vertical == 0 ? TTextAlign::Top : TTextAlign::Baseline;
    // Vertical alignment 8 puts the bottom at y by moving up by the descent; any other non-zero
    // value uses the baseline, and 0 the top.
    const int32_t top = ToPixel(origin.Y) +
                        (vertical == 8 ? -(m_canvas.TextHeight(text) - m_canvas.FontAscent()) : 0);
    // Advances that match the font's own (within a pixel) need no glyph-by-glyph drawing.
    const bool natural = dx.empty() || std::abs(m_canvas.TextWidth(text) - width) <= 1;
    if (natural) {
        m_canvas.TextOut(ToPixel(origin.X + shift), top, text);
    } else {
        double at = origin.X + shift;
        for (size_t i = 0; i < text.size(); ++i) {
            m_canvas.TextOut(ToPixel(at), top, std::string_view(text).substr(i, 1));
            if (i < dx.size()) at += dx[i] * k;
        }
    }
    if (!upright) UseCanvasTransform();
    if (m_state.TextAlign & 1) m_state.Current.X += width / k;
}

// Flips the pixels of dib in place when the destination runs backwards, so dib is changed by the
// call.
void TMetafileDevice::DrawImage(TDib& dib, double x, double y, double cx, double cy, bool blend,
                                uint8_t alpha, bool perPixel) {
    if (m_state.InPath || dib.Pixels.empty() || !UpdateMapping()) return;
    if (!std::isfinite(cx) || !std::isfinite(cy) || cx == 0 || cy == 0) return;
    TRect rect;
    bool flipX, flipY;
    const bool aligned = AxisAligned();
    // Aligned, the flip is read from the mapped corners; otherwise from the signs of cx and cy,
    // with the canvas in logical units.
    if (aligned) {
        const TPoint p = ToCanvas({x, y}), q = ToCanvas({x + cx, y + cy});
        flipX = q.X < p.X;
        flipY = q.Y < p.Y;
        rect = {std::min(p.X, q.X), std::min(p.Y, q.Y), std::max(p.X, q.X), std::max(p.Y, q.Y)};
    } else {
        flipX = cx < 0;
        flipY = cy < 0;
        rect = {ToPixel(std::min(x, x + cx)), ToPixel(std::min(y, y + cy)),
                ToPixel(std::max(x, x + cx)), ToPixel(std::max(y, y + cy))};
        UseLogicalTransform();
    }
    if (flipX) FlipColumns(dib);
    if (flipY) FlipRows(dib);
    const TImageView view{dib.Width, dib.Height, 32, dib.Width * 4, dib.Pixels.data(), nullptr};
    if (blend)
        m_canvas.AlphaBlend(view, rect, alpha, perPixel);
    else
        m_canvas.StretchImage(view, rect, m_state.Halftone);
    if (!aligned) UseCanvasTransform();
}

void TMetafileDevice::Image(TDib& dib, double x, double y, double cx, double cy, uint32_t rop) {
    // Only plain source copies are drawn; other raster operations draw nothing.
    if (rop == RopSrcCopy) DrawImage(dib, x, y, cx, cy, false, 255, false);
}

void TMetafileDevice::AlphaImage(TDib& dib, double x, double y, double cx, double cy,
                                 uint8_t constantAlpha, bool perPixelAlpha) {
    DrawImage(dib, x, y, cx, cy, true, constantAlpha, perPixelAlpha);
}

// Fills with the current brush, or black or white for those raster operations; other operations
// draw nothing.
void TMetafileDevice::PatternFill(double x, double y, double cx, double cy, uint32_t rop) {
    if (m_state.InPath || !UpdateMapping()) return;
    if (rop == RopPatCopy) {
        ApplyBrush();
    } else if (rop == RopBlackness || rop == RopWhiteness) {
        m_canvas.Brush = {TBrushStyle::Solid, rop == RopBlackness ? clBlack : clWhite};
    } else {
        return;
    }
    m_canvas.Pen.Style = TPenStyle::Clear;
    const TFloatPoint corners[] = {ToCanvasF({x, y}), ToCanvasF({x + cx, y}),
                                   ToCanvasF({x + cx, y + cy}), ToCanvasF({x, y + cy})};
    m_canvas.Polygon(ToPixels(corners));
}

void TMetafileDevice::GradientRect(double l, double t, double r, double b, TColor from,
                                   TColor to, bool vertical) {
    if (m_state.InPath || !UpdateMapping()) return;
    // An upper bound on the mapped length along the gradient, in pixels.
    const double length =
        (vertical ? std::abs(b - t) * std::abs(m_state.Mapping.M22) + std::abs(b - t) * std::abs(m_state.Mapping.M21)
                  : std::abs(r - l) * std::abs(m_state.Mapping.M11) + std::abs(r - l) * std::abs(m_state.Mapping.M12));
    const int steps = StepCount(length, 1, 256);
    m_canvas.Pen.Style = TPenStyle::Clear;
    for (int i = 0; i < steps; ++i) {
        const double f0 = double(i) / steps, f1 = double(i + 1) / steps;
        // Band colours run from exactly from to exactly to. Example: three bands take 0, 0.5 and 1
        // of the way.
        const double mid = steps == 1 ? 0.5 : double(i) / (steps - 1);
        auto mix = [&](int shift) {
            const int a = (from >> shift) & 0xFF, c = (to >> shift) & 0xFF;
            return TColor(std::lround(a + (c - a) * mid)) << shift;
        };
        m_canvas.Brush = {TBrushStyle::Solid, mix(0) | mix(8) | mix(16)};
        const double x0 = vertical ? l : l + (r - l) * f0, x1 = vertical ? r : l + (r - l) * f1;
        const double y0 = vertical ? t + (b - t) * f0 : t, y1 = vertical ? t + (b - t) * f1 : b;
        const TFloatPoint corners[] = {ToCanvasF({x0, y0}), ToCanvasF({x1, y0}),
                                       ToCanvasF({x1, y1}), ToCanvasF({x0, y1})};
        m_canvas.Polygon(ToPixels(corners));
    }
}

void TMetafileDevice::FlatTriangle(std::span<const TFloatPoint, 3> points, TColor color) {
    if (m_state.InPath || !UpdateMapping()) return;
    m_canvas.Pen.Style = TPenStyle::Clear;
    m_canvas.Brush = {TBrushStyle::Solid, color};
    const TFloatPoint corners[] = {ToCanvasF(points[0]), ToCanvasF(points[1]),
                                   ToCanvasF(points[2])};
    m_canvas.Polygon(ToPixels(corners));
}

// Any earlier unfinished path is discarded.
void TMetafileDevice::BeginPath() {
    m_path.clear();
    m_state.InPath = true;
}

void TMetafileDevice::AbortPath() {
    m_path.clear();
    m_state.InPath = false;
}

void TMetafileDevice::CloseFigure() {
    if (!m_path.empty()) m_path.back().Closed = true;
}

// Figures with fewer than two points are skipped. The kept figures are filled in one polypolygon
// with no outline, then each is stroked, dashed when the pen has dashes.
void TMetafileDevice::FillPath(bool fill, bool stroke) {
    m_state.InPath = false;
    std::vector<TFloatPoint> points;
    std::vector<int32_t> counts;
    for (const TFigure& f : m_path) {
        if (f.Points.size() < 2) continue;
        points.insert(points.end(), f.Points.begin(), f.Points.end());
        counts.push_back(int32_t(f.Points.size()));
    }
    if (!counts.empty()) {
        const std::vector<TPoint> pixels = ToPixels(points);
        if (fill) {
            m_canvas.Pen.Style = TPenStyle::Clear;
            ApplyBrush();
            m_canvas.PolyPolygon(pixels, counts,
                                 m_state.FillMode == 2 ? TFillRule::Winding : TFillRule::OddEven);
        }
        if (stroke && !m_state.Pen.Null) {
            ApplyPen();
            m_canvas.Brush.Style = TBrushStyle::Clear;
            size_t at = 0;
            // i walks all figures and k only the kept ones, so counts and points stay aligned with
            // the figures they came from.
            for (size_t i = 0, k = 0; i < m_path.size(); ++i) {
                if (m_path[i].Points.size() < 2) continue;
                const auto ring = std::span(pixels).subspan(at, size_t(counts[k]));
                const auto figure = std::span<const TFloatPoint>(points).subspan(at, size_t(counts[k]));
                if (!DrawDashed(figure, m_path[i].Closed)) {
                    // A closed figure is stroked as a polygon with a clear brush so its closing
                    // edge is drawn.
                    if (m_path[i].Closed)
                        m_canvas.PolyPolygon(ring, std::span(&counts[k], 1), TFillRule::OddEven);
                    else
                        m_canvas.Polyline(ring);
                }
                at += size_t(counts[k++]);
            }
        }
    }
    m_path.clear();
}

// The clip becomes the bounding box of every point in the path; an empty path leaves the clip as
// it was.
void TMetafileDevice::SelectClipPath(uint32_t mode) {
    std::vector<TFloatPoint> points;
    for (const TFigure& f : m_path) points.insert(points.end(), f.Points.begin(), f.Points.end());
    m_path.clear();
    m_state.InPath = false;
    if (points.empty()) return;
    constexpr uint32_t RgnAnd = 1, RgnCopy = 5;
    if (mode == RgnCopy) m_canvas.SetClipRect(m_initialClip);
    if (mode == RgnCopy || mode == RgnAnd) m_canvas.IntersectClipRect(DeviceBox(points));
}

}  // namespace quillary::metafile
