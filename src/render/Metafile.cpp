/*
 * Reads EMF and WMF metafiles from raw bytes and replays their records onto a TMetafileDevice that
 * draws on a canvas. ReadMetafileHeader tells the two formats apart by the first 32-bit value and
 * yields the bounds, frame and handle count. PlayMetafile builds the device and sets the playback
 * frame (EMF) or initial window (WMF). It then walks the records by their size fields and passes
 * each one, as its own TBytes slice, to TEmfPlayer or TWmfPlayer. The players decode fixed record
 * offsets, turn pen, brush and font definitions into TGdiObject values, and skip record types they
 * don't list. A TBadRecord ends playback but keeps what was already drawn, and while reading the
 * header it becomes EInvalidMetafile.
 */
#include "render/Metafile.h"

#include "render/MetafileBytes.h"
#include "render/MetafileDevice.h"
#include "render/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quillary {

using metafile::TArcKind;
using metafile::TBadRecord;
using metafile::TBoxKind;
using metafile::TBytes;
using metafile::TDib;
using metafile::TGdiObject;
using metafile::TGdiObjectKind;
using metafile::TMetafileDevice;
using metafile::TPolyKind;

namespace {

constexpr uint32_t EmfSignature = 0x464D4520;  // " EMF"
// A WMF that starts with this 32-bit value has a 22-byte placeable header in front of the standard
// header (see ReadWmfLayout).
constexpr uint32_t PlaceableKey = 0x9AC6CDD7;

// EMF record types.
enum : uint32_t {
    // Only the record types named here are decoded; any other type reaches the default case in
    // TEmfPlayer::Play and is skipped.
    EmrHeader = 1, EmrPolyBezier = 2, EmrPolygon = 3, EmrPolyline = 4, EmrPolyBezierTo = 5,
    EmrPolylineTo = 6, EmrPolyPolyline = 7, EmrPolyPolygon = 8, EmrSetWindowExtEx = 9,
    EmrSetWindowOrgEx = 10, EmrSetViewportExtEx = 11, EmrSetViewportOrgEx = 12, EmrEof = 14,
    EmrSetPixelV = 15, EmrSetMapMode = 17, EmrSetBkMode = 18, EmrSetPolyFillMode = 19,
    EmrSetStretchBltMode = 21, EmrSetTextAlign = 22, EmrSetTextColor = 24, EmrSetBkColor = 25,
    EmrMoveToEx = 27, EmrIntersectClipRect = 30, EmrScaleViewportExtEx = 31,
    EmrScaleWindowExtEx = 32, EmrSaveDC = 33, EmrRestoreDC = 34, EmrSetWorldTransform = 35,
    EmrModifyWorldTransform = 36, EmrSelectObject = 37, EmrCreatePen = 38,
    EmrCreateBrushIndirect = 39, EmrDeleteObject = 40, EmrEllipse = 42, EmrRectangle = 43,
    EmrRoundRect = 44, EmrArc = 45, EmrChord = 46, EmrPie = 47, EmrCreatePalette = 49,
    EmrLineTo = 54, EmrArcTo = 55, EmrSetArcDirection = 57, EmrBeginPath = 59, EmrEndPath = 60,
    EmrCloseFigure = 61, EmrFillPath = 62, EmrStrokeAndFillPath = 63, EmrStrokePath = 64,
    EmrSelectClipPath = 67, EmrAbortPath = 68, EmrExtSelectClipRgn = 75, EmrBitBlt = 76,
    EmrStretchBlt = 77, EmrSetDIBitsToDevice = 80, EmrStretchDIBits = 81,
    EmrExtCreateFontIndirectW = 82, EmrExtTextOutA = 83, EmrExtTextOutW = 84,
    EmrPolyBezier16 = 85, EmrPolygon16 = 86, EmrPolyline16 = 87, EmrPolyBezierTo16 = 88,
    EmrPolylineTo16 = 89, EmrPolyPolyline16 = 90, EmrPolyPolygon16 = 91,
    EmrCreateMonoBrush = 93, EmrCreateDIBPatternBrushPt = 94, EmrExtCreatePen = 95,
    EmrAlphaBlend = 114, EmrGradientFill = 118,
};

// WMF record functions.
enum : uint16_t {
    // WmfEof ends the walk in PlayMetafile and is never handed to TWmfPlayer::Play; functions not
    // named here are skipped.
    WmfEof = 0x0000, WmfSaveDC = 0x001E, WmfSetBkColor = 0x0201, WmfSetBkMode = 0x0102,
    WmfSetMapMode = 0x0103, WmfSetPolyFillMode = 0x0106, WmfSetStretchBltMode = 0x0107,
    WmfSetTextColor = 0x0209, WmfSetWindowOrg = 0x020B, WmfSetWindowExt = 0x020C,
    WmfSetTextAlign = 0x012E, WmfRestoreDC = 0x0127, WmfSelectObject = 0x012D,
    WmfDeleteObject = 0x01F0, WmfLineTo = 0x0213, WmfMoveTo = 0x0214,
    WmfExcludeClipRect = 0x0415, WmfIntersectClipRect = 0x0416, WmfEllipse = 0x0418,
    WmfRectangle = 0x041B, WmfSetPixel = 0x041F, WmfTextOut = 0x0521, WmfPolygon = 0x0324,
    WmfPolyline = 0x0325, WmfPolyPolygon = 0x0538, WmfRoundRect = 0x061C, WmfPatBlt = 0x061D,
    WmfArc = 0x0817, WmfPie = 0x081A, WmfChord = 0x0830, WmfExtTextOut = 0x0A32,
    WmfDibBitBlt = 0x0940, WmfDibStretchBlt = 0x0B41, WmfSetDIBToDev = 0x0D33,
    WmfStretchDib = 0x0F43, WmfCreatePenIndirect = 0x02FA, WmfCreateFontIndirect = 0x02FB,
    WmfCreateBrushIndirect = 0x02FC, WmfCreatePalette = 0x00F7, WmfCreatePatternBrush = 0x01F9,
    WmfDibCreatePatternBrush = 0x0142, WmfCreateRegion = 0x06FF,
};

// Reads left, top, right and bottom in that order, as four signed 32-bit values 4 bytes apart.
TRect ReadRectL(const TBytes& b, size_t at) {
    return {b.I32(at), b.I32(at + 4), b.I32(at + 8), b.I32(at + 12)};
}

TFloatPoint PointL(const TBytes& b, size_t at) { return {double(b.I32(at)), double(b.I32(at + 4))}; }

// n points of 8 (32-bit) or 4 (16-bit) bytes at offset; the count is checked first.
std::vector<TFloatPoint> ReadPoints(const TBytes& b, size_t at, uint64_t n, bool small) {
    // The fit of all n items is checked before the vector is sized, so a huge count from the file
    // throws instead of allocating.
    if (!b.HasItems(at, n, small ? 4 : 8)) throw TBadRecord{};
    std::vector<TFloatPoint> points(static_cast<size_t>(n));
    for (size_t i = 0; i < points.size(); ++i) {
        // 16-bit points pack x and y as two signed 16-bit values, 4 bytes per point; 32-bit points
        // take 8 bytes through PointL.
        points[i] = small ? TFloatPoint{double(b.I16(at + 4 * i)), double(b.I16(at + 4 * i + 2))}
                          : PointL(b, at + 8 * i);
    }
    return points;
}

// With symbol set, code units below 0x100 and those from F000 to F0FF keep only their low byte, so
// F041 and 0041 both become byte 0x41. All other units go through UnicodeToCp1252, and every
// surrogate half becomes '?' first, because a lone half has no single character.
std::string Utf16ToFontText(const TBytes& b, size_t at, uint64_t n, bool symbol) {
    if (!b.HasItems(at, n, 2)) throw TBadRecord{};
    std::string text;
    text.reserve(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const uint16_t c = b.U16(at + 2 * i);
        if (symbol && (c < 0x100 || (c >= 0xF000 && c <= 0xF0FF)))
            text += char(c & 0xFF);
        else
            text += char(UnicodeToCp1252(c >= 0xD800 && c <= 0xDFFF ? U'?' : char32_t(c)));
    }
    return text;
}

// A face name of up to maxChars UTF-16 units (EMF) or bytes (WMF), ending at a 0.
std::string FaceName(const TBytes& b, size_t at, size_t maxChars, bool wide) {
    std::string name;
    // Reading stops at maxChars, at a 0 unit or where the record ends, so an unterminated or
    // truncated name is cut short instead of being rejected.
    for (size_t i = 0; i < maxChars && b.Has(at + i * (wide ? 2 : 1), wide ? 2 : 1); ++i) {
        const uint16_t c = wide ? b.U16(at + 2 * i) : b.U8(at + i);
        if (c == 0) break;
        name += char(UnicodeToCp1252(c));
    }
    return name;
}

// A low style nibble of 5 marks the null pen, and a pen is cosmetic when it is not geometric or
// its width is at most 1. The stored width is the absolute value, and only the low 24 bits of the
// colour are kept.
TGdiObject PenObject(uint32_t style, double width, TColor color, bool geometric,
                     std::span<const double> userStyle = {}) {
    TGdiObject o;
    o.Kind = TGdiObjectKind::Pen;
    o.Pen.Null = (style & 0xF) == 5;
    o.Pen.Cosmetic = !geometric || width <= 1;
    o.Pen.Width = std::abs(width);
    o.Pen.Color = color & 0xFFFFFF;
    SetPenDashes(o.Pen, style, geometric, userStyle);
    return o;
}

TGdiObject BrushObject(uint32_t style, TColor color) {
    TGdiObject o;
    o.Kind = TGdiObjectKind::Brush;
    // Hatched and pattern brushes are drawn in their colour (or grey for patterns).
    o.Brush.Kind = style == 1 ? metafile::TGdiBrushKind::Null : metafile::TGdiBrushKind::Solid;
    // Style 3 and every style from 5 up get light grey 0xC0C0C0 in place of their colour. For
    // example, style 0 with 0x01FF0000 gives a solid brush of 0xFF0000.
    o.Brush.Color = style == 3 || style >= 5 ? 0xC0C0C0 : color & 0xFFFFFF;
    return o;
}

TGdiObject FontObject(int32_t height, int32_t escapement, int32_t weight, bool italic,
                      bool underline, uint8_t charset, std::string name) {
    TGdiObject o;
    o.Kind = TGdiObjectKind::Font;
    o.Font.Height = height;
    o.Font.Escapement = escapement;
    o.Font.Weight = weight;
    o.Font.Italic = italic;
    o.Font.Underline = underline;
    // IsSymbolFontName must see the name before the next line may move it into the object. An
    // empty name is tested as empty and only then replaced by Arial.
    o.Font.Symbol = charset == 2 || IsSymbolFontName(name);
    o.Font.Name = name.empty() ? "Arial" : std::move(name);
    return o;
}

// Reads six consecutive 32-bit floats, 4 bytes apart, and passes them in file order.
TTransform ReadXform(const TBytes& b, size_t at) {
    return {b.F32(at), b.F32(at + 4), b.F32(at + 8), b.F32(at + 12), b.F32(at + 16),
            b.F32(at + 20)};
}

// ---- EMF

TMetafileHeader ReadEmfHeader(const TBytes& b) {
    // The first record must carry the header type and have the signature at byte 40. Its stated
    // size must cover at least the 88 fixed bytes read below and must fit within the data.
    if (!b.Has(0, 88) || b.U32(0) != EmrHeader || b.U32(40) != EmfSignature)
        throw EInvalidMetafile();
    const uint32_t size = b.U32(4);
    if (size < 88 || size > b.Size()) throw EInvalidMetafile();
    TMetafileHeader h;
    h.Format = TMetafileFormat::Enhanced;
    h.Bounds = ReadRectL(b, 8);
    h.Frame = ReadRectL(b, 24);
    h.Records = b.U32(52);
    h.Handles = b.U16(56);
    h.Device = {b.I32(72), b.I32(76)};
    // The device size in millimetres at 80/84 is converted to micrometres in 64-bit and clamped so
    // that the product fits in int32. For example, 320 mm becomes 320000.
    h.Micrometers = {int32_t(std::clamp<int64_t>(int64_t(b.I32(80)) * 1000, -2000000000, 2000000000)),
                     int32_t(std::clamp<int64_t>(int64_t(b.I32(84)) * 1000, -2000000000, 2000000000))};
    // Headers of 108 bytes or more store the size in micrometres directly at 100/104, and that
    // value replaces the converted one.
    if (size >= 108) h.Micrometers = {b.I32(100), b.I32(104)};
    if (h.Device.cx <= 0 || h.Device.cy <= 0 || h.Micrometers.cx <= 0 || h.Micrometers.cy <= 0) {
        // A reference device of 96 dpi stands in for a missing one.
        h.Device = {96, 96};
        // Both pairs are replaced together, so PixelsPerMm yields 96 / 25.4 ≈ 3.78 pixels per mm
        // on each axis.
        h.Micrometers = {25400, 25400};
    }
    return h;
}

// Holds nothing but the device reference, so records can affect one another only through calls on
// m_dc. Each Play call sees a single record slice.
class TEmfPlayer {
public:
    explicit TEmfPlayer(TMetafileDevice& dc) : m_dc(dc) {}
    void Play(uint32_t type, const TBytes& r);

private:
    void Poly(const TBytes& r, TPolyKind kind, bool small) {
        // The point count is at 24 and the points follow from 28; bytes 8 to 23 are not read.
        const uint32_t n = r.U32(24);
        const auto points = ReadPoints(r, 28, n, small);
        m_dc.Poly(kind, points);
    }
    void PolyPoly(const TBytes& r, bool closed, bool small) {
        const uint32_t polys = r.U32(24);
        const uint32_t total = r.U32(28);
        // All per-polygon counts must fit before any is read, and each is capped at 0x7FFFFFFF to
        // fit int32_t. Their sum must equal the stated total: counts 3 and 4 pass with a total of
        // 7 and throw with a total of 8.
        if (!r.HasItems(32, polys, 4)) throw TBadRecord{};
        std::vector<int32_t> counts(polys);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < polys; ++i) {
            counts[i] = int32_t(std::min<uint32_t>(r.U32(32 + 4 * i), 0x7FFFFFFF));
            sum += uint32_t(counts[i]);
        }
        if (sum != total) throw TBadRecord{};
        // The points begin right after the count table, at 32 + 4·polys.
        const auto points = ReadPoints(r, 32 + 4 * size_t(polys), total, small);
        m_dc.PolyPoly(closed, points, counts);
    }
    void Text(const TBytes& r, bool wide);
    TMetafileDevice& m_dc;
};

void TEmfPlayer::Text(const TBytes& r, bool wide) {
    // Bytes 36 to 75 hold the reference point, count, string offset, options, rectangle and
    // spacing offset. Both offsets are measured from the start of the record.
    const TFloatPoint at = PointL(r, 36);
    const uint32_t n = r.U32(44);
    const uint32_t offString = r.U32(48);
    const uint32_t options = r.U32(52);
    const TRect rect = ReadRectL(r, 56);
    const uint32_t offDx = r.U32(72);
    std::string text;
    if (wide) {
        text = Utf16ToFontText(r, offString, n, false);
    } else {
        if (!r.HasItems(offString, n, 1)) throw TBadRecord{};
        // 8-bit text is taken byte for byte, with no conversion.
        text.assign(reinterpret_cast<const char*>(r.Data(offString)), n);
    }
    std::vector<double> dx;
    // Spacing is optional. A zero offset, a zero count or a table that runs past the record all
    // leave dx empty instead of failing the record.
    if (offDx != 0 && n > 0 && r.HasItems(offDx, n, 4)) {
        dx.resize(n);
        for (uint32_t i = 0; i < n; ++i) dx[i] = r.I32(offDx + 4 * i);
    }
    // Only the opaque bit of the options is passed on, and the rectangle is forwarded whether or
    // not that bit is set.
    constexpr uint32_t EtoOpaque = 2;
    m_dc.Text(at.X, at.Y, text, dx, (options & EtoOpaque) != 0, rect.Left, rect.Top, rect.Right,
              rect.Bottom);
}

// The fixed parameters of every record start at byte 8, after the 4-byte type and 4-byte size.
void TEmfPlayer::Play(uint32_t type, const TBytes& r) {
    switch (type) {
        case EmrPolyBezier: Poly(r, TPolyKind::Bezier, false); break;
        case EmrPolygon: Poly(r, TPolyKind::Polygon, false); break;
        case EmrPolyline: Poly(r, TPolyKind::Polyline, false); break;
        case EmrPolyBezierTo: Poly(r, TPolyKind::BezierTo, false); break;
        case EmrPolylineTo: Poly(r, TPolyKind::PolylineTo, false); break;
        case EmrPolyBezier16: Poly(r, TPolyKind::Bezier, true); break;
        case EmrPolygon16: Poly(r, TPolyKind::Polygon, true); break;
        case EmrPolyline16: Poly(r, TPolyKind::Polyline, true); break;
        case EmrPolyBezierTo16: Poly(r, TPolyKind::BezierTo, true); break;
        case EmrPolylineTo16: Poly(r, TPolyKind::PolylineTo, true); break;
        case EmrPolyPolyline: PolyPoly(r, false, false); break;
        case EmrPolyPolygon: PolyPoly(r, true, false); break;
        case EmrPolyPolyline16: PolyPoly(r, false, true); break;
        case EmrPolyPolygon16: PolyPoly(r, true, true); break;
        case EmrSetWindowExtEx: m_dc.SetWindowExt(r.I32(8), r.I32(12)); break;
        case EmrSetWindowOrgEx: m_dc.SetWindowOrg(r.I32(8), r.I32(12)); break;
        case EmrSetViewportExtEx: m_dc.SetViewportExt(r.I32(8), r.I32(12)); break;
        case EmrSetViewportOrgEx: m_dc.SetViewportOrg(r.I32(8), r.I32(12)); break;
        case EmrScaleViewportExtEx:
            m_dc.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
            break;
        case EmrScaleWindowExtEx:
            m_dc.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
            break;
        case EmrSetPixelV: m_dc.SetPixel(r.I32(8), r.I32(12), TColor(r.U32(16))); break;
        case EmrSetMapMode: m_dc.SetMapMode(r.U32(8)); break;
        case EmrSetBkMode: m_dc.SetBkMode(r.U32(8)); break;
        case EmrSetPolyFillMode: m_dc.SetPolyFillMode(r.U32(8)); break;
        case EmrSetStretchBltMode: m_dc.SetStretchMode(r.U32(8)); break;
        case EmrSetTextAlign: m_dc.SetTextAlign(r.U32(8)); break;
        case EmrSetTextColor: m_dc.SetTextColor(TColor(r.U32(8))); break;
        case EmrSetBkColor: m_dc.SetBkColor(TColor(r.U32(8))); break;
        case EmrSetArcDirection: m_dc.SetArcDirection(r.U32(8)); break;
        case EmrMoveToEx: m_dc.MoveTo(r.I32(8), r.I32(12)); break;
        case EmrLineTo: m_dc.LineTo(r.I32(8), r.I32(12)); break;
        case EmrIntersectClipRect: {
            const TRect c = ReadRectL(r, 8);
            m_dc.IntersectClip(c.Left, c.Top, c.Right, c.Bottom);
            break;
        }
        case EmrExtSelectClipRgn: {
            const uint32_t cb = r.U32(8);
            const uint32_t mode = r.U32(12);
            // Region data is read only when its stated size reaches 32 bytes. The rectangle passed
            // on sits 16 bytes into that data, at record offset 32. A smaller size passes has =
            // false with an empty rectangle.
            const bool has = cb >= 32;
            if (has) r.Need(16, cb);
            m_dc.SelectClipRegion(mode, has, has ? ReadRectL(r, 16 + 16) : TRect{});
            break;
        }
        case EmrSaveDC: m_dc.SaveDC(); break;
        case EmrRestoreDC: m_dc.RestoreDC(r.I32(8)); break;
        case EmrSetWorldTransform: m_dc.SetWorldTransform(ReadXform(r, 8)); break;
        case EmrModifyWorldTransform: m_dc.ModifyWorldTransform(ReadXform(r, 8), r.U32(32)); break;
        case EmrSelectObject: m_dc.SelectObject(r.U32(8)); break;
        case EmrDeleteObject: m_dc.DeleteObject(r.U32(8)); break;
        case EmrCreatePen:
            // The pen counts as geometric only when its width exceeds 1. The colour is at 24, and
            // bytes 20 to 23 are not read.
            m_dc.CreateObject(r.U32(8),
                              PenObject(r.U32(12), r.I32(16), TColor(r.U32(24)), r.I32(16) > 1));
            break;
        case EmrExtCreatePen: {
            // In this record the style is at 28, the width at 32, the value tested against 1 at 36
            // and the colour at 40. As in every EMF create record here, the object handle is at 8.
            const uint32_t style = r.U32(28);
            // The dash and gap lengths of a user style follow the pen's fixed part.
            std::vector<double> userStyle;
            constexpr uint32_t PsUserStyle = 7;
            // Bit 0x10000 selects a geometric pen. User dash entries are read only when the low
            // nibble is 7. If the count word itself is absent the list stays empty, but a count
            // that runs past the record throws.
            if ((style & 0xF) == PsUserStyle && r.Has(48, 4)) {
                const uint32_t entries = r.U32(48);
                if (!r.HasItems(52, entries, 4)) throw TBadRecord{};
                for (uint32_t i = 0; i < entries; ++i) userStyle.push_back(r.U32(52 + 4 * size_t(i)));
            }
            TGdiObject pen = PenObject(style, r.U32(32), TColor(r.U32(40)), (style & 0x10000) != 0, userStyle);
            if (r.U32(36) == 1) pen.Pen.Null = true;  // a hollow brush draws nothing
            m_dc.CreateObject(r.U32(8), pen);
            break;
        }
        case EmrCreateBrushIndirect:
            m_dc.CreateObject(r.U32(8), BrushObject(r.U32(12), TColor(r.U32(16))));
            break;
        case EmrCreateDIBPatternBrushPt:
        // Pattern and monochrome brushes are given style 5, which BrushObject turns into a solid
        // light-grey brush.
        case EmrCreateMonoBrush: m_dc.CreateObject(r.U32(8), BrushObject(5, 0xC0C0C0)); break;
        case EmrCreatePalette: {
            // Records an Other object at the handle at offset 8, so that slot is filled even
            // though no palette data is read.
            TGdiObject other;
            other.Kind = TGdiObjectKind::Other;
            m_dc.CreateObject(r.U32(8), other);
            break;
        }
        case EmrExtCreateFontIndirectW:
            // Bytes 12 to 103 are needed, running to the end of the 32-unit face name at 40.
            // Height is at 12, escapement at 20, weight at 28, italic at 32, underline at 33 and
            // charset at 35.
            r.Need(12, 92);
            m_dc.CreateObject(r.U32(8), FontObject(r.I32(12), r.I32(20), r.I32(28), r.U8(32) != 0,
                                                   r.U8(33) != 0, r.U8(35), FaceName(r, 40, 32, true)));
            break;
        case EmrEllipse:
        case EmrRectangle: {
            const TRect b = ReadRectL(r, 8);
            m_dc.Box(type == EmrEllipse ? TBoxKind::Ellipse : TBoxKind::Rectangle, b.Left, b.Top,
                     b.Right, b.Bottom);
            break;
        }
        case EmrRoundRect: {
            const TRect b = ReadRectL(r, 8);
            m_dc.Box(TBoxKind::RoundRect, b.Left, b.Top, b.Right, b.Bottom, r.I32(24), r.I32(28));
            break;
        }
        case EmrArc:
        case EmrArcTo:
        case EmrChord:
        case EmrPie: {
            const TRect b = ReadRectL(r, 8);
            // ArcShape receives the bounding box together with the points at 24 and 32.
            const TArcKind kind = type == EmrArc     ? TArcKind::Arc
                                  : type == EmrArcTo ? TArcKind::ArcTo
                                  : type == EmrChord ? TArcKind::Chord
                                                     : TArcKind::Pie;
            m_dc.ArcShape(kind, b.Left, b.Top, b.Right, b.Bottom, PointL(r, 24), PointL(r, 32));
            break;
        }
        case EmrBeginPath: m_dc.BeginPath(); break;
        case EmrEndPath: m_dc.EndPath(); break;
        case EmrCloseFigure: m_dc.CloseFigure(); break;
        case EmrAbortPath: m_dc.AbortPath(); break;
        case EmrFillPath: m_dc.FillPath(true, false); break;
        case EmrStrokeAndFillPath: m_dc.FillPath(true, true); break;
        case EmrStrokePath: m_dc.FillPath(false, true); break;
        case EmrSelectClipPath: m_dc.SelectClipPath(r.U32(8)); break;
        case EmrBitBlt:
        case EmrStretchBlt:
        case EmrAlphaBlend: {
            // The destination rectangle is at 24 to 39 and the raster op at 40. The bitmap info
            // and pixel bits are given by the offset and size pairs at 84 to 99, relative to the
            // record.
            const double x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
            const uint32_t rop = r.U32(40);
            const uint32_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                           cbBits = r.U32(96);
            // With no bitmap info, BitBlt and StretchBlt paint a pattern over the destination,
            // while AlphaBlend draws nothing.
            if (cbBmi == 0) {
                if (type != EmrAlphaBlend) m_dc.PatternFill(x, y, cx, cy, rop);
                break;
            }
            TDib dib;
            // A DIB that cannot be read, or a source rectangle that misses it, skips only this
            // record; playback carries on.
            if (!metafile::ReadDib(r, offBmi, cbBmi, offBits, cbBits, dib)) break;
            const int64_t sx = r.I32(44), sy = r.I32(48);
            // BitBlt does not stretch, so its source size is the destination size. StretchBlt and
            // AlphaBlend store their source size at 100/104.
            const int64_t scx = type == EmrBitBlt ? int64_t(cx) : r.I32(100);
            const int64_t scy = type == EmrBitBlt ? int64_t(cy) : r.I32(104);
            if (!metafile::CropDib(dib, sx, sy, scx, scy, false)) break;
            if (type == EmrAlphaBlend)
                m_dc.AlphaImage(dib, x, y, cx, cy, uint8_t(rop >> 16), ((rop >> 24) & 1) != 0);
            else
                m_dc.Image(dib, x, y, cx, cy, rop);
            break;
        }
        case EmrStretchDIBits:
        case EmrSetDIBitsToDevice: {
            const double x = r.I32(24), y = r.I32(28);
            const int64_t sx = r.I32(32), sy = r.I32(36), scx = r.I32(40), scy = r.I32(44);
            const uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56),
                           cbBits = r.U32(60);
            // SetDIBitsToDevice stores no op and no destination size, so it copies with RopSrcCopy
            // at the source size. It also passes true to CropDib, where BitBlt passes false.
            const bool stretch = type == EmrStretchDIBits;  // else SetDIBitsToDevice
            const uint32_t rop = stretch ? r.U32(68) : metafile::RopSrcCopy;
            const double cx = stretch ? r.I32(72) : double(scx), cy = stretch ? r.I32(76) : double(scy);
            if (cbBmi == 0) {
                m_dc.PatternFill(x, y, cx, cy, rop);
                break;
            }
            TDib dib;
            if (!metafile::ReadDib(r, offBmi, cbBmi, offBits, cbBits, dib)) break;
            if (!metafile::CropDib(dib, sx, sy, scx, scy, true)) break;
            m_dc.Image(dib, x, y, cx, cy, rop);
            break;
        }
        case EmrExtTextOutA: Text(r, false); break;
        case EmrExtTextOutW: Text(r, true); break;
        case EmrGradientFill: {
            // Vertices are 16 bytes each from offset 36: x, y, then 16-bit colour channels at +8,
            // +10 and +12. The mesh follows them, at 12 bytes per triangle in mode 2 and 8 bytes
            // per item otherwise.
            const uint32_t nVer = r.U32(24), nTri = r.U32(28), mode = r.U32(32);
            if (!r.HasItems(36, nVer, 16)) throw TBadRecord{};
            const size_t meshAt = 36 + size_t(nVer) * 16;
            const size_t meshSize = mode == 2 ? 12 : 8;
            if (!r.HasItems(meshAt, nTri, meshSize)) throw TBadRecord{};
            auto vertex = [&](uint32_t i) { return TFloatPoint{double(r.I32(36 + 16 * i)), double(r.I32(40 + 16 * i))}; };
            auto color = [&](uint32_t i) {
                // Each 16-bit channel keeps its high byte, so 0xFF00 gives 0xFF, and the three
                // channels land in bytes 0, 1 and 2 of the colour.
                return TColor(r.U16(44 + 16 * i) >> 8 | (r.U16(46 + 16 * i) >> 8) << 8 |
                              (r.U16(48 + 16 * i) >> 8) << 16);
            };
            for (uint32_t k = 0; k < nTri; ++k) {
                const size_t at = meshAt + k * meshSize;
                if (mode == 2) {
                    const uint32_t v[3] = {r.U32(at), r.U32(at + 4), r.U32(at + 8)};
                    // An index past the vertex count skips only that triangle. The triangle gets
                    // one colour, the channel-wise average of its vertices, so channel values 255,
                    // 0 and 0 give 85.
                    if (v[0] >= nVer || v[1] >= nVer || v[2] >= nVer) continue;
                    int sums[3] = {};
                    for (const uint32_t i : v)
                        for (int c = 0; c < 3; ++c) sums[c] += (color(i) >> (8 * c)) & 0xFF;
                    const TFloatPoint tri[3] = {vertex(v[0]), vertex(v[1]), vertex(v[2])};
                    m_dc.FlatTriangle(tri, TColor(sums[0] / 3 | (sums[1] / 3) << 8 | (sums[2] / 3) << 16));
                } else if (mode <= 1) {
                    // Modes 0 and 1 fill the rectangle between two vertices, running from the
                    // colour of one to the other. The last argument is true only for mode 1, and
                    // modes above 2 draw nothing.
                    const uint32_t a = r.U32(at), b = r.U32(at + 4);
                    if (a >= nVer || b >= nVer) continue;
                    const TFloatPoint p = vertex(a), q = vertex(b);
                    m_dc.GradientRect(p.X, p.Y, q.X, q.Y, color(a), color(b), mode == 1);
                }
            }
            break;
        }
        default: break;
    }
}

// ---- WMF

struct TWmfLayout {
    size_t Start = 0;  // the standard header
    bool Placeable = false;
    TRect Box;
    // Units per inch from the placeable header. It stays 1440 when there is no placeable header or
    // the stored value is 0.
    int32_t Inch = 1440;
    // The object-table size, from the word at offset 10 of the standard header.
    uint16_t Objects = 0;
};

TWmfLayout ReadWmfLayout(const TBytes& b) {
    TWmfLayout w;
    // The placeable header is 22 bytes. The box is four signed 16-bit values at 6 to 13 and units
    // per inch are at 14; bytes 4, 5 and 16 to 21 are not read.
    if (b.Has(0, 22) && b.U32(0) == PlaceableKey) {
        w.Placeable = true;
        w.Box = {b.I16(6), b.I16(8), b.I16(10), b.I16(12)};
        w.Inch = b.U16(14) ? b.U16(14) : 1440;
        w.Start = 22;
    }
    if (!b.Has(w.Start, 18)) throw EInvalidMetafile();
    const uint16_t type = b.U16(w.Start), headerWords = b.U16(w.Start + 2);
    // The standard header must state type 1 or 2 and a size of 9 words, which is the 18 bytes
    // checked above.
    if ((type != 1 && type != 2) || headerWords != 9) throw EInvalidMetafile();
    w.Objects = b.U16(w.Start + 10);
    return w;
}

// The first window origin and extent of a metafile without a placeable header.
TRect ScanWmfWindow(const TBytes& b, size_t at) {
    TRect box{0, 0, 0, 0};
    bool ext = false;
    // Record sizes count 16-bit words, hence the doubling. Parameters are stored last to first, so
    // x is at +8 and y at +6. For example, an origin of (100, 50) followed by an extent of (400,
    // 300) gives the box 100, 50, 500, 350.
    while (b.Has(at, 6)) {
        const uint64_t size = uint64_t(b.U32(at)) * 2;
        const uint16_t function = b.U16(at + 4);
        if (size < 6 || !b.Has(at, size) || function == WmfEof) break;
        if (function == WmfSetWindowOrg && size >= 10) {
            box.Left = b.I16(at + 8);
            box.Top = b.I16(at + 6);
        } else if (function == WmfSetWindowExt && size >= 10 && !ext) {
            box.Right = b.I16(at + 8);
            box.Bottom = b.I16(at + 6);
            ext = true;
        }
        // The walk stops at the first extent. A SetWindowOrg that appears only after the extent is
        // never seen.
        if (ext) break;
        at += size_t(size);
    }
    // With no extent the box is a fixed 1000 × 1000 square at the origin.
    if (!ext) return {0, 0, 1000, 1000};
    box.Right += box.Left;
    box.Bottom += box.Top;
    return box;
}

// Like TEmfPlayer, it decodes one record slice per call. Besides the device it keeps only m_other,
// one placeholder object used for all palette and region records.
class TWmfPlayer {
public:
    explicit TWmfPlayer(TMetafileDevice& dc) : m_dc(dc) {}
    void Play(uint16_t function, const TBytes& r);

private:
    // Parameter k (a 16-bit word after the 6-byte record head).
    static int16_t P(const TBytes& r, size_t k) { return r.I16(6 + 2 * k); }
    static uint16_t U(const TBytes& r, size_t k) { return r.U16(6 + 2 * k); }
    static uint32_t U32(const TBytes& r, size_t k) { return r.U32(6 + 2 * k); }
    void Dib(const TBytes& r, size_t dibWord, double x, double y, double cx, double cy, int64_t sx,
             int64_t sy, int64_t scx, int64_t scy, uint32_t rop, bool fromBottom);
    TMetafileDevice& m_dc;
    TGdiObject m_other{TGdiObjectKind::Other, {}, {}, {}};
};

void TWmfPlayer::Dib(const TBytes& r, size_t dibWord, double x, double y, double cx, double cy,
                     int64_t sx, int64_t sy, int64_t scx, int64_t scy, uint32_t rop,
                     bool fromBottom) {
    // dibWord is the parameter index where the DIB begins. For example, StretchDib passes 11, so
    // the DIB starts at byte 6 + 22 = 28.
    const size_t at = 6 + 2 * dibWord;
    // A record too short for a 40-byte info header carries no bitmap, so it becomes a pattern
    // fill.
    if (!r.Has(at, 40)) {
        m_dc.PatternFill(x, y, cx, cy, rop);
        return;
    }
    // The DIB runs to the record's end; its colour table decides where the pixels start.
    const uint32_t headerSize = r.U32(at);
    if (headerSize < 40 || !r.Has(at, headerSize)) throw TBadRecord{};
    const int bpp = r.U16(at + 14);
    const uint32_t used = r.U32(at + 32);
    const uint32_t compression = r.U32(at + 16);
    // For 8 bpp or less, the table has the used-colour count when that is non-zero and below
    // 2^bpp, and 2^bpp entries otherwise. Above 8 bpp it has none, and compression 3 forces 3
    // entries. For example, 4 bpp with used = 0 gives 16 entries, so the pixels start at
    // headerSize + 64.
    uint64_t colors = bpp <= 8 ? (used && used < (1u << bpp) ? used : 1u << bpp) : 0;
    if (compression == 3) colors = 3;
    const uint64_t infoSize = headerSize + colors * 4;
    if (!r.Has(at, infoSize)) throw TBadRecord{};
    TDib dib;
    // The pixel bits run from the end of the colour table to the end of the record.
    if (!metafile::ReadDib(r, at, size_t(infoSize), at + size_t(infoSize),
                           r.Size() - at - size_t(infoSize), dib))
        return;
    if (!metafile::CropDib(dib, sx, sy, scx, scy, fromBottom)) return;
    m_dc.Image(dib, x, y, cx, cy, rop);
}

void TWmfPlayer::Play(uint16_t function, const TBytes& r) {
    switch (function) {
        case WmfSaveDC: m_dc.SaveDC(); break;
        case WmfRestoreDC: m_dc.RestoreDC(P(r, 0)); break;
        case WmfSetBkColor: m_dc.SetBkColor(TColor(U32(r, 0))); break;
        case WmfSetTextColor: m_dc.SetTextColor(TColor(U32(r, 0))); break;
        case WmfSetBkMode: m_dc.SetBkMode(U(r, 0)); break;
        case WmfSetMapMode: m_dc.SetMapMode(U(r, 0)); break;
        case WmfSetPolyFillMode: m_dc.SetPolyFillMode(U(r, 0)); break;
        case WmfSetStretchBltMode: m_dc.SetStretchMode(U(r, 0)); break;
        case WmfSetTextAlign: m_dc.SetTextAlign(U(r, 0)); break;
        // WMF stores parameters last to first, so x is parameter 1 and y is parameter 0. The same
        // reversal applies to the rectangles, arcs and bitmaps below.
        case WmfSetWindowOrg: m_dc.SetWindowOrg(P(r, 1), P(r, 0)); break;
        case WmfSetWindowExt: m_dc.SetWindowExt(P(r, 1), P(r, 0)); break;
        case WmfSelectObject: m_dc.SelectObject(U(r, 0)); break;
        case WmfDeleteObject: m_dc.DeleteObject(U(r, 0)); break;
        case WmfMoveTo: m_dc.MoveTo(P(r, 1), P(r, 0)); break;
        case WmfLineTo: m_dc.LineTo(P(r, 1), P(r, 0)); break;
        case WmfIntersectClipRect: m_dc.IntersectClip(P(r, 3), P(r, 2), P(r, 1), P(r, 0)); break;
        case WmfEllipse:
        case WmfRectangle:
            m_dc.Box(function == WmfEllipse ? TBoxKind::Ellipse : TBoxKind::Rectangle, P(r, 3),
                     P(r, 2), P(r, 1), P(r, 0));
            break;
        case WmfRoundRect:
            m_dc.Box(TBoxKind::RoundRect, P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 0));
            break;
        case WmfArc:
        case WmfPie:
        case WmfChord:
            m_dc.ArcShape(function == WmfArc   ? TArcKind::Arc
                          : function == WmfPie ? TArcKind::Pie
                                               : TArcKind::Chord,
                          P(r, 7), P(r, 6), P(r, 5), P(r, 4), {double(P(r, 3)), double(P(r, 2))},
                          {double(P(r, 1)), double(P(r, 0))});
            break;
        case WmfSetPixel: m_dc.SetPixel(P(r, 3), P(r, 2), TColor(U32(r, 0))); break;
        case WmfPolygon:
        case WmfPolyline: {
            // The point count is parameter 0 and the points start at byte 8, 4 bytes each.
            const auto points = ReadPoints(r, 8, U(r, 0), true);
            m_dc.Poly(function == WmfPolygon ? TPolyKind::Polygon : TPolyKind::Polyline, points);
            break;
        }
        case WmfPolyPolygon: {
            const uint16_t polys = U(r, 0);
            // There is no stated total to compare against. The summed 16-bit counts go straight to
            // ReadPoints, which checks that many points against the record.
            if (!r.HasItems(8, polys, 2)) throw TBadRecord{};
            std::vector<int32_t> counts(polys);
            uint64_t total = 0;
            for (uint16_t i = 0; i < polys; ++i) total += uint32_t(counts[i] = U(r, 1 + i));
            const auto points = ReadPoints(r, 8 + 2 * size_t(polys), total, true);
            m_dc.PolyPoly(true, points, counts);
            break;
        }
        case WmfTextOut: {
            const uint16_t n = U(r, 0);
            if (!r.HasItems(8, n, 1)) throw TBadRecord{};
            const std::string text(reinterpret_cast<const char*>(r.Data(8)), n);
            // The string is padded to whole words, so y and x follow (n+1)/2 words later. For
            // example, n = 5 puts y at parameter 4 and x at parameter 5.
            const size_t after = (size_t(n) + 1) / 2;
            m_dc.Text(P(r, 2 + after), P(r, 1 + after), text, {}, false, 0, 0, 0, 0);
            break;
        }
        case WmfExtTextOut: {
            const double y = P(r, 0), x = P(r, 1);
            const uint16_t n = U(r, 2), options = U(r, 3);
            // Either of option bits 2 and 4 means four rectangle words follow the options, and
            // only bit 2 is passed as the opaque flag.
            const bool hasRect = (options & 6) != 0;
            size_t word = 4;
            double rect[4] = {};
            if (hasRect) {
                for (int k = 0; k < 4; ++k) rect[k] = P(r, 4 + k);
                word = 8;
            }
            if (!r.HasItems(6 + 2 * word, n, 1)) throw TBadRecord{};
            const std::string text(reinterpret_cast<const char*>(r.Data(6 + 2 * word)), n);
            word += (size_t(n) + 1) / 2;
            std::vector<double> dx;
            // Spacing words follow the padded string when the record is long enough for n of them;
            // otherwise dx stays empty.
            if (n > 0 && r.HasItems(6 + 2 * word, n, 2)) {
                for (uint16_t i = 0; i < n; ++i) dx.push_back(P(r, word + i));
            }
            m_dc.Text(x, y, text, dx, (options & 2) != 0, rect[0], rect[1], rect[2], rect[3]);
            break;
        }
        case WmfPatBlt:
            m_dc.PatternFill(P(r, 5), P(r, 4), P(r, 3), P(r, 2), U32(r, 0));
            break;
        // Destination x, y, width and height come first, then the source x, y, width and height.
        // The 32-bit op sits at parameter 0, and parameter 2 is not read.
        case WmfStretchDib:
            Dib(r, 11, P(r, 10), P(r, 9), P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3),
                U32(r, 0), true);
            break;
        case WmfDibStretchBlt:
            Dib(r, 10, P(r, 9), P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 2),
                U32(r, 0), false);
            break;
        case WmfDibBitBlt:
            // BitBlt has no separate source size, so the destination width and height (parameters
            // 5 and 4) serve as the source size too.
            Dib(r, 8, P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 5), P(r, 4),
                U32(r, 0), false);
            break;
        case WmfSetDIBToDev:
            // The destination size again doubles as the source size, and the op is fixed to
            // RopSrcCopy.
            Dib(r, 9, P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 6), P(r, 5),
                metafile::RopSrcCopy, true);
            break;
        case WmfCreatePenIndirect:
            // WMF create records carry no handle, so -1 is passed instead. The pen colour is at
            // byte 12, after the style and the two width words.
            m_dc.CreateObject(-1, PenObject(U(r, 0), P(r, 1), TColor(r.U32(6 + 6)), P(r, 1) > 1));
            break;
        case WmfCreateBrushIndirect:
            m_dc.CreateObject(-1, BrushObject(U(r, 0), TColor(U32(r, 1))));
            break;
        case WmfCreateFontIndirect:
            // Bytes 6 to 23 are needed before the fixed fields are read. The italic, underline and
            // charset bytes are at 16, 17 and 19, and the face name of up to 32 bytes starts at
            // 24.
            r.Need(6, 18);
            m_dc.CreateObject(-1, FontObject(P(r, 0), P(r, 2), P(r, 4), r.U8(16) != 0,
                                             r.U8(17) != 0, r.U8(19), FaceName(r, 24, 32, false)));
            break;
        case WmfDibCreatePatternBrush:
        case WmfCreatePatternBrush:
            m_dc.CreateObject(-1, BrushObject(5, 0xC0C0C0));
            break;
        case WmfCreatePalette:
        case WmfCreateRegion: m_dc.CreateObject(-1, m_other); break;
        default: break;
    }
}

// Device pixels divided by the device size in millimetres. For example, 1920 pixels over 508000 µm
// gives about 3.78 pixels per mm.
TFloatPoint PixelsPerMm(const TMetafileHeader& h) {
    return {h.Device.cx / (h.Micrometers.cx / 1000.0), h.Device.cy / (h.Micrometers.cy / 1000.0)};
}

}  // namespace

TMetafileHeader ReadMetafileHeader(std::span<const uint8_t> bytes) {
    const TBytes b(bytes);
    try {
        // A first 32-bit value of 1 selects EMF. Anything else must parse as a WMF, with or
        // without a placeable header.
        if (b.Has(0, 4) && b.U32(0) == EmrHeader) return ReadEmfHeader(b);
        const TWmfLayout w = ReadWmfLayout(b);
        TMetafileHeader h;
        h.Format = TMetafileFormat::Windows;
        h.Handles = w.Objects;
        h.Bounds = w.Placeable ? w.Box : ScanWmfWindow(b, w.Start + 18);
        // Bounds are in metafile units, and the frame converts them to 0.01 mm using units per
        // inch. At 1440 per inch each unit is 2540 / 1440 ≈ 1.764, so 1440 units give 2540.
        const double mm100PerUnit = 2540.0 / w.Inch;
        const auto frame = [&](int32_t v) { return int32_t(std::lround(v * mm100PerUnit)); };
        h.Frame = {frame(h.Bounds.Left), frame(h.Bounds.Top), frame(h.Bounds.Right),
                   frame(h.Bounds.Bottom)};
        return h;
    } catch (const TBadRecord&) {
        // Bad records hit while scanning the header are reported as an invalid metafile. Other
        // exceptions pass through unchanged.
        throw EInvalidMetafile();
    }
}

// Converts frame width and height in 0.01 mm to pixels at dpi, rounded and clamped to 1 to 2^20.
// For example, 2540 at 96 dpi gives 96 pixels, and an empty frame gives 1.
TSize MetafilePixelSize(const TMetafileHeader& header, double dpi) {
    const auto pixels = [&](double mm100) {
        const double v = std::abs(mm100) / 2540.0 * dpi;
        return int32_t(std::clamp(std::lround(v), 1L, 1L << 20));
    };
    return {pixels(double(header.Frame.Right) - header.Frame.Left),
            pixels(double(header.Frame.Bottom) - header.Frame.Top)};
}

TPlayResult PlayMetafile(TCanvas& canvas, std::span<const uint8_t> bytes, const TRect& dest,
                         int32_t pixelSize) {
    const TMetafileHeader header = ReadMetafileHeader(bytes);
    const TBytes b(bytes);
    TPlayResult result;
    if (header.Format == TMetafileFormat::Enhanced) {
        TMetafileDevice dc(canvas, false, dest, PixelsPerMm(header), pixelSize);
        const TFloatPoint perMm = PixelsPerMm(header);
        // The frame (0.01 mm, inclusive) on the reference device fills dest; without a
        // frame the bounds do.
        double l = header.Frame.Left * perMm.X / 100, t = header.Frame.Top * perMm.Y / 100;
        double r = header.Frame.Right * perMm.X / 100, bt = header.Frame.Bottom * perMm.Y / 100;
        // Falls back when the frame is empty or inverted. The bounds are inclusive device pixels,
        // so 1 is added to right and bottom.
        if (!(r > l) || !(bt > t)) {
            l = header.Bounds.Left;
            t = header.Bounds.Top;
            r = header.Bounds.Right + 1.0;
            bt = header.Bounds.Bottom + 1.0;
        }
        // When neither box is usable nothing is played, and Records stays 0.
        if (!(r > l) || !(bt > t)) return result;
        dc.SetPlaybackFrame(l, t, r, bt);
        // The object table is sized from the header before any create record plays.
        dc.ResizeObjectTable(header.Handles);
        TEmfPlayer player(dc);
        size_t at = 0;
        try {
            // Each record's size at offset 4 leads to the next one. A size under 8, or one running
            // past the end, stops the walk without an error.
            while (b.Has(at, 8)) {
                const uint32_t type = b.U32(at), size = b.U32(at + 4);
                if (size < 8 || !b.Has(at, size)) break;
                ++result.Records;
                player.Play(type, b.Sub(at, size));
                // The EOF record is counted and played before playback is marked complete.
                if (type == EmrEof) {
                    result.Complete = true;
                    break;
                }
                at += size;
            }
        } catch (const TBadRecord&) {
        }
        // After a TBadRecord, Complete stays false while Records still counts the failing record.
        return result;
    }
    const TWmfLayout w = ReadWmfLayout(b);
    TMetafileDevice dc(canvas, true, dest, {1, 1}, pixelSize);
    dc.ResizeObjectTable(w.Objects);
    const TRect box = header.Bounds;
    // A box that is empty along either axis draws nothing.
    if (box.Right == box.Left || box.Bottom == box.Top) return result;
    dc.SetInitialWindow(box.Left, box.Top, double(box.Right) - box.Left,
                        double(box.Bottom) - box.Top);
    TWmfPlayer player(dc);
    // Records start after the standard header, whose size in words is at offset 2 of it. Records
    // begins at 1 so that this header is counted.
    size_t at = w.Start + size_t(b.U16(w.Start + 2)) * 2;
    result.Records = 1;
    try {
        while (b.Has(at, 6)) {
            const uint64_t size = uint64_t(b.U32(at)) * 2;
            const uint16_t function = b.U16(at + 4);
            if (size < 6 || !b.Has(at, size_t(size))) break;
            ++result.Records;
            // The EOF record is counted but never passed to Play.
            if (function == WmfEof) {
                result.Complete = true;
                break;
            }
            player.Play(function, b.Sub(at, size_t(size)));
            at += size_t(size);
        }
    } catch (const TBadRecord&) {
    }
    return result;
}

}  // namespace quillary
