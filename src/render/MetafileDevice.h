#pragma once

// The device context that both metafile players drive: the state the records set (map
// mode, window and viewport, world transform, selected pen, brush and font, colours,
// paths, the saved states) and the drawing operations, carried out on a TCanvas.
// Coordinates handed in are logical, as the records hold them.

#include "render/Canvas.h"
#include "render/Geometry.h"
#include "render/MetafileBytes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillary::metafile {

struct TGdiPen {
    bool Null = false;
    bool Cosmetic = true;  // one device pixel whatever the mapping
    double Width = 0;      // logical units, for geometric pens
    TColor Color = clBlack;
    // Dash, gap, dash, gap ... along the line; empty for a solid pen. Logical units when
    // DashesLogical (geometric pens), else device pixels.
    std::vector<double> Dashes;
    bool DashesLogical = false;
    bool FlatEnds = false;  // dashes end where they are cut (PS_ENDCAP_FLAT)
};

// The dashes of a pen of the given style (PS_DASH and the other standard styles), Width
// its width in logical units; user styles take Entries (PS_USERSTYLE). Solid styles and
// patterns without a positive length keep the pen solid.
void SetPenDashes(TGdiPen& pen, uint32_t style, bool geometric, std::span<const double> entries = {});

enum class TGdiBrushKind : uint8_t { Solid, Null };

struct TGdiBrush {
    TGdiBrushKind Kind = TGdiBrushKind::Solid;
    TColor Color = clWhite;
};

struct TGdiFont {
    int32_t Height = 0;      // logical; negative: character height; 0: default size
    int32_t Escapement = 0;  // tenths of a degree, counter-clockwise
    int32_t Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool Symbol = false;  // symbol character set: text bytes are symbol codes
    std::string Name = "Arial";
};

enum class TGdiObjectKind : uint8_t { Empty, Pen, Brush, Font, Other };

struct TGdiObject {
    TGdiObjectKind Kind = TGdiObjectKind::Empty;
    TGdiPen Pen;
    TGdiBrush Brush;
    TGdiFont Font;
};

// A decoded device-independent bitmap: 32-bit blue, green, red, alpha, top row first.
struct TDib {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;
};

// Reads a packed DIB: header at infoOffset (infoSize bytes: header and colour table),
// pixels at bitsOffset (bitsSize bytes). Unsupported forms (compressed, palette
// indices) give false; sizes that lie raise TBadRecord.
bool ReadDib(const TBytes& record, size_t infoOffset, size_t infoSize, size_t bitsOffset,
             size_t bitsSize, TDib& dib);

// The part of dib from (x, y) of size (cx, cy); rows counted from the bottom when
// fromBottom (bottom-up DIB coordinates). False when nothing remains.
bool CropDib(TDib& dib, int64_t x, int64_t y, int64_t cx, int64_t cy, bool fromBottom);

enum class TPolyKind : uint8_t { Polyline, Polygon, Bezier, PolylineTo, BezierTo };
enum class TBoxKind : uint8_t { Rectangle, RoundRect, Ellipse };
enum class TArcKind : uint8_t { Arc, ArcTo, Chord, Pie };

// Raster operations the players tell apart.
inline constexpr uint32_t RopSrcCopy = 0x00CC0020;
inline constexpr uint32_t RopPatCopy = 0x00F00021;
inline constexpr uint32_t RopBlackness = 0x00000042;
inline constexpr uint32_t RopWhiteness = 0x00FF0062;

class TMetafileDevice {
public:
    // playback maps the reference device (EMF) or the window (WMF) onto the canvas.
    // pixelsPerMm: the EMF reference device's resolution for the metric map modes.
    // pixelSize: canvas pixels per pixel as seen, the width of one-pixel pens.
    TMetafileDevice(TCanvas& canvas, bool windowsMetafile, const TRect& dest,
                    TFloatPoint pixelsPerMm, int32_t pixelSize = 1);
    ~TMetafileDevice();
    TMetafileDevice(const TMetafileDevice&) = delete;
    TMetafileDevice& operator=(const TMetafileDevice&) = delete;

    // EMF: the reference-device rectangle that fills dest.
    void SetPlaybackFrame(double left, double top, double right, double bottom);
    // WMF: the window that fills dest until the records set one.
    void SetInitialWindow(double x, double y, double cx, double cy);

    // Object table.
    void ResizeObjectTable(size_t count);
    size_t ObjectTableSize() const { return m_objects.size(); }
    // Puts an object at index (EMF) or in the lowest free slot (WMF, index < 0).
    void CreateObject(int64_t index, const TGdiObject& object);
    void SelectObject(uint32_t index);
    void SelectStockObject(uint32_t stock);
    void DeleteObject(uint32_t index);

    // State.
    void SetMapMode(uint32_t mode);
    void SetWindowOrg(double x, double y);
    void SetWindowExt(double cx, double cy);
    void SetViewportOrg(double x, double y);
    void SetViewportExt(double cx, double cy);
    void ScaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void ScaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void SetWorldTransform(const TTransform& t);
    void ModifyWorldTransform(const TTransform& t, uint32_t mode);
    void SetTextColor(TColor c) { m_state.TextColor = c & 0xFFFFFF; }
    void SetBkColor(TColor c) { m_state.BkColor = c & 0xFFFFFF; }
    void SetBkMode(uint32_t mode) { m_state.BkMode = mode; }
    void SetTextAlign(uint32_t align) { m_state.TextAlign = align; }
    void SetPolyFillMode(uint32_t mode) { m_state.FillMode = mode; }
    void SetStretchMode(uint32_t mode) { m_state.Halftone = mode == 4; }
    void SetArcDirection(uint32_t direction) { m_state.Clockwise = direction == 2; }
    void SaveDC();
    void RestoreDC(int32_t which);
    void IntersectClip(double l, double t, double r, double b);
    // An EMF region's bounds in reference-device pixels; hasRegion false resets the clip.
    void SelectClipRegion(uint32_t mode, bool hasRegion, const TRect& bounds);

    // Drawing.
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void Poly(TPolyKind kind, std::span<const TFloatPoint> points);
    void PolyPoly(bool closed, std::span<const TFloatPoint> points,
                  std::span<const int32_t> counts);
    void Box(TBoxKind kind, double l, double t, double r, double b, double cw = 0,
             double ch = 0);
    void ArcShape(TArcKind kind, double l, double t, double r, double b, TFloatPoint start,
                  TFloatPoint end);
    void SetPixel(double x, double y, TColor color);
    // text: bytes in the font's encoding; dx: advances in logical units, or empty.
    void Text(double x, double y, const std::string& text, std::span<const double> dx,
              bool opaqueRect, double rl, double rt, double rr, double rb);
    // The bitmap into the logical rectangle (x, y, cx, cy); negative sizes mirror.
    void Image(TDib& dib, double x, double y, double cx, double cy, uint32_t rop);
    void AlphaImage(TDib& dib, double x, double y, double cx, double cy, uint8_t constantAlpha,
                    bool perPixelAlpha);
    // Raster operations without a source: PATCOPY, BLACKNESS, WHITENESS.
    void PatternFill(double x, double y, double cx, double cy, uint32_t rop);
    // Linear gradient of two colours across the rectangle (horizontal or vertical).
    void GradientRect(double l, double t, double r, double b, TColor from, TColor to,
                      bool vertical);
    // A triangle filled with one colour.
    void FlatTriangle(std::span<const TFloatPoint, 3> points, TColor color);

    // Paths.
    void BeginPath();
    void EndPath() { m_state.InPath = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath(bool fill, bool stroke);
    void SelectClipPath(uint32_t mode);

private:
    struct TFigure {
        std::vector<TFloatPoint> Points;  // canvas coordinates
        bool Closed = false;
    };
    struct TState {
        TTransform World;
        uint32_t MapMode = 1;
        TFloatPoint WindowOrg{0, 0}, WindowExt{1, 1}, ViewportOrg{0, 0}, ViewportExt{1, 1};
        TGdiPen Pen;
        TGdiBrush Brush;
        TGdiFont Font;
        TColor TextColor = clBlack;
        TColor BkColor = clWhite;
        uint32_t BkMode = 2;
        uint32_t TextAlign = 0;
        uint32_t FillMode = 1;
        bool Halftone = false;
        bool Clockwise = false;
        TFloatPoint Current{0, 0};
        bool InPath = false;
        bool MappingValid = false;
        TTransform Mapping;  // logical to canvas, cached
        double PageSignX = 1, PageSignY = 1;
    };

    // Logical to canvas coordinates; false when the mapping is unusable.
    bool UpdateMapping();
    TPoint ToCanvas(TFloatPoint p) const;
    TFloatPoint ToCanvasF(TFloatPoint p) const;
    bool AxisAligned() const;
    double MappingScale() const;
    void ApplyPen();
    void ApplyBrush();
    // The canvas transform that lets the canvas map logical coordinates itself.
    void UseLogicalTransform(const TTransform& local = TTransform{});
    void UseCanvasTransform() { m_canvas.SetWorldTransform(m_base); }
    void AddToPath(std::vector<TFloatPoint> canvasPoints, bool closed, bool continues);
    void DrawCanvasPoints(std::span<const TFloatPoint> canvasPoints, bool closed);
    // With a dashed pen: fills the closed figure (when closed) in the brush without a pen,
    // then draws the dashes along it, and returns true. False for solid and null pens.
    bool DrawDashed(std::span<const TFloatPoint> canvasPoints, bool closed);
    std::vector<TFloatPoint> ArcPoints(double l, double t, double r, double b, TFloatPoint start,
                                       TFloatPoint end, bool full) const;
    TRect DeviceBox(std::span<const TFloatPoint> canvasPoints) const;
    void DrawImage(TDib& dib, double x, double y, double cx, double cy, bool blend,
                   uint8_t alpha, bool perPixel);

    TCanvas& m_canvas;
    bool m_wmf;
    TRect m_dest;
    TFloatPoint m_pxPerMm;
    int32_t m_pixelSize;
    TTransform m_base;  // the canvas's transform when playing began
    TTransform m_playback;
    TState m_state;
    std::vector<TState> m_saved;
    std::vector<TGdiObject> m_objects;
    std::vector<TFigure> m_path;
    TRect m_initialClip;
};

}  // namespace quillary::metafile
