#pragma once

// The drawing surface every diagram object paints on: screen back buffers, offscreen
// bitmaps, the hit bitmap and (later) printers and metafiles. Integer device pixels, y down.
//
// Pen, brush and font are plain values set by the caller before each drawing call, the
// way the objects' drawing code is written. Pixel conventions every backend keeps:
// - pens of width 0 and 1 draw one pixel and leave out the last point of a line;
//   wider pens are centred on the path with round ends and joins;
// - Rectangle, RoundRect and Ellipse leave out the right and bottom edges; with a clear
//   pen the fill is one pixel smaller at right and bottom; under a world transform they
//   include the right and bottom edges;
// - polygons fill odd-even; FrameRect draws one pixel with the brush;
// - Pixels are exact.
//
// Text is Windows-1252 bytes; with the font name "Symbol" the bytes are symbol codes.

#include "render/Geometry.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillary {

enum class TPenStyle : uint8_t { Solid, Clear };

struct TPen {
    TPenStyle Style = TPenStyle::Solid;
    int32_t Width = 1;  // pixels; 0 and 1 both draw the thinnest line
    TColor Color = clBlack;
};

enum class TBrushStyle : uint8_t { Solid, Clear, Pattern };

struct TBrush {
    TBrushStyle Style = TBrushStyle::Solid;
    TColor Color = clWhite;
    // With Style Pattern: a 2 x 2 tile, row by row ({0,0}, {1,0}, {0,1}, {1,1}), aligned
    // to the device origin.
    std::array<TColor, 4> Pattern{clBlack, clWhite, clWhite, clBlack};
};

// The selection handles' brush: black at (0, 0) and (1, 1), white elsewhere.
TBrush HandlePatternBrush();

enum TFontStyle : uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
};

enum class TFontQuality : uint8_t {
    Default,         // the platform's text smoothing
    NonAntialiased,  // no smoothing at all (hit canvas, "no font smoothing" output)
};

struct TFont {
    std::string Name = "Arial";
    // Pixels: negative = character height (without internal leading), positive = cell
    // height, 0 = the platform's default size.
    int32_t Height = -16;
    int32_t PixelsPerInch = 96;  // relates Height to Size
    uint8_t Style = 0;           // TFontStyle bits
    TColor Color = clWindowText;
    TFontQuality Quality = TFontQuality::Default;

    // Size in points: -Height * 72 / PixelsPerInch, rounded (negative for cell heights).
    int32_t Size() const;
    void SetSize(int32_t points);

    friend bool operator==(const TFont&, const TFont&) = default;
};

enum class TFillRule : uint8_t { OddEven, Winding };

enum class TTextAlign : uint8_t {
    Top,       // TextOut's y is the top of the text cell
    Baseline,  // TextOut's y is the baseline
};

// An affine map from logical to device pixels: x' = M11 x + M21 y + Dx,
// y' = M12 x + M22 y + Dy.
struct TTransform {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;

    static TTransform Rotation(double radians, double dx, double dy);
    bool IsIdentity() const { return *this == TTransform{}; }

    friend bool operator==(const TTransform&, const TTransform&) = default;
};

// Pixels handed to the canvas without copying. Rows follow at BytesPerLine intervals
// from Data (row 0 first). Formats: 8 bits with Palette (256 entries of blue, green,
// red), 24 bits (blue, green, red) or 32 bits (blue, green, red, alpha or unused).
struct TImageView {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitsPerPixel = 24;
    int32_t BytesPerLine = 0;
    const uint8_t* Data = nullptr;
    const uint8_t* Palette = nullptr;  // 768 bytes; null gives the grey palette

    bool Empty() const { return Width <= 0 || Height <= 0 || Data == nullptr; }
};

class TCanvas {
public:
    TPen Pen;
    TBrush Brush;
    TFont Font;
    TTextAlign TextAlign = TTextAlign::Top;

    TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    virtual ~TCanvas() = default;

    // The device area in pixels, (0, 0, width, height).
    virtual TRect Bounds() const = 0;

    // Lines with the pen; the last point is not drawn.
    void MoveTo(int32_t x, int32_t y) { m_penPos = {x, y}; }
    void LineTo(int32_t x, int32_t y);
    TPoint PenPos() const { return m_penPos; }
    virtual void Polyline(std::span<const TPoint> points) = 0;
    // Cubic segments: points[0] starts, then three points per segment (3n + 1 in all).
    virtual void PolyBezier(std::span<const TPoint> points) = 0;
    // The part of the ellipse inscribed in r from the ray through start counter-clockwise
    // (as seen on screen) to the ray through end; equal rays draw the whole ellipse.
    virtual void Arc(const TRect& r, TPoint start, TPoint end) = 0;

    // Closed figures: outlined with the pen, filled with the brush.
    virtual void Polygon(std::span<const TPoint> points) = 0;
    // Rings of counts[i] points each, filled together (holes as the rule says) and each
    // outlined. The default fills through one polygon that joins the rings (odd-even).
    virtual void PolyPolygon(std::span<const TPoint> points, std::span<const int32_t> counts,
                             TFillRule rule);
    virtual void Rectangle(const TRect& r) = 0;
    // cornerWidth, cornerHeight: size of the ellipse that rounds each corner.
    virtual void RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) = 0;
    virtual void Ellipse(const TRect& r) = 0;

    // Brush only.
    virtual void FillRect(const TRect& r) = 0;
    virtual void FrameRect(const TRect& r) = 0;

    virtual void SetPixel(int32_t x, int32_t y, TColor color) = 0;
    // The device colour at (x, y) as 0x00BBGGRR; clNoColor outside the device.
    virtual TColor GetPixel(int32_t x, int32_t y) const = 0;

    // Text in the current font at (x, y) as TextAlign says. A solid brush fills the text
    // cell first; a clear brush leaves the background alone.
    virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
    virtual TSize TextExtent(std::string_view text) = 0;
    int32_t TextWidth(std::string_view text) { return TextExtent(text).cx; }
    int32_t TextHeight(std::string_view text) { return TextExtent(text).cy; }
    virtual int32_t FontAscent() = 0;

    // The image stretched into dest (right and bottom exclusive). halftone averages the
    // source pixels; otherwise pixels are dropped or repeated.
    virtual void StretchImage(const TImageView& image, const TRect& dest, bool halftone) = 0;
    // A 32-bit image blended source-over into dest with constant alpha 0..255; with
    // perPixelAlpha the fourth byte is the alpha and the colours are premultiplied by it.
    virtual void AlphaBlend(const TImageView& image, const TRect& dest, uint8_t constantAlpha,
                            bool perPixelAlpha) = 0;

    // World transform (advanced mode while not identity). Clipping is in device pixels
    // and not affected by the transform.
    void SetWorldTransform(const TTransform& t) { m_state.Transform = t; }
    void ResetWorldTransform() { m_state.Transform = TTransform{}; }
    const TTransform& WorldTransform() const { return m_state.Transform; }
    void SetClipRect(const TRect& r);
    void IntersectClipRect(const TRect& r);
    void ResetClip() { m_state.Clipped = false; }
    // The clip rectangle, or Bounds() when there is none.
    TRect ClipRect() const;

    // Saves pen, brush, font, text alignment, transform and clip; Restore brings back the
    // last saved state (nothing when none is saved).
    void Save();
    void Restore();

protected:
    struct TDeviceState {
        TTransform Transform;
        bool Clipped = false;
        TRect Clip;
    };
    const TDeviceState& DeviceState() const { return m_state; }

private:
    struct TSavedState {
        TPen Pen;
        TBrush Brush;
        TFont Font;
        TTextAlign TextAlign;
        TDeviceState Device;
    };

    TPoint m_penPos;
    TDeviceState m_state;
    std::vector<TSavedState> m_saved;
};

// Saves the canvas state for one scope.
class TCanvasStateSaver {
public:
    explicit TCanvasStateSaver(TCanvas& canvas) : m_canvas(canvas) { m_canvas.Save(); }
    ~TCanvasStateSaver() { m_canvas.Restore(); }
    TCanvasStateSaver(const TCanvasStateSaver&) = delete;
    TCanvasStateSaver& operator=(const TCanvasStateSaver&) = delete;

private:
    TCanvas& m_canvas;
};

}  // namespace quillary
