/*
 * Records drawing calls as EMF or WMF records in a byte body that Finish wraps with the format's
 * header and end record. Each drawing call first brings the written state up to date: clip and,
 * for EMF, the world transform through SyncDevice, then pen, brush, fill rule or font. A state
 * record is written only when the cached copy of what was last written differs; the shape record
 * comes after. EMF keeps the world transform in the file, uses fixed object indices for its one
 * pen, brush and font, and tracks device-pixel bounds for the header. WMF has no world transform,
 * so points are mapped here and divided by m_divisor to fit 16-bit coordinates, objects go through
 * a slot table that mirrors the player's, and each clip lives in a SaveDC/RestoreDC pair. Begin
 * and End bracket every record and must be paired, because End patches the size that Begin leaves
 * as a placeholder.
 */
#include "render/MetafileRecorder.h"

#include "render/CurvePoints.h"
#include "render/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>

namespace quillary {

namespace {

// EMF record types this recorder writes; each value is the first 32-bit field that Begin puts in
// an EMF record.
enum : uint32_t {
    EmrHeader = 1, EmrPolyBezier = 2, EmrPolygon = 3, EmrPolyline = 4, EmrPolyPolygon = 8,
    EmrEof = 14, EmrSetPixelV = 15, EmrSetBkMode = 18, EmrSetPolyFillMode = 19,
    EmrSetStretchBltMode = 21, EmrSetTextAlign = 22, EmrSetTextColor = 24, EmrSetBkColor = 25,
    EmrIntersectClipRect = 30, EmrSetWorldTransform = 35, EmrModifyWorldTransform = 36,
    EmrSelectObject = 37, EmrCreatePen = 38, EmrCreateBrushIndirect = 39, EmrDeleteObject = 40,
    EmrEllipse = 42, EmrRectangle = 43, EmrRoundRect = 44, EmrArc = 45, EmrExtSelectClipRgn = 75,
    EmrStretchDIBits = 81, EmrExtCreateFontIndirectW = 82, EmrExtTextOutW = 84,
    EmrPolyBezier16 = 85, EmrPolygon16 = 86, EmrPolyline16 = 87, EmrPolyPolygon16 = 91,
    EmrAlphaBlend = 114,
};

// WMF record functions.
enum : uint16_t {
    WmfEof = 0x0000, WmfSaveDC = 0x001E, WmfSetBkColor = 0x0201, WmfSetBkMode = 0x0102,
    WmfSetPolyFillMode = 0x0106, WmfSetStretchBltMode = 0x0107, WmfSetTextColor = 0x0209,
    WmfSetWindowOrg = 0x020B, WmfSetWindowExt = 0x020C, WmfSetTextAlign = 0x012E,
    WmfRestoreDC = 0x0127, WmfSelectObject = 0x012D, WmfDeleteObject = 0x01F0,
    WmfIntersectClipRect = 0x0416, WmfEllipse = 0x0418, WmfRectangle = 0x041B,
    WmfSetPixel = 0x041F, WmfPolygon = 0x0324, WmfPolyline = 0x0325, WmfPolyPolygon = 0x0538,
    WmfRoundRect = 0x061C, WmfArc = 0x0817, WmfExtTextOut = 0x0A32, WmfStretchDib = 0x0F43,
    WmfCreatePenIndirect = 0x02FA, WmfCreateFontIndirect = 0x02FB,
    WmfCreateBrushIndirect = 0x02FC,
};
// PlaceableKey opens the placeable header that FinishWmf writes ahead of the WMF header; SrcCopy
// is the raster operation every WMF image record carries.
constexpr uint32_t PlaceableKey = 0x9AC6CDD7, SrcCopy = 0x00CC0020;
// The largest 16-bit coordinate; the constructor uses it to pick the WMF divisor, and WmfImage
// refuses bitmaps wider or taller than this.
constexpr int32_t MaxCoord = 0x7FFF;

// A 16-bit coordinate, saturated.
int32_t Coord(double v) {
    // NaN is the only value not equal to itself, and it becomes 0 before clamp and lround see it.
    // Other values saturate and then round half away from zero: Coord(40000.4) is 32767 and
    // Coord(-1.5) is -2.
    if (!(v == v)) return 0;
    return int32_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// Object slots: one pen, one brush and one font are selected at a time.
constexpr uint32_t PenSlot = 1, BrushSlot = 2, FontSlot = 3, HandleCount = 4;
// The EMF path selects these before deleting its own pen, brush or font, so an object is never
// deleted while it is selected.
constexpr uint32_t StockBlackPen = 0x80000007, StockWhiteBrush = 0x80000000,
                   StockSystemFont = 0x8000000D;

// Picks the 16-bit form of an EMF poly record when every point fits a signed 16-bit pair; an empty
// span counts as fitting.
bool Fits16(std::span<const TPoint> points) {
    return std::all_of(points.begin(), points.end(), [](const TPoint& p) {
        return p.X >= INT16_MIN && p.X <= INT16_MAX && p.Y >= INT16_MIN && p.Y <= INT16_MAX;
    });
}

// EMF stores transforms and scales as 32-bit floats. The double is narrowed, with precision lost,
// and its bits are copied out through memcpy rather than a pointer cast.
uint32_t FloatBits(double v) {
    const float f = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

// A size below 1 becomes 1, and a dpi that is not positive falls back to 96.
TMetafileRecorder::TMetafileRecorder(int32_t width, int32_t height, double dpi, TCanvas* measure,
                                     TMetafileFormat format)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)), m_dpi(dpi > 0 ? dpi : 96),
      m_measure(measure), m_format(format) {
    // The divisor is ceil(max(width, height) / 32767), so the larger side fits a 16-bit
    // coordinate. For example, 70000 pixels gives (70000 + 32766) / 32767 = 3, and 1000 pixels
    // gives 1.
    if (Wmf()) m_divisor = (std::max(m_width, m_height) + MaxCoord - 1) / MaxCoord;
}

// m_records counts only body records, since End increments it; the constant part counts the
// records that Finish and FinishWmf add around the body.
uint32_t TMetafileRecorder::RecordCount() const {
    // WMF: the header, the window's origin and extent, a pending restore and the end.
    return m_records + (Wmf() ? 4 + (m_dcSaved ? 1 : 0) : 2);
}

// Remembers where the record starts so End can pad it and patch its size. EMF writes the type and
// then a 32-bit size placeholder; WMF writes a 32-bit size placeholder and then the 16-bit
// function.
void TMetafileRecorder::Begin(uint32_t type) {
    m_recordStart = m_body.size();
    Put32(Wmf() ? 0 : type);
    if (Wmf())
        Put16(uint16_t(type));
    else
        Put32(0);
}

// EMF records are padded to 4 bytes and sized in bytes; WMF records are padded to 2 bytes and
// sized in 16-bit words. A WMF record with a function and three parameters takes 4 + 2 + 6 = 12
// bytes, which is 6 words. The size goes at offset 0 for WMF and offset 4 for EMF, matching the
// placeholders Begin wrote.
void TMetafileRecorder::End() {
    const size_t align = Wmf() ? 2 : 4;
    while ((m_body.size() - m_recordStart) % align) m_body.push_back(0);
    uint32_t size = static_cast<uint32_t>(m_body.size() - m_recordStart);
    if (Wmf()) {
        size /= 2;
        // FinishWmf writes the largest record's size in words into the WMF header.
        m_largestRecord = std::max(m_largestRecord, size);
    }
    std::memcpy(&m_body[m_recordStart + (Wmf() ? 0 : 4)], &size, 4);
    ++m_records;
}

// Each parameter is cut to its low 16 bits, so -1 is written as 0xFFFF.
void TMetafileRecorder::Write16(uint16_t function, std::initializer_list<int32_t> words) {
    Begin(function);
    for (const int32_t w : words) Put16(uint16_t(w));
    End();
}

// EMF takes the value as one 32-bit field. WMF takes a colour as two words, low word first, and
// any other value as a single word cut to 16 bits.
void TMetafileRecorder::WriteState(uint32_t emfType, uint16_t wmfFunction, uint32_t value,
                                   bool colour) {
    if (!Wmf())
        Write(emfType, {value});
    else if (colour)
        Write16(wmfFunction, {int32_t(value & 0xFFFF), int32_t(value >> 16)});
    else
        Write16(wmfFunction, {int32_t(value)});
}

// The world transform uses the row-vector form x' = M11·x + M21·y + Dx, and the result is divided
// by the WMF divisor. With the identity and a divisor of 3, (300, 90) becomes (100, 30).
TFloatPoint TMetafileRecorder::Map(double x, double y) const {
    const TTransform& t = WorldTransform();
    return {(t.M11 * x + t.M21 * y + t.Dx) / m_divisor, (t.M12 * x + t.M22 * y + t.Dy) / m_divisor};
}

// The square root of the absolute determinant, an average scale for lengths, divided by the
// divisor. With M11 = 2, M22 = 8 and no shear it is 4 (divisor 1).
double TMetafileRecorder::LengthScale() const {
    const TTransform& t = WorldTransform();
    return std::sqrt(std::abs(t.M11 * t.M22 - t.M12 * t.M21)) / m_divisor;
}

// True when there is no rotation or shear; mirroring and scaling still count as aligned.
bool TMetafileRecorder::AxisAligned() const {
    return WorldTransform().M12 == 0 && WorldTransform().M21 == 0;
}

// Min and max reorder the mapped corners, so a mirroring transform still gives left ≤ right and
// top ≤ bottom; Coord saturates each edge.
TRect TMetafileRecorder::MapBox(const TRect& r) const {
    const TFloatPoint a = Map(r.Left, r.Top), b = Map(r.Right, r.Bottom);
    // Under a transform the right and bottom edges belong to the figure.
    const double edge = WorldTransform().IsIdentity() ? 0 : 1.0 / m_divisor;
    return {Coord(std::min(a.X, b.X)), Coord(std::min(a.Y, b.Y)), Coord(std::max(a.X, b.X) + edge),
            Coord(std::max(a.Y, b.Y) + edge)};
}

// WMF create records carry no index, so the player's lowest-free-slot rule is repeated here to
// learn which slot the object will get. m_slots only grows, and its size becomes the object count
// in the WMF header.
uint16_t TMetafileRecorder::WmfCreate(uint16_t function, const std::vector<int32_t>& words) {
    // A new object takes the lowest free slot of the player's table.
    const auto free = std::find(m_slots.begin(), m_slots.end(), false);
    const auto slot = uint16_t(free - m_slots.begin());
    if (free == m_slots.end())
        m_slots.push_back(true);
    else
        *free = true;
    Begin(function);
    for (const int32_t w : words) Put16(uint16_t(w));
    End();
    return slot;
}

// The new object is selected before the old one is deleted, so nothing selected is ever deleted.
// The old slot is freed for the next create. A slot below 0 means nothing of that kind has been
// created yet.
void TMetafileRecorder::WmfReplace(int32_t& slot, uint16_t created) {
    Write16(WmfSelectObject, {created});
    if (slot >= 0) {
        Write16(WmfDeleteObject, {slot});
        m_slots[size_t(slot)] = false;
    }
    slot = created;
}

// Runs after each filled WMF shape. It acts only when both a pen and a brush exist, neither is
// clear, and their colours are equal after ColorRef.
void TMetafileRecorder::WmfKeepPen() {
    // Some readers (Inkscape) drop the outline of a figure filled in the pen's colour and
    // then stroke nothing until a pen is selected again; reselecting it changes nothing else.
    if (m_penSlot >= 0 && m_brushSlot >= 0 && m_pen.Style != TPenStyle::Clear &&
        m_brush.Style != TBrushStyle::Clear && ColorRef(m_pen.Color) == ColorRef(m_brush.Color))
        Write16(WmfSelectObject, {m_penSlot});
}

// Compares the current clip with the last one written and returns if nothing changed. An unclipped
// state counts as one value whatever the stored rectangle is.
void TMetafileRecorder::WmfClip() {
    const TRect clip = ClipRect();
    const bool clipped = !(clip == Bounds());
    if (clipped == m_clipped && (!clipped || clip == m_clip)) return;
    // Without a way to drop a clip, each one lives in a saved state of its own.
    if (m_dcSaved) {
        // Restoring drops the previous clip, but it also returns the selections and state to how
        // they were at SaveDC. So the current pen, brush and font are reselected, the fill mode is
        // rewritten, and the cached text and stretch values are set to -1 so their next use writes
        // them again.
        Write16(WmfRestoreDC, {-1});
        m_dcSaved = false;
        for (const int32_t slot : {m_penSlot, m_brushSlot, m_fontSlot})
            if (slot >= 0) Write16(WmfSelectObject, {slot});
        Write16(WmfSetPolyFillMode, {m_fillRule == TFillRule::Winding ? 2 : 1});
        m_textAlign = m_textColor = m_bkMode = m_bkColor = m_stretchMode = -1;
    }
    if (clipped) {
        Write16(WmfSaveDC, {});
        m_dcSaved = true;
        const int32_t k = m_divisor;
        // The parameters go bottom, right, top, left, divided by the divisor and rounded outward.
        // With clip {10, 10, 101, 50} and divisor 2, that is bottom 25, right 51, top 5, left 5.
        Write16(WmfIntersectClipRect, {Coord(std::ceil(double(clip.Bottom) / k)),
                                       Coord(std::ceil(double(clip.Right) / k)),
                                       Coord(std::floor(double(clip.Top) / k)),
                                       Coord(std::floor(double(clip.Left) / k))});
    }
    m_clipped = clipped;
    m_clip = clip;
}

// Little-endian, as both formats store their fields.
void TMetafileRecorder::Put32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    m_body.insert(m_body.end(), b, b + 4);
}

void TMetafileRecorder::Put16(uint16_t v) {
    m_body.push_back(uint8_t(v));
    m_body.push_back(uint8_t(v >> 8));
}

// Left, top, right, bottom, as EMF stores a rectangle.
void TMetafileRecorder::PutRect(const TRect& r) {
    PutI32(r.Left);
    PutI32(r.Top);
    PutI32(r.Right);
    PutI32(r.Bottom);
}

// Only the EMF paths call this; each field becomes one 32-bit value.
void TMetafileRecorder::Write(uint32_t type, std::initializer_list<uint32_t> fields) {
    Begin(type);
    for (const uint32_t f : fields) Put32(f);
    End();
}

// A non-negative colour keeps its low 24 bits. A negative one is a system colour picked by its low
// byte and mapped to a fixed value, with grey for any index not listed.
uint32_t TMetafileRecorder::ColorRef(TColor c) const {
    if (c >= 0) return uint32_t(c) & 0xFFFFFF;
    // System colours as a default desktop shows them.
    switch (c & 0xFF) {
        case 5: case 14: case 24: return 0xFFFFFF;
        case 7: case 8: case 9: case 18: case 23: return 0x000000;
        case 13: return 0xD77800;
        case 15: case 22: return 0xF0F0F0;
        default: return 0x808080;
    }
}

// Grows the EMF header bounds in device pixels: the world transform is applied, but the divisor is
// not. Non-finite points are skipped. Values are floored and clamped to ±1e9, so the integer
// conversion and the margin stay in range. For example, point (10, 20) with margin 3 adds {7, 17,
// 13, 23}.
void TMetafileRecorder::Track(std::span<const TPoint> points, int32_t margin) {
    const TTransform& t = WorldTransform();
    for (const TPoint& p : points) {
        const double x = t.M11 * p.X + t.M21 * p.Y + t.Dx, y = t.M12 * p.X + t.M22 * p.Y + t.Dy;
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const auto clampInt = [](double v) {
            return int32_t(std::clamp(std::floor(v), -1.0e9, 1.0e9));
        };
        const TRect r{clampInt(x) - margin, clampInt(y) - margin, clampInt(x) + margin,
                      clampInt(y) + margin};
        if (!m_hasBounds) {
            m_bounds = r;
            m_hasBounds = true;
        } else {
            m_bounds = {std::min(m_bounds.Left, r.Left), std::min(m_bounds.Top, r.Top),
                        std::max(m_bounds.Right, r.Right), std::max(m_bounds.Bottom, r.Bottom)};
        }
    }
}

void TMetafileRecorder::TrackRect(const TRect& r, int32_t margin) {
    // All four corners go through the transform, so the bounds cover a rotated rectangle too.
    const TPoint corners[] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
    Track(corners, margin);
}

void TMetafileRecorder::SyncDevice() {
    // WMF carries no transform record; Map applies the transform point by point, so only the clip
    // needs syncing.
    if (Wmf()) {
        WmfClip();
        return;
    }
    const TRect clip = ClipRect();
    const bool clipped = !(clip == Bounds());
    const bool clipChanged = clipped != m_clipped || (clipped && !(clip == m_clip));
    if (clipChanged) {
        // The clip is in device pixels: written while the transform is the identity.
        if (!m_transform.IsIdentity()) {
            Write(EmrModifyWorldTransform, {FloatBits(1), 0, 0, FloatBits(1), 0, 0, 1});
            m_transform = TTransform{};
        }
        // The clip is reset first, so the intersect that follows starts from the whole surface
        // instead of narrowing the previous clip.
        Write(EmrExtSelectClipRgn, {0, 5});
        if (clipped)
            Write(EmrIntersectClipRect, {uint32_t(clip.Left), uint32_t(clip.Top),
                                         uint32_t(clip.Right), uint32_t(clip.Bottom)});
        m_clipped = clipped;
        m_clip = clip;
    }
    const TTransform& t = WorldTransform();
    if (!(t == m_transform)) {
        Write(EmrSetWorldTransform, {FloatBits(t.M11), FloatBits(t.M12), FloatBits(t.M21),
                                     FloatBits(t.M22), FloatBits(t.Dx), FloatBits(t.Dy)});
        m_transform = t;
    }
}

// The cached pen is compared on style, width, colour and, for WMF, the length scale, because WMF
// widths are baked in after scaling. A pen under a new transform is therefore written again.
void TMetafileRecorder::SyncPen() {
    const double scale = Wmf() ? LengthScale() : 1;
    if (m_penWritten && Pen.Style == m_pen.Style && Pen.Width == m_pen.Width &&
        Pen.Color == m_pen.Color && scale == m_penScale)
        return;
    m_pen = Pen;
    m_penScale = scale;
    m_penWritten = true;
    if (Wmf()) {
        const bool clear = Pen.Style == TPenStyle::Clear;
        // A width of 1 or less, or a clear pen, gives width 0; any wider pen scales to at least 1.
        // For example, width 6 with length scale 0.5 gives 3.
        const int32_t width = clear || Pen.Width <= 1 ? 0 : std::max(1, Coord(Pen.Width * scale));
        const uint32_t color = ColorRef(Pen.Color);
        WmfReplace(m_penSlot, WmfCreate(WmfCreatePenIndirect, {clear ? 5 : 0, width, 0,
                                                               int32_t(color & 0xFFFF),
                                                               int32_t(color >> 16)}));
        return;
    }
    // EMF reuses the fixed index PenSlot: the stock pen is selected first so the old pen can be
    // deleted before the new one takes the index.
    Write(EmrSelectObject, {StockBlackPen});
    if (m_penWritten) Write(EmrDeleteObject, {PenSlot});
    const bool clear = Pen.Style == TPenStyle::Clear;
    Write(EmrCreatePen, {PenSlot, clear ? 5u : 0u, uint32_t(clear || Pen.Width <= 1 ? 0 : Pen.Width),
                         0, ColorRef(Pen.Color)});
    Write(EmrSelectObject, {PenSlot});
}

void TMetafileRecorder::SyncBrush(const TBrush& brush) {
    // A pattern brush is written as a solid brush in its first pattern colour; the cache then
    // holds Solid with that colour.
    const TColor color = brush.Style == TBrushStyle::Pattern ? brush.Pattern[0] : brush.Color;
    const bool clear = brush.Style == TBrushStyle::Clear;
    // A clear brush matches any earlier clear brush whatever its colour; other brushes match only
    // on colour after ColorRef.
    if (m_brushWritten && (m_brush.Style == TBrushStyle::Clear) == clear &&
        (clear || ColorRef(m_brush.Color) == ColorRef(color)))
        return;
    if (Wmf()) {
        const uint32_t ref = ColorRef(color);
        WmfReplace(m_brushSlot, WmfCreate(WmfCreateBrushIndirect, {clear ? 1 : 0, int32_t(ref & 0xFFFF),
                                                                   int32_t(ref >> 16), 0}));
    } else {
        Write(EmrSelectObject, {StockWhiteBrush});
        if (m_brushWritten) Write(EmrDeleteObject, {BrushSlot});
        Write(EmrCreateBrushIndirect, {BrushSlot, clear ? 1u : 0u, ColorRef(color), 0});
        Write(EmrSelectObject, {BrushSlot});
    }
    m_brush = {clear ? TBrushStyle::Clear : TBrushStyle::Solid, color};
    m_brushWritten = true;
}

// Winding is written as 2 and odd-even as 1. Polygon always asks for odd-even, while PolyPolygon
// passes its own rule.
void TMetafileRecorder::SyncFillRule(TFillRule rule) {
    if (rule == m_fillRule) return;
    WriteState(EmrSetPolyFillMode, WmfSetPolyFillMode, rule == TFillRule::Winding ? 2u : 1u, false);
    m_fillRule = rule;
}

void TMetafileRecorder::SyncFont() {
    if (Wmf()) {
        // Height and slant follow the transform, which WMF text cannot.
        const TTransform& t = WorldTransform();
        // The escapement in tenths of a degree comes from the rotation; M12 is negated because y
        // grows downward. For example, M11 = 0 and M12 = -1 give atan2(1, 0), which is 900. The
        // (angle + 3600) % 3600 step turns -900 into 2700.
        const int32_t angle = int32_t(std::lround(std::atan2(-t.M12, t.M11) * 1800 / std::numbers::pi));
        const bool symbol = IsSymbolFontName(Font.Name);
        std::vector<int32_t> words = {Coord(Font.Height * LengthScale()), 0, (angle + 3600) % 3600,
                                      (angle + 3600) % 3600, Font.Style & fsBold ? 700 : 400,
                                      (Font.Style & fsItalic ? 1 : 0) | (Font.Style & fsUnderline ? 0x100 : 0),
                                      symbol ? 0x200 : 0,  // character set
                                      0,                   // precisions
                                      Font.Quality == TFontQuality::NonAntialiased ? 3 : 0};
        // The face name fills 16 words, two bytes each with the low byte first. At most 31
        // characters are kept, so a terminating zero always remains.
        for (size_t i = 0; i < 32; i += 2) {
            const auto at = [&](size_t k) { return k < Font.Name.size() && k < 31 ? uint8_t(Font.Name[k]) : 0; };
            words.push_back(at(i) | at(i + 1) << 8);
        }
        // The full parameter list is compared with the last one written, so a font is recreated
        // only when its height, angle, style or name changes.
        if (words != m_fontWords) {
            WmfReplace(m_fontSlot, WmfCreate(WmfCreateFontIndirect, words));
            m_fontWords = std::move(words);
        }
    } else if (!m_fontWritten || !(Font == m_font)) {
        Write(EmrSelectObject, {StockSystemFont});
        if (m_fontWritten) Write(EmrDeleteObject, {FontSlot});
        Begin(EmrExtCreateFontIndirectW);
        Put32(FontSlot);
        PutI32(Font.Height);
        PutI32(0);  // width
        PutI32(0);  // escapement
        PutI32(0);  // orientation
        PutI32(Font.Style & fsBold ? 700 : 400);
        const bool symbol = IsSymbolFontName(Font.Name);
        const uint8_t flags[8] = {uint8_t(Font.Style & fsItalic ? 1 : 0),
                                  uint8_t(Font.Style & fsUnderline ? 1 : 0), 0,
                                  uint8_t(symbol ? 2 : 0), 0, 0,
                                  uint8_t(Font.Quality == TFontQuality::NonAntialiased ? 3 : 0), 0};
        m_body.insert(m_body.end(), flags, flags + 8);
        // The name becomes 32 UTF-16 units converted from Windows-1252, with at most 31 characters
        // so it stays terminated.
        for (size_t i = 0; i < 32; ++i)
            Put16(i < Font.Name.size() && i < 31 ? uint16_t(Cp1252ToUnicode(uint8_t(Font.Name[i])))
                                                 : 0);
        End();
        Write(EmrSelectObject, {FontSlot});
        m_font = Font;
        m_fontWritten = true;
    }
    // Text alignment, text colour and background are kept for both formats in caches that WmfClip
    // resets to -1 after a restore.
    const uint32_t align = TextAlign == TTextAlign::Baseline ? 24 : 0;
    if (int32_t(align) != m_textAlign) {
        WriteState(EmrSetTextAlign, WmfSetTextAlign, align, false);
        m_textAlign = int32_t(align);
    }
    const TColor text = TColor(ColorRef(Font.Color));
    if (text != m_textColor) {
        WriteState(EmrSetTextColor, WmfSetTextColor, uint32_t(text), true);
        m_textColor = text;
    }
    // A clear brush makes text background mode 1; anything else gives mode 2, and only then is the
    // background colour, taken from the brush, written.
    const int32_t bkMode = Brush.Style == TBrushStyle::Clear ? 1 : 2;
    if (bkMode != m_bkMode) {
        WriteState(EmrSetBkMode, WmfSetBkMode, uint32_t(bkMode), false);
        m_bkMode = bkMode;
    }
    if (bkMode == 2 && TColor(ColorRef(Brush.Color)) != m_bkColor) {
        m_bkColor = TColor(ColorRef(Brush.Color));
        WriteState(EmrSetBkColor, WmfSetBkColor, uint32_t(m_bkColor), true);
    }
}

// Inclusive bounds of the points as they are stored in the record; an empty span gives {0, 0, -1,
// -1}.
void TMetafileRecorder::PutBoundsOf(std::span<const TPoint> points) {
    TRect r{0, 0, -1, -1};
    if (!points.empty()) {
        r = {points[0].X, points[0].Y, points[0].X, points[0].Y};
        for (const TPoint& p : points)
            r = {std::min(r.Left, p.X), std::min(r.Top, p.Y), std::max(r.Right, p.X),
                 std::max(r.Bottom, p.Y)};
    }
    PutRect(r);
}

// The 16-bit form keeps only the low bits of each coordinate, so it is used only after Fits16 has
// accepted every point.
void TMetafileRecorder::PutPoints(std::span<const TPoint> points, bool small) {
    for (const TPoint& p : points) {
        if (small) {
            Put16(uint16_t(p.X));
            Put16(uint16_t(p.Y));
        } else {
            PutI32(p.X);
            PutI32(p.Y);
        }
    }
}

// An EMF poly record holds bounds, a point count and the points. Tracking grows the bounds by half
// the pen width plus one.
void TMetafileRecorder::Poly(uint32_t type32, uint32_t type16, std::span<const TPoint> points) {
    const bool small = Fits16(points);
    Begin(small ? type16 : type32);
    PutBoundsOf(points);
    Put32(uint32_t(points.size()));
    PutPoints(points, small);
    End();
    Track(points, Pen.Width / 2 + 1);
}

// The WMF point count is 16 bits, so at most 65535 points are written and any more are dropped.
// Each point is mapped and saturated.
void TMetafileRecorder::WmfPoints(uint16_t function, std::span<const TFloatPoint> logical) {
    const size_t n = std::min<size_t>(logical.size(), 0xFFFF);
    Begin(function);
    Put16(uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint p = Map(logical[i].X, logical[i].Y);
        Put16(uint16_t(Coord(p.X)));
        Put16(uint16_t(Coord(p.Y)));
    }
    End();
}

namespace {

std::vector<TFloatPoint> Floats(std::span<const TPoint> points) {
    std::vector<TFloatPoint> out;
    out.reserve(points.size());
    for (const TPoint& p : points) out.push_back({double(p.X), double(p.Y)});
    return out;
}

}  // namespace

void TMetafileRecorder::Polyline(std::span<const TPoint> points) {
    // Fewer than two points, or a clear pen, draws nothing, and no state is written.
    if (points.size() < 2 || Pen.Style == TPenStyle::Clear) return;
    SyncDevice();
    SyncPen();
    if (Wmf()) {
        // Long chains go in pieces that share their ends.
        for (size_t first = 0; first + 1 < points.size(); first += 0xFFFE)
            WmfPoints(WmfPolyline, Floats(points.subspan(first, std::min<size_t>(0xFFFF, points.size() - first))));
        return;
    }
    Poly(EmrPolyline, EmrPolyline16, points);
}

void TMetafileRecorder::PolyBezier(std::span<const TPoint> points) {
    if (points.size() < 4 || Pen.Style == TPenStyle::Clear) return;
    SyncDevice();
    SyncPen();
    if (Wmf()) {
        // WMF gets the curve flattened into a polyline. The scale passed is the length scale
        // before the divisor.
        WmfPoints(WmfPolyline, BezierPoints(points, LengthScale() * m_divisor));
        return;
    }
    // A Bézier chain needs 3k + 1 points, so any extra points are cut. For example, 9 points
    // become (9 − 1) / 3 · 3 + 1 = 7.
    Poly(EmrPolyBezier, EmrPolyBezier16, points.first((points.size() - 1) / 3 * 3 + 1));
}

void TMetafileRecorder::Polygon(std::span<const TPoint> points) {
    if (points.size() < 2) return;
    SyncDevice();
    SyncPen();
    SyncBrush(Brush);
    SyncFillRule(TFillRule::OddEven);
    if (Wmf()) {
        WmfPoints(WmfPolygon, Floats(points));
        WmfKeepPen();
        return;
    }
    Poly(EmrPolygon, EmrPolygon16, points);
}

void TMetafileRecorder::PolyPolygon(std::span<const TPoint> points,
                                    std::span<const int32_t> counts, TFillRule rule) {
    // Counts are kept up to the first negative count or the first one needing more points than
    // remain. For example, 10 points with counts {4, 4, 5} keep {4, 4} and use 8 points.
    std::vector<uint32_t> kept;
    size_t total = 0;
    for (const int32_t n : counts) {
        if (n < 0 || size_t(n) > points.size() - total) break;
        kept.push_back(uint32_t(n));
        total += size_t(n);
    }
    if (kept.empty()) return;
    const auto used = points.first(total);
    SyncDevice();
    SyncPen();
    SyncBrush(Brush);
    SyncFillRule(rule);
    if (Wmf()) {
        // The WMF counts and points are 16-bit, so a larger figure is skipped after its state has
        // been written.
        if (kept.size() > 0xFFFF || total > 0xFFFF) return;
        // The WMF record holds the polygon count, each polygon's count, and then all mapped
        // points.
        Begin(WmfPolyPolygon);
        Put16(uint16_t(kept.size()));
        for (const uint32_t n : kept) Put16(uint16_t(n));
        for (const TPoint& q : used) {
            const TFloatPoint p = Map(q.X, q.Y);
            Put16(uint16_t(Coord(p.X)));
            Put16(uint16_t(Coord(p.Y)));
        }
        End();
        WmfKeepPen();
        return;
    }
    const bool small = Fits16(used);
    // The EMF record holds bounds, the polygon count, the total point count, each count, and then
    // the points.
    Begin(small ? EmrPolyPolygon16 : EmrPolyPolygon);
    PutBoundsOf(used);
    Put32(uint32_t(kept.size()));
    Put32(uint32_t(total));
    for (const uint32_t n : kept) Put32(n);
    PutPoints(used, small);
    End();
    Track(used, Pen.Width / 2 + 1);
}

// Shared by EMF rectangle, round rectangle, ellipse and arc: the rectangle in logical units
// followed by any extra 32-bit fields.
void TMetafileRecorder::Box(uint32_t type, const TRect& r, std::initializer_list<uint32_t> extra) {
    SyncDevice();
    SyncPen();
    SyncBrush(Brush);
    Begin(type);
    PutRect(r);
    for (const uint32_t f : extra) Put32(f);
    End();
    TrackRect(r, Pen.Width / 2 + 1);
}

void TMetafileRecorder::WmfBox(uint16_t function, const TRect& r, int32_t cornerWidth,
                               int32_t cornerHeight) {
    SyncDevice();
    SyncPen();
    SyncBrush(Brush);
    // Without rotation or shear the native record is used. The corner size is scaled per axis by
    // |M22| and |M11| and the divisor, and the parameters go in reverse order ending with left.
    if (AxisAligned()) {
        const TRect d = MapBox(r);
        const TTransform& t = WorldTransform();
        if (function == WmfRoundRect)
            Write16(function, {Coord(cornerHeight * std::abs(t.M22) / m_divisor),
                               Coord(cornerWidth * std::abs(t.M11) / m_divisor), d.Bottom, d.Right,
                               d.Top, d.Left});
        else
            Write16(function, {d.Bottom, d.Right, d.Top, d.Left});
        WmfKeepPen();
        return;
    }
    // Turned: the outline as a polygon.
    constexpr double pi = std::numbers::pi;
    const double l = r.Left, t = r.Top, rt = r.Right, b = r.Bottom;
    const double scale = LengthScale() * m_divisor;
    std::vector<TFloatPoint> outline;
    if (function == WmfRectangle) {
        outline = {{l, t}, {rt, t}, {rt, b}, {l, b}};
    } else if (function == WmfEllipse) {
        outline = EllipseArcPoints((l + rt) / 2, (t + b) / 2, (rt - l) / 2, (b - t) / 2, 0, 2 * pi, scale);
    } else {
        // Each corner radius is half the corner size, capped at half the box. Quarter arc q starts
        // at q·90° around the corner centre listed at index q.
        const double a = std::min(std::abs(double(cornerWidth)), std::abs(rt - l)) / 2;
        const double c = std::min(std::abs(double(cornerHeight)), std::abs(b - t)) / 2;
        const TFloatPoint centres[] = {{rt - a, t + c}, {l + a, t + c}, {l + a, b - c}, {rt - a, b - c}};
        for (int q = 0; q < 4; ++q) {
            const auto arc = EllipseArcPoints(centres[q].X, centres[q].Y, a, c, q * pi / 2, pi / 2, scale);
            outline.insert(outline.end(), arc.begin(), arc.end());
        }
    }
    WmfPoints(WmfPolygon, outline);
    WmfKeepPen();
}

void TMetafileRecorder::WmfArcShape(const TRect& r, TPoint start, TPoint end) {
    SyncDevice();
    SyncPen();
    const TTransform& t = WorldTransform();
    // An unrotated arc uses the native record, with the end point and start point before the box,
    // in WMF's reversed order.
    if (AxisAligned()) {
        const TRect d = MapBox(r);
        TFloatPoint s = Map(start.X, start.Y), e = Map(end.X, end.Y);
        // A mirroring transform turns the direction.
        if ((t.M11 < 0) != (t.M22 < 0)) std::swap(s, e);
        Write16(WmfArc, {Coord(e.Y), Coord(e.X), Coord(s.Y), Coord(s.X), d.Bottom, d.Right, d.Top, d.Left});
        return;
    }
    constexpr double pi = std::numbers::pi;
    const double cx = (r.Left + double(r.Right)) / 2, cy = (r.Top + double(r.Bottom)) / 2;
    // Radii are at least 0.5, so a flat box does not divide by zero in the angle lambda.
    const double a = std::max(std::abs(double(r.Right) - r.Left) / 2, 0.5);
    const double b = std::max(std::abs(double(r.Bottom) - r.Top) / 2, 0.5);
    // The angle of each end point is taken on the ellipse normalised to a circle, with y negated
    // for the downward axis.
    const auto angle = [&](TPoint p) { return std::atan2(-(p.Y - cy) / b, (p.X - cx) / a); };
    const double from = angle(start);
    double span = angle(end) - from;
    // The span is kept in (0, 2π], and equal ends give a full ellipse. From angle 0 to π/2 the
    // span is π/2; to −π/2 it is 3π/2.
    if (span <= 0) span += 2 * pi;
    WmfPoints(WmfPolyline, EllipseArcPoints(cx, cy, a, b, from, span, LengthScale() * m_divisor));
}

void TMetafileRecorder::Arc(const TRect& r, TPoint start, TPoint end) {
    // An arc has no fill, so a clear pen leaves nothing to draw.
    if (Pen.Style == TPenStyle::Clear) return;
    if (Wmf()) return WmfArcShape(r, start, end);
    Box(EmrArc, r, {uint32_t(start.X), uint32_t(start.Y), uint32_t(end.X), uint32_t(end.Y)});
}

void TMetafileRecorder::Rectangle(const TRect& r) {
    if (Wmf()) return WmfBox(WmfRectangle, r, 0, 0);
    Box(EmrRectangle, r, {});
}

void TMetafileRecorder::RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) {
    if (Wmf()) return WmfBox(WmfRoundRect, r, cornerWidth, cornerHeight);
    Box(EmrRoundRect, r, {uint32_t(cornerWidth), uint32_t(cornerHeight)});
}

void TMetafileRecorder::Ellipse(const TRect& r) {
    if (Wmf()) return WmfBox(WmfEllipse, r, 0, 0);
    Box(EmrEllipse, r, {});
}

// The fill is drawn as a rectangle with a clear pen; the caller's pen is saved and put back
// afterwards.
void TMetafileRecorder::FillRect(const TRect& r) {
    if (Brush.Style == TBrushStyle::Clear || r.Width() <= 0 || r.Height() <= 0) return;
    const TPen pen = Pen;
    Pen = {TPenStyle::Clear, 0, clBlack};
    // Without a pen a rectangle's fill stops one pixel short, except under a transform.
    const int32_t grow = WorldTransform().IsIdentity() ? 1 : 0;
    Rectangle({r.Left, r.Top, r.Right + grow, r.Bottom + grow});
    Pen = pen;
}

// Draws four one-pixel strips along the inside of r in the current brush.
void TMetafileRecorder::FrameRect(const TRect& r) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    FillRect({r.Left, r.Top, r.Right, r.Top + 1});
    FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
    FillRect({r.Left, r.Top, r.Left + 1, r.Bottom});
    FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
}

// WMF takes the colour words first and then y and x. EMF writes logical coordinates and lets the
// file's transform place them.
void TMetafileRecorder::SetPixel(int32_t x, int32_t y, TColor color) {
    SyncDevice();
    if (Wmf()) {
        const TFloatPoint p = Map(x, y);
        const uint32_t c = ColorRef(color);
        Write16(WmfSetPixel, {int32_t(c & 0xFFFF), int32_t(c >> 16), Coord(p.Y), Coord(p.X)});
        return;
    }
    Write(EmrSetPixelV, {uint32_t(x), uint32_t(y), ColorRef(color)});
    const TPoint p[] = {{x, y}};
    Track(p, 1);
}

// A recorder holds no pixels to read back.
TColor TMetafileRecorder::GetPixel(int32_t, int32_t) const { return clNoColor; }

// Without a measuring canvas the extent is estimated. The size is |Height| or 16; each byte is
// 0.55 of that wide; the line is 1.15 times as tall when Height is negative. For example, Height
// −20 and "abc" give 33 × 23.
TSize TMetafileRecorder::TextExtent(std::string_view text) {
    if (m_measure) {
        m_measure->Font = Font;
        return m_measure->TextExtent(text);
    }
    const double h = std::abs(double(Font.Height ? Font.Height : -16));
    return {int32_t(std::lround(h * 0.55 * double(text.size()))),
            int32_t(std::lround(Font.Height < 0 ? h * 1.15 : h))};
}

int32_t TMetafileRecorder::FontAscent() {
    if (m_measure) {
        m_measure->Font = Font;
        return m_measure->FontAscent();
    }
    // The estimate takes the ascent as 0.8 of the estimated line height.
    return int32_t(std::lround(TextExtent("A").cy * 0.8));
}

// Writes EMR_EXTTEXTOUTW: bounds, graphics mode, the two scales, and then the text part with
// reference point, count, string offset, options, an empty rectangle and the advance offset.
void TMetafileRecorder::TextOut(int32_t x, int32_t y, std::string_view text) {
    if (text.empty()) return;
    SyncDevice();
    SyncFont();
    if (Wmf()) return WmfText(x, y, text);
    const bool symbol = IsSymbolFontName(Font.Name);
    // At most 1 << 20 characters are written.
    const uint32_t n = uint32_t(std::min<size_t>(text.size(), 1 << 20));
    // Advances only when a real font measured them; estimates would squeeze the text.
    std::vector<int32_t> dx;
    if (m_measure) {
        dx.resize(n);
        for (uint32_t i = 0; i < n; ++i) dx[i] = TextWidth(text.substr(i, 1));
    }
    const TSize extent = TextExtent(text);
    // With baseline alignment the reference point is the baseline, so the bounding box starts one
    // ascent higher.
    const int32_t top = TextAlign == TTextAlign::Baseline ? y - FontAscent() : y;
    const TRect box{x, top, x + extent.cx, top + extent.cy};
    // The text part's fixed fields end 76 bytes into the record, where the string starts. The
    // string is padded to 4 bytes: 3 characters take 6 bytes, padded to 8, which puts the advances
    // at 84.
    constexpr uint32_t FixedSize = 76;
    const uint32_t stringBytes = (n * 2 + 3) / 4 * 4;
    Begin(EmrExtTextOutW);
    PutRect(box);
    Put32(1);  // compatible graphics mode
    Put32(FloatBits(1));
    Put32(FloatBits(1));
    PutI32(x);
    PutI32(y);
    Put32(n);
    Put32(FixedSize);
    Put32(0);  // options
    PutRect({0, 0, -1, -1});
    Put32(dx.empty() ? 0 : FixedSize + stringBytes);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(text[i]);
        // Symbol fonts keep each byte as its code; other text goes from Windows-1252 to UTF-16.
        Put16(symbol ? b : uint16_t(Cp1252ToUnicode(b)));
    }
    if (n % 2) Put16(0);
    for (const int32_t d : dx) PutI32(d);
    End();
    TrackRect(box, 1);
}

// The WMF record holds y, x, the count and options 0, so there is no rectangle, then the bytes
// padded to an even length. Advances are added only when a measuring canvas exists, scaled by the
// length scale, which includes the divisor.
void TMetafileRecorder::WmfText(int32_t x, int32_t y, std::string_view text) {
    // The bytes stay Windows-1252 (or symbol codes), as the font's character set says.
    const size_t n = std::min<size_t>(text.size(), 0x7FFF);
    const TFloatPoint p = Map(x, y);
    Begin(WmfExtTextOut);
    Put16(uint16_t(Coord(p.Y)));
    Put16(uint16_t(Coord(p.X)));
    Put16(uint16_t(n));
    Put16(0);  // options
    m_body.insert(m_body.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
    if (n % 2) m_body.push_back(0);
    if (m_measure) {
        const double scale = LengthScale();
        for (size_t i = 0; i < n; ++i) Put16(uint16_t(Coord(TextWidth(text.substr(i, 1)) * scale)));
    }
    End();
}

void TMetafileRecorder::Image(const TImageView& image, const TRect& dest, bool blend,
                              uint8_t alpha, bool perPixel) {
    // Nothing is written for an empty image, a zero-sized destination, a depth other than 8, 24 or
    // 32 bits, or rows shorter than their pixels need.
    if (image.Empty() || dest.Width() == 0 || dest.Height() == 0) return;
    if (image.BitsPerPixel != 8 && image.BitsPerPixel != 24 && image.BitsPerPixel != 32) return;
    if (int64_t(image.BytesPerLine) * 8 < int64_t(image.Width) * image.BitsPerPixel) return;
    SyncDevice();
    if (Wmf()) return WmfImage(image, dest, blend, alpha, perPixel);
    // Blending always uses 32 bits so the alpha channel reaches the player. An 8-bit image gets a
    // 256-entry colour table of 1024 bytes.
    const int32_t bpp = blend ? 32 : image.BitsPerPixel;
    const uint32_t paletteBytes = bpp == 8 ? 1024 : 0;
    const uint32_t bmiBytes = 40 + paletteBytes;
    const uint64_t bitsBytes = DibBits(image, bpp);
    // Bitmaps whose pixel data exceeds 1 GiB are skipped.
    if (bitsBytes > (1u << 30)) return;
    // The bitmap info begins right after the fixed fields: 108 bytes into an AlphaBlend record and
    // 80 into a StretchDIBits record. The pixels follow the info.
    const uint32_t fixed = blend ? 108 : 80;
    Begin(blend ? EmrAlphaBlend : EmrStretchDIBits);
    // The record's bounds are inclusive, hence right − 1 and bottom − 1.
    PutRect({dest.Left, dest.Top, dest.Right - 1, dest.Bottom - 1});
    if (blend) {
        PutI32(dest.Left);
        PutI32(dest.Top);
        PutI32(dest.Width());
        PutI32(dest.Height());
        // The blend function packs the constant alpha into its third byte and the per-pixel flag
        // into its fourth.
        Put32(uint32_t(alpha) << 16 | uint32_t(perPixel ? 1 : 0) << 24);
        PutI32(0);
        PutI32(0);
        for (const double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) Put32(FloatBits(v));
        Put32(0);  // background colour
        Put32(0);  // DIB_RGB_COLORS
        Put32(fixed);
        Put32(bmiBytes);
        Put32(fixed + bmiBytes);
        Put32(uint32_t(bitsBytes));
        PutI32(image.Width);
        PutI32(image.Height);
    } else {
        PutI32(dest.Left);
        PutI32(dest.Top);
        PutI32(0);
        PutI32(0);
        PutI32(image.Width);
        PutI32(image.Height);
        Put32(fixed);
        Put32(bmiBytes);
        Put32(fixed + bmiBytes);
        Put32(uint32_t(bitsBytes));
        Put32(0);  // DIB_RGB_COLORS
        Put32(0x00CC0020);  // SRCCOPY
        PutI32(dest.Width());
        PutI32(dest.Height());
    }
    // Not flattened: EMF keeps the alpha for the player to blend.
    PutDib(image, bpp, false, alpha, perPixel);
    End();
    TrackRect(dest, 0);
}

void TMetafileRecorder::WmfImage(const TImageView& image, const TRect& dest, bool blend,
                                 uint8_t alpha, bool perPixel) {
    // The source size is stored in 16-bit fields, so images larger than 32767 on either side are
    // skipped.
    if (image.Width > MaxCoord || image.Height > MaxCoord) return;
    // No blending in WMF: the image is laid over white here.
    const int32_t bpp = blend ? 24 : image.BitsPerPixel;
    if (DibBits(image, bpp) > (1u << 30)) return;
    const TFloatPoint a = Map(dest.Left, dest.Top), b = Map(dest.Right, dest.Bottom);
    const int32_t x = Coord(a.X), y = Coord(a.Y);
    Begin(WmfStretchDib);
    Put32(SrcCopy);
    Put16(0);  // DIB_RGB_COLORS
    // The source and destination go in reverse order: source height and width, source origin 0, 0,
    // destination height and width, then y and x. A mirroring transform gives a negative
    // destination size.
    for (const int32_t v : {image.Height, image.Width, 0, 0, Coord(b.Y) - y, Coord(b.X) - x, y, x})
        Put16(uint16_t(v));
    PutDib(image, bpp, blend, alpha, perPixel);
    End();
}

// Each row is padded to a multiple of 4 bytes. For example, width 3 at 24 bits gives 12 bytes per
// row, and 5 rows give 60.
uint64_t TMetafileRecorder::DibBits(const TImageView& image, int32_t bpp) {
    return uint64_t((int64_t(image.Width) * bpp + 31) / 32 * 4) * uint64_t(image.Height);
}

void TMetafileRecorder::PutDib(const TImageView& image, int32_t bpp, bool flatten, uint8_t alpha,
                               bool perPixel) {
    const uint32_t stride = uint32_t((int64_t(image.Width) * bpp + 31) / 32 * 4);
    const uint64_t bitsBytes = DibBits(image, bpp);
    // BITMAPINFOHEADER, rows bottom-up.
    Put32(40);
    // A positive height marks the rows as bottom-up, which is why the loop below starts from the
    // last row.
    PutI32(image.Width);
    PutI32(image.Height);
    Put16(1);
    Put16(uint16_t(bpp));
    Put32(0);
    Put32(uint32_t(bitsBytes));
    Put32(0);
    Put32(0);
    Put32(bpp == 8 ? 256 : 0);
    Put32(0);
    if (bpp == 8) {
        // Each palette entry's three bytes are copied in the order they come, followed by a zero;
        // without a palette a grey ramp is written.
        for (int i = 0; i < 256; ++i) {
            const uint8_t* p = image.Palette ? image.Palette + 3 * i : nullptr;
            const uint8_t q[4] = {p ? p[0] : uint8_t(i), p ? p[1] : uint8_t(i),
                                  p ? p[2] : uint8_t(i), 0};
            m_body.insert(m_body.end(), q, q + 4);
        }
    }
    const size_t rowBytes = size_t(image.Width) * size_t(bpp / 8);
    for (int32_t y = image.Height - 1; y >= 0; --y) {
        const uint8_t* row = image.Data + size_t(y) * size_t(image.BytesPerLine);
        // A raw row copy is used only when the depth is unchanged and nothing needs flattening;
        // other cases convert pixel by pixel, with alpha 255 unless the source has its own.
        if (bpp == image.BitsPerPixel && !flatten) {
            m_body.insert(m_body.end(), row, row + rowBytes);
        } else {
            for (int32_t x = 0; x < image.Width; ++x) {
                uint8_t px[4] = {0, 0, 0, 255};
                if (image.BitsPerPixel >= 24) {
                    std::memcpy(px, row + x * (image.BitsPerPixel / 8), size_t(image.BitsPerPixel / 8));
                } else {
                    const uint8_t i = row[x];
                    for (int c = 0; c < 3; ++c) px[c] = image.Palette ? image.Palette[3 * i + c] : i;
                }
                if (flatten) {
                    // Source-over onto white; colours with their own alpha are premultiplied.
                    const int a = perPixel && image.BitsPerPixel == 32 ? px[3] : 255;
                    for (int c = 0; c < 3; ++c)
                        px[c] = uint8_t(std::clamp((px[c] * alpha + 255 * 255 - a * alpha + 127) / 255, 0, 255));
                }
                m_body.insert(m_body.end(), px, px + bpp / 8);
            }
        }
        // Each row is padded with zeros up to the 4-byte stride.
        m_body.resize(m_body.size() + (stride - rowBytes), 0);
    }
}

void TMetafileRecorder::StretchImage(const TImageView& image, const TRect& dest, bool halftone) {
    // Halftone is stretch mode 4 and any other mode 3; the record is written only when the cached
    // mode differs.
    const int32_t mode = halftone ? 4 : 3;
    if (mode != m_stretchMode) {
        WriteState(EmrSetStretchBltMode, WmfSetStretchBltMode, uint32_t(mode), false);
        m_stretchMode = mode;
    }
    Image(image, dest, false, 255, false);
}

void TMetafileRecorder::AlphaBlend(const TImageView& image, const TRect& dest,
                                   uint8_t constantAlpha, bool perPixelAlpha) {
    Image(image, dest, true, constantAlpha, perPixelAlpha);
}

// The EMF header is 108 bytes, and the file's total size and record count, which includes the
// header and end record, are known only once the body is complete.
std::vector<uint8_t> TMetafileRecorder::Finish() const {
    if (Wmf()) return FinishWmf();
    constexpr uint32_t HeaderSize = 108, EofSize = 20;
    const uint64_t total = HeaderSize + m_body.size() + EofSize;
    std::vector<uint8_t> out;
    out.reserve(size_t(total));
    const auto put = [&](uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        out.insert(out.end(), b, b + 4);
    };
    // The frame is in hundredths of a millimetre: 960 pixels at 96 dpi give 25400.
    const auto frame = [&](int32_t pixels) { return uint32_t(std::lround(pixels * 2540.0 / m_dpi)); };
    // The tracked bounds are clipped to the surface; a recorder that drew nothing reports the
    // empty {0, 0, -1, -1}.
    const TRect b = m_hasBounds ? TRect{std::max(m_bounds.Left, 0), std::max(m_bounds.Top, 0),
                                        std::min(m_bounds.Right, m_width - 1),
                                        std::min(m_bounds.Bottom, m_height - 1)}
                                : TRect{0, 0, -1, -1};
    put(EmrHeader);
    put(HeaderSize);
    for (const int32_t v : {b.Left, b.Top, b.Right, b.Bottom}) put(uint32_t(v));
    put(0);
    put(0);
    put(frame(m_width));
    put(frame(m_height));
    put(0x464D4520);  // " EMF"
    put(0x10000);
    put(uint32_t(total));
    put(m_records + 2);
    // Index 0 and the three fixed object indices make HandleCount entries.
    put(HandleCount);  // handles (16 bits) and the reserved 16 bits
    put(0);            // description: none
    put(0);
    put(0);            // palette entries
    put(uint32_t(m_width));
    put(uint32_t(m_height));
    put(uint32_t(std::lround(m_width * 25.4 / m_dpi)));
    put(uint32_t(std::lround(m_height * 25.4 / m_dpi)));
    put(0);  // pixel format
    put(0);
    put(0);  // OpenGL
    put(uint32_t(std::lround(m_width * 25400.0 / m_dpi)));
    put(uint32_t(std::lround(m_height * 25400.0 / m_dpi)));
    out.insert(out.end(), m_body.begin(), m_body.end());
    // The end record holds no palette entries, its palette offset 16, and its own size repeated
    // last.
    put(EmrEof);
    put(EofSize);
    put(0);
    put(16);
    put(EofSize);
    return out;
}


std::vector<uint8_t> TMetafileRecorder::FinishWmf() const {
    std::vector<uint8_t> out;
    const auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The surface size in WMF units, rounded up: 70000 pixels with divisor 3 give 23334.
    const int32_t w = (m_width + m_divisor - 1) / m_divisor, h = (m_height + m_divisor - 1) / m_divisor;
    put32(PlaceableKey);
    put16(0);
    for (const int32_t v : {0, 0, w, h}) put16(uint32_t(v));
    // Units per inch is the dpi divided by the divisor, kept in 1–65535, so the image keeps its
    // physical size. For example, 96 dpi with divisor 3 gives 32.
    put16(uint32_t(std::clamp<long>(std::lround(m_dpi / m_divisor), 1, 0xFFFF)));  // units per inch
    put32(0);
    uint16_t checksum = 0;
    // The checksum is the XOR of the placeable header's first ten words.
    for (size_t i = 0; i < 20; i += 2) checksum ^= uint16_t(out[i] | out[i + 1] << 8);
    put16(checksum);
    // The standard header, the window, the body, a pending restore and the end record.
    const uint32_t restoreWords = m_dcSaved ? 4 : 0;
    // The size in words covers the 9-word header, the two 5-word window records, the body, the
    // optional 4-word restore and the 3-word end record.
    const uint32_t words = 9 + 5 + 5 + uint32_t(m_body.size() / 2) + restoreWords + 3;
    put16(1);  // in memory
    put16(9);
    put16(0x0300);
    put32(words);
    put16(uint32_t(m_slots.size()));
    // At least 5 words, the size of the window records added here.
    put32(std::max(m_largestRecord, 5u));
    put16(0);
    // The window origin is 0, 0, and the extent is written height first, matching the placeable
    // header's size.
    for (const auto& [function, a, b] : {std::tuple{WmfSetWindowOrg, 0, 0}, std::tuple{WmfSetWindowExt, h, w}}) {
        put32(5);
        put16(function);
        put16(uint32_t(a));
        put16(uint32_t(b));
    }
    out.insert(out.end(), m_body.begin(), m_body.end());
    // Closes the SaveDC opened for the last clip.
    if (m_dcSaved) {
        put32(4);
        put16(WmfRestoreDC);
        put16(0xFFFF);
    }
    put32(3);
    put16(WmfEof);
    return out;
}

}  // namespace quillary
